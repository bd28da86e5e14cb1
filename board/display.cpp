// The board diagram.
#include <iostream>

#include "board.h"

void displayBoard(const Board& board) {
    static constexpr char letters[7] = {'.', 'p', 'n', 'b', 'r', 'q', 'k'};
    std::cout << (board.sideToMove == WHITE ? "White " : "Black ") << "to move\n";
    for (const uint8_t s : squareOrder) {
        if (fileOf(s) == 0) std::cout << rankOf(s) + 1 << " ";
        const int code = board.pieceCodeAt(s);
        const int type = code > BLACK_OFFSET ? code - BLACK_OFFSET : code;
        // The case follows the white set, not the code.
        char c = letters[type];
        if (type != 0 && testBit(board.whitePieces, s)) c = static_cast<char>(c - 'a' + 'A');
        std::cout << c << " ";
        if (fileOf(s) == 7) std::cout << std::endl;
    }
    std::cout << "  a b c d e f g h" << std::endl;
}
