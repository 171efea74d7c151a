# Regenerates the demo trace and compares it with the checked-in fixture.
execute_process(COMMAND "${GENERATOR}" "${OUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the generator failed (${result})")
endif()
file(SHA256 "${OUT}" made)
file(SHA256 "${FIXTURE}" kept)
if(NOT made STREQUAL kept)
  message(FATAL_ERROR "the demo generator no longer writes tests/fixtures/demo.trace; regenerate it, "
                      "look at the new snapshots and update tests/fixtures/demo_snapshots.txt")
endif()
