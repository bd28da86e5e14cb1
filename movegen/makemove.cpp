// Making and taking back moves. makeMove keeps every derived field of the position current
// with bit operations and table reads; unmakeMove only puts the pieces back, the caller's
// StateSnapshot restores the rest. The bodies are in makemove_inline.h.
#include <cstdlib>
#include <iostream>

#include "makemove_inline.h"

namespace mm {

void makeError(Position& board, Move m, int which) {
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

void updatePieceSets(Position& board) {
    const Bitboard* p = board.pieceBB;
    board.whitePieces = p[0] | p[1] | p[2] | p[3] | p[4] | p[5];
    board.blackPieces = p[6] | p[7] | p[8] | p[9] | p[10] | p[11];
}

const EvalTable unscored = {};

void makeMove(Position& board, const EvalTable& T, Move m) {
    mm::makeMoveInline(board, T, m);
}

void unmakeMove(Position& board, Move m) {
    mm::unmakeMoveInline(board, m);
}

void hashAfterMove(Position& board, Move m) {
    board.hashKey = testBit(board.whitePieces, moveX(m))
                        ? signatureAfter<WHITE>(board, board.hashKey, m)
                        : signatureAfter<BLACK>(board, board.hashKey, m);
}
