# The installed programs: cmake --install into a fresh prefix below the build tree, then the
# installed engine plays from the installed data and every installed tool answers --help.
set(KESTRAVA_INSTALLED_TOOLS "")
if(KESTRAVA_TOOLS AND EXISTS ${CMAKE_SOURCE_DIR}/tools/CMakeLists.txt)
  set(KESTRAVA_INSTALLED_TOOLS
    "kestrava-perft;kestrava-bench;kestrava-epd;kestrava-nps;kestrava-micro-bench;kestrava-match")
endif()
add_test(NAME install.prefix
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${CMAKE_BINARY_DIR}
    -DPREFIX=${CMAKE_CURRENT_BINARY_DIR}/install-check
    "-DTOOLS=${KESTRAVA_INSTALLED_TOOLS}"
    -P ${CMAKE_CURRENT_SOURCE_DIR}/install/check.cmake)
set_tests_properties(install.prefix PROPERTIES LABELS unit TIMEOUT 120)
