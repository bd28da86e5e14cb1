# Installs BUILD_DIR into PREFIX (emptied first) and runs what was installed: the engine
# from an installed EPD record, the UCI engine through its handshake, and both engines and
# each of the TOOLS with --help.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${out}${err}")
endif()

set(engine ${PREFIX}/bin/kestrava)
set(uci ${PREFIX}/bin/kestrava-uci)
set(suite ${PREFIX}/share/kestrava/wac.epd)
foreach(file ${engine} ${uci} ${suite} ${PREFIX}/share/kestrava/perft-standard.epd)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# WAC.005 has black to move: the engine plays black and mates at once with Qc4+.
file(WRITE ${PREFIX}/quit.txt "quit\n")
execute_process(COMMAND ${engine} 5 ${suite} INPUT_FILE ${PREFIX}/quit.txt
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${out}" "\n1. ... c6c4\n" move)
if(NOT status EQUAL 0 OR move EQUAL -1)
  message(FATAL_ERROR "installed engine (status ${status}) did not play WAC.005:\n${out}${err}")
endif()

file(WRITE ${PREFIX}/uci.txt "uci\nposition startpos moves e2e4\ngo depth 2\nquit\n")
execute_process(COMMAND ${uci} INPUT_FILE ${PREFIX}/uci.txt
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${out}" "uciok\n" handshake)
string(REGEX MATCH "\nbestmove [a-h][1-8][a-h][1-8]\n" best "${out}")
if(NOT status EQUAL 0 OR handshake EQUAL -1 OR best STREQUAL "")
  message(FATAL_ERROR "installed UCI engine (status ${status}) did not answer:\n${out}${err}")
endif()

foreach(tool kestrava kestrava-uci ${TOOLS})
  if(NOT EXISTS ${PREFIX}/bin/${tool})
    message(FATAL_ERROR "not installed: ${PREFIX}/bin/${tool}")
  endif()
  execute_process(COMMAND ${PREFIX}/bin/${tool} --help
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR out STREQUAL "")
    message(FATAL_ERROR "installed ${tool} --help: status ${status}\n${out}${err}")
  endif()
endforeach()
string(REPLACE ";" ", " tools "${TOOLS}")
message(STATUS "installed into ${PREFIX}: kestrava and kestrava-uci play; --help answered by: ${tools}")
