// Making and taking back moves. makeMove keeps every derived field of the position current
// with bit operations and table reads; unmakeMove only puts the pieces back, the caller's
// StateSnapshot restores the rest. The bodies are in makemove_inline.h.
#include <cstdlib>
#include <iostream>

#include "makemove_inline.h"

namespace mm {

void makeError(Board& board, Move m, int which) {
    std::cout << "x = " << moveX(m) << " y = " << moveY(m) << " bx = " << moveBx(m)
              << " by = " << moveBy(m) << std::endl;
    if (which == 2) {
        // The diagram shows the broken position as the piece bitboards have it.
        updatePieceSets(board);
        displayBoard(board);
    }
    std::cout << "Make error " << which << std::endl;
    std::exit(1);
}

}  // namespace mm

using mm::slideKeys;
using mm::toggle;

void updatePieceSets(Board& board) {
    const Bitboard* p = board.pieceBB;
    board.whitePieces = p[0] | p[1] | p[2] | p[3] | p[4] | p[5];
    board.blackPieces = p[6] | p[7] | p[8] | p[9] | p[10] | p[11];
}

void makeMove(Board& board, const EvalTable& T, Move m) {
    mm::makeMoveInline(board, T, m);
}

void unmakeMove(Board& board, Move m) {
    mm::unmakeMoveInline(board, m);
}

void hashAfterMove(Board& board, Move m) {
    const int x = moveX(m), y = moveY(m), E = moveBx(m), F = moveBy(m);
    uint64_t h = board.hashKey ^ sideToggleKey;
    if (testBit(board.whitePieces, x)) {
        h ^= slideKeys(x, y, E) ^ toggle(y, F ? F + BLACK_OFFSET : 0);
        if (E == KING && x == E1) {
            if (y == G1) h ^= slideKeys(F1, H1, ROOK);
            if (y == C1) h ^= slideKeys(A1, D1, ROOK);
        }
        if (E == PAWN) {
            if (y >= A8)
                h ^= toggle(y, PAWN) ^ toggle(y, movePromotion(m));
            else if (y == board.epSquare && y != 0)
                h ^= toggle(y - 8, PAWN + BLACK_OFFSET);
        }
    } else {
        h ^= slideKeys(x, y, E + BLACK_OFFSET) ^ toggle(y, F);
        if (E == KING && x == E8) {
            if (y == G8) h ^= slideKeys(F8, H8, ROOK + BLACK_OFFSET);
            if (y == C8) h ^= slideKeys(A8, D8, ROOK + BLACK_OFFSET);
        }
        if (E == PAWN) {
            if (y <= H1)
                h ^= toggle(y, PAWN + BLACK_OFFSET) ^ toggle(y, movePromotion(m) + BLACK_OFFSET);
            else if (y == board.epSquare)
                h ^= toggle(y + 8, PAWN);
        }
    }
    board.hashKey = h;
}
