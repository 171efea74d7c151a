# Checks a DLL as users copy it (the plugin or the recorder): stripped of debug information,
# which lives in <dll>.debug beside it and is found through the debug link, and needing no
# runtime DLL beyond the system's own. Run as: cmake -DOBJDUMP=<objdump> -DDLL=<dll> -P this.
function(sections file out)
  execute_process(COMMAND ${OBJDUMP} -h ${file} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${file}")
  endif()
  set(${out} "${dump}" PARENT_SCOPE)
endfunction()

sections(${DLL} shipped)
if(shipped MATCHES "\\.debug_")
  message(FATAL_ERROR "${DLL} carries debug sections")
endif()
if(NOT shipped MATCHES "\\.gnu_debuglink")
  message(FATAL_ERROR "${DLL} has no debug link")
endif()

sections(${DLL}.debug separate)
if(NOT separate MATCHES "\\.debug_info")
  message(FATAL_ERROR "${DLL}.debug holds no debug information")
endif()

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE imports)
string(REGEX MATCHALL "DLL Name: [^\n]+" names "${imports}")
foreach(name ${names})
  if(name MATCHES "libgcc|libstdc|libwinpthread")
    message(FATAL_ERROR "${DLL} needs a runtime DLL: ${name}")
  endif()
endforeach()
message(STATUS "stripped, debug information apart, no runtime DLL")
