# The recorder under Wine, in front of gpuLumevo.dll beside it.
#   -DCASE=round_trip: the demo trace played through the recorder into a folder where
#     lumevo-0001.trace is taken draws the expected snapshots and writes lumevo-0002.trace,
#     the taken file untouched; that recording, played through gpuLumevo.dll (and natively
#     with -DNATIVE_REPLAY=<lumevo_replay>, where that build is there), draws the same
#     snapshots with every read as recorded, and carries the demo's traffic (-DCOMPARE says
#     "same traffic").
#   -DCASE=limit: a size limit (LUMEVO_TRACE_LIMIT) mid-run: the demo still draws every
#     expected snapshot, the recording stops with one message box, and what it wrote is a
#     valid trace within the limit, whose traffic is the demo's up to its end.
#   -DCASE=no_folder: a current folder where nothing can be created: the demo runs through,
#     one message box says that recording could not start.
#   -DCASE=limit_values: LUMEVO_TRACE_LIMIT values that are no whole number of bytes, and one
#     below the trace header's 16 bytes: the recording does not start, one message box names
#     the value, the demo runs through, and no trace is left.
#   -DCASE=small_limits: limits at the header's size, one byte above it and a few frames
#     into the demo: each trace left loads, replays and holds the frames its box names.
#   -DCASE=full_folder: a real full disk, a 1 MiB tmpfs filled but for 8 KiB, mounted in a
#     mount namespace of the test's own (skipped where none can be made): the trace left is
#     the one a limit of 8 KiB leaves, every whole call that fitted; with nothing free, no
#     trace is left.
#   -DCASE=no_plugin: no gpuLumevo.dll beside the recorder, or a wrong one: GPUinit fails
#     with one message box naming the file.
# Also -DREPLAY=<lumevo_replay_win32> -DRUNNER=<wine_display.sh> -DPLUGIN=<gpuLumevo.dll>
# -DRECORDER=<gpuLumevoRec.dll> -DWINE=<wine> -DTRACE=<demo.trace> -DEXPECTED=<snapshot list>
# -DOUT=<folder> -DCHECK_DEMO=<check_demo.cmake>; where the native build is there, its
# -DNATIVE_REPLAY=<lumevo_replay> and -DNATIVE_INFO=<lumevo_trace>.
set(demo_args -DREPLAY=${REPLAY} -DRUNNER=${RUNNER} -DEXPECTED=${EXPECTED})

function(run_check_demo)
  execute_process(COMMAND ${CMAKE_COMMAND} ${demo_args} ${ARGN} -P ${CHECK_DEMO} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "check_demo ${ARGN} failed")
  endif()
endfunction()

# The replay through the recorder with `out` as its current folder, which shows one message
# box: the replay fails on it and names it. Checks the box's text and that the demo ran
# through, and leaves the box's line in `box`. Further arguments are NAME=VALUE settings of
# the replay's environment (an empty value among them).
function(run_with_one_box out says)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ARGN} bash ${RUNNER} ${REPLAY} --out ${out} ${RECORDER} ${TRACE}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  # One box a line; a semicolon in a box's text would split CMake's list.
  string(REPLACE ";" "," lines "${errors}")
  string(REGEX MATCHALL "message box \"[^\n]*" boxes "${lines}")
  list(LENGTH boxes count)
  if(NOT count EQUAL 1 OR NOT boxes MATCHES "${says}")
    message(FATAL_ERROR "expected one message box saying \"${says}\", got ${count}:\n${errors}")
  endif()
  if(NOT output MATCHES ": 249 frames")
    message(FATAL_ERROR "the demo did not run through:\n${output}${errors}")
  endif()
  set(box "${boxes}" PARENT_SCOPE)
endfunction()

# A trace the recorder left when it stopped, with the box that said so: natively, where that
# build is there, it passes lumevo_trace info and lumevo_replay, otherwise it replays through
# gpuLumevo.dll with every read as recorded; each counts the frames the box named. The
# replays write into `out`.
function(check_left trace box out)
  if(NOT box MATCHES "holds what was recorded until then: ([0-9]+) frames?[.]")
    message(FATAL_ERROR "the box does not name the frames ${trace} holds: ${box}")
  endif()
  set(frames ${CMAKE_MATCH_1})
  if(EXISTS "${NATIVE_INFO}" AND EXISTS "${NATIVE_REPLAY}")
    execute_process(COMMAND ${NATIVE_INFO} info ${trace} RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE errors)
    if(NOT result EQUAL 0 OR NOT output MATCHES "\nframes ${frames} [(]")
      message(FATAL_ERROR "lumevo_trace info on ${trace}, expected ${frames} frames (${result}):\n${output}${errors}")
    endif()
    execute_process(COMMAND ${NATIVE_REPLAY} --out ${out} ${trace} RESULT_VARIABLE result OUTPUT_VARIABLE output
                    ERROR_VARIABLE errors)
  else()
    message(STATUS "no native build at ${NATIVE_INFO}: ${trace} is replayed through the DLL only")
    execute_process(COMMAND bash ${RUNNER} ${REPLAY} --out ${out} ${PLUGIN} ${trace} RESULT_VARIABLE result
                    OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  endif()
  if(NOT result EQUAL 0 OR NOT output MATCHES ": ${frames} frames,")
    message(FATAL_ERROR "${trace} does not replay as ${frames} frames (${result}):\n${output}${errors}")
  endif()
endfunction()

# The demo recorded into `folder` with LUMEVO_TRACE_LIMIT=`limit`, which stops it.
function(record_limited folder limit)
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}")
  run_with_one_box("${folder}" "stopped recording: the trace reached its size limit of ${limit} bytes"
                   "LUMEVO_TRACE_LIMIT=${limit}")
  set(box "${box}" PARENT_SCOPE)
endfunction()

if(CASE STREQUAL "round_trip")
  run_check_demo(-DDLL=${RECORDER} -DTRACE=${TRACE} -DOUT=${OUT}/recorded -DPRESENT=lumevo-0001.trace)
  file(READ "${OUT}/recorded/lumevo-0001.trace" kept)
  if(NOT kept STREQUAL "taken" OR NOT EXISTS "${OUT}/recorded/lumevo-0002.trace")
    message(FATAL_ERROR "the recording did not go to the first free name, lumevo-0002.trace")
  endif()
  file(RENAME "${OUT}/recorded/lumevo-0002.trace" "${OUT}/recording.trace")
  run_check_demo(-DDLL=${PLUGIN} -DTRACE=${OUT}/recording.trace -DOUT=${OUT}/replayed)
  if(EXISTS "${NATIVE_REPLAY}")
    execute_process(COMMAND ${CMAKE_COMMAND} -DREPLAY=${NATIVE_REPLAY} -DEXPECTED=${EXPECTED}
                            -DTRACE=${OUT}/recording.trace -DOUT=${OUT}/native -P ${CHECK_DEMO}
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "the recording replayed natively differs")
    endif()
  else()
    message(STATUS "no native build at ${NATIVE_REPLAY}: the recording is not replayed natively")
  endif()
  execute_process(COMMAND ${WINE} ${COMPARE} ${TRACE} ${OUT}/recording.trace RESULT_VARIABLE result
                  OUTPUT_VARIABLE verdict ERROR_VARIABLE errors)
  if(NOT result EQUAL 0 OR NOT verdict MATCHES "recording.trace: same traffic\r?\n$")
    message(FATAL_ERROR "the recording's traffic differs from the demo's (${result}):\n${verdict}${errors}")
  endif()
elseif(CASE STREQUAL "limit")
  set(limit 100000)
  set(ENV{LUMEVO_TRACE_LIMIT} ${limit})
  file(REMOVE_RECURSE "${OUT}/limit")
  file(MAKE_DIRECTORY "${OUT}/limit")
  run_with_one_box(${OUT}/limit "stopped recording: the trace reached its size limit")
  file(SIZE "${OUT}/limit/lumevo-0001.trace" size)
  if(size GREATER limit OR size LESS 50000)
    message(FATAL_ERROR "the cut recording holds ${size} bytes, not just under ${limit}")
  endif()
  # The snapshots drawn as without the recorder: every call reached the plugin.
  file(STRINGS "${EXPECTED}" lines)
  foreach(line ${lines})
    string(REGEX MATCH "^([^ ]+) ([0-9a-f]+)$" match "${line}")
    file(SHA256 "${OUT}/limit/${CMAKE_MATCH_1}" actual)
    if(NOT actual STREQUAL CMAKE_MATCH_2)
      message(FATAL_ERROR "snapshot ${CMAKE_MATCH_1} differs while the recording was cut")
    endif()
  endforeach()
  # A valid trace: it loads.
  execute_process(COMMAND ${WINE} ${COMPARE} ${OUT}/limit/lumevo-0001.trace ${OUT}/limit/lumevo-0001.trace
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the cut recording is not a valid trace")
  endif()
  # The demo's traffic up to where the recording stopped: the first difference is its end.
  execute_process(COMMAND ${WINE} ${COMPARE} ${TRACE} ${OUT}/limit/lumevo-0001.trace RESULT_VARIABLE result
                  OUTPUT_VARIABLE verdict ERROR_VARIABLE errors)
  if(NOT result EQUAL 1 OR NOT verdict MATCHES " differ at call [1-9][0-9]*: [^\n]* against the end\r?\n$")
    message(FATAL_ERROR "the cut recording against the demo: expected a difference at its end (${result}):\n"
                        "${verdict}${errors}")
  endif()
elseif(CASE STREQUAL "no_folder")
  # The replay's output folder is its current one; nothing can be created in /proc.
  run_with_one_box(/proc "could not start recording")
elseif(CASE STREQUAL "limit_values")
  # The empty value is set, as a script's unset variable would set it.
  foreach(value 100k -5 "" 15)
    set(out "${OUT}/value-${value}")
    file(REMOVE_RECURSE "${out}")
    file(MAKE_DIRECTORY "${out}")
    run_with_one_box("${out}" "could not start recording: LUMEVO_TRACE_LIMIT is \"${value}\""
                     "LUMEVO_TRACE_LIMIT=${value}")
    file(GLOB left "${out}/lumevo-*.trace")
    if(left)
      message(FATAL_ERROR "a limit of \"${value}\" left a trace: ${left}")
    endif()
  endforeach()
elseif(CASE STREQUAL "small_limits")
  # The demo's first call is a status read and its sixth a GP0 run of 14960 bytes; two
  # vertical blanks end at byte 15707.
  foreach(limit 16 17 5000 15707)
    record_limited("${OUT}/${limit}" ${limit})
    file(SIZE "${OUT}/${limit}/lumevo-0001.trace" size)
    if(size GREATER limit)
      message(FATAL_ERROR "a limit of ${limit} bytes left a trace of ${size}")
    endif()
    check_left("${OUT}/${limit}/lumevo-0001.trace" "${box}" "${OUT}/${limit}/replayed")
  endforeach()
elseif(CASE STREQUAL "full_folder")
  # The mount lives only as long as the namespace's processes: nothing is left mounted, however
  # the test ends.
  set(namespace unshare --mount --map-root-user --propagation private sh -c
                "mount -t tmpfs -o size=1m tmpfs \"$0\" && exec \"$@\"" "${OUT}/full")
  file(REMOVE_RECURSE "${OUT}/full")
  file(MAKE_DIRECTORY "${OUT}/full")
  execute_process(COMMAND ${namespace} true RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message("skipped: no tmpfs can be mounted here (${errors})")
    return()
  endif()
  # The recordings a limit of the room left in the full folder keeps, in an ordinary folder.
  foreach(room 8192 49152)
    record_limited("${OUT}/limited-${room}" ${room})
  endforeach()
  execute_process(COMMAND ${namespace} ${CMAKE_COMMAND} -DCASE=in_full_folder -DREPLAY=${REPLAY} -DRUNNER=${RUNNER}
                          -DPLUGIN=${PLUGIN} -DRECORDER=${RECORDER} -DTRACE=${TRACE} -DOUT=${OUT}
                          -DNATIVE_REPLAY=${NATIVE_REPLAY} -DNATIVE_INFO=${NATIVE_INFO} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the recordings into a full folder failed")
  endif()
elseif(CASE STREQUAL "in_full_folder")
  # Inside the namespace, ${OUT}/full is an empty 1 MiB tmpfs (256 pages of 4 KiB): a file
  # takes all of it but the room. 48 KiB fill up before the demo's first F8 snapshot would
  # take room of its own.
  foreach(room 8192 49152 0)
    file(GLOB entries "${OUT}/full/*")
    if(entries)
      file(REMOVE_RECURSE ${entries})
    endif()
    math(EXPR filler "1048576 - ${room}")
    execute_process(COMMAND fallocate -l ${filler} "${OUT}/full/filler" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "the full folder could not be filled")
    endif()
    if(room EQUAL 0)
      # Not even the header can be written: no trace is left.
      run_with_one_box("${OUT}/full" "could not start recording: lumevo-0001.trace could not be written")
      if(EXISTS "${OUT}/full/lumevo-0001.trace")
        message(FATAL_ERROR "a disk with no room left a trace behind")
      endif()
      continue()
    endif()
    run_with_one_box("${OUT}/full" "stopped recording: the trace could not be written")
    file(COPY_FILE "${OUT}/full/lumevo-0001.trace" "${OUT}/full-${room}.trace")
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${OUT}/full-${room}.trace"
                            "${OUT}/limited-${room}/lumevo-0001.trace" RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      file(SIZE "${OUT}/full-${room}.trace" size)
      file(SIZE "${OUT}/limited-${room}/lumevo-0001.trace" limited)
      message(FATAL_ERROR "with ${room} bytes free the trace holds ${size} bytes, not the ${limited} "
                          "bytes that a limit of ${room} keeps")
    endif()
    check_left("${OUT}/full-${room}.trace" "${box}" "${OUT}/full-${room}-replayed")
  endforeach()
elseif(CASE STREQUAL "no_plugin")
  # Beside the recorder, no plugin, and then a copy of the recorder under the plugin's name:
  # GPUinit fails with one box naming the file, and the replay stops there.
  foreach(beside none copy)
    file(REMOVE_RECURSE "${OUT}/${beside}")
    file(MAKE_DIRECTORY "${OUT}/${beside}")
    file(COPY_FILE "${RECORDER}" "${OUT}/${beside}/gpuLumevoRec.dll")
    if(beside STREQUAL "copy")
      file(COPY_FILE "${RECORDER}" "${OUT}/${beside}/gpuLumevo.dll")
    endif()
    execute_process(COMMAND bash ${RUNNER} ${REPLAY} --out ${OUT}/${beside} ${OUT}/${beside}/gpuLumevoRec.dll ${TRACE}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    string(REPLACE ";" "," lines "${errors}")
    string(REGEX MATCHALL "message box \"[^\n]*" boxes "${lines}")
    list(LENGTH boxes count)
    if(result EQUAL 0 OR NOT count EQUAL 1 OR NOT boxes MATCHES "cannot record: .*gpuLumevo.dll"
       OR NOT errors MATCHES "did not open")
      message(FATAL_ERROR "${beside}: expected GPUinit to fail with one box naming gpuLumevo.dll:\n${errors}")
    endif()
  endforeach()
else()
  message(FATAL_ERROR "unknown CASE ${CASE}")
endif()
