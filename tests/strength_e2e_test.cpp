// Strength levels through both engines' processes: the option lines (and --elo in them), the
// Elo ignored while the limit is off, and a limited move on a clock that is legal.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"
#include "tools/tools.h"

namespace {

const char* const MIDDLEGAME =
    "r1bq1rk1/pp3ppp/2n1pn2/2pp4/1bPPP3/2NQ4/PP2NPPP/R1B1KB1R w KQ - 0 8";

bool hasLine(const std::string& out, const std::string& line) {
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);)
        if (l == line) return true;
    return false;
}

// The node counts of the thinking lines (UCI "info depth", the xboard engine's lines) and the
// move played, the signature of a search as the front end ran it.
std::string searchSignature(const std::string& out) {
    static const std::regex uci("^info depth [0-9]+ .* nodes ([0-9]+) |^bestmove ([a-h1-8qrbn]+)");
    static const std::regex xboard("^(> )?[ 0-9][0-9] [ 0-9-]{7} [0-9]+ ([0-9]+) |^move (\\S+)");
    std::string signature;
    std::istringstream in(out);
    std::smatch m;
    for (std::string l; std::getline(in, l);) {
        if (std::regex_search(l, m, uci))
            signature += std::string(m[1].matched ? m[1] : m[2]) + " ";
        else if (std::regex_search(l, m, xboard))
            signature += std::string(m[2].matched ? m[2] : m[3]) + " ";
    }
    return signature;
}

TEST(StrengthOptions, BothEnginesOfferTheLimitAndTheEloWithTheirRange) {
    const EngineRun plain = runProgram(KESTRAVA_UCI_BINARY, "", "uci\n");
    EXPECT_TRUE(hasLine(plain.out, "option name UCI_LimitStrength type check default false"))
        << plain.out;
    EXPECT_TRUE(hasLine(plain.out, "option name UCI_Elo type spin default 1500 min 1000 max 2400"))
        << plain.out;
    const EngineRun uci = runProgram(KESTRAVA_UCI_BINARY, "--elo 1234", "uci\n");
    EXPECT_TRUE(hasLine(uci.out, "option name UCI_LimitStrength type check default true"))
        << uci.out;
    EXPECT_TRUE(hasLine(uci.out, "option name UCI_Elo type spin default 1234 min 1000 max 2400"))
        << uci.out;
    const EngineRun xboard = runEngine("--elo 1234", "xboard\nprotover 2\n");
    EXPECT_TRUE(hasLine(xboard.out, "feature option=\"UCI_LimitStrength -check 1\"")) << xboard.out;
    EXPECT_TRUE(hasLine(xboard.out, "feature option=\"UCI_Elo -spin 1234 1000 2400\""))
        << xboard.out;
    EXPECT_EQ(runEngine("--elo", "").status, 2);
}

// With the limit off an Elo changes nothing: the same tree, the same move, in both engines.
TEST(StrengthOptions, TheEloIsIgnoredWhileTheLimitIsOff) {
    const std::string position = std::string("position fen ") + MIDDLEGAME + "\n";
    const std::string uciSet =
        "setoption name UCI_Elo value 1000\nsetoption name UCI_LimitStrength value false\n";
    const EngineRun uciPlain = runProgram(KESTRAVA_UCI_BINARY, "", position + "go depth 7\n");
    const EngineRun uciSetOff =
        runProgram(KESTRAVA_UCI_BINARY, "", uciSet + position + "go depth 7\n");
    EXPECT_FALSE(searchSignature(uciPlain.out).empty()) << uciPlain.out;
    EXPECT_EQ(searchSignature(uciSetOff.out), searchSignature(uciPlain.out)) << uciSetOff.out;

    const std::string game = std::string("xboard\nsetboard ") + MIDDLEGAME + "\nsd 6\ngo\n";
    const std::string xboardSet = "option UCI_Elo=1000\noption UCI_LimitStrength=0\n";
    const EngineRun xboardPlain = runEngine("", game);
    const EngineRun xboardSetOff = runEngine("", xboardSet + game);
    EXPECT_FALSE(searchSignature(xboardPlain.out).empty()) << xboardPlain.out;
    EXPECT_EQ(searchSignature(xboardSetOff.out), searchSignature(xboardPlain.out))
        << xboardSetOff.out;
}

// A level on a clock plays a legal move in both engines.
TEST(StrengthOptions, ALimitedMoveOnAClockIsLegal) {
    RulesBoard after;
    after.setFen(MIDDLEGAME);
    const std::vector<std::string> legal = after.legalMoves();
    auto isLegal = [&](const std::string& m) {
        return std::find(legal.begin(), legal.end(), m) != legal.end();
    };
    const EngineRun uci = runProgram(
        KESTRAVA_UCI_BINARY, "--elo 1200",
        std::string("position fen ") + MIDDLEGAME + "\ngo wtime 2000 btime 2000\nisready\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(uci.out, m, std::regex("\nbestmove (\\S+)"))) << uci.out;
    EXPECT_TRUE(isLegal(m[1])) << uci.out;
    const EngineRun xboard =
        runEngine("--elo 1200", std::string("xboard\nsetboard ") + MIDDLEGAME +
                                    "\nlevel 0 0:02 0\ntime 200\notim 200\ngo\n");
    ASSERT_TRUE(std::regex_search(xboard.out, m, std::regex("\nmove (\\S+)"))) << xboard.out;
    EXPECT_TRUE(isLegal(m[1])) << xboard.out;
}

}  // namespace
