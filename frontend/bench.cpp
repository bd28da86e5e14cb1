// The bench: fixed-depth searches of a fixed set of positions, each on a fresh Position, and
// the command-line "bench" of both engines.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "../search/search.h"
#include "frontend.h"

namespace {

struct BenchPosition {
    const char* name;
    const char* fen;
};

const BenchPosition positions[] = {
    {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
    {"open game", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3"},
    {"sicilian", "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5"},
    {"queen's gambit", "r1bq1rk1/pp2bppp/2n1pn2/2pp4/2PP4/2N1PN2/PP2BPPP/R1BQ1RK1 w - - 0 8"},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"},
    {"italian middlegame",
     "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10"},
    {"attack on h7", "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1"},
    {"black to move", "r2q1rk1/pp2ppbp/2p2np1/6B1/3PP1b1/Q1P2N2/P4PPP/3RKB1R b K - 0 13"},
    {"open centre", "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1"},
    {"promotion race", "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1"},
    {"underpromotion", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"},
    {"check", "rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3"},
    {"rook endgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"},
    {"rook and pawns", "8/5pk1/6p1/8/3R4/6P1/r4P1P/6K1 w - - 0 40"},
    {"pawn endgame", "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1"},
    {"back rank", "6k1/5ppp/8/8/8/8/1r3PPP/3R2K1 w - - 0 1"},
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

BenchTotals runBench(int depth, const SearchStyle& style, int threads) {
    SearchLimits limits;
    limits.depth = depth;
    BenchTotals totals = {0, 0};
    int number = 0;
    for (const BenchPosition& p : positions) {
        const OwnedSearch search = newSearch(style);
        setSearchThreads(*search.shared, threads);
        SearchThread* thread = search.thread.get();
        Position& board = thread->pos;
        setupFromFen(board, p.fen);
        const auto start = std::chrono::steady_clock::now();
        think(*thread, board.sideToMove, limits);
        const double seconds = secondsSince(start);
        const int64_t nodes = totalNodes(*thread);
        totals.nodes += nodes;
        totals.seconds += seconds;
        char best[SAN_TEXT_SIZE] = "-";
        if (thread->pvLength[0] > 0) sanText(board, board.sideToMove, thread->pv[0][0], best);
        std::printf("%2d %-20s best %-7s nodes %10lld  time %7.3f s\n", ++number, p.name, best,
                    static_cast<long long>(nodes), seconds);
        std::fflush(stdout);
    }
    return totals;
}

int benchMain(const char* program, int argc, char** args, const SearchStyle& style, int threads) {
    int depth = BENCH_DEPTH;
    if (argc > 1) {
        std::fprintf(stderr, "%s bench: at most one argument, the depth\nusage: %s bench [DEPTH]\n",
                     program, program);
        return 2;
    }
    if (argc == 1) {
        char* end = nullptr;
        const long value = std::strtol(args[0], &end, 10);
        if (end == args[0] || *end != '\0' || value < 1 || value > 32) {
            std::fprintf(stderr,
                         "%s bench: DEPTH must be a whole number from 1 to 32, not \"%s\"\n"
                         "usage: %s bench [DEPTH]\n",
                         program, args[0], program);
            return 2;
        }
        depth = static_cast<int>(value);
    }
    const BenchTotals totals = runBench(depth, style, threads);
    const long long rate =
        totals.seconds > 0 ? static_cast<long long>(totals.nodes / totals.seconds) : 0;
    std::printf("\nDepth: %d\nTotal time: %.3f s\nNodes searched: %lld\nNodes/second: %lld\n",
                depth, totals.seconds, static_cast<long long>(totals.nodes), rate);
    return 0;
}
