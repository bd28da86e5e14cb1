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
        auto board = newBoard(line.c_str());
        const Side side = board->sideToMove;
        SearchLimits limits;
        limits.depth = MAX_PLY - 1;
        limits.softMs = MATE_SEARCH_MS;
        limits.hardMs = MATE_SEARCH_MS;
        const int score = think(*board, side, limits);
        EXPECT_EQ(score, MATE_SCORE - 2 * w.moves) << "WAC." << w.record;
        ASSERT_EQ(board->pvLength[0], 2 * w.moves - 1) << "WAC." << w.record;
        EXPECT_EQ(moveX(board->pv[0][0]), sq(w.from)) << "WAC." << w.record;
        EXPECT_EQ(moveY(board->pv[0][0]), sq(w.to)) << "WAC." << w.record;
        expectLineEndsInMate(*board, side, "WAC." + std::to_string(w.record));
    }
}

// Fields are set by name, unknown names are refused, and the classic row is a row: selecting
// it after changes puts every field back.
TEST(Selective, StyleFieldsByName) {
    EXPECT_TRUE(setStyleField("lmrDepth", 5));
    EXPECT_EQ(searchStyle.lmrDepth, 5);
    EXPECT_FALSE(setStyleField("noSuchTechnique", 1));
    selectSearchStyle(classicStyle);
    EXPECT_EQ(searchStyle.lmrDepth, 0);
    EXPECT_EQ(searchStyle.nullReduction, 4);
    selectSearchStyle(selectiveStyle);
    EXPECT_EQ(searchStyle.lmrDepth, selectiveStyle.lmrDepth);
}

}  // namespace
