# The replay's --screenshot against the demo trace's 249 frames. A list naming a frame the
# trace never reaches (0, or past its last) is refused before anything is played: one line on
# stderr naming those frames and the trace's frame count, nothing on stdout, no output folder.
# Its first and last frames are taken: their screenshots are written.
# Native: -DREPLAY=<tool>; Windows: also -DRUNNER=<script that runs a program under Wine> and
# -DDLL=<gpuLumevo.dll>.
# Usage: cmake -DREPLAY=... -DTRACE=... -DOUT=... [-DRUNNER=... -DDLL=...] -P check_screenshots.cmake

# Each case: the --screenshot list, and the frames the refusal must name ("" when the replay
# must run through).
set(cases "0|frame 0" "250|frame 250" "1,100,250,0|frames 0, 250" "4294967295|frame 4294967295" "1,249|")

set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 frames)
  list(LENGTH parts n)
  set(refused "")
  if(n GREATER 1)
    list(GET parts 1 refused)
  endif()
  string(REPLACE "," "_" folder "${frames}")
  set(out "${OUT}/screenshots-${folder}")
  file(REMOVE_RECURSE "${out}")
  if(RUNNER)
    execute_process(COMMAND bash "${RUNNER}" "${REPLAY}" --out "${out}" --screenshot "${frames}" "${DLL}" "${TRACE}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  else()
    execute_process(COMMAND "${REPLAY}" --out "${out}" --screenshot "${frames}" "${TRACE}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  endif()
  # The Windows tool ends its lines with CR LF.
  string(REPLACE "\r" "" errors "${errors}")
  if(refused)
    if(result EQUAL 0 OR NOT output STREQUAL ""
       OR NOT errors MATCHES "^lumevo_replay(_win32)?: no ${refused} in the trace, which has 249 frames [^\n]*\n$"
       OR EXISTS "${out}")
      message(SEND_ERROR "--screenshot ${frames}: expected one line naming ${refused} and the 249 frames, "
                         "before playing; exit ${result}, stdout:\n${output}stderr:\n${errors}")
      math(EXPR failures "${failures} + 1")
    endif()
  else()
    string(REPLACE "," ";" wanted "${frames}")
    foreach(frame IN LISTS wanted)
      string(LENGTH "000${frame}" digits)
      math(EXPR from "${digits} - 4")
      string(SUBSTRING "000${frame}" ${from} 4 number)
      if(NOT EXISTS "${out}/screen${number}.bmp")
        message(SEND_ERROR "--screenshot ${frames}: screen${number}.bmp was not written")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
    if(NOT result EQUAL 0 OR NOT output MATCHES ": 249 frames")
      message(SEND_ERROR "--screenshot ${frames}: the replay did not run through (${result}):\n${output}${errors}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} --screenshot case(s) failed")
endif()
