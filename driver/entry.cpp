// The program entry: console, command line, tables, banner, the one Board, the game and
// the run's statistics.
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "../frontend/frontend.h"
#include "../search/search.h"
#include "../tables/tables.h"
#include "driver.h"

namespace {

// The EPD record number, read like strtol with base 0 (decimal, 0x hex, leading-0 octal);
// text that is no number gives 0, and values beyond int are held at its limits.
int recordNumber(const char* text) {
    const long value = std::strtol(text, nullptr, 0);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

int kestravaMain(int argc, char** argv) {
    // 1. Unbuffered console, before anything is read or written.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stdin, nullptr, _IONBF, 0);

    // 2. Command line.
    if (!takeStyleArguments(argc, argv)) return 2;
    const int n = argc > 1 ? recordNumber(argv[1]) : 0;
    const char* fileName = argc > 2 ? argv[2] : "wac.epd";

    // 3, 4. Tables and keys, then the banner and the one prompt.
    initTables();
    std::printf(
        "\nKestrava by Velmorix\n"
        "Version " KESTRAVA_VERSION
        ", a chess engine for the xboard protocol\n"
        "Enter moves as e2e4; \"display\" shows the board, \"quit\" ends\n"
        "\n> ");

    // 5. The Board lives until the process ends; a static pointer keeps it reachable.
    static Board* board = new Board;

    // 6-8. The game between two clock readings.
    const auto start = std::chrono::steady_clock::now();
    gameLoop(*board, n, fileName);
    const auto end = std::chrono::steady_clock::now();
    const int64_t elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count();

    // 9. Statistics; a game shorter than a millisecond has no measurable rate.
    const int64_t rate = elapsed > 0 ? (nodeCount + leafCount) * 1000 / elapsed : 0;
    const int ms = static_cast<int>(elapsed % 1000);  // the steady clock never goes back
    const char millis[4] = {static_cast<char>('0' + ms / 100),
                            static_cast<char>('0' + ms / 10 % 10), static_cast<char>('0' + ms % 10),
                            '\0'};
    // "Ellapsed" is spelt so on purpose: scripts that read the statistics look for it.
    std::cout << "Ellapsed time :" << elapsed / 1000 << "." << millis << "   "
              << "Nodes per second :" << rate << "\n\n";
    return 0;
}
