// Move entry: building a Move from two squares and deciding whether it may be played.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "support.h"

namespace {

int sq(const char* name) {
    return 8 * (name[1] - '1') + (name[0] - 'a');
}

// The Move for a coordinate text such as "e2e4", as the interpreter builds it.
Move entered(const Position& b, const char* text, Side side, int promotion = QUEEN) {
    return buildMove(b, sq(text), sq(text + 2), side, promotion);
}

bool accepted(Position& b, const char* text, Side side, int promotion = QUEEN) {
    const Move m = entered(b, text, side, promotion);
    return m != 0 && validateMove(b, m, side);
}

// Plays a move that must be accepted, the way the interpreter does.
void play(Position& b, const char* text, Side side) {
    const Move m = entered(b, text, side);
    ASSERT_TRUE(m != 0 && validateMove(b, m, side)) << text;
    makeMove(b, testEvaluator().table, m);
}

struct Case {
    const char* fen;
    const char* move;
    bool legal;
};

// Every rule of entry, one position and move each; side to move from the FEN.
const Case cases[] = {
    // Initial position: ordinary moves, wrong distances, a blocked castling, the wrong side.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", "e2e4", true},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", "e2e3", true},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", "g1f3", true},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", "e2e5", false},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", "e2d3", false},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", "e1g1", false},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", "e7e5", false},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", "e2e2", false},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", "a1a3", false},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b", "g8f6", true},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b", "e7e6", true},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b", "e7e8", false},
    // A piece in front of the pawn stops both advances; pawns capture only diagonally.
    {"4k3/8/8/8/8/4n3/4P3/4K3 w", "e2e3", false},
    {"4k3/8/8/8/8/4n3/4P3/4K3 w", "e2e4", false},
    {"4k3/8/8/8/8/3n4/4P3/4K3 w", "e2d3", true},
    {"4k3/8/8/8/4n3/8/4P3/4K3 w", "e2e4", false},
    {"4k3/4p3/3P4/8/8/8/8/4K3 b", "e7d6", true},
    {"4k3/4p3/4P3/8/8/8/8/4K3 b", "e7e6", false},
    // Castling: allowed only with the way free and unattacked.
    {"4k3/8/8/8/8/8/8/4K2R w", "e1g1", true},
    {"4k3/8/8/8/8/8/8/R3K3 w", "e1c1", true},
    {"4kr2/8/8/8/8/8/8/4K2R w", "e1g1", false},
    {"4k1r1/8/8/8/8/8/8/4K2R w", "e1g1", false},
    {"4k3/8/8/8/8/8/8/4KN1R w", "e1g1", false},
    {"r3k3/8/8/8/8/8/8/4K3 b", "e8c8", true},
    {"r3k3/8/8/8/8/8/8/3RK3 b", "e8c8", false},
    // The mover's own king: a pinned piece stays, the king does not step into check.
    {"4k3/8/8/8/1b6/8/3B4/4K3 w", "d2e3", false},
    {"4k3/8/8/8/1b6/8/3B4/4K3 w", "d2c3", true},
    {"4k3/8/8/8/8/8/8/4K3 w", "e1f1", true},
    {"5rk1/8/8/8/8/8/8/4K3 w", "e1f1", false},
    {"4k3/8/8/8/8/5p2/8/4K3 w", "e1e2", false},
    {"4k3/8/8/8/8/8/8/r3K3 w", "e1d2", true},
    {"4k3/8/8/8/8/8/8/r3K3 w", "e1f1", false},
    {"4k3/4n3/8/8/8/8/8/4R1K1 b", "e7c6", false},
    // In check only an answer to the check is a move.
    {"4k3/8/8/8/8/8/4q3/R3K3 w", "a1a2", false},
    {"4k3/8/8/8/8/8/4q3/R3K3 w", "e1e2", true},
    {"4k3/8/8/8/8/8/4q3/R3K3 w", "e1f2", false},
    // A king is never captured.
    {"4k3/4Q3/8/8/8/8/8/4K3 w", "e7e8", false},
    {"3k4/8/8/8/8/8/8/3QK3 w", "d1d8", false},
    {"4k3/8/8/8/8/8/3q4/4K3 b", "d2e1", false},
};

TEST(MoveEntry, FollowsTheRulesOfChess) {
    for (const Case& c : cases) {
        auto b = newBoard(c.fen);
        EXPECT_EQ(accepted(*b, c.move, b->sideToMove), c.legal) << c.fen << " " << c.move;
    }
}

TEST(MoveEntry, BuildsTheMoveWordFromTheBoard) {
    auto b = newBoard("4k3/8/8/8/8/8/4P3/R3K2r w");
    EXPECT_EQ(entered(*b, "e2e4", WHITE), makeMoveWord(sq("e2"), sq("e4"), PAWN, 0));
    EXPECT_EQ(entered(*b, "e1f1", WHITE), makeMoveWord(sq("e1"), sq("f1"), KING, 0));
    EXPECT_EQ(entered(*b, "a1h1", WHITE), makeMoveWord(sq("a1"), sq("h1"), ROOK, ROOK));
    EXPECT_EQ(entered(*b, "h1a1", BLACK), makeMoveWord(sq("h1"), sq("a1"), ROOK, ROOK));
    // Nothing to move, the other side's piece, onto an own piece, the same square twice.
    EXPECT_EQ(entered(*b, "e3e4", WHITE), 0u);
    EXPECT_EQ(entered(*b, "h1h2", WHITE), 0u);
    EXPECT_EQ(entered(*b, "e1e2", WHITE), 0u);
    EXPECT_EQ(entered(*b, "e2e2", WHITE), 0u);
    EXPECT_EQ(buildMove(*b, -1, 4, WHITE), 0u);
    EXPECT_EQ(buildMove(*b, 12, 64, WHITE), 0u);
}

// The opponent's promotion letter decides the piece; without one it is a queen.
TEST(MoveEntry, PromotesToTheChosenPiece) {
    for (int piece : {QUEEN, ROOK, BISHOP, KNIGHT}) {
        auto b = newBoard("8/4P2k/8/8/8/8/4p2K/8 w");
        const Move white = entered(*b, "e7e8", WHITE, piece);
        EXPECT_EQ(movePromotion(white), piece);
        EXPECT_TRUE(validateMove(*b, white, WHITE));
        makeMove(*b, testEvaluator().table, white);
        EXPECT_TRUE(testBit(b->pieces(WHITE, piece), sq("e8")));
        EXPECT_EQ(b->pieces(WHITE, PAWN), 0u);

        const Move black = entered(*b, "e2e1", BLACK, piece);
        EXPECT_EQ(movePromotion(black), piece);
        EXPECT_TRUE(validateMove(*b, black, BLACK));
    }
    auto b = newBoard("8/4P2k/8/8/8/8/7K/8 w");
    EXPECT_EQ(movePromotion(entered(*b, "e7e8", WHITE)), QUEEN);
    // A move word to the last rank must name a piece from knight to queen, and no other
    // move may name one.
    for (int piece : {0, int(PAWN), int(KING), 7})
        EXPECT_FALSE(validateMove(*b, makeMoveWord(sq("e7"), sq("e8"), PAWN, 0, piece), WHITE))
            << piece;
    EXPECT_EQ(entered(*b, "e7e8", WHITE, KING), makeMoveWord(sq("e7"), sq("e8"), PAWN, 0));
    EXPECT_FALSE(validateMove(*b, makeMoveWord(sq("h2"), sq("h3"), KING, 0, QUEEN), WHITE));
}

TEST(MoveEntry, CapturesEnPassantOnlyRightAfterTheDoubleStep) {
    auto b = newBoard("4k3/3p4/8/4P3/8/8/8/4K3 b");
    play(*b, "d7d5", BLACK);
    ASSERT_EQ(b->epSquare, sq("d6"));
    const Move ep = entered(*b, "e5d6", WHITE);
    EXPECT_EQ(moveBy(ep), 0);
    EXPECT_TRUE(validateMove(*b, ep, WHITE));
    makeMove(*b, testEvaluator().table, ep);
    EXPECT_EQ(b->pieces(BLACK, PAWN), 0u);

    // The en-passant square is reached only by a pawn standing beside the one that advanced.
    auto far = newBoard("4k3/3p4/8/1P6/8/8/P7/4K3 b");
    play(*far, "d7d5", BLACK);
    EXPECT_FALSE(accepted(*far, "b5d6", WHITE));
    EXPECT_FALSE(accepted(*far, "a2d6", WHITE));

    // The square behind one's own double step is no capture either.
    auto own = newBoard("4k3/8/8/8/8/8/3PP3/4K3 w");
    play(*own, "e2e4", WHITE);
    ASSERT_EQ(own->epSquare, sq("e3"));
    EXPECT_FALSE(accepted(*own, "d2e3", WHITE));

    // A black capture of a white pawn that has just advanced two squares.
    auto black = newBoard("4k3/8/8/8/5p2/8/4P3/4K3 w");
    play(*black, "e2e4", WHITE);
    EXPECT_TRUE(accepted(*black, "f4e3", BLACK));
}

// Every Move that entry can build from side's pieces: each pair of squares, and the four
// pieces for a promotion.
std::vector<Move> enteredMoves(const Position& b, Side side) {
    std::vector<Move> moves;
    Bitboard own = side == WHITE ? b.whitePieces : b.blackPieces;
    while (own) {
        const int from = popLowest(own);
        for (int to = 0; to < 64; ++to)
            for (int piece : {QUEEN, ROOK, BISHOP, KNIGHT}) {
                const Move m = buildMove(b, from, to, side, piece);
                if (m == 0) break;
                moves.push_back(m);
                if (movePromotion(m) == 0) break;
            }
    }
    return moves;
}

// Leaves of the game tree to depth, walking only the moves that entry accepts.
uint64_t leavesByEntry(Position& b, int depth, Side side) {
    if (depth == 0) return 1;
    uint64_t leaves = 0;
    for (Move m : enteredMoves(b, side)) {
        if (!validateMove(b, m, side)) continue;
        StateSnapshot snapshot(b);
        snapshot.save();
        makeMove(b, testEvaluator().table, m);
        leaves += leavesByEntry(b, depth - 1, static_cast<Side>(-side));
        snapshot.restore();
        unmakeMove(b, m);
    }
    return leaves;
}

struct PerftRecord {
    std::string fen;
    std::vector<uint64_t> counts;  // counts[d - 1] = leaves at depth d
};

std::vector<PerftRecord> perftRecords() {
    std::vector<PerftRecord> records;
    for (const std::string& line : dataLines(perftFile())) {
        PerftRecord r;
        std::istringstream fields(line);
        std::string placement, side, word;
        fields >> placement >> side;
        r.fen = placement + " " + side;
        while (fields >> word)
            if (word.size() == 2 && word[0] == 'D') {
                uint64_t count = 0;
                fields >> count;
                r.counts.push_back(count);
            }
        records.push_back(r);
    }
    return records;
}

void expectPublishedCounts(int maxDepth) {
    const std::vector<PerftRecord> records = perftRecords();
    ASSERT_EQ(records.size(), 6u);
    for (const PerftRecord& r : records) {
        auto b = newBoard(r.fen.c_str());
        for (int depth = 1; depth <= maxDepth; ++depth)
            EXPECT_EQ(leavesByEntry(*b, depth, b->sideToMove), r.counts[depth - 1])
                << r.fen << " depth " << depth;
    }
}

// Entry accepts exactly the legal moves: walking the tree with it alone reproduces the
// published move counts, castling, en passant and promotions included.
TEST(MoveEntry, AcceptsExactlyTheLegalMoves) {
    expectPublishedCounts(3);
}

TEST(DeepMoveEntry, AcceptsExactlyTheLegalMovesFourPliesDeep) {
    expectPublishedCounts(4);
}

struct Fields {
    Bitboard pieceBB[12], occupied, fileMajor, diagA1H8, diagA8H1, white, black;
    uint64_t hashKey;
    int32_t score;
    uint8_t kings[2], castleFlags, epSquare;
    uint16_t halfmoveClock;
    Side side;

    bool operator==(const Fields& o) const {
        return std::memcmp(pieceBB, o.pieceBB, sizeof pieceBB) == 0 && occupied == o.occupied &&
               fileMajor == o.fileMajor && diagA1H8 == o.diagA1H8 && diagA8H1 == o.diagA8H1 &&
               white == o.white && black == o.black && hashKey == o.hashKey && score == o.score &&
               kings[0] == o.kings[0] && kings[1] == o.kings[1] && castleFlags == o.castleFlags &&
               epSquare == o.epSquare && halfmoveClock == o.halfmoveClock && side == o.side;
    }
};

Fields fieldsOf(const Position& b) {
    Fields f{};
    std::memcpy(f.pieceBB, b.pieceBB, sizeof f.pieceBB);
    f.occupied = b.occupied;
    f.fileMajor = b.occupiedFileMajor;
    f.diagA1H8 = b.occupiedDiagA1H8;
    f.diagA8H1 = b.occupiedDiagA8H1;
    f.white = b.whitePieces;
    f.black = b.blackPieces;
    f.hashKey = b.hashKey;
    f.score = b.score;
    f.kings[0] = b.kingSquare[0];
    f.kings[1] = b.kingSquare[1];
    f.castleFlags = b.castleFlags;
    f.epSquare = b.epSquare;
    f.halfmoveClock = b.halfmoveClock;
    f.side = b.sideToMove;
    return f;
}

// Trying a move, accepted or refused, leaves the position exactly as it was: castling,
// en passant, promotions, pinned pieces and king captures all tried.
TEST(MoveEntry, LeavesThePositionUnchanged) {
    auto b = newBoard("r3k2r/1P1p2b1/8/4P3/1b6/8/3B3p/R3K2R b");
    buildEvalTable(*b, testEvaluator());
    play(*b, "d7d5", BLACK);
    b->sideToMove = WHITE;
    ASSERT_EQ(b->epSquare, sq("d6"));
    for (Side side : {WHITE, BLACK}) {
        const Fields before = fieldsOf(*b);
        int legal = 0;
        for (Move m : enteredMoves(*b, side)) {
            legal += validateMove(*b, m, side);
            ASSERT_TRUE(fieldsOf(*b) == before) << std::hex << m;
        }
        EXPECT_GT(legal, 10);
    }
}

}  // namespace
