// Killer moves: per ply, the two quiet moves that caused the most beta cut-offs there; and
// the emptying of the killers and the histories.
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

void KillerTable::clearKillers() {
    for (int p = 0; p < KILLER_PLIES; ++p)
        for (int i = 0; i < 2; ++i) {
            killerMove[p][i] = 0;
            killerCount[p][i] = 0;
        }
}

void HistoryTable::clearHistory() {
    for (auto& side : quiet)
        for (auto& from : side)
            for (int32_t& entry : from) entry = 0;
    for (auto& earlierPiece : continuation)
        for (auto& earlierTo : earlierPiece)
            for (auto& piece : earlierTo)
                for (int16_t& entry : piece) entry = 0;
    for (auto& side : correction)
        for (int32_t& entry : side) entry = 0;
}
