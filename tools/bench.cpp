// kestrava-bench: the engine's bench (frontend/bench.cpp) at a depth of the caller's, with
// the total time and rate. The total node count signs the search.
#include <cstdio>
#include <string>

#include "frontend/frontend.h"
#include "tables/tables.h"
#include "tools/tools.h"

namespace {

// A printf format, not plain text: main fills the two %d with the default depths, the usual one
// first and then the classic one, so a literal percent sign added here must be doubled.
const char usage[] =
    "usage: kestrava-bench [--classic] [--style NAME=VALUE]... [--threads N] [DEPTH]\n"
    "\n"
    "Searches the built-in positions (openings, middlegames, endgames, sides in check,\n"
    "promotions, castling), each from a fresh board, to DEPTH plies (1 to 32; by default %d,\n"
    "and %d in the classic style) and prints the nodes and time of each search, then the\n"
    "total time and last \"N nodes N nps\". The total node count is the search's signature:\n"
    "a change that only makes the engine faster must leave it unchanged. --classic searches\n"
    "in the classic style (search and evaluation) its own sixteen positions, --style changes\n"
    "one setting of the style (see search/search.h), --threads searches on N threads (the\n"
    "node count then varies from run to run).\n";

}  // namespace

int main(int argc, char** argv) {
    SearchStyle style = selectiveStyle;
    int threads = 1;
    // The checks below count on these calls having taken their options out of argc and argv, which
    // leaves the program name and at most a depth.
    if (!takeStyleArguments(argc, argv, style) || !takeThreadsArgument(argc, argv, threads))
        return 2;
    // Read after the style options, since the default depends on the style; a DEPTH argument
    // overwrites it.
    int64_t depth = benchDepth(style);
    // argc counts the program name, so "kestrava-bench 12" gives 2 and passes, while "--help 12"
    // gives 3 and is refused before help is looked for.
    if (argc > 2) {
        std::fprintf(stderr, "kestrava-bench: at most one depth besides the style arguments\n");
        return 2;
    }
    if (argc == 2) {
        const std::string arg = argv[1];
        if (arg == "--help" || arg == "-h") {
            std::printf(usage, BENCH_DEPTH, CLASSIC_BENCH_DEPTH);
            return 0;
        }
        // The range also keeps the casts to int below lossless.
        if (!parseNumber(argv[1], 1, 32, depth)) {
            std::fprintf(stderr,
                         "kestrava-bench: DEPTH must be a whole number from 1 to 32, not \"%s\"\n"
                         "(kestrava-bench --help shows the usage)\n",
                         argv[1]);
            return 2;
        }
    }

    initTables();
    // runBench is an argument here, so the whole bench finishes before the totals are printed.
    printBenchTotals(static_cast<int>(depth),
                     runBench(static_cast<int>(depth), style, stdout, threads));
    return 0;
}
