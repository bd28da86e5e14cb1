// The legal moves of a position, for the front ends and tools: generated, made, and kept
// when they leave the mover's king safe.
#include "../attacks/attacks.h"
#include "movegen.h"

void generateLegalMoves(Position& board, Side side, LegalMoves& out) {
    MoveList list;
    generateLegalMoves(board, side, out, list);
}

void generateLegalMoves(Position& board, Side side, LegalMoves& out, MoveList& list) {
    list.start = 0;
    list.count = 0;
    generateMoves(board, side, 0, list);
    generateMoves(board, side, 1, list);
    StateSnapshot snapshot(board);
    snapshot.save();
    out.count = 0;
    for (int i = 0; i < list.count; ++i) {
        const Move m = list.moves[i];
        makeMove(board, unscored, m);
        const bool legal = !inCheck(board, side);
        snapshot.restore();
        unmakeMove(board, m);
        if (legal) out.moves[out.count++] = m;
    }
}

Bitboard lineBlockers(const Position& board, Side kingSide) {
    const int k = board.kingSquare[kingSide == WHITE ? 0 : 1];
    if (k == NO_KING) return 0;
    const Bitboard* enemy = board.pieceBB + (kingSide == WHITE ? BLACK_OFFSET : 0);
    Bitboard sliders = ((enemy[ROOK - 1] | enemy[QUEEN - 1]) & sliderLines.straight[k]) |
                       ((enemy[BISHOP - 1] | enemy[QUEEN - 1]) & sliderLines.diagonal[k]);
    Bitboard blockers = 0;
    while (sliders) {
        const int s = popLowest(sliders);
        const Bitboard between =
            squaresBetween(directionTable[s * 64 + k], k, s) & ~squareBit(k) & board.occupied;
        if (between != 0 && (between & (between - 1)) == 0) blockers |= between;
    }
    return blockers;
}
