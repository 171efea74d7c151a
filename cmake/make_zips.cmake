# Makes the release's two zips in OUT:
#   lumevo-<version>-win32.zip        what a user installs: both DLLs, the user guide, the
#                                     licence and the changes
#   lumevo-<version>-win32-debug.zip  both DLLs' debug information, for reading crash reports
# Each zip holds one folder named as the zip, so unpacking it scatters no files. The texts go
# in as .txt files with Windows line ends, which any Windows editor opens with a double click.
# Run as: cmake -DVERSION=<version> -DPLUGIN=<gpuLumevo.dll> -DRECORDER=<gpuLumevoRec.dll>
#               -DSOURCE=<the repository> -DOUT=<folder> -P this
foreach(input VERSION PLUGIN RECORDER SOURCE OUT)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "make_zips.cmake needs -D${input}=...")
  endif()
endforeach()

# A release without its entry in the changes would tell users nothing of what it brings.
file(STRINGS ${SOURCE}/CHANGELOG.md entry REGEX "^## ${VERSION}$")
if(NOT entry)
  message(FATAL_ERROR "CHANGELOG.md has no entry \"## ${VERSION}\"")
endif()

# zip(<name> <file> <name inside> ...): OUT/<name>.zip of the files, in the folder <name>.
function(zip name)
  set(files ${ARGN})
  set(folder ${OUT}/${name})
  file(REMOVE_RECURSE ${folder} ${OUT}/${name}.zip)
  file(MAKE_DIRECTORY ${folder})
  while(files)
    list(POP_FRONT files from to)
    if(to MATCHES "\\.txt$")
      file(READ ${from} text)
      string(REPLACE "\n" "\r\n" text "${text}")
      file(WRITE ${folder}/${to} "${text}")
    else()
      file(COPY_FILE ${from} ${folder}/${to} RESULT copied)
      if(copied)
        message(FATAL_ERROR "cannot copy ${from}: ${copied}")
      endif()
    endif()
  endwhile()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${name}.zip --format=zip ${name}
                  WORKING_DIRECTORY ${OUT} RESULT_VARIABLE status)
  file(REMOVE_RECURSE ${folder})
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot make ${OUT}/${name}.zip")
  endif()
  message(STATUS "${OUT}/${name}.zip")
endfunction()

file(MAKE_DIRECTORY ${OUT})
zip(lumevo-${VERSION}-win32
    ${PLUGIN} gpuLumevo.dll
    ${RECORDER} gpuLumevoRec.dll
    ${SOURCE}/docs/user-guide.md user-guide.txt
    ${SOURCE}/LICENSE LICENSE.txt
    ${SOURCE}/CHANGELOG.md CHANGELOG.txt)
zip(lumevo-${VERSION}-win32-debug
    ${PLUGIN}.debug gpuLumevo.dll.debug
    ${RECORDER}.debug gpuLumevoRec.dll.debug)
