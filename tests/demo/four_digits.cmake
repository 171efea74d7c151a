# The four-digit number the plugin's snapshots (zynNNNN) and the replay's screenshots
# (screenNNNN) carry: `number` with zeros in front, into `out`.
function(four_digits number out)
  string(LENGTH "${number}" digits)
  while(digits LESS 4)
    string(PREPEND number 0)
    math(EXPR digits "${digits} + 1")
  endwhile()
  set(${out} "${number}" PARENT_SCOPE)
endfunction()
