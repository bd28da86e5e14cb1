// Make and take-back: every move of the published perft trees keeps the signature, score and
// occupancies equal to their from-scratch values, hashAfterMove predicts the signature, and
// snapshot restore plus unmakeMove gives back the position field for field. Then the special
// moves one by one, and the fatal reports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "attacks/attacks.h"
#include "eval/eval.h"
#include "fuzz/board_check.h"
#include "generate_support.h"
#include "movegen/makemove_inline.h"
#include "movegen/movegen.h"
#include "perft_support.h"
#include "search/search.h"
#include "support.h"

namespace {

int sq(const char* name) {
    return (name[0] - 'a') + 8 * (name[1] - '1');
}

// Walks the tree the way the search generates it and checks every move made, legal or not.
// Returns the legal leaves; the first broken move is reported with its position.
uint64_t walk(Position& b, int depth, int ply, Side side, const std::string& where, bool& failed) {
    MoveList& list = testStack().moveList;
    const int first = testStack().listEnd[ply - 1];
    testStack().checkCount[ply] = static_cast<int8_t>(countCheckers(b, side));
    generateNodeMoves(b, testStack(), side, ply);
    const int last = testStack().listEnd[ply];
    StateSnapshot snapshot(b);
    snapshot.save();
    uint64_t leaves = 0;
    for (int i = first; i < last && !failed; ++i) {
        const Move m = list.moves[i];
        const Position before = b;
        hashAfterMove(b, m);
        const uint64_t predicted = b.hashKey;
        snapshot.restoreHashKey();
        auto at = [&] {
            return where + " ply " + std::to_string(ply) + " move " + std::to_string(moveX(m)) +
                   "-" + std::to_string(moveY(m)) + " word " + std::to_string(m);
        };
        if (!samePosition(b, before)) {
            ADD_FAILURE() << "hashAfterMove changed more than the signature at " << at();
            failed = true;
        }
        makeMove(b, testEvaluator().table, m);
        std::string errors = boardFault(b, static_cast<Side>(-side), &testEvaluator().table);
        if (predicted != b.hashKey) errors += " hashAfterMove predicted another signature";
        if (!errors.empty()) {
            ADD_FAILURE() << errors << " at " << at();
            failed = true;
        }
        if (!inCheck(b, side))
            leaves += depth == 1
                          ? 1
                          : walk(b, depth - 1, ply + 1, static_cast<Side>(-side), where, failed);
        snapshot.restore();
        unmakeMove(b, m);
        if (!samePosition(b, before)) {
            ADD_FAILURE() << "take-back differs at " << at();
            failed = true;
        }
    }
    return leaves;
}

TEST(MakeMove, EveryMoveOfThePublishedTreesToDepthThree) {
    auto b = newBoard();
    const std::vector<PerftCase> cases = readPerftCases(perftFile());
    ASSERT_EQ(cases.size(), 6u);
    for (const PerftCase& c : cases) {
        setupFromFen(*b, c.fen.c_str());
        buildEvalTable(*b, testEvaluator());
        testStack().listEnd[0] = 0;
        bool failed = false;
        const uint64_t leaves = walk(*b, 3, 1, b->sideToMove, c.id, failed);
        ASSERT_FALSE(failed) << c.id;
        EXPECT_EQ(leaves, c.counts[2]) << c.id;
    }
}

// A board with its table built, and one move made and checked the way the walk checks it.
struct Played {
    std::unique_ptr<Position> board;
    Position before;
    StateSnapshot snapshot;
    Move move;
    int scoreChange;

    Played(const char* fen, Move m)
        : board(newBoard(fen)), before(built(*board)), snapshot(*board), move(m) {
        snapshot.save();
        // The move flips whichever side key the signature carried.
        const Side next = before.hashKey == computeHashKey(*board, WHITE) ? BLACK : WHITE;
        hashAfterMove(*board, m);
        const uint64_t predicted = board->hashKey;
        snapshot.restoreHashKey();
        makeMove(*board, testEvaluator().table, m);
        EXPECT_EQ(boardFault(*board, next, &testEvaluator().table), "") << fen;
        EXPECT_EQ(predicted, board->hashKey) << fen;
        scoreChange = board->score - before.score;
    }
    static Position built(Position& b) {
        buildEvalTable(b, testEvaluator());
        return b;
    }
    // Snapshot restore and unmakeMove give back every field.
    void expectTakeBack() {
        snapshot.restore();
        unmakeMove(*board, move);
        EXPECT_TRUE(samePosition(*board, before));
    }
    int pieceAt(const char* s) const { return board->pieceCodeAt(sq(s)); }
    int value(int colour, int type, const char* s) const {
        return testEvaluator().table[colour][type][sq(s)];
    }
};

TEST(MakeMove, CastlingMovesTheRookAndDropsBothRights) {
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        const char* rookFrom;
        const char* rookTo;
        uint8_t flagsAfter;
    };
    const char* both = "r3k2r/8/8/8/8/8/8/R3K2R";
    for (const Case& c :
         {Case{"w", "e1", "g1", "h1", "f1", 12}, Case{"w", "e1", "c1", "a1", "d1", 12},
          Case{"b", "e8", "g8", "h8", "f8", 3}, Case{"b", "e8", "c8", "a8", "d8", 3}}) {
        const std::string fen = std::string(both) + " " + c.fen;
        Played p(fen.c_str(), makeMoveWord(sq(c.from), sq(c.to), KING, 0));
        const int colour = c.fen[0] == 'w' ? 0 : 1;
        const int rook = ROOK + colour * BLACK_OFFSET;
        EXPECT_EQ(p.before.castleFlags, 15);
        EXPECT_EQ(p.board->castleFlags, c.flagsAfter) << c.to;
        EXPECT_EQ(p.pieceAt(c.rookTo), rook) << c.to;
        EXPECT_EQ(p.pieceAt(c.rookFrom), 0) << c.to;
        EXPECT_EQ(p.pieceAt(c.to), KING + colour * BLACK_OFFSET) << c.to;
        // The king's and the rook's table values change.
        const int change = p.value(colour, KING, c.to) - p.value(colour, KING, c.from) +
                           p.value(colour, ROOK, c.rookTo) - p.value(colour, ROOK, c.rookFrom);
        EXPECT_EQ(p.scoreChange, colour == 0 ? change : -change) << c.to;
        p.expectTakeBack();
    }
}

TEST(MakeMove, DoubleStepSetsTheEnPassantSquareForOneMove) {
    auto b = newBoard();
    buildEvalTable(*b, testEvaluator());
    makeMove(*b, testEvaluator().table, makeMoveWord(sq("e2"), sq("e4"), PAWN, 0));
    EXPECT_EQ(b->epSquare, 20);
    makeMove(*b, testEvaluator().table, makeMoveWord(sq("d7"), sq("d5"), PAWN, 0));
    EXPECT_EQ(b->epSquare, sq("d6"));
    makeMove(*b, testEvaluator().table, makeMoveWord(sq("g1"), sq("f3"), KNIGHT, 0));
    EXPECT_EQ(b->epSquare, 0);
    makeMove(*b, testEvaluator().table, makeMoveWord(sq("d5"), sq("d4"), PAWN, 0));
    EXPECT_EQ(b->epSquare, 0);
}

// A move's signature, as makeMove keeps it and as signatureAfter (through hashAfterMove)
// predicts it, is that of the position it reaches set up from its FEN: the rights a king or
// rook move or a rook capture gives up leave it, and an en-passant square takes part only
// where a pawn stands beside the one that stepped, ready to take.
TEST(MakeMove, SignatureAfterEachKindOfMoveIsThatOfThePositionReached) {
    struct Case {
        const char* fen;
        const char* move;  // from, to and a promotion letter
        const char* reached;
    };
    const Case cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1g1", "r3k2r/8/8/8/8/8/8/R4RK1 b kq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1c1", "r3k2r/8/8/8/8/8/8/2KR3R b kq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8g8", "r4rk1/8/8/8/8/8/8/R3K2R w KQ -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "e8c8", "2kr3r/8/8/8/8/8/8/R3K2R w KQ -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "h1h2", "r3k2r/8/8/8/8/8/7R/R3K3 b Qkq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "a8a7", "4k2r/r7/8/8/8/8/8/R3K2R w KQk -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "e1f1", "r3k2r/8/8/8/8/8/8/R4K1R b kq -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", "a1a8", "R3k2r/8/8/8/8/8/8/4K2R b Kk -"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", "h8h1", "r3k3/8/8/8/8/8/8/R3K2r w Qq -"},
        {"r3k2r/1P6/8/8/8/8/8/4K3 w kq -", "b7a8q", "Q3k2r/8/8/8/8/8/8/4K3 b k -"},
        {"4k3/1P6/8/8/8/8/8/4K3 w - -", "b7b8n", "1N2k3/8/8/8/8/8/8/4K3 b - -"},
        {"4k3/8/8/8/3p4/8/4P3/4K3 w - -", "e2e4", "4k3/8/8/8/3pP3/8/8/4K3 b - e3"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - -", "e2e4", "4k3/8/8/8/4P3/8/8/4K3 b - -"},
        {"4k3/8/8/8/1p6/8/P7/4K3 w - -", "a2a4", "4k3/8/8/8/Pp6/8/8/4K3 b - a3"},
        {"4k3/8/8/8/p7/8/7P/4K3 w - -", "h2h4", "4k3/8/8/8/p6P/8/8/4K3 b - -"},
        {"4k3/3p4/8/4P3/8/8/8/4K3 b - -", "d7d5", "4k3/8/8/3pP3/8/8/8/4K3 w - d6"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e5d6", "4k3/8/3P4/8/8/8/8/4K3 b - -"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", "e1d1", "4k3/8/8/3pP3/8/8/8/3K4 b - -"},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3", "d4e3", "4k3/8/8/8/8/4p3/8/4K3 w - -"},
    };
    for (const Case& c : cases) {
        auto b = newBoard(c.fen);
        const Side side = b->sideToMove;
        const int from = sq(c.move), to = sq(c.move + 2);
        const int promotion = c.move[4] == 'q' ? QUEEN : c.move[4] == 'n' ? KNIGHT : 0;
        const Move m = makeMoveWord(from, to, b->pieceTypeAt(from), b->pieceTypeAt(to), promotion);
        const uint64_t predicted = side == WHITE ? signatureAfter<WHITE>(*b, b->hashKey, m)
                                                 : signatureAfter<BLACK>(*b, b->hashKey, m);
        makeMove(*b, unscored, m);
        auto reached = newBoard(c.reached);
        EXPECT_EQ(b->hashKey, reached->hashKey) << c.fen << " " << c.move;
        EXPECT_EQ(predicted, reached->hashKey) << c.fen << " " << c.move;
        EXPECT_EQ(b->castleFlags, reached->castleFlags) << c.fen << " " << c.move;
        EXPECT_EQ(positionFault(*b, reached->sideToMove), nullptr) << c.fen << " " << c.move;
    }
}

TEST(MakeMove, EnPassantRemovesThePawnBehindAndTakeBackRestoresIt) {
    struct Case {
        const char* fen;
        const char* doubleFrom;
        const char* doubleTo;
        const char* from;
        const char* to;
    };
    for (const Case& c : {Case{"4k3/3p4/8/4P3/8/8/8/4K3 b", "d7", "d5", "e5", "d6"},
                          Case{"4k3/8/8/8/3p4/8/4P3/4K3 w", "e2", "e4", "d4", "e3"}}) {
        auto b = newBoard(c.fen);
        buildEvalTable(*b, testEvaluator());
        makeMove(*b, testEvaluator().table,
                 makeMoveWord(sq(c.doubleFrom), sq(c.doubleTo), PAWN, 0));
        b->sideToMove = static_cast<Side>(-b->sideToMove);
        const Position before = *b;
        StateSnapshot snapshot(*b);
        snapshot.save();
        const Move ep = makeMoveWord(sq(c.from), sq(c.to), PAWN, 0);
        const Side mover = testBit(b->whitePieces, sq(c.from)) ? WHITE : BLACK;
        hashAfterMove(*b, ep);
        const uint64_t predicted = b->hashKey;
        snapshot.restoreHashKey();
        makeMove(*b, testEvaluator().table, ep);
        EXPECT_EQ(boardFault(*b, static_cast<Side>(-mover), &testEvaluator().table), "") << c.fen;
        EXPECT_EQ(predicted, b->hashKey);
        EXPECT_EQ(b->pieceCodeAt(sq(c.doubleTo)), 0) << c.fen;
        EXPECT_FALSE(testBit(b->occupied, sq(c.doubleTo)));
        EXPECT_EQ(b->pieceCodeAt(sq(c.to)), mover == WHITE ? PAWN : PAWN + BLACK_OFFSET);
        EXPECT_EQ(popCount(b->occupied), 3);
        snapshot.restore();
        unmakeMove(*b, ep);
        EXPECT_TRUE(samePosition(*b, before)) << c.fen;
    }
}

// The clock counts the plies since the last capture or pawn move; the snapshot puts it back.
TEST(MakeMove, HalfMoveClockStartsAgainOnCapturesAndPawnMoves) {
    struct Case {
        const char* fen;
        Move move;
        int clockAfter;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K1N1 w", makeMoveWord(sq("g1"), sq("f3"), KNIGHT, 0), 8},
        {"4k3/8/8/8/8/8/8/4K2R w", makeMoveWord(sq("e1"), sq("g1"), KING, 0), 8},
        {"4k3/8/8/8/8/8/8/4K3 b", makeMoveWord(sq("e8"), sq("d8"), KING, 0), 8},
        {"4k3/8/8/8/8/5p2/8/4K1N1 w", makeMoveWord(sq("g1"), sq("f3"), KNIGHT, PAWN), 0},
        {"4k3/8/8/8/8/8/4P3/4K3 w", makeMoveWord(sq("e2"), sq("e3"), PAWN, 0), 0},
        {"4k3/4p3/8/8/8/8/8/4K3 b", makeMoveWord(sq("e7"), sq("e5"), PAWN, 0), 0},
        {"k7/4P3/8/8/8/8/8/4K3 w", makeMoveWord(sq("e7"), sq("e8"), PAWN, 0, KNIGHT), 0},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", makeMoveWord(sq("e5"), sq("d6"), PAWN, 0), 0},
    };
    for (const Case& c : cases) {
        auto b = newBoard(c.fen);
        buildEvalTable(*b, testEvaluator());
        b->halfmoveClock = 7;
        const Position before = *b;
        StateSnapshot snapshot(*b);
        snapshot.save();
        makeMove(*b, testEvaluator().table, c.move);
        EXPECT_EQ(b->halfmoveClock, c.clockAfter) << c.fen;
        snapshot.restore();
        unmakeMove(*b, c.move);
        EXPECT_TRUE(samePosition(*b, before)) << c.fen;
    }
}

TEST(MakeMove, PromotionToAKnight) {
    Played white("k7/4P3/8/8/8/8/8/4K3 w", makeMoveWord(sq("e7"), sq("e8"), PAWN, 0, KNIGHT));
    EXPECT_EQ(white.pieceAt("e8"), KNIGHT);
    EXPECT_EQ(white.board->pieceBB[PAWN - 1], 0u);
    EXPECT_EQ(white.scoreChange, white.value(0, KNIGHT, "e8") - white.value(0, PAWN, "e7"));
    white.expectTakeBack();

    // A capture-promotion: black takes the rook on b1 and the rook comes back on take-back.
    Played black("4k3/8/8/8/8/8/p7/1R2K3 b", makeMoveWord(sq("a2"), sq("b1"), PAWN, ROOK, KNIGHT));
    EXPECT_EQ(black.pieceAt("b1"), KNIGHT + BLACK_OFFSET);
    EXPECT_EQ(black.board->pieceBB[PAWN - 1 + BLACK_OFFSET], 0u);
    EXPECT_EQ(black.board->pieceBB[ROOK - 1], 0u);
    EXPECT_EQ(black.scoreChange, black.value(1, PAWN, "a2") - black.value(1, KNIGHT, "b1") -
                                     black.value(0, ROOK, "b1"));
    black.expectTakeBack();
}

// A rook taken on its corner takes that corner's right, whoever takes it; the move is made
// for the colour on its from-square whatever sideToMove says (white here throughout).
TEST(MakeMove, RookCapturedOnItsCornerClearsThatRight) {
    struct Case {
        const char* from;
        const char* to;
        int mover;
        uint8_t flagsAfter;
    };
    for (const Case& c : {Case{"b7", "a8", BISHOP, 15 & ~BLACK_QUEEN_SIDE},
                          Case{"g7", "h8", BISHOP, 15 & ~BLACK_KING_SIDE},
                          Case{"b2", "a1", BISHOP + BLACK_OFFSET, 15 & ~WHITE_QUEEN_SIDE},
                          Case{"g2", "h1", BISHOP + BLACK_OFFSET, 15 & ~WHITE_KING_SIDE}}) {
        Played p("r3k2r/1B4B1/8/8/8/8/1b4b1/R3K2R w",
                 makeMoveWord(sq(c.from), sq(c.to), BISHOP, ROOK));
        EXPECT_EQ(p.board->sideToMove, WHITE);
        EXPECT_EQ(p.before.castleFlags, 15);
        EXPECT_EQ(p.board->castleFlags, c.flagsAfter) << c.to;
        EXPECT_EQ(p.pieceAt(c.to), c.mover) << c.to;
        p.expectTakeBack();
    }
}

// A rook or king leaving its square drops the rights it carried.
TEST(MakeMove, RookAndKingMovesDropTheirRights) {
    struct Case {
        const char* fen;
        const char* from;
        const char* to;
        int type;
        uint8_t flagsAfter;
    };
    for (const Case& c : {Case{"w", "a1", "a2", ROOK, 15 & ~WHITE_QUEEN_SIDE},
                          Case{"w", "h1", "h5", ROOK, 15 & ~WHITE_KING_SIDE},
                          Case{"w", "e1", "e2", KING, BLACK_KING_SIDE | BLACK_QUEEN_SIDE},
                          Case{"b", "a8", "b8", ROOK, 15 & ~BLACK_QUEEN_SIDE},
                          Case{"b", "h8", "h2", ROOK, 15 & ~BLACK_KING_SIDE},
                          Case{"b", "e8", "f8", KING, WHITE_KING_SIDE | WHITE_QUEEN_SIDE}}) {
        const std::string fen = std::string("r3k2r/8/8/8/8/8/8/R3K2R ") + c.fen;
        Played p(fen.c_str(), makeMoveWord(sq(c.from), sq(c.to), c.type, 0));
        EXPECT_EQ(p.board->castleFlags, c.flagsAfter) << c.fen << " " << c.from;
        p.expectTakeBack();
    }
}

// A king taken by a hand-entered move leaves its side without a king (square 255), so that
// nothing later moves or attacks from a square the capturer now holds.
TEST(MakeMove, CapturedKingLeavesItsSideWithoutOne) {
    Played p("4k2R/8/8/8/8/8/8/4K3 w", makeMoveWord(sq("h8"), sq("e8"), ROOK, KING));
    EXPECT_EQ(p.board->kingSquare[1], NO_KING);
    EXPECT_EQ(p.pieceAt("e8"), ROOK);
    EXPECT_FALSE(inCheck(*p.board, BLACK));
    p.expectTakeBack();
    EXPECT_EQ(p.board->kingSquare[1], sq("e8"));
}

// With two kings of one colour the king square stays the lowest one, as set-up makes it.
TEST(MakeMove, KingSquareFollowsTheLowestOfTwoKings) {
    Played high("K7/8/8/8/8/8/8/1K5k w", makeMoveWord(sq("a8"), sq("b8"), KING, 0));
    EXPECT_EQ(high.board->kingSquare[0], sq("b1"));
    high.expectTakeBack();
    Played low("K7/8/8/8/8/8/8/1K5k w", makeMoveWord(sq("b1"), sq("c2"), KING, 0));
    EXPECT_EQ(low.board->kingSquare[0], sq("c2"));
    low.expectTakeBack();
    EXPECT_EQ(low.board->kingSquare[0], sq("b1"));
}

// updatePieceSets gathers the colour sets from the piece bitboards, and makeMove's
// compile-time square masks are the square-order maps.
TEST(MakeMove, ColourSetsAndSquareMasks) {
    auto b = newBoard("8/8/8/8/8/8/8/8 w");
    b->pieceBB[QUEEN - 1] = squareBit(sq("d1"));
    b->pieceBB[KNIGHT - 1 + BLACK_OFFSET] = squareBit(sq("b8")) | squareBit(sq("g8"));
    b->pieceBB[KING - 1 + BLACK_OFFSET] = squareBit(sq("e8"));
    updatePieceSets(*b);
    EXPECT_EQ(b->whitePieces, squareBit(sq("d1")));
    EXPECT_EQ(b->blackPieces, squareBit(sq("b8")) | squareBit(sq("g8")) | squareBit(sq("e8")));

    // makeMove's compile-time masks are the square-order maps.
    for (int s = 0; s < 64; ++s) {
        const mm::SquareMasks& k = mm::squareMasks.of[s];
        EXPECT_EQ(k.plain, squareBit(s));
        EXPECT_EQ(k.fileMajor, squareBit(fileMajorIndex[s])) << s;
        EXPECT_EQ(k.diagA1H8, squareBit(diagA1H8Index[s])) << s;
        EXPECT_EQ(k.diagA8H1, squareBit(diagA8H1Index[s])) << s;
    }
}

// "No en-passant square" is square 0: a white pawn word onto a1 is not an en-passant capture
// of a pawn below the board.
TEST(MakeMove, PawnOntoA1WithoutEnPassantSquareTakesNothing) {
    Played p("4k3/8/8/8/8/8/1P6/4K3 w", makeMoveWord(sq("b2"), sq("a1"), PAWN, 0));
    EXPECT_EQ(p.pieceAt("a1"), PAWN);
    EXPECT_EQ(popCount(p.board->occupied), 3);
    p.expectTakeBack();
}

// The fatal reports go to standard output; the death tests send it to standard error, where
// EXPECT_EXIT reads.
void makeWithOutputOnStderr(Position& b, Move m) {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    makeMove(b, testEvaluator().table, m);
}

TEST(MakeMove, CaptureOnAnEmptySquareIsMakeError2WithTheDiagram) {
    auto b = newBoard();
    buildEvalTable(*b, testEvaluator());
    EXPECT_EXIT(makeWithOutputOnStderr(*b, makeMoveWord(sq("g1"), sq("f3"), KNIGHT, BISHOP)),
                testing::ExitedWithCode(1),
                "^x = 6 y = 21 bx = 2 by = 3\nWhite to move\n8 r n b q k b n r \n.*"
                "3 \\. \\. \\. \\. \\. N \\. \\. \n.*  a b c d e f g h\nMake error 2\n$");
}

TEST(MakeMove, OccupancyOutOfStepBeforeTheMoveIsMakeError0) {
    auto b = newBoard();
    buildEvalTable(*b, testEvaluator());
    b->occupied |= squareBit(sq("e5"));
    EXPECT_EXIT(makeWithOutputOnStderr(*b, makeMoveWord(sq("e2"), sq("e4"), PAWN, 0)),
                testing::ExitedWithCode(1), "^x = 12 y = 28 bx = 1 by = 0\nMake error 0\n$");
}

// Words that cannot match the board stop with "Make error 2" rather than putting two pieces
// on one square or indexing past the piece bitboards.
TEST(MakeMove, WordsThatDoNotMatchTheBoardAreMakeError2) {
    struct Case {
        const char* fen;
        Move m;
    };
    const Case cases[] = {
        // A quiet move onto an enemy king.
        {"7k/8/8/8/8/8/8/4K2R w", makeMoveWord(sq("h1"), sq("h8"), ROOK, 0)},
        // A quiet move onto an own piece.
        {"7k/8/8/8/8/8/8/4K2R w", makeMoveWord(sq("h1"), sq("e1"), ROOK, 0)},
        // The captured type is not what stands there.
        {"7k/8/8/8/8/8/8/n3K2R w", makeMoveWord(sq("h1"), sq("a1"), ROOK, BISHOP)},
        // The moving type is not what stands there.
        {"7k/8/8/8/8/8/8/4K2R w", makeMoveWord(sq("h1"), sq("h5"), QUEEN, 0)},
        // No moving type, and a captured type 7.
        {"7k/8/8/8/8/8/8/4K2R w", makeMoveWord(sq("h1"), sq("h5"), 0, 0)},
        {"7k/8/8/8/8/8/8/4K2R w", makeMoveWord(sq("h1"), sq("h5"), ROOK, 7)},
        // A pawn reaching the last rank as nothing.
        {"7k/4P3/8/8/8/8/8/4K3 w", makeMoveWord(sq("e7"), sq("e8"), PAWN, 0)},
        {"7k/8/8/8/8/8/4p3/K7 b", makeMoveWord(sq("e2"), sq("e1"), PAWN, 0, KING)},
    };
    for (const Case& c : cases) {
        auto b = newBoard(c.fen);
        buildEvalTable(*b, testEvaluator());
        EXPECT_EXIT(makeWithOutputOnStderr(*b, c.m), testing::ExitedWithCode(1), "Make error 2\n$")
            << c.fen << " " << c.m;
    }
}

}  // namespace
