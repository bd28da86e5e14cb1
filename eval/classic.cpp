// The classic evaluation: material plus piece-square values per colour, type and square,
// built once before each search so that makeMove only adds and subtracts table entries,
// and nothing computed at the node.
#include <cstring>

#include "eval.h"
#include "internal.h"

// All four tables are from white's side and listed rank 1 first (a1 = 0 ... h8 = 63).
const int8_t pawnSquareTable[64] = {
    0, 0,  0,  0,   0,   0,  0,  0,  //
    0, 0,  0,  -20, -20, 0,  0,  0,  //
    1, 2,  3,  4,   4,   3,  2,  1,  //
    2, 4,  6,  8,   8,   6,  4,  2,  //
    3, 6,  9,  12,  12,  9,  6,  3,  //
    4, 8,  12, 16,  16,  12, 8,  4,  //
    5, 10, 15, 20,  20,  15, 10, 5,  //
    0, 0,  0,  0,   0,   0,  0,  0,
};

const int8_t minorSquareTable[64] = {
    -10, -10, -10, -10, -10, -10, -10, -10,  //
    -10, 0,   0,   0,   0,   0,   0,   -10,  //
    -10, 0,   5,   5,   5,   5,   0,   -10,  //
    -10, 0,   5,   10,  10,  5,   0,   -10,  //
    -10, 0,   5,   10,  10,  5,   0,   -10,  //
    -10, 0,   5,   5,   5,   5,   0,   -10,  //
    -10, 0,   0,   0,   0,   0,   0,   -10,  //
    -10, -10, -10, -10, -10, -10, -10, -10,
};

// While there is material to attack it, the king stays home behind its pawns.
const int8_t kingMiddleTable[64] = {
    -10, 0,   10,  -20, 0,   -20, 10,  0,    //
    -20, -20, -20, -20, -20, -20, -20, -20,  //
    -40, -40, -40, -40, -40, -40, -40, -40,  //
    -40, -40, -40, -40, -40, -40, -40, -40,  //
    -40, -40, -40, -40, -40, -40, -40, -40,  //
    -40, -40, -40, -40, -40, -40, -40, -40,  //
    -40, -40, -40, -40, -40, -40, -40, -40,  //
    -40, -40, -40, -40, -40, -40, -40, -40,
};

// In the ending the king belongs in the centre.
const int8_t kingEndTable[64] = {
    -5, -5, -5, -5, -5, -5, -5, -5,  //
    -5, 0,  0,  0,  0,  0,  0,  -5,  //
    -5, 0,  5,  5,  5,  5,  0,  -5,  //
    -5, 0,  5,  10, 10, 5,  0,  -5,  //
    -5, 0,  5,  10, 10, 5,  0,  -5,  //
    -5, 0,  5,  5,  5,  5,  0,  -5,  //
    -5, 0,  0,  0,  0,  0,  0,  -5,  //
    -5, -5, -5, -5, -5, -5, -5, -5,
};

namespace {

// Above this much material (bishops counted as 500) a side's king keeps to the middle-game
// table.
constexpr int KING_TABLE_THRESHOLD = 1400;

int kingTableMaterial(const Position& board, Side side) {
    return 100 * popCount(board.pieces(side, PAWN)) + 300 * popCount(board.pieces(side, KNIGHT)) +
           500 * popCount(board.pieces(side, BISHOP)) + 500 * popCount(board.pieces(side, ROOK)) +
           900 * popCount(board.pieces(side, QUEEN));
}

// Per step of distance, the weight of the mating side's guidance in a won bare-king ending.
constexpr int MATING_STEP = 10;

// Whether side has only its king while the other side, without pawns, has a queen or a rook:
// an ending won by driving the lone king to the edge with the other king close. Too far
// for the search to see the mate, so the tables of both kings show the way.
bool loneKingFacesMate(const Position& board, Side side) {
    const Side other = static_cast<Side>(-side);
    const Bitboard own = side == WHITE ? board.whitePieces : board.blackPieces;
    return own == board.pieces(side, KING) && own != 0 && board.pieces(other, PAWN) == 0 &&
           (board.pieces(other, QUEEN) | board.pieces(other, ROOK)) != 0;
}

// The lone king's table pulls it to the centre and the other king's to the lone king's
// square of the moment: the table is rebuilt before every search, so the pull follows it.
void guideMatingKings(const Position& board, EvalTable& T, Side lone) {
    const int loneColour = lone == WHITE ? 0 : 1;
    const int target = board.kingSquare[loneColour];
    for (int s = 0; s < 64; ++s) {
        T[loneColour][KING][s] = -MATING_STEP * centreDistance(s);
        T[1 - loneColour][KING][s] = -MATING_STEP * kingDistance(s, target);
    }
}

}  // namespace

void buildClassicEvalTable(Position& board, EvalTable& T) {
    std::memset(T, 0, sizeof(EvalTable));
    const bool whiteMiddle = kingTableMaterial(board, WHITE) > KING_TABLE_THRESHOLD;
    const bool blackMiddle = kingTableMaterial(board, BLACK) > KING_TABLE_THRESHOLD;
    for (int s = 0; s < 64; ++s) {
        const int m = squareOrder[s];
        T[0][PAWN][s] = captureValue[PAWN] + pawnSquareTable[s];
        T[1][PAWN][s] = captureValue[PAWN] + pawnSquareTable[m];
        T[0][KNIGHT][s] = captureValue[KNIGHT] + minorSquareTable[s];
        T[1][KNIGHT][s] = captureValue[KNIGHT] + minorSquareTable[m];
        T[0][BISHOP][s] = captureValue[BISHOP] + minorSquareTable[s];
        T[1][BISHOP][s] = captureValue[BISHOP] + minorSquareTable[m];
        // Equal rook entries everywhere let castling move the rook without a score change.
        T[0][ROOK][s] = T[1][ROOK][s] = captureValue[ROOK];
        T[0][QUEEN][s] = T[1][QUEEN][s] = captureValue[QUEEN];
        T[0][KING][s] = whiteMiddle ? kingMiddleTable[s] : kingEndTable[s];
        T[1][KING][s] = blackMiddle ? kingMiddleTable[m] : kingEndTable[m];
    }
    if (loneKingFacesMate(board, WHITE)) guideMatingKings(board, T, WHITE);
    if (loneKingFacesMate(board, BLACK)) guideMatingKings(board, T, BLACK);
    int score = 0;
    for (int s = 0; s < 64; ++s) {
        const int code = board.pieceCodeAt(s);
        if (code == 0) continue;
        if (code <= BLACK_OFFSET)
            score += T[0][code][s];
        else
            score -= T[1][code - BLACK_OFFSET][s];
    }
    board.score = score;
}
