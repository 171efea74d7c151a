# Runs the native lumevo_inspector_hashes and a WebAssembly counterpart under Node on a trace,
# each in a folder of its own (where the plugin writes the trace's snapshots), and requires
# the same output, with one "frame" line for each snapshot of the expected list (lines of
# "<file> <sha256>"). The counterpart is the program's own WebAssembly build, whose
# snapshots must then be the expected ones too (-DSNAPSHOTS=ON), or a script that drives the
# page's module, given before the trace (-DMODULE=<lumevo_core.js>).
# Usage: cmake -DNODE=... -DWASM=<.js> -DNATIVE=<program> -DTRACE=... -DEXPECTED=... -DOUT=...
#        [-DMODULE=...] [-DSNAPSHOTS=ON] -P check_same.cmake
if(NOT EXISTS "${NATIVE}")
  message(FATAL_ERROR "no native reference ${NATIVE}: build the native preset first")
endif()
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/native" "${OUT}/wasm")
execute_process(COMMAND "${NATIVE}" "${TRACE}" WORKING_DIRECTORY "${OUT}/native"
                OUTPUT_VARIABLE native RESULT_VARIABLE native_result)
execute_process(COMMAND "${NODE}" "${WASM}" ${MODULE} "${TRACE}" WORKING_DIRECTORY "${OUT}/wasm"
                OUTPUT_VARIABLE wasm RESULT_VARIABLE wasm_result)
file(WRITE "${OUT}/native.txt" "${native}")
file(WRITE "${OUT}/wasm.txt" "${wasm}")
if(NOT native_result EQUAL 0 OR NOT wasm_result EQUAL 0)
  message(FATAL_ERROR "a run failed: native ${native_result}, wasm ${wasm_result}")
endif()

file(STRINGS "${EXPECTED}" expected_lines REGEX "^[^ ]+ [0-9a-f]+$")
list(LENGTH expected_lines snapshots)
string(REGEX MATCHALL "frame [0-9]+ vram" frame_lines "${native}")
list(LENGTH frame_lines frames)
if(NOT frames EQUAL snapshots)
  message(FATAL_ERROR "${frames} snapshot frames in the native output, ${snapshots} expected:\n${native}")
endif()
if(NOT native STREQUAL wasm)
  message(FATAL_ERROR "the builds differ (${OUT}/native.txt, ${OUT}/wasm.txt)\nnative:\n${native}wasm:\n${wasm}")
endif()

foreach(line ${expected_lines})
  if(NOT SNAPSHOTS)
    break()
  endif()
  string(REGEX MATCH "^([^ ]+) ([0-9a-f]+)$" match "${line}")
  if(NOT EXISTS "${OUT}/wasm/${CMAKE_MATCH_1}")
    message(FATAL_ERROR "the WebAssembly run wrote no ${CMAKE_MATCH_1}")
  endif()
  file(SHA256 "${OUT}/wasm/${CMAKE_MATCH_1}" actual)
  if(NOT actual STREQUAL CMAKE_MATCH_2)
    message(FATAL_ERROR "${CMAKE_MATCH_1} of the WebAssembly run differs: sha256 ${actual}, expected ${CMAKE_MATCH_2}")
  endif()
endforeach()
message(STATUS "${frames} snapshot frames alike:\n${native}")
