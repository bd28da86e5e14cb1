# search_nps: nodes per second of fixed-depth searches, run by hand (not a test).
add_executable(search_nps ${CMAKE_CURRENT_SOURCE_DIR}/search_nps.cpp)
target_link_libraries(search_nps PRIVATE kestrava_engine)
target_compile_definitions(search_nps PRIVATE KESTRAVA_SHARED_DATA="${CMAKE_SOURCE_DIR}/../shared/data")
