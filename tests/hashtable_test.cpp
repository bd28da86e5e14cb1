// Transposition table: the probe rules (depth, move-less entries, bound types and their
// side effects) and the two-slot replacement.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "search/search.h"
#include "support.h"

namespace {

const Move MOVE_A = makeMoveWord(12, 28, PAWN, 0);   // e2-e4
const Move MOVE_B = makeMoveWord(6, 21, KNIGHT, 0);  // g1-f3
const Move MOVE_C = makeMoveWord(1, 18, KNIGHT, 0);  // b1-c3

// Stores under key, leaving hashKey as it was.
void storeAt(SearchThread& t, uint64_t key, Move move, int value, int depth, int bound) {
    const uint64_t saved = t.pos.hashKey;
    t.pos.hashKey = key;
    storeHash(t, move, value, depth, bound, 1);
    t.pos.hashKey = saved;
}

// What slot i of key's bucket holds.
HashEntry slot(SearchThread& t, uint64_t key, int i) {
    return readSlot(bucketOf(t.shared.hashTable, key)[i]);
}

bool stored(SearchThread& t, uint64_t key) {
    return entryType(findEntry(t.shared.hashTable, key)) != HASH_EMPTY;
}

TEST(HashTable, FreshTableMissesEveryProbe) {
    TestSearch board;
    const char* fens[] = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b", "8/8/8/4k3/8/8/8/4K3 w"};
    for (const char* fen : fens) {
        setupFromFen(board.pos, fen);
        EXPECT_FALSE(stored(*board, board.pos.hashKey)) << fen;
        board->hashMove[3] = 0;
        int alpha = -100, beta = 100;
        EXPECT_EQ(probeHash(*board, 3, 0, alpha, beta), HASH_EMPTY) << fen;
        EXPECT_EQ(alpha, -100);
        EXPECT_EQ(beta, 100);
        EXPECT_EQ(board->hashMove[3], 0u);
    }
}

struct ProbeCase {
    const char* name;
    int bound;
    Move move;
    int value;
    int storedDepth;
    int probeDepth;
    int alpha, beta;
    int result;
    int alphaAfter, betaAfter;
    bool usable;  // hashMove written
};

TEST(HashTable, ProbeRules) {
    const ProbeCase cases[] = {
        {"exact inside the window", HASH_EXACT, MOVE_A, 40, 6, 6, -100, 100, HASH_EXACT, 40, 100,
         true},
        {"exact outside the window is returned unchanged", HASH_EXACT, MOVE_A, 500, 6, 6, -100, 100,
         HASH_EXACT, 500, 100, true},
        {"too shallow: no bound, no move", HASH_EXACT, MOVE_A, 40, 5, 6, -100, 100, HASH_EMPTY,
         -100, 100, false},
        {"deeper entry serves a shallower node", HASH_EXACT, MOVE_A, 40, 9, 6, -100, 100,
         HASH_EXACT, 40, 100, true},
        {"quiescence depth 0 takes any depth", HASH_LOWER, MOVE_A, 300, 1, 0, -100, 100, HASH_LOWER,
         -100, 300, true},
        {"quiescence depth -3 takes any depth", HASH_UPPER, MOVE_A, -300, 1, -3, -100, 100,
         HASH_UPPER, -300, 100, true},
        {"upper at or below alpha cuts", HASH_UPPER, MOVE_A, -100, 6, 6, -100, 100, HASH_UPPER,
         -100, 100, true},
        {"upper above alpha: move and value only", HASH_UPPER, MOVE_A, -99, 6, 6, -100, 100,
         HASH_EMPTY, -100, 100, true},
        {"upper without a move is ignored", HASH_UPPER, 0, -500, 6, 6, -100, 100, HASH_EMPTY, -100,
         100, false},
        {"exact without a move is ignored", HASH_EXACT, 0, 0, 6, 6, -100, 100, HASH_EMPTY, -100,
         100, false},
        {"lower at or above beta cuts", HASH_LOWER, MOVE_A, 100, 6, 6, -100, 100, HASH_LOWER, -100,
         100, true},
        {"lower below beta: move and value only", HASH_LOWER, MOVE_A, 99, 6, 6, -100, 100,
         HASH_EMPTY, -100, 100, true},
    };
    for (const ProbeCase& c : cases) {
        TestSearch board;
        storeHash(*board, c.move, c.value, c.storedDepth, c.bound, 1);
        board->hashMove[4] = MOVE_C;
        int alpha = c.alpha, beta = c.beta;
        EXPECT_EQ(probeHash(*board, 4, c.probeDepth, alpha, beta), c.result) << c.name;
        EXPECT_EQ(alpha, c.alphaAfter) << c.name;
        EXPECT_EQ(beta, c.betaAfter) << c.name;
        EXPECT_EQ(board->hashMove[4], c.usable ? c.move : MOVE_C) << c.name;
    }
}

// A mate, or a win or loss of the endgame tables, is kept as its distance from the node that
// stored it, so that a probe at another ply reads the same result counted from its own root;
// other scores are kept as they are.
TEST(HashTable, MateScoresKeepTheirDistanceFromTheNode) {
    struct Case {
        int value, storePly, probePly, read;
    };
    const Case cases[] = {
        {MATE_SCORE - 5, 3, 3, MATE_SCORE - 5},              // mate two plies below the node
        {MATE_SCORE - 5, 3, 7, MATE_SCORE - 9},              // the same mate met four plies deeper
        {-(MATE_SCORE - 6), 4, 2, -(MATE_SCORE - 4)},        // mated two plies below, met higher up
        {-(MATE_SCORE - 1), 1, 1, -(MATE_SCORE - 1)},        // mated at the node itself
        {MATE_SCORE - MAX_PLY, 3, 9, MATE_SCORE - MAX_PLY},  // the largest plain score
        {-1234, 5, 1, -1234},
        {TB_WIN_SCORE - 4, 4, 6, TB_WIN_SCORE - 6},              // a table's win at the node
        {-(TB_WIN_SCORE - 5), 3, 1, -(TB_WIN_SCORE - 3)},        // a table's loss two plies below
        {TB_WIN_SCORE - MAX_PLY, 3, 9, TB_WIN_SCORE - MAX_PLY},  // plain, below the tables
    };
    for (const Case& c : cases) {
        TestSearch board;
        storeHash(*board, MOVE_A, c.value, 4, HASH_EXACT, c.storePly);
        int alpha = -INFINITY_SCORE, beta = INFINITY_SCORE;
        EXPECT_EQ(probeHash(*board, c.probePly, 4, alpha, beta), HASH_EXACT) << c.value;
        EXPECT_EQ(alpha, c.read) << c.value << " " << c.storePly << " " << c.probePly;
    }
}

TEST(HashTable, ShallowStoreGoesToSlotOneDeepStoreTakesSlotZero) {
    TestSearch board;
    const uint64_t key = 0x0123456789ABCDEFull;
    storeAt(*board, key, MOVE_A, 10, 7, HASH_EXACT);
    EXPECT_EQ(slot(*board, key, 0).signature, key);
    EXPECT_EQ(slot(*board, key, 1).packed, uint32_t(HASH_EMPTY));

    // Same bucket (equal low 17 bits), another position, shallower: slot 1.
    const uint64_t other = key ^ (uint64_t(1) << 20);
    storeAt(*board, other, MOVE_B, 20, 3, HASH_LOWER);
    EXPECT_EQ(slot(*board, key, 0).signature, key);
    EXPECT_EQ(slot(*board, key, 1).signature, other);
    ASSERT_TRUE(stored(*board, key));
    ASSERT_TRUE(stored(*board, other));
    EXPECT_EQ(entryMove(findEntry(board.shared.hashTable, key)), MOVE_A);
    EXPECT_EQ(entryMove(findEntry(board.shared.hashTable, other)), MOVE_B);

    // Equal depth takes slot 0 and pushes the old slot 0 into slot 1; `other` is lost.
    const uint64_t third = key ^ (uint64_t(1) << 40);
    storeAt(*board, third, MOVE_C, 30, 7, HASH_UPPER);
    EXPECT_EQ(slot(*board, key, 0).signature, third);
    EXPECT_EQ(slot(*board, key, 1).signature, key);
    EXPECT_FALSE(stored(*board, other));
    EXPECT_EQ(entryDepth(findEntry(board.shared.hashTable, key)), 7);
    EXPECT_EQ(entryType(findEntry(board.shared.hashTable, third)), HASH_UPPER);
    EXPECT_EQ(findEntry(board.shared.hashTable, third).value, 30);
}

// A store finds the position's own entry in either slot and writes over it, whatever the
// depths: one copy, the latest result. A result without a move keeps the move stored before,
// so that a fail-low does not lose it.
TEST(HashTable, StoreReplacesThePositionsOwnEntryInPlace) {
    const uint64_t key = 0xFEDCBA9876543210ull;
    const uint64_t other = key ^ (uint64_t(1) << 33);
    struct Store {
        uint64_t key;
        Move move;
        int value, depth, bound;
    };
    const struct {
        const char* name;
        std::vector<Store> stores;
        int slot;  // where key's entry ends up
        Move move;
        int value, depth, bound;
        bool otherKept;
    } cases[] = {
        {"shallower over slot 0",
         {{key, MOVE_A, 10, 8, HASH_EXACT}, {key, MOVE_B, 20, 2, HASH_LOWER}},
         0,
         MOVE_B,
         20,
         2,
         HASH_LOWER,
         false},
        {"fail-low keeps the move",
         {{key, MOVE_A, 10, 5, HASH_EXACT}, {key, 0, -30, 6, HASH_UPPER}},
         0,
         MOVE_A,
         -30,
         6,
         HASH_UPPER,
         false},
        {"deeper over slot 1 stays there",
         {{other, MOVE_A, 10, 5, HASH_EXACT},
          {key, MOVE_B, 20, 2, HASH_EXACT},
          {key, MOVE_C, 30, 6, HASH_EXACT}},
         1,
         MOVE_C,
         30,
         6,
         HASH_EXACT,
         true},
        {"fail-low over slot 1 keeps the move",
         {{other, MOVE_A, 10, 5, HASH_EXACT},
          {key, MOVE_B, 20, 2, HASH_LOWER},
          {key, 0, -40, 3, HASH_UPPER}},
         1,
         MOVE_B,
         -40,
         3,
         HASH_UPPER,
         true},
    };
    for (const auto& c : cases) {
        TestSearch board;
        for (const Store& st : c.stores)
            storeAt(*board, st.key, st.move, st.value, st.depth, st.bound);
        HashEntry e = findEntry(board.shared.hashTable, key);
        ASSERT_NE(entryType(e), HASH_EMPTY) << c.name;
        EXPECT_EQ(slot(*board, key, c.slot).signature, key) << c.name;
        EXPECT_NE(slot(*board, key, 1 - c.slot).signature, key) << c.name;
        EXPECT_EQ(entryMove(e), c.move) << c.name;
        EXPECT_EQ(e.value, c.value) << c.name;
        EXPECT_EQ(entryDepth(e), c.depth) << c.name;
        EXPECT_EQ(entryType(e), c.bound) << c.name;
        EXPECT_EQ(stored(*board, other), c.otherKept) << c.name;
    }
    // The probe reads the kept move: a fail-low entry over an earlier exact one still orders.
    TestSearch board;
    storeHash(*board, MOVE_A, 10, 5, HASH_EXACT, 1);
    storeHash(*board, 0, -30, 6, HASH_UPPER, 1);
    board->hashMove[2] = 0;
    int alpha = -20, beta = 20;
    EXPECT_EQ(probeHash(*board, 2, 6, alpha, beta), HASH_UPPER);
    EXPECT_EQ(board->hashMove[2], MOVE_A);
}

TEST(HashTable, SlotOneIsFoundWhenSlotZeroIsEmpty) {
    TestSearch board;
    const uint64_t key = 0x00000000000AAAAull;
    writeSlot(bucketOf(board.shared.hashTable, key)[1],
              {key, MOVE_A << 8 | 4 << 2 | HASH_LOWER, -7, 0});
    const HashEntry e = findEntry(board.shared.hashTable, key);
    EXPECT_EQ(entryType(e), HASH_LOWER);
    EXPECT_EQ(entryMove(e), MOVE_A);
    EXPECT_EQ(e.value, -7);
}

// A slot whose two words come from two stores, as a store on another thread can leave it
// half written, is no entry of either position: the probe misses and takes no move.
TEST(HashTable, ATornSlotReadsAsAMiss) {
    const uint64_t a = 0x0123456789ABCDEFull;
    const uint64_t b = a ^ (uint64_t(1) << 40);
    TestSearch board, other;
    storeAt(*board, a, MOVE_A, 10, 6, HASH_EXACT);
    storeAt(*other, b, MOVE_B, -20, 7, HASH_LOWER);
    HashSlot& s = bucketOf(board.shared.hashTable, a)[0];
    const HashSlot& t = bucketOf(other.shared.hashTable, b)[0];
    const uint64_t checkA = s.check.load(), dataA = s.data.load();
    const uint64_t checkB = t.check.load(), dataB = t.data.load();
    for (const auto& words : {std::make_pair(checkA, dataB), std::make_pair(checkB, dataA)}) {
        s.check.store(words.first);
        s.data.store(words.second);
        for (uint64_t key : {a, b}) {
            EXPECT_FALSE(stored(*board, key)) << key;
            board.pos.hashKey = key;
            board->hashMove[2] = 0;
            int alpha = -100, beta = 100;
            EXPECT_EQ(probeHash(*board, 2, 1, alpha, beta), HASH_EMPTY) << key;
            EXPECT_EQ(board->hashMove[2], 0u) << key;
        }
    }
}

// Two threads store two positions into one slot over and over while a third probes for both:
// every entry it finds is the one stored for its own signature, never one position's
// signature with the other's move and value.
TEST(HashTable, ConcurrentStoresNeverLeaveATornEntry) {
    const uint64_t a = 0x0F0F0F0F12345678ull;
    const uint64_t b = a ^ (uint64_t(0xFF) << 48);
    TestSearch board;
    HashSlot& s = bucketOf(board.shared.hashTable, a)[0];
    ASSERT_EQ(&s, &bucketOf(board.shared.hashTable, b)[0]);
    const HashEntry entries[2] = {{a, MOVE_A << 8 | 5 << 2 | HASH_EXACT, 111, 1},
                                  {b, MOVE_B << 8 | 9 << 2 | HASH_LOWER, -222, 2}};
    constexpr int STORES = 200000;
    std::atomic<int> running{2};
    auto writer = [&](const HashEntry& e) {
        for (int i = 0; i < STORES; ++i) writeSlot(s, e);
        --running;
    };
    std::thread first(writer, std::cref(entries[0])), second(writer, std::cref(entries[1]));
    int found = 0, wrong = 0;
    while (running.load() > 0)
        for (const HashEntry& stored : entries) {
            const HashEntry e = findEntry(board.shared.hashTable, stored.signature);
            if (entryType(e) == HASH_EMPTY) continue;
            ++found;
            wrong += e.packed != stored.packed || e.value != stored.value || e.age != stored.age;
        }
    first.join();
    second.join();
    EXPECT_EQ(wrong, 0) << found;
}

TEST(HashTable, DepthAboveSixtyThreeNeverTouchesTheMoveBits) {
    TestSearch board;
    const uint64_t key = 0x5555AAAA5555AAAAull;
    for (int depth : {63, 64, 100, 200}) {
        storeAt(*board, key, MOVE_B, -250, depth, HASH_LOWER);
        HashEntry e = findEntry(board.shared.hashTable, key);
        ASSERT_NE(entryType(e), HASH_EMPTY);
        EXPECT_EQ(entryMove(e), MOVE_B) << depth;
        EXPECT_EQ(entryDepth(e), 63) << depth;
        EXPECT_EQ(entryType(e), HASH_LOWER) << depth;
        EXPECT_EQ(e.value, -250) << depth;
    }
}

}  // namespace

// The table's size: the largest power of two of 32-byte buckets within the MiB asked for,
// held to at least 1 MiB, the table empty again; the probe follows the new mask.
TEST(HashTable, SizeInMebibytesSetsThePowerOfTwoOfBuckets) {
    TestSearch board;
    const struct {
        int64_t mebibytes;
        uint64_t buckets;
    } cases[] = {{1, 32768}, {3, 65536}, {4, HASH_BUCKETS}, {0, 32768}, {16, 524288}};
    for (const auto& c : cases) {
        storeAt(*board, 0x123456789ull, makeMoveWord(12, 28, PAWN, 0), 5, 3, HASH_EXACT);
        ASSERT_TRUE(setHashSize(board.shared, c.mebibytes));
        EXPECT_EQ(board.shared.hashTable.bucketCount(), c.buckets) << c.mebibytes;
        EXPECT_FALSE(stored(*board, 0x123456789ull)) << c.mebibytes;
        storeAt(*board, 0x123456789ull | c.buckets, makeMoveWord(12, 28, PAWN, 0), 5, 3,
                HASH_EXACT);
        EXPECT_EQ(slot(*board, 0x123456789ull, 0).signature, 0x123456789ull | c.buckets);
    }
}
