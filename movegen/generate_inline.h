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

// Appends to the move list through locals, so that the compiler keeps the count in a
// register instead of reloading it after every store into the arrays. finish() writes the
// count back. Each append follows MoveList::add exactly: the duplicate scan of the segment
// (skipped when Unique: the caller knows the word cannot be there yet), the refusal at
// capacity and the initial score, victim value minus mover type.
struct Appender {
    Move* moves;
    int32_t* scores;
    int start;
    int count;

    explicit Appender(const MoveList& list)
        : moves(list.moves), scores(list.scores), start(list.start), count(list.count) {}
    void finish(MoveList& list) const { list.count = count; }
};

// score must be the initial score of m; the generators know its parts without decoding.
template <bool Unique>
inline void put(Appender& a, Move m, int score) {
    if constexpr (!Unique) {
        for (int k = a.start; k < a.count; ++k)
            if (a.moves[k] == m) return;
    }
    if (a.count >= MOVE_STACK_SIZE) return;
    a.scores[a.count] = score;
    a.moves[a.count] = m;
    ++a.count;
}
template <bool Unique>
inline void put(Appender& a, Move m) {
    put<Unique>(a, m, captureValue[moveBy(m)] - moveBx(m));
}

// A pawn move onto the first or last rank becomes four promotions: queen, rook, knight,
// bishop, in that order, all with the score of the plain move.
template <bool Unique>
inline void putPawn(Appender& a, Move m) {
    const int score = captureValue[moveBy(m)] - PAWN;
    const int rank = (m >> 9) & 7;
    if (rank >= 1 && rank <= 6) {
        put<Unique>(a, m, score);
        return;
    }
    put<Unique>(a, m | QUEEN << 18, score);
    put<Unique>(a, m | ROOK << 18, score);
    put<Unique>(a, m | KNIGHT << 18, score);
    put<Unique>(a, m | BISHOP << 18, score);
}

// PieceType of the enemy piece on s, 0 when there is none there. enemy is the enemy's
// pieceBB offset. Kings are not looked for: no generator targets them. The squares of the
// five sets are disjoint, so at most one term is non-zero.
inline int victimType(const Position& b, int enemy, int s) {
    const Bitboard* p = b.pieceBB + enemy;
    return static_cast<int>(((p[PAWN - 1] >> s) & 1) * PAWN + ((p[KNIGHT - 1] >> s) & 1) * KNIGHT +
                            ((p[BISHOP - 1] >> s) & 1) * BISHOP + ((p[ROOK - 1] >> s) & 1) * ROOK +
                            ((p[QUEEN - 1] >> s) & 1) * QUEEN);
}

// Whether a piece of the kind on s could reach a square of targets on an empty board: where
// it cannot, its attacks need not be looked up (a slider's slides read the occupancies).
template <int Type>
inline bool mayReach(int s, Bitboard targets) {
    if constexpr (Type == ROOK)
        return (sliderLines.straight[s] & targets) != 0;
    else if constexpr (Type == BISHOP)
        return (sliderLines.diagonal[s] & targets) != 0;
    else if constexpr (Type == QUEEN)
        return ((sliderLines.straight[s] | sliderLines.diagonal[s]) & targets) != 0;
    else
        return true;
}

template <int Type>
inline Bitboard pieceAttacks(const Position& b, int s) {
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
