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

// Tapered scores already computed, by the position's signature: re-searches, null-move
// verification and the next iteration meet the same positions again. The signature holds
// the side to move; an entry also holds the side whose view was asked, since a caller may
// ask either. An entry is one word: the signature's bits below the index (the index is its
// top EVAL_CACHE_BITS bits, so the two give the whole signature), a bit for the side (set for
// black) and the score's 16 bits, stored with the score's sign bit flipped so that a zero
// word reads as the score -32768, which no entry holds: the mark of an empty one. 128 Ki
// entries (1 MiB) find 30 % of the scores in bench 12, twice as many 34 %; half as
// many found 26 %.
constexpr int EVAL_CACHE_BITS = 17;
extern uint64_t evalCache[1 << EVAL_CACHE_BITS];

// Asks the memory early for the cached score of the position with signature key, which a
// node about to be searched reads.
inline void prefetchEvaluation(uint64_t key) {
    __builtin_prefetch(&evalCache[key >> (64 - EVAL_CACHE_BITS)]);
}

// Forgets the cached pawn-structure scores and the cached tapered scores: needed after
// evalWeights change (the tuner).
void clearEvalCaches();
