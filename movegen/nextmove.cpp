// The shared move stack and the per-ply picking.
#include <cstdio>
#include <cstdlib>

#include "movegen.h"

void moveListSortError() {
    std::fputs("index out of bounds in MoveList::sort()\n", stdout);
    std::exit(1);
}

bool nextMove(Board& board, int ply) {
    MoveList& list = board.moveList;
    list.start = board.listEnd[ply - 1];
    list.count = board.listEnd[ply];
    // pickIndex is not advanced here, so the caller must move it on, or the next call picks from
    // the same index again.
    if (board.pickIndex[ply] < board.listEnd[ply]) {
        list.sort(board.pickIndex[ply]);
        return true;
    }
    return false;
}
