// Micro-benchmarks of the hot paths: attack lookups, generation, make and unmake, the
// exchange evaluator, table probes, the fixed-depth search and perft.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "attacks/attacks.h"
#include "eval/eval.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "tables/tables.h"
#include "tools/tools.h"

namespace {

const char* const fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
};
const char* const names[] = {"start", "kiwipete", "middlegame"};

std::unique_ptr<Board> boardFor(benchmark::State& state) {
    initTables();
    auto board = std::make_unique<Board>();
    std::string error;
    const int k = static_cast<int>(state.range(0));
    if (!setupPosition(*board, fens[k], error)) state.SkipWithError(error.c_str());
    buildEvalTable(*board);
    state.SetLabel(names[k]);
    return board;
}

// Fills the move stack from index 0 with both generator passes.
int fillMoves(Board& board, Side side) {
    board.moveList.start = 0;
    board.moveList.count = 0;
    generateMoves(board, side, 0, board.moveList);
    generateMoves(board, side, 1, board.moveList);
    return board.moveList.count;
}

void sliderAttacks(benchmark::State& state) {
    auto board = boardFor(state);
    for (auto _ : state) {
        Bitboard all = 0;
        for (int s = 0; s < 64; ++s) all ^= queenAttacks(*board, s);
        benchmark::DoNotOptimize(all);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}

void attackersOfSquares(benchmark::State& state) {
    auto board = boardFor(state);
    for (auto _ : state) {
        Bitboard all = 0;
        for (int s = 0; s < 64; ++s)
            all ^= attackersOf(*board, s, WHITE) ^ attackersOf(*board, s, BLACK);
        benchmark::DoNotOptimize(all);
    }
    state.SetItemsProcessed(state.iterations() * 128);
}

void isAttackedSquares(benchmark::State& state) {
    auto board = boardFor(state);
    for (auto _ : state) {
        int attacked = 0;
        for (int s = 0; s < 64; ++s) attacked += isAttacked(*board, s, BLACK);
        benchmark::DoNotOptimize(attacked);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}

void generate(benchmark::State& state) {
    auto board = boardFor(state);
    int moves = 0;
    for (auto _ : state) {
        moves = fillMoves(*board, board->sideToMove);
        benchmark::DoNotOptimize(board->moveList.moves);
    }
    state.SetItemsProcessed(state.iterations() * moves);
}

void makeRestoreUnmake(benchmark::State& state) {
    auto board = boardFor(state);
    const int n = fillMoves(*board, board->sideToMove);
    StateSnapshot snapshot(*board);
    snapshot.save();
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            const Move m = board->moveList.moves[i];
            makeMove(*board, board->evalTable, m);
            benchmark::DoNotOptimize(board->hashKey);
            snapshot.restore();
            unmakeMove(*board, m);
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void exchange(benchmark::State& state) {
    auto board = boardFor(state);
    const Side side = board->sideToMove;
    const int n = fillMoves(*board, side);
    for (auto _ : state) {
        int total = 0;
        for (int i = 0; i < n; ++i) total += staticExchange(*board, board->moveList.moves[i], side);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Signatures for the table benchmarks: a xorshift sequence, so that the buckets probed are
// spread over the whole table as a search's are.
struct Signatures {
    static constexpr int COUNT = 1 << 16;
    uint64_t keys[COUNT];
    Signatures() {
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
std::unique_ptr<Board> filledTable(benchmark::State& state, const Signatures& sig) {
    auto board = boardFor(state);
    for (int i = 0; i < Signatures::COUNT; i += 2) {
        board->hashKey = sig.keys[i];
        storeHash(*board, makeMoveWord(12, 28, PAWN, 0), i & 1023, 4, HASH_EXACT, 1);
    }
    return board;
}

// One probe after another, each waiting for its bucket: range(1) = 0. With range(1) = 1
// the buckets of the next 16 probes are requested first, as the search does for a node's
// children, and the waits overlap.
void tableProbe(benchmark::State& state) {
    static const Signatures sig;
    auto board = filledTable(state, sig);
    const bool prefetch = state.range(1) != 0;
    constexpr int BATCH = 16;
    int hits = 0;
    for (auto _ : state) {
        for (int base = 0; base < Signatures::COUNT; base += BATCH) {
            if (prefetch)
                for (int k = 0; k < BATCH; ++k) prefetchBucket(*board, sig.keys[base + k]);
            for (int k = 0; k < BATCH; ++k) {
                board->hashKey = sig.keys[base + k];
                int alpha = -INFINITY_SCORE, beta = INFINITY_SCORE;
                hits += probeHash(*board, 2, 1, alpha, beta) != HASH_EMPTY;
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
    auto board = boardFor(state);
    SearchLimits limits;
    limits.depth = static_cast<int>(state.range(1));
    int64_t nodes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clearSearchTables(*board);
        nodeCount = 0;
        leafCount = 0;
        state.ResumeTiming();
        think(*board, board->sideToMove, limits);
        nodes += nodeCount + leafCount;
    }
    state.counters["nodes/s"] =
        benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}

void perftTree(benchmark::State& state) {
    auto board = boardFor(state);
    const int depth = static_cast<int>(state.range(1));
    uint64_t leaves = 0;
    for (auto _ : state) leaves += perft(*board, depth, board->sideToMove);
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
BENCHMARK(searchFixedDepth)->Args({0, 8})->Args({2, 3})->Unit(benchmark::kMillisecond);
BENCHMARK(perftTree)->Args({0, 4})->Args({1, 3})->Unit(benchmark::kMillisecond);

namespace {

void printUsage() {
    std::fputs(
        "usage: kestrava-micro-bench [--benchmark_filter=REGEX] [other Google Benchmark flags]\n"
        "\n"
        "Times the hot paths one at a time: slider attacks, attackersOf, isAttacked, the\n"
        "generator, make + restore + unmake, staticExchange, table probes one by one and\n"
        "prefetched, a fixed-depth search and perft. Build in release to\n"
        "measure. Select with e.g. --benchmark_filter=perft. The flags:\n"
        "\n",
        stdout);
    benchmark::PrintDefaultHelp();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv, printUsage);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
