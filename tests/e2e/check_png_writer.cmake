# The Windows PNG writer under Wine at every awkward size: write_pictures writes each picture
# as BMP and PNG, and every PNG must decode (check_png_pairs.py, independently of the encoder)
# to its BMP's pixels.
# Usage: cmake -DWINE=<wine> -DWRITER=<write_pictures.exe> -DCHECK=<check_png_pairs.py>
#        -DOUT=<folder> -P check_png_writer.cmake
find_program(PYTHON NAMES python3 REQUIRED)
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(COMMAND "${WINE}" "${WRITER}" "${OUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "write_pictures failed (${result})")
endif()
execute_process(COMMAND "${PYTHON}" "${CHECK}" "${OUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a PNG does not hold its BMP's pixels (kept in ${OUT})")
endif()
