// Check evasions: the binding order, double checks, pins, promotions and en passant as
// answers, the fatal check count, and the cross-check against the full generator in every
// checked position of the published perft trees to depth 3; the check and legality answers
// for quiet moves decided without playing them, against playing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "eval/eval.h"
#include "generate_support.h"
#include "search/search.h"

namespace {

using Texts = std::vector<std::string>;

std::vector<Move> evasions(Position& b, Side side, int checks, int at = 0) {
    testStack().checkCount[1] = static_cast<int8_t>(checks);
    openSegment(at);
    checkEvasions(b, testStack(), side, 1);
    return segment();
}
std::vector<Move> evasions(Position& b, Side side) {
    return evasions(b, side, countCheckers(b, side));
}

TEST(Evasions, KingStepsRefuseTheSquareBehindTheKing) {
    auto b = newBoard("k3r3/8/8/8/4K3/8/8/8 w");
    EXPECT_EQ(texts(evasions(*b, WHITE)), (Texts{"e4d3", "e4f3", "e4d4", "e4f4", "e4d5", "e4f5"}));
    EXPECT_EQ(segmentScores(), (std::vector<int>(6, -6)));
}

TEST(Evasions, OrderKingPiecesThenPawnCapturesDoublesSingles) {
    // Rook a4 checks the king on h4 along the fourth rank.
    auto b = newBoard("k7/3Q4/8/8/r6K/1P1P4/2P1N3/4BR2 w");
    EXPECT_EQ(texts(evasions(*b, WHITE)),
              (Texts{"h4g3", "h4h3", "h4g5", "h4h5", "e2d4", "e2f4", "f1f4", "e1b4", "d7a4:4",
                     "d7d4", "d7g4", "b3a4:4", "c2c4", "b3b4", "d3d4"}));
}

TEST(Evasions, DoubleCheckOnlyKingSteps) {
    // Knight d3 and bishop b4 both check; the rook could take the knight but may not.
    auto b = newBoard("4k3/8/8/8/1b6/3n4/8/3RK3 w");
    ASSERT_EQ(countCheckers(*b, WHITE), 2);
    EXPECT_EQ(texts(evasions(*b, WHITE)), (Texts{"e1f1", "e1e2"}));
}

TEST(Evasions, KnightAndPawnCheckersAreOnlyTakenOrAvoided) {
    auto b = newBoard("4k3/8/8/8/8/3n4/2P1P3/3RK3 w");
    EXPECT_EQ(texts(evasions(*b, WHITE)), (Texts{"e1f1", "e1d2", "d1d3:2", "e2d3:2", "c2d3:2"}));
    // A pawn's check does not reach past the king: stepping straight away from it (f3) is fine.
    auto c = newBoard("4k3/8/8/3p4/4K3/8/8/8 w");
    EXPECT_EQ(texts(evasions(*c, WHITE)),
              (Texts{"e4d3", "e4e3", "e4f3", "e4d4", "e4f4", "e4d5:1", "e4e5", "e4f5"}));
}

TEST(Evasions, PinnedPiecesDoNotInterpose) {
    struct Case {
        const char* fen;
        bool knightBlocks;
    } cases[] = {
        {"4r1k1/8/8/8/1b6/8/4N3/4K3 w", false},   // rook e8 pins the knight
        {"4b1k1/8/8/8/1b6/8/4N3/4K3 w", true},    // a bishop on e8 does not pin on the file
        {"4r1k1/8/8/8/1b6/4P3/4N3/4K3 w", true},  // the pawn on e3 shields the knight
        {"6k1/8/8/8/1b6/8/4N3/4K3 w", true},
    };
    for (const Case& c : cases) {
        auto b = newBoard(c.fen);
        const Texts moves = texts(evasions(*b, WHITE));
        EXPECT_EQ(std::count(moves.begin(), moves.end(), "e2c3"), c.knightBlocks ? 1 : 0) << c.fen;
        EXPECT_EQ(isPinned(*b, sq("e2"), WHITE), !c.knightBlocks) << c.fen;
    }
}

TEST(Evasions, PromotionsInterpose) {
    auto b = newBoard("r6K/3P4/8/8/8/8/8/k7 w");
    EXPECT_EQ(texts(evasions(*b, WHITE)),
              (Texts{"h8g7", "h8h7", "d7d8q", "d7d8r", "d7d8n", "d7d8b"}));
    EXPECT_EQ(segmentScores(), (std::vector<int>{-6, -6, -1, -1, -1, -1}));
}

TEST(Evasions, EnPassantTakesOnlyTheCheckingPawn) {
    // e7-e5 has just checked the king on d4.
    auto b = newBoard("4k3/8/8/3Pp3/3K4/8/8/8 w");
    b->epSquare = sq("e6");
    EXPECT_EQ(texts(evasions(*b, WHITE)),
              (Texts{"d4c3", "d4d3", "d4e3", "d4c4", "d4e4", "d4c5", "d4e5:1", "d5e6"}));
    // Black mirror: c2-c4 has just checked the king on d5.
    auto c = newBoard("8/8/8/3k4/2Pp4/8/8/4K3 b");
    c->epSquare = sq("c3");
    const Texts black = texts(evasions(*c, BLACK));
    EXPECT_EQ(black.back(), "d4c3");
    // c7-c5 made en passant possible, but the check comes from the rook.
    auto d = newBoard("4k3/8/8/2pP4/8/8/8/r3K3 w");
    d->epSquare = sq("c6");
    EXPECT_EQ(texts(evasions(*d, WHITE)), (Texts{"e1d2", "e1e2", "e1f2"}));
}

TEST(Evasions, CheckCountOutsideOneToTwoIsFatal) {
    for (int count : {0, 3}) {
        auto b = newBoard("k3r3/8/8/8/4K3/8/8/8 w");
        EXPECT_EXIT(
            {
                dup2(2, 1);
                evasions(*b, WHITE, count);
            },
            testing::ExitedWithCode(1),
            "^checkEvasions error - more then 2 checks or not in check\n$")
            << count;
    }
}

TEST(Evasions, SetUpOdditiesStayInBounds) {
    // No white king at all: nothing to answer.
    auto b = newBoard("k3r3/8/8/8/8/8/8/7R w");
    EXPECT_TRUE(evasions(*b, WHITE, 1).empty());
    // A king that "checks" the other king is never captured, by the king or anything else.
    auto c = newBoard("8/8/8/4k3/4K3/8/8/8 w");
    ASSERT_EQ(countCheckers(*c, WHITE), 1);
    testing::internal::CaptureStdout();
    const std::vector<Move> moves = evasions(*c, WHITE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (Move m : moves) EXPECT_NE(moveY(m), sq("e5")) << moveText(m);
    // A nearly full stack is never written past its end.
    auto d = newBoard("k7/3Q4/8/8/r6K/1P1P4/2P1N3/4BR2 w");
    EXPECT_EQ(texts(evasions(*d, WHITE, 1, MOVE_STACK_SIZE - 2)), (Texts{"h4g3", "h4h3"}));
    EXPECT_EQ(testStack().moveList.count, MOVE_STACK_SIZE);
}

TEST(Evasions, SquaresBetween) {
    initTables();
    EXPECT_EQ(squaresBetween(8, sq("e8"), sq("e1")),
              squareSet({"e2", "e3", "e4", "e5", "e6", "e7", "e8"}));
    EXPECT_EQ(squaresBetween(-9, sq("a1"), sq("h8")),
              squareSet({"a1", "b2", "c3", "d4", "e5", "f6", "g7"}));
    EXPECT_EQ(squaresBetween(1, sq("b1"), sq("a1")), squareSet({"b1"}));
    EXPECT_EQ(squaresBetween(0, sq("e8"), sq("e1")), 0u);
    EXPECT_EQ(squaresBetween(2, sq("e8"), sq("e1")), 0u);
}

// The legal moves among candidates: made, kept when the mover's king is safe, taken back.
std::vector<Move> legal(Position& b, Side side, const std::vector<Move>& candidates) {
    StateSnapshot snapshot(b);
    snapshot.save();
    std::vector<Move> out;
    for (Move m : candidates) {
        makeMove(b, testEvaluator().table, m);
        if (!inCheck(b, side)) out.push_back(m);
        snapshot.restore();
        unmakeMove(b, m);
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct Walk {
    Position& b;
    std::string fen;
    uint64_t leaves = 0;
    int checked = 0;

    // Walks with the full generator everywhere; in check, compares with the evasions.
    void run(int depth, Side side, int ply) {
        const int checks = countCheckers(b, side);
        std::vector<Move> moves;
        if (checks > 0 || depth > 0) moves = legal(b, side, bothPasses(b, side));
        if (checks > 0) {
            ++checked;
            const std::vector<Move> raw = evasions(b, side, checks);
            EXPECT_EQ(std::set<Move>(raw.begin(), raw.end()).size(), raw.size()) << fen;
            const std::vector<Move> answers = legal(b, side, raw);
            if (answers != moves)
                ADD_FAILURE() << fen << " ply " << ply << ": evasions "
                              << testing::PrintToString(texts(answers)) << ", generator "
                              << testing::PrintToString(texts(moves));
        }
        if (depth == 0) {
            ++leaves;
            return;
        }
        StateSnapshot snapshot(b);
        snapshot.save();
        for (Move m : moves) {
            makeMove(b, testEvaluator().table, m);
            run(depth - 1, static_cast<Side>(-side), ply + 1);
            snapshot.restore();
            unmakeMove(b, m);
        }
    }
};

uint64_t publishedCount(const std::string& line, int depth) {
    const std::string key = "D" + std::to_string(depth) + " ";
    const std::string::size_type at = line.find(key);
    return at == std::string::npos ? 0 : std::stoull(line.substr(at + key.size()));
}

TEST(Evasions, SameLegalMovesAsTheFullGeneratorInEveryCheckToDepthThree) {
    auto b = newBoard();
    int positions = 0;
    for (const std::string& line : dataLines(perftFile())) {
        if (line.empty()) continue;
        ++positions;
        setupFromFen(*b, line.c_str());
        buildEvalTable(*b, testEvaluator());
        Walk walk{*b, line.substr(0, line.find(" D1"))};
        walk.run(3, b->sideToMove, 1);
        // The walk itself follows the full generator: its leaves are the published count.
        EXPECT_EQ(walk.leaves, publishedCount(line, 3)) << walk.fen;
        EXPECT_GT(walk.checked, 0) << walk.fen;
    }
    EXPECT_EQ(positions, 6);
}

TEST(Evasions, SameLegalMovesAsTheFullGeneratorInTheWinAtChessTreesToDepthTwo) {
    auto b = newBoard();
    int checked = 0;
    for (const std::string& fen : epdPositions(wacFile())) {
        setupFromFen(*b, fen.c_str());
        buildEvalTable(*b, testEvaluator());
        Walk walk{*b, fen};
        walk.run(2, b->sideToMove, 1);
        checked += walk.checked;
    }
    EXPECT_GT(checked, 10000) << checked;
}

// Every quiet move of a piece other than the king, in every position of the perft trees to
// depth 2 and of the Win At Chess records where the mover is not in check: whether it checks
// and whether it is legal, decided on the board as it stands, agree with playing it.
TEST(Evasions, QuietMoveChecksAndLegalityAgreeWithPlayingTheMove) {
    auto b = newBoard();
    int checks = 0, illegal = 0, moves = 0;
    const auto compare = [&](const std::string& fen) {
        const Side side = b->sideToMove;
        if (countCheckers(*b, side) > 0) return;
        StateSnapshot snapshot(*b);
        snapshot.save();
        for (Move m : bothPasses(*b, side)) {
            const bool quiet = moveBy(m) == 0 && movePromotion(m) == 0 &&
                               !(moveBx(m) == PAWN && fileOf(moveX(m)) != fileOf(moveY(m)));
            if (!quiet || moveBx(m) == KING) continue;
            const bool checksBefore =
                quietMoveChecks(*b, m, side, lineBlockers(*b, static_cast<Side>(-side)));
            const bool legalBefore = quietMoveLegal(*b, m, side, lineBlockers(*b, side));
            makeMove(*b, testEvaluator().table, m);
            const bool legalAfter = !inCheck(*b, side);
            const bool checksAfter = inCheck(*b, static_cast<Side>(-side));
            snapshot.restore();
            unmakeMove(*b, m);
            EXPECT_EQ(legalBefore, legalAfter) << fen << " " << moveText(m);
            if (legalAfter) {
                EXPECT_EQ(checksBefore, checksAfter) << fen << " " << moveText(m);
            }
            checks += legalAfter && checksAfter;
            illegal += !legalAfter;
            ++moves;
        }
    };
    for (const std::string& line : dataLines(perftFile())) {
        if (line.empty()) continue;
        const std::string fen = line.substr(0, line.find(" D1"));
        setupFromFen(*b, line.c_str());
        buildEvalTable(*b, testEvaluator());
        const Side side = b->sideToMove;
        compare(fen);
        StateSnapshot root(*b);
        root.save();
        for (Move m : legal(*b, side, bothPasses(*b, side))) {
            makeMove(*b, testEvaluator().table, m);
            b->sideToMove = static_cast<Side>(-side);
            compare(fen + " " + moveText(m));
            StateSnapshot child(*b);
            child.save();
            for (Move n : legal(*b, b->sideToMove, bothPasses(*b, b->sideToMove))) {
                makeMove(*b, testEvaluator().table, n);
                b->sideToMove = side;
                compare(fen + " " + moveText(m) + " " + moveText(n));
                b->sideToMove = static_cast<Side>(-side);
                child.restore();
                unmakeMove(*b, n);
            }
            b->sideToMove = side;
            root.restore();
            unmakeMove(*b, m);
        }
    }
    for (const std::string& fen : epdPositions(wacFile())) {
        setupFromFen(*b, fen.c_str());
        buildEvalTable(*b, testEvaluator());
        compare(fen);
    }
    // The trees hold discovered and direct checks and pinned pieces in numbers.
    EXPECT_GT(checks, 1000) << checks;
    EXPECT_GT(illegal, 100) << illegal;
    EXPECT_GT(moves, 100000) << moves;
}

}  // namespace
