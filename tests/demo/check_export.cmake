# The demo trace exported as GPU dumps (standard header, DuckStation's header, zstd and xz
# compressed) must replay to the same pictures as the trace: the trace's replay leaves the
# demo's snapshots (the expected list), and every screenshot of each dump's replay is the
# trace's, byte for byte. With -DHASHES=<lumevo_inspector_hashes> (natively) the planes are
# compared at every frame as well. With -DRUNNER/-DDLL (Windows) the dumps play through
# gpuLumevo.dll, and a compressed one is refused with the way to decompress it.
# Usage: cmake -DTRACE_TOOL=<native lumevo_trace> -DREPLAY=... -DTRACE=... -DEXPECTED=... -DOUT=...
#        -DSCREENSHOTS=N,N,... [-DHASHES=...] [-DRUNNER=... -DDLL=...] -P check_export.cmake
include(${CMAKE_CURRENT_LIST_DIR}/four_digits.cmake)
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")

set(dumps demo.psxgpu demo-duckstation.psxgpu demo.psxgpu.zst demo.psxgpu.xz)
foreach(dump ${dumps})
  set(options)
  set(says "the standard 16-byte header")
  if(dump MATCHES duckstation)
    set(options --duckstation)
    set(says "DuckStation's 14-byte header")
  endif()
  execute_process(COMMAND "${TRACE_TOOL}" export ${options} "${TRACE}" "${OUT}/${dump}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE said)
  if(NOT result EQUAL 0 OR NOT said MATCHES "${says}")
    message(FATAL_ERROR "the export to ${dump} failed (${result}): ${said}")
  endif()
endforeach()

function(replay folder recording)
  if(RUNNER)
    execute_process(COMMAND bash "${RUNNER}" "${REPLAY}" --out "${folder}" --screenshot ${SCREENSHOTS} "${DLL}" "${recording}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  else()
    execute_process(COMMAND "${REPLAY}" --out "${folder}" --screenshot ${SCREENSHOTS} "${recording}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  endif()
  set(replayed ${result} PARENT_SCOPE)
  set(replay_said "${out}${err}" PARENT_SCOPE)
endfunction()

# The trace's own replay, whose snapshots are the demo's pictures.
replay("${OUT}/trace" "${TRACE}")
if(NOT replayed EQUAL 0)
  message(FATAL_ERROR "the trace's replay failed: ${replay_said}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DTRACE=${TRACE} -DEXPECTED=${EXPECTED} -DOUT=${OUT}/trace
                        -DSCREENSHOTS=${SCREENSHOTS} -P ${CMAKE_CURRENT_LIST_DIR}/check_demo.cmake
                RESULT_VARIABLE pictures)
if(NOT pictures EQUAL 0)
  message(FATAL_ERROR "the trace's replay did not leave the demo's pictures")
endif()
if(HASHES)
  # (in the output folder, where the F8 snapshots the trace asks for land)
  execute_process(COMMAND "${HASHES}" --every-frame "${TRACE}" OUTPUT_VARIABLE planes RESULT_VARIABLE result
                  WORKING_DIRECTORY "${OUT}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "lumevo_inspector_hashes failed on the trace")
  endif()
endif()

set(failures 0)
string(REPLACE "," ";" frames "${SCREENSHOTS}")
foreach(dump ${dumps})
  if(RUNNER AND dump MATCHES "\\.(zst|xz)$")
    replay("${OUT}/${dump}.out" "${OUT}/${dump}")
    if(replayed EQUAL 0 OR NOT replay_said MATCHES "which this build cannot decompress \\(decompress it first: (zstd|xz) -d")
      message(SEND_ERROR "${dump} was not refused with the way to decompress it (${replayed}): ${replay_said}")
      math(EXPR failures "${failures} + 1")
    endif()
    continue()
  endif()
  replay("${OUT}/${dump}.out" "${OUT}/${dump}")
  if(NOT replayed EQUAL 0)
    message(SEND_ERROR "the replay of ${dump} failed (${replayed}): ${replay_said}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  foreach(number ${frames})
    four_digits(${number} number)
    file(SHA256 "${OUT}/trace/screen${number}.bmp" want)
    if(NOT EXISTS "${OUT}/${dump}.out/screen${number}.bmp")
      message(SEND_ERROR "${dump}: no screenshot after frame ${number}")
      math(EXPR failures "${failures} + 1")
      continue()
    endif()
    file(SHA256 "${OUT}/${dump}.out/screen${number}.bmp" got)
    if(NOT got STREQUAL want)
      message(SEND_ERROR "${dump}: the screenshot after frame ${number} differs from the trace's (kept in ${OUT})")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
  if(HASHES)
    execute_process(COMMAND "${HASHES}" --every-frame "${OUT}/${dump}" OUTPUT_VARIABLE dump_planes RESULT_VARIABLE result
                    WORKING_DIRECTORY "${OUT}")
    if(NOT result EQUAL 0 OR NOT dump_planes STREQUAL planes)
      file(WRITE "${OUT}/${dump}.planes" "${dump_planes}")
      file(WRITE "${OUT}/trace.planes" "${planes}")
      message(SEND_ERROR "${dump}: the planes differ from the trace's at some frame (${OUT}/${dump}.planes)")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} difference(s) between the trace's replay and its exports'")
endif()
