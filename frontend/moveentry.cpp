// Moves in the protocols' coordinate form: a move given as two squares becomes a Move word,
// accepted only when the side may really play it now, and a Move word becomes its text;
// the reply expected after a move, for pondering.
#include <cstdlib>
#include <cstring>

#include "../attacks/attacks.h"
#include "../movegen/movegen.h"
#include "../search/search.h"
#include "frontend.h"

namespace {

// The protocols' promotion letters are lower case.
constexpr char protocolPromotionLetters[8] = {'\0', '?', 'n', 'b', 'r', 'q', '?', '?'};

bool onLastRank(int s, Side side) {
    return side == WHITE ? s >= A8 : s <= H1;
}

// An en-passant capture: the pawn stands beside the pawn that has just advanced two squares
// and steps diagonally forward onto the square that pawn passed over.
bool isEnPassant(const Position& board, int from, int to, Side side) {
    const int ep = board.epSquare;
    if (ep == 0 || to != ep) return false;
    if (std::abs(fileOf(from) - fileOf(to)) != 1) return false;
    if (side == WHITE)
        return rankOf(ep) == 5 && rankOf(from) == 4 && testBit(board.pieces(BLACK, PAWN), ep - 8);
    return rankOf(ep) == 2 && rankOf(from) == 3 && testBit(board.pieces(WHITE, PAWN), ep + 8);
}

// The rules of movement for the piece, without regard to the mover's own king.
bool followsPieceRules(const Position& board, Move m, Side side) {
    const int from = moveX(m), to = moveY(m), bx = moveBx(m), by = moveBy(m);
    if (bx == PAWN) {
        const int step = to - from;
        if (step == 8 || step == -8) return step == 8 * side && by == 0;
        if (step == 16 || step == -16) {
            if (testBit(board.occupied, (from + to) / 2)) return false;
            if (side == WHITE) return step == 16 && from >= 8 && from <= 15 && by == 0;
            return step == -16 && from >= 48 && from <= 55 && by == 0;
        }
        if (by == 0 && isEnPassant(board, from, to, side)) return true;
    }
    if (bx == KING) {
        const int home = side == WHITE ? E1 : E8;
        if (from == home && (to == home - 2 || to == home + 2)) return canCastle(board, to, side);
    }
    return testBit(attacksFrom(board, from, side), to);
}

// Plays m, asks whether the mover's king is attacked, and takes m back.
bool leavesKingAttacked(Position& board, Move m, Side side) {
    StateSnapshot snapshot(board);
    snapshot.save();
    makeMove(board, unscored, m);
    const bool attacked = inCheck(board, side);
    snapshot.restore();
    unmakeMove(board, m);
    return attacked;
}

}  // namespace

Move buildMove(const Position& board, int from, int to, Side side, int promotion) {
    if (from == to || from < 0 || from > 63 || to < 0 || to > 63) return 0;
    const int pf = board.pieceCodeAt(from), pt = board.pieceCodeAt(to);
    if (side == WHITE) {
        if ((pt >= 1 && pt <= BLACK_OFFSET) || pf == 0 || pf > BLACK_OFFSET) return 0;
    } else {
        if (pt > BLACK_OFFSET || pf <= BLACK_OFFSET) return 0;
    }
    const int bx = pf > BLACK_OFFSET ? pf - BLACK_OFFSET : pf;
    const int by = pt > BLACK_OFFSET ? pt - BLACK_OFFSET : pt;
    // A promotion piece outside knight..queen leaves the field empty, so the move is refused.
    int promo = 0;
    if (bx == PAWN && onLastRank(to, side) && promotion >= KNIGHT && promotion <= QUEEN)
        promo = promotion;
    return makeMoveWord(from, to, bx, by, promo);
}

bool validateMove(Position& board, Move m, Side side) {
    const int from = moveX(m), to = moveY(m), bx = moveBx(m), by = moveBy(m);
    const int promo = movePromotion(m);
    if (bx == 0 || bx > KING || from == to) return false;

    // The from-square holds the mover's piece of type bx; the to-square an enemy piece of
    // type by, or nothing when by is 0. A king is never captured.
    const int pf = board.pieceCodeAt(from), pt = board.pieceCodeAt(to);
    const int ownType = side == WHITE ? pf : pf - BLACK_OFFSET;
    const int capturedType = side == WHITE && by != 0 ? pt - BLACK_OFFSET : pt;
    if (bx != ownType || by != capturedType || by >= KING) return false;

    // Exactly the pawn moves onto the last rank carry a promotion piece, knight to queen.
    const bool promotes = bx == PAWN && onLastRank(to, side);
    if (promotes != (promo != 0)) return false;
    if (promotes && (promo < KNIGHT || promo > QUEEN)) return false;

    if (!followsPieceRules(board, m, side)) return false;
    return !leavesKingAttacked(board, m, side);
}

bool hasLegalMove(Position& board, Side side) {
    LegalMoves legal;
    generateLegalMoves(board, side, legal);
    return legal.count > 0;
}

void coordinateText(Move m, char (&out)[COORDINATE_TEXT_SIZE]) {
    if (m == 0) {
        std::memcpy(out, "0000", 5);
        return;
    }
    out[0] = static_cast<char>('a' + fileOf(moveX(m)));
    out[1] = static_cast<char>('1' + rankOf(moveX(m)));
    out[2] = static_cast<char>('a' + fileOf(moveY(m)));
    out[3] = static_cast<char>('1' + rankOf(moveY(m)));
    out[4] = protocolPromotionLetters[movePromotion(m)];
    out[5] = '\0';
}

Move expectedReply(Position& board, const HashTable& table, Move m, Move next) {
    const Side other = static_cast<Side>(-board.sideToMove);
    StateSnapshot snapshot(board);
    snapshot.save();
    makeMove(board, unscored, m);
    if (next == 0)
        if (const HashEntry* e = findEntry(table, computeHashKey(board, other)))
            next = entryMove(*e);
    if (next != 0 && !validateMove(board, next, other)) next = 0;
    snapshot.restore();
    unmakeMove(board, m);
    return next;
}
