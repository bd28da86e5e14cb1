// Evaluation: the tapered evaluation (material and square values kept incrementally in
// the position's score through the evaluator's table, the terms that look at several pieces
// computed at the node), the classic one, material plus four square tables and nothing
// else, and the network (network.h), its accumulators kept by ply in the evaluator.
//
// Key operations: Evaluator, buildEvalTable, evaluate, selectNetwork, networkEvaluation,
// readNetwork, loadNetworkFile.
#pragma once

#include <cstdint>
#include <memory>

#include "../board/board.h"
#include "network.h"
#include "weights.h"

// The classic evaluation's square tables from white's side, indexed by square (a1 = 0);
// black reads them at squareOrder[s].
extern const int8_t pawnSquareTable[64];
extern const int8_t minorSquareTable[64];  // knights and bishops
extern const int8_t kingMiddleTable[64];
extern const int8_t kingEndTable[64];

// What the pawns alone decide, white-positive, cached by the two pawn sets, and the king
// shelter the pawns give each king on the square it stood on when last asked. One cache
// line, aligned, so that a probe reads one line.
struct alignas(64) PawnEntry {
    Bitboard whitePawns, blackPawns;
    Bitboard passed;         // both colours' passed pawns
    Score score;             // the structure terms and the passed pawns' rank values
    Score shelter[2];        // white's, black's king shelter, white-positive
    uint8_t files[2];        // the files white's, black's pawns stand on, one bit per file
    uint8_t shelterKing[2];  // the king square shelter[c] holds plus one; 0 for none

    // Colour c's passed pawns.
    Bitboard passedOf(int c) const { return passed & (c == 0 ? whitePawns : blackPawns); }
};
static_assert(sizeof(PawnEntry) == 64, "a pawn entry is a cache line");

// The pawn cache's size: 16 Ki entries (1 MiB).
constexpr int PAWN_CACHE_BITS = 14;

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

// What evaluating takes besides the position, one per search thread: the table the
// position's incremental score is kept in, which evaluation scores it, the caches and the
// network's accumulators by ply.
struct Evaluator {
    EvalTable table;
    // The classic evaluation (material and four square tables), or the tapered one.
    bool classic;
    // Set by buildEvalTable for a position scored by the classic table (see there).
    bool plainTable;
    // The network scores (unless classic is set); selectNetwork sets it.
    bool network;
    // The network whose scores the score cache holds (0: the tapered evaluation's).
    uint32_t cacheNetworkId;
    alignas(64) uint64_t evalCache[1 << EVAL_CACHE_BITS];
    PawnEntry pawnCache[1 << PAWN_CACHE_BITS];
    // ACCUMULATOR_SLOTS, by search ply: the node's accumulators, computed when it is evaluated
    // from the nearest slot that is, so that making and taking back moves costs the network
    // nothing. A block of its own (400 KiB), so that the tapered evaluation's fields and the
    // search thread's tables lie as close together as without it.
    std::unique_ptr<Accumulator[]> accumulators;
    // BUCKET_CACHE_ENTRIES: for each king bucket and view the last accumulator computed
    // there, where a view whose king changed bucket starts (136 KiB).
    std::unique_ptr<BucketCacheEntry[]> bucketCache;

    // The tapered evaluation, empty caches, an empty table.
    Evaluator();
    Evaluator(const Evaluator&) = delete;
    Evaluator& operator=(const Evaluator&) = delete;
};

// The static score of the position from the view of side, the side to move. ply is the
// search ply of the node, whose slot the network's accumulators take.
int evaluate(const Position& board, Side side, Evaluator& ev, int ply = 0);

// Selects the network (on) or the tapered evaluation for ev, forgetting the cached scores
// when that changes or the current network is another than the one they came from. Between
// searches.
void selectNetwork(Evaluator& ev, bool on);
// The current network's score of the position for side to move, held to
// +-NETWORK_SCORE_LIMIT, its accumulators computed in ply's slot (from a nearby slot's).
int networkEvaluation(const Position& board, Side side, Evaluator& ev, int ply);
// The network's accumulators of the position in ply's slot (or a slot that already holds
// them), updated from the nearest slot computed, or computed afresh.
const Accumulator& updateAccumulator(const Network& net, const Position& board, Evaluator& ev,
                                     int ply);
// The accumulators of the position from scratch.
void refreshAccumulator(const Network& net, const Position& board, Accumulator& acc);
// The output for side to move from the accumulators, in centipawns, not held to a limit.
int networkOutput(const Network& net, const Accumulator& acc, Side side);

// Fills ev.table and recomputes board.score from scratch. Classic: each king's table chosen
// at 1400 and the lone-king guidance. Tapered: each entry is the pair S(mg, eg) of material
// and square value from evalWeights, and board.score their sum; a position with more
// material than the packed pairs hold is scored by the classic table.
void buildEvalTable(Position& board, Evaluator& ev);

// Asks the memory early for the cached score of the position with signature key, which a
// node about to be searched reads.
inline void prefetchEvaluation(const Evaluator& ev, uint64_t key) {
    __builtin_prefetch(&ev.evalCache[key >> (64 - EVAL_CACHE_BITS)]);
}

// Forgets the cached pawn-structure scores and the cached tapered scores: needed after
// evalWeights change (the tuner).
void clearEvalCaches(Evaluator& ev);
