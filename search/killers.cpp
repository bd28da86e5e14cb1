// Killer moves: per ply, the two quiet moves that caused the most beta cut-offs there.
#include "search.h"

// A new move enters second with count 1 and overtakes the first only with more cut-offs.
void KillerTable::updateKillers(int ply, Move move) {
    if (moveBy(move) != 0) return;
    Move* k = killerMove[ply];
    int32_t* c = killerCount[ply];
    if (move == k[0]) {
        ++c[0];
    } else if (move == k[1]) {
        ++c[1];
    } else {
        k[1] = move;
        c[1] = 1;
    }
    if (c[1] > c[0]) {
        const Move m = k[0];
        k[0] = k[1];
        k[1] = m;
        const int32_t n = c[0];
        c[0] = c[1];
        c[1] = n;
    }
}
