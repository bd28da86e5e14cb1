// The Board record: the FEN square order and construction.
#include "board.h"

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

    // An empty slot is marked by its packed word 3. The other fields and every per-ply array
    // are zeroed too, so nothing ever reads indeterminate memory, even before a first search.
    for (auto& bucket : hashTable)
        for (HashEntry& e : bucket) {
            e.value = 0;
            e.signature = 0;
            e.packed = 3;
        }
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
    nullReduction = 0;
    rootSide = WHITE;
    lastHashValue = 0;
    for (auto& side : evalTable)
        for (auto& type : side)
            for (int32_t& value : type) value = 0;
}
