# The tester tools' tests: SAN and EPD helpers from kestrava_tools, and the tools run as
# programs. Without the tools (KESTRAVA_TOOLS off) the helpers are compiled into test_san
# and the end-to-end tests skip themselves.
if(KESTRAVA_TOOLS AND EXISTS ${CMAKE_SOURCE_DIR}/tools/CMakeLists.txt)
  target_link_libraries(test_san PRIVATE kestrava_tools)
  target_compile_definitions(test_tools_e2e PRIVATE
    KESTRAVA_PERFT_TOOL="$<TARGET_FILE:kestrava-perft>"
    KESTRAVA_BENCH_TOOL="$<TARGET_FILE:kestrava-bench>"
    KESTRAVA_EPD_TOOL="$<TARGET_FILE:kestrava-epd>"
    KESTRAVA_NPS_TOOL="$<TARGET_FILE:kestrava-nps>"
    KESTRAVA_MICRO_BENCH_TOOL="$<TARGET_FILE:kestrava-micro-bench>"
    KESTRAVA_TUNE_TOOL="$<TARGET_FILE:kestrava-tune>")
  add_dependencies(test_tools_e2e
    kestrava-perft kestrava-bench kestrava-epd kestrava-nps kestrava-micro-bench kestrava-tune)
else()
  target_sources(test_san PRIVATE ${CMAKE_SOURCE_DIR}/tools/san.cpp
    ${CMAKE_SOURCE_DIR}/tools/epd_record.cpp ${CMAKE_SOURCE_DIR}/tools/plumbing.cpp)
  target_compile_definitions(test_tools_e2e PRIVATE
    KESTRAVA_PERFT_TOOL="" KESTRAVA_BENCH_TOOL="" KESTRAVA_EPD_TOOL="" KESTRAVA_NPS_TOOL=""
    KESTRAVA_MICRO_BENCH_TOOL="" KESTRAVA_TUNE_TOOL="")
endif()
