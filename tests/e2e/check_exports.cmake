# Checks the export directory of a plugin library (gpuLumevo.dll, or the recorder that stands
# in for it): exactly the host interface's names, undecorated, each at its fixed ordinal.
# Run as: cmake -DOBJDUMP=<objdump> -DDLL=<the library> -P this.
set(expected
  CVNgetLibType=2 CVNgetLibName=3 CVNgetLibVersion=4 GPUinit=5 GPUshutdown=6 GPUopen=7
  GPUclose=8 GPUconfigure=9 GPUabout=10 GPUtest=11 GPUwriteData=12 GPUwriteStatus=13
  GPUreadData=14 GPUreadStatus=15 GPUdmaChain=16 GPUgetMode=17 GPUsetMode=18
  GPUupdateLace=19 GPUgetUserData=20)

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

string(REGEX MATCH "Ordinal Base ([0-9]+)" base_line "${dump}")
set(base ${CMAKE_MATCH_1})
if(NOT base)
  message(FATAL_ERROR "no export directory in ${DLL}")
endif()

# The name table: "[ index] name", the index counted from the ordinal base.
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n(.*)" names_part "${dump}")
string(REGEX REPLACE "\n\n.*" "" names_part "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "\\[ *[0-9]+\\] [A-Za-z0-9_@]+" entries "${names_part}")

set(found)
foreach(entry ${entries})
  string(REGEX MATCH "\\[ *([0-9]+)\\] ([A-Za-z0-9_@]+)" _ "${entry}")
  math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
  list(APPEND found "${CMAKE_MATCH_2}=${ordinal}")
endforeach()

list(SORT expected)
list(SORT found)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "export table differs\n expected: ${expected}\n found:    ${found}")
endif()
list(LENGTH found count)
message(STATUS "${count} exports at their ordinals")
