// The program entry: console, command line, tables, banner, the one Position, the game and
// the run's statistics.
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "../frontend/frontend.h"
#include "../search/search.h"
#include "../tables/tables.h"
#include "driver.h"

namespace {

const char usage[] =
    "usage: kestrava [--classic] [--style NAME=VALUE]... [--threads N] [--book BOOK]\n"
    "                [--tb DIR] [--elo N] [RECORD [FILE]]\n"
    "       kestrava [--classic] [--style NAME=VALUE]... [--threads N] bench [DEPTH]\n"
    "\n"
    "Plays chess over the xboard protocol on standard input and output, or by hand: enter\n"
    "moves as e2e4, \"help\" lists the commands, \"quit\" ends. RECORD starts the game from\n"
    "that record of the EPD file FILE (wac.epd by default), in decimal, 0x hexadecimal or\n"
    "leading-0 octal. \"bench\" searches the bench positions to DEPTH (by default the\n"
    "depth of the style's signature) and ends with \"N nodes N nps\". --classic plays in\n"
    "the classic style, --style changes one setting of the style (see search/search.h),\n"
    "--threads searches on N threads (as the command \"cores N\" does). --book plays from\n"
    "the Polyglot opening book BOOK while it has moves. --tb reads the Gaviota endgame\n"
    "tables in DIR (several separated by ';' or ':'), as \"egtpath gaviota DIR\" does.\n"
    "--elo plays at the strength level N, 1000 to 2400 (as the options UCI_LimitStrength\n"
    "and UCI_Elo do).\n";

// The EPD record number, read like strtol with base 0 (decimal, 0x hex, leading-0 octal)
// and held to int; false when the text is not a whole number.
bool recordNumber(const char* text, int& n) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 0);
    if (end == text || *end != '\0') return false;
    n = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
    return true;
}

}  // namespace

int kestravaMain(int argc, char** argv) {
    // 1. Unbuffered console, before anything is read or written.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stdin, nullptr, _IONBF, 0);

    // 2. Command line.
    SearchStyle style = selectiveStyle;
    int threads = 1;
    if (!takeStyleArguments(argc, argv, style) || !takeThreadsArgument(argc, argv, threads) ||
        !takeBookArgument(argc, argv) || !takeTablebaseArgument(argc, argv) ||
        !takeEloArgument(argc, argv))
        return 2;
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "bench") == 0) {
        initTables();
        return benchMain("kestrava", argc - 2, argv + 2, style, threads);
    }
    int n = 0;
    if (argc > 3) {
        std::fprintf(stderr, "kestrava: at most two arguments, a record and a file\n%s", usage);
        return 2;
    }
    if (argc > 1 && !recordNumber(argv[1], n)) {
        std::fprintf(stderr, "kestrava: \"%s\" is no record number\n%s", argv[1], usage);
        return 2;
    }
    const char* fileName = argc > 2 ? argv[2] : "wac.epd";

    // 3, 4. Tables and keys, then the banner and the one prompt.
    initTables();
    std::printf(
        "\nKestrava by Velmorix\n"
        "Version " KESTRAVA_VERSION
        ", a chess engine for the xboard protocol\n"
        "Enter moves as e2e4; \"display\" shows the board, \"quit\" ends\n"
        "\n> ");

    // 5. The search and its thread live until the process ends; static pointers keep them
    // reachable.
    static SharedSearch* shared = new SharedSearch;
    shared->style = style;
    setSearchThreads(*shared, threads);
    static SearchThread* thread = new SearchThread(*shared);

    // 6-8. The game between two clock readings.
    const auto start = std::chrono::steady_clock::now();
    gameLoop(*thread, n, fileName);
    const auto end = std::chrono::steady_clock::now();
    const int64_t elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();

    // 9. Statistics, on a line of their own; a game shorter than a millisecond has no measurable
    // rate.
    endPromptLine();
    const int64_t rate = elapsed > 0 ? totalNodes(*thread) * 1000 / elapsed : 0;
    const int ms = static_cast<int>(elapsed % 1000);  // the steady clock never goes back
    const char millis[4] = {static_cast<char>('0' + ms / 100),
                            static_cast<char>('0' + ms / 10 % 10), static_cast<char>('0' + ms % 10),
                            '\0'};
    // "Ellapsed" is spelt so on purpose: scripts that read the statistics look for it.
    std::cout << "Ellapsed time :" << elapsed / 1000 << "." << millis << "   "
              << "Nodes per second :" << rate << "\n\n";
    return 0;
}
