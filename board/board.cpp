// The Board record: the FEN square order, its memory and construction.
#include "board.h"

#include <cstdlib>
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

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

namespace {

// Memory for a large table (freed with std::free): on a 2 MiB boundary and offered to Linux
// for huge pages, so that table probes miss the TLB less; where that fails, a plain block
// on a cache line. nullptr when there is no memory.
void* allocateTable(std::size_t size) {
    constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;
    const std::size_t whole = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void* p = std::aligned_alloc(HUGE_PAGE, whole);
#if defined(MADV_HUGEPAGE)
    // Only advice: without huge pages the memory is simply used as it is.
    if (p != nullptr) madvise(p, whole, MADV_HUGEPAGE);
#endif
    if (p == nullptr) {
        constexpr std::size_t LINE = 64;
        p = std::aligned_alloc(LINE, (size + LINE - 1) / LINE * LINE);
    }
    return p;
}

}  // namespace

void* Board::operator new(std::size_t size) {
    void* p = allocateTable(size);
    if (p == nullptr) std::abort();
    return p;
}

void Board::operator delete(void* p) {
    std::free(p);
}

Board::Board() {
    setupStartPosition(*this);

    // Every field of the tables and every per-ply array is set, so nothing ever reads
    // indeterminate memory, even before a first search.
    killerTable.clearKillers();
    historyTable.clearHistory();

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
    : count(0),
      start(0),
      moves(new Move[MOVE_STACK_SIZE]),
      scores(new int32_t[MOVE_STACK_SIZE]),
      exchanges(new int16_t[MOVE_STACK_SIZE]()) {}

MoveList::~MoveList() {
    delete[] moves;
    delete[] scores;
    delete[] exchanges;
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
    buckets = static_cast<HashSlot(*)[2]>(allocateTable(count * sizeof(HashSlot[2])));
    bool done = buckets != nullptr;
    if (!done && old != 0) {
        buckets = static_cast<HashSlot(*)[2]>(allocateTable(old * sizeof(HashSlot[2])));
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

void KillerTable::clearKillers() {
    for (int p = 0; p < KILLER_PLIES; ++p)
        for (int i = 0; i < 2; ++i) {
            killerMove[p][i] = 0;
            killerCount[p][i] = 0;
        }
}

void HistoryTable::clearHistory() {
    for (auto& side : quiet)
        for (auto& from : side)
            for (int32_t& entry : from) entry = 0;
    for (auto& earlierPiece : continuation)
        for (auto& earlierTo : earlierPiece)
            for (auto& piece : earlierTo)
                for (int16_t& entry : piece) entry = 0;
    for (auto& side : correction)
        for (int32_t& entry : side) entry = 0;
}
