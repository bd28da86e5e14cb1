// The game: half-moves alternate between the opponent, read by the interpreter, and the
// engine, until a side to move has no move or input ends; then the result line.
#include <cstdio>
#include <iostream>

#include "../attacks/attacks.h"
#include "../movegen/movegen.h"
#include "../search/search.h"
#include "driver.h"

uint8_t analyzeMode = 0;
uint8_t whiteSeen = 0;
int engineWhite = 0;
int engineBlack = 1;
int32_t lastScore = 0;

namespace {

// Whether side has any legal move, tried square by square as an entered move would be.
// Used once, when the game is over, so plain enumeration is fast enough.
bool hasLegalMove(Board& board, Side side) {
    Bitboard own = side == WHITE ? board.whitePieces : board.blackPieces;
    while (own) {
        const int from = popLowest(own);
        for (int to = 0; to < 64; ++to) {
            const Move m = buildMove(board, from, to, side);
            if (m && validateMove(board, m, side)) return true;
        }
    }
    return false;
}

// The outcome is read from the final position itself, not from the last search: when input
// ends after the engine has mated its opponent, no search of this half-move saw the mate.
void printResult(Board& board) {
    const Side side = board.sideToMove;
    if (inCheck(board, side) && !hasLegalMove(board, side)) {
        if (side == BLACK)
            std::cout << "  1-0 {White mates} " << std::endl;
        else
            std::cout << "  0-1 {Black mates} " << std::endl;
        return;
    }
    // No line end: the statistics follow on the same line.
    std::cout << " 1/2-1/2 { Draw }";
}

}  // namespace

void resetCounters() {
    nodeCount = 0;
    leafCount = 0;
}

void thinkAndPlay(Board& board) {
    // A search that runs no iteration leaves the previous line in place, which need not fit
    // this position: with the line emptied first, such a search plays nothing.
    board.pvLength[0] = 0;
    lastScore = think(board, board.sideToMove);
    if (analyzeMode || board.pvLength[0] == 0) return;
    const Move m = board.pv[0][0];
    std::printf("1. ... ");
    printCoordinateMove(m);
    std::cout << std::endl;
    makeMove(board, board.evalTable, m);
}

void gameLoop(Board& board, int n, const char* fileName) {
    if (n != 0) readEpdRecord(board, fileName, n);
    engineWhite = 0;
    engineBlack = 1;
    resetCounters();
    lastScore = 0;
    for (;;) {
        lastScore = 0;
        const bool engineMoves = board.sideToMove == WHITE ? engineWhite : engineBlack;
        if (engineMoves)
            thinkAndPlay(board);
        else
            interpretCommands(board);
        if (board.pvLength[0] == 0) break;
        board.sideToMove = static_cast<Side>(-board.sideToMove);
    }
    printResult(board);
}
