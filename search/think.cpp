// Iterative deepening: the root search over a move list kept across the iterations, the
// limits that end a search, and the reports of each finished iteration.
#include <chrono>

#include "../attacks/attacks.h"
#include "../eval/eval.h"
#include "../movegen/movegen.h"
#include "search.h"

int64_t nodeCount = 0;
int64_t leafCount = 0;
StopControl stopControl = {0, false, 0};

namespace {

// Nodes between two stop checks: the selective style's nodes cost several times the classic
// ones (and the sanitizers' build many times more), so the clock and the input are looked
// at every 512 nodes, which still costs nothing measurable.
constexpr int32_t CHECK_INTERVAL = 512;

// Moves a game without further controls is assumed still to last.
constexpr int SUDDEN_DEATH_MOVES = 30;
// Time kept back from every budget for the front end and the pipes: a fixed part, and a
// twentieth of the clock up to a second.
constexpr int64_t LATENCY_MS = 50;
constexpr int64_t MAX_RESERVE_MS = 1000;

using Clock = std::chrono::steady_clock;

// Everything about the running search that is not per ply. One search runs at a time.
struct RunningSearch {
    SearchLimits limits;
    SearchReporter* reporter;
    Clock::time_point start;
    // Where the time limits count from: the start, or the ponder hit.
    Clock::time_point clockStart;
    int64_t startNodes;
    // Stop checks wait until the first root move of the first iteration has been searched,
    // so that there is always a move to play.
    bool armed;
    int depth;
    int rootIndex;
    // The line of the last finished iteration, put back when a stop leaves nothing better.
    Move line[MAX_PLY];
    int lineLength;
};
RunningSearch running;

int64_t elapsedMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - running.start)
        .count();
}

int64_t clockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - running.clockStart)
        .count();
}

int64_t searchedNodes() {
    return nodeCount + leafCount - running.startNodes;
}

int64_t atLeast(int64_t value, int64_t low) {
    return value < low ? low : value;
}

// The lines of one multi-line iteration, kept until all are searched.
struct IterationLines {
    Move moves[MAX_MULTI_PV][MAX_PLY];
    int length[MAX_MULTI_PV];
    int score[MAX_MULTI_PV];
    int order[MAX_MULTI_PV];
};
IterationLines iterationLines;

// The lines after the first of a multi-line iteration (the first just searched, scoring
// first): each line's best moves to the front of the moves not taken yet, and the next line
// searches the rest. Once all are searched they are reported best first (a later line can
// score above an earlier one: the earlier searched it only with a null window), and pv row
// 0 holds the best, whose score is left in first. True when the search stopped; pv row 0
// then holds the last finished iteration's line again.
bool searchAllLines(Board& board, int depth, Side side, int lines, int& first) {
    MoveList& list = board.moveList;
    IterationLines& kept = iterationLines;
    int count = 0;
    int r = first;
    for (;;) {
        kept.length[count] = board.pvLength[0];
        for (int i = 0; i < board.pvLength[0]; ++i) kept.moves[count][i] = board.pv[0][i];
        kept.score[count] = r;
        kept.order[count] = count;
        ++count;
        if (count == lines || count == board.listEnd[1]) break;
        for (int i = count - 1; i < board.listEnd[1]; ++i)
            if (list.moves[i] == board.bestMove[1]) {
                list.start = 0;
                list.count = board.listEnd[1];
                list.swap(i, count - 1);
                break;
            }
        r = rootSearch(board, -INFINITY_SCORE, INFINITY_SCORE, depth, side, count);
        if (stopControl.stopped) {
            for (int i = 0; i < running.lineLength; ++i) board.pv[0][i] = running.line[i];
            board.pvLength[0] = running.lineLength;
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
        if (running.reporter) {
            const IterationReport report = {
                depth,           stopControl.selDepth, kept.score[k],  elapsedMs(),
                searchedNodes(), kept.moves[k],        kept.length[k], n + 1};
            running.reporter->iteration(report);
        }
    }
    const int best = kept.order[0];
    board.pvLength[0] = kept.length[best];
    for (int i = 0; i < kept.length[best]; ++i) board.pv[0][i] = kept.moves[best][i];
    first = kept.score[best];
    return false;
}

}  // namespace

// A search rarely finishes an iteration it starts after half its share, so none starts
// after 0.6 of the share; the hard stop lets one long iteration run to three shares, but
// never past half of what is left. Two spare moves keep the move before a control from
// spending the whole clock.
void planMoveTime(SearchLimits& limits, int64_t timeLeftMs, int64_t incrementMs, int movesToGo,
                  int64_t moveTimeMs) {
    if (moveTimeMs > 0) {
        const int64_t hard = atLeast(atLeast(moveTimeMs - LATENCY_MS, moveTimeMs / 2), 1);
        limits.softMs = hard;
        limits.hardMs = hard;
        return;
    }
    const int64_t left = atLeast(timeLeftMs, 0);
    int64_t reserve = LATENCY_MS + left / 20;
    if (reserve > MAX_RESERVE_MS) reserve = MAX_RESERVE_MS;
    const int64_t usable = atLeast(left - reserve, 0);
    const int64_t moves = movesToGo > 0 ? movesToGo : SUDDEN_DEATH_MOVES;
    int64_t share = usable / (moves + 2) + atLeast(incrementMs, 0) * 3 / 4;
    if (share > usable / 2) share = usable / 2;
    int64_t hard = share * 3;
    if (hard > usable / 2) hard = usable / 2;
    limits.softMs = atLeast(share * 6 / 10, 1);
    limits.hardMs = atLeast(hard, 1);
}

bool checkStop() {
    if (stopControl.stopped) return true;
    stopControl.countdown = CHECK_INTERVAL;
    if (!running.armed) return false;
    const SearchLimits& limits = running.limits;
    bool stop = false;
    if (limits.nodes > 0) {
        const int64_t left = limits.nodes - searchedNodes();
        if (left <= 0)
            stop = true;
        else if (left < CHECK_INTERVAL)
            stopControl.countdown = static_cast<int32_t>(left);
    }
    if (!stop && !limits.ponder && limits.hardMs > 0 && clockMs() >= limits.hardMs) stop = true;
    if (!stop && running.reporter && running.reporter->stopRequested()) stop = true;
    if (stop) {
        stopControl.stopped = true;
        stopControl.countdown = 0;
    }
    return stop;
}

void ponderHit(const SearchLimits& limits) {
    running.limits = limits;
    running.limits.ponder = false;
    running.clockStart = Clock::now();
}

SearchProgress searchProgress(const Board& board) {
    return {running.depth,        running.rootIndex, board.listEnd[1],
            board.currentMove[1], elapsedMs(),       searchedNodes()};
}

int rootSearch(Board& board, int alpha, int beta, int depth, Side side, int first) {
    const int alpha0 = alpha;
    board.checkCount[1] = static_cast<int8_t>(countCheckers(board, side));
    ++nodeCount;
    board.pvLength[0] = 0;
    board.pvLength[1] = 0;
    board.pvLength[2] = 0;
    board.currentMove[1] = 0;
    board.pickIndex[1] = 0;
    board.hashMove[1] = 0;
    board.bestMove[1] = 0;
    board.plySide[1] = side;
    board.plyHash[1] = board.hashKey;
    StateSnapshot snapshot(board);
    snapshot.save();

    MoveList& list = board.moveList;
    if (depth == 1 && first == 0) {
        // The root list is built once per search; illegal moves are swapped to the end.
        board.listEnd[0] = 0;
        board.listEnd[1] = 0;
        list.start = 0;
        list.count = 0;
        generateMoves(board, side, 0, list);
        generateMoves(board, side, 1, list);
        scoreMoves(board, side);
        board.listEnd[1] = list.count;
        for (int i = 0; i < board.listEnd[1];) {
            const Move m = list.moves[i];
            board.currentMove[1] = m;
            makeMove(board, board.evalTable, m);
            const bool illegal = inCheck(board, side);
            snapshot.restore();
            unmakeMove(board, m);
            if (illegal) {
                --board.listEnd[1];
                list.swap(i, board.listEnd[1]);
            } else {
                ++i;
            }
        }
    }

    const Side other = static_cast<Side>(-side);
    for (int j = first; j < board.listEnd[1]; ++j) {
        list.start = 0;
        list.count = board.listEnd[1];
        list.sort(j);
        const Move m = list.moves[j];
        running.rootIndex = j;
        board.currentMove[1] = m;
        makeMove(board, board.evalTable, m);
        // The child's row is cleared so that a child that writes none leaves no old line.
        board.pvLength[1] = 0;
        int r;
        if (j == first) {
            r = -alphaBeta(board, -beta, -alpha, 2, depth - 1, other, false);
        } else {
            r = -alphaBeta(board, -alpha - 1, -alpha, 2, depth - 1, other, false, true);
            if (alpha < r && r < beta && !stopControl.stopped)
                r = -alphaBeta(board, -beta, -alpha, 2, depth - 1, other, false);
        }
        if (stopControl.stopped) {
            // The interrupted move's score means nothing; what the finished ones gave stays.
            snapshot.restore();
            unmakeMove(board, m);
            return alpha;
        }
        // This iteration's score orders the next one.
        list.scores[j] = r;
        if (r > alpha) {
            if (r >= beta) {
                snapshot.restore();
                unmakeMove(board, m);
                storeHash(board, m, r, depth, HASH_LOWER, 1);
                return r;
            }
            alpha = r;
            updatePv(board, 1, m);
            board.bestMove[1] = m;
        }
        snapshot.restore();
        unmakeMove(board, m);
        running.armed = true;
        // A mate in one: no move can do better.
        if (alpha >= MATE_SCORE - 2) break;
    }

    if (board.listEnd[1] == 0) {
        const int s = board.checkCount[1] > 0 ? -(MATE_SCORE - 1) : 0;
        return s > beta ? beta : s < alpha ? alpha : s;
    }
    // A later line's best is not the position's: the table keeps the first line's.
    if (first > 0) return alpha;
    // A risen alpha is the root's exact score with its best move; an unchanged one only bounds
    // the score from above and has no move (a cut-off stored its lower bound above).
    if (alpha > alpha0)
        storeHash(board, board.bestMove[1], alpha, depth, HASH_EXACT, 1);
    else
        storeHash(board, 0, alpha, depth, HASH_UPPER, 1);
    return alpha;
}

int think(Board& board, Side side, const SearchLimits& limits, SearchReporter* reporter) {
    running.limits = limits;
    running.reporter = reporter;
    running.start = Clock::now();
    running.clockStart = running.start;
    running.startNodes = nodeCount + leafCount;
    running.armed = false;
    running.depth = 0;
    running.rootIndex = 0;
    running.lineLength = 0;
    stopControl = {CHECK_INTERVAL, false, 1};

    // Search under the signature of the side given, whatever side term the game left in it.
    const uint64_t entryKey = board.hashKey;
    board.hashKey = computeHashKey(board, side);
    buildEvalTable(board);
    int maxDepth = limits.infinite ? MAX_PLY - 1 : limits.depth;
    // No line can reach past the per-ply arrays, so deeper iterations would only repeat the
    // last one; and at least one iteration runs, so that the game never plays an old line.
    if (maxDepth > MAX_PLY - 1) maxDepth = MAX_PLY - 1;
    if (maxDepth < 1) maxDepth = 1;
    board.listEnd[0] = 0;
    board.listEnd[1] = 0;

    const SearchStyle& style = searchStyle;
    buildReductionTable();
    ++searchAge;
    SearchResult result = {0, 0, 0, false};
    // For the time plan: how many iterations the best move has stayed, the previous
    // iteration's score, and how long the last iteration took.
    int stableIterations = 0;
    Move lastBest = 0;
    int64_t lastIterationMs = 0;
    int previousScore = 0;
    const int lines = limits.multiPv < 1              ? 1
                      : limits.multiPv > MAX_MULTI_PV ? MAX_MULTI_PV
                                                      : limits.multiPv;
    for (int depth = 1; depth <= maxDepth; ++depth) {
        // The limits as they stand now: a ponder hit may have changed them.
        const SearchLimits& now = running.limits;
        const int64_t iterationStart = clockMs();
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
            if (elapsedMs() >= soft) break;
        }
        running.depth = depth;
        board.nullReduction = static_cast<int8_t>(style.nullReduction);
        int r;
        if (style.aspirationWindow > 0 && depth >= 5 && !isMateScore(result.score) && lines == 1) {
            // A window around the last score; a result outside it widens that side.
            int delta = style.aspirationWindow;
            int low = result.score - delta, high = result.score + delta;
            for (;;) {
                r = rootSearch(board, low, high, depth, side);
                if (stopControl.stopped) break;
                if (r <= low)
                    low = low - delta < -INFINITY_SCORE ? -INFINITY_SCORE : low - delta;
                else if (r >= high)
                    high = high + delta > INFINITY_SCORE ? INFINITY_SCORE : high + delta;
                else
                    break;
                delta *= 2;
            }
        } else {
            r = rootSearch(board, -INFINITY_SCORE, INFINITY_SCORE, depth, side);
        }
        if (stopControl.stopped) {
            if (board.pvLength[0] > 0) {
                result.score = r;
                result.depth = depth;
            } else {
                for (int i = 0; i < running.lineLength; ++i) board.pv[0][i] = running.line[i];
                board.pvLength[0] = running.lineLength;
            }
            result.stopped = true;
            break;
        }
        if (lines > 1 && searchAllLines(board, depth, side, lines, r)) {
            result.stopped = true;
            break;
        }
        previousScore = depth > 1 ? result.score : r;
        result.score = r;
        result.depth = depth;
        running.lineLength = board.pvLength[0];
        for (int i = 0; i < running.lineLength; ++i) running.line[i] = board.pv[0][i];
        const Move best = board.pvLength[0] > 0 ? board.pv[0][0] : 0;
        stableIterations = best == lastBest ? stableIterations + 1 : 0;
        lastBest = best;
        lastIterationMs = atLeast(clockMs() - iterationStart, 0);
        if (reporter && lines == 1) {
            const IterationReport report = {
                depth,       stopControl.selDepth, r, elapsedMs(), searchedNodes(),
                board.pv[0], board.pvLength[0],    1};
            reporter->iteration(report);
        }
        // Once the mate is no more plies away than this iteration searched, every shorter
        // mate has been looked for: deeper iterations cannot find a quicker one.
        if (isMateScore(r) && MATE_SCORE - (r > 0 ? r : -r) - 1 <= depth) break;
    }
    board.hashKey = entryKey;
    result.move = board.pvLength[0] > 0 ? board.pv[0][0] : 0;
    if (reporter) reporter->finished(result);
    // The limits and the reporter were this search's: a node searched later without think
    // (a test's, a tool's) must not poll a clock or a reporter that is gone.
    running.armed = false;
    running.reporter = nullptr;
    return result.score;
}
