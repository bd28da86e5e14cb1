// Perft against published leaf counts: the whole of generation, evasions, make and take-back
// must agree with them at every depth. The default suite runs the depths that take a moment;
// the Deep suite runs every position to its deepest count below a billion.
#include <gtest/gtest.h>

#include <set>

#include "eval/eval.h"
#include "movegen/movegen.h"
#include "perft_support.h"
#include "support.h"

namespace {

uint64_t perftOf(Position& b, const PerftCase& c, int depth, PerftDivide* divide = nullptr) {
    setupFromFen(b, c.fen.c_str());
    buildEvalTable(b, testEvaluator());
    return perft(b, depth, b.sideToMove, divide);
}

// Every published depth whose count is at most limit, from the shallowest.
void checkCounts(const std::string& file, uint64_t limit, int minimumDepth) {
    auto b = newBoard();
    const std::vector<PerftCase> cases = readPerftCases(file);
    ASSERT_FALSE(cases.empty()) << file;
    for (const PerftCase& c : cases) {
        int deepest = 0;
        for (size_t d = 1; d <= c.counts.size(); ++d) {
            if (c.counts[d - 1] > limit) break;
            EXPECT_EQ(perftOf(*b, c, static_cast<int>(d)), c.counts[d - 1])
                << c.id << " depth " << d;
            deepest = static_cast<int>(d);
        }
        EXPECT_GE(deepest, minimumDepth) << c.id;
    }
}

TEST(Perft, PublishedCountsAtShallowDepths) {
    checkCounts(perftFile(), QUICK_LEAVES, 3);
}

// Placements set-up accepts although no game reaches them: missing kings, pawns on their last
// rank, the side not to move in check (its king is never a capture target), three checkers.
TEST(Perft, OddPlacementsCountOnlyPlayableMoves) {
    checkCounts(std::string(KESTRAVA_TEST_DATA) + "/perft_edge.epd", QUICK_LEAVES, 1);
}

TEST(Perft, DepthZeroIsTheRootAlone) {
    auto b = newBoard();
    PerftDivide divide;
    divide.count = 7;
    EXPECT_EQ(perft(*b, 0, WHITE, &divide), 1u);
    EXPECT_EQ(divide.count, 0);
}

TEST(Perft, DivideListsEveryLegalRootMoveOnce) {
    auto b = newBoard();
    struct Case {
        int record;
        int depth;
        int rootMoves;
    };
    const std::vector<PerftCase> cases = readPerftCases(perftFile());
    ASSERT_EQ(cases.size(), 6u);
    for (const Case& t : {Case{0, 2, 20}, Case{1, 3, 48}, Case{3, 3, 6}, Case{4, 2, 44}}) {
        const PerftCase& c = cases[t.record];
        PerftDivide divide;
        const uint64_t total = perftOf(*b, c, t.depth, &divide);
        EXPECT_EQ(total, c.counts[t.depth - 1]) << c.id;
        ASSERT_EQ(divide.count, t.rootMoves) << c.id;
        uint64_t sum = 0;
        std::set<Move> seen;
        for (int i = 0; i < divide.count; ++i) {
            sum += divide.leaves[i];
            EXPECT_TRUE(seen.insert(divide.moves[i]).second) << c.id;
            // Each root move's count is the count one level down from the position after it.
            setupFromFen(*b, c.fen.c_str());
            buildEvalTable(*b, testEvaluator());
            makeMove(*b, testEvaluator().table, divide.moves[i]);
            EXPECT_EQ(perft(*b, t.depth - 1, static_cast<Side>(-b->sideToMove)), divide.leaves[i])
                << c.id << " root move " << i;
        }
        EXPECT_EQ(sum, total) << c.id;
    }
}

TEST(Perft, StartPositionRootMovesInGenerationOrder) {
    auto b = newBoard();
    PerftDivide divide;
    EXPECT_EQ(perft(*b, 1, WHITE, &divide), 20u);
    ASSERT_EQ(divide.count, 20);
    // Double pushes a2-a4 ... h2-h4 first, then the single pushes, then the knights.
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(divide.moves[f], makeMoveWord(8 + f, 24 + f, PAWN, 0));
        EXPECT_EQ(divide.moves[8 + f], makeMoveWord(8 + f, 16 + f, PAWN, 0));
    }
    EXPECT_EQ(divide.moves[16], makeMoveWord(B1, 16, KNIGHT, 0));
    EXPECT_EQ(divide.moves[19], makeMoveWord(G1, 23, KNIGHT, 0));
}

TEST(DeepPerft, PublishedCountsBelowOneBillionLeaves) {
    checkCounts(perftFile(), DEEP_LEAVES, 5);
}

}  // namespace
