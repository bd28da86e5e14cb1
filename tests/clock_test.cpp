// The depth of the engine's next search and the time planned for one move.
#include <gtest/gtest.h>

#include "driver/driver.h"
#include "search/search.h"

namespace {

TEST(Clock, DepthChoice) {
    struct Case {
        bool clock;
        uint8_t fixed;
        int32_t time;
        int32_t depth;
        int expected;
    };
    // Without a clock the depth follows the time left; with one only "sd" caps the search.
    const Case cases[] = {
        {false, 0, 120000, 9, 12}, {false, 0, 119999, 9, 11},     {false, 0, 24000, 9, 11},
        {false, 0, 23999, 9, 10},  {false, 0, 14000, 9, 10},      {false, 0, 13999, 9, 9},
        {false, 0, 0, 9, 9},       {false, 0, 13999, 5, 5},       {false, 1, 120000, 5, 5},
        {false, 1, 0, 32, 32},     {false, 1, 500000, 63, 63},    {false, 1, 0, 0, 1},
        {false, 1, 0, -3, 1},      {false, 0, 0, 0, 1},           {false, 0, 200000, -3, 12},
        {false, 1, 0, 200, 99},    {false, 1, 0, 2147483647, 99}, {true, 0, 6000, 9, 99},
        {true, 0, 200000, 9, 99},  {true, 1, 6000, 7, 7},
    };
    for (const Case& c : cases) {
        clockSettings.inUse = c.clock;
        fixedDepth = c.fixed;
        timeLeft = c.time;
        searchDepth = c.depth;
        EXPECT_EQ(chooseDepth(), c.expected)
            << c.clock << " " << int(c.fixed) << " " << c.time << " " << c.depth;
    }
    clockSettings.inUse = false;
    fixedDepth = 0;
    timeLeft = 0;
    searchDepth = 9;
}

SearchLimits planned(int64_t leftMs, int64_t incrementMs, int movesToGo, int64_t moveTimeMs = 0) {
    SearchLimits limits;
    planMoveTime(limits, leftMs, incrementMs, movesToGo, moveTimeMs);
    return limits;
}

// Every budget leaves most of the clock for the moves still to come, starts no iteration
// after its hard stop, and is never zero, which would mean no limit at all.
TEST(Clock, BudgetsKeepTheClockAlive) {
    struct Case {
        int64_t left, increment;
        int movesToGo;
    };
    const Case cases[] = {
        {60000, 0, 0},
        {60000, 1000, 0},
        {5000, 0, 0},
        {300, 0, 0},
        {0, 0, 0},
        {60000, 0, 40},
        {60000, 0, 1},
        {1500, 0, 1},
        {1000, 1000, 0},
        {1000000, 0, 0},
        // "level" with a huge move count: the moves to go reach the int's limit.
        {60000, 0, 2147483647},
    };
    for (const Case& c : cases) {
        const SearchLimits limits = planned(c.left, c.increment, c.movesToGo);
        EXPECT_GE(limits.softMs, 1) << c.left;
        EXPECT_LE(limits.softMs, limits.hardMs) << c.left;
        if (c.left > 100) {
            EXPECT_LE(limits.hardMs, c.left / 2) << c.left << " " << c.movesToGo;
        }
    }
}

TEST(Clock, BudgetsFollowTheControl) {
    // Sudden death: about a thirtieth of the clock, three times that at most.
    const SearchLimits minute = planned(60000, 0, 0);
    EXPECT_GT(minute.softMs, 600);
    EXPECT_LT(minute.hardMs, 6000);
    // The increment is mostly spent on the move it comes with.
    EXPECT_GT(planned(60000, 2000, 0).softMs, minute.softMs + 500);
    // Forty moves to go take less per move than the thirty a game is assumed to last, and
    // the last move before the control may take more.
    EXPECT_LT(planned(60000, 0, 40).softMs, minute.softMs);
    EXPECT_GT(planned(60000, 0, 1).softMs, 10 * minute.softMs);
    // A fixed time a move is the same for every move, short of the margin for the pipes.
    const SearchLimits st = planned(5000, 0, 0, 1000);
    EXPECT_EQ(st.softMs, st.hardMs);
    EXPECT_LE(st.hardMs, 1000);
    EXPECT_GE(st.hardMs, 900);
    EXPECT_GE(planned(5000, 0, 0, 10).hardMs, 5);
}

// The move's overhead comes off every budget: a fixed time a move loses exactly it (but never
// more than half), a clock the same amount of its reserve; the usual overhead is the one the
// budgets above were planned with.
TEST(Clock, MoveOverheadComesOffTheBudget) {
    SearchLimits usual, none, slow;
    planMoveTime(usual, 0, 0, 0, 1000);
    planMoveTime(none, 0, 0, 0, 1000, 0);
    planMoveTime(slow, 0, 0, 0, 1000, 700);
    EXPECT_EQ(usual.hardMs, 1000 - DEFAULT_MOVE_OVERHEAD_MS);
    EXPECT_EQ(none.hardMs, 1000);
    EXPECT_EQ(slow.hardMs, 500);
    for (int64_t left : {2000, 60000, 600000}) {
        SearchLimits a, b;
        planMoveTime(a, left, 0, 10, 0, 0);
        planMoveTime(b, left, 0, 10, 0, 1200);
        // A tenth of the usable clock plus two spare moves: 1200 ms fewer usable.
        EXPECT_LT(b.hardMs, a.hardMs) << left;
        EXPECT_EQ(planned(left, 0, 10).hardMs, [&] {
            SearchLimits c;
            planMoveTime(c, left, 0, 10, 0, DEFAULT_MOVE_OVERHEAD_MS);
            return c.hardMs;
        }()) << left;
    }
}

}  // namespace
