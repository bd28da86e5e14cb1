// kestrava-bench: a fixed-depth search of a fixed set of positions. The total node count
// signs the search: it changes exactly when the searched tree changes.
#include <cstdio>
#include <memory>
#include <string>

#include "frontend/frontend.h"
#include "search/search.h"
#include "tables/tables.h"
#include "tools/tools.h"

namespace {

const char usage[] =
    "usage: kestrava-bench [--classic] [--style NAME=VALUE]... [DEPTH]\n"
    "\n"
    "Searches sixteen built-in positions (openings, middlegames, endgames, a side in check,\n"
    "promotions), each from a fresh board, to DEPTH plies (1 to 32, default 4) and prints the\n"
    "nodes and time of each, then the total nodes, total time and nodes per second. The\n"
    "total node count is the search's signature: a change that only makes the engine faster\n"
    "must leave it unchanged. --classic searches in the classic style (search and\n"
    "evaluation), --style changes one setting of the style (see search/search.h).\n";

constexpr int DEFAULT_DEPTH = 4;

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

}  // namespace

int main(int argc, char** argv) {
    int64_t depth = DEFAULT_DEPTH;
    if (!takeStyleArguments(argc, argv)) return 2;
    if (argc > 2) {
        std::fprintf(stderr, "kestrava-bench: at most one depth besides the style arguments\n");
        return 2;
    }
    if (argc == 2) {
        const std::string arg = argv[1];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (!parseNumber(argv[1], 1, 32, depth)) {
            std::fprintf(stderr,
                         "kestrava-bench: DEPTH must be a whole number from 1 to 32, not \"%s\"\n"
                         "(kestrava-bench --help shows the usage)\n",
                         argv[1]);
            return 2;
        }
    }

    initTables();
    SearchLimits limits;
    limits.depth = static_cast<int>(depth);
    int64_t totalNodes = 0;
    double totalSeconds = 0;
    int number = 0;
    for (const BenchPosition& p : positions) {
        auto board = std::make_unique<Board>();
        PositionText position;
        std::string error;
        if (!parseFen(p.fen, position, error) || !setupPosition(*board, position, error)) {
            std::fprintf(stderr, "kestrava-bench: built-in position %s: %s\n", p.name,
                         error.c_str());
            return 1;
        }
        nodeCount = 0;
        leafCount = 0;
        const double start = nowSeconds();
        think(*board, board->sideToMove, limits);
        const double seconds = nowSeconds() - start;
        const int64_t nodes = nodeCount + leafCount;
        totalNodes += nodes;
        totalSeconds += seconds;
        const std::string best =
            board->pvLength[0] > 0 ? moveToSan(*board, board->sideToMove, board->pv[0][0]) : "-";
        std::printf("%2d %-20s best %-7s nodes %10lld  time %7.3f s\n", ++number, p.name,
                    best.c_str(), static_cast<long long>(nodes), seconds);
        std::fflush(stdout);
    }
    std::printf("\nDepth: %lld\nTotal nodes: %lld\nTotal time: %.3f s\nNodes per second: %lld\n",
                static_cast<long long>(depth), static_cast<long long>(totalNodes), totalSeconds,
                static_cast<long long>(totalSeconds > 0 ? totalNodes / totalSeconds : 0));
    return 0;
}
