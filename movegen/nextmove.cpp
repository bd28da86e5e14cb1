// The shared move stack and the per-ply picking.
#include <cstdio>
#include <cstdlib>

#include "movegen.h"

MoveList::MoveList()
    : count(0), start(0), moves(new Move[MOVE_STACK_SIZE]), scores(new int32_t[MOVE_STACK_SIZE]) {}

MoveList::~MoveList() {
    delete[] moves;
    delete[] scores;
}

void moveListSortError() {
    std::fputs("index out of bounds in MoveList::sort()\n", stdout);
    std::exit(1);
}

bool nextMove(Board& board, int ply) {
    MoveList& list = board.moveList;
    list.start = board.listEnd[ply - 1];
    list.count = board.listEnd[ply];
    if (board.pickIndex[ply] < board.listEnd[ply]) {
        list.sort(board.pickIndex[ply]);
        return true;
    }
    return false;
}
