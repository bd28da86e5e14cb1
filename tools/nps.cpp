// kestrava-nps: search speed by hand. Fixed-depth searches of the start position and of a
// few Win At Chess records, each from a fresh search, with nodes (nodes + quiescence leaves),
// time and nodes per second.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "search/search.h"
#include "tables/tables.h"
#include "tools/tools.h"

namespace {

// The depth of 9 and the records 3, 30 and 40 are repeated from main and must change with it.
// KESTRAVA_REFERENCE_DATA has to be a string literal, since it is joined to its neighbours at
// compile time.
const char usage[] =
    "usage: kestrava-nps [--epd FILE] [DEPTH [RECORD...]]\n"
    "\n"
    "Searches the start position and records of an EPD file (by number, 1 for the first\n"
    "line; 3, 30 and 40 by default), each from a fresh board, to DEPTH plies (1 to 32,\n"
    "default 9), and prints the nodes, time and nodes per second of each and in total.\n"
    "FILE is the Win At Chess suite of the source tree by default:\n"
    "  " KESTRAVA_REFERENCE_DATA "/wac.epd\n";

// Gives main its exit status of 2 along with the message.
int fail(const std::string& message) {
    std::fprintf(stderr, "kestrava-nps: %s\n(kestrava-nps --help shows the usage)\n",
                 message.c_str());
    return 2;
}

}  // namespace

// Every argument and record number is checked before the first search starts, so a mistake in the
// last one does not cost the time of those before it.
int main(int argc, char** argv) {
    std::string fileName = std::string(KESTRAVA_REFERENCE_DATA) + "/wac.epd";
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--epd") {
            if (++i >= argc) return fail("--epd needs a file name");
            fileName = argv[i];
        } else if (arg.compare(0, 1, "-") == 0) {
            // A negative depth such as -3 also lands here and is reported as an unknown option.
            return fail("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    int64_t depth = 9;
    if (!positional.empty() && !parseNumber(positional[0].c_str(), 1, 32, depth))
        return fail("DEPTH must be a whole number from 1 to 32, not \"" + positional[0] + "\"");
    std::vector<std::string> lines;
    // The file is read before the record numbers are parsed because its line count is their upper
    // limit. It is needed even when only a depth is given, for the default records.
    if (!readLines(fileName, lines)) return fail("cannot read " + fileName);
    std::vector<int64_t> records;
    for (size_t k = 1; k < positional.size(); ++k) {
        int64_t n = 0;
        if (!parseNumber(positional[k].c_str(), 1, static_cast<int64_t>(lines.size()), n))
            return fail("RECORD must be a line number from 1 to " + std::to_string(lines.size()) +
                        " of " + fileName + ", not \"" + positional[k] + "\"");
        records.push_back(n);
    }
    if (records.empty()) records = {3, 30, 40};
    std::vector<std::string> names = {"start"};
    std::vector<std::string> fens = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w"};
    for (const int64_t n : records) {
        // Numbers from the command line have passed this test already; it is the default ones that
        // need it. A file of 35 lines holds records 3 and 30 but stops the run at 40.
        if (static_cast<size_t>(n) > lines.size())
            return fail(fileName + " has no record " + std::to_string(n));
        names.push_back("line " + std::to_string(n));
        // Record numbers count from 1 and the vector from 0. The whole EPD line is passed on,
        // operations included.
        fens.push_back(lines[n - 1]);
    }
    initTables();
    SearchLimits limits;
    limits.depth = static_cast<int>(depth);
    int64_t totalNodes = 0;
    double totalSeconds = 0;
    std::vector<std::string> summary;
    for (size_t i = 0; i < fens.size(); ++i) {
        // A new search for each position keeps what one search has stored from speeding up the
        // next, so the figures do not depend on the order of the records.
        const OwnedSearch search = newSearch();
        SearchThread& thread = *search.thread;
        setupFromFen(thread.pos, fens[i].c_str());
        // The clock starts after the search is created and the board set up, so only think is
        // timed. steady_clock does not jump when the system time is adjusted.
        const auto t0 = std::chrono::steady_clock::now();
        const int score = think(thread, thread.pos.sideToMove, limits);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The search counts nodes and quiescence leaves separately; the speed is that of their
        // sum, and the line shows both parts in brackets.
        const int64_t nodes = thread.nodes + thread.leaves;
        totalNodes += nodes;
        totalSeconds += seconds;
        char text[160];
        std::snprintf(text, sizeof text,
                      "%-8s depth %d score %6d nodes %11lld (%lld + %lld) %7.3f s %6.2f Mnps",
                      names[i].c_str(), static_cast<int>(depth), score,
                      static_cast<long long>(nodes), static_cast<long long>(thread.nodes),
                      static_cast<long long>(thread.leaves), seconds, nodes / seconds / 1e6);
        summary.push_back(text);
    }
    // The lines appear together after the last search, so a run that is interrupted prints none of
    // them.
    for (const std::string& s : summary) std::printf("%s\n", s.c_str());
    // The overall speed is total nodes over total time, not the mean of the speeds: 1 million
    // nodes in 1 s and 9 million in 3 s give 2.50 Mnps, where the mean of 1 and 3 would be 2.
    std::printf("total    nodes %lld  %.3f s  %.2f Mnps\n", static_cast<long long>(totalNodes),
                totalSeconds, totalNodes / totalSeconds / 1e6);
    return 0;
}
