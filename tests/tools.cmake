# The tester tools' tests: the helpers of kestrava_tools, and the tools run as programs.
# Without the tools (KESTRAVA_TOOLS off) the end-to-end tests skip themselves.
# match_e2e plays kestrava-match against fake_engine, a scripted engine with one fault each.
add_executable(fake_engine ${CMAKE_CURRENT_SOURCE_DIR}/match/fake_engine.cpp)
target_link_libraries(fake_engine PRIVATE kestrava_tools)
target_compile_definitions(test_match_e2e PRIVATE KESTRAVA_FAKE_ENGINE="$<TARGET_FILE:fake_engine>")
add_dependencies(test_match_e2e fake_engine)
if(KESTRAVA_TOOLS AND EXISTS ${CMAKE_SOURCE_DIR}/tools/CMakeLists.txt)
  target_compile_definitions(test_tools_e2e PRIVATE
    KESTRAVA_PERFT_TOOL="$<TARGET_FILE:kestrava-perft>"
    KESTRAVA_BENCH_TOOL="$<TARGET_FILE:kestrava-bench>"
    KESTRAVA_EPD_TOOL="$<TARGET_FILE:kestrava-epd>"
    KESTRAVA_NPS_TOOL="$<TARGET_FILE:kestrava-nps>"
    KESTRAVA_MICRO_BENCH_TOOL="$<TARGET_FILE:kestrava-micro-bench>"
    KESTRAVA_TUNE_TOOL="$<TARGET_FILE:kestrava-tune>"
    KESTRAVA_DATAGEN_TOOL="$<TARGET_FILE:kestrava-datagen>")
  add_dependencies(test_tools_e2e
    kestrava-perft kestrava-bench kestrava-epd kestrava-nps kestrava-micro-bench kestrava-tune
    kestrava-datagen)
  target_compile_definitions(test_match_e2e PRIVATE
    KESTRAVA_MATCH_TOOL="$<TARGET_FILE:kestrava-match>")
  add_dependencies(test_match_e2e kestrava-match)
else()
  target_compile_definitions(test_tools_e2e PRIVATE
    KESTRAVA_PERFT_TOOL="" KESTRAVA_BENCH_TOOL="" KESTRAVA_EPD_TOOL="" KESTRAVA_NPS_TOOL=""
    KESTRAVA_MICRO_BENCH_TOOL="" KESTRAVA_TUNE_TOOL="" KESTRAVA_DATAGEN_TOOL="")
  target_compile_definitions(test_match_e2e PRIVATE KESTRAVA_MATCH_TOOL="")
endif()
