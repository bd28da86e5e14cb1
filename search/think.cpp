// Iterative deepening: the depth choice, the root search over a move list kept across the
// iterations, and one thinking line per finished iteration.
#include <cstdio>

#include "../attacks/attacks.h"
#include "../driver/driver.h"
#include "../eval/eval.h"
#include "../movegen/movegen.h"
#include "search.h"

int64_t nodeCount = 0;
int64_t leafCount = 0;
int32_t searchDepth = 9;
uint8_t fixedDepth = 0;
int32_t timeLeft = 0;

int chooseDepth() {
    int depth = searchDepth;
    if (!fixedDepth) {
        if (timeLeft >= 120000)
            depth = 12;
        else if (timeLeft >= 24000)
            depth = 11;
        else if (timeLeft >= 14000)
            depth = 10;
    }
    // Below one ply nothing would be searched and the game would play the old line. No line
    // can reach past the per-ply arrays, so iterations beyond them would only repeat the last
    // one (a position without moves would print them for ever).
    if (depth < 1) return 1;
    return depth > MAX_PLY - 1 ? MAX_PLY - 1 : depth;
}

int rootSearch(Board& board, int alpha, int beta, int depth, Side side) {
    const int alpha0 = alpha;
    board.checkCount[1] = static_cast<int8_t>(countCheckers(board, side));
    ++nodeCount;
    board.pvLength[0] = 0;
    board.pvLength[1] = 0;
    board.pvLength[2] = 0;
    board.rootSide = side;
    board.currentMove[1] = 0;
    board.pickIndex[1] = 0;
    board.hashMove[1] = 0;
    board.bestMove[1] = 0;
    board.plySide[1] = side;
    board.plyHash[1] = board.hashKey;
    StateSnapshot snapshot(board);
    snapshot.save();

    MoveList& list = board.moveList;
    if (depth == 1) {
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
    for (int j = 0; j < board.listEnd[1]; ++j) {
        list.start = 0;
        list.count = board.listEnd[1];
        list.sort(j);
        const Move m = list.moves[j];
        board.currentMove[1] = m;
        makeMove(board, board.evalTable, m);
        int r;
        if (j == 0) {
            r = -alphaBeta(board, -beta, -alpha, 2, depth - 1, other, false);
        } else {
            r = -alphaBeta(board, -alpha - 1, -alpha, 2, depth - 1, other, false);
            if (alpha < r && r < beta)
                r = -alphaBeta(board, -beta, -alpha, 2, depth - 1, other, false);
        }
        // This iteration's score orders the next one.
        list.scores[j] = r;
        if (r > alpha) {
            if (r >= beta) {
                snapshot.restore();
                unmakeMove(board, m);
                storeHash(board, m, r, depth, HASH_LOWER);
                return r;
            }
            alpha = r;
            updatePv(board, 1, m);
            board.bestMove[1] = m;
        }
        snapshot.restore();
        unmakeMove(board, m);
        if (alpha == MATE_SCORE) break;
    }

    if (board.listEnd[1] == 0) {
        const int s = board.checkCount[1] > 0 ? -MATE_SCORE : 0;
        return s > beta ? beta : s < alpha ? alpha : s;
    }
    // The root keeps its own bound types: a risen alpha is stored as an upper bound with
    // the best move, an unchanged one as exact without a move, which no probe uses.
    if (alpha > alpha0)
        storeHash(board, board.bestMove[1], alpha, depth, HASH_UPPER);
    else
        storeHash(board, 0, alpha, depth, HASH_EXACT);
    return alpha;
}

int think(Board& board, Side side) {
    // Search under the signature of the side given, whatever side term the game left in it.
    const uint64_t entryKey = board.hashKey;
    board.hashKey = computeHashKey(board, side);
    buildEvalTable(board);
    const int maxDepth = chooseDepth();
    board.listEnd[0] = 0;
    board.listEnd[1] = 0;
    int r = 0;
    for (int depth = 1; depth <= maxDepth; ++depth) {
        board.nullReduction = 4;
        r = rootSearch(board, -INFINITY_SCORE, INFINITY_SCORE, depth, side);
        std::printf("%2i %7i %i %i ", depth, r, 0, 0);
        for (int i = 0; i < board.pvLength[0]; ++i) printMove(board.pv[0][i]);
        std::printf("\n");
        std::fflush(stdout);
        if (r == MATE_SCORE || r == -MATE_SCORE) break;
    }
    board.hashKey = entryKey;
    return r;
}
