// The board diagram.
#include <cstdio>
#include <iostream>

#include "board.h"

// Turns a position into text, as a diagram on standard output or as a FEN string in the caller's
// buffer. Both walk the squares from rank 8 down and take each piece from pieceCodeAt. The FEN
// writer appends field after field at one running index, and for Chess960 positions gets its
// castling letters from a helper that looks at the rooks on the back rank.
void displayBoard(const Position& board) {
    static constexpr char letters[7] = {'.', 'p', 'n', 'b', 'r', 'q', 'k'};
    std::cout << (board.sideToMove == WHITE ? "White " : "Black ") << "to move\n";
    for (const uint8_t s : squareOrder) {
        if (fileOf(s) == 0) std::cout << rankOf(s) + 1 << " ";
        const int code = board.pieceCodeAt(s);
        // Folds black's codes onto white's: 7 becomes 1, a pawn.
        const int type = code > BLACK_OFFSET ? code - BLACK_OFFSET : code;
        // The case follows the white set, not the code.
        char c = letters[type];
        if (type != 0 && testBit(board.whitePieces, s)) c = static_cast<char>(c - 'a' + 'A');
        std::cout << c << " ";
        if (fileOf(s) == 7) std::cout << std::endl;
    }
    std::cout << "  a b c d e f g h" << std::endl;
}

namespace {

// X-FEN's letter for a Chess960 right: K or Q (k, q) where its rook is the outermost of the
// rank on its side of the king, so that the letter names it alone, else the rook's file.
char chess960Letter(const Position& board, int right) {
    const int colour = right / 2;
    const bool queenSide = right % 2 != 0;
    const int rook = board.castleRook[right];
    // The shift is 0 for white's first rank and 56 for black's, rank 8.
    const Bitboard rankSquares = Bitboard(0xFF) << (56 * colour);
    const Bitboard rooks = board.pieces(colour ? BLACK : WHITE, ROOK) & rankSquares;
    // Own rooks nearer the edge than this one. For h8 the shift drops the bit, the subtraction
    // wraps to all ones and the result is empty, as it should be.
    const Bitboard beyond =
        queenSide ? rooks & (squareBit(rook) - 1) : rooks & ~((squareBit(rook) << 1) - 1);
    const char letter = beyond != 0 ? static_cast<char>('a' + fileOf(rook)) : queenSide ? 'q' : 'k';
    return colour == 0 ? static_cast<char>(letter - 'a' + 'A') : letter;
}

}  // namespace

void writeFen(const Position& board, char* out) {
    static constexpr char letters[13] = {'.', 'P', 'N', 'B', 'R', 'Q', 'K',
                                         'p', 'n', 'b', 'r', 'q', 'k'};
    int n = 0;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int code = board.pieceCodeAt(8 * rank + file);
            if (code == 0) {
                ++empty;
                continue;
            }
            // A run of empty squares is written before the piece that ends it: a lone white pawn
            // on e4 gives 4P3.
            if (empty) out[n++] = static_cast<char>('0' + empty);
            empty = 0;
            out[n++] = letters[code];
        }
        if (empty) out[n++] = static_cast<char>('0' + empty);
        if (rank > 0) out[n++] = '/';
    }
    out[n++] = ' ';
    out[n++] = board.sideToMove == WHITE ? 'w' : 'b';
    out[n++] = ' ';
    const int castleStart = n;
    if (board.chess960) {
        for (int right = 0; right < 4; ++right)
            if (board.castleFlags & (1 << right)) out[n++] = chess960Letter(board, right);
    } else {
        if (board.castleFlags & WHITE_KING_SIDE) out[n++] = 'K';
        if (board.castleFlags & WHITE_QUEEN_SIDE) out[n++] = 'Q';
        if (board.castleFlags & BLACK_KING_SIDE) out[n++] = 'k';
        if (board.castleFlags & BLACK_QUEEN_SIDE) out[n++] = 'q';
    }
    // Nothing was appended since castleStart, so no right is held.
    if (n == castleStart) out[n++] = '-';
    out[n++] = ' ';
    // 0 means no square; 20 is written as e3.
    if (board.epSquare != 0) {
        out[n++] = static_cast<char>('a' + fileOf(board.epSquare));
        out[n++] = static_cast<char>('1' + rankOf(board.epSquare));
    } else {
        out[n++] = '-';
    }
    // Also writes the terminating null; out must have room for FEN_TEXT_SIZE characters.
    std::snprintf(out + n, static_cast<size_t>(FEN_TEXT_SIZE - n), " %d %d", board.halfmoveClock,
                  board.fullmoveNumber);
}
