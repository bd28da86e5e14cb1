// The Board record: square-order maps and construction.
#include "board.h"

// Rows are ranks 1 to 8, columns files a to h: entry s is the bit of square s in the
// rotated occupancy (see the layouts in board.h).
// clang-format off
const uint8_t fileMajorIndex[64] = {
    56, 48, 40, 32, 24, 16,  8,  0,  // rank 1
    57, 49, 41, 33, 25, 17,  9,  1,  // rank 2
    58, 50, 42, 34, 26, 18, 10,  2,  // rank 3
    59, 51, 43, 35, 27, 19, 11,  3,  // rank 4
    60, 52, 44, 36, 28, 20, 12,  4,  // rank 5
    61, 53, 45, 37, 29, 21, 13,  5,  // rank 6
    62, 54, 46, 38, 30, 22, 14,  6,  // rank 7
    63, 55, 47, 39, 31, 23, 15,  7,  // rank 8
};
// clang-format on

// clang-format off
const uint8_t diagA1H8Index[64] = {
    28, 36, 43, 49, 54, 58, 61, 63,  // rank 1
    21, 29, 37, 44, 50, 55, 59, 62,  // rank 2
    15, 22, 30, 38, 45, 51, 56, 60,  // rank 3
    10, 16, 23, 31, 39, 46, 52, 57,  // rank 4
     6, 11, 17, 24, 32, 40, 47, 53,  // rank 5
     3,  7, 12, 18, 25, 33, 41, 48,  // rank 6
     1,  4,  8, 13, 19, 26, 34, 42,  // rank 7
     0,  2,  5,  9, 14, 20, 27, 35,  // rank 8
};
// clang-format on

// clang-format off
const uint8_t diagA8H1Index[64] = {
    63, 62, 60, 57, 53, 48, 42, 35,  // rank 1
    61, 59, 56, 52, 47, 41, 34, 27,  // rank 2
    58, 55, 51, 46, 40, 33, 26, 20,  // rank 3
    54, 50, 45, 39, 32, 25, 19, 14,  // rank 4
    49, 44, 38, 31, 24, 18, 13,  9,  // rank 5
    43, 37, 30, 23, 17, 12,  8,  5,  // rank 6
    36, 29, 22, 16, 11,  7,  4,  2,  // rank 7
    28, 21, 15, 10,  6,  3,  1,  0,  // rank 8
};
// clang-format on

// The squares in the order a FEN placement names them, one row per rank from 8 down to 1.
// clang-format off
const uint8_t squareOrder[64] = {
    56, 57, 58, 59, 60, 61, 62, 63,  // rank 8
    48, 49, 50, 51, 52, 53, 54, 55,  // rank 7
    40, 41, 42, 43, 44, 45, 46, 47,  // rank 6
    32, 33, 34, 35, 36, 37, 38, 39,  // rank 5
    24, 25, 26, 27, 28, 29, 30, 31,  // rank 4
    16, 17, 18, 19, 20, 21, 22, 23,  // rank 3
     8,  9, 10, 11, 12, 13, 14, 15,  // rank 2
     0,  1,  2,  3,  4,  5,  6,  7,  // rank 1
};
// clang-format on

Board::Board() {
    setupStartPosition(*this);

    // Every field of the tables and every per-ply array is set, so nothing ever reads
    // indeterminate memory, even before a first search.
    clearHashTable(hashTable);
    killerTable.clearKillers();

    for (int p = 0; p < MAX_PLY; ++p) {
        for (int i = 0; i < MAX_PLY; ++i) pv[p][i] = 0;
        pvLength[p] = 0;
        listEnd[p] = 0;
        currentMove[p] = 0;
        pickIndex[p] = 0;
        hashMove[p] = 0;
        bestMove[p] = 0;
        checkCount[p] = 0;
        plySide[p] = 0;
        plyHash[p] = 0;
    }
    gameHistoryLength = 0;
    nullReduction = 0;
    for (auto& side : evalTable)
        for (auto& type : side)
            for (int32_t& value : type) value = 0;
}

MoveList::MoveList()
    : count(0), start(0), moves(new Move[MOVE_STACK_SIZE]), scores(new int32_t[MOVE_STACK_SIZE]) {}

MoveList::~MoveList() {
    delete[] moves;
    delete[] scores;
}

void clearHashTable(HashEntry (&table)[HASH_BUCKETS][2]) {
    for (auto& bucket : table)
        for (HashEntry& e : bucket) {
            e.value = 0;
            e.signature = 0;
            e.packed = HASH_EMPTY;
        }
}

void KillerTable::clearKillers() {
    for (int p = 0; p < KILLER_PLIES; ++p)
        for (int i = 0; i < 2; ++i) {
            killerMove[p][i] = 0;
            killerCount[p][i] = 0;
        }
}
