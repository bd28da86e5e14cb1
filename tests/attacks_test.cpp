// Attack queries: attackers of every square and the attacked squares against a plain walk over the
// board in many real positions, pawn directions, checks, the piece move sets and the castling test.
#include <gtest/gtest.h>

#include "generate_support.h"

namespace {

bool onBoard(int f, int r) {
    return f >= 0 && f < 8 && r >= 0 && r < 8;
}

// Whether the piece of type t standing on p attacks s, walking the board square by square.
bool reaches(const Position& b, int t, bool white, int p, int s) {
    const int df = fileOf(s) - fileOf(p), dr = rankOf(s) - rankOf(p);
    const int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
    if (p == s) return false;
    switch (t) {
        case PAWN:
            return adf == 1 && dr == (white ? 1 : -1);
        case KNIGHT:
            return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
        case KING:
            return adf <= 1 && adr <= 1;
        default:
            break;
    }
    const bool straight = df == 0 || dr == 0, diagonal = adf == adr;
    if (!(t == QUEEN ? straight || diagonal : t == ROOK ? straight : diagonal)) return false;
    const int sf = (df > 0) - (df < 0), sr = (dr > 0) - (dr < 0);
    for (int f = fileOf(p) + sf, r = rankOf(p) + sr; onBoard(f, r); f += sf, r += sr) {
        if (8 * r + f == s) return true;
        if (testBit(b.occupied, 8 * r + f)) return false;
    }
    return false;
}

Bitboard referenceAttackers(const Position& b, int s, Side side) {
    Bitboard set = 0;
    for (int p = 0; p < 64; ++p) {
        const int code = b.pieceCodeAt(p);
        if (code == 0 || (code <= BLACK_OFFSET) != (side == WHITE)) continue;
        const int t = code > BLACK_OFFSET ? code - BLACK_OFFSET : code;
        if (reaches(b, t, side == WHITE, p, s)) set |= squareBit(p);
    }
    return set;
}

TEST(Attacks, AttackersOfEverySquareMatchABoardWalk) {
    auto b = newBoard();
    std::vector<std::string> positions = epdPositions(perftFile());
    for (const std::string& p : epdPositions(wacFile())) positions.push_back(p);
    ASSERT_GT(positions.size(), 300u);
    for (const std::string& fen : positions) {
        setupFromFen(*b, fen.c_str());
        for (Side side : {WHITE, BLACK}) {
            const Bitboard attacked = attackedSquares(*b, side);
            for (int s = 0; s < 64; ++s) {
                const Bitboard expected = referenceAttackers(*b, s, side);
                ASSERT_EQ(attackersOf(*b, s, side), expected) << fen << " " << squareName(s);
                ASSERT_EQ(isAttacked(*b, s, side), expected != 0) << fen << " " << squareName(s);
                ASSERT_EQ(testBit(attacked, s), expected != 0) << fen << " " << squareName(s);
            }
            const int k = b->kingSquare[side == WHITE ? 0 : 1];
            const Bitboard checkers = referenceAttackers(*b, k, static_cast<Side>(-side));
            EXPECT_EQ(countCheckers(*b, side), popCount(checkers)) << fen;
            EXPECT_EQ(inCheck(*b, side), checkers != 0) << fen;
        }
    }
}

TEST(Attacks, StartPositionSlidesStopAtTheFirstPieceOfEitherColour) {
    auto b = newBoard();
    EXPECT_EQ(rookAttacks(*b, sq("a1")), squareSet({"a2", "b1"}));
    EXPECT_EQ(bishopAttacks(*b, sq("c1")), squareSet({"b2", "d2"}));
    EXPECT_EQ(attacksFrom(*b, sq("a1"), WHITE), 0u);
    EXPECT_EQ(attacksFrom(*b, sq("g1"), WHITE), squareSet({"f3", "h3"}));
}

TEST(Attacks, PawnsAttackForwardOnly) {
    auto b = newBoard("4k3/8/8/3p4/8/3p4/8/4K3 w");
    EXPECT_TRUE(testBit(attackersOf(*b, sq("e4"), BLACK), sq("d5")));
    EXPECT_FALSE(testBit(attackersOf(*b, sq("e4"), BLACK), sq("d3")));
    // A white king on e1 is attacked from d2 or f2, where a white pawn on e1 would capture.
    for (const char* fen : {"4k3/8/8/8/8/8/3p4/4K3 w", "4k3/8/8/8/8/8/5p2/4K3 w"}) {
        auto c = newBoard(fen);
        EXPECT_TRUE(inCheck(*c, WHITE)) << fen;
        EXPECT_EQ(countCheckers(*c, WHITE), 1) << fen;
    }
}

TEST(Attacks, DoubleCheckCountsTwo) {
    // Knight f3 checks, rook e8 checks through the emptied e-file.
    auto b = newBoard("4r2k/8/8/8/8/5n2/8/4K3 w");
    EXPECT_EQ(countCheckers(*b, WHITE), 2);
}

TEST(Attacks, MissingKingIsNeverAttacked) {
    // Only a queen next to where a king would stand: no king, so no check and no king moves.
    auto b = newBoard("4k3/8/8/8/8/8/8/3q4 w");
    ASSERT_EQ(b->kingSquare[0], NO_KING);
    EXPECT_FALSE(inCheck(*b, WHITE));
    EXPECT_EQ(countCheckers(*b, WHITE), 0);
    EXPECT_EQ(kingTargets(*b, NO_KING), 0u);
}

TEST(Attacks, AttacksFromMasksBySideAsked) {
    // Pawn e5 with e6 free and nothing to take; a black knight on d4, white pawn on b3.
    auto b = newBoard("4k3/8/8/2P1P3/3n4/1P6/8/4K3 w");
    EXPECT_EQ(attacksFrom(*b, sq("e5"), WHITE), 0u);
    // For side +1 the white pieces are the own pieces, whatever colour the knight is.
    EXPECT_EQ(attacksFrom(*b, sq("d4"), WHITE), knightAttacks[sq("d4")] & ~squareSet({"b3"}));
    EXPECT_EQ(attacksFrom(*b, sq("d4"), BLACK), knightAttacks[sq("d4")]);
    auto c = newBoard("4k3/8/3p1n2/4P3/8/8/8/4K3 w");
    EXPECT_EQ(attacksFrom(*c, sq("e5"), WHITE), squareSet({"d6", "f6"}));
}

TEST(Attacks, AttacksFromAnEmptySquareIsFatal) {
    auto b = newBoard();
    EXPECT_EXIT(
        {
            dup2(2, 1);
            attacksFrom(*b, sq("e4"), WHITE);
        },
        testing::ExitedWithCode(1), "^Board::attacksFrom error\n\n$");
}

struct CastleCase {
    const char* fen;
    const char* destination;
    Side side;
    bool allowed;
    uint8_t clearFlags = 0;  // rights taken away after set-up
};

TEST(Attacks, CanCastle) {
    const CastleCase cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w", "g1", WHITE, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w", "c1", WHITE, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w", "g8", BLACK, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w", "c8", BLACK, true},
        {"r3k2r/8/8/8/8/8/8/R3K2R w", "c8", WHITE, false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w", "g1", BLACK, false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w", "e1", WHITE, false},
        {"r3k2r/8/8/8/8/8/8/R3K2R w", "g1", WHITE, false, WHITE_KING_SIDE},
        {"r3k2r/8/8/8/8/8/8/R3K2R w", "c8", BLACK, false, BLACK_QUEEN_SIDE},
        // b1 may be attacked, only c1 and d1 must not be; but b1 must be empty.
        {"1r2k3/8/8/8/8/8/8/R3K3 w", "c1", WHITE, true},
        {"4k3/8/8/8/8/8/8/RN2K3 w", "c1", WHITE, false},
        {"2r1k3/8/8/8/8/8/8/R3K3 w", "c1", WHITE, false},
        {"3rk3/8/8/8/8/8/8/R3K3 w", "c1", WHITE, false},
        {"4r2k/8/8/8/8/8/8/4K2R w", "g1", WHITE, false},
        {"5r1k/8/8/8/8/8/8/4K2R w", "g1", WHITE, false},
        {"6rk/8/8/8/8/8/8/4K2R w", "g1", WHITE, false},
        {"k6r/8/8/8/8/8/8/4K2R w", "g1", WHITE, true},
        {"4k3/8/8/8/8/8/8/4K1NR w", "g1", WHITE, false},
        {"4k3/8/8/8/8/8/8/4KB1R w", "g1", WHITE, false},
        {"4k2r/8/8/8/8/8/8/4K2R w", "g8", BLACK, true},
        {"4k2r/8/8/8/8/8/8/4KR2 w", "g8", BLACK, false},
        {"4k2r/8/8/8/8/8/8/4K1R1 w", "g8", BLACK, false},
    };
    for (const CastleCase& c : cases) {
        auto b = newBoard(c.fen);
        b->castleFlags &= ~c.clearFlags;
        EXPECT_EQ(canCastle(*b, sq(c.destination), c.side), c.allowed)
            << c.fen << " " << c.destination;
    }
    // A right whose rook has gone: the flag alone does not allow it.
    auto b = newBoard("4k3/8/8/8/8/8/8/4K1N1 w");
    b->castleFlags = WHITE_KING_SIDE;
    EXPECT_FALSE(canCastle(*b, sq("g1"), WHITE));
}

TEST(Attacks, KingTargetsAddAllowedCastlings) {
    auto b = newBoard("4k2r/8/8/8/8/8/8/R3K3 b");
    EXPECT_EQ(kingTargets(*b, sq("e8")), kingAttacks[sq("e8")] | squareSet({"g8"}));
    EXPECT_EQ(kingTargets(*b, sq("e1")), kingAttacks[sq("e1")] | squareSet({"c1"}));
    // A white rook on the g-file covers g8: no castling.
    auto c = newBoard("4k2r/8/8/8/8/8/8/R3K1R1 b");
    EXPECT_EQ(kingTargets(*c, sq("e8")), kingAttacks[sq("e8")]);
}

}  // namespace
