# The include layering of the source tree, and the check's own table of edges.
find_program(KESTRAVA_BASH bash REQUIRED)
add_test(NAME layering.includes
  COMMAND ${KESTRAVA_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/layering.sh ${PROJECT_SOURCE_DIR})
add_test(NAME layering.self_test
  COMMAND ${KESTRAVA_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/layering.sh --self-test)
set_tests_properties(layering.includes layering.self_test PROPERTIES LABELS unit TIMEOUT 60)
