// The command interpreter on arbitrary input, through the real game loop. The first byte
// picks the starting position and analysis mode; the rest is the engine's input. Searches
// are held to depth 2: lines that would deepen them ("analyze", "sd" with a larger number)
// are dropped, and so are "quit", which ends the process by design, and "memory", whose
// table could pass the fuzzer's memory limit. Timed searches and
// analysis end at the end of the input. Lines are cut the way the interpreter cuts them
// (255 characters at most), so that the filter sees what it sees. "setboard" lines that
// set a position too crowded to search quickly are dropped too.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board_check.h"
#include "driver/driver.h"
#include "memory_file.h"
#include "search/search.h"

static SearchThread& fuzzThread() {
    // The search and its thread live as long as the fuzzer, the shared part first.
    static const OwnedSearch search = (initTables(), newSearch());
    return *search.thread;
}

// Start positions, legal and not: the initial one, a middle game, promotions for both
// sides, en-passant chances, a side without a king, two kings, pawns on the edge ranks,
// the side not to move in check, a triple check.
static const char* const startPositions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w",
    "r3k2r/1P4P1/8/8/8/8/1p4p1/R3K2R w",
    "4k3/2p1p3/8/3P4/8/8/8/4K3 w",
    "8/8/8/3k4/8/8/3PP3/8 w",
    "3kk3/8/8/8/8/8/8/3KK3 b",
    "pppkpppp/8/8/8/8/8/8/PPPPKPPP w",
    "4k3/8/8/8/8/8/4R3/4K3 w",
    "4k3/3P4/5N2/8/8/8/4R3/4K3 b",
    "8/8/8/8/8/8/8/8 w",
    "QQQQQQQQ/QQQQQQQQ/8/3k4/8/8/qqqqqqqq/qqqqqqqK b",
    "k7/8/8/8/8/8/8/7K b",
};

// Whether a "setboard" line would set a position too crowded to search quickly.
// The placement and side are its first two fields, as set-up reads them.
static bool crowdedSetboard(const std::string& line) {
    char word[256], placement[256] = "", side[256] = "";
    if (std::sscanf(line.c_str(), "%255s %255s %255s", word, placement, side) < 2) return false;
    if (std::strcmp(word, "setboard") != 0) return false;
    initTables();
    static Position* scratch = new Position();
    const std::string fen = std::string(placement) + " " + side;
    setupFromFen(*scratch, fen.c_str());
    return !cheapToSearch(*scratch);
}

static bool dropLine(const std::string& line) {
    if (line.find("quit") != std::string::npos) return true;
    if (crowdedSetboard(line)) return true;
    if (line.find("analyze") != std::string::npos) return true;
    // A table of gigabytes would pass the fuzzer's memory limit.
    if (line.find("memory") != std::string::npos) return true;
    for (size_t at = line.find("sd"); at != std::string::npos; at = line.find("sd", at + 1)) {
        const char* rest = line.c_str() + at + 2;
        char* end = nullptr;
        const long depth = std::strtol(rest, &end, 10);
        if (end != rest && depth > 2) return true;
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int count = sizeof(startPositions) / sizeof(startPositions[0]);
    const char* fen = startPositions[(data[0] & 127) % count];

    std::string lines;
    std::string line;
    for (size_t i = 1; i < size; ++i) {
        line += static_cast<char>(data[i]);
        if (data[i] == '\n' || line.size() == 255) {
            if (!dropLine(line)) lines += line;
            line.clear();
        }
    }
    if (!line.empty() && !dropLine(line)) lines += line;
    // An analysis ends only at a stop check, a few thousand nodes after its first root move:
    // one that starts the run ends with the input's lines, as "exit" then leaves analysis,
    // rather than searching once more at the end of the input.
    const bool analysing = (data[0] & 128) != 0;
    if (analysing) lines += "\nexit\n";

    SearchThread& thread = fuzzThread();
    Position& board = thread.pos;
    setupFromFen(board, fen);
    searchDepth = 2;
    fixedDepth = 1;
    analyzeMode = analysing ? 1 : 0;
    xboardMode = 0;
    timeLeft = 0;
    clockSettings = ClockSettings{};

    if (!withInputLines(lines, [&] { gameLoop(thread, 0, "wac.epd"); })) return 0;
    requireSound(board, 0, nullptr, "the game loop");
    return 0;
}
