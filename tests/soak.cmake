# The soak runner: games through the protocol between engine processes (and against
# Fairy-Max), every move checked on the runner's own Board. tests/run-all.sh runs the long
# soaks; the short one here runs with the unit tests, so that the sanitizer build plays
# whole games with the sanitizer engine (a leak or a report ends a game as a crash).
add_executable(kestrava_soak ${CMAKE_CURRENT_SOURCE_DIR}/soak/soak.cpp)
target_link_libraries(kestrava_soak PRIVATE kestrava_tools)
add_dependencies(kestrava_soak kestrava)
add_test(NAME soak.smoke
  COMMAND kestrava_soak --engine $<TARGET_FILE:kestrava> --games 4 --depth 2 --seed 2)
set_tests_properties(soak.smoke PROPERTIES LABELS unit TIMEOUT 300)
# The endgame soak: won three-piece endings played out to mate with the Gaviota tables at
# 0.1 s a move. tests/run-all.sh runs it in full; the short run here plays one position of
# each material and colour.
add_executable(kestrava_tb_soak ${CMAKE_CURRENT_SOURCE_DIR}/soak/tablebase_soak.cpp)
target_link_libraries(kestrava_tb_soak PRIVATE kestrava_tools)
add_dependencies(kestrava_tb_soak kestrava)
add_test(NAME soak.tablebase_smoke
  COMMAND kestrava_tb_soak --engine $<TARGET_FILE:kestrava> --tables /usr/share/gaviotatb/gtb4
          --positions 1)
set_tests_properties(soak.tablebase_smoke PROPERTIES LABELS unit TIMEOUT 300 SKIP_RETURN_CODE 77)
