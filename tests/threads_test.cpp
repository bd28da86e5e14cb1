// The search on several threads: many short searches at 2 to 8 threads, stopped by a
// request, by a node limit or at their depth, pondering with a hit, several lines, a table
// resized between them. Every move found is legal, and every helper has ended before the
// search hands back its move. Under ThreadSanitizer (the tsan build) the same runs prove the
// threads share nothing they do not synchronise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support.h"

namespace {

// Asks to stop after a given number of polls, or hits a ponder search after them; checks at
// the end that no helper still searches.
class ThreadsReporter : public SearchReporter {
  public:
    ThreadsReporter(SharedSearch& shared, int stopAfter, int hitAfter, const SearchLimits& hit)
        : shared(shared), stopAfter(stopAfter), hitAfter(hitAfter), hitLimits(hit) {}

    bool stopRequested() override {
        ++polls;
        if (hitAfter > 0 && polls == hitAfter) ponderHit(shared, hitLimits);
        return stopAfter > 0 && polls >= stopAfter;
    }
    void iteration(const IterationReport& r) override {
        ++iterations;
        if (r.nodes < lastNodes) nodesFell = true;
        lastNodes = r.nodes;
    }
    void finished(const SearchResult& r) override {
        result = r;
        for (const std::unique_ptr<SearchThread>& h : shared.helpers)
            if (h->running.load()) helperRunning = true;
    }

    SharedSearch& shared;
    int stopAfter, hitAfter;
    SearchLimits hitLimits;
    int polls = 0;
    int iterations = 0;
    int64_t lastNodes = 0;
    bool nodesFell = false;
    bool helperRunning = false;
    SearchResult result = {0, 0, 0, false};
};

const char* const positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8",
    "6k1/5ppp/8/8/8/8/1r3PPP/3R2K1 w - - 0 1",
    "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
    "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
};

// The searches of one run: count searches at threads threads, each of a kind chosen by its
// number, on one shared search whose table changes size now and then.
void runSearches(int threads, int count) {
    TestSearch s;
    setSearchThreads(s.shared, threads);
    ASSERT_EQ(searchThreads(s.shared), threads);
    for (int i = 0; i < count; ++i) {
        const char* fen = positions[i % (sizeof positions / sizeof positions[0])];
        setupFromFen(s.pos, fen);
        const Side side = s.pos.sideToMove;
        const Position before = s.pos;
        if (i % 97 == 96) {
            ASSERT_TRUE(setHashSize(s.shared, 1 + i / 97 % 3));
        }
        SearchLimits limits;
        limits.depth = 3 + i % 4;
        int stopAfter = 0, hitAfter = 0;
        switch (i % 5) {
            case 1:  // a request to stop, at once or later
                stopAfter = 1 + i % 3;
                limits.infinite = true;
                break;
            case 2:  // a node limit inside the iterations
                limits.nodes = 300 + 50 * (i % 20);
                limits.depth = 20;
                break;
            case 3:  // pondering, hit, then stopped by a node limit after the hit
                limits.ponder = true;
                limits.infinite = true;
                hitAfter = 1;
                stopAfter = 3;
                break;
            case 4:
                limits.multiPv = 3;
                break;
            default:
                break;
        }
        SearchLimits hit = limits;
        hit.infinite = false;
        hit.depth = 4;
        ThreadsReporter reporter(s.shared, stopAfter, hitAfter, hit);
        think(s.t, side, limits, &reporter);
        const std::string where = std::string(fen) + " search " + std::to_string(i);
        ASSERT_FALSE(reporter.helperRunning) << where;
        ASSERT_FALSE(reporter.nodesFell) << where;
        // The search scores the root afresh; the rest of the position is as it was.
        Position after = s.pos;
        after.score = before.score;
        ASSERT_TRUE(samePosition(after, before)) << where;
        LegalMoves legal;
        generateLegalMoves(s.pos, side, legal);
        if (legal.count > 0) {
            ASSERT_NE(reporter.result.move, 0u) << where;
            ASSERT_TRUE(legal.contains(reporter.result.move)) << where;
        }
    }
}

}  // namespace

TEST(Threads, ShortSearchesAtTwoToEightThreads) {
    for (int threads : {2, 3, 4, 8}) runSearches(threads, 500);
}

// One thread is the search of one thread: the same tree as before helpers existed, and the
// helpers can be taken away again.
TEST(Threads, OneThreadSearchesAlone) {
    TestSearch one(positions[1]);
    TestSearch back(positions[1]);
    setSearchThreads(back.shared, 4);
    setSearchThreads(back.shared, 1);
    EXPECT_EQ(searchThreads(back.shared), 1);
    SearchLimits limits;
    limits.depth = 7;
    think(one.t, WHITE, limits);
    think(back.t, WHITE, limits);
    EXPECT_EQ(totalNodes(one.t), totalNodes(back.t));
    EXPECT_EQ(one.t.pv[0][0], back.t.pv[0][0]);
}

// The helpers search too: their nodes are counted with the main thread's, and a fixed-depth
// search on several threads still ends with a legal move.
TEST(Threads, HelpersSearchAndAreCounted) {
    TestSearch s(positions[3]);
    setSearchThreads(s.shared, 4);
    SearchLimits limits;
    limits.depth = 9;
    think(s.t, WHITE, limits);
    int64_t helpers = 0;
    for (const std::unique_ptr<SearchThread>& h : s.shared.helpers) {
        EXPECT_GT(h->nodes + h->leaves, 0) << "helper " << h->id;
        helpers += h->nodes + h->leaves;
    }
    EXPECT_EQ(totalNodes(s.t), s.t.nodes + s.t.leaves + helpers);
    EXPECT_TRUE(isLegalMove(s.pos, s.t.pv[0][0], WHITE));
}
