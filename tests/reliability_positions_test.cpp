// Positions that chess does not allow but "setboard" and EPD records accept: each must be
// generated, searched and played without an internal error and without corrupting the
// Board. Each case names the fault it once showed.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "eval/eval.h"
#include "fuzz/board_check.h"
#include "search/search.h"
#include "support.h"

namespace {

struct OddPosition {
    const char* fen;
    const char* what;
};

const OddPosition oddPositions[] = {
    // Black, not to move, is in check from a pawn, a knight and a rook: the reply to any
    // white move reached the evasion generator with three checkers, a fatal error
    // ("checkEvasions error - more then 2 checks or not in check").
    {"4k3/3P4/5N2/8/8/8/4R3/4K3 w", "side not to move in triple check"},
    {"4k3/3P4/5N2/8/8/8/4R3/4K3 b", "side to move in triple check"},
    {"4k3/8/8/8/8/8/4R3/4K3 w", "side not to move in check"},
    {"8/8/8/3k4/8/8/3PP3/8 w", "white has no king"},
    {"8/8/8/3k4/8/8/3PP3/8 b", "white has no king, black to move"},
    {"8/8/8/8/8/8/8/8 w", "no pieces at all"},
    {"3kk3/8/8/8/8/8/8/3KK3 b", "two kings each"},
    {"pppkpppp/8/8/8/8/8/8/PPPPKPPP w", "pawns on their own first ranks"},
    {"PPPPkPPP/8/8/8/8/8/8/ppppKppp b", "pawns on their last ranks"},
    {"QQQQQQQQ/QQQQQQQQ/8/3k4/8/8/qqqqqqqq/qqqqqqqK b", "thirty-one queens"},
    {"k7/8/8/8/8/8/8/7K w", "bare kings"},
};

class OddPositionTest : public testing::TestWithParam<OddPosition> {};

TEST_P(OddPositionTest, GeneratesSearchesAndPlaysSoundly) {
    auto board = newBoard(GetParam().fen);
    const Side side = board->sideToMove;
    EXPECT_EQ(boardFault(*board, side, false), "") << GetParam().what;

    buildEvalTable(*board);
    board->listEnd[0] = 0;
    walkMoves(*board, side, 1, 2);

    SearchLimits limits;
    limits.depth = 3;
    const PositionCopy before(*board);
    think(*board, side, limits);
    EXPECT_TRUE(before.sameAs(*board)) << GetParam().what << ": the search changed the position";
    if (board->pvLength[0] > 0) {
        makeMove(*board, board->evalTable, board->pv[0][0]);
        EXPECT_EQ(boardFault(*board, static_cast<Side>(-side), true), "") << GetParam().what;
    }
}

// Test names from the descriptions: "side not to move in check" gives side_not_to_move_in_check.
std::string caseName(const testing::TestParamInfo<OddPosition>& info) {
    std::string name;
    for (const char* c = info.param.what; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Reliability, OddPositionTest, testing::ValuesIn(oddPositions), caseName);

}  // namespace
