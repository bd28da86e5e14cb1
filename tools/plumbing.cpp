// What every tool needs: a clock, the processors, strict number arguments and whole text
// files.
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "tools/tools.h"

// Small helpers over the system and the standard library, independent of each other. The clock is
// a steady one with an arbitrary zero, so only differences between two readings mean anything.
double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The affinity mask comes first because it counts just the processors this process may run on; the
// online count is the fallback.
int availableProcessors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

bool parseNumber(const char* text, int64_t low, int64_t high, int64_t& value) {
    // Eighteen digits stay below the int64_t limit of about 9.22e18, so the loop cannot overflow.
    if (!text || !*text || std::strlen(text) > 18) return false;
    int64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
    }
    if (v < low || v > high) return false;
    value = v;
    return true;
}

bool readLines(const std::string& fileName, std::vector<std::string>& lines) {
    std::ifstream in(fileName);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return !in.bad();
}
