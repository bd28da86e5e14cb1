// The node search: alpha-beta with repetition test, table probe, null move, enhanced
// transposition cut-off and a principal-variation window, and the capture search at the
// horizon.
#include "../attacks/attacks.h"
#include "../eval/eval.h"
#include "../movegen/movegen.h"
#include "../tablebases/tablebases.h"
#include "../tables/tables.h"
#include "search.h"

namespace {

// Room a node keeps free on the move stack before it generates: several times what one
// position appends (a legal position has at most 218 moves), so that the stack never has
// to refuse a move of the line being searched.
constexpr int MOVE_STACK_MARGIN = 1024;

// What a capture may gain beyond its victim in the capture search (a positional swing).
constexpr int QUIESCENCE_DELTA = 150;

inline int standPat(SearchThread& t, Side side, int ply) {
    return evaluate(t.pos, side, t.eval, ply);
}

// Whether the position with signature key and side to move occurred at a ply before ply,
// or in the game before the root. Every ply of a line hands the move to the other side (a
// null move too), so only every second ply back can hold a position of side's.
inline bool repeatsInLine(const SearchThread& t, int ply, Side side, uint64_t key) {
    for (int i = ply - 2; i >= 1; i -= 2)
        if (t.plySide[i] == side && t.plyHash[i] == key) return true;
    for (int i = t.shared.gameHistoryLength - 1; i >= 0; --i)
        if (t.shared.gameHistory[i] == key) return true;
    return false;
}

// The table's move for the node is tried only where it is one of the position's moves: an
// entry of another position with the same signature, or torn by another store, must not be
// made here. Whether it leaves the king safe the move loop finds out, as for every move.
inline void dropForeignTableMove(SearchThread& t, int ply, Side side) {
    const Move m = t.hashMove[ply];
    if (m != 0 && !isPseudoLegal(t.pos, m, side)) t.hashMove[ply] = 0;
}

// Whether m leaves side's king safe; the position is put back from the node's snapshot.
inline bool isLegal(SearchThread& t, StateSnapshot& snapshot, Move m, Side side) {
    makeMove(t.pos, t.eval.table, m);
    const bool legal = !inCheck(t.pos, side);
    snapshot.restore();
    unmakeMove(t.pos, m);
    return legal;
}

// Whether side, in check at ply (checkCount[ply] set), has a legal move: its evasions are
// generated into the ply's segment and tried.
bool hasEvasion(SearchThread& t, int ply, Side side) {
    generateNodeMoves(t.pos, t.stack, side, ply);
    StateSnapshot snapshot(t.pos);
    snapshot.save();
    for (int i = t.stack.listEnd[ply - 1]; i < t.stack.listEnd[ply]; ++i)
        if (isLegal(t, snapshot, t.stack.moveList.moves[i], side)) return true;
    return false;
}

// The fifty-move rule: the hundredth half-move without a capture or a pawn move draws, unless
// it mated.
constexpr int FIFTY_MOVE_PLIES = 100;

// The half-move clock of the child that m reaches.
inline int clockAfter(const Position& board, Move m) {
    return moveBx(m) == PAWN || moveBy(m) != 0 ? 0 : board.halfmoveClock + 1;
}

}  // namespace

void updatePv(SearchThread& t, int ply, Move m) {
    Move* row = t.pv[ply - 1];
    const Move* below = t.pv[ply];
    const int n = t.pvLength[ply];
    row[0] = m;
    for (int i = 0; i < n; ++i) row[i + 1] = below[i];
    t.pvLength[ply - 1] = n + 1;
}

namespace {

// Whether side has a piece besides its king and pawns: without one, zugzwang is common and
// the null move's premise (a move never hurts) fails.
inline bool hasPiece(const Position& board, Side side) {
    return (board.pieces(side, KNIGHT) | board.pieces(side, BISHOP) | board.pieces(side, ROOK) |
            board.pieces(side, QUEEN)) != 0;
}

constexpr int NO_SCORE = -INFINITY_SCORE;

template <Side Us>
inline void prefetchChildrenOf(const SearchThread& t, int begin, int end, uint64_t* keys) {
    const Move* moves = t.stack.moveList.moves;
    const uint64_t key = t.pos.hashKey;
    for (int i = begin; i < end; ++i) {
        const uint64_t child = signatureAfter<Us>(t.pos, key, moves[i]);
        keys[i] = child;
        prefetchBucket(t.shared.hashTable, child);
        prefetchEvaluation(t.eval, child);
    }
}

// Requests the table bucket and the evaluation-cache entry of the child of every move of
// [begin, end) of the stack, side moving, so that their loads overlap with each other and
// with the work before the children are searched; keys[i] receives the signature after
// move i.
inline void prefetchChildren(const SearchThread& t, Side side, int begin, int end, uint64_t* keys) {
    if (side == WHITE)
        prefetchChildrenOf<WHITE>(t, begin, end, keys);
    else
        prefetchChildrenOf<BLACK>(t, begin, end, keys);
}

// The quiet moves a node searched before the one that cut off, which lose history for it.
constexpr int MAX_QUIETS = 64;

inline bool isQuiet(Move m) {
    return moveBy(m) == 0 && movePromotion(m) == 0 &&
           !(moveBx(m) == PAWN && fileOf(moveX(m)) != fileOf(moveY(m)));
}

// Takes the quiet moves of pieces other than the king that give no check out of ply's
// segment from index first on, keeping the order of the rest; returns how many were legal.
int dropQuietMoves(SearchThread& t, int ply, int first, Side side, Bitboard pinned,
                   Bitboard discoverers) {
    MoveList& list = t.stack.moveList;
    const int end = t.stack.listEnd[ply];
    int kept = first;
    int legal = 0;
    for (int i = first; i < end; ++i) {
        const Move m = list.moves[i];
        if (isQuiet(m) && moveBx(m) != KING && !quietMoveChecks(t.pos, m, side, discoverers)) {
            legal += quietMoveLegal(t.pos, m, side, pinned);
            continue;
        }
        list.moves[kept] = m;
        list.scores[kept] = list.scores[i];
        list.exchanges[kept] = list.exchanges[i];
        ++kept;
    }
    t.stack.listEnd[ply] = kept;
    return legal;
}

// After a search of the node's own position at its ply (the null move's verification, the
// singular test, razoring's capture search), the per-ply move state is the node's again.
inline void resumeNode(SearchThread& t, int ply) {
    t.pvLength[ply] = 0;
    t.currentMove[ply] = 0;
    t.bestMove[ply] = 0;
    t.stack.listEnd[ply] = t.stack.listEnd[ply - 1];
    t.stack.pickIndex[ply] = t.stack.listEnd[ply - 1];
}

// ProbCut: a capture that wins enough material to carry the static score past beta by
// probcutMargin is searched against that raised bound, first by the capture search and, where
// that reaches it, with a null window four plies shallower. A capture that beats the raised
// bound so far from the horizon would almost surely beat beta at full depth: its score, a
// lower bound proven to the shallower depth, is stored and ends the node. NO_SCORE when no
// capture does.
int probCut(SearchThread& t, int ply, int depth, Side side, int beta, int staticScore,
            bool cutNode) {
    const int raisedBeta = beta + t.shared.style.probcutMargin;
    const int needed = raisedBeta - staticScore;
    MoveList& list = t.stack.moveList;
    const int begin = t.stack.listEnd[ply - 1];
    list.start = begin;
    list.count = begin;
    generateMoves(t.pos, side, 1, list);
    const int end = list.count;
    t.stack.listEnd[ply] = end;
    for (int i = begin; i < end; ++i) {
        const int e = staticExchange(t.pos, list.moves[i], side);
        list.scores[i] = e;
        list.exchanges[i] = static_cast<int16_t>(e);
    }
    StateSnapshot snapshot(t.pos);
    snapshot.save();
    const Side other = static_cast<Side>(-side);
    for (int i = begin; i < end; ++i) {
        list.start = begin;
        list.count = end;
        list.sort(i);
        // Best exchange first: once one falls short, so do the rest.
        if (list.scores[i] < needed) break;
        const Move m = list.moves[i];
        t.currentMove[ply] = m;
        t.stack.pickIndex[ply] = i + 1;
        makeMove(t.pos, t.eval.table, m);
        if (inCheck(t.pos, side)) {
            snapshot.restore();
            unmakeMove(t.pos, m);
            continue;
        }
        if (t.shared.style.checkExtensionSee)
            t.losingCheck[ply] = list.exchanges[i] < 0 && inCheck(t.pos, other);
        int v = -quiesce(t, -raisedBeta, -raisedBeta + 1, other, ply + 1, 0);
        if (v >= raisedBeta && !t.stopped())
            v = -alphaBeta(t, -raisedBeta, -raisedBeta + 1, ply + 1, depth - 4, other, false,
                           !cutNode);
        snapshot.restore();
        unmakeMove(t.pos, m);
        if (t.stopped()) return NO_SCORE;
        if (v >= raisedBeta) {
            storeHash(t, m, v, depth - 3, HASH_LOWER, ply);
            return v;
        }
    }
    return NO_SCORE;
}

// Whether ply's move m at index, side moving, just made and giving check, loses material in
// the exchange: the ordering's exchange where it played it out, else (the table move and the
// killers, which the lazy picking plays without it) played out now before the move, which is
// then made again. Out of line: rarely needed, it would only crowd the move loop.
__attribute__((noinline)) bool checkLosesExchange(SearchThread& t, StateSnapshot& snapshot,
                                                  int index, Move m, Side side) {
    int exchange = t.stack.moveList.exchanges[index];
    if (exchange == UNKNOWN_EXCHANGE) {
        snapshot.restore();
        unmakeMove(t.pos, m);
        exchange = staticExchange(t.pos, m, side);
        makeMove(t.pos, t.eval.table, m);
    }
    return exchange < 0;
}

}  // namespace

namespace {

// A step's result when it does not decide the node: the node goes on to its next step.
constexpr int NODE_GOES_ON = ETC_NONE;

// What a node of alphaBeta knows about itself as it goes through its steps.
struct Node {
    int alpha, beta;
    int alpha0;  // alpha as the node was entered: whether a move raised it decides the entry
    int ply, depth;
    Side side;
    bool afterNull;  // the move that led here was a null move
    bool cutNode;    // expected to fail high
    bool pvNode;     // searched with an open window
    bool inCheck;
    Move excluded;        // the table move a singular-extension test leaves out (0: none)
    bool selective;       // the selective style's node, which takes a static score and prunes by it
    int staticScore;      // corrected, and where the table's bound says more, the table's score
    int rawStatic;        // the evaluation's own score, which the correction learns from
    int evalStatic;       // the corrected score before the table's bound may replace it
    int32_t* correction;  // the correction's entry for the node's pawns (nullptr: none)
    bool improving;       // the static score rose since the side's last move: prune less
    bool learns;          // the node's result teaches the correction
    bool quietNode;       // may prune before its moves
    Move singular;        // the table move to search a ply deeper (0: none)
};

// Step 1, on entry: repetitions and the fifty-move rule, the check extension, the horizon
// (the capture search takes over), the node count and stop check, mate-distance pruning.
__attribute__((always_inline)) inline int enterNode(SearchThread& t, Node& n) {
    const SearchStyle& style = t.shared.style;
    int alpha = n.alpha;
    int beta = n.beta;
    int depth = n.depth;
    const int ply = n.ply;
    const Side side = n.side;
    t.stack.checkCount[ply] = static_cast<int8_t>(countCheckers(t.pos, side));
    const bool inCheckNow = t.stack.checkCount[ply] > 0;
    t.plySide[ply] = side;
    t.plyHash[ply] = t.pos.hashKey;
    if (repeatsInLine(t, ply, side, t.pos.hashKey)) return 0;
    // Drawn by the fifty-move rule, unless the side to move is mated: checkmate comes first.
    if (t.pos.halfmoveClock >= FIFTY_MOVE_PLIES && (!inCheckNow || hasEvasion(t, ply, side)))
        return 0;

    t.pvLength[ply] = 0;
    t.pvLength[ply + 1] = 0;
    t.currentMove[ply] = 0;
    t.bestMove[ply] = 0;

    if (inCheckNow) {
        // A side in check gets one more full-width ply: at the horizon always, and with the
        // check extension at every depth, unless (checkExtensionSee, below the root and the
        // selective nodes, which mark their moves) the move that gave the check loses material
        // in the exchange: such a check is more often a blunder than a threat.
        if (style.checkExtension &&
            !(style.checkExtensionSee && style.selectiveNodes && t.losingCheck[ply - 1]))
            ++depth;
        else if (depth < 1)
            depth = 1;
    }
    if (depth < 1) return quiesce(t, alpha, beta, side, ply, depth);

    ++t.nodes;
    if (stopDue(t)) return 0;
    if (ply > t.selDepth) t.selDepth = ply;
    t.stack.listEnd[ply] = t.stack.listEnd[ply - 1];
    t.stack.pickIndex[ply] = t.stack.listEnd[ply - 1];
    t.hashMove[ply] = 0;

    if (style.mateDistance) {
        // Neither side can do better here than mate at the next ply or worse than be mated
        // now. The window keeps one point beyond each, so that a mate found inside it still
        // raises alpha and leaves its whole line.
        if (alpha < -(MATE_SCORE - ply) - 1) alpha = -(MATE_SCORE - ply) - 1;
        if (beta > MATE_SCORE - ply) beta = MATE_SCORE - ply;
        if (alpha >= beta) return alpha;
    }

    n.alpha = alpha;
    n.beta = beta;
    n.depth = depth;
    n.inCheck = inCheckNow;
    n.excluded = t.excludedAtPly[ply];
    return NODE_GOES_ON;
}

// Step 2: the transposition table, which may decide the node or give it a move to try first.
__attribute__((always_inline)) inline int probeNode(SearchThread& t, Node& n) {
    const SearchStyle& style = t.shared.style;
    int alpha = n.alpha;
    int beta = n.beta;
    const int depth = n.depth;
    const int ply = n.ply;
    const Side side = n.side;
    const bool pvNode = n.pvNode;
    const Move excluded = n.excluded;
    if (style.anyDepthHashMove) {
        int value = 0;
        switch (probeTable(t, ply, depth, alpha, beta,
                           !(pvNode && style.pvHashMoveOnly) && excluded == 0, value)) {
            case HASH_EXACT:
            case HASH_UPPER:
            case HASH_LOWER:
                return value;
            default:
                break;
        }
    } else {
        switch (probeHash(t, ply, depth, alpha, beta)) {
            case HASH_EXACT:
            case HASH_UPPER:
                return alpha;
            case HASH_LOWER:
                return beta;
            default:
                break;
        }
    }
    dropForeignTableMove(t, ply, side);

    return NODE_GOES_ON;
}

// Step 3: the static score the pruning reads, and what the node learns from and prunes with.
__attribute__((always_inline)) inline void takeStaticScore(SearchThread& t, Node& n) {
    const SearchStyle& style = t.shared.style;
    const int ply = n.ply;
    const Side side = n.side;
    // The selective style's static score; the classic one looks at none before its moves.
    n.selective = style.selectiveNodes != 0;
    int staticScore = NO_SCORE;
    int rawStatic = NO_SCORE;
    int32_t* correction = nullptr;
    bool improving = false;
    if (n.selective && !n.inCheck) {
        rawStatic = standPat(t, side, ply);
        staticScore = rawStatic;
        if (style.correctionHistory) {
            correction = &correctionOf(t, side);
            staticScore = correctedStatic(*correction, rawStatic);
        }
        improving =
            ply <= 3 || t.staticAtPly[ply - 2] == NO_SCORE || staticScore > t.staticAtPly[ply - 2];
    }
    t.staticAtPly[ply] = staticScore;
    n.rawStatic = rawStatic;
    n.correction = correction;
    n.improving = improving;
    // The corrected score before the table's bound may replace it.
    n.evalStatic = staticScore;
    // A search's result teaches the correction where it says more than the static score:
    // a result of a quiet best move (or none), on the side of the static score its bound
    // allows.
    n.learns = correction != nullptr && n.excluded == 0;
    // The node of a singular-extension test prunes nothing before its moves.
    n.quietNode = !n.pvNode && !n.inCheck && staticScore != NO_SCORE && n.excluded == 0;
    if (n.quietNode && style.tableStatic) {
        // A searched bound on the far side of the static score is the better estimate.
        int stored = 0, storedDepth = 0;
        const int bound = tableBound(t, ply, stored, storedDepth);
        if (bound != HASH_EMPTY && !isMateScore(stored) &&
            (bound == HASH_EXACT || (bound == HASH_LOWER) == (stored > staticScore)))
            staticScore = stored;
    }
    n.staticScore = staticScore;
}

// Step 4: pruning before the moves: reverse futility, razoring, the null move, ProbCut.
__attribute__((always_inline)) inline int pruneNode(SearchThread& t, Node& n) {
    const SearchStyle& style = t.shared.style;
    const int alpha = n.alpha;
    const int beta = n.beta;
    const int depth = n.depth;
    const int ply = n.ply;
    const Side side = n.side;
    const bool pvNode = n.pvNode;
    const bool inCheckNow = n.inCheck;
    const bool afterNull = n.afterNull;
    const bool cutNode = n.cutNode;
    const Move excluded = n.excluded;
    const bool selective = n.selective;
    const bool quietNode = n.quietNode;
    const bool improving = n.improving;
    const int staticScore = n.staticScore;
    // Reverse futility: so far above beta that a few plies will not bring it back.
    if (quietNode && depth <= style.reverseFutilityDepth && !isMateScore(beta) &&
        staticScore - style.reverseFutilityMargin * (depth - improving) >= beta)
        return staticScore;

    // Razoring: so far below alpha that only a capture could bring it back; the capture
    // search decides, and the node is searched after all only when it reaches alpha. Not at
    // depth 1, where the futility margin already skips the quiet moves and the captures and
    // checks still searched see the mates that the capture search cannot.
    if (quietNode && depth >= 2 && depth <= style.razorDepth && !isMateScore(alpha) &&
        staticScore + style.razorMargin * depth <= alpha) {
        const Move hashMove = t.hashMove[ply];
        const int v = quiesce(t, alpha, alpha + 1, side, ply, 0);
        if (t.stopped()) return 0;
        if (v <= alpha) return v;
        t.hashMove[ply] = hashMove;
        resumeNode(t, ply);
    }

    const Bitboard own = side == WHITE ? t.pos.whitePieces : t.pos.blackPieces;
    if (t.nullReduction > 0 && !inCheckNow && !afterNull && excluded == 0 &&
        (selective && style.nullNeedsStaticBeta
             ? !pvNode && staticScore >= beta && hasPiece(t.pos, side) && !isMateScore(beta)
             : popCount(own) > 2)) {
        int reduction = t.nullReduction;
        if (style.nullDepthStep > 0) reduction += depth / style.nullDepthStep;
        // Only a static score above beta earns more: a node that took none, or one below
        // beta (where the null move does not wait for beta), would be searched deeper.
        if (style.nullEvalStep > 0 && staticScore > beta) {
            const int more = (staticScore - beta) / style.nullEvalStep;
            reduction += more < 3 ? more : 3;
        }
        // Passing hands the move over, lets the en-passant chance lapse and counts on the
        // fifty-move clock as a move that captures nothing.
        const uint64_t flip = blackToMoveKey ^ whiteToMoveKey ^ enPassantKey(t.pos);
        const uint8_t ep = t.pos.epSquare;
        const uint16_t clock = t.pos.halfmoveClock;
        t.pos.hashKey ^= flip;
        t.pos.epSquare = 0;
        ++t.pos.halfmoveClock;
        // The selective null move only asks whether the node reaches beta.
        const int nullAlpha = selective ? beta - 1 : alpha;
        int r = -alphaBeta(t, -beta, -nullAlpha, ply + 1, depth - reduction,
                           static_cast<Side>(-side), true, !cutNode);
        t.pos.hashKey ^= flip;
        t.pos.epSquare = ep;
        t.pos.halfmoveClock = clock;
        if (t.stopped()) return 0;
        if (r >= beta) {
            if (!selective) return r;
            // A mate seen after passing, or a win the tables see, proves nothing about the
            // position itself.
            if (isMateScore(r) || isTablebaseScore(r)) r = beta;
            if (style.nullVerifyDepth == 0 || depth < style.nullVerifyDepth) return r;
            const int v = alphaBeta(t, beta - 1, beta, ply, depth - reduction, side, true, cutNode);
            if (t.stopped()) return 0;
            if (v >= beta) return r;
            t.plySide[ply] = side;
            t.plyHash[ply] = t.pos.hashKey;
            t.stack.checkCount[ply] = 0;
            t.staticAtPly[ply] = staticScore;
        }
        resumeNode(t, ply);
    }

    // ProbCut (see probCut): at null-window nodes deep enough for a reduced search to say much.
    if (quietNode && style.probcutDepth > 0 && depth >= style.probcutDepth && !isMateScore(beta)) {
        const int v = probCut(t, ply, depth, side, beta, staticScore, cutNode);
        if (t.stopped()) return 0;
        if (v != NO_SCORE) return v;
        resumeNode(t, ply);
    }

    return NODE_GOES_ON;
}

// Step 5: the singular-extension test of the table move.
__attribute__((always_inline)) inline int testSingular(SearchThread& t, Node& n) {
    const SearchStyle& style = t.shared.style;
    const int beta = n.beta;
    const int depth = n.depth;
    const int ply = n.ply;
    const Side side = n.side;
    const bool afterNull = n.afterNull;
    const bool cutNode = n.cutNode;
    const Move excluded = n.excluded;
    // Singular extension: the table move, proven to reach a score at nearly this depth, is
    // searched a ply deeper when no other move comes within a margin of that score at half
    // the depth; when even that margin's score beats beta through another move, several moves
    // cut and the node does (a multiple cut).
    n.singular = 0;
    if (style.singularDepth > 0 && depth >= style.singularDepth && excluded == 0 &&
        t.hashMove[ply] != 0 && ply > 1) {
        int stored = 0, storedDepth = 0;
        const int bound = tableBound(t, ply, stored, storedDepth);
        if ((bound == HASH_LOWER || bound == HASH_EXACT) && storedDepth >= depth - 3 &&
            !isMateScore(stored)) {
            const Move candidate = t.hashMove[ply];
            const int singularBeta = stored - style.singularMargin * depth;
            t.excludedAtPly[ply] = candidate;
            const int v = alphaBeta(t, singularBeta - 1, singularBeta, ply, (depth - 1) / 2, side,
                                    afterNull, cutNode);
            t.excludedAtPly[ply] = 0;
            if (t.stopped()) return 0;
            if (v < singularBeta)
                n.singular = candidate;
            else if (singularBeta >= beta)
                return singularBeta;
            t.plySide[ply] = side;
            t.plyHash[ply] = t.pos.hashKey;
            t.hashMove[ply] = candidate;
            resumeNode(t, ply);
        }
    }

    return NODE_GOES_ON;
}

// Step 6: the moves, generated and ordered, pruned, reduced and searched; the node's entry.
__attribute__((always_inline)) inline int searchMoves(SearchThread& t, Node& n) {
    const SearchStyle& style = t.shared.style;
    int alpha = n.alpha;
    const int beta = n.beta;
    const int alpha0 = n.alpha0;
    const int depth = n.depth;
    const int ply = n.ply;
    const Side side = n.side;
    const bool pvNode = n.pvNode;
    const bool inCheckNow = n.inCheck;
    const bool cutNode = n.cutNode;
    const Move excluded = n.excluded;
    const bool selective = n.selective;
    const int staticScore = n.staticScore;
    const int rawStatic = n.rawStatic;
    const int evalStatic = n.evalStatic;
    int32_t* const correction = n.correction;
    const bool improving = n.improving;
    const bool learns = n.learns;
    const Move singular = n.singular;
    t.pvLength[ply + 1] = 0;
    StateSnapshot snapshot(t.pos);
    snapshot.save();

    MoveList& list = t.stack.moveList;
    const bool etcHere = style.transpositionCutoff > 0 && depth >= style.transpositionCutoff &&
                         !(pvNode && style.pvHashMoveOnly) && excluded == 0;
    // The lazy node generates its captures first and the rest only when it gets to them,
    // unless the transposition cut-off needs every move now.
    const bool lazy = style.lazyOrdering != 0;
    if (lazy)
        orderMovesLazily(t, side, ply, etcHere);
    else
        generateNodeMoves(t.pos, t.stack, side, ply);
    // Every child's bucket is requested now, so that the table reads of the transposition
    // cut-off below overlap with each other and with the ordering work.
    if (etcHere)
        prefetchChildren(t, side, t.stack.listEnd[ply - 1], t.stack.listEnd[ply], t.childKeys);
    if (!lazy) {
        scoreMoves(t, side);
        orderMoves(t, ply);
    }

    if (etcHere) {
        const int etc = etcCutoff(t, snapshot, ply, depth, side, alpha, beta, t.childKeys);
        if (etc <= INFINITY_SCORE) return etc;
    }

    const Side other = static_cast<Side>(-side);
    bool first = true;
    int legalMoves = 0;
    Move quietsTried[MAX_QUIETS];
    int quietCount = 0;
    const bool pruning = selective && !inCheckNow;
    const bool hashCapture = t.hashMove[ply] != 0 && moveBy(t.hashMove[ply]) != 0;
    const int lmpLimit = (3 + depth * depth) / (improving ? 1 : 2);
    const Move* killers = t.killerTable.killerMove[ply];
    Bitboard pinned = 0, discoverers = 0;
    bool blockersKnown = false;
    // The counter-move and follow-up rows this node's quiet moves read and update.
    const ContinuationRows continuation = style.history && style.continuationHistory
                                              ? continuationRows(t, ply, side)
                                              : ContinuationRows{nullptr, nullptr};
    while (lazy ? pickMove(t, ply, side) : nextMove(t.stack, ply)) {
        const int index = t.stack.pickIndex[ply];
        const Move m = list.moves[index];
        t.currentMove[ply] = m;
        t.stack.pickIndex[ply] = index + 1;
        if (m == excluded) continue;
        const bool quiet = isQuiet(m);
        // Moves that cannot matter this close to the horizon are not searched; the first
        // move always is, and so is every move once a mate is in the air.
        const bool mayPrune = pruning && !first && !isMateScore(alpha);
        // Only a move to a square the other side attacks can lose material in the exchange.
        int exchange = 0;
        const bool exchangeKnown = mayPrune && depth <= style.seeQuietDepth &&
                                   (quiet || (moveBy(m) != 0 && movePromotion(m) == 0 &&
                                              captureValue[moveBy(m)] < captureValue[moveBx(m)])) &&
                                   isAttacked(t.pos, moveY(m), other);
        // The ordering played most of these moves' exchanges out already.
        if (exchangeKnown) {
            exchange = list.exchanges[index];
            if (exchange == UNKNOWN_EXCHANGE) exchange = staticExchange(t.pos, m, side);
        }
        // Whether a move that gives no check is not searched, the moveNumber-th legal one.
        const auto prunes = [&](int moveNumber) {
            return (quiet && depth <= style.lateMovePruningDepth && moveNumber > lmpLimit) ||
                   (quiet && depth <= style.futilityDepth &&
                    staticScore + style.futilityBase + style.futilityMargin * depth <= alpha) ||
                   (exchangeKnown && (quiet ? exchange < -style.seeQuietMargin * depth
                                            : exchange < -style.seeCaptureMargin * depth * depth));
        };
        // Most pruned moves are quiet: those of a piece other than the king are decided from
        // the position as it stands, without playing them.
        if (mayPrune && quiet && moveBx(m) != KING && prunes(legalMoves + 1)) {
            // The pieces alone on the kings' lines, worked out once a node, answer both.
            if (!blockersKnown) {
                pinned = lineBlockers(t.pos, side);
                discoverers = lineBlockers(t.pos, other);
                blockersKnown = true;
            }
            if (!quietMoveChecks(t.pos, m, side, discoverers)) {
                if (quietMoveLegal(t.pos, m, side, pinned)) ++legalMoves;
                // Past the move count, or with the static score too far below alpha, every
                // later quiet move that gives no check goes the same way: they leave the list
                // at once rather than being picked one by one.
                if (style.dropQuiets &&
                    ((depth <= style.lateMovePruningDepth && legalMoves >= lmpLimit) ||
                     (depth <= style.futilityDepth &&
                      staticScore + style.futilityBase + style.futilityMargin * depth <= alpha)))
                    legalMoves += dropQuietMoves(t, ply, index + 1, side, pinned, discoverers);
                continue;
            }
        }
        makeMove(t.pos, t.eval.table, m);
        // Without the cut-off's loop nothing has asked for the child's entries yet.
        if (!etcHere) {
            prefetchBucket(t.shared.hashTable, t.pos.hashKey);
            prefetchEvaluation(t.eval, t.pos.hashKey);
        }
        if (inCheck(t.pos, side)) {
            snapshot.restore();
            unmakeMove(t.pos, m);
            continue;
        }
        ++legalMoves;
        int reduction = 0;
        if (selective) {
            const bool givesCheck = inCheck(t.pos, other);
            if (style.checkExtensionSee)
                t.losingCheck[ply] = givesCheck && checkLosesExchange(t, snapshot, index, m, side);
            if (mayPrune && !givesCheck) {
                if (prunes(legalMoves)) {
                    snapshot.restore();
                    unmakeMove(t.pos, m);
                    continue;
                }
            }
            // The ordering settled every capture's exchange before it came up: a negative
            // score is a capture that loses material.
            const bool losingCapture = style.lmrLosingCaptures && moveBy(m) != 0 &&
                                       movePromotion(m) == 0 && list.scores[index] < 0;
            if (style.lmrDepth > 0 && depth >= style.lmrDepth && legalMoves > 1 + pvNode &&
                (quiet || losingCapture)) {
                reduction = t.shared.lateMoveReduction[depth < 63 ? depth : 63]
                                                      [legalMoves < 63 ? legalMoves : 63];
                if (pvNode) --reduction;
                if (m == killers[0] || m == killers[1]) --reduction;
                if (givesCheck) --reduction;
                if (!improving) ++reduction;
                if (cutNode) reduction += style.cutNodeReduction;
                // Where the table move captures, a quiet move rarely does better.
                if (quiet && hashCapture) reduction += style.lmrAfterHashCapture;
                // With the continuation entries each of the three counts half what the
                // butterfly entry alone did. Captures have no history.
                if (style.history && quiet)
                    reduction -= style.continuationHistory
                                     ? combinedHistory(t, side, m, continuation) / 12000
                                     : historyOf(t, side, m) / 6000;
                if (reduction > depth - 2) reduction = depth - 2;
                if (reduction < 0) reduction = 0;
            }
        }
        // The child's row is cleared so that a child that writes none leaves no old line.
        t.pvLength[ply] = 0;
        const int childDepth = depth - 1 + (m == singular);
        int r;
        if (first) {
            first = false;
            t.bestMove[ply] = m;
            r = -alphaBeta(t, -beta, -alpha, ply + 1, childDepth, other, false,
                           !pvNode && !cutNode);
        } else {
            // A later move is expected to be refuted, so its child is a cut-node; once the
            // reduced search fails high, the full-depth one turns that expectation over.
            r = -alphaBeta(t, -alpha - 1, -alpha, ply + 1, childDepth - reduction, other, false,
                           true);
            if (reduction > 0 && r > alpha && !t.stopped())
                r = -alphaBeta(t, -alpha - 1, -alpha, ply + 1, childDepth, other, false, !cutNode);
            if (alpha < r && r < beta && !t.stopped())
                r = -alphaBeta(t, -beta, -alpha, ply + 1, childDepth, other, false);
        }
        if (t.stopped()) {
            snapshot.restore();
            unmakeMove(t.pos, m);
            return 0;
        }
        if (r > alpha) {
            if (r >= beta) {
                snapshot.restore();
                unmakeMove(t.pos, m);
                if (excluded == 0) storeHash(t, m, r, depth, HASH_LOWER, ply);
                if (learns && quiet && r > evalStatic && !isMateScore(r))
                    updateCorrection(*correction, rawStatic, r, depth);
                t.killerTable.updateKillers(ply, m);
                if (style.history && quiet) {
                    const int bonus = depth * depth < 400 ? depth * depth * 32 : 400 * 32;
                    addCombinedHistory(t, side, m, continuation, bonus);
                    for (int i = 0; i < quietCount; ++i)
                        addCombinedHistory(t, side, quietsTried[i], continuation, -bonus);
                }
                return r;
            }
            alpha = r;
            updatePv(t, ply, m);
            t.bestMove[ply] = m;
        }
        if (quiet && quietCount < MAX_QUIETS) quietsTried[quietCount++] = m;
        snapshot.restore();
        unmakeMove(t.pos, m);
        // Mate at the next ply: no move can do better.
        if (alpha >= MATE_SCORE - (ply + 1)) break;
    }

    // Without its table move the node proves nothing about the position: no entry, and no
    // mate or stalemate when that move was the only one.
    if (excluded != 0) return alpha;
    if (legalMoves == 0) {
        // Mate or stalemate: the line above ends with the move that led here.
        t.pvLength[ply - 1] = 0;
        const int s = t.stack.checkCount[ply] > 0 ? -(MATE_SCORE - ply) : 0;
        return s > beta ? beta : s < alpha ? alpha : s;
    }
    if (alpha > alpha0)
        storeHash(t, t.bestMove[ply], alpha, depth, HASH_EXACT, ply);
    else
        storeHash(t, 0, alpha, depth, HASH_UPPER, ply);
    if (learns && !isMateScore(alpha) &&
        (alpha > alpha0 ? isQuiet(t.bestMove[ply]) : alpha < evalStatic))
        updateCorrection(*correction, rawStatic, alpha, depth);
    return alpha;
}

}  // namespace

int alphaBeta(SearchThread& t, int alpha, int beta, int ply, int depth, Side side, bool afterNull,
              bool cutNode) {
    // A line that would run past the killer plies or fill the move stack ends here.
    if (ply >= KILLER_PLIES || t.stack.listEnd[ply - 1] > MOVE_STACK_SIZE - MOVE_STACK_MARGIN)
        return standPat(t, side, ply);
    Node n;
    n.alpha = n.alpha0 = alpha;
    n.beta = beta;
    n.ply = ply;
    n.depth = depth;
    n.side = side;
    n.afterNull = afterNull;
    n.cutNode = cutNode;
    n.pvNode = beta - alpha > 1;
    n.inCheck = false;
    n.excluded = 0;
    int r = enterNode(t, n);
    if (r != NODE_GOES_ON) return r;
    r = probeNode(t, n);
    if (r != NODE_GOES_ON) return r;
    // With few pieces the endgame tables know the node's worth (not in a singular test,
    // which asks about the node without its table move).
    if (tablebaseCandidate(t.pos, t.shared.tbPieces) && n.excluded == 0) {
        r = tablebaseScore(t, n.ply, n.depth, n.side);
        if (r != NODE_GOES_ON) return r;
    }
    takeStaticScore(t, n);
    r = pruneNode(t, n);
    if (r != NODE_GOES_ON) return r;
    // Without a table move a node is likely new and badly ordered: search it a ply less.
    if (t.shared.style.iirDepth > 0 && n.depth >= t.shared.style.iirDepth && t.hashMove[n.ply] == 0)
        --n.depth;

    r = testSingular(t, n);
    if (r != NODE_GOES_ON) return r;
    return searchMoves(t, n);
}

int quiesce(SearchThread& t, int alpha, int beta, Side side, int ply, int depth) {
    if (ply >= MAX_PLY || t.stack.listEnd[ply - 1] > MOVE_STACK_SIZE - MOVE_STACK_MARGIN)
        return standPat(t, side, ply);
    ++t.leaves;
    if (stopDue(t)) return 0;
    if (ply > t.selDepth) t.selDepth = ply;
    t.stack.listEnd[ply] = t.stack.listEnd[ply - 1];
    t.stack.pickIndex[ply] = t.stack.listEnd[ply - 1];
    t.bestMove[ply] = 0;
    t.hashMove[ply] = 0;
    t.pvLength[ply] = 0;

    if ((t.pos.pieceBB[KING - 1] | t.pos.pieceBB[KING - 1 + BLACK_OFFSET]) == t.pos.occupied)
        return 0;

    const bool selective = t.shared.style.quiescenceSee != 0;
    if (selective) {
        // The table answers for the node's own window, before the stand-pat score moves it.
        int stored = 0;
        if (probeTable(t, ply, depth, alpha, beta, true, stored) != HASH_EMPTY) return stored;
    }
    int value = standPat(t, side, ply);
    if (value >= beta) return value;
    const int standing = value;
    if (selective) {
        if (value > alpha) alpha = value;
    } else {
        // From here the lower bound is the stand-pat score, even below the incoming alpha.
        alpha = value;
        switch (probeHash(t, ply, depth, alpha, beta)) {
            case HASH_EXACT:
            case HASH_UPPER:
                return alpha;
            case HASH_LOWER:
                return beta;
            default:
                break;
        }
    }
    dropForeignTableMove(t, ply, side);
    const Move hashMove = moveY(t.hashMove[ply]) == 0 ? 0 : t.hashMove[ply];

    StateSnapshot snapshot(t.pos);
    snapshot.save();
    MoveList& list = t.stack.moveList;
    const int begin = t.stack.listEnd[ply - 1];
    list.start = begin;
    list.count = begin;
    if (hashMove != 0) list.add(hashMove);
    generateMoves(t.pos, side, 1, list);
    const int end = list.count;
    t.stack.listEnd[ply] = end;
    prefetchChildren(t, side, begin, end, t.childKeys);

    const Side other = static_cast<Side>(-side);
    while (t.stack.pickIndex[ply] < end) {
        const int index = t.stack.pickIndex[ply];
        list.start = begin;
        list.count = end;
        list.sort(index);
        const Move m = list.moves[index];
        t.currentMove[ply] = m;
        const int s = list.scores[index];
        if (selective) {
            // A quiet move (the table's), a capture that cannot lift the score to alpha even
            // with a margin, or one that loses material in the exchange, is not searched.
            const bool hopeless = standing + captureValue[moveBy(m)] + QUIESCENCE_DELTA <= alpha &&
                                  movePromotion(m) == 0;
            if (hopeless || isQuiet(m) ||
                (captureValue[moveBy(m)] < captureValue[moveBx(m)] &&
                 staticExchange(t.pos, m, side) < 0)) {
                t.stack.pickIndex[ply] = index + 1;
                continue;
            }
        }
        if (!selective && value + s <= alpha) {
            // Delta skip: this gain cannot lift the score above alpha.
            value += s;
        } else {
            makeMove(t.pos, t.eval.table, m);
            if (!inCheck(t.pos, side)) {
                t.pvLength[ply] = 0;
                const int r = -quiesce(t, -beta, -alpha, other, ply + 1, depth - 1);
                if (t.stopped()) {
                    snapshot.restore();
                    unmakeMove(t.pos, m);
                    return 0;
                }
                if (r > value) value = r;
                if (value > alpha) {
                    if (value >= beta) {
                        snapshot.restore();
                        unmakeMove(t.pos, m);
                        return value;
                    }
                    updatePv(t, ply, m);
                    alpha = value;
                    t.bestMove[ply] = m;
                }
            }
            snapshot.restore();
            unmakeMove(t.pos, m);
        }
        t.stack.pickIndex[ply] = index + 1;
    }
    return alpha;
}

// A move ends the node when the child's entry proves that the move scores at least beta:
// an exact value v or an upper bound v of the child with -v >= beta. The node returns -v,
// the score searching that move would have given it (at least). Each probe gets the
// child's own window (-beta, -alpha), so an upper-bound hit already means v <= -beta. The
// cut is taken only for a legal move whose child is not a repetition of the line nor drawn by
// the fifty-move rule, since the search would score such a child 0 instead of reading its
// entry. The probes leave hashMove[ply + 1] behind; the child resets it on entry.
int etcCutoff(SearchThread& t, StateSnapshot& snapshot, int ply, int depth, Side side, int alpha,
              int beta, const uint64_t* keys) {
    const MoveList& list = t.stack.moveList;
    const int begin = t.stack.listEnd[ply - 1];
    const int end = t.stack.listEnd[ply];
    const Side other = static_cast<Side>(-side);
    for (int i = begin; i < end; ++i) {
        const Move m = list.moves[i];
        const uint64_t key = keys            ? keys[i]
                             : side == WHITE ? signatureAfter<WHITE>(t.pos, t.pos.hashKey, m)
                                             : signatureAfter<BLACK>(t.pos, t.pos.hashKey, m);
        int childAlpha = -beta;
        int childBeta = -alpha;
        const int result = probeHash(t, key, ply + 1, depth - 1, childAlpha, childBeta);
        if (result != HASH_EXACT && result != HASH_UPPER) continue;
        const int score = -childAlpha;
        if (score < beta || score > INFINITY_SCORE) continue;
        if (repeatsInLine(t, ply + 1, other, key)) continue;
        if (clockAfter(t.pos, m) >= FIFTY_MOVE_PLIES) continue;
        if (!isLegal(t, snapshot, m, side)) continue;
        return score;
    }
    return ETC_NONE;
}
