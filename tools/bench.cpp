// kestrava-bench: the engine's bench (frontend/bench.cpp) at a depth of the caller's, with
// the total time and rate. The total node count signs the search.
#include <cstdio>
#include <string>

#include "frontend/frontend.h"
#include "tables/tables.h"
#include "tools/tools.h"

namespace {

const char usage[] =
    "usage: kestrava-bench [--classic] [--style NAME=VALUE]... [--threads N] [DEPTH]\n"
    "\n"
    "Searches sixteen built-in positions (openings, middlegames, endgames, a side in check,\n"
    "promotions), each from a fresh board, to DEPTH plies (1 to 32, default 4) and prints the\n"
    "nodes and time of each, then the total nodes, total time and nodes per second. The\n"
    "total node count is the search's signature: a change that only makes the engine faster\n"
    "must leave it unchanged. --classic searches in the classic style (search and\n"
    "evaluation), --style changes one setting of the style (see search/search.h), --threads\n"
    "searches on N threads (the node count then varies from run to run).\n";

}  // namespace

int main(int argc, char** argv) {
    int64_t depth = BENCH_DEPTH;
    SearchStyle style = selectiveStyle;
    int threads = 1;
    if (!takeStyleArguments(argc, argv, style) || !takeThreadsArgument(argc, argv, threads))
        return 2;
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
    const BenchTotals totals = runBench(static_cast<int>(depth), style, threads);
    const int64_t totalNodes = totals.nodes;
    const double totalSeconds = totals.seconds;
    std::printf("\nDepth: %lld\nTotal nodes: %lld\nTotal time: %.3f s\nNodes per second: %lld\n",
                static_cast<long long>(depth), static_cast<long long>(totalNodes), totalSeconds,
                static_cast<long long>(totalSeconds > 0 ? totalNodes / totalSeconds : 0));
    return 0;
}
