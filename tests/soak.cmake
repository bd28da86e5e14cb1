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
