// Micro-benchmarks of the hot paths: attack lookups, generation, make and unmake, the
// exchange evaluator, table probes, the network evaluation, the fixed-depth search and
// perft; and the endgame tables' probes on one thread and several at once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "attacks/attacks.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tablebases/tablebases.h"
#include "tables/tables.h"
#include "tools/tools.h"

namespace {

// Times single engine operations on three fixed positions with Google Benchmark. Each benchmark
// gets a new board from boardFor, which picks the position by the first argument, then repeats its
// operation inside the state loop and reports items processed or a rate. Setup stays in front of
// that loop, so it is not measured. The registrations near the end choose positions, depths and
// prefetching, and main hands the command line to the library before running what it selects.
const char* const fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
};
const char* const names[] = {"start", "kiwipete", "middlegame"};

OwnedSearch searchFor(benchmark::State& state) {
    initTables();
    OwnedSearch search = newSearch();
    SearchThread& t = *search.thread;
    std::string error;
    const int k = static_cast<int>(state.range(0));
    if (!setupPosition(t.pos, fens[k], error)) state.SkipWithError(error.c_str());
    buildEvalTable(t.pos, t.eval);
    state.SetLabel(names[k]);
    return search;
}

// Fills the move stack from index 0 with both generator passes.
int fillMoves(SearchThread& t, Side side) {
    MoveList& list = t.stack.moveList;
    list.start = 0;
    list.count = 0;
    generateMoves(t.pos, side, 0, list);
    generateMoves(t.pos, side, 1, list);
    return list.count;
}

void sliderAttacks(benchmark::State& state) {
    const OwnedSearch search = searchFor(state);
    SearchThread& t = *search.thread;
    for (auto _ : state) {
        Bitboard all = 0;
        for (int s = 0; s < 64; ++s) all ^= queenAttacks(t.pos, s);
        benchmark::DoNotOptimize(all);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}

void attackersOfSquares(benchmark::State& state) {
    const OwnedSearch search = searchFor(state);
    SearchThread& t = *search.thread;
    for (auto _ : state) {
        Bitboard all = 0;
        for (int s = 0; s < 64; ++s)
            all ^= attackersOf(t.pos, s, WHITE) ^ attackersOf(t.pos, s, BLACK);
        benchmark::DoNotOptimize(all);
    }
    state.SetItemsProcessed(state.iterations() * 128);
}

void isAttackedSquares(benchmark::State& state) {
    const OwnedSearch search = searchFor(state);
    SearchThread& t = *search.thread;
    for (auto _ : state) {
        int attacked = 0;
        for (int s = 0; s < 64; ++s) attacked += isAttacked(t.pos, s, BLACK);
        benchmark::DoNotOptimize(attacked);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}

void generate(benchmark::State& state) {
    const OwnedSearch search = searchFor(state);
    SearchThread& t = *search.thread;
    int moves = 0;
    for (auto _ : state) {
        moves = fillMoves(t, t.pos.sideToMove);
        benchmark::DoNotOptimize(t.stack.moveList.moves);
    }
    state.SetItemsProcessed(state.iterations() * moves);
}

void makeRestoreUnmake(benchmark::State& state) {
    const OwnedSearch search = searchFor(state);
    SearchThread& t = *search.thread;
    const int n = fillMoves(t, t.pos.sideToMove);
    StateSnapshot snapshot(t.pos);
    snapshot.save();
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            const Move m = t.stack.moveList.moves[i];
            makeMove(t.pos, t.eval.table, m);
            benchmark::DoNotOptimize(t.pos.hashKey);
            snapshot.restore();
            unmakeMove(t.pos, m);
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void exchange(benchmark::State& state) {
    const OwnedSearch search = searchFor(state);
    SearchThread& t = *search.thread;
    const Side side = t.pos.sideToMove;
    const int n = fillMoves(t, side);
    for (auto _ : state) {
        int total = 0;
        for (int i = 0; i < n; ++i) total += staticExchange(t.pos, t.stack.moveList.moves[i], side);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Signatures for the table benchmarks: a xorshift sequence, so that the buckets probed are
// spread over the whole table as a search's are.
struct Signatures {
    // A multiple of tableProbe's batch of 16 (65536 / 16 = 4096 batches), so base + k never runs
    // past the array.
    static constexpr int COUNT = 1 << 16;
    uint64_t keys[COUNT];
    Signatures() {
        // The seed must not be zero: shifts and XORs of zero give zero again, and every key would
        // be the same.
        uint64_t x = 0x9E3779B97F4A7C15ULL;
        for (uint64_t& k : keys) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            k = x;
        }
    }
};

// A table with every other signature stored, so that half the probes hit.
OwnedSearch filledTable(benchmark::State& state, const Signatures& sig) {
    OwnedSearch search = searchFor(state);
    SearchThread& t = *search.thread;
    for (int i = 0; i < Signatures::COUNT; i += 2) {
        t.pos.hashKey = sig.keys[i];
        storeHash(t, makeMoveWord(12, 28, PAWN, 0), i & 1023, 4, HASH_EXACT, 1);
    }
    return search;
}

// One probe after another, each waiting for its bucket: range(1) = 0. With range(1) = 1
// the buckets of the next 16 probes are requested first, as the search does for a node's
// children, and the waits overlap.
void tableProbe(benchmark::State& state) {
    static const Signatures sig;
    const OwnedSearch search = filledTable(state, sig);
    SearchThread& t = *search.thread;
    const bool prefetch = state.range(1) != 0;
    constexpr int BATCH = 16;
    int hits = 0;
    for (auto _ : state) {
        for (int base = 0; base < Signatures::COUNT; base += BATCH) {
            if (prefetch)
                for (int k = 0; k < BATCH; ++k)
                    prefetchBucket(t.shared.hashTable, sig.keys[base + k]);
            for (int k = 0; k < BATCH; ++k) {
                t.pos.hashKey = sig.keys[base + k];
                int alpha = -INFINITY_SCORE, beta = INFINITY_SCORE;
                hits += probeHash(t, 2, 1, alpha, beta) != HASH_EMPTY;
            }
        }
    }
    benchmark::DoNotOptimize(hits);
    state.SetLabel(prefetch ? "prefetched" : "one by one");
    state.SetItemsProcessed(state.iterations() * Signatures::COUNT);
}

// The node loop as a whole: a fixed-depth search from a fresh table, nodes and quiescence
// leaves per second.
void searchFixedDepth(benchmark::State& state) {
    const OwnedSearch search = searchFor(state);
    SearchThread& t = *search.thread;
    SearchLimits limits;
    limits.depth = static_cast<int>(state.range(1));
    int64_t nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clearSearchTables(t);
        t.nodes = 0;
        t.leaves = 0;
        state.ResumeTiming();
        think(t, t.pos.sideToMove, limits);
        nodes += t.nodes + t.leaves;
    }
    state.counters["nodes/s"] =
        benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}

// The network as a search node asks it: each legal move made and its position scored, the
// accumulators updated from the parent's (ply 1) in ply 2's slot; or computed afresh. By
// hidden size (range 1), activation (range 2), code (range 3: 1 AVX2, 0 portable) and king
// buckets (range 4, laid by files: from kiwipete's e1 three of the four king moves change
// bucket). networkKingMoves makes the king's moves alone.
struct NetworkBench {
    std::unique_ptr<Network> net;
    std::unique_ptr<Evaluator> ev = std::make_unique<Evaluator>();
    LegalMoves moves;
};
std::unique_ptr<NetworkBench> networkBench(benchmark::State& state, SearchThread& t) {
    auto b = std::make_unique<NetworkBench>();
    RandomNetworkShape shape;
    shape.hidden = static_cast<int>(state.range(1));
    shape.activation = static_cast<int>(state.range(2));
    shape.kingBuckets = static_cast<int>(state.range(4));
    shape.bucketMap = BUCKET_MAP_FILES;
    const std::vector<uint8_t> bytes = randomNetworkFile(shape);
    std::string reason;
    b->net = readNetwork(bytes.data(), bytes.size(), reason);
    if (b->net == nullptr) state.SkipWithError(reason.c_str());
    useNetworkVectorCode(state.range(3) != 0);
    generateLegalMoves(t.pos, t.pos.sideToMove, b->moves);
    return b;
}

void networkMoves(benchmark::State& state, bool kingMovesOnly) {
    const OwnedSearch search = searchFor(state);
    SearchThread& t = *search.thread;
    const std::unique_ptr<NetworkBench> b = networkBench(state, t);
    if (b->net == nullptr) return;
    if (kingMovesOnly) {
        int kept = 0;
        for (int i = 0; i < b->moves.count; ++i)
            if (moveBx(b->moves.moves[i]) == KING) b->moves.moves[kept++] = b->moves.moves[i];
        b->moves.count = kept;
    }
    updateAccumulator(*b->net, t.pos, *b->ev, 1);
    StateSnapshot snapshot(t.pos);
    snapshot.save();
    const Side other = static_cast<Side>(-t.pos.sideToMove);
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < b->moves.count; ++i) {
            const Move m = b->moves.moves[i];
            makeMove(t.pos, unscored, m);
            sum += networkOutput(*b->net, updateAccumulator(*b->net, t.pos, *b->ev, 2), other);
            snapshot.restore();
            unmakeMove(t.pos, m);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * b->moves.count);
}

void networkAfterMove(benchmark::State& state) {
    networkMoves(state, false);
}

void networkKingMoves(benchmark::State& state) {
    networkMoves(state, true);
}

void networkRefresh(benchmark::State& state) {
    const OwnedSearch search = searchFor(state);
    SearchThread& t = *search.thread;
    const std::unique_ptr<NetworkBench> b = networkBench(state, t);
    if (b->net == nullptr) return;
    for (auto _ : state) {
        refreshAccumulator(*b->net, t.pos, b->ev->accumulators[0]);
        benchmark::DoNotOptimize(b->ev->accumulators[0].values[0][0]);
    }
}

// Win-draw-loss probes of the endgame tables (Debian's three-piece set) for positions whose
// blocks are in the cache, as the search's probes mostly are: on range(0) threads at once,
// each probing its own copies, the library's lock is what they share.
void endgameTableProbe(benchmark::State& state) {
    constexpr int COUNT = 64;
    static const std::unique_ptr<Position[]> positions = [] {
        initTables();
        setTablebases("/usr/share/gaviotatb/gtb4", 8);
        std::unique_ptr<Position[]> p(new Position[COUNT]);
        for (int i = 0; i < COUNT; ++i) {
            // The rook on the square after the white king, the black king across the board.
            const int king = i, rook = (i + 1) % 64, other = (i + 36) % 64;
            for (Bitboard& b : p[i].pieceBB) b = 0;
            p[i].pieceBB[KING - 1] = squareBit(king);
            p[i].pieceBB[ROOK - 1] = squareBit(rook);
            p[i].pieceBB[KING - 1 + BLACK_OFFSET] = squareBit(other);
            p[i].occupied = squareBit(king) | squareBit(rook) | squareBit(other);
            p[i].castleFlags = 0;
            p[i].epSquare = 0;
        }
        for (int i = 0; i < COUNT; ++i) probeWinDrawLoss(p[i], WHITE, true);
        return p;
    }();
    if (tablebasePieces() == 0) {
        state.SkipWithError("no endgame tables in /usr/share/gaviotatb/gtb4");
        return;
    }
    int known = 0;
    for (auto _ : state)
        for (int i = 0; i < COUNT; ++i)
            known += probeWinDrawLoss(positions[i], WHITE, false) != TABLE_UNKNOWN;
    benchmark::DoNotOptimize(known);
    state.SetItemsProcessed(state.iterations() * COUNT);
}

void perftTree(benchmark::State& state) {
    const OwnedSearch search = searchFor(state);
    SearchThread& t = *search.thread;
    const int depth = static_cast<int>(state.range(1));
    uint64_t leaves = 0;
    for (auto _ : state) leaves += perft(t.pos, depth, t.pos.sideToMove);
    state.counters["leaves/s"] =
        benchmark::Counter(static_cast<double>(leaves), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(sliderAttacks)->DenseRange(0, 2);
BENCHMARK(attackersOfSquares)->DenseRange(0, 2);
BENCHMARK(isAttackedSquares)->DenseRange(0, 2);
BENCHMARK(generate)->DenseRange(0, 2);
BENCHMARK(makeRestoreUnmake)->DenseRange(0, 2);
BENCHMARK(exchange)->DenseRange(0, 2);
BENCHMARK(tableProbe)->Args({0, 0})->Args({0, 1});
BENCHMARK(networkAfterMove)
    ->ArgsProduct({{1}, {128, 256, 512, 1024}, {NETWORK_CRELU, NETWORK_SCRELU}, {1}, {1}})
    ->Args({1, 256, NETWORK_SCRELU, 0, 1})
    ->Args({1, 256, NETWORK_SCRELU, 1, 4})
    ->Args({1, 256, NETWORK_SCRELU, 0, 4});
BENCHMARK(networkKingMoves)
    ->Args({1, 256, NETWORK_SCRELU, 1, 1})
    ->Args({1, 256, NETWORK_SCRELU, 1, 4})
    ->Args({1, 256, NETWORK_SCRELU, 0, 4});
BENCHMARK(networkRefresh)
    ->Args({1, 256, NETWORK_SCRELU, 1, 1})
    ->Args({1, 256, NETWORK_SCRELU, 0, 1});
BENCHMARK(searchFixedDepth)->Args({0, 8})->Args({2, 3})->Unit(benchmark::kMillisecond);
BENCHMARK(perftTree)->Args({0, 4})->Args({1, 3})->Unit(benchmark::kMillisecond);
BENCHMARK(endgameTableProbe)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

namespace {

void printUsage() {
    std::fputs(
        "usage: kestrava-micro-bench [--benchmark_filter=REGEX] [other Google Benchmark flags]\n"
        "\n"
        "Times the hot paths one at a time: slider attacks, attackersOf, isAttacked, the\n"
        "generator, make + restore + unmake, staticExchange, table probes one by one and\n"
        "prefetched, the network after a move and afresh, a fixed-depth search and perft.\n"
        "Build in release to\n"
        "measure. Select with e.g. --benchmark_filter=perft. The flags:\n"
        "\n",
        stdout);
    benchmark::PrintDefaultHelp();
}

}  // namespace

int main(int argc, char** argv) {
    // Initialize removes the flags it knows from argv and lowers argc, so whatever is left over is
    // an unknown argument and ends the run with status 2.
    benchmark::Initialize(&argc, argv, printUsage);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
