// Start-up tables against the board geometry: the rotated slider lookups against a plain
// ray walk over many occupancies, directions and rays, leapers, the generator and the keys.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "attacks/attacks.h"
#include "support.h"

namespace {

Bitboard squares(std::initializer_list<int> list) {
    Bitboard b = 0;
    for (int s : list) b |= squareBit(s);
    return b;
}

// Reference slide on the real board: both ways along (df, dr), stopping on a blocker.
Bitboard walk(Bitboard occupied, int s, int df, int dr) {
    Bitboard set = 0;
    for (int way = 1; way >= -1; way -= 2) {
        int f = fileOf(s) + way * df, r = rankOf(s) + way * dr;
        for (; f >= 0 && f < 8 && r >= 0 && r < 8; f += way * df, r += way * dr) {
            set |= squareBit(8 * r + f);
            if (testBit(occupied, 8 * r + f)) break;
        }
    }
    return set;
}

void setOccupancy(Position& b, Bitboard occupied) {
    b.occupied = occupied;
    b.occupiedFileMajor = rotateOccupancy(occupied, fileMajorIndex);
    b.occupiedDiagA1H8 = rotateOccupancy(occupied, diagA1H8Index);
    b.occupiedDiagA8H1 = rotateOccupancy(occupied, diagA8H1Index);
}

uint64_t xorshift(uint64_t& x) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

}  // namespace

// A wrong square-order map or row shows up as a mismatch on some square and occupancy.
TEST(SliderLookups, MatchRayWalkOnRandomOccupancies) {
    auto b = newBoard();
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    std::vector<Bitboard> occupancies = {0, ~Bitboard(0)};
    for (int i = 0; i < 3000; ++i) {
        const Bitboard a = xorshift(seed), c = xorshift(seed);
        occupancies.push_back(i % 3 == 0 ? a & c : i % 3 == 1 ? a : a | c);
    }
    for (Bitboard occ : occupancies) {
        setOccupancy(*b, occ);
        for (int s = 0; s < 64; ++s) {
            ASSERT_EQ(rankAttacks(*b, s), walk(occ, s, 1, 0)) << s << " " << occ;
            ASSERT_EQ(fileAttacks(*b, s), walk(occ, s, 0, 1)) << s << " " << occ;
            ASSERT_EQ(diagA1H8Attacks(*b, s), walk(occ, s, 1, 1)) << s << " " << occ;
            ASSERT_EQ(diagA8H1Attacks(*b, s), walk(occ, s, 1, -1)) << s << " " << occ;
        }
    }
}

TEST(SliderLookups, RowsAtEdgesAndBlockers) {
    initTables();
    EXPECT_EQ(rookLookup[A1].row1[0], squares({1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(rookLookup[A1].row1[0b00010001], squares({1, 2, 3, 4}));
    // Bits beyond a diagonal's length are ignored.
    for (int s = 0; s < 64; ++s)
        for (int o = 0; o < 256; ++o) {
            const SliderLookup& l = bishopLookup[s];
            ASSERT_EQ(l.row1[o], l.row1[o & l.mask1]) << s << " " << o;
            ASSERT_EQ(l.row2[o], l.row2[o & l.mask2]) << s << " " << o;
        }

    // Single-square diagonals: h1 and a8 on a1-h8, a1 and h8 on a8-h1.
    for (int s : {H1, A8}) EXPECT_EQ(bishopLookup[s].mask1, 1) << s;
    for (int s : {A1, H8}) EXPECT_EQ(bishopLookup[s].mask2, 1) << s;
    for (int o = 0; o < 256; ++o) {
        EXPECT_EQ(bishopLookup[H1].row1[o] | bishopLookup[A8].row1[o], 0u) << o;
        EXPECT_EQ(bishopLookup[A1].row2[o] | bishopLookup[H8].row2[o], 0u) << o;
    }

    // The long diagonal spans both words of the occupancy: start bit 28, mask 255.
    auto b = newBoard();
    setOccupancy(*b, squares({9, 54}));  // b2, g7
    const int d4 = 27;
    EXPECT_EQ(bishopLookup[d4].start1, 28);
    EXPECT_EQ(bishopLookup[d4].mask1, 255);
    EXPECT_EQ(diagA1H8Attacks(*b, d4), squares({9, 18, 36, 45, 54}));
}

TEST(SliderLookups, FieldsFollowTheLines) {
    initTables();
    // Indexed by 7 - (rank - file) for a1-h8 and by 14 - (rank + file) for a8-h1.
    const int start[15] = {0, 1, 3, 6, 10, 15, 21, 28, 36, 43, 49, 54, 58, 61, 63};
    const int mask[15] = {1, 3, 7, 15, 31, 63, 127, 255, 127, 63, 31, 15, 7, 3, 1};
    for (int s = 0; s < 64; ++s) {
        const int d1 = 7 - (rankOf(s) - fileOf(s)), d2 = 14 - (rankOf(s) + fileOf(s));
        EXPECT_EQ(bishopLookup[s].start1, start[d1]) << s;
        EXPECT_EQ(bishopLookup[s].mask1, mask[d1]) << s;
        EXPECT_EQ(bishopLookup[s].start2, start[d2]) << s;
        EXPECT_EQ(bishopLookup[s].mask2, mask[d2]) << s;
        EXPECT_EQ(rookLookup[s].mask1, 8 * rankOf(s)) << s;
        EXPECT_EQ(rookLookup[s].mask2, 8 * (7 - fileOf(s))) << s;
        EXPECT_EQ(rookLookup[s].start1 | rookLookup[s].start2, 0) << s;
    }
}

TEST(DirectionTable, CountsAndEntries) {
    initTables();
    std::map<int, int> count;
    for (int i = 0; i < 64 * 64; ++i) ++count[directionTable[i]];
    const std::map<int, int> expected = {{0, 2640}, {1, 224},  {-1, 224}, {8, 224}, {-8, 224},
                                         {7, 140},  {-7, 140}, {9, 140},  {-9, 140}};
    EXPECT_EQ(count, expected);

    const int e1 = 4, e8 = 60, b3 = 17;
    EXPECT_EQ(directionTable[e1 * 64 + e8], 8);
    EXPECT_EQ(directionTable[e8 * 64 + e1], -8);
    EXPECT_EQ(directionTable[A1 * 64 + H8], 9);
    EXPECT_EQ(directionTable[H1 * 64 + A8], 7);
    EXPECT_EQ(directionTable[A8 * 64 + H1], -7);
    EXPECT_EQ(directionTable[A1 * 64 + b3], 0);
    EXPECT_EQ(directionTable[H1 * 64 + A1], -1);
    for (int s = 0; s < 64; ++s) EXPECT_EQ(directionTable[s * 64 + s], 0) << s;
}

TEST(RayMasks, RaysRunToTheEdge) {
    initTables();
    EXPECT_EQ(rayMask(9, A1), squares({9, 18, 27, 36, 45, 54, 63}));
    EXPECT_EQ(rayMask(1, H1), 0u);
    EXPECT_EQ(rayMask(-7, H1), 0u);
    EXPECT_EQ(rayMask(7, H1), squares({14, 21, 28, 35, 42, 49, 56}));
    // Two rays in one step: the squares after the first up to and including the second.
    const int c1 = 2, f4 = 29;
    EXPECT_EQ(rayMask(9, c1) ^ rayMask(9, f4), squares({11, 20, 29}));

    // Every ray against the walk in that step only (one way).
    const int steps[8][3] = {{1, 1, 0},   {7, -1, 1},  {8, 0, 1},   {9, 1, 1},
                             {-1, -1, 0}, {-7, 1, -1}, {-8, 0, -1}, {-9, -1, -1}};
    for (const auto& st : steps)
        for (int s = 0; s < 64; ++s) {
            Bitboard ray = 0;
            for (int f = fileOf(s) + st[1], r = rankOf(s) + st[2];
                 f >= 0 && f < 8 && r >= 0 && r < 8; f += st[1], r += st[2])
                ray |= squareBit(8 * r + f);
            EXPECT_EQ(rayMask(st[0], s), ray) << st[0] << " " << s;
        }
}

TEST(Leapers, EdgesCornersAndTotals) {
    initTables();
    const int a2 = 8, h7 = 55, d4 = 27;
    EXPECT_EQ(knightAttacks[A1], squares({17, 10}));
    EXPECT_EQ(popCount(knightAttacks[d4]), 8);
    EXPECT_EQ(knightAttacks[H8], squares({46, 53}));
    EXPECT_EQ(kingAttacks[A1], squares({8, 1, 9}));
    EXPECT_EQ(popCount(kingAttacks[d4]), 8);
    EXPECT_EQ(whitePawnAttacks[a2], squares({17}));
    EXPECT_EQ(whitePawnAttacks[h7], squares({62}));
    EXPECT_EQ(whitePawnAttacks[A1], squares({9}));
    EXPECT_EQ(blackPawnAttacks[h7], squares({46}));
    EXPECT_EQ(blackPawnAttacks[A8], squares({49}));
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(whitePawnAttacks[56 + f], 0u) << f;
        EXPECT_EQ(blackPawnAttacks[f], 0u) << f;
    }

    // Published totals of all knight and king moves on an empty board.
    int knights = 0, kings = 0, whitePawns = 0, blackPawns = 0;
    for (int s = 0; s < 64; ++s) {
        knights += popCount(knightAttacks[s]);
        kings += popCount(kingAttacks[s]);
        whitePawns += popCount(whitePawnAttacks[s]);
        blackPawns += popCount(blackPawnAttacks[s]);
    }
    EXPECT_EQ(knights, 336);
    EXPECT_EQ(kings, 420);
    EXPECT_EQ(whitePawns, 7 * 14);
    EXPECT_EQ(blackPawns, 7 * 14);
}

// The lagged-Fibonacci step: each step changes exactly state[k] to state[k] + state[j],
// with k and j moving down together from 54 and 23 and wrapping to 54.
TEST(RandomGenerator, StepsAfterSeeding) {
    initTables();
    randomState.seeding = 1;
    EXPECT_EQ(random32(), randomSeeds[54] + randomSeeds[23]);
    EXPECT_EQ(randomState.words[54], randomSeeds[54] + randomSeeds[23]);
    EXPECT_EQ(randomState.seeding, 0);

    for (int step = 2; step <= 112; ++step) {
        const int k = (54 - (step - 1) % 55 + 55) % 55, j = ((23 - (step - 1)) % 55 + 55) % 55;
        uint32_t before[55];
        std::memcpy(before, randomState.words, sizeof before);
        const uint32_t result = random32();
        for (int w = 0; w < 55; ++w) {
            const uint32_t expected = w == k ? before[k] + before[j] : before[w];
            ASSERT_EQ(randomState.words[w], expected) << step << " word " << w;
        }
        ASSERT_EQ(result, randomState.words[k]) << step;
        if (step == 55) {
            EXPECT_EQ(k, 0);
        }
        if (step == 56) {
            EXPECT_EQ(k, 54);
        }
    }
}

// The keys are the first steps from the seeds, square-major, then white, then black (1668
// steps so far), then the four castling rights and the eight en-passant files; a set of
// rights has the XOR of their keys.
TEST(RandomGenerator, KeysAreTheFirstStepsInOrder) {
    initTables();
    randomState.seeding = 1;
    for (int s = 0; s < 64; ++s)
        for (int c = 0; c <= 12; ++c) ASSERT_EQ(random64(), squareKeys[s][c]) << s << " " << c;
    EXPECT_EQ(random64(), whiteToMoveKey);
    EXPECT_EQ(random64(), blackToMoveKey);
    EXPECT_EQ(randomState.j, 5);
    EXPECT_EQ(randomState.k, 36);
    for (uint8_t right : {WHITE_KING_SIDE, WHITE_QUEEN_SIDE, BLACK_KING_SIDE, BLACK_QUEEN_SIDE})
        EXPECT_EQ(random64(), castlingKeys[right]) << int(right);
    for (int f = 0; f < 8; ++f) EXPECT_EQ(random64(), enPassantKeys[f]) << f;
    EXPECT_EQ(castlingKeys[0], 0u);
    for (int rights = 0; rights < 16; ++rights)
        EXPECT_EQ(castlingKeys[rights], castlingKeys[rights & 3] ^ castlingKeys[rights & 12])
            << rights;
    EXPECT_EQ(castlingKeys[3], castlingKeys[1] ^ castlingKeys[2]);
    EXPECT_EQ(castlingKeys[12], castlingKeys[4] ^ castlingKeys[8]);
}

TEST(HashKeys, DistinctAndBuiltOnce) {
    initTables();
    std::set<uint64_t> keys = {whiteToMoveKey, blackToMoveKey};
    for (int s = 0; s < 64; ++s)
        for (int c = 0; c <= 12; ++c) keys.insert(squareKeys[s][c]);
    for (uint8_t right : {WHITE_KING_SIDE, WHITE_QUEEN_SIDE, BLACK_KING_SIDE, BLACK_QUEEN_SIDE})
        keys.insert(castlingKeys[right]);
    for (uint64_t key : enPassantKeys) keys.insert(key);
    EXPECT_EQ(keys.size(), 846u);
    EXPECT_EQ(keys.count(0), 0u);

    const uint64_t first = squareKeys[0][0], last = blackToMoveKey;
    const Bitboard knight = knightAttacks[0];
    initTables();
    EXPECT_EQ(squareKeys[0][0], first);
    EXPECT_EQ(blackToMoveKey, last);
    EXPECT_EQ(knightAttacks[0], knight);
}
