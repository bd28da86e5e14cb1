// Searches through the protocol: the thinking lines and the move the engine plays, at the
// depths the settings give (an EPD record searched at once, "sd" values out of the usual
// range, "analyze").
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "support.h"

namespace {

// The thinking lines of an output: depth, score, time, nodes and the moves, possibly after
// a prompt.
size_t countThinkingLines(const std::string& out) {
    static const std::regex thinking("^(> )?[ 0-9][0-9] [ 0-9-]{7} [0-9]+ [0-9]+ ");
    std::istringstream in(out);
    std::string line;
    size_t n = 0;
    while (std::getline(in, line)) n += std::regex_search(line, thinking);
    return n;
}

TEST(SearchProtocol, EpdRecordWithBlackToMovePlaysTheMate) {
    // WAC.005: the engine plays black and searches at once; Qc4+ mates in two, which the
    // thinking line shows as 100002.
    const EngineRun run = runEngine("5 " + wacFile(), "quit\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::regex_search(run.out, std::regex("\n 3  100002 [0-9]+ [0-9]+ Qc4 Nxc4 b5xc4 "
                                                      "\n1\\. \\.\\.\\. c6c4\n")))
        << run.out;
    EXPECT_EQ(countThinkingLines(run.out), 3u) << run.out;
}

TEST(SearchProtocol, DepthZeroSearchesOnePlyOfTheCurrentPosition) {
    const EngineRun run =
        runEngine("", "sd 0\nsetboard 6k1/5ppp/8/8/8/8/8/R5K1 w\nwhite\ngo\nquit\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(std::regex_search(
        run.out, std::regex("\n 1  100001 [0-9]+ [0-9]+ Ra8 \n1\\. \\.\\.\\. a1a8\n")))
        << run.out;
}

TEST(SearchProtocol, DeepSettingsOnPositionsThatFinishQuickly) {
    struct Case {
        const char* input;
        size_t lines;
        const char* played;  // nullptr: nothing is played
    };
    const Case cases[] = {
        {"sd 200\nsetboard 6k1/5ppp/8/8/8/8/8/R5K1 w\nwhite\ngo\nquit\n", 1, "1. ... a1a8\n"},
        // Analysis of bare kings deepens until it sees the "exit" that waits; nothing is
        // played (0: some lines, fewer than the 99 plies the search holds).
        {"setboard 8/8/8/4k3/8/8/8/4K3 w\nanalyze\nexit\nquit\n", 0, nullptr},
    };
    for (const Case& c : cases) {
        const EngineRun run = runEngine("", c.input);
        EXPECT_EQ(run.status, 0) << c.input;
        const size_t lines = countThinkingLines(run.out);
        if (c.lines == 0) {
            EXPECT_GE(lines, 1u) << c.input << run.out;
            EXPECT_LT(lines, 99u) << c.input << run.out;
        } else {
            EXPECT_EQ(lines, c.lines) << c.input << run.out;
        }
        if (c.played) {
            EXPECT_NE(run.out.find(c.played), std::string::npos) << c.input << run.out;
        } else {
            EXPECT_EQ(run.out.find("1. ... "), std::string::npos) << c.input << run.out;
        }
    }
}

}  // namespace
