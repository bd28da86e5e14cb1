// Moves in the protocols' coordinate form: a move given as two squares becomes a Move word,
// accepted only when the side may really play it now, and a Move word becomes its text;
// the reply expected after a move, for pondering.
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
    // In Chess960 the king taking its own rook is a castle.
    const int own = side == WHITE ? 0 : BLACK_OFFSET;
    if (board.chess960 && pf == KING + own && pt == ROOK + own) return chess960CastleWord(from, to);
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

Move castleMove(const Position& board, Side side, bool queenSide) {
    const int colour = side == WHITE ? 0 : 1;
    const int king = board.kingSquare[colour];
    if (king == NO_KING) return 0;
    if (board.chess960)
        return chess960CastleWord(king, board.castleRook[castleRight(colour, queenSide)]);
    return makeMoveWord(king, king + (queenSide ? -2 : 2), KING, 0);
}

bool validateMove(Position& board, Move m, Side side) {
    return isPseudoLegal(board, m, side) && !leavesKingAttacked(board, m, side);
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
    if (next == 0) next = entryMove(findEntry(table, computeHashKey(board, other)));
    if (next != 0 && !validateMove(board, next, other)) next = 0;
    snapshot.restore();
    unmakeMove(board, m);
    return next;
}
