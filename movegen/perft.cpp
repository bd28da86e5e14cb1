// Perft: counts the leaves of the legal move tree, walked the way the search walks it below
// its root, so that a wrong count points at the generators or at make/unmake.
#include "../attacks/attacks.h"
#include "makemove_inline.h"

namespace {

// Room for the legal moves of any real position; past it the total is still counted.
constexpr int DIVIDE_CAPACITY = 256;

// C is the side to move: 0 white, 1 black.
template <int C>
uint64_t perftNode(Position& board, MoveStack& stack, int depth, int ply, PerftDivide* divide) {
    constexpr Side side = C ? BLACK : WHITE;
    MoveList& list = stack.moveList;
    const int first = stack.listEnd[ply - 1];
    stack.checkCount[ply] = static_cast<int8_t>(countCheckers(board, side));
    generateNodeMoves(board, stack, side, ply);
    const int last = stack.listEnd[ply];

    StateSnapshot snapshot(board);
    snapshot.save();
    uint64_t leaves = 0;
    if (depth == 1 && !divide) {
        // The last ply: each move is made and tested for check, nothing is searched below it,
        // so only the pieces move. The generator moves only side's pieces. Out of a position
        // not in check, a move other than the king's can only open a line to its king: the
        // knights, pawns and king of the other side attack what they attacked before.
        const bool wasInCheck = stack.checkCount[ply] != 0;
        const int king = board.kingSquare[C];
        constexpr Side enemy = C ? WHITE : BLACK;
        for (int i = first; i < last; ++i) {
            const Move m = list.moves[i];
            mm::makeFor<C, false>(board, unscored, m);
            const bool exposed = wasInCheck || moveBx(m) == KING || king == NO_KING
                                     ? inCheck(board, side)
                                     : isAttackedBySliders(board, king, enemy);
            leaves += !exposed;
            snapshot.restoreOccupancies();
            mm::unmakeFor<C>(board, m);
        }
        return leaves;
    }
    for (int i = first; i < last; ++i) {
        const Move m = list.moves[i];
        makeMoveOf<C>(board, unscored, m);
        if (!inCheck(board, side)) {
            const uint64_t n =
                depth == 1 ? 1 : perftNode<1 - C>(board, stack, depth - 1, ply + 1, nullptr);
            leaves += n;
            if (divide && divide->count < DIVIDE_CAPACITY) {
                divide->moves[divide->count] = m;
                divide->leaves[divide->count] = n;
                ++divide->count;
            }
        }
        snapshot.restore();
        unmakeMoveOf<C>(board, m);
    }
    return leaves;
}

}  // namespace

uint64_t perft(Position& board, int depth, Side side, PerftDivide* divide) {
    if (divide) divide->count = 0;
    if (depth <= 0) return 1;
    // The root is ply 1 and a node at ply p fills listEnd[p]: the deepest node must stay
    // inside the per-ply arrays.
    if (depth > MAX_PLY - 1) depth = MAX_PLY - 1;
    MoveStack stack;
    return side == WHITE ? perftNode<0>(board, stack, depth, 1, divide)
                         : perftNode<1>(board, stack, depth, 1, divide);
}
