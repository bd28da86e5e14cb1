// FEN set-up on arbitrary bytes, read strictly and leniently, as a standard or a Chess960
// position: the position must come out consistent, and generating, making and taking back
// its moves (perft must count the same leaves), searching it and playing the best move must
// keep it so. Only positions that
// cheapToSearch accepts are searched, each to 3,000 nodes at most and within 5 ms of CPU: under
// the sanitizers the capture search of a crowded position runs for seconds, and a few of them
// would take most of the fuzzer's time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board_check.h"
#include "cpu_budget.h"
#include "eval/eval.h"
#include "search/search.h"

static SearchThread& fuzzThread() {
    // The search and its thread live as long as the fuzzer, the shared part first.
    static const OwnedSearch search = (initTables(), newSearch());
    return *search.thread;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SearchThread& thread = fuzzThread();
    Position& board = thread.pos;
    const EvalTable* table = &thread.eval.table;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Texts of odd length are read as Chess960 positions (X-FEN and Shredder-FEN rights,
    // Chess960 castles), the others as standard ones.
    const int variant = size % 2 ? FEN_CHESS960 : 0;

    // The strict reading of the same text refuses it, with a reason and the position as it
    // was, or sets up a position the search can take: sound, the side not to move not in
    // check, at most two checkers, as the attack tables see it.
    const Position before = board;
    char fault[FEN_FAULT_SIZE] = "";
    if (setupFromFen(board, text.c_str(), FEN_STRICT | variant, fault)) {
        const Side side = board.sideToMove;
        requireSound(board, side, nullptr, "the strict setupFromFen");
        if (inCheck(board, static_cast<Side>(-side)) || countCheckers(board, side) > 2) {
            std::fprintf(stderr, "the strict reading took a position the search cannot\n");
            std::abort();
        }
    } else if (fault[0] == '\0' || !samePosition(before, board)) {
        std::fprintf(stderr, "the strict reading refused without a reason or changed the board\n");
        std::abort();
    }

    setupFromFen(board, text.c_str(), variant);
    const Side side = board.sideToMove;
    requireSound(board, side, nullptr, "setupFromFen");

    buildEvalTable(board, thread.eval);
    requireSound(board, side, table, "buildEvalTable");
    thread.stack.listEnd[0] = 0;
    const long leaves = walkMoves(board, thread.stack, *table, side, 1, 2);
    if (static_cast<long>(perft(board, 2, side)) != leaves) {
        std::fprintf(stderr, "perft 2 differs from the checked walk's %ld leaves\n", leaves);
        std::abort();
    }
    requireSound(board, side, table, "perft");

    if (!cheapToSearch(board)) return 0;
    // A node limit ends the long searches (about one in twenty) soundly and at a fixed
    // point, so that their result is checked too; the CPU budget stays for a capture search
    // that explodes under the first root move, before the limit is looked at.
    SearchLimits limits;
    limits.depth = 2;
    limits.nodes = 3000;
    if (!withinCpuBudget(5, [&] { think(thread, side, limits); })) return 0;
    requireSound(board, side, table, "think");
    if (thread.pvLength[0] > 0) {
        makeMove(board, *table, thread.pv[0][0]);
        requireSound(board, static_cast<Side>(-side), table, "playing the best move");
    }
    return 0;
}
