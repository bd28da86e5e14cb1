// Start-up tables: the random generator and hash keys, leaper attacks, the rotated slider
// rows, the direction table and the rays. Every fast table is filled from a plain walk over
// board coordinates, so each entry can be checked against the board geometry directly.
#include "tables.h"

// Fixed, well-mixed words (a splitmix64 stream): every run gets the same keys.
const uint32_t randomSeeds[55] = {
    0xb0f2779e, 0xec886039, 0x16022176, 0x2937e3c8, 0x08d10499, 0xb1fc7d55, 0xdc74d727, 0x9d29a829,
    0x1f733c09, 0xb8baa618, 0x71673a1d, 0x9028e6ce, 0xa65b5090, 0x84233313, 0x878e24e2, 0xaa65d82e,
    0xd94642c7, 0xeb7c0e4b, 0xa9ffd8c3, 0x29d41a5a, 0x51d65a11, 0x468968f9, 0x08e5e46c, 0x243b80e8,
    0x174a777b, 0xc3e5cc0c, 0x812c4b42, 0x6e292527, 0x7974596a, 0x53685496, 0xa132a057, 0x576055a5,
    0x3a8566dd, 0x76796280, 0xcf7be137, 0x8ee02cdb, 0xc169b2b7, 0x957645f8, 0x241278a3, 0xfa0e2dc7,
    0x8c03bb1a, 0x7da36bfd, 0xe225903c, 0x7b023639, 0x79a84539, 0x43f554c1, 0x221f1998, 0x9df716b7,
    0x2b6e2f4a, 0xec5ed0e4, 0x92ec03ec, 0xf35dacd3, 0x145de81d, 0xc0392c57, 0x171d7f3a,
};

RandomState randomState = {{0}, 0, 0, 1};

Bitboard knightAttacks[64];
Bitboard kingAttacks[64];
Bitboard whitePawnAttacks[64];
Bitboard blackPawnAttacks[64];

SliderLookup rookLookup[64];
SliderLookup bishopLookup[64];

int8_t directionTable[64 * 64];
Bitboard rayMasks[8][64];

namespace {

// One square's two lines kept together: [square][line][occupancy index].
Bitboard rookRows[64][2][256];
Bitboard bishopRows[64][2][256];

// Start bit of each diagonal in its rotated occupancy, longest diagonal in the middle.
constexpr uint8_t diagonalStart[15] = {0, 1, 3, 6, 10, 15, 21, 28, 36, 43, 49, 54, 58, 61, 63};

enum LineKind { RANK_LINE, FILE_LINE, DIAG_A1H8_LINE, DIAG_A8H1_LINE };

bool onBoard(int file, int rank) {
    return file >= 0 && file < 8 && rank >= 0 && rank < 8;
}

// Position of a square inside its line, the order the line's occupancy bits follow.
int positionInLine(LineKind kind, int file, int rank) {
    switch (kind) {
        case RANK_LINE:
            return file;
        case FILE_LINE:
            return rank;
        case DIAG_A1H8_LINE:
            return rank < file ? rank : file;
        default:
            return file < 7 - rank ? file : 7 - rank;
    }
}

// Slides from s both ways along the line, one square at a time, stopping on (and including)
// the first square whose bit is set in the line occupancy o.
Bitboard slideAlongLine(int s, LineKind kind, int o) {
    static constexpr int fileStep[4] = {1, 0, 1, 1};
    static constexpr int rankStep[4] = {0, 1, 1, -1};
    Bitboard attacks = 0;
    for (int way = 1; way >= -1; way -= 2) {
        int file = fileOf(s), rank = rankOf(s);
        for (;;) {
            file += way * fileStep[kind];
            rank += way * rankStep[kind];
            if (!onBoard(file, rank)) break;
            attacks |= squareBit(8 * rank + file);
            if ((o >> positionInLine(kind, file, rank)) & 1) break;
        }
    }
    return attacks;
}

// The set of squares reached by the given (file, rank) offsets from s, inside the board.
Bitboard leaperSet(int s, const int (*offsets)[2], int count) {
    Bitboard set = 0;
    for (int i = 0; i < count; ++i) {
        const int file = fileOf(s) + offsets[i][0], rank = rankOf(s) + offsets[i][1];
        if (onBoard(file, rank)) set |= squareBit(8 * rank + file);
    }
    return set;
}

void fillKnightAttacks() {
    static constexpr int jumps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                        {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    for (int s = 0; s < 64; ++s) knightAttacks[s] = leaperSet(s, jumps, 8);
}

void fillKingAttacks() {
    static constexpr int steps[8][2] = {{1, 0},  {1, 1},   {0, 1},  {-1, 1},
                                        {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    for (int s = 0; s < 64; ++s) kingAttacks[s] = leaperSet(s, steps, 8);
}

// Square-major, code by code, then the two side keys, the four castling rights (white king
// side, white queen side, black king side, black queen side) and the eight en-passant files:
// the order fixes every key's value.
void generateHashKeys() {
    for (int s = 0; s < 64; ++s)
        for (int c = 0; c <= 12; ++c) squareKeys[s][c] = random64();
    whiteToMoveKey = random64();
    blackToMoveKey = random64();
    uint64_t rightKeys[4];
    for (uint64_t& key : rightKeys) key = random64();
    for (int rights = 0; rights < 16; ++rights) {
        castlingKeys[rights] = 0;
        for (int i = 0; i < 4; ++i)
            if (rights & (1 << i)) castlingKeys[rights] ^= rightKeys[i];
    }
    for (uint64_t& key : enPassantKeys) key = random64();
    for (int s = 0; s < 64; ++s)
        for (int c = 0; c <= 12; ++c) pieceToggleKeys[s][c] = squareKeys[s][c] ^ squareKeys[s][0];
    sideToggleKey = whiteToMoveKey ^ blackToMoveKey;
}

void fillBishopLookup() {
    for (int s = 0; s < 64; ++s) {
        const int diff = rankOf(s) - fileOf(s), sum = rankOf(s) + fileOf(s);
        SliderLookup& l = bishopLookup[s];
        l.mask1 = static_cast<uint8_t>((1 << (8 - (diff < 0 ? -diff : diff))) - 1);
        l.start1 = diagonalStart[7 - diff];
        l.mask2 = static_cast<uint8_t>((1 << (8 - (sum > 7 ? sum - 7 : 7 - sum))) - 1);
        l.start2 = diagonalStart[14 - sum];
        for (int o = 0; o < 256; ++o) {
            bishopRows[s][0][o] = slideAlongLine(s, DIAG_A1H8_LINE, o);
            bishopRows[s][1][o] = slideAlongLine(s, DIAG_A8H1_LINE, o);
        }
        l.row1 = bishopRows[s][0];
        l.row2 = bishopRows[s][1];
    }
}

void fillRookLookup() {
    for (int s = 0; s < 64; ++s) {
        SliderLookup& l = rookLookup[s];
        l.mask1 = static_cast<uint8_t>(8 * rankOf(s));
        l.start1 = 0;
        l.mask2 = static_cast<uint8_t>(8 * (7 - fileOf(s)));
        l.start2 = 0;
        for (int o = 0; o < 256; ++o) {
            rookRows[s][0][o] = slideAlongLine(s, RANK_LINE, o);
            rookRows[s][1][o] = slideAlongLine(s, FILE_LINE, o);
        }
        l.row1 = rookRows[s][0];
        l.row2 = rookRows[s][1];
    }
}

void fillPawnAttacks() {
    for (int s = 0; s < 64; ++s) {
        Bitboard white = 0, black = 0;
        if (s <= 55) {
            if (fileOf(s) != 0) white |= squareBit(s + 7);
            if (fileOf(s) != 7) white |= squareBit(s + 9);
        }
        if (s >= 8) {
            if (fileOf(s) != 0) black |= squareBit(s - 9);
            if (fileOf(s) != 7) black |= squareBit(s - 7);
        }
        whitePawnAttacks[s] = white;
        blackPawnAttacks[s] = black;
    }
}

void fillDirectionTable() {
    // Each step with its (file, rank) movement, so the walk stops at the board edge.
    static constexpr int steps[8][3] = {{1, 1, 0},   {7, -1, 1},  {8, 0, 1},   {9, 1, 1},
                                        {-1, -1, 0}, {-7, 1, -1}, {-8, 0, -1}, {-9, -1, -1}};
    for (int i = 0; i < 64 * 64; ++i) directionTable[i] = 0;
    for (int from = 0; from < 64; ++from)
        for (const auto& step : steps) {
            int file = fileOf(from) + step[1], rank = rankOf(from) + step[2];
            for (; onBoard(file, rank); file += step[1], rank += step[2])
                directionTable[from * 64 + 8 * rank + file] = static_cast<int8_t>(step[0]);
        }
}

void fillRayMasks() {
    for (auto& table : rayMasks)
        for (Bitboard& ray : table) ray = 0;
    for (int s = 0; s < 64; ++s)
        for (int t = 0; t < 64; ++t) {
            const int step = directionTable[s * 64 + t];
            if (step != 0) rayMasks[rayIndex(step)][s] |= squareBit(t);
        }
}

}  // namespace

uint32_t random32() {
    RandomState& r = randomState;
    if (r.seeding) {
        r.seeding = 0;
        for (int i = 0; i < 55; ++i) r.words[i] = randomSeeds[i];
        r.j = 23;
        r.k = 54;
    }
    r.words[r.k] += r.words[r.j];
    const uint32_t result = r.words[r.k];
    if (--r.j < 0) r.j = 54;
    if (--r.k < 0) r.k = 54;
    return result;
}

uint64_t random64() {
    const uint64_t low = random32();
    const uint64_t high = random32();
    return low | high << 32;
}

void initTables() {
    // A second key generation would give different keys: build once only.
    static bool built = false;
    if (built) return;
    built = true;

    // Every table is static storage, so nothing is allocated. Only the keys depend on the
    // order (through the generator); the slider rows are filled straight from the walk.
    fillKnightAttacks();
    fillKingAttacks();
    generateHashKeys();
    fillBishopLookup();
    fillRookLookup();
    fillPawnAttacks();
    fillDirectionTable();
    fillRayMasks();
}
