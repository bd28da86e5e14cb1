// The selective search in its own right: quiet mates near the leaves are not pruned away,
// the shortest mate is the one played, and the classic row still gives the classic tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attacks/attacks.h"
#include "generate_support.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "support.h"

namespace {

// A second a record; the sanitizers' Debug build searches some ten times slower and gets five.
#if defined(__SANITIZE_ADDRESS__)
constexpr int64_t MATE_SEARCH_MS = 5000;
#else
constexpr int64_t MATE_SEARCH_MS = 1000;
#endif

// Win At Chess records with a forced mate, its first move and its length. Each is searched
// for one second; the search must find the mate, score it at its true distance (so no
// shorter mate was missed and the longer ones are not preferred) and give its whole line.
TEST(Selective, FindsQuietMatesWithinASecond) {
    const struct {
        int record;
        const char* from;
        const char* to;
        int moves;
    } mates[] = {
        {4, "h6", "h7", 2},   {5, "c6", "c4", 2},   {12, "g4", "f3", 2},  {27, "a3", "f8", 2},
        {60, "h3", "h8", 2},  {99, "e5", "h5", 2},  {188, "f6", "g7", 2}, {246, "g4", "h5", 2},
        {172, "e5", "e1", 3}, {197, "f2", "f1", 3}, {219, "f7", "f1", 3}, {225, "e7", "h4", 3},
    };
    for (const auto& w : mates) {
        const std::string line = wacLine(w.record);
        TestSearch t(line.c_str());
        const Side side = t.pos.sideToMove;
        SearchLimits limits;
        limits.depth = MAX_PLY - 1;
        limits.softMs = MATE_SEARCH_MS;
        limits.hardMs = MATE_SEARCH_MS;
        const int score = think(*t, side, limits);
        EXPECT_EQ(score, MATE_SCORE - 2 * w.moves) << "WAC." << w.record;
        ASSERT_EQ(t->pvLength[0], 2 * w.moves - 1) << "WAC." << w.record;
        EXPECT_EQ(moveX(t->pv[0][0]), sq(w.from)) << "WAC." << w.record;
        EXPECT_EQ(moveY(t->pv[0][0]), sq(w.to)) << "WAC." << w.record;
        expectLineEndsInMate(*t, side, "WAC." + std::to_string(w.record));
    }
}

// Fields are set by name, unknown names are refused, and the classic row is a row: selecting
// it after changes puts every field back.
TEST(Selective, StyleFieldsByName) {
    TestSearch t;
    SearchStyle& style = t.shared.style;
    EXPECT_TRUE(setStyleField(style, "lmrDepth", 5));
    EXPECT_EQ(style.lmrDepth, 5);
    EXPECT_FALSE(setStyleField(style, "noSuchTechnique", 1));
    style = classicStyle;
    EXPECT_EQ(style.lmrDepth, 0);
    EXPECT_EQ(style.nullReduction, 4);
    style = selectiveStyle;
    EXPECT_EQ(style.lmrDepth, selectiveStyle.lmrDepth);
}

// A search fills both kinds of continuation entry (the counter-move ones pair pieces of
// the two colours, the follow-up ones pieces of one colour), within the history limit, and a
// new game empties them. Switched off, the search neither reads the table (a table full of
// other values gives the same tree) nor writes it.
TEST(Selective, ContinuationHistoryFillsAndSwitchesOff) {
    const char* kiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";
    SearchLimits limits;
    limits.depth = 7;
    TestSearch t(kiwipete);
    think(*t, WHITE, limits);
    const auto& table = t->historyTable.continuation;
    int counterEntries = 0, followUpEntries = 0, outside = 0;
    for (int earlier = 0; earlier < 12; ++earlier)
        for (int earlierTo = 0; earlierTo < 64; ++earlierTo)
            for (int piece = 0; piece < 12; ++piece)
                for (int to = 0; to < 64; ++to) {
                    const int v = table[earlier][earlierTo][piece][to];
                    if (v == 0) continue;
                    const bool sameColour = (earlier < BLACK_OFFSET) == (piece < BLACK_OFFSET);
                    ++(sameColour ? followUpEntries : counterEntries);
                    outside += v > HISTORY_LIMIT || v < -HISTORY_LIMIT;
                }
    EXPECT_GT(counterEntries, 0);
    EXPECT_GT(followUpEntries, 0);
    EXPECT_EQ(outside, 0);
    clearSearchTables(*t);
    int left = 0;
    for (const auto& a : table)
        for (const auto& b : a)
            for (const auto& c : b)
                for (int16_t v : c) left += v != 0;
    EXPECT_EQ(left, 0);

    TestSearch plain(kiwipete);
    ASSERT_TRUE(setStyleField(plain.shared.style, "continuationHistory", 0));
    think(*plain, WHITE, limits);
    TestSearch filled(kiwipete);
    filled.shared.style = plain.shared.style;
    for (auto& a : filled->historyTable.continuation)
        for (auto& b : a)
            for (auto& c : b)
                for (int i = 0; i < 64; ++i) c[i] = static_cast<int16_t>(i * 97 % 2001 - 1000);
    think(*filled, WHITE, limits);
    EXPECT_EQ(filled->nodes, plain->nodes);
    EXPECT_EQ(filled->pv[0][0], plain->pv[0][0]);
    int changed = 0;
    for (const auto& a : filled->historyTable.continuation)
        for (const auto& b : a)
            for (const auto& c : b)
                for (int i = 0; i < 64; ++i) changed += c[i] != i * 97 % 2001 - 1000;
    EXPECT_EQ(changed, 0);
}

// The null move's extra reduction by the static score counts only a score above beta. With
// the classic node (which takes no static score) or the null move tried below beta, a
// negative "extra" once sent the null move deeper than its node, and a three-ply search
// never ended. A node budget far above what these searches need ends them either way.
TEST(Selective, NullMoveNeverSearchesDeeperThanItsNode) {
    struct Finish : SearchReporter {
        SearchResult result = {0, 0, 0, true};
        void finished(const SearchResult& r) override { result = r; }
    };
    const struct {
        const char* field;
        const char* fen;
        int depth;
    } cases[] = {
        {"selectiveNodes", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 3},
        {"nullNeedsStaticBeta", "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        TestSearch t(c.fen);
        t.shared.style = selectiveStyle;
        ASSERT_TRUE(setStyleField(t.shared.style, c.field, 0));
        SearchLimits limits;
        limits.depth = c.depth;
        limits.nodes = 1000000;
        Finish finish;
        think(t.t, t.pos.sideToMove, limits, &finish);
        EXPECT_FALSE(finish.result.stopped);
        EXPECT_EQ(finish.result.depth, c.depth);
    }
}

}  // namespace
