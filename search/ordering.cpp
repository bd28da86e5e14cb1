// Move ordering: exchange scores for every move, then bands by kind with the killer and
// hash-move overrides; the static exchange plays out the captures on one square.
#include <climits>

#include "../attacks/attacks.h"
#include "../movegen/movegen.h"
#include "search.h"

namespace {

// The ordering bands, highest first: the hash move, captures that do not lose material
// (plus their exchange score), the two killers, the other non-captures (plus theirs, 0 or
// less); a losing capture keeps its negative exchange score, below them all.
constexpr int HASH_MOVE_SCORE = 100000;
constexpr int GOOD_CAPTURE_BAND = 10000;
constexpr int FIRST_KILLER_SCORE = 5001;
constexpr int SECOND_KILLER_SCORE = 5000;
constexpr int QUIET_BAND = 2000;
// The most a quiet move's history may add: it stays below the second killer.
constexpr int QUIET_HISTORY_CAP = SECOND_KILLER_SCORE - QUIET_BAND - 1;

// The slider standing right behind square, seen from the exchange square along step (a
// line step), among the sliders of either colour that move along ranks and files (straight)
// or diagonals. Only the nearest piece on the ray beyond square can be one: for a positive
// step the squares beyond are the higher ones, so the nearest is the lowest occupied.
inline Bitboard sliderBehind(const Position& b, int square, int step, Bitboard straight,
                             Bitboard diagonal) {
    const int line = rayIndex(step);
    // The ray tables go +1, +7, +8, +9, -1, -7, -8, -9: even entries are ranks and files.
    const Bitboard sliders = (line & 1) ? diagonal : straight;
    const Bitboard ray = rayMasks[line][square];
    if ((sliders & ray) == 0) return 0;
    const Bitboard blockers = ray & b.occupied;
    return sliders & squareBit(step > 0 ? lowestSquare(blockers) : highestSquare(blockers));
}

}  // namespace

void addXrayAttacker(const Position& board, Bitboard& attackers, int square, int direction) {
    switch (direction) {
        case 1:
        case -1:
        case 7:
        case -7:
        case 8:
        case -8:
        case 9:
        case -9:
            break;
        default:
            return;
    }
    const Bitboard* p = board.pieceBB;
    const Bitboard queens = p[QUEEN - 1] | p[QUEEN - 1 + BLACK_OFFSET];
    attackers |=
        sliderBehind(board, square, direction, p[ROOK - 1] | p[ROOK - 1 + BLACK_OFFSET] | queens,
                     p[BISHOP - 1] | p[BISHOP - 1 + BLACK_OFFSET] | queens);
}

namespace {

// The type of the cheapest piece among attackers, whose sets by type from the pawn up are
// pieces (one of them holds an attacker), and its square; the king comes last.
inline int cheapestAttacker(Bitboard attackers, const Bitboard* pieces, int& square) {
    int type = PAWN;
    Bitboard candidates;
    while ((candidates = attackers & pieces[type - 1]) == 0) ++type;
    square = lowestSquare(candidates);
    return type;
}

// value held within [low, high] (low <= high).
inline int clampTo(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

// The exchange of m, with the sliders of both colours that move along ranks and files
// (straight) and along diagonals given.
int playExchange(const Position& board, Move m, Side side, Bitboard straight, Bitboard diagonal) {
    const int from = moveX(m);
    const int to = moveY(m);
    int onSquare = captureValue[moveBx(m)];
    // A king counts nothing when it is taken back, so a king's move wins what it takes.
    if (onSquare == 0) return captureValue[moveBy(m)];
    const Bitboard* p = board.pieceBB;
    // Every piece of either colour that attacks the square, then the mover's piece leaves
    // and uncovers whatever slider stood behind it.
    Bitboard attackers = (knightAttacks[to] & (p[KNIGHT - 1] | p[KNIGHT - 1 + BLACK_OFFSET])) |
                         (kingAttacks[to] & (p[KING - 1] | p[KING - 1 + BLACK_OFFSET])) |
                         (blackPawnAttacks[to] & p[PAWN - 1]) |
                         (whitePawnAttacks[to] & p[PAWN - 1 + BLACK_OFFSET]);
    if (straight & sliderLines.straight[to]) attackers |= rookAttacks(board, to) & straight;
    if (diagonal & sliderLines.diagonal[to]) attackers |= bishopAttacks(board, to) & diagonal;
    attackers &= ~squareBit(from);
    const int8_t* towards = &directionTable[to * 64];
    if (towards[from] != 0)
        attackers |= sliderBehind(board, from, towards[from], straight, diagonal);
    const bool white = side == WHITE;
    const Bitboard ours = white ? board.whitePieces : board.blackPieces;
    const Bitboard theirs = white ? board.blackPieces : board.whitePieces;
    const Bitboard* ourPieces = white ? p : p + BLACK_OFFSET;
    const Bitboard* theirPieces = white ? p + BLACK_OFFSET : p;
    int balance = captureValue[moveBy(m)];  // the mover's material won so far
    // Most moves go where the other side cannot take back at all.
    if ((attackers & theirs) == 0) return balance;

    // Each side may stop capturing rather than make its next capture: the result is the
    // nested minimum (the other side's choices) and maximum (the mover's) of the balances
    // along the sequence. Taken from the outside in, every choice so far narrows the result
    // to [low, high], and the last balance lands in there.
    int low = -INT_MAX, high = INT_MAX;
    for (;;) {
        Bitboard capturers = attackers & theirs;
        if (capturers == 0) break;
        high = clampTo(balance, low, high);
        int sq;
        int type = cheapestAttacker(capturers, theirPieces, sq);
        balance -= onSquare;
        onSquare = captureValue[type];
        attackers &= ~squareBit(sq);
        if (towards[sq] != 0) attackers |= sliderBehind(board, sq, towards[sq], straight, diagonal);

        capturers = attackers & ours;
        if (capturers == 0) break;
        low = clampTo(balance, low, high);
        type = cheapestAttacker(capturers, ourPieces, sq);
        balance += onSquare;
        onSquare = captureValue[type];
        attackers &= ~squareBit(sq);
        if (towards[sq] != 0) attackers |= sliderBehind(board, sq, towards[sq], straight, diagonal);
    }
    return clampTo(balance, low, high);
}

}  // namespace

int staticExchange(const Position& board, Move m, Side side) {
    const Bitboard* p = board.pieceBB;
    const Bitboard queens = p[QUEEN - 1] | p[QUEEN - 1 + BLACK_OFFSET];
    return playExchange(board, m, side, p[ROOK - 1] | p[ROOK - 1 + BLACK_OFFSET] | queens,
                        p[BISHOP - 1] | p[BISHOP - 1 + BLACK_OFFSET] | queens);
}

namespace {

// What scoring a segment's exchanges needs once per node rather than once per move.
struct ExchangeContext {
    Bitboard covered;  // the squares the other side attacks
    Bitboard straight;
    Bitboard diagonal;
    Bitboard enemy;
};

ExchangeContext exchangeContext(const Position& board, Side side) {
    const Bitboard* p = board.pieceBB;
    const Bitboard queens = p[QUEEN - 1] | p[QUEEN - 1 + BLACK_OFFSET];
    return {attackedSquares(board, static_cast<Side>(-side)),
            p[ROOK - 1] | p[ROOK - 1 + BLACK_OFFSET] | queens,
            p[BISHOP - 1] | p[BISHOP - 1 + BLACK_OFFSET] | queens,
            side == WHITE ? board.blackPieces : board.whitePieces};
}

// Whether m goes to a square the other side does not attack without uncovering one of its
// sliders behind the mover: it wins its victim then, and the exchange needs no playing out.
inline bool keepsVictim(const Position& board, const ExchangeContext& c, Move m) {
    const int from = moveX(m), to = moveY(m);
    const int step = directionTable[to * 64 + from];
    return !testBit(c.covered, to) &&
           (step == 0 || (sliderBehind(board, from, step, c.straight, c.diagonal) & c.enemy) == 0);
}

inline int exchangeOf(const Position& board, const ExchangeContext& c, Move m, Side side) {
    const int v = captureValue[moveBy(m)];
    const int a = captureValue[moveBx(m)];
    if (v > a) return v - a;
    if (keepsVictim(board, c, m)) return v;
    return playExchange(board, m, side, c.straight, c.diagonal);
}

// What a quiet move's history adds to its band: an eighth of its butterfly entry, at most an
// eighth of the limit either way, which keeps it below the killers; with the continuation
// history, a sixteenth of the sum of that entry and its two continuation entries, held below
// the killers as well (a quiet's own exchange score is 0 or less).
inline int quietHistoryScore(SearchThread& t, Side side, Move m, bool history, bool continuation,
                             const ContinuationRows& rows) {
    if (continuation) {
        const int h = combinedHistory(t, side, m, rows) / 16;
        return h < QUIET_HISTORY_CAP ? h : QUIET_HISTORY_CAP;
    }
    return history ? historyOf(t, side, m) / 8 : 0;
}

// The killer scores for the killers found in [first, count) (a killer equal to the hash move
// keeps the hash move's score). Where that part holds captures alone (capturesOnly), a killer
// that captures nothing, as all the killer table keeps do, is not looked for.
void markKillers(SearchThread& t, int ply, int first, bool capturesOnly) {
    if (ply >= KILLER_PLIES) return;
    MoveList& list = t.stack.moveList;
    const int start = list.start;
    list.start = first;
    const Move h = t.hashMove[ply];
    const Move* killers = t.killerTable.killerMove[ply];
    if (killers[0] != h && !(capturesOnly && moveBy(killers[0]) == 0)) {
        const int k = list.indexOf(killers[0]);
        if (k >= 0) list.scores[k] = FIRST_KILLER_SCORE;
    }
    if (killers[1] != h && !(capturesOnly && moveBy(killers[1]) == 0)) {
        const int k = list.indexOf(killers[1]);
        if (k >= 0) list.scores[k] = SECOND_KILLER_SCORE;
    }
    list.start = start;
}

}  // namespace

void scoreMoves(SearchThread& t, Side side) {
    MoveList& list = t.stack.moveList;
    const ExchangeContext context = exchangeContext(t.pos, side);
    for (int i = list.start; i < list.count; ++i) {
        const int score = exchangeOf(t.pos, context, list.moves[i], side);
        list.scores[i] = score;
        list.exchanges[i] = static_cast<int16_t>(score);
    }
}

void orderMoves(SearchThread& t, int ply) {
    MoveList& list = t.stack.moveList;
    list.start = t.stack.listEnd[ply - 1];
    list.count = t.stack.listEnd[ply];
    const bool history = t.shared.style.history != 0;
    const bool continuation = history && t.shared.style.continuationHistory != 0;
    const Side side = t.plySide[ply];
    const ContinuationRows rows =
        continuation ? continuationRows(t, ply, side) : ContinuationRows{nullptr, nullptr};
    for (int i = list.start; i < list.count; ++i) {
        const Move m = list.moves[i];
        if (moveBy(m) != 0) {
            if (list.scores[i] >= 0) list.scores[i] += GOOD_CAPTURE_BAND;
        } else {
            list.scores[i] +=
                QUIET_BAND + quietHistoryScore(t, side, m, history, continuation, rows);
        }
    }
    markKillers(t, ply, list.start, false);
    const Move h = t.hashMove[ply];
    const int k = list.indexOf(h);
    if (k >= 0) list.scores[k] = HASH_MOVE_SCORE;
}

namespace {

// The provisional scores of [first, count): captures of a dearer piece their difference (their
// exchange), other captures their victim (the most their exchange can win, so that none is
// picked too late), every other move its band.
void scoreLazily(MoveList& list, int first) {
    for (int i = first; i < list.count; ++i) {
        const Move m = list.moves[i];
        const int v = captureValue[moveBy(m)];
        const int a = captureValue[moveBx(m)];
        if (moveBy(m) == 0) {
            list.scores[i] = QUIET_BAND;
            list.exchanges[i] = UNKNOWN_EXCHANGE;
        } else if (v > a) {
            list.scores[i] = GOOD_CAPTURE_BAND + v - a;
            list.exchanges[i] = static_cast<int16_t>(v - a);
        } else {
            list.scores[i] = GOOD_CAPTURE_BAND + v;
            list.exchanges[i] = UNKNOWN_EXCHANGE;
        }
    }
}

// The band of the non-captures in [first, count), which holds nothing else (what the
// non-capture pass generates).
void scoreNonCapturesLazily(MoveList& list, int first) {
    int32_t* scores = list.scores;
    int16_t* exchanges = list.exchanges;
    for (int i = first, end = list.count; i < end; ++i) {
        scores[i] = QUIET_BAND;
        exchanges[i] = UNKNOWN_EXCHANGE;
    }
}

// A capture picked on its provisional score: its exchange, played out now, decides its band.
inline void settleCapture(const Position& board, MoveList& list, int i, Side side) {
    const int e = staticExchange(board, list.moves[i], side);
    list.exchanges[i] = static_cast<int16_t>(e);
    list.scores[i] = e >= 0 ? GOOD_CAPTURE_BAND + e : e;
}

// Appends side's non-capture moves to ply's segment, in their band.
void generateRest(SearchThread& t, Side side, int ply) {
    MoveList& list = t.stack.moveList;
    list.start = t.stack.listEnd[ply - 1];
    list.count = t.stack.listEnd[ply];
    const int first = list.count;
    generateMoves(t.pos, side, NON_CAPTURE_PASS, list);
    t.stack.listEnd[ply] = list.count;
    scoreNonCapturesLazily(list, first);
    markKillers(t, ply, first, false);
    t.picking[ply].restGenerated = true;
}

}  // namespace

void orderMovesLazily(SearchThread& t, Side side, int ply, bool allMoves) {
    MoveList& list = t.stack.moveList;
    const int start = t.stack.listEnd[ply - 1];
    list.start = list.count = start;
    const Move h = t.hashMove[ply];
    if (t.stack.checkCount[ply] != 0) {
        // The evasions come in one list, picked as a whole.
        generateNodeMoves(t.pos, t.stack, side, ply);
        list.count = t.stack.listEnd[ply];
        scoreLazily(list, start);
        t.picking[ply] = {start, true, true};
        markKillers(t, ply, start, false);
        const int k = list.indexOf(h);
        if (k >= 0) list.scores[k] = HASH_MOVE_SCORE;
        return;
    }
    generateMoves(t.pos, side, 1, list);
    t.stack.listEnd[ply] = list.count;
    scoreLazily(list, start);
    t.picking[ply] = {list.count, false, true};
    markKillers(t, ply, start, true);
    int k = list.indexOf(h);
    if (k >= 0) {
        list.scores[k] = HASH_MOVE_SCORE;
        if (allMoves) generateRest(t, side, ply);
        return;
    }
    if (!allMoves && (h == 0 || moveBy(h) != 0)) return;
    const int captureEnd = list.count;
    generateRest(t, side, ply);
    list.start = captureEnd;
    k = list.indexOf(h);
    list.start = start;
    if (k < 0) return;
    // A non-capture hash move goes in front of the captures, the rest keeping their order.
    const Move m = list.moves[k];
    const int16_t e = list.exchanges[k];
    for (int j = k; j > start; --j) {
        list.moves[j] = list.moves[j - 1];
        list.scores[j] = list.scores[j - 1];
        list.exchanges[j] = list.exchanges[j - 1];
    }
    list.moves[start] = m;
    list.scores[start] = HASH_MOVE_SCORE;
    list.exchanges[start] = e;
    t.picking[ply].captureEnd = captureEnd + 1;
}

bool pickMove(SearchThread& t, int ply, Side side) {
    MoveList& list = t.stack.moveList;
    Picking& state = t.picking[ply];
    const int i = t.stack.pickIndex[ply];
    list.start = t.stack.listEnd[ply - 1];
    // First the hash move and the captures that win or hold their material, from the
    // captures alone.
    while (i < state.captureEnd) {
        list.count = state.captureEnd;
        list.swap(i, list.best(i));
        const int score = list.scores[i];
        if (score < GOOD_CAPTURE_BAND) {
            state.captureEnd = i;
            break;
        }
        if (score < HASH_MOVE_SCORE && list.exchanges[i] == UNKNOWN_EXCHANGE) {
            settleCapture(t.pos, list, i, side);
            continue;
        }
        return true;
    }
    if (!state.restGenerated) generateRest(t, side, ply);
    list.start = t.stack.listEnd[ply - 1];
    list.count = t.stack.listEnd[ply];
    while (i < list.count) {
        const int best = list.best(i);
        // A quiet move whose exchange was left for later scores its band and history, at
        // least what it scores with the exchange (0 or less): played out in its place, it
        // leaves every other move where it is, so that the move found once no such move is
        // best is the one the full scores would have brought, from the same place.
        if (!state.quietsPending && moveBy(list.moves[best]) == 0 &&
            list.exchanges[best] == UNKNOWN_EXCHANGE) {
            const int e = staticExchange(t.pos, list.moves[best], side);
            list.exchanges[best] = static_cast<int16_t>(e);
            list.scores[best] += e;
            continue;
        }
        list.swap(i, best);
        const int score = list.scores[i];
        if (score >= GOOD_CAPTURE_BAND && score < HASH_MOVE_SCORE &&
            list.exchanges[i] == UNKNOWN_EXCHANGE) {
            settleCapture(t.pos, list, i, side);
            continue;
        }
        if (score < SECOND_KILLER_SCORE && state.quietsPending) {
            // The killers are spent: the other quiet moves take their history now, and their
            // exchange where it needs no playing out.
            state.quietsPending = false;
            const ExchangeContext context = exchangeContext(t.pos, side);
            const bool history = t.shared.style.history != 0;
            const bool continuation = history && t.shared.style.continuationHistory != 0;
            const ContinuationRows rows =
                continuation ? continuationRows(t, ply, side) : ContinuationRows{nullptr, nullptr};
            for (int k = i; k < list.count; ++k) {
                const Move q = list.moves[k];
                if (moveBy(q) != 0 || list.scores[k] != QUIET_BAND) continue;
                if (keepsVictim(t.pos, context, q)) list.exchanges[k] = 0;
                list.scores[k] += quietHistoryScore(t, side, q, history, continuation, rows);
            }
            continue;
        }
        return true;
    }
    return false;
}
