# The network trainer's quick self-test (trainer/selftest.py). Debian's PyTorch
# (python3-torch) installs for /usr/bin/python3, so that interpreter comes first; without
# PyTorch the test reports itself skipped.
find_program(KESTRAVA_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(KESTRAVA_PYTHON3 python3)
if(KESTRAVA_PYTHON3)
  add_test(NAME trainer.selftest
    COMMAND ${KESTRAVA_PYTHON3} ${PROJECT_SOURCE_DIR}/trainer/selftest.py)
  set_tests_properties(trainer.selftest PROPERTIES
    LABELS unit TIMEOUT 120 SKIP_RETURN_CODE 77)
else()
  message(STATUS "No python3: the trainer's self-test is left out")
endif()
