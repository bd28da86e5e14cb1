// What the classic and the tapered evaluation share inside eval/, and the pawn-structure
// cache of the tapered one.
#pragma once

#include "../board/board.h"
#include "eval.h"
#include "weights.h"

// Steps from the centre: 0 on d4, e4, d5 and e5, 6 in a corner.
inline int centreDistance(int s) {
    const int f = fileOf(s), r = rankOf(s);
    return (f < 4 ? 3 - f : f - 4) + (r < 4 ? 3 - r : r - 4);
}

// King steps between any two squares, by square. Built by the compiler.
struct KingDistances {
    uint8_t steps[64][64];
};
constexpr KingDistances buildKingDistances() {
    KingDistances d{};
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            const int df = (a & 7) > (b & 7) ? (a & 7) - (b & 7) : (b & 7) - (a & 7);
            const int dr = (a >> 3) > (b >> 3) ? (a >> 3) - (b >> 3) : (b >> 3) - (a >> 3);
            d.steps[a][b] = static_cast<uint8_t>(df > dr ? df : dr);
        }
    return d;
}
inline constexpr KingDistances kingDistances = buildKingDistances();

// King steps between two squares.
inline int kingDistance(int a, int b) {
    return kingDistances.steps[a][b];
}

// The classic table: material and four square tables, the king's chosen by material.
void buildClassicEvalTable(Position& board, EvalTable& T);

// The cache's slot for the pawn sets white and black. The evaluation asks the memory for it
// first and reads it last, so that its load overlaps with the piece terms.
inline PawnEntry& pawnSlot(Evaluator& ev, Bitboard white, Bitboard black) {
    return ev.pawnCache[pawnStructureMix(white, black) >> (64 - PAWN_CACHE_BITS)];
}

// Computes the slot's entry for the pawn sets white and black (with no shelter yet).
void fillPawnEntry(PawnEntry& e, Bitboard white, Bitboard black);

// The entry for the pawn sets white and black, whose slot is e: computed on a miss.
inline PawnEntry& probePawns(PawnEntry& e, Bitboard white, Bitboard black) {
    if (e.whitePawns != white || e.blackPawns != black) fillPawnEntry(e, white, black);
    return e;
}
// The entry for the board's pawns.
inline PawnEntry& probePawns(Evaluator& ev, const Position& board) {
    const Bitboard white = board.pieces(WHITE, PAWN), black = board.pieces(BLACK, PAWN);
    return probePawns(pawnSlot(ev, white, black), white, black);
}

// ---------------------------------------------------------------------------
// Pawn geometry, colour 0 white and 1 black, "ahead" meaning towards the colour's
// promotion rank. Built by the compiler.

struct PawnMasks {
    Bitboard file[8];
    Bitboard adjacentFiles[8];
    Bitboard ahead[2][64];          // the squares in front on the same file
    Bitboard adjacentAhead[2][64];  // the squares in front on the neighbouring files
};

constexpr PawnMasks buildPawnMasks() {
    PawnMasks m{};
    for (int f = 0; f < 8; ++f)
        for (int r = 0; r < 8; ++r) m.file[f] |= Bitboard(1) << (8 * r + f);
    for (int f = 0; f < 8; ++f)
        m.adjacentFiles[f] = (f > 0 ? m.file[f - 1] : 0) | (f < 7 ? m.file[f + 1] : 0);
    for (int s = 0; s < 64; ++s)
        for (int t = 0; t < 64; ++t) {
            const Bitboard bit = Bitboard(1) << t;
            const int df = (t & 7) - (s & 7), dr = (t >> 3) - (s >> 3);
            const bool sameFile = df == 0, beside = df == 1 || df == -1;
            if (sameFile && dr > 0) m.ahead[0][s] |= bit;
            if (sameFile && dr < 0) m.ahead[1][s] |= bit;
            if (beside && dr > 0) m.adjacentAhead[0][s] |= bit;
            if (beside && dr < 0) m.adjacentAhead[1][s] |= bit;
        }
    return m;
}
inline constexpr PawnMasks pawnMasks = buildPawnMasks();

// The squares the pawns of a colour attack.
inline Bitboard pawnAttackSet(Bitboard pawns, int colour) {
    const Bitboard notA = ~pawnMasks.file[0], notH = ~pawnMasks.file[7];
    return colour == 0 ? ((pawns & notA) << 7) | ((pawns & notH) << 9)
                       : ((pawns & notA) >> 9) | ((pawns & notH) >> 7);
}

// The files a set of pawns stands on, one bit per file.
inline unsigned filesOf(Bitboard b) {
    b |= b >> 32;
    b |= b >> 16;
    b |= b >> 8;
    return static_cast<unsigned>(b & 0xFF);
}

// The rank of s counted from the colour's own side (0..7).
inline int relativeRank(int s, int colour) {
    return colour == 0 ? rankOf(s) : 7 - rankOf(s);
}
