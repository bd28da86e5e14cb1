// The endgame tables through both engines: the options and the command line set them, the
// UCI lines count their hits, and a directory that cannot be used is reported once while
// the engine plays on.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t countHolding(const std::string& text, const std::string& part) {
    const std::vector<std::string> lines = linesOf(text);
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(part) != std::string::npos;
    }));
}

// Ke6, Pe5 against Ke8: the tables' mate in 11.
const char* const KING_AND_PAWN = "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1";

// The tables named by the option or by --tb: the UCI engine says what it reads, finds the
// mate the tables know, and counts their hits in every info line.
TEST(TablebasesEngines, UciReadsTheTablesAndCountsHits) {
    REQUIRE_TABLES();
    const std::string go = std::string("position fen ") + KING_AND_PAWN + "\ngo depth 4\n";
    const EngineRun byOption =
        runProgram(KESTRAVA_UCI_BINARY, "",
                   std::string("setoption name GaviotaTbPath value ") + DEBIAN_TABLES + "\n" + go);
    const EngineRun byArgument =
        runProgram(KESTRAVA_UCI_BINARY, std::string("--tb ") + DEBIAN_TABLES, go);
    for (const EngineRun& run : {byOption, byArgument}) {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        const std::regex info(
            "^info depth [0-9]+ seldepth [0-9]+ score mate 11 nodes [0-9]+ nps "
            "[0-9]+ tbhits ([1-9][0-9]*) time [0-9]+ pv e6[df]6$");
        int lines = 0;
        for (const std::string& line : linesOf(run.out)) lines += std::regex_match(line, info);
        EXPECT_EQ(lines, 4) << run.out;
        EXPECT_TRUE(std::regex_search(run.out, std::regex("\nbestmove e6[df]6\n"))) << run.out;
    }
    EXPECT_EQ(countHolding(byOption.out,
                           "info string endgame tables: 5 Gaviota files of up to 3 "
                           "pieces, a cache of 8 MiB"),
              1u)
        << byOption.out;
    // Without tables there is nothing to count.
    const EngineRun without = runProgram(KESTRAVA_UCI_BINARY, "", go);
    EXPECT_EQ(countHolding(without.out, "tbhits"), 0u) << without.out;
}

// A missing directory, and one with a table file cut short: each engine says so once, however
// often the setting comes (the option and its protocol's other way, twice), and plays.
TEST(TablebasesEngines, ADirectoryThatCannotBeUsedIsReportedOnce) {
    REQUIRE_TABLES();
    TableCopy cut;
    const std::string kqk = readWholeFile(cut.file("kqk"));
    std::ofstream(cut.file("kqk"), std::ios::binary) << kqk.substr(0, 3000);
    struct Fault {
        std::string path;
        std::string report;
    };
    const Fault faults[] = {
        {"/tmp/kestrava-no-such-directory",
         "endgame tables: cannot read /tmp/kestrava-no-such-directory: No such file or "
         "directory; playing without tables"},
        {cut.path, "endgame tables: " + cut.file("kqk") +
                       " is cut short: 3000 of 9443 bytes; "
                       "the tables of " +
                       cut.path + " are not used; playing without tables"},
    };
    for (const Fault& f : faults) {
        const std::string set = "setoption name GaviotaTbPath value " + f.path + "\n";
        const EngineRun uci =
            runProgram(KESTRAVA_UCI_BINARY, "",
                       set + set + "position fen " + KING_AND_PAWN + "\ngo depth 3\n");
        EXPECT_EQ(countHolding(uci.out, "endgame tables"), 1u) << uci.out;
        EXPECT_EQ(countHolding(uci.out, "info string " + f.report), 1u) << uci.out;
        EXPECT_EQ(countHolding(uci.out, "bestmove "), 1u) << uci.out;

        const EngineRun xboard = runEngine("", "xboard\nprotover 2\negtpath gaviota " + f.path +
                                                   "\noption GaviotaTbPath=" + f.path +
                                                   "\nsetboard " + KING_AND_PAWN + "\nsd 3\ngo\n");
        EXPECT_EQ(countHolding(xboard.out, "endgame tables"), 1u) << xboard.out;
        EXPECT_EQ(countHolding(xboard.out, "telluser Kestrava: " + f.report), 1u) << xboard.out;
        EXPECT_EQ(countHolding(xboard.out, "move "), 1u) << xboard.out;

        const EngineRun argument = runEngine(
            "--tb " + f.path, std::string("xboard\nsetboard ") + KING_AND_PAWN + "\nsd 3\ngo\n");
        EXPECT_EQ(argument.status, 0);
        EXPECT_EQ(argument.err, std::string(KESTRAVA_BINARY) + ": " + f.report + "\n");
        EXPECT_EQ(countHolding(argument.out, "move "), 1u) << argument.out;
    }
}

}  // namespace
