// Transposition table: buckets of a depth-preferred slot 0 and an always-replace slot 1,
// indexed by the low bits of the signature (17 of them at the first size, 4 MiB); its size.
#include "search.h"

namespace {

// The packed word keeps the depth in six bits: deeper searches are stored as 63 so that
// the depth never spills into the move bits.
constexpr int MAX_STORED_DEPTH = 63;

// The stored form of a value for the node at ply (fromStored's inverse).
inline int toStored(int value, int ply) {
    if (value > MATE_SCORE - MAX_PLY) return value + ply;
    if (value < -MATE_SCORE + MAX_PLY) return value - ply;
    return value;
}

}  // namespace

uint8_t searchAge = 0;

bool setHashSize(Board& board, int64_t mebibytes) {
    if (mebibytes < 1) mebibytes = 1;
    if (mebibytes > MAX_HASH_MB) mebibytes = MAX_HASH_MB;
    const uint64_t bytes = static_cast<uint64_t>(mebibytes) << 20;
    uint64_t count = 1;
    while (count * 2 * sizeof(HashSlot[2]) <= bytes) count *= 2;
    return board.hashTable.resize(count);
}
void clearSearchTables(Board& board) {
    board.hashTable.clear();
    board.killerTable.clearKillers();
    board.historyTable.clearHistory();
}

void storeHash(Board& board, Move move, int value, int depth, int bound, int ply) {
    value = toStored(value, ply);
    if (depth > MAX_STORED_DEPTH) depth = MAX_STORED_DEPTH;
    HashSlot* bucket = bucketOf(board, board.hashKey);
    HashEntry own;
    int slot = findSlot(bucket, board.hashKey, own);
    if (slot >= 0) {
        // The position's own entry takes the new result in place: a second copy would leave
        // the older one where the probe reads first, and a result without a move (a fail-low)
        // would push the move found before out of reach. That move stays when there is no new
        // one: it is still the best lead the position has.
        if (move == 0) move = entryMove(own);
    } else {
        slot = 1;
        const HashEntry first = readSlot(bucket[0]);
        const bool stale = searchStyle.hashAge && first.age != searchAge;
        if (depth >= entryDepth(first) || stale) {
            writeSlot(bucket[1], first);
            slot = 0;
        }
    }
    writeSlot(bucket[slot],
              {board.hashKey,
               move << 8 | static_cast<uint32_t>(depth) << 2 | static_cast<uint32_t>(bound),
               static_cast<int16_t>(value), searchAge});
}

int probeHash(Board& board, int ply, int depth, int& alpha, int& beta) {
    return probeHash(board, board.hashKey, ply, depth, alpha, beta);
}
