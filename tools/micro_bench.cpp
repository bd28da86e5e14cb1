// Micro-benchmarks of the hot paths: attack lookups, generation, make and unmake, the
// exchange evaluator and perft.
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
    PositionText position;
    std::string error;
    const int k = static_cast<int>(state.range(0));
    if (!parseFen(fens[k], position, error) || !setupPosition(*board, position, error))
        state.SkipWithError(error.c_str());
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
BENCHMARK(perftTree)->Args({0, 4})->Args({1, 3})->Unit(benchmark::kMillisecond);

namespace {

void printUsage() {
    std::fputs(
        "usage: kestrava-micro-bench [--benchmark_filter=REGEX] [other Google Benchmark flags]\n"
        "\n"
        "Times the hot paths one at a time: slider attacks, attackersOf, isAttacked, the\n"
        "generator, make + restore + unmake, staticExchange and perft. Build in release to\n"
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
