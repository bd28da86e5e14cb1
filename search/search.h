// Search: transposition table, killers, move ordering with static exchange, alpha-beta
// with quiescence, the root search and iterative deepening.
//
// Key operations: think, rootSearch, alphaBeta, quiesce, etcCutoff, probeHash, storeHash,
// scoreMoves, orderMoves, staticExchange, KillerTable::updateKillers.
//
// The search never prints: think takes its limits as a value and reports each finished
// iteration, and the move it settles on, to a SearchReporter that the caller formats.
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

// ---------------------------------------------------------------------------
// Search styles
//
// Which selective techniques the node search uses, and how hard: one row per style. The
// classic row is the plain search this engine began with (full width to the depth, one null
// move reduced by four plies everywhere, the check extension at the horizon only); the
// default row prunes and reduces as strong alpha-beta programs do. A zero turns a technique
// off. Depths are plies, margins centipawns.
struct SearchStyle {
    const char* name;
    // 1: every node takes a static score and may prune by it (the fields from nullEvalStep
    // on); 0: the classic node, which looks at no static score before its moves.
    int selectiveNodes;
    int classicEvaluation;  // 1: the material and square-table evaluation of the classic engine
    // Null move: reduced by nullReduction, plus a ply per nullDepthStep of depth and per
    // nullEvalStep of static score above beta (at most 3 more). With nullNeedsStaticBeta it
    // is tried only where the static score reaches beta and the mover has a piece besides
    // pawns, and from nullVerifyDepth on a cut-off is confirmed by a search without it
    // (zugzwang).
    int nullReduction;
    int nullDepthStep;
    int nullEvalStep;
    int nullNeedsStaticBeta;
    int nullVerifyDepth;
    int transpositionCutoff;  // from this depth, a child's entry that proves a cut-off ends the
                              // node
    int checkExtension;       // 1: a side in check searches one ply deeper at every depth
    int mateDistance;         // 1: a node scores no better than a mate from here
    int pvHashMoveOnly;       // 1: at principal-variation nodes the table orders, never cuts
    int anyDepthHashMove;     // 1: a shallower entry's move still orders the node
    // 1: the static score the pruning reads is the table's score where the entry's bound
    // says the position is worth more (or less) than it
    int tableStatic;
    int reverseFutilityDepth;  // static score beyond beta by this margin a ply: cut
    int reverseFutilityMargin;
    int razorDepth;  // from depth 2, static score this margin a ply below alpha: capture search
    int razorMargin;
    int futilityDepth;  // quiet moves skipped where static score + base + margin a ply <= alpha
    int futilityBase;
    int futilityMargin;
    int lateMovePruningDepth;  // quiet moves after 3 + depth^2 (halved when not improving)
    int lmrDepth;              // late moves reduced from this depth on
    int lmrDivisor;            // reduction = ln(depth) * ln(move number) * 100 / lmrDivisor
    int history;               // 1: a history of quiet cut-offs orders and reduces
    int continuationHistory;   // 1: counter-move and follow-up histories join the butterfly one
    int seeQuietDepth;         // to this depth, quiet moves losing seeQuietMargin a ply skipped
    int seeQuietMargin;
    int seeCaptureMargin;  // and captures losing more than this times depth squared
    int quiescenceSee;     // 1: captures that lose material skipped in the capture search
    int aspirationWindow;  // half-width of the root window from depth 5, 0 for a full window
    int iirDepth;          // a node this deep without a table move searches a ply less
    int hashAge;           // 1: entries of earlier searches give way whatever their depth
    int timeByStability;   // 1: time stretched when the best move changes, cut when it holds
    // 1: exchanges and quiet histories worked out only for the moves a node reaches
    int lazyOrdering;
    // 1: once the move count or the futility margin prunes every later quiet move that gives
    // no check, they leave the node's list together instead of being picked one by one
    int dropQuiets;
    // From this depth the table move is searched a ply deeper when no other move reaches its
    // stored score less singularMargin a ply, at half the depth
    int singularDepth;
    int singularMargin;
    int lmrLosingCaptures;    // 1: a capture that loses material in the exchange is reduced too
    int cutNodeReduction;     // plies more a late move is reduced at an expected cut-node
    int lmrAfterHashCapture;  // plies more a quiet move is reduced where the table move captures
    // 1: the static score is corrected by what searches found it to miss with the same pawns
    int correctionHistory;
};

// The rows: the selective style (the default) and the classic one.
extern const SearchStyle selectiveStyle;
extern const SearchStyle classicStyle;
// The settings every search reads: a copy of the row selected, which single fields may
// then change (for testing one technique against another in matches).
extern SearchStyle searchStyle;
void selectSearchStyle(const SearchStyle& row);
// Sets the field called name (as in the record above) to value; false when there is no such
// field.
bool setStyleField(const char* name, int value);

// ---------------------------------------------------------------------------
// Mate scores

// Whether a score says that one side mates: a mate is scored MATE_SCORE less the plies from
// the root to it, so every mate lies within MAX_PLY of MATE_SCORE.
inline bool isMateScore(int score) {
    return score > MATE_SCORE - MAX_PLY || score < -MATE_SCORE + MAX_PLY;
}
// The full moves to the mate a mate score means, for the side to move: N when it mates in
// N, -N when it is mated in N (0 when it is mated now).
inline int mateInMoves(int score) {
    return score > 0 ? (MATE_SCORE - score + 1) / 2 : -((MATE_SCORE + score) / 2);
}

// ---------------------------------------------------------------------------
// Limits and reports

// What bounds one search. A zero time or node field is no limit of that kind.
struct SearchLimits {
    int depth = 1;          // deepest iteration (held to 1 .. MAX_PLY - 1)
    int64_t softMs = 0;     // no iteration after the first starts once this much time has passed
    int64_t hardMs = 0;     // the search stops at this time, inside an iteration if need be
    int64_t nodes = 0;      // the search stops after this many nodes and leaves
    bool infinite = false;  // deepen to MAX_PLY - 1 whatever depth says (analysis)
    // Pondering: the search thinks on the opponent's time, so no time limit applies (nor
    // does a soft limit end it between iterations) until ponderHit starts the clock.
    bool ponder = false;
    // Principal variations searched and reported in each iteration, the best first: line k
    // is the best of the root moves the lines before it did not take (held to 1 .. 32 and
    // the number of legal moves). The move played is the first line's.
    int multiPv = 1;
};
constexpr int MAX_MULTI_PV = 32;

// One finished iteration.
struct IterationReport {
    int depth;
    int selDepth;       // deepest ply a line of this search reached, the root being 1
    int score;          // from the view of the side to move
    int64_t elapsedMs;  // since the search began
    int64_t nodes;      // nodes and quiescence leaves of this search so far
    const Move* pv;     // the principal variation, pvLength moves from the root
    int pvLength;
    int line;  // which of the multiPv lines, from 1
};

// What the search settled on: the first move of pv row 0 (0 when there is none), the score
// and depth of the iteration it comes from, and whether a limit or a request cut it short.
struct SearchResult {
    Move move;
    int score;
    int depth;
    bool stopped;
};

// Receives what a search has to say. The default methods say nothing and never stop, so
// a plain SearchReporter is a silent one.
class SearchReporter {
  public:
    virtual ~SearchReporter() = default;
    virtual void iteration(const IterationReport&) {}
    // Asked at the stop checks (every few thousand nodes, once the first root move has been
    // searched): true stops the search at once.
    virtual bool stopRequested() { return false; }
    virtual void finished(const SearchResult&) {}
};

// Where the running search stands, for a front end asked about it while it searches.
struct SearchProgress {
    int depth;      // the iteration being searched
    int rootIndex;  // index of the root move being searched, from 0
    int rootMoves;  // legal root moves
    Move current;   // the root move being searched
    int64_t elapsedMs;
    int64_t nodes;
};
SearchProgress searchProgress(const Board& board);

// Sets the time fields of limits for one move of a timed game: timeLeftMs on the mover's
// clock, incrementMs added after each move, movesToGo moves (this one included) to the next
// time control, or 0 when there is none. A fixed time per move, moveTimeMs, overrides the
// clock when it is not 0.
void planMoveTime(SearchLimits& limits, int64_t timeLeftMs, int64_t incrementMs, int movesToGo,
                  int64_t moveTimeMs);

// The opponent played the move the running search ponders on: from now on the search is
// an ordinary one within the time and node limits of limits, the hard limit counting from
// now and the soft one from the search's start (no iteration starts once the pondering and
// the time since the hit together reach it). Called by the reporter from stopRequested.
void ponderHit(const SearchLimits& limits);

// ---------------------------------------------------------------------------
// Stopping

// The running search's stop state. The node procedures count nodes down to the next check,
// and once `stopped` is set they unwind at once, storing nothing in the table and updating
// no killer, so that a stopped search leaves the Board and its tables sound. They also note
// the deepest ply they reach.
struct StopControl {
    int32_t countdown;
    bool stopped;
    int selDepth;
};
extern StopControl stopControl;

// The check itself: reads the clock, the node count and the reporter; true when the search
// must stop (and then for the rest of the search).
bool checkStop();

// Counts a node toward the next check; true when the search is to stop.
inline bool stopDue() {
    return --stopControl.countdown <= 0 && checkStop();
}

// ---------------------------------------------------------------------------
// Transposition table

inline Move entryMove(const HashEntry& e) {
    return e.packed >> 8;
}
inline int entryDepth(const HashEntry& e) {
    return (e.packed >> 2) & 63;
}
inline int entryType(const HashEntry& e) {
    return e.packed & 3;
}

// The bucket of signature: the one its low bits index.
inline HashSlot* bucketOf(const Board& board, uint64_t signature) {
    return board.hashTable.buckets[static_cast<uint32_t>(signature) & board.hashTable.mask];
}

// Starts loading the bucket of signature into the cache ahead of a probe. The table starts
// on a cache line and a bucket is half of one, so one line holds the whole bucket.
inline void prefetchBucket(const Board& board, uint64_t signature) {
    __builtin_prefetch(bucketOf(board, signature));
}

// The table's size in MiB, as the options set it: 1 .. MAX_HASH_MB, 4 at first.
constexpr int64_t DEFAULT_HASH_MB = 4;
constexpr int64_t MAX_HASH_MB = 65536;
// Sets the table to the largest power of two of buckets within mebibytes (held to 1 ..
// MAX_HASH_MB), empty; the memory is taken now. False, with the table as large as before
// (and empty), when that much memory cannot be had.
bool setHashSize(Board& board, int64_t mebibytes);
// Forgets every earlier search: empties the transposition table, the killers and the
// history, as on a fresh Board (a new game).
void clearSearchTables(Board& board);
// The slot of bucket that holds signature's entry, which is read into entry, or -1. A slot
// torn by two stores matches no signature it was stored with.
inline int findSlot(const HashSlot* bucket, uint64_t signature, HashEntry& entry) {
    for (int i = 0; i < 2; ++i) {
        entry = readSlot(bucket[i]);
        if (entry.packed != HASH_EMPTY && entry.signature == signature) return i;
    }
    return -1;
}
// The entry stored for signature; an empty one (bound type HASH_EMPTY) when there is none.
inline HashEntry findEntry(const Board& board, uint64_t signature) {
    HashEntry e;
    if (findSlot(bucketOf(board, signature), signature, e) < 0) e = {0, HASH_EMPTY, 0, 0};
    return e;
}
// A mate score is stored as the distance from the node rather than from the root, so that
// the entry means the same mate wherever the position is met again: this is the stored
// value seen from the node at ply.
inline int fromStored(int value, int ply) {
    if (value > MATE_SCORE - MAX_PLY) return value - ply;
    if (value < -MATE_SCORE + MAX_PLY) return value + ply;
    return value;
}
// Stores an entry for board.hashKey, for the node at ply (a mate score is kept relative to
// it): over the position's own entry when the bucket holds one (keeping its move when move is
// 0), otherwise slot 0 keeps the deepest and slot 1 always takes the rest.
void storeHash(Board& board, Move move, int value, int depth, int bound, int ply);
// Probes for the node at ply: returns the bound type when the entry decides the node (alpha
// or beta then holds the stored value), HASH_EMPTY otherwise. A usable entry also sets
// hashMove[ply].
int probeHash(Board& board, int ply, int depth, int& alpha, int& beta);
// The same probe for the position with signature (the transposition cut-off's children,
// whose signatures it has without making their moves), inline.
inline int probeHash(Board& board, uint64_t signature, int ply, int depth, int& alpha, int& beta) {
    const HashEntry e = findEntry(board, signature);
    if (entryType(e) == HASH_EMPTY) return HASH_EMPTY;
    // Too shallow, or stored without a move: the entry yields neither a bound nor a move.
    if (entryDepth(e) < depth) return HASH_EMPTY;
    const Move move = entryMove(e);
    if (move == 0) return HASH_EMPTY;
    const int value = fromStored(e.value, ply);
    board.hashMove[ply] = move;
    switch (entryType(e)) {
        case HASH_EXACT:
            alpha = value;
            return HASH_EXACT;
        case HASH_UPPER:
            if (value > alpha) return HASH_EMPTY;
            alpha = value;
            return HASH_UPPER;
        case HASH_LOWER:
            if (value < beta) return HASH_EMPTY;
            beta = value;
            return HASH_LOWER;
        default:
            return HASH_EMPTY;
    }
}
// The selective style's probe: any entry with a move sets hashMove[ply], whatever its depth;
// when cut is set and an entry at least depth deep decides the window (alpha, beta), returns
// its bound type with its score in value, otherwise HASH_EMPTY.
// Inline, like the next one: every node asks it first.
inline int probeTable(Board& board, int ply, int depth, int alpha, int beta, bool cut, int& value) {
    const HashEntry e = findEntry(board, board.hashKey);
    const int type = entryType(e);
    if (type == HASH_EMPTY) return HASH_EMPTY;
    const Move move = entryMove(e);
    if (move != 0) board.hashMove[ply] = move;
    if (!cut || entryDepth(e) < depth) return HASH_EMPTY;
    const int v = fromStored(e.value, ply);
    if (type == HASH_EXACT || (type == HASH_UPPER && v <= alpha) ||
        (type == HASH_LOWER && v >= beta)) {
        value = v;
        return type;
    }
    return HASH_EMPTY;
}
// The bound type of the entry for board.hashKey, whatever its depth, with its score (for the
// node at ply) in value and its depth in depth; HASH_EMPTY when there is none.
inline int tableBound(Board& board, int ply, int& value, int& depth) {
    const HashEntry e = findEntry(board, board.hashKey);
    if (entryType(e) == HASH_EMPTY) return HASH_EMPTY;
    value = fromStored(e.value, ply);
    depth = entryDepth(e);
    return entryType(e);
}
// The search storing entries now, modulo 256 (think advances it).
extern uint8_t searchAge;

// ---------------------------------------------------------------------------
// Ordering and exchange

// Exchange scores for every move of [start, count) of the move list, in scores and in
// exchanges (where they stay after orderMoves); side moves them. A capture of a dearer piece
// scores the difference of the two values, any other move its static exchange.
void scoreMoves(Board& board, Side side);
// Adds the band bonuses to ply's segment (with the history of plySide[ply]'s quiet moves in
// the selective style) and sets the killer and hash-move scores.
void orderMoves(Board& board, int ply);
// The lazy alternative to generateNodeMoves, scoreMoves and orderMoves for a tree node of
// side's at ply: out of check the captures are generated first and the other moves only when
// the picking gets to them (at once with allMoves, or when the hash move is not a capture:
// it goes in front). Captures of a dearer piece score their difference at once, other
// captures their victim (the most their exchange can win) until they are picked, quiet moves
// their band until the first of them (after the killers) is picked; exchanges[i] is
// UNKNOWN_EXCHANGE where it was not played out.
void orderMovesLazily(Board& board, Side side, int ply, bool allMoves);
constexpr int16_t UNKNOWN_EXCHANGE = INT16_MIN;
// Brings ply's best move to pickIndex[ply] as nextMove does, first playing out the exchange of
// a capture picked with its provisional score, generating the non-captures once the captures
// that do not lose are spent, giving the quiet moves their history when the first of them
// comes up and each its exchange when it comes up as the best of the rest; side moves. False
// when the segment is spent.
bool pickMove(Board& board, int ply, Side side);
// Material result of the capture sequence that m starts on its to-square.
int staticExchange(const Board& board, Move m, Side side);
// Adds the slider standing behind square, seen from the exchange square along direction.
void addXrayAttacker(const Board& board, Bitboard& attackers, int square, int direction);

// ---------------------------------------------------------------------------
// History and reductions of the selective style

// A quiet move's history entry (board.historyTable), in [-HISTORY_LIMIT, HISTORY_LIMIT].
constexpr int HISTORY_LIMIT = 16384;
inline int32_t& historyOf(Board& board, Side side, Move m) {
    return board.historyTable.quiet[side == WHITE ? 0 : 1][moveX(m)][moveY(m)];
}
// Moves a bonus (or, negative, a malus) into an entry, the more slowly the fuller it is.
inline void addHistory(int32_t& entry, int bonus) {
    entry += bonus - entry * (bonus < 0 ? -bonus : bonus) / HISTORY_LIMIT;
}
inline void addHistory(int16_t& entry, int bonus) {
    int32_t wide = entry;
    addHistory(wide, bonus);
    entry = static_cast<int16_t>(wide);
}

// The static score's correction: what the searches of positions with the same pawns found
// the evaluation to miss, for the side to move, as a moving average in 1/256 centipawn.
constexpr int CORRECTION_GRAIN = 256;
constexpr int CORRECTION_LIMIT = 64 * CORRECTION_GRAIN;
inline int32_t& correctionOf(Board& board, Side side) {
    const uint64_t mix = pawnStructureMix(board.pieces(WHITE, PAWN), board.pieces(BLACK, PAWN));
    return board.historyTable.correction[side == WHITE ? 0 : 1][mix >> (64 - CORRECTION_BITS)];
}
inline int correctedStatic(int32_t entry, int raw) {
    return raw + entry / CORRECTION_GRAIN;
}
// Moves the entry towards the error a search of depth found in the raw static score, the
// faster the deeper the search.
inline void updateCorrection(int32_t& entry, int raw, int score, int depth) {
    int error = (score - raw) * CORRECTION_GRAIN;
    if (error > CORRECTION_LIMIT) error = CORRECTION_LIMIT;
    if (error < -CORRECTION_LIMIT) error = -CORRECTION_LIMIT;
    const int weight = depth + 1 < 16 ? depth + 1 : 16;
    entry = (entry * (256 - weight) + error * weight) / 256;
}

// The continuation entries of the quiet moves that may follow one move, by their piece
// (PieceCode - 1) and to-square.
using ContinuationRow = int16_t[12][64];
// The rows a node's quiet moves read and update: the counter-move row of the opponent's last
// move and the follow-up row of the mover's own move before it. Either is nullptr where there
// is no such move: the root's children have no follow-up, and after a null move the line has
// no last move to answer, so neither row is used.
struct ContinuationRows {
    ContinuationRow* counter;
    ContinuationRow* followUp;
};
// For side to move at ply, from the moves the line made at the plies before it (currentMove:
// 0 for a null move and before the root).
inline ContinuationRows continuationRows(Board& board, int ply, Side side) {
    ContinuationRows rows = {nullptr, nullptr};
    const Move last = ply >= 2 ? board.currentMove[ply - 1] : 0;
    if (last == 0) return rows;
    HistoryTable& h = board.historyTable;
    rows.counter = &h.continuation[pieceIndex(static_cast<Side>(-side), moveBx(last))][moveY(last)];
    const Move own = ply >= 3 ? board.currentMove[ply - 2] : 0;
    if (own != 0) rows.followUp = &h.continuation[pieceIndex(side, moveBx(own))][moveY(own)];
    return rows;
}
// A quiet move's butterfly entry plus its entries in the rows there are.
inline int combinedHistory(Board& board, Side side, Move m, const ContinuationRows& rows) {
    const int piece = pieceIndex(side, moveBx(m));
    const int to = moveY(m);
    int sum = historyOf(board, side, m);
    if (rows.counter != nullptr) sum += (*rows.counter)[piece][to];
    if (rows.followUp != nullptr) sum += (*rows.followUp)[piece][to];
    return sum;
}
// Moves a quiet move's bonus (or malus) into its butterfly entry and its entries in the rows.
inline void addCombinedHistory(Board& board, Side side, Move m, const ContinuationRows& rows,
                               int bonus) {
    addHistory(historyOf(board, side, m), bonus);
    const int piece = pieceIndex(side, moveBx(m));
    const int to = moveY(m);
    if (rows.counter != nullptr) addHistory((*rows.counter)[piece][to], bonus);
    if (rows.followUp != nullptr) addHistory((*rows.followUp)[piece][to], bonus);
}
// Plies a late move is reduced by, by depth and move number (both held to 63), for the
// style in use; think builds it.
extern int8_t lateMoveReduction[64][64];
void buildReductionTable();

// ---------------------------------------------------------------------------
// Node search

// cutNode: the node is expected to fail high (a null-window child of a move after the first,
// or the first move's child of an expected all-node), which the reductions use.
int alphaBeta(Board& board, int alpha, int beta, int ply, int depth, Side side, bool afterNull,
              bool cutNode = false);
int quiesce(Board& board, int alpha, int beta, Side side, int ply, int depth);
// keys, when given, holds the child signatures by move-stack index (hashAfterMove's results
// for ply's segment); otherwise they are computed here.
int etcCutoff(Board& board, StateSnapshot& snapshot, int ply, int depth, Side side, int alpha,
              int beta, const uint64_t* keys = nullptr);
// Move m raised alpha at ply: pv row ply-1 becomes m followed by row ply.
void updatePv(Board& board, int ply, Move m);

// ---------------------------------------------------------------------------
// Iterative deepening

// Searches side's position depth 1, 2, ... within limits, reporting each finished iteration.
// Leaves the line it settles on in pv row 0 and returns its score: the last finished
// iteration's, or the interrupted iteration's once its first root move was searched to the
// end (its best root move then has been searched at the deeper depth). No limit stops the
// search before its first root move is searched, so a position with a legal move always
// gets one.
int think(Board& board, Side side, const SearchLimits& limits, SearchReporter* reporter = nullptr);
// One iteration at the root over the root moves from index first on (the lines before it
// are taken); the depth-1 call for the first line builds the root move list.
int rootSearch(Board& board, int alpha, int beta, int depth, Side side, int first = 0);
