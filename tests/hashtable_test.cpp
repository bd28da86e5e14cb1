// Transposition table: the probe rules (depth, move-less entries, bound types and their
// side effects) and the two-slot replacement.
#include <gtest/gtest.h>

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

HashEntry* slot(SearchThread& t, uint64_t key, int i) {
    const HashTable& table = t.shared.hashTable;
    return &table.buckets[static_cast<uint32_t>(key) & table.mask][i];
}

TEST(HashTable, FreshTableMissesEveryProbe) {
    TestSearch t;
    const char* fens[] = {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b", "8/8/8/4k3/8/8/8/4K3 w"};
    for (const char* fen : fens) {
        setupFromFen(t.pos, fen);
        EXPECT_EQ(findEntry(t.shared.hashTable, t.pos.hashKey), nullptr) << fen;
        t->hashMove[3] = 0;
        int alpha = -100, beta = 100;
        EXPECT_EQ(probeHash(*t, 3, 0, alpha, beta), HASH_EMPTY) << fen;
        EXPECT_EQ(alpha, -100);
        EXPECT_EQ(beta, 100);
        EXPECT_EQ(t->hashMove[3], 0u);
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
        TestSearch t;
        storeHash(*t, c.move, c.value, c.storedDepth, c.bound, 1);
        t->hashMove[4] = MOVE_C;
        int alpha = c.alpha, beta = c.beta;
        EXPECT_EQ(probeHash(*t, 4, c.probeDepth, alpha, beta), c.result) << c.name;
        EXPECT_EQ(alpha, c.alphaAfter) << c.name;
        EXPECT_EQ(beta, c.betaAfter) << c.name;
        EXPECT_EQ(t->hashMove[4], c.usable ? c.move : MOVE_C) << c.name;
    }
}

// A mate is kept as its distance from the node that stored it, so that a probe at another
// ply reads the same mate counted from its own root; other scores are kept as they are.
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
    };
    for (const Case& c : cases) {
        TestSearch t;
        storeHash(*t, MOVE_A, c.value, 4, HASH_EXACT, c.storePly);
        int alpha = -INFINITY_SCORE, beta = INFINITY_SCORE;
        EXPECT_EQ(probeHash(*t, c.probePly, 4, alpha, beta), HASH_EXACT) << c.value;
        EXPECT_EQ(alpha, c.read) << c.value << " " << c.storePly << " " << c.probePly;
    }
}

TEST(HashTable, ShallowStoreGoesToSlotOneDeepStoreTakesSlotZero) {
    TestSearch t;
    const uint64_t key = 0x0123456789ABCDEFull;
    storeAt(*t, key, MOVE_A, 10, 7, HASH_EXACT);
    EXPECT_EQ(slot(*t, key, 0)->signature, key);
    EXPECT_EQ(slot(*t, key, 1)->packed, uint32_t(HASH_EMPTY));

    // Same bucket (equal low 17 bits), another position, shallower: slot 1.
    const uint64_t other = key ^ (uint64_t(1) << 20);
    storeAt(*t, other, MOVE_B, 20, 3, HASH_LOWER);
    EXPECT_EQ(slot(*t, key, 0)->signature, key);
    EXPECT_EQ(slot(*t, key, 1)->signature, other);
    ASSERT_NE(findEntry(t.shared.hashTable, key), nullptr);
    ASSERT_NE(findEntry(t.shared.hashTable, other), nullptr);
    EXPECT_EQ(entryMove(*findEntry(t.shared.hashTable, key)), MOVE_A);
    EXPECT_EQ(entryMove(*findEntry(t.shared.hashTable, other)), MOVE_B);

    // Equal depth takes slot 0 and pushes the old slot 0 into slot 1; `other` is lost.
    const uint64_t third = key ^ (uint64_t(1) << 40);
    storeAt(*t, third, MOVE_C, 30, 7, HASH_UPPER);
    EXPECT_EQ(slot(*t, key, 0)->signature, third);
    EXPECT_EQ(slot(*t, key, 1)->signature, key);
    EXPECT_EQ(findEntry(t.shared.hashTable, other), nullptr);
    EXPECT_EQ(entryDepth(*findEntry(t.shared.hashTable, key)), 7);
    EXPECT_EQ(entryType(*findEntry(t.shared.hashTable, third)), HASH_UPPER);
    EXPECT_EQ(findEntry(t.shared.hashTable, third)->value, 30);
}

TEST(HashTable, SamePositionShallowerLeavesTwoEntriesDeeperFoundFirst) {
    TestSearch t;
    const uint64_t key = 0xFEDCBA9876543210ull;
    storeAt(*t, key, MOVE_A, 10, 8, HASH_EXACT);
    storeAt(*t, key, MOVE_B, 20, 2, HASH_EXACT);
    EXPECT_EQ(slot(*t, key, 1)->signature, key);
    EXPECT_EQ(entryMove(*findEntry(t.shared.hashTable, key)), MOVE_A);

    // A position sitting in slot 1 stored again deep enough keeps a single copy.
    TestSearch fresh;
    const uint64_t other = key ^ (uint64_t(1) << 33);
    storeAt(*fresh, key, MOVE_A, 10, 5, HASH_EXACT);
    storeAt(*fresh, other, MOVE_B, 20, 2, HASH_EXACT);
    storeAt(*fresh, other, MOVE_C, 30, 6, HASH_EXACT);
    EXPECT_EQ(slot(*fresh, key, 0)->signature, other);
    EXPECT_EQ(slot(*fresh, key, 1)->signature, key);
    EXPECT_EQ(entryMove(*findEntry(fresh.shared.hashTable, other)), MOVE_C);
}

TEST(HashTable, SlotOneIsFoundWhenSlotZeroIsEmpty) {
    TestSearch t;
    const uint64_t key = 0x00000000000AAAAull;
    HashEntry* s1 = slot(*t, key, 1);
    s1->signature = key;
    s1->value = -7;
    s1->packed = MOVE_A << 8 | 4 << 2 | HASH_LOWER;
    EXPECT_EQ(findEntry(t.shared.hashTable, key), s1);
}

TEST(HashTable, DepthAboveSixtyThreeNeverTouchesTheMoveBits) {
    TestSearch t;
    const uint64_t key = 0x5555AAAA5555AAAAull;
    for (int depth : {63, 64, 100, 200}) {
        storeAt(*t, key, MOVE_B, -250, depth, HASH_LOWER);
        const HashEntry* e = findEntry(t.shared.hashTable, key);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(entryMove(*e), MOVE_B) << depth;
        EXPECT_EQ(entryDepth(*e), 63) << depth;
        EXPECT_EQ(entryType(*e), HASH_LOWER) << depth;
        EXPECT_EQ(e->value, -250) << depth;
    }
}

}  // namespace

// The table's size: the largest power of two of 32-byte buckets within the MiB asked for,
// held to at least 1 MiB, the table empty again; the probe follows the new mask.
TEST(HashTable, SizeInMebibytesSetsThePowerOfTwoOfBuckets) {
    TestSearch t;
    const struct {
        int64_t mebibytes;
        uint64_t buckets;
    } cases[] = {{1, 32768}, {3, 65536}, {4, HASH_BUCKETS}, {0, 32768}, {16, 524288}};
    for (const auto& c : cases) {
        storeAt(*t, 0x123456789ull, makeMoveWord(12, 28, PAWN, 0), 5, 3, HASH_EXACT);
        ASSERT_TRUE(setHashSize(t.shared, c.mebibytes));
        EXPECT_EQ(t.shared.hashTable.bucketCount(), c.buckets) << c.mebibytes;
        EXPECT_EQ(findEntry(t.shared.hashTable, 0x123456789ull), nullptr) << c.mebibytes;
        storeAt(*t, 0x123456789ull | c.buckets, makeMoveWord(12, 28, PAWN, 0), 5, 3, HASH_EXACT);
        EXPECT_EQ(slot(*t, 0x123456789ull, 0)->signature, 0x123456789ull | c.buckets);
    }
}
