// The legal moves of a position, for the front ends and tools: generated, made, and kept
// when they leave the mover's king safe; whether a move word is one of a position's moves.
#include "../attacks/attacks.h"
#include "movegen.h"

namespace {

// A pawn's move by the rules of movement: one square forward onto an empty square, two from
// its first rank over an empty one, diagonally forward onto an enemy piece, or onto the
// en-passant square behind the enemy pawn that has just stepped past it. The to-square's
// contents already match the word's captured type.
bool pawnMoveFits(const Position& board, int from, int to, int captured, Side side) {
    const int forward = side == WHITE ? 8 : -8;
    const int step = to - from;
    if (step == forward) return captured == 0;
    if (step == 2 * forward)
        return captured == 0 && rankOf(from) == (side == WHITE ? 1 : 6) &&
               !testBit(board.occupied, from + forward);
    if (step != forward - 1 && step != forward + 1) return false;
    if (fileOf(from) - fileOf(to) != 1 && fileOf(to) - fileOf(from) != 1) return false;
    if (captured != 0) return true;
    // En passant takes nothing on the to-square: the pawn behind it goes.
    return to == board.epSquare && to != 0 && rankOf(to) == (side == WHITE ? 5 : 2) &&
           testBit(board.pieces(static_cast<Side>(-side), PAWN), to - forward);
}

}  // namespace

bool isPseudoLegal(const Position& board, Move m, Side side) {
    if (m >> 21) {
        // A Chess960 castle: the king's square and its rook's, in a Chess960 game alone.
        if (m >> 22 || !board.chess960 || moveBx(m) != KING || moveBy(m) != 0 ||
            movePromotion(m) != 0)
            return false;
        const int colour = side == WHITE ? 0 : 1;
        const bool queenSide = moveY(m) < moveX(m);
        return moveX(m) == board.kingSquare[colour] &&
               moveY(m) == board.castleRook[castleRight(colour, queenSide)] &&
               canCastleChess960(board, side, queenSide);
    }
    const int from = moveX(m), to = moveY(m), mover = moveBx(m), captured = moveBy(m);
    const int promotion = movePromotion(m);
    if (mover < PAWN || mover > KING || captured >= KING || from == to) return false;
    // The mover's piece of its type stands on from; to holds an enemy piece of the captured
    // type, or nothing when the word captures nothing. A king is never taken.
    if (!testBit(board.pieces(side, mover), from)) return false;
    if (captured == 0 ? testBit(board.occupied, to)
                      : !testBit(board.pieces(static_cast<Side>(-side), captured), to))
        return false;
    // Exactly the pawn moves onto the last rank carry a promotion piece, knight to queen.
    const bool promotes = mover == PAWN && (side == WHITE ? to >= A8 : to <= H1);
    if (promotes ? promotion < KNIGHT || promotion > QUEEN : promotion != 0) return false;
    if (mover == PAWN) return pawnMoveFits(board, from, to, captured, side);
    const int home = side == WHITE ? E1 : E8;
    if (mover == KING && from == home && (to == home + 2 || to == home - 2))
        return canCastle(board, to, side);
    return testBit(attacksFrom(board, from, side), to);
}

void generateLegalMoves(Position& board, Side side, LegalMoves& out) {
    MoveList list;
    generateLegalMoves(board, side, out, list);
}

void generateLegalMoves(Position& board, Side side, LegalMoves& out, MoveList& list) {
    list.start = 0;
    list.count = 0;
    generateMoves(board, side, 0, list);
    generateMoves(board, side, 1, list);
    StateSnapshot snapshot(board);
    snapshot.save();
    out.count = 0;
    for (int i = 0; i < list.count; ++i) {
        const Move m = list.moves[i];
        makeMove(board, unscored, m);
        const bool legal = !inCheck(board, side);
        snapshot.restore();
        unmakeMove(board, m);
        if (legal) out.moves[out.count++] = m;
    }
}

Bitboard lineBlockers(const Position& board, Side kingSide) {
    const int k = board.kingSquare[kingSide == WHITE ? 0 : 1];
    if (k == NO_KING) return 0;
    const Bitboard* enemy = board.pieceBB + (kingSide == WHITE ? BLACK_OFFSET : 0);
    Bitboard sliders = ((enemy[ROOK - 1] | enemy[QUEEN - 1]) & sliderLines.straight[k]) |
                       ((enemy[BISHOP - 1] | enemy[QUEEN - 1]) & sliderLines.diagonal[k]);
    Bitboard blockers = 0;
    while (sliders) {
        const int s = popLowest(sliders);
        const Bitboard between =
            squaresBetween(directionTable[s * 64 + k], k, s) & ~squareBit(k) & board.occupied;
        if (between != 0 && (between & (between - 1)) == 0) blockers |= between;
    }
    return blockers;
}
