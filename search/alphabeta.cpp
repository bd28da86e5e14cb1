// The node search: alpha-beta with repetition test, table probe, null move, enhanced
// transposition cut-off and a principal-variation window, and the capture search at the
// horizon.
#include "../attacks/attacks.h"
#include "../eval/eval.h"
#include "../movegen/movegen.h"
#include "../tables/tables.h"
#include "search.h"

namespace {

// Room a node keeps free on the move stack before it generates: several times what one
// position appends (a legal position has at most 218 moves), so that the stack never has
// to refuse a move of the line being searched.
constexpr int MOVE_STACK_MARGIN = 1024;

inline int standPat(const Board& board, Side side) {
    return evaluate(board, side);
}

// Whether the position with signature key and side to move occurred at a ply before ply,
// or in the game before the root.
inline bool repeatsInLine(const Board& board, int ply, Side side, uint64_t key) {
    for (int i = ply - 1; i >= 1; --i)
        if (board.plySide[i] == side && board.plyHash[i] == key) return true;
    for (int i = board.gameHistoryLength - 1; i >= 0; --i)
        if (board.gameHistory[i] == key) return true;
    return false;
}

// Whether m leaves side's king safe; the Board is put back from the node's snapshot.
inline bool isLegal(Board& board, StateSnapshot& snapshot, Move m, Side side) {
    makeMove(board, board.evalTable, m);
    const bool legal = !inCheck(board, side);
    snapshot.restore();
    unmakeMove(board, m);
    return legal;
}

}  // namespace

void updatePv(Board& board, int ply, Move m) {
    Move* row = board.pv[ply - 1];
    const Move* below = board.pv[ply];
    const int n = board.pvLength[ply];
    row[0] = m;
    for (int i = 0; i < n; ++i) row[i + 1] = below[i];
    board.pvLength[ply - 1] = n + 1;
}

int alphaBeta(Board& board, int alpha, int beta, int ply, int depth, Side side, bool afterNull) {
    // A line that would run past the killer plies or fill the move stack ends here.
    if (ply >= KILLER_PLIES || board.listEnd[ply - 1] > MOVE_STACK_SIZE - MOVE_STACK_MARGIN)
        return standPat(board, side);
    const int alpha0 = alpha;

    board.checkCount[ply] = static_cast<int8_t>(countCheckers(board, side));
    board.plySide[ply] = side;
    board.plyHash[ply] = board.hashKey;
    if (repeatsInLine(board, ply, side, board.hashKey)) return 0;

    board.pvLength[ply] = 0;
    board.pvLength[ply + 1] = 0;
    board.currentMove[ply] = 0;
    board.bestMove[ply] = 0;

    // A side in check at the horizon gets one more full-width ply.
    if (depth < 1 && board.checkCount[ply] > 0) depth = 1;
    if (depth < 1) return quiesce(board, alpha, beta, side, ply, depth);

    ++nodeCount;
    if (stopDue()) return 0;
    if (ply > stopControl.selDepth) stopControl.selDepth = ply;
    board.listEnd[ply] = board.listEnd[ply - 1];
    board.pickIndex[ply] = board.listEnd[ply - 1];
    board.hashMove[ply] = 0;

    switch (probeHash(board, ply, depth, alpha, beta)) {
        case HASH_EXACT:
        case HASH_UPPER:
            return alpha;
        case HASH_LOWER:
            return beta;
        default:
            break;
    }

    const Bitboard own = side == WHITE ? board.whitePieces : board.blackPieces;
    if (board.nullReduction > 0 && popCount(own) > 2 && board.checkCount[ply] == 0 && !afterNull) {
        const uint64_t flip = blackToMoveKey ^ whiteToMoveKey;
        const uint8_t ep = board.epSquare;
        board.hashKey ^= flip;
        board.epSquare = 0;
        const int r = -alphaBeta(board, -beta, -alpha, ply + 1, depth - board.nullReduction,
                                 static_cast<Side>(-side), true);
        board.hashKey ^= flip;
        board.epSquare = ep;
        if (stopControl.stopped) return 0;
        if (r >= beta) return r;
    }

    board.pvLength[ply + 1] = 0;
    StateSnapshot snapshot(board);
    snapshot.save();

    MoveList& list = board.moveList;
    generateNodeMoves(board, side, ply);
    // Every child's bucket is requested now, so that the table reads of the transposition
    // cut-off below overlap with each other and with the ordering work.
    for (int i = board.listEnd[ply - 1]; i < board.listEnd[ply]; ++i) {
        hashAfterMove(board, list.moves[i]);
        prefetchBucket(board, board.hashKey);
        snapshot.restoreHashKey();
    }

    scoreMoves(board, side);
    orderMoves(board, ply);

    const int etc = etcCutoff(board, snapshot, ply, depth, side, alpha, beta);
    if (etc <= INFINITY_SCORE) return etc;

    const Side other = static_cast<Side>(-side);
    bool first = true;
    while (nextMove(board, ply)) {
        const int index = board.pickIndex[ply];
        const Move m = list.moves[index];
        board.currentMove[ply] = m;
        board.pickIndex[ply] = index + 1;
        makeMove(board, board.evalTable, m);
        if (!inCheck(board, side)) {
            // The child's row is cleared so that a child that writes none leaves no old line.
            board.pvLength[ply] = 0;
            int r;
            if (first) {
                first = false;
                board.bestMove[ply] = m;
                r = -alphaBeta(board, -beta, -alpha, ply + 1, depth - 1, other, false);
            } else {
                r = -alphaBeta(board, -alpha - 1, -alpha, ply + 1, depth - 1, other, false);
                if (alpha < r && r < beta && !stopControl.stopped)
                    r = -alphaBeta(board, -beta, -alpha, ply + 1, depth - 1, other, false);
            }
            if (stopControl.stopped) {
                snapshot.restore();
                unmakeMove(board, m);
                return 0;
            }
            if (r > alpha) {
                if (r >= beta) {
                    snapshot.restore();
                    unmakeMove(board, m);
                    storeHash(board, m, r, depth, HASH_LOWER, ply);
                    board.killerTable.updateKillers(ply, m);
                    return r;
                }
                alpha = r;
                updatePv(board, ply, m);
                board.bestMove[ply] = m;
            }
        }
        snapshot.restore();
        unmakeMove(board, m);
        // Mate at the next ply: no move can do better.
        if (alpha >= MATE_SCORE - (ply + 1)) break;
    }

    if (first) {
        // Mate or stalemate: the line above ends with the move that led here.
        board.pvLength[ply - 1] = 0;
        const int s = board.checkCount[ply] > 0 ? -(MATE_SCORE - ply) : 0;
        return s > beta ? beta : s < alpha ? alpha : s;
    }
    if (alpha > alpha0)
        storeHash(board, board.bestMove[ply], alpha, depth, HASH_EXACT, ply);
    else
        storeHash(board, 0, alpha, depth, HASH_UPPER, ply);
    return alpha;
}

int quiesce(Board& board, int alpha, int beta, Side side, int ply, int depth) {
    if (ply >= MAX_PLY || board.listEnd[ply - 1] > MOVE_STACK_SIZE - MOVE_STACK_MARGIN)
        return standPat(board, side);
    ++leafCount;
    if (stopDue()) return 0;
    if (ply > stopControl.selDepth) stopControl.selDepth = ply;
    board.listEnd[ply] = board.listEnd[ply - 1];
    board.pickIndex[ply] = board.listEnd[ply - 1];
    board.bestMove[ply] = 0;
    board.hashMove[ply] = 0;
    board.pvLength[ply] = 0;

    if ((board.pieceBB[KING - 1] | board.pieceBB[KING - 1 + BLACK_OFFSET]) == board.occupied)
        return 0;

    int value = standPat(board, side);
    if (value >= beta) return value;
    // From here the lower bound is the stand-pat score, even below the incoming alpha.
    alpha = value;

    switch (probeHash(board, ply, depth, alpha, beta)) {
        case HASH_EXACT:
        case HASH_UPPER:
            return alpha;
        case HASH_LOWER:
            return beta;
        default:
            break;
    }
    const Move hashMove = moveY(board.hashMove[ply]) == 0 ? 0 : board.hashMove[ply];

    StateSnapshot snapshot(board);
    snapshot.save();
    MoveList& list = board.moveList;
    const int begin = board.listEnd[ply - 1];
    list.start = begin;
    list.count = begin;
    if (hashMove != 0) list.add(hashMove);
    generateMoves(board, side, 1, list);
    const int end = list.count;
    board.listEnd[ply] = end;
    for (int i = begin; i < end; ++i) {
        hashAfterMove(board, list.moves[i]);
        prefetchBucket(board, board.hashKey);
        snapshot.restoreHashKey();
    }

    const Side other = static_cast<Side>(-side);
    while (board.pickIndex[ply] < end) {
        const int index = board.pickIndex[ply];
        list.start = begin;
        list.count = end;
        list.sort(index);
        const Move m = list.moves[index];
        board.currentMove[ply] = m;
        const int s = list.scores[index];
        if (value + s <= alpha) {
            // Delta skip: this gain cannot lift the score above alpha.
            value += s;
        } else {
            makeMove(board, board.evalTable, m);
            if (!inCheck(board, side)) {
                board.pvLength[ply] = 0;
                const int r = -quiesce(board, -beta, -alpha, other, ply + 1, depth - 1);
                if (stopControl.stopped) {
                    snapshot.restore();
                    unmakeMove(board, m);
                    return 0;
                }
                if (r > value) value = r;
                if (value > alpha) {
                    if (value >= beta) {
                        snapshot.restore();
                        unmakeMove(board, m);
                        return value;
                    }
                    updatePv(board, ply, m);
                    alpha = value;
                    board.bestMove[ply] = m;
                }
            }
            snapshot.restore();
            unmakeMove(board, m);
        }
        board.pickIndex[ply] = index + 1;
    }
    return alpha;
}

// A move ends the node when the child's entry proves that the move scores at least beta:
// an exact value v or an upper bound v of the child with -v >= beta. The node returns -v,
// the score searching that move would have given it (at least). Each probe gets the
// child's own window (-beta, -alpha), so an upper-bound hit already means v <= -beta. The
// cut is taken only for a legal move whose child is not a repetition of the line, since
// the search would score such a child 0 instead of reading its entry. The probes leave
// hashMove[ply + 1] behind; the child resets it on entry.
int etcCutoff(Board& board, StateSnapshot& snapshot, int ply, int depth, Side side, int alpha,
              int beta) {
    const MoveList& list = board.moveList;
    const int begin = board.listEnd[ply - 1];
    const int end = board.listEnd[ply];
    const Side other = static_cast<Side>(-side);
    for (int i = begin; i < end; ++i) {
        const Move m = list.moves[i];
        hashAfterMove(board, m);
        const uint64_t key = board.hashKey;
        int childAlpha = -beta;
        int childBeta = -alpha;
        const int result = probeHash(board, ply + 1, depth - 1, childAlpha, childBeta);
        snapshot.restoreHashKey();
        if (result != HASH_EXACT && result != HASH_UPPER) continue;
        const int score = -childAlpha;
        if (score < beta || score > INFINITY_SCORE) continue;
        if (repeatsInLine(board, ply + 1, other, key)) continue;
        if (!isLegal(board, snapshot, m, side)) continue;
        return score;
    }
    return ETC_NONE;
}
