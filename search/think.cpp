// Iterative deepening: the root search over a move list kept across the iterations, the
// limits that end a search, and the reports of each finished iteration.
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "../attacks/attacks.h"
#include "../eval/eval.h"
#include "../movegen/movegen.h"
#include "../tablebases/tablebases.h"
#include "search.h"

namespace {

// Nodes between two stop checks: the selective style's nodes cost several times the classic
// ones (and the sanitizers' build many times more), so the clock and the input are looked
// at every 512 nodes, which still costs nothing measurable.
constexpr int32_t CHECK_INTERVAL = 512;

// Moves a game without further controls is assumed still to last.
constexpr int SUDDEN_DEATH_MOVES = 30;
// Time kept back from every budget besides the move's overhead: a twentieth of the clock, up
// to 950 ms (with the usual overhead a second in all).
constexpr int64_t MAX_RESERVE_MS = 950;

using Clock = SearchClock;

int64_t elapsedMs(const SharedSearch& shared) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - shared.start)
        .count();
}

int64_t clockMs(const SharedSearch& shared) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - shared.clockStart)
        .count();
}

int64_t searchedNodes(const SearchThread& t) {
    return totalNodes(t) - t.shared.startNodes;
}

int64_t searchedTbHits(const SearchThread& t) {
    return totalTbHits(t) - t.shared.startTbHits;
}

int64_t atLeast(int64_t value, int64_t low) {
    return value < low ? low : value;
}

// The lines after the first of a multi-line iteration (the first just searched, scoring
// first): each line's best moves to the front of the moves not taken yet, and the next line
// searches the rest. Once all are searched they are reported best first (a later line can
// score above an earlier one: the earlier searched it only with a null window), and pv row
// 0 holds the best, whose score is left in first. True when the search stopped; pv row 0
// then holds the last finished iteration's line again (the first line, in the first).
bool searchAllLines(SearchThread& t, int depth, Side side, int lines, int& first) {
    MoveList& list = t.stack.moveList;
    IterationLines& kept = t.shared.iterationLines;
    int count = 0;
    int r = first;
    for (;;) {
        kept.length[count] = t.pvLength[0];
        for (int i = 0; i < t.pvLength[0]; ++i) kept.moves[count][i] = t.pv[0][i];
        kept.score[count] = r;
        kept.order[count] = count;
        ++count;
        if (count == lines || count == t.stack.listEnd[1]) break;
        for (int i = count - 1; i < t.stack.listEnd[1]; ++i)
            if (list.moves[i] == t.bestMove[1]) {
                list.start = 0;
                list.count = t.stack.listEnd[1];
                list.swap(i, count - 1);
                break;
            }
        r = rootSearch(t, -INFINITY_SCORE, INFINITY_SCORE, depth, side, count);
        if (t.stopped()) {
            // In the first iteration no earlier line is there: the first line of this one,
            // searched over every move, is played.
            const bool earlier = t.lineLength > 0;
            const int length = earlier ? t.lineLength : kept.length[0];
            for (int i = 0; i < length; ++i) t.pv[0][i] = earlier ? t.line[i] : kept.moves[0][i];
            t.pvLength[0] = length;
            return true;
        }
    }
    // Best first, equal scores in the order searched.
    for (int i = 1; i < count; ++i)
        for (int k = i; k > 0 && kept.score[kept.order[k]] > kept.score[kept.order[k - 1]]; --k) {
            const int t = kept.order[k];
            kept.order[k] = kept.order[k - 1];
            kept.order[k - 1] = t;
        }
    for (int n = 0; n < count; ++n) {
        const int k = kept.order[n];
        if (t.shared.reporter) {
            const IterationReport report = {
                depth,         t.selDepth,     kept.score[k], elapsedMs(t.shared), searchedNodes(t),
                kept.moves[k], kept.length[k], n + 1,         searchedTbHits(t)};
            t.shared.reporter->iteration(report);
        }
    }
    const int best = kept.order[0];
    t.pvLength[0] = kept.length[best];
    for (int i = 0; i < kept.length[best]; ++i) t.pv[0][i] = kept.moves[best][i];
    first = kept.score[best];
    return false;
}

}  // namespace

// A search rarely finishes an iteration it starts after half its share, so none starts
// after 0.6 of the share; the hard stop lets one long iteration run to three shares, but
// never past half of what is left. Two spare moves keep the move before a control from
// spending the whole clock.
void planMoveTime(SearchLimits& limits, int64_t timeLeftMs, int64_t incrementMs, int movesToGo,
                  int64_t moveTimeMs, int64_t overheadMs) {
    if (overheadMs < 0) overheadMs = 0;
    if (moveTimeMs > 0) {
        const int64_t hard = atLeast(atLeast(moveTimeMs - overheadMs, moveTimeMs / 2), 1);
        limits.softMs = hard;
        limits.hardMs = hard;
        return;
    }
    const int64_t left = atLeast(timeLeftMs, 0);
    const int64_t reserve = overheadMs + (left / 20 < MAX_RESERVE_MS ? left / 20 : MAX_RESERVE_MS);
    const int64_t usable = atLeast(left - reserve, 0);
    const int64_t moves = movesToGo > 0 ? movesToGo : SUDDEN_DEATH_MOVES;
    int64_t share = usable / (moves + 2) + atLeast(incrementMs, 0) * 3 / 4;
    if (share > usable / 2) share = usable / 2;
    int64_t hard = share * 3;
    if (hard > usable / 2) hard = usable / 2;
    limits.softMs = atLeast(share * 6 / 10, 1);
    limits.hardMs = atLeast(hard, 1);
}

int64_t totalNodes(const SearchThread& t) {
    int64_t n = t.nodes + t.leaves;
    for (const std::unique_ptr<SearchThread>& h : t.shared.helpers) n += h->nodes + h->leaves;
    return n;
}

int64_t totalTbHits(const SearchThread& t) {
    int64_t n = t.tbHits;
    for (const std::unique_ptr<SearchThread>& h : t.shared.helpers) n += h->tbHits;
    return n;
}

bool checkStop(SearchThread& t) {
    if (t.stopped()) return true;
    t.countdown = CHECK_INTERVAL;
    // The helpers stop when the thread that owns the clock says so.
    if (t.id != 0 || !t.armed) return false;
    const SearchLimits& limits = t.shared.limits;
    bool stop = false;
    if (limits.nodes > 0) {
        const int64_t left = limits.nodes - searchedNodes(t);
        if (left <= 0)
            stop = true;
        else if (left < CHECK_INTERVAL)
            t.countdown = static_cast<int32_t>(left);
    }
    if (!stop && !limits.ponder && limits.hardMs > 0 && clockMs(t.shared) >= limits.hardMs)
        stop = true;
    if (!stop && t.shared.reporter && t.shared.reporter->stopRequested()) stop = true;
    if (stop) {
        t.shared.stop.store(true, std::memory_order_relaxed);
        t.countdown = 0;
    }
    return stop;
}

void ponderHit(SharedSearch& shared, const SearchLimits& limits) {
    shared.limits = limits;
    shared.limits.ponder = false;
    shared.clockStart = Clock::now();
}

SearchProgress searchProgress(const SearchThread& t) {
    return {t.depth,          t.rootIndex,         t.stack.listEnd[1],
            t.currentMove[1], elapsedMs(t.shared), searchedNodes(t)};
}

void buildRootMoves(SearchThread& t, Side side) {
    MoveList& list = t.stack.moveList;
    StateSnapshot snapshot(t.pos);
    snapshot.save();
    t.stack.listEnd[0] = 0;
    t.stack.listEnd[1] = 0;
    list.start = 0;
    list.count = 0;
    generateMoves(t.pos, side, 0, list);
    generateMoves(t.pos, side, 1, list);
    scoreMoves(t, side);
    t.stack.listEnd[1] = list.count;
    // Illegal moves are swapped to the end.
    for (int i = 0; i < t.stack.listEnd[1];) {
        const Move m = list.moves[i];
        t.currentMove[1] = m;
        makeMove(t.pos, t.eval.table, m);
        const bool illegal = inCheck(t.pos, side);
        snapshot.restore();
        unmakeMove(t.pos, m);
        if (illegal) {
            --t.stack.listEnd[1];
            list.swap(i, t.stack.listEnd[1]);
        } else {
            ++i;
        }
    }
    t.currentMove[1] = 0;
    if (t.shared.tbRootCount > 0) keepTablebaseRootMoves(t);
}

int rootSearch(SearchThread& t, int alpha, int beta, int depth, Side side, int first) {
    const int alpha0 = alpha;
    t.stack.checkCount[1] = static_cast<int8_t>(countCheckers(t.pos, side));
    ++t.nodes;
    t.pvLength[0] = 0;
    t.pvLength[1] = 0;
    t.pvLength[2] = 0;
    t.currentMove[1] = 0;
    t.stack.pickIndex[1] = 0;
    t.hashMove[1] = 0;
    t.bestMove[1] = 0;
    t.plySide[1] = side;
    t.plyHash[1] = t.pos.hashKey;
    StateSnapshot snapshot(t.pos);
    snapshot.save();

    MoveList& list = t.stack.moveList;
    // The root list is built once per search, by its first iteration.
    if (depth == 1 && first == 0) buildRootMoves(t, side);

    const Side other = static_cast<Side>(-side);
    for (int j = first; j < t.stack.listEnd[1]; ++j) {
        list.start = 0;
        list.count = t.stack.listEnd[1];
        list.sort(j);
        const Move m = list.moves[j];
        t.rootIndex = j;
        t.currentMove[1] = m;
        makeMove(t.pos, t.eval.table, m);
        // The root list keeps the exchanges its depth-1 scoring played out.
        if (t.shared.style.checkExtensionSee)
            t.losingCheck[1] = list.exchanges[j] < 0 && inCheck(t.pos, other);
        // The child's row is cleared so that a child that writes none leaves no old line.
        t.pvLength[1] = 0;
        int r;
        if (j == first) {
            r = -alphaBeta(t, -beta, -alpha, 2, depth - 1, other, false);
        } else {
            r = -alphaBeta(t, -alpha - 1, -alpha, 2, depth - 1, other, false, true);
            if (alpha < r && r < beta && !t.stopped())
                r = -alphaBeta(t, -beta, -alpha, 2, depth - 1, other, false);
        }
        if (t.stopped()) {
            // The interrupted move's score means nothing; what the finished ones gave stays.
            snapshot.restore();
            unmakeMove(t.pos, m);
            return alpha;
        }
        // This iteration's score orders the next one.
        list.scores[j] = r;
        if (r > alpha) {
            if (r >= beta) {
                snapshot.restore();
                unmakeMove(t.pos, m);
                storeHash(t, m, r, depth, HASH_LOWER, 1);
                return r;
            }
            alpha = r;
            updatePv(t, 1, m);
            t.bestMove[1] = m;
        }
        snapshot.restore();
        unmakeMove(t.pos, m);
        t.armed = true;
        // A mate in one: no move can do better.
        if (alpha >= MATE_SCORE - 2) break;
    }

    if (t.stack.listEnd[1] == 0) {
        const int s = t.stack.checkCount[1] > 0 ? -(MATE_SCORE - 1) : 0;
        return s > beta ? beta : s < alpha ? alpha : s;
    }
    // A later line's best is not the position's: the table keeps the first line's.
    if (first > 0) return alpha;
    // A risen alpha is the root's exact score with its best move; an unchanged one only bounds
    // the score from above and has no move (a cut-off stored its lower bound above).
    if (alpha > alpha0)
        storeHash(t, t.bestMove[1], alpha, depth, HASH_EXACT, 1);
    else
        storeHash(t, 0, alpha, depth, HASH_UPPER, 1);
    return alpha;
}

namespace {

// One iteration at depth of a search whose last iteration scored previous: in a window
// around that score (a result outside it widens that side) where the style has one, else
// in the full window.
int searchIteration(SearchThread& t, Side side, int depth, int previous, bool aspiration) {
    const SearchStyle& style = t.shared.style;
    t.depth = depth;
    t.nullReduction = static_cast<int8_t>(style.nullReduction);
    if (!aspiration || style.aspirationWindow <= 0 || depth < 5 || isMateScore(previous))
        return rootSearch(t, -INFINITY_SCORE, INFINITY_SCORE, depth, side);
    int delta = style.aspirationWindow;
    int low = previous - delta, high = previous + delta;
    for (;;) {
        const int r = rootSearch(t, low, high, depth, side);
        if (t.stopped()) return r;
        if (r <= low)
            low = low - delta < -INFINITY_SCORE ? -INFINITY_SCORE : low - delta;
        else if (r >= high)
            high = high + delta > INFINITY_SCORE ? INFINITY_SCORE : high + delta;
        else
            return r;
        delta *= 2;
    }
}

// A thread's state for a new search of root: its own copy of the position, its score table
// built from it, the per-search counters.
void prepareThread(SearchThread& t, const Position& root) {
    if (&t.pos != &root) t.pos = root;
    t.armed = false;
    t.depth = 0;
    t.rootIndex = 0;
    t.lineLength = 0;
    t.pvLength[0] = 0;
    t.countdown = CHECK_INTERVAL;
    t.selDepth = 1;
    t.eval.classic = t.shared.style.classicEvaluation != 0;
    selectNetwork(t.eval, t.shared.style.evalNetwork != 0 && !t.eval.classic);
    buildEvalTable(t.pos, t.eval);
    // The root's accumulators from scratch, for its children to start from (ply 1).
    if (t.eval.network) refreshAccumulator(currentNetwork(), t.pos, t.eval.accumulators[1]);
    t.stack.listEnd[0] = 0;
    t.stack.listEnd[1] = 0;
}

// A helper's search beside the main thread's: iterative deepening from firstDepth to
// maxDepth without reports or a clock of its own, until the main thread raises the stop
// flag. Half the helpers start a ply deeper, so that the threads do not all search the same
// tree at the same time; the table they share hands each what the others found.
void helperSearch(SearchThread& h, Side side, int firstDepth, int maxDepth) {
    if (firstDepth > 1) buildRootMoves(h, side);
    int score = 0;
    for (int depth = firstDepth; depth <= maxDepth && !h.stopped(); ++depth) {
        const int r = searchIteration(h, side, depth, score, depth > firstDepth);
        if (h.stopped()) break;
        score = r;
        if (isMateScore(r) && MATE_SCORE - (r > 0 ? r : -r) - 1 <= depth) break;
    }
    h.running.store(false, std::memory_order_release);
}

}  // namespace

int think(SearchThread& t, Side side, const SearchLimits& limits, SearchReporter* reporter) {
    t.shared.limits = limits;
    t.shared.reporter = reporter;
    t.shared.start = Clock::now();
    t.shared.clockStart = t.shared.start;
    t.shared.startNodes = totalNodes(t);
    t.shared.startTbHits = totalTbHits(t);
    t.shared.tbPieces = tablebasePieces();
    t.shared.stop.store(false, std::memory_order_relaxed);

    // Search under the signature of the side given, whatever side term the game left in it.
    const uint64_t entryKey = t.pos.hashKey;
    t.pos.hashKey = computeHashKey(t.pos, side);
    prepareThread(t, t.pos);
    int maxDepth = limits.infinite ? MAX_PLY - 1 : limits.depth;
    // No line can reach past the per-ply arrays, so deeper iterations would only repeat the
    // last one; and at least one iteration runs, so that the game never plays an old line.
    if (maxDepth > MAX_PLY - 1) maxDepth = MAX_PLY - 1;
    if (maxDepth < 1) maxDepth = 1;

    const SearchStyle& style = t.shared.style;
    buildReductionTable(t.shared);
    ++t.shared.age;
    const int lines = limits.multiPv < 1              ? 1
                      : limits.multiPv > MAX_MULTI_PV ? MAX_MULTI_PV
                                                      : limits.multiPv;
    // Before the helpers start: each keeps only those root moves too.
    chooseTablebaseRootMoves(t, side, lines);
    // The helpers, each on its own copy of the root; the classic style searches alone.
    std::vector<std::thread> helpers;
    if (style.selectiveNodes != 0) {
        for (const std::unique_ptr<SearchThread>& h : t.shared.helpers) {
            prepareThread(*h, t.pos);
            h->running.store(true, std::memory_order_relaxed);
            const int first = maxDepth > 1 ? 1 + h->id % 2 : 1;
            helpers.emplace_back(helperSearch, std::ref(*h), side, first, maxDepth);
        }
    }
    SearchResult result = {0, 0, 0, false};
    // For the time plan: how many iterations the best move has stayed, the previous
    // iteration's score, and how long the last iteration took.
    int stableIterations = 0;
    Move lastBest = 0;
    int64_t lastIterationMs = 0;
    int previousScore = 0;
    for (int depth = 1; depth <= maxDepth; ++depth) {
        // The limits as they stand now: a ponder hit may have changed them.
        const SearchLimits& now = t.shared.limits;
        const int64_t iterationStart = clockMs(t.shared);
        if (depth > 1 && now.softNodes > 0 && searchedNodes(t) >= now.softNodes) break;
        if (depth > 1 && now.softMs > 0 && !now.ponder) {
            int64_t soft = now.softMs;
            if (style.timeByStability) {
                // A best move that keeps changing, or a falling score, earns more time; one
                // that has held for several iterations less.
                int percent = stableIterations == 0   ? 160
                              : stableIterations == 1 ? 120
                              : stableIterations >= 4 ? 60
                                                      : 90;
                if (result.score < previousScore - 30) percent += 40;
                soft = soft * percent / 100;
                // An iteration takes a few times the last one: none starts that the hard
                // limit would cut off.
                if (now.hardMs > 0 && iterationStart + 2 * lastIterationMs > now.hardMs) break;
            }
            // The soft limit counts the time spent pondering too: after a hit the search has
            // often thought long enough already, and the move then comes at once.
            if (elapsedMs(t.shared) >= soft) break;
        }
        int r = searchIteration(t, side, depth, result.score, lines == 1);
        // The moves kept by the tables all score what the tables say: a mate in so many
        // moves, which the search's own score (a win somewhere in the tables) cannot tell.
        if (t.shared.tbRootCount > 0) r = t.shared.tbRootScore;
        if (t.stopped()) {
            if (t.pvLength[0] > 0) {
                result.score = r;
                result.depth = depth;
            } else {
                for (int i = 0; i < t.lineLength; ++i) t.pv[0][i] = t.line[i];
                t.pvLength[0] = t.lineLength;
            }
            result.stopped = true;
            break;
        }
        if (lines > 1 && searchAllLines(t, depth, side, lines, r)) {
            result.stopped = true;
            break;
        }
        previousScore = depth > 1 ? result.score : r;
        result.score = r;
        result.depth = depth;
        t.lineLength = t.pvLength[0];
        for (int i = 0; i < t.lineLength; ++i) t.line[i] = t.pv[0][i];
        const Move best = t.pvLength[0] > 0 ? t.pv[0][0] : 0;
        stableIterations = best == lastBest ? stableIterations + 1 : 0;
        lastBest = best;
        lastIterationMs = atLeast(clockMs(t.shared) - iterationStart, 0);
        if (reporter && lines == 1) {
            const IterationReport report = {
                depth,   t.selDepth,    r, elapsedMs(t.shared), searchedNodes(t),
                t.pv[0], t.pvLength[0], 1, searchedTbHits(t)};
            reporter->iteration(report);
        }
        // Once the mate is no more plies away than this iteration searched, every shorter
        // mate has been looked for: deeper iterations cannot find a quicker one.
        if (isMateScore(r) && MATE_SCORE - (r > 0 ? r : -r) - 1 <= depth) break;
    }
    // The helpers stop within a few nodes of the flag; every one has ended before the move
    // is given.
    t.shared.stop.store(true, std::memory_order_relaxed);
    for (std::thread& h : helpers) h.join();
    t.shared.stop.store(result.stopped, std::memory_order_relaxed);
    t.shared.tbRootCount = 0;
    t.pos.hashKey = entryKey;
    result.move = t.pvLength[0] > 0 ? t.pv[0][0] : 0;
    if (reporter) reporter->finished(result);
    // The limits and the reporter were this search's: a node searched later without think
    // (a test's, a tool's) must not poll a clock or a reporter that is gone.
    t.armed = false;
    t.shared.reporter = nullptr;
    return result.score;
}
