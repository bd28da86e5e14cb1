// The bench: fixed-depth searches of a fixed set of positions, each on a fresh search, and
// the command-line "bench" of both engines.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "../eval/eval.h"
#include "../search/search.h"
#include "frontend.h"

namespace {

// The benches a position belongs to. The classic style's keeps the sixteen positions its
// pinned signature was taken on; the default style's, searched deeper, shares some of them
// and adds more checks, endings and mates, and games that go on.
constexpr int CLASSIC_BENCH = 1;
constexpr int DEFAULT_BENCH = 2;
constexpr int BOTH = CLASSIC_BENCH | DEFAULT_BENCH;

struct BenchPosition {
    const char* name;
    const char* fen;
    int benches;
    // The game goes on: the move found and the reply expected are played, and the position
    // after them is searched on the same table, as the next move of a game is. Only such a
    // search meets entries of an earlier one.
    bool goesOn = false;
};

const BenchPosition positions[] = {
    {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", BOTH},
    {"open game", "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
     CLASSIC_BENCH},
    {"sicilian", "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5", CLASSIC_BENCH},
    {"queen's gambit", "r1bq1rk1/pp2bppp/2n1pn2/2pp4/2PP4/2N1PN2/PP2BPPP/R1BQ1RK1 w - - 0 8", BOTH},
    {"kiwipete", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
     CLASSIC_BENCH},
    {"italian middlegame",
     "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", CLASSIC_BENCH},
    {"attack on h7", "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", BOTH},
    {"black to move", "r2q1rk1/pp2ppbp/2p2np1/6B1/3PP1b1/Q1P2N2/P4PPP/3RKB1R b K - 0 13", BOTH},
    {"open centre", "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1", BOTH},
    {"promotion race", "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1", BOTH},
    {"underpromotion", "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
     CLASSIC_BENCH},
    {"check", "rnbqkbnr/ppp2ppp/8/1B1pp3/4P3/8/PPPP1PPP/RNBQK1NR b KQkq - 1 3", BOTH},
    {"rook endgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", BOTH},
    {"rook and pawns", "8/5pk1/6p1/8/3R4/6P1/r4P1P/6K1 w - - 0 40", BOTH},
    {"pawn endgame", "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", CLASSIC_BENCH},
    {"back rank", "6k1/5ppp/8/8/8/8/1r3PPP/3R2K1 w - - 0 1", CLASSIC_BENCH},
    {"ruy lopez", "r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 2 5",
     DEFAULT_BENCH, true},
    {"en passant", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", DEFAULT_BENCH},
    {"bishop check", "rnbqk1nr/pppp1ppp/4p3/8/1bPP4/8/PP2PPPP/RNBQKBNR w KQkq - 1 3",
     DEFAULT_BENCH},
    {"double check", "4r1k1/ppq2ppp/8/8/8/3n4/PP3PPP/R1BQKB1R w KQ - 0 1", DEFAULT_BENCH},
    {"queen check", "8/6pk/7p/8/3Q4/6P1/5P1P/4q1K1 w - - 0 1", DEFAULT_BENCH},
    {"mate in three", "7k/1p4p1/7p/3P1n2/4Q3/2P2P2/PP3qRP/7K b - - 0 1", DEFAULT_BENCH},
    {"promotions", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", DEFAULT_BENCH},
    {"rook and pawn", "8/3k4/8/3PK3/8/8/r7/7R w - - 0 1", DEFAULT_BENCH, true},
    {"queen endgame", "8/5pk1/6p1/7p/7P/6P1/3Q1PK1/1q6 w - - 0 1", DEFAULT_BENCH},
    {"bishop and knight", "8/5pk1/4p1p1/3nP3/5P2/4BK2/6P1/8 w - - 0 40", DEFAULT_BENCH},
    {"fine 70", "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1", DEFAULT_BENCH},
};

// The steady clock never runs backwards, so a change of the system time during a search cannot
// distort the result.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One search of the thread's position to depth, added to totals and reported on out (when
// there is one) as line number (blank for 0) called name.
void benchSearch(SearchThread& t, int depth, int number, const char* name, std::FILE* out,
                 BenchTotals& totals) {
    SearchLimits limits;
    limits.depth = depth;
    const Position& board = t.pos;
    const int64_t before = totalNodes(t);
    const auto start = std::chrono::steady_clock::now();
    think(t, board.sideToMove, limits);
    const double seconds = secondsSince(start);
    const int64_t nodes = totalNodes(t) - before;
    totals.nodes += nodes;
    totals.seconds += seconds;
    if (!out) return;
    char best[SAN_TEXT_SIZE] = "-";
    Position scratch = board;
    if (t.pvLength[0] > 0) sanText(scratch, board.sideToMove, t.pv[0][0], best);
    char numberText[12] = "";
    if (number > 0) std::snprintf(numberText, sizeof numberText, "%d", number);
    std::fprintf(out, "%2s %-20s best %-7s nodes %10lld  time %7.3f s\n", numberText, name, best,
                 static_cast<long long>(nodes), seconds);
    std::fflush(out);
}

// After a search: the move found and the reply expected are played on the thread's position
// and in record, and named in name ("then e4 e5"); false when the line has no move to play or
// no reply.
bool playLineOn(SearchThread& t, GameRecord& record, char (&name)[32]) {
    if (t.pvLength[0] == 0) return false;
    Position& board = t.pos;
    const Move m = t.pv[0][0];
    const Move reply =
        expectedReply(board, t.shared.hashTable, m, t.pvLength[0] > 1 ? t.pv[0][1] : 0);
    if (reply == 0) return false;
    char first[SAN_TEXT_SIZE], second[SAN_TEXT_SIZE];
    sanText(board, board.sideToMove, m, first);
    record.play(board, m);
    sanText(board, board.sideToMove, reply, second);
    record.play(board, reply);
    record.setSearchHistory(t.shared);
    std::snprintf(name, sizeof name, "then %s %s", first, second);
    return true;
}

}  // namespace

int benchDepth(const SearchStyle& style) {
    return isClassic(style) ? CLASSIC_BENCH_DEPTH : BENCH_DEPTH;
}

BenchTotals runBench(int depth, const SearchStyle& style, std::FILE* out, int threads) {
    const int bench = isClassic(style) ? CLASSIC_BENCH : DEFAULT_BENCH;
    BenchTotals totals = {0, 0};
    int number = 0;
    for (const BenchPosition& p : positions) {
        if (!(p.benches & bench)) continue;
        const OwnedSearch search = newSearch(style);
        setSearchThreads(*search.shared, threads);
        SearchThread& t = *search.thread;
        setupFromFen(t.pos, p.fen);
        benchSearch(t, depth, ++number, p.name, out, totals);
        if (!p.goesOn) continue;
        auto record = std::make_unique<GameRecord>();
        record->reset(t.pos);
        char name[32];
        if (playLineOn(t, *record, name)) benchSearch(t, depth, 0, name, out, totals);
    }
    return totals;
}

void printBenchTotals(int depth, const BenchTotals& totals) {
    const long long rate =
        totals.seconds > 0 ? static_cast<long long>(totals.nodes / totals.seconds) : 0;
    std::printf("\nDepth: %d\nTotal time: %.3f s\n%lld nodes %lld nps\n", depth, totals.seconds,
                static_cast<long long>(totals.nodes), rate);
}

int benchMain(const char* program, int argc, char** args, const SearchStyle& style, int threads) {
    int depth = benchDepth(style);
    if (argc > 1) {
        std::fprintf(stderr, "%s bench: at most one argument, the depth\nusage: %s bench [DEPTH]\n",
                     program, program);
        return 2;
    }
    if (argc == 1) {
        char* end = nullptr;
        const long value = std::strtol(args[0], &end, 10);
        if (end == args[0] || *end != '\0' || value < 1 || value > 32) {
            std::fprintf(stderr,
                         "%s bench: DEPTH must be a whole number from 1 to 32, not \"%s\"\n"
                         "usage: %s bench [DEPTH]\n",
                         program, args[0], program);
            return 2;
        }
        depth = static_cast<int>(value);
    }
    printBenchTotals(depth, runBench(depth, style, stdout, threads));
    return 0;
}
