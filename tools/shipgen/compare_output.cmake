# Runs the level generator and compares its output with the committed level.
execute_process(COMMAND ${GENERATOR} --output ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the generator failed with status ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${EXPECTED}
                RESULT_VARIABLE different)
if(different)
  message(FATAL_ERROR "${EXPECTED} is not what the generator writes now; "
                      "run brinehollow-shipgen --output assets/ship.txt and commit it")
endif()
