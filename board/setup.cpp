// Position set-up from FEN text and EPD records, and the from-scratch computations it needs.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "../tables/tables.h"
#include "board.h"

namespace {

// PieceCode of a FEN piece letter, 0 for any other character.
int pieceCodeOfLetter(char c) {
    switch (c) {
        case 'P':
            return 1;
        case 'N':
            return 2;
        case 'B':
            return 3;
        case 'R':
            return 4;
        case 'Q':
            return 5;
        case 'K':
            return 6;
        case 'p':
            return 7;
        case 'n':
            return 8;
        case 'b':
            return 9;
        case 'r':
            return 10;
        case 'q':
            return 11;
        case 'k':
            return 12;
        default:
            return 0;
    }
}

// An EPD line holds at most this many characters; a longer one is a failed read.
constexpr int EPD_LINE_LIMIT = 1022;

// Reads one line without its line end into line (room for EPD_LINE_LIMIT + 1 bytes).
// Fails at end of file and on an overlong line; a last line without line end still counts.
bool readEpdLine(std::FILE* file, char* line) {
    if (!file) return false;
    int length = 0;
    for (;;) {
        const int c = std::getc(file);
        if (c == EOF) {
            if (length == 0) return false;
            break;
        }
        if (c == '\n') break;
        if (length == EPD_LINE_LIMIT) return false;
        line[length++] = static_cast<char>(c);
    }
    line[length] = '\0';
    return true;
}

}  // namespace

void setupFromFen(Board& board, const char* text) {
    if (!text) text = "";

    // 1. Nothing of the old position survives, nor the game that led to it.
    board.gameHistoryLength = 0;
    board.castleFlags = 0;
    board.epSquare = 0;
    board.halfmoveClock = 0;
    board.fullmoveNumber = 1;
    for (Bitboard& b : board.pieceBB) b = 0;

    // 2. Placement: j counts squares in FEN order, and the loop ends before j passes 63, so
    // squareOrder is never read beyond its last entry however long the text is.
    int i = 0, j = 0;
    for (; text[i] != '\0' && j <= 63 && text[i] != ' '; ++i) {
        const char c = text[i];
        if (c == '/') {
            if (j % 8 != 0) std::cout << "Error in init" << j;
        } else if (c >= '1' && c <= '8') {
            j += c - '0';
        } else if (const int code = pieceCodeOfLetter(c)) {
            board.pieceBB[code - 1] |= squareBit(squareOrder[j]);
            ++j;
        }
    }

    // 3. A short or overfull placement is reported; the pieces placed so far stay.
    if (j != 64) std::cout << "Error in init " << j;

    // 4. Only a single space followed by "b" gives black the move.
    board.sideToMove = (text[i] == ' ' && text[i + 1] == 'b') ? BLACK : WHITE;

    // 5. Colour sets and occupancy.
    board.whitePieces = 0;
    board.blackPieces = 0;
    for (int c = 0; c < 6; ++c) {
        board.whitePieces |= board.pieceBB[c];
        board.blackPieces |= board.pieceBB[c + BLACK_OFFSET];
    }
    board.occupied = board.whitePieces | board.blackPieces;

    // 6. King squares.
    const Bitboard whiteKing = board.pieceBB[KING - 1];
    const Bitboard blackKing = board.pieceBB[KING - 1 + BLACK_OFFSET];
    board.kingSquare[0] = whiteKing ? static_cast<uint8_t>(lowestSquare(whiteKing)) : NO_KING;
    board.kingSquare[1] = blackKing ? static_cast<uint8_t>(lowestSquare(blackKing)) : NO_KING;

    // 7. Rotated occupancies.
    board.occupiedFileMajor = rotateOccupancy(board.occupied, fileMajorIndex);
    board.occupiedDiagA1H8 = rotateOccupancy(board.occupied, diagA1H8Index);
    board.occupiedDiagA8H1 = rotateOccupancy(board.occupied, diagA8H1Index);

    // 8. Castling rights come from the rooks and kings on their home squares; the FEN
    // castling field is never read.
    const Bitboard whiteRooks = board.pieceBB[ROOK - 1];
    const Bitboard blackRooks = board.pieceBB[ROOK - 1 + BLACK_OFFSET];
    uint8_t flags = 0;
    if (testBit(whiteRooks, H1)) flags |= WHITE_KING_SIDE;
    if (testBit(whiteRooks, A1)) flags |= WHITE_QUEEN_SIDE;
    if (testBit(blackRooks, H8)) flags |= BLACK_KING_SIDE;
    if (testBit(blackRooks, A8)) flags |= BLACK_QUEEN_SIDE;
    if (!testBit(whiteKing, E1)) flags &= ~(WHITE_KING_SIDE | WHITE_QUEEN_SIDE);
    if (!testBit(blackKing, E8)) flags &= ~(BLACK_KING_SIDE | BLACK_QUEEN_SIDE);
    board.castleFlags = flags;

    // 9, 10. Signature and a material-only score (the next search adds the square values).
    board.hashKey = computeHashKey(board, board.sideToMove);
    board.score = materialBalance(board);
}

void setupStartPosition(Board& board) {
    setupFromFen(board, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
}

uint64_t computeHashKey(const Board& board, Side side) {
    uint64_t key = 0;
    for (int s = 0; s < 64; ++s) key ^= squareKeys[s][board.pieceCodeAt(s)];
    return key ^ (side == WHITE ? whiteToMoveKey : blackToMoveKey);
}

Bitboard rotateOccupancy(Bitboard b, const uint8_t* map) {
    Bitboard rotated = 0;
    while (b) rotated |= squareBit(map[popLowest(b)]);
    return rotated;
}

int materialBalance(const Board& board) {
    int balance = 0;
    for (int type = PAWN; type < KING; ++type)
        balance +=
            (popCount(board.pieceBB[type - 1]) - popCount(board.pieceBB[type - 1 + BLACK_OFFSET])) *
            captureValue[type];
    return balance;
}

void readEpdRecord(Board& board, const char* fileName, int n) {
    if (n <= 0) return;
    std::FILE* file = std::fopen(fileName, "r");
    if (!file) std::cerr << "File " << fileName << " not found";

    char line[EPD_LINE_LIMIT + 1];
    for (int read = 0; read < n; ++read)
        if (!readEpdLine(file, line)) {
            std::cerr << "End of file " << fileName << " reached";
            std::exit(1);
        }
    std::fclose(file);

    std::cout << line << std::endl;
    setupFromFen(board, line);
}
