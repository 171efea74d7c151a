# What a release is made of: its version, read from the plugin's sources, and the form in
# which each DLL reaches users (a version resource, stripped, its debug information apart).

# The value of a constant of a source file, `NAME = 0x...;` or `NAME = "...";`, unquoted. The
# build is configured again when the file changes, so the value is never stale.
function(lumevo_constant file name out)
  file(STRINGS ${file} lines REGEX "${name} = ")
  if(NOT lines MATCHES "${name} = (0x[0-9A-Fa-f]+|\"[^\"]*\")")
    message(FATAL_ERROR "${file} defines no ${name}")
  endif()
  string(REGEX REPLACE "^\"(.*)\"$" "\\1" value "${CMAKE_MATCH_1}")
  # Listed once, whichever directory asks (a file listed twice is two rules to the generator).
  get_property(watched DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY CMAKE_CONFIGURE_DEPENDS)
  if(NOT file IN_LIST watched)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  endif()
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

# The release is numbered by the library version the plugin reports to its host: the major
# version in bits 16 and up, the minor in bits 8-15, the patch level in bits 0-7. Written
# once, in GPU/identification.h.
lumevo_constant(${CMAKE_SOURCE_DIR}/GPU/identification.h kLibraryVersion library_version)
math(EXPR version_major "${library_version} >> 16")
math(EXPR version_minor "(${library_version} >> 8) & 0xFF")
math(EXPR version_patch "${library_version} & 0xFF")
set(LUMEVO_VERSION ${version_major}.${version_minor}.${version_patch})

# A DLL as users copy it. Its version resource (what Explorer's properties show) gives the
# release's version, the product and `description`, what the DLL calls itself to the
# emulator. After the link the file is stripped and its debug information goes to
# <dll>.debug beside it, which a debugger finds through the link left in the DLL; that file
# ships apart, for reading crash reports.
function(lumevo_shipped_dll target description)
  set_target_properties(${target} PROPERTIES PREFIX "" SUFFIX ".dll")
  set(LUMEVO_FILE_DESCRIPTION "${description}")
  set(LUMEVO_ORIGINAL_FILENAME "${target}.dll")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all $<TARGET_FILE:${target}>
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug $<TARGET_FILE:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
