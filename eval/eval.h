// Evaluation: the tapered evaluation (material and square values kept incrementally in
// the Board's EvalTable, the terms that look at several pieces computed at the node) and
// the classic one, material plus four square tables and nothing else.
//
// Key operations: buildEvalTable, evaluate, selectClassicEvaluation.
#pragma once

#include <cstdint>

#include "../board/board.h"
#include "weights.h"

// The classic evaluation's square tables from white's side, indexed by square (a1 = 0);
// black reads them at squareOrder[s].
extern const int8_t pawnSquareTable[64];
extern const int8_t minorSquareTable[64];  // knights and bishops
extern const int8_t kingMiddleTable[64];
extern const int8_t kingEndTable[64];

// Which evaluation the next buildEvalTable and every evaluate use: the tapered one (the
// default) or, with true, the classic one. Change it only between searches.
void selectClassicEvaluation(bool classic);
bool classicEvaluationSelected();

// The static score of the position from the view of side, the side to move.
int evaluate(const Board& board, Side side);

// Fills board.evalTable and recomputes board.score from scratch. Classic: each king's
// table chosen at 1400 and the lone-king guidance. Tapered: each entry is the pair
// S(mg, eg) of material and square value from evalWeights, and board.score their sum.
void buildEvalTable(Board& board);

// Forgets the cached pawn-structure scores: needed after evalWeights change (the tuner).
void clearPawnCache();
