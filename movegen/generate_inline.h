// Helpers shared by the two generators (generate.cpp, evasions.cpp): square masks, the
// append step with or without the duplicate scan, and the captured-type lookup.
#pragma once

#include "../attacks/attacks.h"
#include "movegen.h"

namespace gen {

constexpr Bitboard FILE_A = 0x0101010101010101ULL;
constexpr Bitboard FILE_H = FILE_A << 7;
constexpr Bitboard RANK_1 = 0xFFULL;
constexpr Bitboard RANK_2 = RANK_1 << 8;
constexpr Bitboard RANK_7 = RANK_1 << 48;
constexpr Bitboard RANK_8 = RANK_1 << 56;

// Unique: the caller knows m cannot already be in the segment.
template <bool Unique>
inline void put(MoveList& list, Move m) {
    if constexpr (Unique)
        addUnique(list, m);
    else
        list.add(m);
}

// A pawn move onto the first or last rank becomes four promotions: queen, rook, knight,
// bishop, in that order.
template <bool Unique>
inline void putPawn(MoveList& list, Move m) {
    const int rank = (m >> 9) & 7;
    if (rank >= 1 && rank <= 6) {
        put<Unique>(list, m);
        return;
    }
    put<Unique>(list, m | QUEEN << 18);
    put<Unique>(list, m | ROOK << 18);
    put<Unique>(list, m | KNIGHT << 18);
    put<Unique>(list, m | BISHOP << 18);
}

// PieceType of the enemy piece on s, 0 when there is none there. enemy is the enemy's
// pieceBB offset. Kings are not looked for: no generator targets them.
inline int victimType(const Board& b, int enemy, int s) {
    const Bitboard* p = b.pieceBB + enemy;
    if (testBit(p[PAWN - 1], s)) return PAWN;
    if (testBit(p[KNIGHT - 1], s)) return KNIGHT;
    if (testBit(p[BISHOP - 1], s)) return BISHOP;
    if (testBit(p[ROOK - 1], s)) return ROOK;
    if (testBit(p[QUEEN - 1], s)) return QUEEN;
    return 0;
}

template <int Type>
inline Bitboard pieceAttacks(const Board& b, int s) {
    if constexpr (Type == KNIGHT)
        return knightAttacks[s];
    else if constexpr (Type == ROOK)
        return rookAttacks(b, s);
    else if constexpr (Type == BISHOP)
        return bishopAttacks(b, s);
    else
        return queenAttacks(b, s);
}

}  // namespace gen
