// Precomputed tables: the random generator and hash keys, leaper attacks, the rotated
// slider lookups, the direction table and the rays. Built once by initTables, read-only
// afterwards.
//
// Key operations: initTables, random32, random64.
#pragma once

#include <cstdint>

#include "../board/board.h"

// ---------------------------------------------------------------------------
// Start-up

// Builds every table below and the hash keys, in the fixed order that makes the keys the
// same in every run. Calls after the first do nothing.
void initTables();

// ---------------------------------------------------------------------------
// Random generator: additive lagged Fibonacci, x(n) = x(n-24) + x(n-55) mod 2^32,
// seeded from randomSeeds on its first step.

extern const uint32_t randomSeeds[55];

struct RandomState {
    uint32_t words[55];
    int j;
    int k;
    int seeding;  // non-zero until the first step has copied the seeds
};
extern RandomState randomState;

uint32_t random32();
// Low word from one step, high word from the next.
uint64_t random64();

// The hash keys (squareKeys, whiteToMoveKey, blackToMoveKey, castlingKeys, enPassantKeys and
// the toggles made from them) are declared with the signature they make, in board/board.h;
// initTables draws them from this generator.

// ---------------------------------------------------------------------------
// Leapers

extern Bitboard knightAttacks[64];
extern Bitboard kingAttacks[64];
extern Bitboard whitePawnAttacks[64];  // the squares a white pawn on s captures on
extern Bitboard blackPawnAttacks[64];

// ---------------------------------------------------------------------------
// Sliders. For each square two lines with a 256-entry row of attack sets each, indexed by
// the line's occupancy byte taken from the matching (rotated) occupancy.
//
// bishopLookup[s]: line 1 is the a1-h8 diagonal (index = occupiedDiagA1H8 >> start1 & mask1),
//                  line 2 the a8-h1 diagonal (index = occupiedDiagA8H1 >> start2 & mask2).
// rookLookup[s]:   line 1 is the rank (index = occupied >> mask1 & 255, mask1 = 8 * rank),
//                  line 2 the file (index = occupiedFileMajor >> mask2 & 255,
//                  mask2 = 8 * (7 - file)); start1 and start2 are 0.
struct SliderLookup {
    uint8_t mask1;
    uint8_t start1;
    const Bitboard* row1;
    uint8_t mask2;
    uint8_t start2;
    const Bitboard* row2;
};
extern SliderLookup rookLookup[64];
extern SliderLookup bishopLookup[64];

// ---------------------------------------------------------------------------
// Lines

// directionTable[f * 64 + t]: the step (+-1, +-7, +-8, +-9) leading from f toward t on a
// shared rank, file or diagonal, 0 when there is none or t = f.
extern int8_t directionTable[64 * 64];

// rayMasks[rayIndex(step)][s]: the squares from s (exclusive) to the edge in that step.
// The tables are in step order +1, +7, +8, +9, -1, -7, -8, -9.
extern Bitboard rayMasks[8][64];
inline int rayIndex(int step) {
    // step + 9 -> table; entries for steps that are not directions are never read.
    static constexpr int8_t index[19] = {7, 6,  5,  -1, -1, -1, -1, -1, 4, -1,
                                         0, -1, -1, -1, -1, -1, 1,  2,  3};
    return index[step + 9];
}
inline Bitboard rayMask(int step, int s) {
    return rayMasks[rayIndex(step)][s];
}
