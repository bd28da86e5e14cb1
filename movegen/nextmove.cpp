// The shared move stack and the per-ply picking.
#include <cstdio>
#include <cstdlib>

#include "movegen.h"

void moveListSortError() {
    std::fputs("index out of bounds in MoveList::sort()\n", stdout);
    std::exit(1);
}

// Only exchanges starts zeroed; moves and scores are indeterminate until written.
MoveList::MoveList()
    : count(0),
      start(0),
      moves(new Move[MOVE_STACK_SIZE]),
      scores(new int32_t[MOVE_STACK_SIZE]),
      exchanges(new int16_t[MOVE_STACK_SIZE]()) {}

MoveList::~MoveList() {
    delete[] moves;
    delete[] scores;
    delete[] exchanges;
}

// Needs ply >= 1. The caller must advance pickIndex[ply] itself, or the next call picks the same
// slot again.
bool nextMove(MoveStack& stack, int ply) {
    MoveList& list = stack.moveList;
    // Deeper plies share this list and move its bounds, so each call sets them again.
    list.start = stack.listEnd[ply - 1];
    list.count = stack.listEnd[ply];
    if (stack.pickIndex[ply] < stack.listEnd[ply]) {
        list.sort(stack.pickIndex[ply]);
        return true;
    }
    return false;
}
