# A replay into a folder that already holds a snapshot and its PNG from an earlier run (here
# files that are no pictures at all): the plugin numbers its snapshots on from the next free
# name, each of them gets its PNG, and the earlier files are left as they were: neither
# converted nor replaced, and no reason to fail the run.
# Usage: cmake -DREPLAY=<lumevo_replay> -DTRACE=<demo.trace> -DEXPECTED=<snapshot list>
#        -DOUT=<folder> -P check_earlier_snapshots.cmake
include(${CMAKE_CURRENT_LIST_DIR}/four_digits.cmake)
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
file(WRITE "${OUT}/zyn0001.bmp" "earlier")
file(WRITE "${OUT}/zyn0001.png" "earlier")
execute_process(COMMAND "${REPLAY}" --out "${OUT}" "${TRACE}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the replay failed (${result})")
endif()
foreach(name zyn0001.bmp zyn0001.png)
  file(READ "${OUT}/${name}" kept)
  if(NOT kept STREQUAL "earlier")
    message(FATAL_ERROR "the earlier ${name} was replaced")
  endif()
endforeach()
# The run's snapshots, one number on from the expected names.
file(STRINGS "${EXPECTED}" lines REGEX "^zyn[0-9]+\\.bmp ")
list(LENGTH lines count)
math(EXPR last "${count} + 1")
foreach(number RANGE 2 ${last})
  four_digits(${number} number)
  if(NOT EXISTS "${OUT}/zyn${number}.bmp" OR NOT EXISTS "${OUT}/zyn${number}.png")
    message(FATAL_ERROR "the run's snapshot zyn${number}.bmp or its PNG is missing")
  endif()
endforeach()
