# lumevo_trace_compare's three outcomes, each with its verdict and exit code: the demo trace
# against itself (same traffic, 0); against the first minute of the demo's animation, which
# the generator writes with --minutes 1 (the same start, so a difference after the first
# call, 1); against a file that is no trace, and one that is not there (the file named with
# the reader's line, 2).
# Usage: cmake -DCOMPARE=<lumevo_trace_compare> -DGENERATOR=<demo_trace> -DTRACE=<demo.trace>
#        -DNOT_A_TRACE=<any other file> -DOUT=<folder> -P check_compare.cmake
file(MAKE_DIRECTORY "${OUT}")
set(minute "${OUT}/demo-minute.trace")
execute_process(COMMAND "${GENERATOR}" --minutes 1 "${minute}" RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the generator failed (${result})")
endif()

# Each case: B, the exit code, what stdout and what stderr must match (the trace A is the
# demo's).
set(call "[a-zA-Z0-9 ]+ 0x[0-9a-f]+")
set(cases
    "${TRACE}|0|^${TRACE} and ${TRACE}: same traffic\n$|^$"
    "${minute}|1|^${TRACE} and ${minute} differ at call [1-9][0-9]*: ${call} against ${call}\n$|^$"
    "${NOT_A_TRACE}|2|^$|^${NOT_A_TRACE} is unreadable: trace: offset 0: not a Lumevo GPU trace [^\n]*\n$"
    "${OUT}/missing.trace|2|^$|^${OUT}/missing.trace is unreadable: trace: cannot open ${OUT}/missing.trace\n$")

set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 other)
  list(GET parts 1 code)
  list(GET parts 2 says)
  list(GET parts 3 complains)
  execute_process(COMMAND "${COMPARE}" "${TRACE}" "${other}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL code OR NOT output MATCHES "${says}" OR NOT errors MATCHES "${complains}")
    message(SEND_ERROR "against ${other}: expected exit ${code}; got ${result}, stdout:\n${output}stderr:\n${errors}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} comparison(s) said the wrong thing")
endif()
