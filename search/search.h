// Search: the shared search (transposition table, stop flag, settings, clock) and the search
// thread (its position, moves, histories, evaluator), move ordering with static exchange,
// alpha-beta with quiescence, the root search, iterative deepening on one or several threads.
//
// Key operations: SharedSearch, SearchThread, newSearch, setSearchThreads, think, rootSearch,
// alphaBeta, quiesce, etcCutoff, probeHash, storeHash, scoreMoves, orderMoves, staticExchange,
// KillerTable::updateKillers.
//
// The search never prints: think takes its limits as a value and reports each finished
// iteration, and the move it settles on, to a SearchReporter that the caller formats.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "../board/board.h"
#include "../eval/eval.h"
#include "../movegen/movegen.h"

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
    // The settings, each with what it does, are listed in style_fields.def.
#define STYLE_FIELD(field) int field;
#include "style_fields.def"
};

// The rows: the selective style (the default) and the classic one.
extern const SearchStyle selectiveStyle;
extern const SearchStyle classicStyle;
// Sets the field called name (as in style_fields.def) of style to value; false when there is
// no such field.
bool setStyleField(SearchStyle& style, const char* name, int value);
// The fields by number, 0 .. styleFieldCount() - 1 in the record's order: the name
// setStyleField takes, and a row's value.
int styleFieldCount();
const char* styleFieldName(int index);
int styleFieldValue(const SearchStyle& row, int index);

// ---------------------------------------------------------------------------
// The search's tables

// The bound type in the low two bits of a transposition-table slot's packed word; an
// empty slot is marked HASH_EMPTY.
enum : int { HASH_EXACT = 0, HASH_UPPER = 1, HASH_LOWER = 2, HASH_EMPTY = 3 };

// A transposition-table entry as a probe reads it and a store writes it: packed = move << 8
// | depth << 2 | bound type; age is the search that stored it, modulo 256.
struct HashEntry {
    uint64_t signature;
    uint32_t packed;
    int16_t value;
    uint8_t age;
};
// One slot of the table holds an entry in two words, each written and read in one access,
// so that searches on several threads may share the table: data holds packed (bits 0-31),
// value (32-47) and age (48-55); check holds the signature XOR data. A slot whose two words
// come from two different stores then reads as the entry of some other position, a miss. The
// slot is 16 bytes, so a bucket of two is 32 and, with the table aligned, never straddles a
// cache line.
struct HashSlot {
    std::atomic<uint64_t> check;
    std::atomic<uint64_t> data;
};
static_assert(sizeof(HashSlot) == 16, "two slots make a half cache line");
inline HashEntry readSlot(const HashSlot& slot) {
    const uint64_t data = slot.data.load(std::memory_order_relaxed);
    const uint64_t check = slot.check.load(std::memory_order_relaxed);
    return {check ^ data, static_cast<uint32_t>(data), static_cast<int16_t>(data >> 32),
            static_cast<uint8_t>(data >> 48)};
}
inline void writeSlot(HashSlot& slot, const HashEntry& e) {
    const uint64_t data =
        e.packed | uint64_t(static_cast<uint16_t>(e.value)) << 32 | uint64_t(e.age) << 48;
    slot.data.store(data, std::memory_order_relaxed);
    slot.check.store(e.signature ^ data, std::memory_order_relaxed);
}
// The transposition table's memory: a power of two of buckets of two slots, the bucket of a
// signature being its low bits under mask. The memory is taken when the size is set
// (HASH_BUCKETS at construction) and never during a search.
class HashTable {
  public:
    HashSlot (*buckets)[2];
    uint32_t mask;

    HashTable();
    ~HashTable();
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    // count buckets (a power of two from 1 to 2^32), every slot empty; false, leaving the
    // table as it was, when the memory cannot be had or is more than three quarters of the
    // machine's.
    bool resize(uint64_t count);
    uint64_t bucketCount() const { return uint64_t(mask) + 1; }
    // Marks every slot empty (packed word HASH_EMPTY) and zeroes its other fields.
    void clear();
};

// Two quiet cut-off moves per ply with their cut-off counts.
struct KillerTable {
    Move killerMove[KILLER_PLIES][2];
    int32_t killerCount[KILLER_PLIES][2];

    void clearKillers();
    void updateKillers(int ply, Move move);
};

// How often each quiet move, by mover colour (0 white, 1 black), from- and to-square, caused
// a cut-off lately.
//
// The continuation history does the same for a quiet move, by its piece (PieceCode - 1) and
// to-square, following an earlier move of the line, by that move's piece and to-square. The
// colours keep its two kinds apart in one table: following the opponent's last move it is
// the counter-move history, following the mover's own move two plies back the follow-up
// history. Entries stay within the history limit, so 16 bits hold them (1.1 MiB). The
// static-score correction has 1 << CORRECTION_BITS entries for each side to move, indexed by
// pawn structure.
constexpr int CORRECTION_BITS = 14;
struct HistoryTable {
    int32_t quiet[2][64][64];
    int16_t continuation[12][64][12][64];
    int32_t correction[2][1 << CORRECTION_BITS];

    void clearHistory();
};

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

// A position the endgame tables call won, met at ply p, scores TB_WIN_SCORE - p: below
// every mate the search sees, above every evaluation, and higher the sooner the line gets
// there; a lost one the negative. The tables' scores lie within MAX_PLY of it.
constexpr int TB_WIN_SCORE = MATE_SCORE - 2 * MAX_PLY;
inline bool isTablebaseScore(int score) {
    const int a = score < 0 ? -score : score;
    return a > TB_WIN_SCORE - MAX_PLY && a <= TB_WIN_SCORE;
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
    // No iteration after the first starts once this many nodes and leaves were searched: a
    // budget by effort rather than time, the same on a loaded machine as on an idle one.
    int64_t softNodes = 0;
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
    int line;        // which of the multiPv lines, from 1
    int64_t tbHits;  // positions of this search the endgame tables answered for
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

// Sets the time fields of limits for one move of a timed game: timeLeftMs on the mover's
// clock, incrementMs added after each move, movesToGo moves (this one included) to the next
// time control, or 0 when there is none. A fixed time per move, moveTimeMs, overrides the
// clock when it is not 0. overheadMs is kept back from every move for the way the move
// travels to the clock (the pipes, a GUI, a bridge to a server).
constexpr int64_t DEFAULT_MOVE_OVERHEAD_MS = 50;
constexpr int64_t MAX_MOVE_OVERHEAD_MS = 5000;
void planMoveTime(SearchLimits& limits, int64_t timeLeftMs, int64_t incrementMs, int movesToGo,
                  int64_t moveTimeMs, int64_t overheadMs = DEFAULT_MOVE_OVERHEAD_MS);

// ---------------------------------------------------------------------------
// The shared search and the search thread

using SearchClock = std::chrono::steady_clock;

// The lines of one multi-line iteration, kept until all are searched.
struct IterationLines {
    Move moves[MAX_MULTI_PV][MAX_PLY];
    int length[MAX_MULTI_PV];
    int score[MAX_MULTI_PV];
    int order[MAX_MULTI_PV];
};

struct SearchThread;

// A count one thread adds to while others may read it: relaxed, so that adding costs what a
// plain increment does and a reader sees some recent value.
class NodeCounter {
  public:
    NodeCounter& operator++() {
        value.store(value.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        return *this;
    }
    NodeCounter& operator=(int64_t v) {
        value.store(v, std::memory_order_relaxed);
        return *this;
    }
    operator int64_t() const { return value.load(std::memory_order_relaxed); }

  private:
    std::atomic<int64_t> value{0};
};

// Room for the root moves the tables keep: more than a position of few pieces has.
constexpr int MAX_TB_ROOT_MOVES = 256;

// What every thread of a search shares: the transposition table and its age, the settings,
// the stop flag, the game before the root, the helper threads, and the running search's
// limits and clock. The table, the stop flag and the threads' node counts are the only
// fields written while threads search.
struct SharedSearch {
    HashTable hashTable;
    uint8_t age = 0;  // the search storing entries now, modulo 256 (think advances it)
    // Set once a limit or a request ends the search: every node then unwinds at once,
    // storing nothing in the table and updating no killer, so that a stopped search leaves
    // the tables sound.
    std::atomic<bool> stop{false};
    // The settings every search reads: a copy of the row selected, which single fields may
    // then change (for testing one technique against another in matches).
    SearchStyle style = selectiveStyle;
    // Plies a late move is reduced by, by depth and move number (both held to 63), for the
    // style; think builds it.
    int8_t lateMoveReduction[64][64] = {};
    // The signatures of the game's positions before the root since the last capture, pawn
    // move or castling, oldest first: the front end sets them before a search, which scores
    // a position met again among them as a draw, as it does a repetition of its own line.
    uint64_t gameHistory[MAX_GAME_HISTORY] = {};
    int32_t gameHistoryLength = 0;

    // The running search.
    SearchLimits limits;
    SearchReporter* reporter = nullptr;
    SearchClock::time_point start;
    // Where the time limits count from: the start, or the ponder hit.
    SearchClock::time_point clockStart;
    int64_t startNodes = 0;  // the threads' nodes and leaves when the search began
    IterationLines iterationLines = {};
    // The threads that search beside the one think is called on (Lazy SMP): each with its own
    // state, all on this table. Empty for a search of one thread.
    std::vector<std::unique_ptr<SearchThread>> helpers;
    // The endgame tables, as think finds them: the most pieces they answer for (0: none in
    // use; the nodes of the tree with no more pieces probe them), and at a root they answer
    // for, the root moves kept (those the tables score best) and their score; no moves kept
    // when the root is not in the tables.
    int tbPieces = 0;
    int64_t startTbHits = 0;
    int32_t tbRootCount = 0;
    int32_t tbRootScore = 0;
    Move tbRootMoves[MAX_TB_ROOT_MOVES] = {};

    SharedSearch();
    ~SharedSearch();
    SharedSearch(const SharedSearch&) = delete;
    SharedSearch& operator=(const SharedSearch&) = delete;
    static void* operator new(std::size_t size);
    static void operator delete(void* p);
};

// The most threads one search runs on.
constexpr int MAX_THREADS = 256;
// Sets the threads a search of shared runs on (held to 1 .. MAX_THREADS): the caller's and
// count - 1 helpers, new ones with empty killers and histories. Only between searches.
void setSearchThreads(SharedSearch& shared, int count);
inline int searchThreads(const SharedSearch& shared) {
    return 1 + static_cast<int>(shared.helpers.size());
}

// The state of the lazy picking at one ply. The segment holds the captures first, in
// [start, captureEnd) (with the hash move put in front of them), then, once generated, the
// other moves; until the captures that win or hold their material are spent, the picking
// looks at that first part only.
struct Picking {
    int captureEnd;
    bool restGenerated;  // the non-capture moves are in the segment
    bool quietsPending;  // they still wait for their history (and exchange) scores
};

// One search thread's own state: its copy of the position, its move stack and per-ply
// arrays, its killers and histories, its evaluator, its counters. Several MiB: allocated
// once (never on the stack), like the shared search it belongs to.
struct SearchThread {
    Position pos;
    MoveStack stack;
    Evaluator eval;
    Move pv[MAX_PLY][MAX_PLY] = {};
    int32_t pvLength[MAX_PLY] = {};
    Move currentMove[MAX_PLY] = {};
    Move hashMove[MAX_PLY] = {};
    Move bestMove[MAX_PLY] = {};
    Side plySide[MAX_PLY] = {};
    uint64_t plyHash[MAX_PLY] = {};
    int8_t nullReduction = 0;
    KillerTable killerTable;
    HistoryTable historyTable;
    // Static scores of the nodes of the line, for "improving": a side whose score rose since
    // its last move prunes less.
    int staticAtPly[MAX_PLY + 2] = {};
    // The move a singular-extension test leaves out of the node at each ply (0: none): that
    // node asks whether any other move comes near the table move's score.
    Move excludedAtPly[MAX_PLY + 2] = {};
    // Whether the move made at each ply gave a check that loses material in the exchange:
    // with checkExtensionSee, the root and the selective nodes mark their moves.
    bool losingCheck[MAX_PLY + 2] = {};
    // How far each ply's lazy picking has got.
    Picking picking[MAX_PLY + 2] = {};
    // The signature after each move of the stack, by the move's index: a node's prefetch
    // loop computes them once and its transposition cut-off reads them.
    uint64_t childKeys[MOVE_STACK_SIZE] = {};
    // Nodes (alphaBeta calls past the horizon, plus root searches) and quiescence leaves.
    // 64-bit: long analyses overflow 32 bits.
    NodeCounter nodes;
    NodeCounter leaves;
    // Positions the endgame tables answered for.
    NodeCounter tbHits;
    // Nodes left to the next stop check, and the deepest ply a line of this search reached.
    int32_t countdown = 0;
    int selDepth = 0;
    // Where this thread's search stands: the iteration and the root move it searches, and
    // whether its first root move has been searched (stop checks wait for that, so that
    // there is always a move to play).
    int depth = 0;
    int rootIndex = 0;
    bool armed = false;
    // The line of the last finished iteration, put back when a stop leaves nothing better.
    Move line[MAX_PLY] = {};
    int lineLength = 0;
    SharedSearch& shared;
    // 0 for the thread think is called on, which owns the clock, the reports and the
    // decision; 1 and up for the helpers.
    int id;
    // Whether a helper is searching: set before it starts, cleared as its last act.
    std::atomic<bool> running{false};

    // The start position, no killers, no history.
    explicit SearchThread(SharedSearch& shared, int id = 0);
    SearchThread(const SearchThread&) = delete;
    SearchThread& operator=(const SearchThread&) = delete;
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    bool stopped() const { return shared.stop.load(std::memory_order_relaxed); }
};

// A shared search and its one thread, allocated together: what a program, a tool or a test
// that searches owns.
struct OwnedSearch {
    std::unique_ptr<SharedSearch> shared;
    std::unique_ptr<SearchThread> thread;
};
OwnedSearch newSearch(const SearchStyle& style = selectiveStyle);

// The nodes and leaves t and the helpers of its shared search have counted.
int64_t totalNodes(const SearchThread& t);
// The table hits they have counted.
int64_t totalTbHits(const SearchThread& t);

// Where the running search stands, for a front end asked about it while it searches.
SearchProgress searchProgress(const SearchThread& t);

// The opponent played the move the running search ponders on: from now on the search is
// an ordinary one within the time and node limits of limits, the hard limit counting from
// now and the soft one from the search's start (no iteration starts once the pondering and
// the time since the hit together reach it). Called by the reporter from stopRequested.
void ponderHit(SharedSearch& shared, const SearchLimits& limits);

// ---------------------------------------------------------------------------
// Stopping

// The check itself: reads the clock, the node count and the reporter; true when the search
// must stop (and then for the rest of the search).
bool checkStop(SearchThread& t);

// Counts a node toward the next check; true when the search is to stop.
inline bool stopDue(SearchThread& t) {
    return --t.countdown <= 0 && checkStop(t);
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
inline HashSlot* bucketOf(const HashTable& table, uint64_t signature) {
    return table.buckets[static_cast<uint32_t>(signature) & table.mask];
}

// Starts loading the bucket of signature into the cache ahead of a probe. The table starts
// on a cache line and a bucket is half of one, so one line holds the whole bucket.
inline void prefetchBucket(const HashTable& table, uint64_t signature) {
    __builtin_prefetch(bucketOf(table, signature));
}

// The table's size in MiB, as the options set it: 1 .. MAX_HASH_MB, 4 at first.
constexpr int64_t DEFAULT_HASH_MB = 4;
constexpr int64_t MAX_HASH_MB = 65536;
// Sets the table to the largest power of two of buckets within mebibytes (held to 1 ..
// MAX_HASH_MB), empty; the memory is taken now. False, with the table as large as before
// (and empty), when that much memory cannot be had.
bool setHashSize(SharedSearch& shared, int64_t mebibytes);
// Forgets every earlier search: empties the transposition table, the killers and the
// history, as on a fresh search (a new game).
void clearSearchTables(SearchThread& t);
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
inline HashEntry findEntry(const HashTable& table, uint64_t signature) {
    HashEntry e;
    if (findSlot(bucketOf(table, signature), signature, e) < 0) e = {0, HASH_EMPTY, 0, 0};
    return e;
}
// A mate score is stored as the distance from the node rather than from the root, so that
// the entry means the same mate wherever the position is met again: this is the stored
// value seen from the node at ply.
// The endgame tables' scores are kept the same way.
inline int fromStored(int value, int ply) {
    if (value > MATE_SCORE - MAX_PLY) return value - ply;
    if (value < -MATE_SCORE + MAX_PLY) return value + ply;
    if (isTablebaseScore(value)) return value > 0 ? value - ply : value + ply;
    return value;
}
// Stores an entry for the thread position's signature, for the node at ply (a mate score is kept
// relative to it): over the position's own entry when the bucket holds one (keeping its move when
// move is 0), otherwise slot 0 keeps the deepest and slot 1 always takes the rest.
void storeHash(SearchThread& t, Move move, int value, int depth, int bound, int ply);
// Probes for the node at ply: returns the bound type when the entry decides the node (alpha
// or beta then holds the stored value), HASH_EMPTY otherwise. A usable entry also sets
// hashMove[ply].
int probeHash(SearchThread& t, int ply, int depth, int& alpha, int& beta);
// The same probe for the position with signature (the transposition cut-off's children,
// whose signatures it has without making their moves), inline.
inline int probeHash(SearchThread& t, uint64_t signature, int ply, int depth, int& alpha,
                     int& beta) {
    const HashEntry e = findEntry(t.shared.hashTable, signature);
    if (entryType(e) == HASH_EMPTY) return HASH_EMPTY;
    // Too shallow, or stored without a move: the entry yields neither a bound nor a move.
    if (entryDepth(e) < depth) return HASH_EMPTY;
    const Move move = entryMove(e);
    if (move == 0) return HASH_EMPTY;
    const int value = fromStored(e.value, ply);
    t.hashMove[ply] = move;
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
inline int probeTable(SearchThread& t, int ply, int depth, int alpha, int beta, bool cut,
                      int& value) {
    const HashEntry e = findEntry(t.shared.hashTable, t.pos.hashKey);
    const int type = entryType(e);
    if (type == HASH_EMPTY) return HASH_EMPTY;
    const Move move = entryMove(e);
    if (move != 0) t.hashMove[ply] = move;
    if (!cut || entryDepth(e) < depth) return HASH_EMPTY;
    const int v = fromStored(e.value, ply);
    if (type == HASH_EXACT || (type == HASH_UPPER && v <= alpha) ||
        (type == HASH_LOWER && v >= beta)) {
        value = v;
        return type;
    }
    return HASH_EMPTY;
}
// The bound type of the entry for the thread position's signature, whatever its depth, with its
// score (for the node at ply) in value and its depth in depth; HASH_EMPTY when there is none.
inline int tableBound(SearchThread& t, int ply, int& value, int& depth) {
    const HashEntry e = findEntry(t.shared.hashTable, t.pos.hashKey);
    if (entryType(e) == HASH_EMPTY) return HASH_EMPTY;
    value = fromStored(e.value, ply);
    depth = entryDepth(e);
    return entryType(e);
}

// ---------------------------------------------------------------------------
// Ordering and exchange

// Exchange scores for every move of [start, count) of the move list, in scores and in
// exchanges (where they stay after orderMoves); side moves them. A capture of a dearer piece
// scores the difference of the two values, any other move its static exchange.
void scoreMoves(SearchThread& t, Side side);
// Adds the band bonuses to ply's segment (with the history of plySide[ply]'s quiet moves in
// the selective style) and sets the killer and hash-move scores.
void orderMoves(SearchThread& t, int ply);
// The lazy alternative to generateNodeMoves, scoreMoves and orderMoves for a tree node of
// side's at ply: out of check the captures are generated first and the other moves only when
// the picking gets to them (at once with allMoves, or when the hash move is not a capture:
// it goes in front). Captures of a dearer piece score their difference at once, other
// captures their victim (the most their exchange can win) until they are picked, quiet moves
// their band until the first of them (after the killers) is picked; exchanges[i] is
// UNKNOWN_EXCHANGE where it was not played out.
void orderMovesLazily(SearchThread& t, Side side, int ply, bool allMoves);
constexpr int16_t UNKNOWN_EXCHANGE = INT16_MIN;
// Brings ply's best move to pickIndex[ply] as nextMove does, first playing out the exchange of
// a capture picked with its provisional score, generating the non-captures once the captures
// that do not lose are spent, giving the quiet moves their history when the first of them
// comes up and each its exchange when it comes up as the best of the rest; side moves. False
// when the segment is spent.
bool pickMove(SearchThread& t, int ply, Side side);
// Material result of the capture sequence that m starts on its to-square.
int staticExchange(const Position& board, Move m, Side side);
// Adds the slider standing behind square, seen from the exchange square along direction.
void addXrayAttacker(const Position& board, Bitboard& attackers, int square, int direction);

// ---------------------------------------------------------------------------
// History and reductions of the selective style

// A quiet move's history entry (t.historyTable), in [-HISTORY_LIMIT, HISTORY_LIMIT].
constexpr int HISTORY_LIMIT = 16384;
inline int32_t& historyOf(SearchThread& t, Side side, Move m) {
    return t.historyTable.quiet[side == WHITE ? 0 : 1][moveX(m)][moveY(m)];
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
inline int32_t& correctionOf(SearchThread& t, Side side) {
    const uint64_t mix = pawnStructureMix(t.pos.pieces(WHITE, PAWN), t.pos.pieces(BLACK, PAWN));
    return t.historyTable.correction[side == WHITE ? 0 : 1][mix >> (64 - CORRECTION_BITS)];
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
inline ContinuationRows continuationRows(SearchThread& t, int ply, Side side) {
    ContinuationRows rows = {nullptr, nullptr};
    const Move last = ply >= 2 ? t.currentMove[ply - 1] : 0;
    if (last == 0) return rows;
    HistoryTable& h = t.historyTable;
    rows.counter = &h.continuation[pieceIndex(static_cast<Side>(-side), moveBx(last))][moveY(last)];
    const Move own = ply >= 3 ? t.currentMove[ply - 2] : 0;
    if (own != 0) rows.followUp = &h.continuation[pieceIndex(side, moveBx(own))][moveY(own)];
    return rows;
}
// A quiet move's butterfly entry plus its entries in the rows there are.
inline int combinedHistory(SearchThread& t, Side side, Move m, const ContinuationRows& rows) {
    const int piece = pieceIndex(side, moveBx(m));
    const int to = moveY(m);
    int sum = historyOf(t, side, m);
    if (rows.counter != nullptr) sum += (*rows.counter)[piece][to];
    if (rows.followUp != nullptr) sum += (*rows.followUp)[piece][to];
    return sum;
}
// Moves a quiet move's bonus (or malus) into its butterfly entry and its entries in the rows.
inline void addCombinedHistory(SearchThread& t, Side side, Move m, const ContinuationRows& rows,
                               int bonus) {
    addHistory(historyOf(t, side, m), bonus);
    const int piece = pieceIndex(side, moveBx(m));
    const int to = moveY(m);
    if (rows.counter != nullptr) addHistory((*rows.counter)[piece][to], bonus);
    if (rows.followUp != nullptr) addHistory((*rows.followUp)[piece][to], bonus);
}
// Fills shared.lateMoveReduction for its style.
void buildReductionTable(SharedSearch& shared);

// ---------------------------------------------------------------------------
// Node search

// cutNode: the node is expected to fail high (a null-window child of a move after the first,
// or the first move's child of an expected all-node), which the reductions use.
int alphaBeta(SearchThread& t, int alpha, int beta, int ply, int depth, Side side, bool afterNull,
              bool cutNode = false);
int quiesce(SearchThread& t, int alpha, int beta, Side side, int ply, int depth);
// keys, when given, holds the child signatures by move-stack index (hashAfterMove's results
// for ply's segment); otherwise they are computed here.
int etcCutoff(SearchThread& t, StateSnapshot& snapshot, int ply, int depth, Side side, int alpha,
              int beta, const uint64_t* keys = nullptr);
// Move m raised alpha at ply: pv row ply-1 becomes m followed by row ply.
void updatePv(SearchThread& t, int ply, Move m);

// ---------------------------------------------------------------------------
// Endgame tables

// The tables' score for side's node at ply (won TB_WIN_SCORE - ply, drawn 0, lost the
// negative), stored in the table as exact and counted as a hit; ETC_NONE when they cannot
// tell. The position must be one they may answer for (tablebaseCandidate).
int tablebaseScore(SearchThread& t, int ply, int depth, Side side);
// At a root the tables answer for (a search of one line), keeps in the shared search the
// root moves they score best: the quickest mates when side wins, every drawing move when it
// cannot, the longest defences when it loses; their score is the mate's (0 for a draw).
// Keeps none (the search chooses alone) elsewhere, or when a move's child is not in them.
void chooseTablebaseRootMoves(SearchThread& t, Side side, int lines);
// Leaves only those moves in t's root list [0, listEnd[1]).
void keepTablebaseRootMoves(SearchThread& t);

// ---------------------------------------------------------------------------
// Iterative deepening

// Searches side's position depth 1, 2, ... within limits, reporting each finished iteration.
// Leaves the line it settles on in pv row 0 and returns its score: the last finished
// iteration's, or the interrupted iteration's once its first root move was searched to the
// end (its best root move then has been searched at the deeper depth). No limit stops the
// search before its first root move is searched, so a position with a legal move always
// gets one.
int think(SearchThread& t, Side side, const SearchLimits& limits,
          SearchReporter* reporter = nullptr);
// The root moves of side for a search of t's position: every legal move, in [0,
// listEnd[1]) of the stack, scored by their exchanges.
void buildRootMoves(SearchThread& t, Side side);
// One iteration at the root over the root moves from index first on (the lines before it
// are taken); the depth-1 call for the first line builds the root move list.
int rootSearch(SearchThread& t, int alpha, int beta, int depth, Side side, int first = 0);
