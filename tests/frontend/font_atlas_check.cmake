# Runs mkfont on the committed font and compares its output with the committed atlas.
execute_process(COMMAND ${MKFONT} ${FONT} ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "mkfont failed (${result})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${EXPECTED} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${EXPECTED} differs from what mkfont makes; rebuild it with the fe_font_atlas target")
endif()
