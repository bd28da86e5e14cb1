// The from-scratch check of the position fields that set-up, make and unmake keep
// incrementally.
#include "board.h"

// Rebuilds the colour sets, occupancies, king squares and signature from the twelve piece sets and
// returns the text of the first mismatch, or nullptr when there is none. The signature comes last,
// once the fields it is computed from have been checked. The second function compares two
// positions field by field; neither changes its arguments.
const char* positionFault(const Position& board, Side keySide) {
    Bitboard seen = 0, white = 0, black = 0;
    for (int c = 0; c < 12; ++c) {
        // Overlap must be caught before the union is taken, since the union alone cannot show it.
        if (seen & board.pieceBB[c]) return "a square holds two pieces";
        seen |= board.pieceBB[c];
        (c < BLACK_OFFSET ? white : black) |= board.pieceBB[c];
    }
    if (board.whitePieces != white) return "whitePieces differs from the white piece sets";
    if (board.blackPieces != black) return "blackPieces differs from the black piece sets";
    if (board.occupied != seen) return "occupied differs from the piece sets";
    if (board.occupiedFileMajor != rotateOccupancy(seen, fileMajorIndex))
        return "occupiedFileMajor differs from occupied";
    if (board.occupiedDiagA1H8 != rotateOccupancy(seen, diagA1H8Index))
        return "occupiedDiagA1H8 differs from occupied";
    if (board.occupiedDiagA8H1 != rotateOccupancy(seen, diagA8H1Index))
        return "occupiedDiagA8H1 differs from occupied";
    for (int k = 0; k < 2; ++k) {
        const Bitboard kings = board.pieceBB[KING - 1 + k * BLACK_OFFSET];
        // An empty king set demands NO_KING; with several kings the lowest square is expected, as
        // set-up stores it.
        if (board.kingSquare[k] != (kings ? lowestSquare(kings) : NO_KING))
            return "kingSquare differs from the king set";
    }
    // The rights and the en-passant square take part in the signature: their ranges first.
    const int ep = board.epSquare;
    if (ep != 0 && rankOf(ep) != 2 && rankOf(ep) != 5) return "epSquare off ranks 3 and 6";
    // computeHashKey masks the flags with 15, so a stray high bit would not show as a signature
    // mismatch.
    if (board.castleFlags & 0xF0) return "castleFlags has bits above 3";
    // A keySide of 0 accepts the signature of either side to move.
    const bool keyFits = keySide == 0 ? board.hashKey == computeHashKey(board, WHITE) ||
                                            board.hashKey == computeHashKey(board, BLACK)
                                      : board.hashKey == computeHashKey(board, keySide);
    if (!keyFits) return "hashKey differs from the placement";
    return nullptr;
}

bool samePosition(const Position& a, const Position& b) {
    for (int c = 0; c < 12; ++c)
        if (a.pieceBB[c] != b.pieceBB[c]) return false;
    // The score, which positionFault leaves unchecked, and both move counters must match too.
    return a.occupied == b.occupied && a.occupiedDiagA1H8 == b.occupiedDiagA1H8 &&
           a.occupiedDiagA8H1 == b.occupiedDiagA8H1 && a.occupiedFileMajor == b.occupiedFileMajor &&
           a.whitePieces == b.whitePieces && a.blackPieces == b.blackPieces &&
           a.hashKey == b.hashKey && a.score == b.score && a.kingSquare[0] == b.kingSquare[0] &&
           a.kingSquare[1] == b.kingSquare[1] && a.sideToMove == b.sideToMove &&
           a.castleFlags == b.castleFlags && a.epSquare == b.epSquare && a.chess960 == b.chess960 &&
           a.castleRook[0] == b.castleRook[0] && a.castleRook[1] == b.castleRook[1] &&
           a.castleRook[2] == b.castleRook[2] && a.castleRook[3] == b.castleRook[3] &&
           a.halfmoveClock == b.halfmoveClock && a.fullmoveNumber == b.fullmoveNumber;
}
