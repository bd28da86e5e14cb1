// The limits a "go" line gives: which words set which limit, the mover's clock, and the
// words that bound a search.
#include "uci/uci.h"

#include <gtest/gtest.h>

namespace {

// Feeds a table of "go" argument strings to readGoRequest and compares the result with each row's
// hand-written values. The time limits are not written out: a row holds the clock figures, and
// planMoveTime turns them into the softMs and hardMs to expect, so the test checks which figures
// are chosen and not the planning formula. Rows without a clock expect the limits of an untouched
// SearchLimits.
struct Expected {
    int depth;
    int64_t nodes;
    bool infinite;
    // True in the rows where a depth, node or mate limit applies. A clock or movetime alone leaves
    // it false, and so does "infinite", even with a depth beside it.
    bool bounded;
    int mateMoves;
    // The clock the time is planned from: left, increment, moves to go, fixed time; all -1
    // when nothing is timed.
    int64_t left, increment;
    int movesToGo;
    int64_t moveTime;
};

TEST(UciGo, WordsSetTheirLimits) {
    struct Case {
        const char* words;
        Side side;
        Expected expected;
    };
    // The depth expected when no word lowers it. "mate 3" gives 6 plies, two a move, and "depth 4"
    // beside it wins as the smaller.
    const int CEILING = MAX_PLY - 1;
    const Case cases[] = {
        {"", WHITE, {CEILING, 0, false, false, 0, -1, -1, -1, -1}},
        {"depth 7", WHITE, {7, 0, false, true, 0, -1, -1, -1, -1}},
        {"depth 0", WHITE, {1, 0, false, true, 0, -1, -1, -1, -1}},
        {"depth 500", BLACK, {CEILING, 0, false, true, 0, -1, -1, -1, -1}},
        {"mate 3", WHITE, {6, 0, false, true, 3, -1, -1, -1, -1}},
        {"mate 3 depth 4", WHITE, {4, 0, false, true, 3, -1, -1, -1, -1}},
        {"mate 200", WHITE, {CEILING, 0, false, true, MAX_PLY, -1, -1, -1, -1}},
        {"nodes 5000", WHITE, {CEILING, 5000, false, true, 0, -1, -1, -1, -1}},
        {"movetime 500", BLACK, {CEILING, 0, false, false, 0, 0, 0, 0, 500}},
        {"wtime 60000 btime 1000", BLACK, {CEILING, 0, false, false, 0, 1000, 0, 0, 0}},
        {"wtime 60000 btime 1000 winc 500 binc 20 movestogo 10",
         WHITE,
         {CEILING, 0, false, false, 0, 60000, 500, 10, 0}},
        {"btime 9000 binc 100 wtime 1 winc 7",
         BLACK,
         {CEILING, 0, false, false, 0, 9000, 100, 0, 0}},
        {"wtime 5000 btime 5000 movetime 300",
         WHITE,
         {CEILING, 0, false, false, 0, 5000, 0, 0, 300}},
        {"wtime -200 btime 100", WHITE, {CEILING, 0, false, false, 0, 0, 0, 0, 0}},
        {"depth 6 wtime 30000 btime 30000", WHITE, {6, 0, false, true, 0, 30000, 0, 0, 0}},
        {"infinite depth 5 movetime 100 nodes 9",
         WHITE,
         {CEILING, 0, true, false, 0, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        const GoRequest r = readGoRequest(c.words, c.side);
        const Expected& e = c.expected;
        SearchLimits planned;
        // Zero is a real clock and must be planned: "movetime 500" has no clock but a fixed time,
        // and "wtime -200" counts as 0. Only -1 means untimed.
        if (e.left >= 0) planMoveTime(planned, e.left, e.increment, e.movesToGo, e.moveTime);
        EXPECT_EQ(r.limits.depth, e.depth) << c.words;
        EXPECT_EQ(r.limits.nodes, e.nodes) << c.words;
        EXPECT_EQ(r.limits.infinite, e.infinite) << c.words;
        EXPECT_EQ(r.infinite, e.infinite) << c.words;
        EXPECT_EQ(r.bounded, e.bounded) << c.words;
        EXPECT_EQ(r.mateMoves, e.mateMoves) << c.words;
        EXPECT_EQ(r.limits.softMs, planned.softMs) << c.words;
        EXPECT_EQ(r.limits.hardMs, planned.hardMs) << c.words;
    }
}

}  // namespace
