// Evaluation: material plus piece-square values, built into the Board's EvalTable before
// every search and kept up to date by makeMove.
//
// Key operation: buildEvalTable.
#pragma once

#include <cstdint>

#include "../board/board.h"

// Square tables from white's side, indexed by square (a1 = 0); black reads them at
// squareOrder[s].
extern const int8_t pawnSquareTable[64];
extern const int8_t minorSquareTable[64];  // knights and bishops
extern const int8_t kingMiddleTable[64];
extern const int8_t kingEndTable[64];

// The static score of the position from the view of side, the side to move.
int evaluate(const Board& board, Side side);

// Fills board.evalTable for the current material (each king's table chosen at 1400) and
// recomputes board.score from scratch.
void buildEvalTable(Board& board);
