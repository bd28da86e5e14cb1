// The pseudo-legal generator: binding order and scores, promotions, en passant, pushes,
// castling, the set-up oddities it must survive, and the duplicate-free fast path.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "generate_support.h"
#include "perft_support.h"

namespace {

using Texts = std::vector<std::string>;

// Keeps the order of its input, which the tests rely on when they compare the filtered list with
// an expected sequence. The predicate is a plain function pointer, so a lambda passed here must
// not capture anything.
std::vector<Move> only(const std::vector<Move>& moves, bool (*keep)(Move)) {
    std::vector<Move> out;
    for (Move m : moves)
        if (keep(m)) out.push_back(m);
    return out;
}

TEST(Generate, StartPositionQuietPassInOrder) {
    auto b = newBoard();
    const std::vector<Move> quiet = pass(*b, WHITE, 0);
    const Texts expected = {"a2a4", "b2b4", "c2c4", "d2d4", "e2e4", "f2f4", "g2g4",
                            "h2h4", "a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3",
                            "g2g3", "h2h3", "b1a3", "b1c3", "g1f3", "g1h3"};
    EXPECT_EQ(texts(quiet), expected);
    const std::vector<int> scores = segmentScores();
    for (size_t i = 0; i < scores.size(); ++i) EXPECT_EQ(scores[i], i < 16 ? -1 : -2) << i;
    EXPECT_TRUE(pass(*b, WHITE, 1).empty());
    // Black mirrors it, ascending to-square.
    const Texts black = {"a7a5", "b7b5", "c7c5", "d7d5", "e7e5", "f7f5", "g7g5",
                         "h7h5", "a7a6", "b7b6", "c7c6", "d7d6", "e7e6", "f7f6",
                         "g7g6", "h7h6", "b8a6", "b8c6", "g8f6", "g8h6"};
    EXPECT_EQ(texts(pass(*b, BLACK, 0)), black);
}

TEST(Generate, PromotionsQueenRookKnightBishop) {
    auto b = newBoard("r6k/1P6/8/8/8/8/8/7K w");
    EXPECT_EQ(texts(pass(*b, WHITE, 0)),
              (Texts{"b7a8q:4", "b7a8r:4", "b7a8n:4", "b7a8b:4", "b7b8q", "b7b8r", "b7b8n", "b7b8b",
                     "h1g1", "h1g2", "h1h2"}));
    EXPECT_EQ(segmentScores(), (std::vector<int>{499, 499, 499, 499, -1, -1, -1, -1, -6, -6, -6}));
    EXPECT_EQ(texts(pass(*b, WHITE, 1)), (Texts{"b7a8q:4", "b7a8r:4", "b7a8n:4", "b7a8b:4"}));
    // The second pass into the same segment adds nothing new.
    EXPECT_EQ(bothPasses(*b, WHITE), pass(*b, WHITE, 0));

    auto c = newBoard("7k/8/8/8/8/8/6p1/K6R b");
    EXPECT_EQ(
        texts(only(pass(*c, BLACK, 0), [](Move m) { return moveBx(m) == PAWN; })),
        (Texts{"g2h1q:4", "g2h1r:4", "g2h1n:4", "g2h1b:4", "g2g1q", "g2g1r", "g2g1n", "g2g1b"}));
}

TEST(Generate, PawnCapturesBySevenThenByNine) {
    // With a1 as square 0, c4 is 26 and b5 is 33, a step of 7, while d5 is 35, a step of 9. The
    // steps of 7 are listed for both pawns before the first step of 9, so the pawns alternate
    // instead of each finishing its captures in turn. Black does the same with -7 and -9.
    auto b = newBoard("4k3/8/8/1n1b1r2/2P1P3/8/8/4K3 w");
    EXPECT_EQ(texts(only(pass(*b, WHITE, 1), [](Move m) { return moveBx(m) == PAWN; })),
              (Texts{"c4b5:2", "e4d5:3", "c4d5:3", "e4f5:4"}));
    auto c = newBoard("4k3/8/8/2p1p3/1N1B1R2/8/8/4K3 b");
    EXPECT_EQ(texts(only(pass(*c, BLACK, 1), [](Move m) { return moveBx(m) == PAWN; })),
              (Texts{"c5d4:3", "e5f4:4", "c5b4:2", "e5d4:3"}));
}

TEST(Generate, KindsInOrderPawnsKnightsRooksBishopsQueensKing) {
    // Every kind has quiet moves and a capture; d5 has just made its double step.
    auto b = newBoard("4k3/8/8/3pP3/nq6/2n1b3/1N1P1B2/R2QKn2 w");
    b->epSquare = sq("d6");
    EXPECT_EQ(texts(pass(*b, WHITE, 0)),
              (Texts{"d2c3:2", "d2e3:3", "d2d4", "d2d3", "e5e6", "e5d6", "b2d3", "b2c4",
                     "a1b1",   "a1c1",   "a1a2", "a1a3", "f2g1", "f2g3", "f2h4", "d1b1",
                     "d1c1",   "d1c2",   "d1e2", "d1b3", "d1f3", "d1g4", "d1h5", "e1e2"}));
    EXPECT_EQ(texts(pass(*b, WHITE, 1)),
              (Texts{"d2c3:2", "d2e3:3", "b2a4:2", "a1a4:2", "f2e3:3", "d1a4:2", "e1f1:2"}));
    EXPECT_EQ(segmentScores(), (std::vector<int>{299, 299, 298, 296, 297, 295, 294}));
}

struct EpCase {
    const char* fen;
    const char* ep;
    Side side;
    Texts expected;
};

TEST(Generate, EnPassantOnlyFromTheAdjacentFiles) {
    // In the edge-file cases the distant pawn guards against wrapping round the board. h6 is
    // square 47, and a pawn on a6, square 40, would reach it with a step of 7. Likewise h4 (31)
    // plus 9 gives a6 (40), h3 (23) minus 7 gives a3 (16), and a5 (32) minus 9 gives h3 (23).
    const EpCase cases[] = {
        {"4k3/8/P7/6Pp/8/8/8/4K3 w", "h6", WHITE, {"g5h6"}},
        {"4k3/8/8/pP6/7P/8/8/4K3 w", "a6", WHITE, {"b5a6"}},
        {"4k3/8/8/3pP3/8/8/8/4K3 w", "d6", WHITE, {"e5d6"}},
        {"4k3/8/8/2PpP3/8/8/8/4K3 w", "d6", WHITE, {"e5d6", "c5d6"}},
        {"4k3/8/8/8/Pp6/7p/8/4K3 b", "a3", BLACK, {"b4a3"}},
        {"4k3/8/8/p7/6pP/8/8/4K3 b", "h3", BLACK, {"g4h3"}},
        {"4k3/8/8/8/2pPp3/8/8/4K3 b", "d3", BLACK, {"c4d3", "e4d3"}},
        // The square must lie on the sixth rank for white, the third for black.
        {"4k3/8/8/8/2pPp3/8/8/4K3 w", "d3", WHITE, {}},
    };
    for (const EpCase& c : cases) {
        auto b = newBoard(c.fen);
        b->epSquare = sq(c.ep);
        const int ep = sq(c.ep);
        std::vector<Move> found;
        for (Move m : pass(*b, c.side, 0))
            if (moveY(m) == ep) found.push_back(m);
        EXPECT_EQ(texts(found), c.expected) << c.fen << " " << c.ep;
        // An en passant move carries 0 as its captured piece, so by moveBy it counts as a
        // non-capture, and the capture pass must not list it.
        for (Move m : found) EXPECT_EQ(moveBy(m), 0);
        for (Move m : pass(*b, c.side, 1)) EXPECT_NE(moveY(m), ep) << c.fen;
    }
}

TEST(Generate, BlockedPawnsDoNotPush) {
    // d2: d3 free, d4 taken, so only the single push; e2 is blocked on e3.
    auto b = newBoard("4k3/8/8/8/3n4/4n3/3PP3/4K3 w");
    // The moveBy condition drops d2e3, a pawn capture that the quiet pass would otherwise
    // contribute to this list.
    EXPECT_EQ(
        texts(only(pass(*b, WHITE, 0), [](Move m) { return moveBx(m) == PAWN && moveBy(m) == 0; })),
        (Texts{"d2d3"}));
}

TEST(Generate, CastlingOnlyWhenAllowedAndOnlyInTheQuietPass) {
    // The FEN has no castling field, yet castling is expected with the king on e1 and the rook on
    // h1. It takes its place among the king steps by to-square, g1 before d2.
    auto b = newBoard("4k3/8/8/8/8/8/8/4K2R w");
    EXPECT_EQ(texts(only(pass(*b, WHITE, 0), [](Move m) { return moveBx(m) == KING; })),
              (Texts{"e1d1", "e1f1", "e1g1", "e1d2", "e1e2", "e1f2"}));
    EXPECT_TRUE(pass(*b, WHITE, 1).empty());
    // f1 attacked: no castling, the king still steps.
    auto c = newBoard("4kr2/8/8/8/8/8/8/4K2R w");
    for (Move m : pass(*c, WHITE, 0)) EXPECT_NE(moveText(m), "e1g1");
    // Black, queen side, among the king steps in ascending order.
    auto d = newBoard("r3k3/8/8/8/8/8/8/4K3 b");
    EXPECT_EQ(texts(only(pass(*d, BLACK, 0), [](Move m) { return moveBx(m) == KING; })),
              (Texts{"e8d7", "e8e7", "e8f7", "e8c8", "e8d8", "e8f8"}));
}

TEST(Generate, PawnOnItsLastRankHasNoMoves) {
    // A push from a8, square 56, would land on 64, and one from a1 on -8, both off the board.
    auto b = newBoard("P3k2P/8/8/8/8/8/8/p3K2p w");
    for (Side side : {WHITE, BLACK})
        for (Move m : bothPasses(*b, side)) EXPECT_NE(moveBx(m), PAWN) << moveText(m);
}

TEST(Generate, MissingKingGivesNoKingMoves) {
    auto b = newBoard("4k3/8/8/8/8/8/8/R7 w");
    for (Move m : bothPasses(*b, WHITE)) EXPECT_EQ(moveBx(m), ROOK) << moveText(m);
    // On an otherwise empty first rank and a-file the rook on a1 has 7 + 7 = 14 moves.
    EXPECT_EQ(bothPasses(*b, WHITE).size(), 14u);
}

TEST(Generate, KingIsNeverACaptureTarget) {
    // Black, not to move, is in check from a rook, a pawn and a knight.
    auto b = newBoard("R3k3/3P4/5N2/8/8/8/8/4K3 w");
    // pieceAt prints an error when asked about a king's square, so empty output shows that the
    // generator did not look up the king as a victim.
    testing::internal::CaptureStdout();
    const std::vector<Move> moves = bothPasses(*b, WHITE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(moves.empty());
    for (Move m : moves) EXPECT_NE(moveY(m), sq("e8")) << moveText(m);
}

TEST(Generate, PieceAtNamesCaptureTargets) {
    auto b = newBoard("4k3/8/8/8/8/8/1p6/RN2K2q w");
    EXPECT_EQ(pieceAt(*b, sq("e4")), 0);
    EXPECT_EQ(pieceAt(*b, sq("b2")), PAWN);
    EXPECT_EQ(pieceAt(*b, sq("b1")), KNIGHT);
    EXPECT_EQ(pieceAt(*b, sq("a1")), ROOK);
    EXPECT_EQ(pieceAt(*b, sq("h1")), QUEEN);
    testing::internal::CaptureStdout();
    // A king yields 0 just as an empty square does; the printed message is what tells the two
    // apart.
    EXPECT_EQ(pieceAt(*b, sq("e1")), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in pieceAt()");
}

// The duplicate-free fast paths give exactly the list of the scanning add: a sentinel word
// that matches nothing forces the scanning path, after it the lists must be equal.
TEST(Generate, FastPathsMatchTheScanningAdd) {
    auto b = newBoard();
    std::vector<std::string> positions = epdPositions(perftFile());
    for (const std::string& p : epdPositions(wacFile())) positions.push_back(p);
    ASSERT_EQ(positions.size(), 306u);
    const Move quietSentinel = makeMoveWord(0, 0, KNIGHT, 0);
    const Move captureSentinel = makeMoveWord(0, 0, KNIGHT, PAWN);
    for (const std::string& fen : positions) {
        setupFromFen(*b, fen.c_str());
        for (Side side : {WHITE, BLACK}) {
            const std::vector<Move> fast = bothPasses(*b, side);
            const std::vector<int> fastScores = segmentScores();
            std::set<Move> distinct(fast.begin(), fast.end());
            EXPECT_EQ(distinct.size(), fast.size()) << fen;

            openSegment();
            testStack().moveList.add(quietSentinel);
            generateMoves(*b, side, 0, testStack().moveList);
            testStack().moveList.add(captureSentinel);
            generateMoves(*b, side, 1, testStack().moveList);
            std::vector<Move> slow = segment();
            std::vector<int> slowScores = segmentScores();
            ASSERT_EQ(slow[0], quietSentinel);
            const auto mark = std::find(slow.begin(), slow.end(), captureSentinel) - slow.begin();
            slow.erase(slow.begin() + mark);
            slow.erase(slow.begin());
            slowScores.erase(slowScores.begin() + mark);
            slowScores.erase(slowScores.begin());
            EXPECT_EQ(texts(slow), texts(fast)) << fen;
            EXPECT_EQ(slowScores, fastScores) << fen;
        }
    }
}

// The capture pass and then the non-capture pass list the moves of the two usual passes,
// each once, the non-captures in the quiet pass's order.
TEST(Generate, CapturesThenNonCapturesListEveryMoveOnce) {
    auto b = newBoard();
    std::vector<std::string> positions = epdPositions(perftFile());
    for (const std::string& p : epdPositions(wacFile())) positions.push_back(p);
    for (const std::string& fen : positions) {
        setupFromFen(*b, fen.c_str());
        for (Side side : {WHITE, BLACK}) {
            const std::vector<Move> usual = bothPasses(*b, side);
            std::vector<Move> quietOrder;
            for (Move m : pass(*b, side, 0))
                if (moveBy(m) == 0) quietOrder.push_back(m);
            openSegment();
            generateMoves(*b, side, 1, testStack().moveList);
            const int captures = testStack().moveList.count;
            generateMoves(*b, side, NON_CAPTURE_PASS, testStack().moveList);
            const std::vector<Move> staged = segment();
            EXPECT_EQ(std::set<Move>(staged.begin(), staged.end()).size(), staged.size()) << fen;
            EXPECT_EQ(std::set<Move>(staged.begin(), staged.end()),
                      std::set<Move>(usual.begin(), usual.end()))
                << fen;
            for (int i = 0; i < captures; ++i) EXPECT_NE(moveBy(staged[i]), 0) << fen;
            EXPECT_EQ(std::vector<Move>(staged.begin() + captures, staged.end()), quietOrder)
                << fen;
        }
    }
}

TEST(Generate, CapturePassSkipsAHashMoveAlreadyListed) {
    auto b = newBoard("4k3/8/8/3p4/8/2N5/8/4K3 w");
    const Move hashMove = makeMoveWord(sq("c3"), sq("d5"), KNIGHT, PAWN);
    openSegment();
    testStack().moveList.add(hashMove);
    generateMoves(*b, WHITE, 1, testStack().moveList);
    EXPECT_EQ(segment(), std::vector<Move>{hashMove});
}

TEST(Generate, FullStackRefusesFurtherMoves) {
    auto b = newBoard();
    MoveList& list = testStack().moveList;
    openSegment(MOVE_STACK_SIZE - 3);
    generateMoves(*b, WHITE, 0, list);
    EXPECT_EQ(list.count, MOVE_STACK_SIZE);
    EXPECT_EQ(texts(segment()), (Texts{"a2a4", "b2b4", "c2c4"}));
    // The scanning path, into a segment that already holds a word.
    openSegment(MOVE_STACK_SIZE - 2);
    list.add(makeMoveWord(0, 0, KNIGHT, 0));
    generateMoves(*b, WHITE, 0, list);
    generateMoves(*b, WHITE, 1, list);
    EXPECT_EQ(list.count, MOVE_STACK_SIZE);
    EXPECT_EQ(texts(segment()), (Texts{"a1a1", "a2a4"}));
}

// The words isPseudoLegal accepts in a position are exactly the ones the generator lists:
// every mover type, to-square, captured type and promotion piece from every square of the
// side's pieces, in the published perft positions and the odd ones, and in every position one
// legal move on (castling rights given up, en-passant squares with and without a pawn to take).
void expectPseudoLegalAsGenerated(Position& b, Side side, const std::string& where) {
    const std::vector<Move> listed = bothPasses(b, side);
    const std::set<Move> generated(listed.begin(), listed.end());
    int wrong = 0;
    for (Bitboard own = side == WHITE ? b.whitePieces : b.blackPieces; own;) {
        const int from = popLowest(own);
        for (int mover = PAWN; mover <= KING; ++mover)
            for (int to = 0; to < 64; ++to)
                for (int captured = 0; captured < 8; ++captured)
                    for (int promotion = 0; promotion < 8; ++promotion) {
                        const Move m = makeMoveWord(from, to, mover, captured, promotion);
                        if (isPseudoLegal(b, m, side) == (generated.count(m) != 0)) continue;
                        if (++wrong <= 5)
                            ADD_FAILURE() << where << ": " << moveText(m)
                                          << (generated.count(m) ? " refused" : " accepted");
                    }
    }
    for (Move m : listed) EXPECT_FALSE(isPseudoLegal(b, m | 1u << 21, side)) << where;
}

TEST(PseudoLegal, AcceptsExactlyTheGeneratedWords) {
    std::vector<PerftCase> cases = readPerftCases(perftFile());
    for (const PerftCase& c : readPerftCases(std::string(KESTRAVA_TEST_DATA) + "/perft_edge.epd"))
        cases.push_back(c);
    ASSERT_GT(cases.size(), 6u);
    for (const PerftCase& c : cases) {
        auto b = newBoard(c.fen.c_str());
        const Side side = b->sideToMove;
        expectPseudoLegalAsGenerated(*b, side, c.id);
        LegalMoves legal;
        generateLegalMoves(*b, side, legal);
        StateSnapshot snapshot(*b);
        snapshot.save();
        for (int i = 0; i < legal.count; ++i) {
            makeMove(*b, unscored, legal.moves[i]);
            expectPseudoLegalAsGenerated(*b, static_cast<Side>(-side),
                                         c.id + " after " + moveText(legal.moves[i]));
            snapshot.restore();
            unmakeMove(*b, legal.moves[i]);
        }
    }
}

// Counts from published move lists; the queen-ringed board (another program counts 263) has
// more moves than any game position, and none may be lost.
TEST(LegalMoves, CountsOfPublishedAndCrowdedPositions) {
    struct Count {
        const char* fen;
        int moves;
    };
    const Count counts[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", 20},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 48},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -", 6},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 14},
        {"R6k/8/7K/8/8/8/8/8 b - -", 0},
        {"QQQQQQnk/Q4Qpp/Q5QQ/Q6Q/Q6Q/Q6Q/Q6Q/KQQQQQQQ w - -", 263},
    };
    for (const Count& c : counts) {
        auto b = newBoard(c.fen);
        // The key is compared again after generation, since finding legal moves must leave the
        // position as it was.
        const uint64_t key = b->hashKey;
        LegalMoves legal;
        generateLegalMoves(*b, b->sideToMove, legal);
        EXPECT_EQ(legal.count, c.moves) << c.fen;
        EXPECT_EQ(b->hashKey, key) << c.fen;
    }
}

}  // namespace
