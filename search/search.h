// Search: transposition table, killers, move ordering with static exchange, alpha-beta
// with quiescence, the root search and iterative deepening.
//
// Key operations: think, rootSearch, alphaBeta, quiesce, etcCutoff, probeHash, storeHash,
// scoreMoves, orderMoves, staticExchange, KillerTable::updateKillers.
#pragma once

#include <cstdint>

#include "../board/board.h"
#include "../movegen/movegen.h"

// ---------------------------------------------------------------------------
// Counters and settings

// Nodes (alphaBeta calls past the horizon, plus root searches) and quiescence leaves.
// 64-bit: long analyses overflow 32 bits.
extern int64_t nodeCount;
extern int64_t leafCount;

// Settings the protocol writes and think reads.
extern int32_t searchDepth;  // deepest iteration when the depth is fixed (default 9)
extern uint8_t fixedDepth;   // "sd" was given: searchDepth whatever the clock says
extern int32_t timeLeft;     // engine clock in centiseconds

// ---------------------------------------------------------------------------
// Transposition table

enum : int { HASH_EXACT = 0, HASH_UPPER = 1, HASH_LOWER = 2, HASH_EMPTY = 3 };

inline Move entryMove(const HashEntry& e) {
    return e.packed >> 8;
}
inline int entryDepth(const HashEntry& e) {
    return (e.packed >> 2) & 63;
}
inline int entryType(const HashEntry& e) {
    return e.packed & 3;
}

// Starts loading the bucket of signature into the cache ahead of a probe (its first and
// last byte: a bucket may straddle two cache lines).
inline void prefetchBucket(const Board& board, uint64_t signature) {
    const char* bucket = reinterpret_cast<const char*>(
        board.hashTable[static_cast<uint32_t>(signature) & (HASH_BUCKETS - 1)]);
    __builtin_prefetch(bucket);
    __builtin_prefetch(bucket + 2 * sizeof(HashEntry) - 1);
}

// The entry stored for signature, or nullptr.
HashEntry* findEntry(Board& board, uint64_t signature);
// Stores an entry for board.hashKey: slot 0 keeps the deepest, slot 1 always takes the rest.
void storeHash(Board& board, Move move, int value, int depth, int bound);
// Probes for the node at ply: returns the bound type when the entry decides the node (alpha
// or beta then holds the stored value), HASH_EMPTY otherwise. A usable entry also sets
// hashMove[ply] and lastHashValue.
int probeHash(Board& board, int ply, int depth, int& alpha, int& beta);

// ---------------------------------------------------------------------------
// Ordering and exchange

// Exchange scores for every move of [start, count) of the move list; side moves them.
void scoreMoves(Board& board, Side side);
// Adds the band bonuses to ply's segment and sets the killer and hash-move scores.
void orderMoves(Board& board, int ply);
// Material result of the capture sequence that m starts on its to-square.
int staticExchange(const Board& board, Move m, Side side);
// Adds the slider standing behind square, seen from the exchange square along direction.
void addXrayAttacker(const Board& board, Bitboard& attackers, int square, int direction);

// ---------------------------------------------------------------------------
// Node search

int alphaBeta(Board& board, int alpha, int beta, int ply, int depth, Side side, bool afterNull);
int quiesce(Board& board, int alpha, int beta, Side side, int ply, int depth);
int etcCutoff(Board& board, StateSnapshot& snapshot, int ply, int depth, Side side, int alpha,
              int beta);
// Move m raised alpha at ply: pv row ply-1 becomes m followed by row ply.
void updatePv(Board& board, int ply, Move m);

// ---------------------------------------------------------------------------
// Iterative deepening

// Deepest iteration of the next search: searchDepth when fixed, else from timeLeft
// (120000 -> 12, 24000 -> 11, 14000 -> 10, less -> searchDepth); never below 1.
int chooseDepth();
// Searches side's position depth 1, 2, ... up to the chosen depth, printing a thinking line
// per iteration; leaves the best line in pv row 0 and returns the last iteration's score.
int think(Board& board, Side side);
// One iteration at the root; the depth-1 call builds the root move list.
int rootSearch(Board& board, int alpha, int beta, int depth, Side side);
