// Helpers shared by the tests: a fresh position or search thread, the reference data, and
// running the built engine on a script.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "attacks/attacks.h"
#include "board/board.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tablebases/tablebases.h"
#include "tables/tables.h"

// A position, tables built, set to fen when one is given.
inline std::unique_ptr<Position> newBoard(const char* fen = nullptr) {
    initTables();
    auto board = std::make_unique<Position>();
    if (fen) setupFromFen(*board, fen);
    return board;
}

// The style the tests' searches start with: the default one, unless the executable
// registers ClassicStyleEnvironment.
inline SearchStyle& testStyle() {
    static SearchStyle style = selectiveStyle;
    return style;
}

// The evaluator the tests build score tables in and evaluate with, one for the executable
// (its caches are 2 MiB).
inline Evaluator& testEvaluator() {
    static const std::unique_ptr<Evaluator> evaluator = std::make_unique<Evaluator>();
    return *evaluator;
}

// Registered by a test executable whose tests count the classic search's trees and tables:
// every search of it then starts with the classic style, and the test evaluator is the
// classic one.
class ClassicStyleEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        testStyle() = classicStyle;
        testEvaluator().classic = true;
    }
};

// A search thread with a shared search of its own, on the heap (they are several MiB), in
// the tests' style, its position set to fen when one is given.
struct TestSearch {
    OwnedSearch owned;
    SearchThread& t;
    Position& pos;
    SharedSearch& shared;

    explicit TestSearch(const char* fen = nullptr)
        : owned((initTables(), newSearch(testStyle()))),
          t(*owned.thread),
          pos(owned.thread->pos),
          shared(*owned.shared) {
        if (fen) setupFromFen(pos, fen);
    }
    SearchThread* operator->() { return &t; }
    SearchThread& operator*() { return t; }
};
inline std::unique_ptr<TestSearch> newSearchThread(const char* fen = nullptr) {
    return std::make_unique<TestSearch>(fen);
}

// The same position with the colours swapped and the board turned top to bottom.
inline std::string colourMirror(const std::string& fen) {
    std::istringstream in(fen);
    std::string placement, side;
    in >> placement >> side;
    std::vector<std::string> ranks;
    std::stringstream ranksIn(placement);
    for (std::string rank; std::getline(ranksIn, rank, '/');) ranks.push_back(rank);
    std::reverse(ranks.begin(), ranks.end());
    std::string mirrored;
    for (const std::string& rank : ranks) {
        if (!mirrored.empty()) mirrored += '/';
        for (char c : rank)
            mirrored += std::isupper(static_cast<unsigned char>(c))
                            ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                            : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return mirrored + (side == "b" ? " w" : " b");
}

// Whether m is one of side's legal moves.
inline bool isLegalMove(Position& board, Move m, Side side) {
    LegalMoves legal;
    generateLegalMoves(board, side, legal);
    return legal.contains(m);
}

// Plays the principal variation pv[0] of t from side's move on its position: every move
// legal, and the side to move at its end checkmated. tag names the position in failures.
inline void expectLineEndsInMate(SearchThread& t, Side side, const std::string& tag) {
    const std::vector<Move> pv(t.pv[0], t.pv[0] + t.pvLength[0]);
    Position board = t.pos;
    Side toMove = side;
    for (Move m : pv) {
        ASSERT_TRUE(isLegalMove(board, m, toMove)) << tag;
        makeMove(board, unscored, m);
        toMove = static_cast<Side>(-toMove);
    }
    EXPECT_TRUE(inCheck(board, toMove)) << tag;
    EXPECT_EQ(perft(board, 1, toMove), 0u) << tag;
}

// Files of the repository's reference data (data/): the Win At Chess suite and the
// published perft positions with their counts.
inline std::string referenceFile(const std::string& name) {
    return std::string(KESTRAVA_REFERENCE_DATA) + "/" + name;
}
inline std::string perftFile() {
    return referenceFile("perft-standard.epd");
}
inline std::string wacFile() {
    return referenceFile("wac.epd");
}

// Every line of a data file. A missing or empty file fails the calling test, which would
// otherwise have nothing to check.
inline std::vector<std::string> dataLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.empty()) ADD_FAILURE() << "no data: " << path << " is missing or empty";
    return lines;
}

// Record n (1-based) of the Win At Chess suite, or "" when there is none.
inline std::string wacLine(int n) {
    const std::vector<std::string> lines = dataLines(wacFile());
    return n >= 1 && n <= static_cast<int>(lines.size()) ? lines[n - 1] : "";
}

// The placement and side fields of every record of an EPD file.
inline std::vector<std::string> epdPositions(const std::string& path) {
    std::vector<std::string> out;
    for (const std::string& line : dataLines(path)) {
        std::istringstream fields(line);
        std::string placement, side;
        if (fields >> placement >> side) out.push_back(placement + " " + side);
    }
    return out;
}

struct EngineRun {
    std::string out;  // standard output
    std::string err;  // standard error
    int status = -1;  // exit status, -1 when the engine did not exit normally
};

inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a program with the given arguments (already shell-quoted) and standard input.
inline EngineRun runProgram(const std::string& program, const std::string& args,
                            const std::string& input) {
    static int serial = 0;
    const std::string base =
        "/tmp/kestrava_test_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    { std::ofstream(base + ".in", std::ios::binary) << input; }
    const std::string command =
        program + " " + args + " <" + base + ".in >" + base + ".out 2>" + base + ".err";
    const int raw = std::system(command.c_str());
    EngineRun run;
    run.out = readWholeFile(base + ".out");
    run.err = readWholeFile(base + ".err");
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::remove((base + ".in").c_str());
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return run;
}

// Runs the protocol engine with the given arguments and standard input.
inline EngineRun runEngine(const std::string& args, const std::string& input) {
    return runProgram(KESTRAVA_BINARY, args, input);
}

// How soon an answer "at once" must come while the engine searches: far below the seconds the
// tests' searches would take to end by themselves, and above the scheduling delays of a loaded
// machine (answers within 50 ms took up to 63 there).
constexpr int64_t AT_ONCE_MS = 200;

// Milliseconds on the steady clock since start: how the timing tests measure answers.
inline int64_t msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// ---------------------------------------------------------------------------
// Endgame tables

// Debian's three-piece Gaviota tables (package gaviotatb), in the default scheme.
inline constexpr const char* DEBIAN_TABLES = "/usr/share/gaviotatb/gtb4";
inline constexpr const char* TABLE_FILES[] = {"kbk", "knk", "kpk", "kqk", "krk"};

// Whether the build reads tables and Debian's are installed; the caller skips when not.
inline bool tablesAvailable() {
    return tablebasesBuiltIn() && tableFileFault(std::string(DEBIAN_TABLES) + "/kqk.gtb.cp4") == "";
}

#define REQUIRE_TABLES()                                                              \
    if (!tablesAvailable()) {                                                         \
        GTEST_SKIP() << "no Gaviota tables to read (libgaviotatb-dev and gaviotatb, " \
                     << DEBIAN_TABLES << ")";                                         \
    }

// A directory of its own under /tmp holding a copy of Debian's files, removed at the end.
struct TableCopy {
    std::string path;
    TableCopy() {
        char name[] = "/tmp/kestrava_tables_XXXXXX";
        path = mkdtemp(name);
        for (const char* table : TABLE_FILES) {
            const std::string file = std::string("/") + table + ".gtb.cp4";
            std::ofstream(path + file, std::ios::binary) << readWholeFile(DEBIAN_TABLES + file);
        }
    }
    ~TableCopy() {
        for (const char* table : TABLE_FILES)
            std::remove((path + "/" + table + ".gtb.cp4").c_str());
        rmdir(path.c_str());
    }
    std::string file(const char* table) const { return path + "/" + table + ".gtb.cp4"; }
};
