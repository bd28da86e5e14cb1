// Transposition table: buckets of a depth-preferred slot 0 and an always-replace slot 1,
// indexed by the low bits of the signature (17 of them at the first size, 4 MiB); its size.
#include <cstdlib>
#if defined(__linux__)
#include <unistd.h>
#endif

#include "search.h"

namespace {

// The packed word keeps the depth in six bits: deeper searches are stored as 63 so that
// the depth never spills into the move bits.
constexpr int MAX_STORED_DEPTH = 63;

// The stored form of a value for the node at ply (fromStored's inverse).
inline int toStored(int value, int ply) {
    if (value > MATE_SCORE - MAX_PLY) return value + ply;
    if (value < -MATE_SCORE + MAX_PLY) return value - ply;
    if (isTablebaseScore(value)) return value > 0 ? value + ply : value - ply;
    return value;
}

}  // namespace

bool setHashSize(SharedSearch& shared, int64_t mebibytes) {
    if (mebibytes < 1) mebibytes = 1;
    if (mebibytes > MAX_HASH_MB) mebibytes = MAX_HASH_MB;
    const uint64_t bytes = static_cast<uint64_t>(mebibytes) << 20;
    uint64_t count = 1;
    while (count * 2 * sizeof(HashSlot[2]) <= bytes) count *= 2;
    return shared.hashTable.resize(count);
}
void clearSearchTables(SearchThread& t) {
    t.shared.hashTable.clear();
    t.killerTable.clearKillers();
    t.historyTable.clearHistory();
    for (const std::unique_ptr<SearchThread>& h : t.shared.helpers) {
        h->killerTable.clearKillers();
        h->historyTable.clearHistory();
    }
}

void storeHash(SearchThread& t, Move move, int value, int depth, int bound, int ply) {
    value = toStored(value, ply);
    if (depth > MAX_STORED_DEPTH) depth = MAX_STORED_DEPTH;
    HashSlot* bucket = bucketOf(t.shared.hashTable, t.pos.hashKey);
    HashEntry own;
    int slot = findSlot(bucket, t.pos.hashKey, own);
    if (slot >= 0) {
        // The position's own entry takes the new result in place: a second copy would leave
        // the older one where the probe reads first, and a result without a move (a fail-low)
        // would push the move found before out of reach. That move stays when there is no new
        // one: it is still the best lead the position has.
        if (move == 0) move = entryMove(own);
    } else {
        slot = 1;
        const HashEntry first = readSlot(bucket[0]);
        const bool stale = t.shared.style.hashAge && first.age != t.shared.age;
        if (depth >= entryDepth(first) || stale) {
            writeSlot(bucket[1], first);
            slot = 0;
        }
    }
    writeSlot(bucket[slot],
              {t.pos.hashKey,
               move << 8 | static_cast<uint32_t>(depth) << 2 | static_cast<uint32_t>(bound),
               static_cast<int16_t>(value), t.shared.age});
}

int probeHash(SearchThread& t, int ply, int depth, int& alpha, int& beta) {
    return probeHash(t, t.pos.hashKey, ply, depth, alpha, beta);
}

HashTable::HashTable() : buckets(nullptr), mask(0) {
    if (!resize(HASH_BUCKETS)) std::abort();
}

HashTable::~HashTable() {
    std::free(buckets);
}

bool HashTable::resize(uint64_t count) {
    if (count == 0 || count > (uint64_t(1) << 32) || (count & (count - 1)) != 0) return false;
#if defined(_SC_PHYS_PAGES)
    // Emptying the table touches all of it: a table larger than three quarters of the
    // machine's memory would only swap, or bring the out-of-memory killer.
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0 &&
        count * sizeof(HashSlot[2]) > static_cast<uint64_t>(pages) / 4 * 3 * pageSize)
        return false;
#endif
    if (buckets != nullptr && count == bucketCount()) {
        clear();
        return true;
    }
    // The old memory goes first, so that the new size need not fit beside it; when the new
    // one cannot be had, the old size is taken again.
    const uint64_t old = buckets == nullptr ? 0 : bucketCount();
    std::free(buckets);
    buckets = static_cast<HashSlot(*)[2]>(allocateLargeBlock(count * sizeof(HashSlot[2])));
    bool done = buckets != nullptr;
    if (!done && old != 0) {
        buckets = static_cast<HashSlot(*)[2]>(allocateLargeBlock(old * sizeof(HashSlot[2])));
        count = old;
    }
    if (buckets == nullptr) {
        mask = 0;
        return false;
    }
    mask = static_cast<uint32_t>(count - 1);
    clear();
    return done;
}

void HashTable::clear() {
    const uint64_t count = bucketCount();
    for (uint64_t i = 0; i < count; ++i)
        for (HashSlot& slot : buckets[i]) writeSlot(slot, {0, HASH_EMPTY, 0, 0});
}
