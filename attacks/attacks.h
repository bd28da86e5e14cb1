// Attack queries: slider attacks from the rotated occupancies, attackers of a square,
// check and castling tests. Nothing here writes to the Position.
//
// Key operations: rookAttacks, bishopAttacks, queenAttacks, attackersOf, isAttacked,
// inCheck, countCheckers, attacksFrom, canCastle, canCastleChess960, kingTargets.
#pragma once

#include "../board/board.h"
#include "../tables/tables.h"

// ---------------------------------------------------------------------------
// Line slides. Each includes the first occupied square in each direction, whatever its
// colour; callers mask the result with the squares they want.

inline Bitboard rankAttacks(const Position& b, int s) {
    const SliderLookup& l = rookLookup[s];
    return l.row1[(b.occupied >> l.mask1) & 255];
}
inline Bitboard fileAttacks(const Position& b, int s) {
    const SliderLookup& l = rookLookup[s];
    return l.row2[(b.occupiedFileMajor >> l.mask2) & 255];
}
inline Bitboard diagA1H8Attacks(const Position& b, int s) {
    const SliderLookup& l = bishopLookup[s];
    return l.row1[(b.occupiedDiagA1H8 >> l.start1) & l.mask1];
}
inline Bitboard diagA8H1Attacks(const Position& b, int s) {
    const SliderLookup& l = bishopLookup[s];
    return l.row2[(b.occupiedDiagA8H1 >> l.start2) & l.mask2];
}
inline Bitboard rookAttacks(const Position& b, int s) {
    return rankAttacks(b, s) | fileAttacks(b, s);
}
inline Bitboard bishopAttacks(const Position& b, int s) {
    return diagA1H8Attacks(b, s) | diagA8H1Attacks(b, s);
}
inline Bitboard queenAttacks(const Position& b, int s) {
    return rookAttacks(b, s) | bishopAttacks(b, s);
}

// ---------------------------------------------------------------------------
// Attackers

// For each square, every other square of its rank and file, and of its two diagonals, on
// an empty board. An enemy slider off these lines cannot reach the square, so the slide
// lookups are skipped for it. Built by the compiler.
struct SliderLines {
    Bitboard straight[64];
    Bitboard diagonal[64];
};
constexpr SliderLines buildSliderLines() {
    SliderLines lines{};
    for (int s = 0; s < 64; ++s)
        for (int t = 0; t < 64; ++t) {
            const int df = (t & 7) - (s & 7), dr = (t >> 3) - (s >> 3);
            if (t == s) continue;
            if (df == 0 || dr == 0) lines.straight[s] |= Bitboard(1) << t;
            if (df == dr || df == -dr) lines.diagonal[s] |= Bitboard(1) << t;
        }
    return lines;
}
inline constexpr SliderLines sliderLines = buildSliderLines();

// The pieces of side that attack s: rooks and bishops by their slides, queens by both,
// knights, pawns and the king by their tables.
inline Bitboard attackersOf(const Position& b, int s, Side side) {
    const int o = side == WHITE ? 0 : BLACK_OFFSET;
    // A pawn of side attacks s exactly when a pawn of the other colour on s would attack it.
    const Bitboard* pawnTable = side == WHITE ? blackPawnAttacks : whitePawnAttacks;
    const Bitboard queens = b.pieceBB[o + QUEEN - 1];
    const Bitboard straight = b.pieceBB[o + ROOK - 1] | queens;
    const Bitboard diagonal = b.pieceBB[o + BISHOP - 1] | queens;
    Bitboard set = (knightAttacks[s] & b.pieceBB[o + KNIGHT - 1]) |
                   (pawnTable[s] & b.pieceBB[o + PAWN - 1]) |
                   (kingAttacks[s] & b.pieceBB[o + KING - 1]);
    if (straight & sliderLines.straight[s]) set |= rookAttacks(b, s) & straight;
    if (diagonal & sliderLines.diagonal[s]) set |= bishopAttacks(b, s) & diagonal;
    return set;
}

// Whether a rook, bishop or queen of side attacks s: rooks and queens along the lines, then
// bishops and queens along the diagonals.
inline bool isAttackedBySliders(const Position& b, int s, Side side) {
    const int o = side == WHITE ? 0 : BLACK_OFFSET;
    const Bitboard queens = b.pieceBB[o + QUEEN - 1];
    const Bitboard straight = b.pieceBB[o + ROOK - 1] | queens;
    if ((straight & sliderLines.straight[s]) && (rookAttacks(b, s) & straight)) return true;
    const Bitboard diagonal = b.pieceBB[o + BISHOP - 1] | queens;
    return (diagonal & sliderLines.diagonal[s]) && (bishopAttacks(b, s) & diagonal);
}

// Whether some piece of side attacks s; stops at the first attacking kind: the sliders,
// knights, pawns, the king.
inline bool isAttacked(const Position& b, int s, Side side) {
    if (isAttackedBySliders(b, s, side)) return true;
    const int o = side == WHITE ? 0 : BLACK_OFFSET;
    if (knightAttacks[s] & b.pieceBB[o + KNIGHT - 1]) return true;
    const Bitboard* pawnTable = side == WHITE ? blackPawnAttacks : whitePawnAttacks;
    if (pawnTable[s] & b.pieceBB[o + PAWN - 1]) return true;
    return (kingAttacks[s] & b.pieceBB[o + KING - 1]) != 0;
}

// Whether the king of side is attacked. A side without a king is never in check.
inline bool inCheck(const Position& b, Side side) {
    const int k = b.kingSquare[side == WHITE ? 0 : 1];
    if (k == NO_KING) return false;
    return isAttacked(b, k, static_cast<Side>(-side));
}

// Number of enemy pieces attacking the king of side (0 without a king).
inline int countCheckers(const Position& b, Side side) {
    const int k = b.kingSquare[side == WHITE ? 0 : 1];
    if (k == NO_KING) return 0;
    const Bitboard checkers = attackersOf(b, k, static_cast<Side>(-side));
    // Nearly always none or one: no population count needed for those.
    if ((checkers & (checkers - 1)) == 0) return checkers != 0;
    return popCount(checkers);
}

// Every square some piece of side attacks: a pawn's two capture squares and every other
// piece's attacks (slides up to and including the first piece in the way), whatever
// stands on them. A square is in it exactly when attackersOf(b, s, side) is not empty.
Bitboard attackedSquares(const Position& b, Side side);

// ---------------------------------------------------------------------------
// Piece moves

// The squares the piece on s attacks and may go to, for side: a pawn's captures onto
// enemy pieces, any other piece's attacks not onto side's own pieces (no castling).
// An empty square is a fatal error ("Board::attacksFrom error").
Bitboard attacksFrom(const Position& b, int s, Side side);

// Whether side may castle to d (g1, c1, g8 or c8) now, in standard chess (never in a
// position set up as Chess960).
bool canCastle(const Position& b, int d, Side side);

// The squares of the rank from a to b, both included (a and b on one rank).
inline Bitboard rankSpan(int a, int b) {
    const int low = a < b ? a : b, high = a < b ? b : a;
    return (squareBit(high) << 1) - squareBit(low);
}
// Whether side may castle now on the queen or king side by the Chess960 rules: the right,
// the king and its rook on their squares, every square the two cross or land on empty but
// for themselves, and no square from the king's to its target attacked. The king must still
// not stand in check afterwards (the rook may have shielded its target along the rank):
// the legality test after the move sees to it.
bool canCastleChess960(const Position& b, Side side, bool queenSide);

// King attacks from s plus the castling destinations allowed now.
Bitboard kingTargets(const Position& b, int s);
