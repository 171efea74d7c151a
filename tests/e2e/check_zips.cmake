# Makes the release's zips as scripts/package.sh does (cmake/make_zips.cmake) into OUT and
# checks them as a user unpacks them: each holds exactly its files in one folder of its own
# name, the DLLs and debug files as built, the texts as in the repository with Windows line
# ends. Run as: cmake -DVERSION=... -DPLUGIN=<gpuLumevo.dll> -DRECORDER=<gpuLumevoRec.dll>
#                     -DSOURCE=<the repository> -DOUT=<folder> -P this
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} -DVERSION=${VERSION} -DPLUGIN=${PLUGIN} -DRECORDER=${RECORDER}
                        -DSOURCE=${SOURCE} -DOUT=${OUT} -P ${SOURCE}/cmake/make_zips.cmake
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_zips.cmake failed")
endif()

# check(<zip name> <name inside> <file it must be> ...)
function(check name)
  set(zip ${OUT}/${name}.zip)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zip} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${zip} cannot be read")
  endif()
  string(REGEX REPLACE "\n$" "" listing "${listing}")
  string(REPLACE "\n" ";" entries "${listing}")
  list(REMOVE_ITEM entries ${name}/)
  list(SORT entries)
  set(pairs ${ARGN})
  set(expected)
  while(pairs)
    list(POP_FRONT pairs inside)
    list(POP_FRONT pairs)
    list(APPEND expected ${name}/${inside})
  endwhile()
  list(SORT expected)
  if(NOT entries STREQUAL expected)
    message(FATAL_ERROR "${zip} holds\n  ${entries}\ninstead of\n  ${expected}")
  endif()

  set(unpacked ${OUT}/unpacked-${name})
  file(MAKE_DIRECTORY ${unpacked})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${zip} WORKING_DIRECTORY ${unpacked} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${zip} cannot be unpacked")
  endif()
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs inside original)
    # A text is compared, byte for byte, with the original given Windows line ends.
    if(inside MATCHES "\\.txt$")
      file(READ ${original} text)
      string(REPLACE "\n" "\r\n" text "${text}")
      set(want ${OUT}/expected-${inside})
      file(WRITE ${want} "${text}")
    else()
      set(want ${original})
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${unpacked}/${name}/${inside} ${want}
                    RESULT_VARIABLE differs)
    if(differs)
      message(FATAL_ERROR "${inside} in ${zip} is not ${original}")
    endif()
  endwhile()
endfunction()

check(lumevo-${VERSION}-win32
      gpuLumevo.dll ${PLUGIN}
      gpuLumevoRec.dll ${RECORDER}
      user-guide.txt ${SOURCE}/docs/user-guide.md
      LICENSE.txt ${SOURCE}/LICENSE
      CHANGELOG.txt ${SOURCE}/CHANGELOG.md)
check(lumevo-${VERSION}-win32-debug
      gpuLumevo.dll.debug ${PLUGIN}.debug
      gpuLumevoRec.dll.debug ${RECORDER}.debug)
message(STATUS "both zips hold their files")
