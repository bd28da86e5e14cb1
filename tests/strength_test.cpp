// Strength levels: the options and the argument that set them, within the range; the level's
// own search and draw, which never leave a piece to be taken for nothing nor walk into a mate
// in one above the lowest level and always play a legal move; lower levels searching less.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "frontend/frontend.h"
#include "support.h"
#include "uci/uci.h"

namespace {

class StrengthLevels : public ::testing::Test {
  protected:
    void SetUp() override { strengthLimit = {false, DEFAULT_LEVEL_ELO}; }
    void TearDown() override { strengthLimit = {false, DEFAULT_LEVEL_ELO}; }
};

// The coordinate move text for side's move in the position.
Move moveOf(Position& board, const char* text) {
    const int from = 8 * (text[1] - '1') + (text[0] - 'a');
    const int to = 8 * (text[3] - '1') + (text[2] - 'a');
    return buildMove(board, from, to, board.sideToMove);
}

TEST_F(StrengthLevels, OptionsAndArgumentSetTheLimitHeldToTheRange) {
    enum Kind { UCI, XBOARD, ARGUMENT };
    struct Case {
        Kind kind;
        const char* text;
        bool taken;  // the argument was accepted
        bool enabled;
        int elo;
    };
    const Case cases[] = {
        {UCI, "setoption name UCI_LimitStrength value true", true, true, DEFAULT_LEVEL_ELO},
        {UCI, "setoption name UCI_Elo value 1750", true, false, 1750},
        // UCI refuses a spin's value outside its range, as it does every spin's; xboard and
        // the command line hold it to the range.
        {UCI, "setoption name UCI_Elo value 600", true, false, DEFAULT_LEVEL_ELO},
        {UCI, "setoption name UCI_Elo value 99999", true, false, DEFAULT_LEVEL_ELO},
        {UCI, "setoption name UCI_Elo value strong", true, false, DEFAULT_LEVEL_ELO},
        {XBOARD, "option UCI_LimitStrength=1", true, true, DEFAULT_LEVEL_ELO},
        {XBOARD, "option UCI_Elo=2100", true, false, 2100},
        {XBOARD, "option UCI_Elo=5", true, false, MIN_LEVEL_ELO},
        {XBOARD, "option UCI_Elo=4000", true, false, MAX_LEVEL_ELO},
        {ARGUMENT, "--elo 1300", true, true, 1300},
        {ARGUMENT, "--elo 50", true, true, MIN_LEVEL_ELO},
        {ARGUMENT, "--elo 12345", true, true, MAX_LEVEL_ELO},
        {ARGUMENT, "--elo x", false, false, DEFAULT_LEVEL_ELO},
        {ARGUMENT, "--elo", false, false, DEFAULT_LEVEL_ELO},
    };
    TestSearch t;
    for (const Case& c : cases) {
        strengthLimit = {false, DEFAULT_LEVEL_ELO};
        bool taken = true;
        if (c.kind == UCI) {
            handleUciLine(*t, c.text);
        } else if (c.kind == XBOARD) {
            handleCommand(*t, c.text);
        } else {
            // The words of the command line around the argument stay, in order.
            std::string words = std::string("kestrava ") + c.text + " bench";
            std::vector<char*> argv;
            for (char* w = std::strtok(words.data(), " "); w; w = std::strtok(nullptr, " "))
                argv.push_back(w);
            int argc = static_cast<int>(argv.size());
            argv.push_back(nullptr);
            taken = takeEloArgument(argc, argv.data());
            if (taken) {
                ASSERT_EQ(argc, 2) << c.text;
                EXPECT_STREQ(argv[1], "bench") << c.text;
            }
        }
        EXPECT_EQ(taken, c.taken) << c.text;
        EXPECT_EQ(strengthLimit.enabled, c.enabled) << c.text;
        EXPECT_EQ(strengthLimit.elo, c.elo) << c.text;
    }
}

// The level's search with no clock (as a "go" without limits), its lines kept.
struct LevelSearch {
    std::unique_ptr<TestSearch> search;
    LevelReporter reporter{nullptr, 1};
    int64_t nodes = 0;
};
std::unique_ptr<LevelSearch> searchAtLevel(const char* fen, int elo) {
    strengthLimit = {true, elo};
    auto s = std::make_unique<LevelSearch>();
    s->search = newSearchThread(fen);
    SearchThread& t = **s->search;
    SearchLimits limits;
    limits.depth = MAX_PLY - 1;
    limitToLevel(limits);
    think(t, t.pos.sideToMove, limits, &s->reporter);
    s->nodes = t.nodes + t.leaves;
    return s;
}

// The draw itself, at every level: among lines where one gives up a knight for nothing and
// one lets the opponent mate at once, the level above the lowest never draws either, however
// its random numbers fall; the lowest level may give up the piece, never the mate.
TEST_F(StrengthLevels, DrawNeverGivesUpAPieceOrAMateAboveTheLowestLevel) {
    LevelLines lines = {};
    const int scores[] = {30, 10, -20, 30 - 320, -MATE_SCORE + 1};
    lines.depth = 6;
    lines.count = 5;
    for (int k = 0; k < lines.count; ++k) {
        lines.score[k] = scores[k];
        lines.length[k] = 1;
        lines.moves[k][0] = static_cast<Move>(k + 1);
    }
    std::vector<int> elos = {MIN_LEVEL_ELO, MIN_LEVEL_ELO + 1};
    for (int elo = MIN_LEVEL_ELO + 10; elo <= MAX_LEVEL_ELO; elo += 10) elos.push_back(elo);
    bool lowestGaveThePiece = false;
    for (const int elo : elos) {
        const LevelSettings level = levelSettings(elo);
        std::mt19937 random(static_cast<uint32_t>(elo));
        const int worst = elo == MIN_LEVEL_ELO ? 3 : 2;
        for (int draw = 0; draw < 1000; ++draw) {
            const int k = chooseLevelLine(lines, level, random());
            ASSERT_LE(k, worst) << elo;
            lowestGaveThePiece = lowestGaveThePiece || k == 3;
        }
    }
    EXPECT_TRUE(lowestGaveThePiece);
}

// The level's own search on positions with blunders among a few moves (a rook that must flee
// from a bishop has three safe squares and three where it is taken for nothing), and on
// openings where one move leaves a piece to a pawn: the move drawn is legal and never one of
// the blunders.
void expectNoBlunder(int elo) {
    struct Case {
        const char* fen;
        std::vector<const char*> blunders;
    };
    const Case cases[] = {
        {"6k1/8/8/8/4b3/8/PP2n3/KR6 w - - 0 1", {"b1c1", "b1g1", "b1h1"}},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", {"f1a6"}},
        {"rnbqkbnr/ppp1pppp/3p4/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", {"d1g4"}},
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2", {"f8a3"}},
        {"1r4k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", {"a1a7"}},
    };
    const LevelSettings level = levelSettings(elo);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " at " + std::to_string(elo));
        const std::unique_ptr<LevelSearch> s = searchAtLevel(c.fen, elo);
        Position& pos = (*s->search)->pos;
        std::set<Move> blunders;
        for (const char* b : c.blunders) blunders.insert(moveOf(pos, b));
        ASSERT_EQ(blunders.count(0), 0u);
        const LevelLines& lines = s->reporter.lines;
        ASSERT_GE(lines.depth, LEAST_CHOICE_DEPTH);
        for (uint32_t seed = 0; seed < 300; ++seed) {
            std::mt19937 random(seed);
            const Move m = lines.moves[chooseLevelLine(lines, level, random())][0];
            ASSERT_TRUE(isLegalMove(pos, m, pos.sideToMove)) << seed;
            ASSERT_EQ(blunders.count(m), 0u) << seed;
        }
    }
}

// Just above the lowest level and up through the rows that draw freely; the deep test below
// walks the whole range.
TEST_F(StrengthLevels, LevelSearchNeverPlaysTheBlunderAboveTheLowestLevel) {
    for (const int elo : {MIN_LEVEL_ELO + 1, 1100, 1300, 1500, 1700, 1900}) expectNoBlunder(elo);
}

class DeepStrengthLevels : public StrengthLevels {};
TEST_F(DeepStrengthLevels, LevelSearchNeverPlaysTheBlunderAtAnyLevelAboveTheLowest) {
    for (int elo = MIN_LEVEL_ELO + 50; elo <= MAX_LEVEL_ELO; elo += 50) expectNoBlunder(elo);
}

// What a front end calls: the move played is one of the level's lines, legal, named to the
// reporter and first in pv row 0; the draws differ from move to move.
TEST_F(StrengthLevels, ThinkAtLevelPlaysALegalDrawnMove) {
    class Last : public SearchReporter {
      public:
        void finished(const SearchResult& r) override { result = r; }
        SearchResult result = {0, 0, 0, false};
    };
    strengthLimit = {true, 1200};
    std::set<Move> played;
    for (int attempt = 0; attempt < 30; ++attempt) {
        TestSearch t;
        SearchLimits limits;
        limits.depth = MAX_PLY - 1;
        limitToLevel(limits);
        Last reporter;
        thinkAtLevel(*t, WHITE, limits, &reporter, 1);
        const Move m = reporter.result.move;
        ASSERT_TRUE(isLegalMove(t.pos, m, WHITE));
        ASSERT_GE(t->pvLength[0], 1);
        EXPECT_EQ(t->pv[0][0], m);
        played.insert(m);
    }
    EXPECT_GT(played.size(), 1u);
}

// Lower levels search fewer nodes and plan less of the clock; the limit off, or an analysis,
// leaves the limits as they were.
TEST_F(StrengthLevels, LowerLevelsSearchLessAndSpendLessTime) {
    SearchLimits clock;
    clock.depth = MAX_PLY - 1;
    planMoveTime(clock, 60000, 600, 0, 0);
    const int elos[] = {MIN_LEVEL_ELO, 1400, 1800, 2200, MAX_LEVEL_ELO};
    SearchLimits previous;
    for (int i = 0; i < 5; ++i) {
        strengthLimit = {true, elos[i]};
        SearchLimits l = clock;
        limitToLevel(l);
        EXPECT_LE(l.hardMs, clock.hardMs);
        if (i > 0) {
            EXPECT_LT(previous.nodes, l.nodes) << elos[i];
            EXPECT_LE(previous.depth, l.depth) << elos[i];
            EXPECT_LT(previous.hardMs, l.hardMs) << elos[i];
        }
        previous = l;
    }
    const char* middlegame = "r1bq1rk1/pp3ppp/2n1pn2/2pp4/1bPPP3/2NQ4/PP2NPPP/R1B1KB1R w KQ - 0 8";
    EXPECT_LT(searchAtLevel(middlegame, 1200)->nodes, searchAtLevel(middlegame, 2000)->nodes);

    SearchLimits analysis;
    analysis.infinite = true;
    strengthLimit = {false, MIN_LEVEL_ELO};
    SearchLimits off = clock;
    limitToLevel(off);
    strengthLimit.enabled = true;
    limitToLevel(analysis);
    for (const SearchLimits& l : {off, analysis}) {
        const SearchLimits& was = l.infinite ? SearchLimits{} : clock;
        EXPECT_EQ(l.depth, was.depth);
        EXPECT_EQ(l.nodes, was.nodes);
        EXPECT_EQ(l.multiPv, was.multiPv);
        EXPECT_EQ(l.hardMs, was.hardMs);
    }
}

}  // namespace
