# The UCI engine with make and a C++20 compiler alone, as engine-testing frameworks build an
# engine (OpenBench: `make EXE=NAME`, then `NAME bench`). CMakeLists.txt is the developers'
# build; this one takes its flags, its version and its choice of instructions. It reads no
# endgame tables: the probing library is left out.
EXE ?= kestrava-uci

# CXX when given; else CC when it names a C++ compiler (OpenBench passes its compiler as CC);
# else g++.
ifeq ($(origin CXX),default)
  CXX := $(if $(findstring ++,$(CC)),$(CC),g++)
endif

VERSION := $(shell sed -n 's/^project.* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

# As KESTRAVA_NATIVE: POPCNT, BMI1 and BMI2 when the compiler takes them and this machine
# has all three (the same test program); NATIVE=0 builds the portable engine.
NATIVE ?= 1
ifeq ($(NATIVE),1)
  BMI2 := $(shell t=$$(mktemp) && printf 'int main() { __builtin_cpu_init(); return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") ? 0 : 1; }' | $(CXX) -mpopcnt -mbmi -mbmi2 -x c++ - -o $$t 2>/dev/null && $$t && echo -mpopcnt -mbmi -mbmi2; rm -f $$t)
endif

FLAGS := -std=c++20 -O3 -DNDEBUG -pthread -I. -DKESTRAVA_VERSION='"$(VERSION)"' $(BMI2)
SOURCES := $(filter-out driver/main.cpp,$(wildcard \
  $(addsuffix /*.cpp,board tables attacks movegen eval tablebases search frontend driver uci)))
OBJECTS := $(SOURCES:%.cpp=build-make/%.o)

$(EXE): $(OBJECTS)
	$(CXX) $(FLAGS) $(OBJECTS) -o $@

build-make/%.o: %.cpp
	@mkdir -p $(@D)
	$(CXX) $(FLAGS) -MMD -MP -c $< -o $@

# The built-in network, copied in by the assembler.
build-make/eval/embedded_network.o: nets/kestrava.knet
build-make/eval/embedded_network.o: FLAGS += -DKESTRAVA_NETWORK_FILE='"nets/kestrava.knet"'

clean:
	rm -rf build-make $(EXE)

.PHONY: clean
-include $(OBJECTS:.o=.d)
