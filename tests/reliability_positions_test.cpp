// Positions that chess does not allow but "setboard" and EPD records accept: each must be
// generated, searched and played without an internal error and without corrupting the
// position. Each case names the fault it once showed.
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
    TestSearch t(GetParam().fen);
    const Side side = t.pos.sideToMove;
    EXPECT_EQ(boardFault(t.pos, side, nullptr), "") << GetParam().what;

    buildEvalTable(t.pos, t->eval);
    t->stack.listEnd[0] = 0;
    walkMoves(t.pos, t->stack, t->eval.table, side, 1, 2);

    SearchLimits limits;
    limits.depth = 3;
    const Position before = t.pos;
    think(*t, side, limits);
    EXPECT_TRUE(samePosition(before, t.pos))
        << GetParam().what << ": the search changed the position";
    if (t->pvLength[0] > 0) {
        makeMove(t.pos, t->eval.table, t->pv[0][0]);
        EXPECT_EQ(boardFault(t.pos, static_cast<Side>(-side), &t->eval.table), "")
            << GetParam().what;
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

// The checker the fuzzers and soaks rely on must notice each derived field that goes wrong;
// a checker that never fires lets them pass on a corrupt position.
TEST(BoardCheck, NamesEachCorruptedField) {
    struct Corruption {
        void (*spoil)(Position&, EvalTable&);
        const char* fault;
    };
    const Corruption cases[] = {
        {[](Position& b, EvalTable&) { b.pieceBB[KNIGHT - 1] |= squareBit(12); },
         "a square holds two pieces"},
        {[](Position& b, EvalTable&) { b.whitePieces ^= squareBit(30); }, "whitePieces differs"},
        {[](Position& b, EvalTable&) { b.blackPieces ^= squareBit(30); }, "blackPieces differs"},
        {[](Position& b, EvalTable&) { b.occupied ^= squareBit(30); }, "occupied differs"},
        {[](Position& b, EvalTable&) { b.occupiedFileMajor ^= squareBit(30); },
         "occupiedFileMajor differs"},
        {[](Position& b, EvalTable&) { b.occupiedDiagA1H8 ^= squareBit(30); },
         "occupiedDiagA1H8 differs"},
        {[](Position& b, EvalTable&) { b.occupiedDiagA8H1 ^= squareBit(30); },
         "occupiedDiagA8H1 differs"},
        {[](Position& b, EvalTable&) { b.kingSquare[1] = 59; }, "kingSquare differs"},
        {[](Position& b, EvalTable&) { b.hashKey ^= 1; }, "hashKey differs"},
        {[](Position& b, EvalTable&) { b.hashKey = computeHashKey(b, BLACK); }, "hashKey differs"},
        {[](Position& b, EvalTable&) { b.epSquare = 36; }, "epSquare off ranks 3 and 6"},
        {[](Position& b, EvalTable&) { b.castleFlags |= 0x10; }, "castleFlags has bits above 3"},
        {[](Position& b, EvalTable&) { b.score += 1; }, "score differs"},
        {[](Position&, EvalTable& table) { table[1][PAWN][51] += 5; }, "score differs"},
    };
    const char* const fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w";
    auto board = newBoard(fen);
    Evaluator& ev = testEvaluator();
    buildEvalTable(*board, ev);
    ASSERT_EQ(boardFault(*board, WHITE, &ev.table), "");
    EXPECT_EQ(boardFault(*board, 0, &ev.table), "");
    EXPECT_NE(boardFault(*board, BLACK, &ev.table), "");
    for (const Corruption& c : cases) {
        setupFromFen(*board, fen);
        buildEvalTable(*board, ev);
        c.spoil(*board, ev.table);
        EXPECT_NE(boardFault(*board, WHITE, &ev.table).find(c.fault), std::string::npos) << c.fault;
    }
}

}  // namespace
