// The endgame tables in the search: their score at the nodes of few pieces, and at a root
// of few pieces the moves they keep by the distance to mate.
#include "../movegen/movegen.h"
#include "../tablebases/tablebases.h"
#include "search.h"

namespace {

// From this depth a node's probe may read a block from the files (a read costs about what
// searching a small subtree does); nearer the horizon only blocks already in the cache answer.
constexpr int TABLE_HARD_DEPTH = 3;

// The score at the root of a root move whose child is result for the side to move there,
// with the mate plies away from the child.
int rootMoveScore(int childResult, int plies) {
    if (childResult == TABLE_DRAW) return 0;
    // The mate comes plies + 1 plies after the root, which is ply 1.
    const int mate = MATE_SCORE - (plies + 2);
    return childResult == TABLE_LOSS ? mate : -mate;
}

}  // namespace

int tablebaseScore(SearchThread& t, int ply, int depth, Side side) {
    const int result = probeWinDrawLoss(t.pos, side, depth >= TABLE_HARD_DEPTH);
    if (result == TABLE_UNKNOWN) return ETC_NONE;
    ++t.tbHits;
    const int score = result == TABLE_WIN    ? TB_WIN_SCORE - ply
                      : result == TABLE_LOSS ? -(TB_WIN_SCORE - ply)
                                             : 0;
    // The tables' word holds at every depth; the entry's depth only decides how long it stays.
    storeHash(t, 0, score, depth, HASH_EXACT, ply);
    return score;
}

void chooseTablebaseRootMoves(SearchThread& t, Side side, int lines) {
    SharedSearch& shared = t.shared;
    shared.tbRootCount = 0;
    if (lines > 1 || !tablebaseCandidate(t.pos, shared.tbPieces)) return;
    buildRootMoves(t, side);
    MoveList& list = t.stack.moveList;
    const int count = t.stack.listEnd[1];
    if (count == 0 || count > MAX_TB_ROOT_MOVES) return;
    int scores[MAX_TB_ROOT_MOVES];
    int best = -INFINITY_SCORE;
    StateSnapshot snapshot(t.pos);
    snapshot.save();
    for (int i = 0; i < count; ++i) {
        const Move m = list.moves[i];
        makeMove(t.pos, t.eval.table, m);
        int result = TABLE_UNKNOWN, plies = 0;
        const bool known = probeDistanceToMate(t.pos, static_cast<Side>(-side), result, plies);
        snapshot.restore();
        unmakeMove(t.pos, m);
        // A move the tables cannot judge leaves the choice to the search.
        if (!known) return;
        ++t.tbHits;
        scores[i] = rootMoveScore(result, plies);
        if (scores[i] > best) best = scores[i];
    }
    for (int i = 0; i < count; ++i)
        if (scores[i] == best) shared.tbRootMoves[shared.tbRootCount++] = list.moves[i];
    shared.tbRootScore = best;
}

void keepTablebaseRootMoves(SearchThread& t) {
    const SharedSearch& shared = t.shared;
    MoveList& list = t.stack.moveList;
    for (int i = 0; i < t.stack.listEnd[1];) {
        bool kept = false;
        for (int k = 0; k < shared.tbRootCount && !kept; ++k)
            kept = list.moves[i] == shared.tbRootMoves[k];
        if (kept) {
            ++i;
        } else {
            --t.stack.listEnd[1];
            list.swap(i, t.stack.listEnd[1]);
        }
    }
}
