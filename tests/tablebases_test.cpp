// The Gaviota endgame tables: probes against known results, the settings that leave a
// directory out (missing, cut short, no table), and the search with them: scores at the
// nodes, the root's move by the distance to mate, a king and pawn ending played out to mate.
// The tables are Debian's three-piece set (package gaviotatb); without it, or in a build
// without the probing library, the tests are skipped.
#include "tablebases/tablebases.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "frontend/frontend.h"
#include "support.h"

namespace {

// Debian's tables in use, from a fresh start of the library (an empty cache).
void useDebianTables() {
    const TablebaseSetting setting = setTablebases(DEBIAN_TABLES, 8);
    ASSERT_EQ(setting.pieces, 3);
    ASSERT_EQ(setting.files, 5);
    ASSERT_TRUE(setting.problems.empty()) << setting.problems[0];
}

TEST(Tablebases, ProbesGiveTheKnownResults) {
    REQUIRE_TABLES();
    useDebianTables();
    struct Case {
        const char* name;
        const char* fen;
        int result;  // for the side to move
        int plies;   // to the mate; -1: not checked
    };
    const Case cases[] = {
        {"KQK, white to move", "4k3/8/8/8/8/8/8/3QK3 w - - 0 1", TABLE_WIN, -1},
        {"KQK, mate in one", "k7/8/1K6/8/8/8/7Q/8 w - - 0 1", TABLE_WIN, 1},
        {"KQK, black mated", "k7/1Q6/1K6/8/8/8/8/8 b - - 0 1", TABLE_LOSS, 0},
        {"KQK, black queen, white to move", "3qk3/8/8/8/8/8/8/4K3 w - - 0 1", TABLE_LOSS, -1},
        {"KQK, stalemate", "k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", TABLE_DRAW, 0},
        {"KRK, white to move", "8/8/8/3k4/8/8/8/R3K3 w - - 0 1", TABLE_WIN, -1},
        {"KRK, the king takes the rook", "8/8/8/8/8/8/kR6/4K3 b - - 0 1", TABLE_DRAW, 0},
        {"KPK, king before the pawn", "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", TABLE_WIN, 21},
        {"KPK, rook pawn, the king in the corner", "k7/8/K7/P7/8/8/8/8 w - - 0 1", TABLE_DRAW, 0},
        {"KPK, the king takes the pawn", "8/8/8/8/8/8/4kP2/7K b - - 0 1", TABLE_DRAW, 0},
        {"KPK, black pawn queens", "8/8/8/8/8/8/2k1p3/K7 b - - 0 1", TABLE_WIN, -1},
        {"KBK", "8/8/8/4k3/8/8/8/2B1K3 w - - 0 1", TABLE_DRAW, 0},
    };
    for (const Case& c : cases) {
        TestSearch s(c.fen);
        const Side side = s.pos.sideToMove;
        int result = TABLE_UNKNOWN, plies = -1;
        ASSERT_TRUE(probeDistanceToMate(s.pos, side, result, plies)) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        if (c.plies >= 0) {
            EXPECT_EQ(plies, c.plies) << c.name;
        }
        EXPECT_EQ(probeWinDrawLoss(s.pos, side, true), c.result) << c.name;
    }
    // A castling right, or more pieces than the tables have, is no question for them.
    TestSearch castling("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    EXPECT_FALSE(tablebaseCandidate(castling.pos, tablebasePieces()));
    TestSearch four("4k3/8/8/8/8/8/8/3QK2R w - - 0 1");
    EXPECT_FALSE(tablebaseCandidate(four.pos, tablebasePieces()));
}

// The soft probe answers from the cache alone: nothing before the block was read.
TEST(Tablebases, SoftProbeAnswersOnlyWhatTheCacheHolds) {
    REQUIRE_TABLES();
    useDebianTables();
    TestSearch s("8/8/8/3k4/8/8/8/R3K3 w - - 0 1");
    EXPECT_EQ(probeWinDrawLoss(s.pos, WHITE, false), TABLE_UNKNOWN);
    EXPECT_EQ(probeWinDrawLoss(s.pos, WHITE, true), TABLE_WIN);
    EXPECT_EQ(probeWinDrawLoss(s.pos, WHITE, false), TABLE_WIN);
}

// A directory that cannot be used is left out with one line that says why; the others stay.
TEST(Tablebases, SettingsLeaveOutWhatCannotBeRead) {
    REQUIRE_TABLES();
    TableCopy cut, garbage, empty;
    // kqk cut short by a byte; krk overwritten with zeros; knk emptied.
    const std::string kqk = readWholeFile(cut.file("kqk"));
    std::ofstream(cut.file("kqk"), std::ios::binary) << kqk.substr(0, kqk.size() - 1);
    std::ofstream(garbage.file("krk"), std::ios::binary) << std::string(4096, '\0');
    std::ofstream(empty.file("knk"), std::ios::binary | std::ios::trunc).flush();
    const std::string debian = DEBIAN_TABLES;
    struct Case {
        std::string paths;
        int pieces;
        std::vector<std::string> problems;  // a text each problem line holds, in order
    };
    const Case cases[] = {
        {"", 0, {}},
        {debian, 3, {}},
        {" " + debian + " ; ", 3, {}},
        {"/tmp/kestrava-no-such-directory",
         0,
         {"cannot read /tmp/kestrava-no-such-directory: No such file or directory; playing "
          "without tables"}},
        {cut.path, 0, {cut.file("kqk") + " is cut short: 9442 of 9443 bytes"}},
        {garbage.path, 0, {garbage.file("krk") + " is no table"}},
        {empty.path, 0, {empty.file("knk") + " is empty"}},
        {"/tmp", 0, {"no Gaviota tables (*.gtb.cp1 to 4) in /tmp; playing without tables"}},
        {cut.path + ":" + debian, 3, {"the tables of " + cut.path + " are not used"}},
        {"/usr/share/gaviotatb/gtb1;" + debian,
         3,
         {"no tables of the scheme in use (*.gtb.cp4) in /usr/share/gaviotatb/gtb1"}},
    };
    for (const Case& c : cases) {
        const TablebaseSetting setting = setTablebases(c.paths, 8);
        EXPECT_EQ(setting.pieces, c.pieces) << c.paths;
        EXPECT_EQ(tablebasePieces(), c.pieces) << c.paths;
        ASSERT_EQ(setting.problems.size(), c.problems.size()) << c.paths;
        for (size_t i = 0; i < c.problems.size(); ++i)
            EXPECT_NE(setting.problems[i].find(c.problems[i]), std::string::npos)
                << setting.problems[i];
        if (c.pieces == 0 && !c.problems.empty()) {
            EXPECT_NE(setting.problems.back().find("playing without tables"), std::string::npos);
        }
    }
    // The tables left in use answer.
    TestSearch s("8/8/8/3k4/8/8/8/R3K3 w - - 0 1");
    EXPECT_EQ(probeWinDrawLoss(s.pos, WHITE, true), TABLE_WIN);
    setTablebases("", 8);
    EXPECT_EQ(probeWinDrawLoss(s.pos, WHITE, true), TABLE_UNKNOWN);
}

// A capture into three pieces: the node after it (three plies from the horizon, where a probe
// may read the files) takes the tables' win, below any mate, counted as a hit; the search
// alone sees only the material.
TEST(TablebaseSearch, NodesTakeTheTablesScore) {
    REQUIRE_TABLES();
    useDebianTables();
    TestSearch s("k7/8/8/8/8/2K5/3n4/3Q4 w - - 0 1");
    SearchLimits limits;
    limits.depth = 4;
    const int score = think(*s, WHITE, limits);
    EXPECT_TRUE(isTablebaseScore(score) && score > 0 && !isMateScore(score)) << score;
    EXPECT_EQ(s->pv[0][0], buildMove(s.pos, 3, 11, WHITE));  // Qxd2
    EXPECT_GT(totalTbHits(*s), 0);
    setTablebases("", 8);
    TestSearch alone("k7/8/8/8/8/2K5/3n4/3Q4 w - - 0 1");
    EXPECT_FALSE(isTablebaseScore(think(*alone, WHITE, limits)));
}

// Ke6, Pe5 against Ke8: won, but at depth 6 the search alone plays Kd5 and lets it go. With
// the tables "converts" means: the move played keeps the win by the tables, and both sides
// searching at depth 6 play it out to mate in exactly the tables' 21 plies (the winner takes
// the quickest mate, the loser the longest defence).
TEST(TablebaseSearch, KingAndPawnEndingConvertsToMate) {
    REQUIRE_TABLES();
    useDebianTables();
    TestSearch s("4k3/8/4K3/4P3/8/8/8/8 w - - 0 1");
    Side side = WHITE;
    SearchLimits limits;
    limits.depth = 6;
    const int first = think(*s, side, limits);
    EXPECT_EQ(first, MATE_SCORE - 22);  // mate in 11 moves
    int plies = 0;
    for (; plies < 100 && perft(s.pos, 1, side) > 0; ++plies) {
        if (plies > 0) think(*s, side, limits);
        const Move m = s->pv[0][0];
        ASSERT_TRUE(isLegalMove(s.pos, m, side)) << plies;
        makeMove(s.pos, s->eval.table, m);
        side = static_cast<Side>(-side);
        // The winner has just moved at even plies, the loser at odd ones.
        int result = TABLE_UNKNOWN, distance = 0;
        ASSERT_TRUE(probeDistanceToMate(s.pos, side, result, distance));
        EXPECT_EQ(result, plies % 2 == 0 ? TABLE_LOSS : TABLE_WIN)
            << "the win lost at ply " << plies;
        EXPECT_EQ(distance, 20 - plies)
            << "not the shortest mate or longest defence at ply " << plies;
    }
    EXPECT_EQ(plies, 21);
    EXPECT_TRUE(inCheck(s.pos, side));
}

}  // namespace
