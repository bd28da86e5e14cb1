// The search-style and thread arguments shared by both executables and the tools.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../search/search.h"
#include "frontend.h"

// Takes search-style and thread-count settings off the command line and writes them into the
// caller's variables. Style arguments apply from left to right, so a later "--classic" replaces
// the whole style, including fields set before it. Unrecognised arguments are moved down in argv
// for the next parser, and argc shrinks only on success.
bool takeStyleArguments(int& argc, char** argv, SearchStyle& style) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--classic") == 0) {
            style = classicStyle;
            continue;
        }
        if (std::strcmp(argv[i], "--style") != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        const char* setting = i + 1 < argc ? argv[++i] : "";
        const char* equals = std::strchr(setting, '=');
        char name[64];
        const size_t length = equals ? static_cast<size_t>(equals - setting) : 0;
        char* end = nullptr;
        const long value = equals ? std::strtol(equals + 1, &end, 10) : 0;
        // Without "=", length is 0 and the test ends before end, still null, is read. "x=12k" is
        // refused because end stops at "k".
        if (length == 0 || length >= sizeof name || end == equals + 1 || *end != '\0') {
            std::fprintf(stderr, "--style takes NAME=VALUE (a whole number), not \"%s\"\n",
                         setting);
            return false;
        }
        std::memcpy(name, setting, length);
        name[length] = '\0';
        if (!setStyleField(style, name, static_cast<int>(value))) {
            std::fprintf(stderr, "--style: no search setting is called \"%s\"\n", name);
            return false;
        }
    }
    argc = kept;
    // Keeps argv null-terminated at its new, possibly shorter, length.
    argv[kept] = nullptr;
    return true;
}

// Compares names only, not the settings' values.
bool isClassic(const SearchStyle& style) {
    return std::strcmp(style.name, classicStyle.name) == 0;
}

bool takeThreadsArgument(int& argc, char** argv, int& threads) {
    return takeValueArguments(argc, argv, "--threads", [&threads](const char* given) {
        const char* text = given ? given : "";
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        // The range is checked while value is still a long, before the narrowing to int; a refusal
        // leaves threads unchanged.
        if (end == text || *end != '\0' || value < 1 || value > MAX_THREADS) {
            std::fprintf(stderr, "--threads takes a number from 1 to %d, not \"%s\"\n", MAX_THREADS,
                         text);
            return false;
        }
        threads = static_cast<int>(value);
        return true;
    });
}
