// The legal moves of a position, for the front ends and tools: generated, made, and kept
// when they leave the mover's king safe.
#include "../attacks/attacks.h"
#include "movegen.h"

void generateLegalMoves(Board& board, Side side, LegalMoves& out) {
    generateLegalMoves(board, side, out, board.moveList);
}

void generateLegalMoves(Board& board, Side side, LegalMoves& out, MoveList& list) {
    list.start = 0;
    list.count = 0;
    generateMoves(board, side, 0, list);
    generateMoves(board, side, 1, list);
    StateSnapshot snapshot(board);
    snapshot.save();
    out.count = 0;
    for (int i = 0; i < list.count; ++i) {
        const Move m = list.moves[i];
        makeMove(board, board.evalTable, m);
        const bool legal = !inCheck(board, side);
        snapshot.restore();
        unmakeMove(board, m);
        if (legal) out.moves[out.count++] = m;
    }
}

Bitboard lineBlockers(const Board& board, Side kingSide) {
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

bool quietMoveChecks(const Board& board, Move m, Side side, Bitboard blockers) {
    const int k = board.kingSquare[side == WHITE ? 1 : 0];
    if (k == NO_KING) return false;
    const int from = moveX(m), to = moveY(m);
    const Bitboard king = squareBit(k);
    const int type = moveBx(m);
    const int line = directionTable[to * 64 + k];
    switch (type) {
        case PAWN:
            if ((side == WHITE ? whitePawnAttacks[to] : blackPawnAttacks[to]) & king) return true;
            break;
        case KNIGHT:
            if (knightAttacks[to] & king) return true;
            break;
        case BISHOP:
        case ROOK:
        case QUEEN: {
            const bool straight = line == 1 || line == -1 || line == 8 || line == -8;
            // The squares up to the king must be empty once the mover has left its own.
            if (line != 0 && (type == QUEEN || (type == ROOK) == straight) &&
                (squaresBetween(line, k, to) & ~king & board.occupied & ~squareBit(from)) == 0)
                return true;
            break;
        }
        default:
            break;
    }
    // Discovered: the mover stood alone between the king and one of side's sliders and leaves
    // the line.
    return testBit(blockers, from) && line != directionTable[from * 64 + k];
}

bool quietMoveLegal(const Board& board, Move m, Side side, Bitboard blockers) {
    if (!testBit(blockers, moveX(m))) return true;
    const int k = board.kingSquare[side == WHITE ? 0 : 1];
    return directionTable[moveY(m) * 64 + k] == directionTable[moveX(m) * 64 + k];
}
