// Piece move sets and the castling test.
#include "attacks.h"

#include <cstdio>
#include <cstdlib>

// The piece type comes from the board but the masks come from side, so both must agree for the
// result to mean captures and moves of that piece.
Bitboard attacksFrom(const Position& b, int s, Side side) {
    int t = b.pieceCodeAt(s);
    // Folds black codes 7 to 12 onto types 1 to 6, so one switch serves both colours: 11 becomes
    // 5, a queen.
    if (t > BLACK_OFFSET) t -= BLACK_OFFSET;
    const bool white = side == WHITE;
    // The mask follows the side asked about, not the colour of the piece on s.
    const Bitboard own = white ? b.whitePieces : b.blackPieces;
    const Bitboard enemy = white ? b.blackPieces : b.whitePieces;
    switch (t) {
        case PAWN:
            // The en-passant square is empty, so masking with enemy leaves that capture out, as it
            // does pawn pushes.
            return (white ? whitePawnAttacks[s] : blackPawnAttacks[s]) & enemy;
        case KNIGHT:
            return knightAttacks[s] & ~own;
        case BISHOP:
            return bishopAttacks(b, s) & ~own;
        case ROOK:
            return rookAttacks(b, s) & ~own;
        case QUEEN:
            return queenAttacks(b, s) & ~own;
        case KING:
            return kingAttacks[s] & ~own;
        default:
            std::fputs("Board::attacksFrom error\n\n", stdout);
            std::exit(1);
    }
}

// Builds the union piece by piece without masking own pieces, so defended pieces are in the set
// too.
Bitboard attackedSquares(const Position& b, Side side) {
    const int o = side == WHITE ? 0 : BLACK_OFFSET;
    const Bitboard* p = b.pieceBB + o;
    // The pawns by shifts, away from the edge files they would wrap around.
    const Bitboard pawns = p[PAWN - 1];
    // Without these masks a white pawn on a4 (24) shifted by 7 would land on h4 (31).
    const Bitboard notA = ~0x0101010101010101ull, notH = ~0x8080808080808080ull;
    // White captures lie at +7 and +9, black's at -9 and -7: a white pawn on e4 (28) gives d5 (35)
    // and f5 (37).
    Bitboard set = side == WHITE ? ((pawns & notA) << 7) | ((pawns & notH) << 9)
                                 : ((pawns & notA) >> 9) | ((pawns & notH) >> 7);
    for (Bitboard k = p[KNIGHT - 1]; k;) set |= knightAttacks[popLowest(k)];
    const Bitboard queens = p[QUEEN - 1];
    // popLowest empties the loop's own copy, so queens is still whole for the rook loop below.
    for (Bitboard d = p[BISHOP - 1] | queens; d;) set |= bishopAttacks(b, popLowest(d));
    for (Bitboard r = p[ROOK - 1] | queens; r;) set |= rookAttacks(b, popLowest(r));
    for (Bitboard k = p[KING - 1]; k;) set |= kingAttacks[popLowest(k)];
    return set;
}

bool canCastle(const Position& b, int d, Side side) {
    // Every test is a pure read, so the cheap ones go first; the result is the same as
    // testing the king square, its safety and the right in the order of the rules.
    if (b.chess960) return false;
    if (side == WHITE) {
        uint8_t flag;
        Bitboard empty;
        int via1, via2;
        if (d == G1) {
            flag = WHITE_KING_SIDE;
            empty = squareBit(F1) | squareBit(G1);
            via1 = F1;
            via2 = G1;
        } else if (d == C1) {
            flag = WHITE_QUEEN_SIDE;
            // b1 must be empty for the rook to pass, but the king never crosses it, so it is not
            // among the squares tested for attack.
            empty = squareBit(B1) | squareBit(C1) | squareBit(D1);
            via1 = C1;
            via2 = D1;
        } else {
            return false;
        }
        const int rookSquare = d == G1 ? H1 : A1;
        if (!(b.castleFlags & flag) || b.kingSquare[0] != E1) return false;
        if (!testBit(b.pieceBB[ROOK - 1], rookSquare) || (b.occupied & empty)) return false;
        // The king may not castle out of, through or into check, hence its own square and both via
        // squares.
        return !isAttacked(b, E1, BLACK) && !isAttacked(b, via1, BLACK) &&
               !isAttacked(b, via2, BLACK);
    }
    // Black mirrors this on rank 8, with kingSquare[1], the upper half of pieceBB and white as the
    // attacker.
    uint8_t flag;
    Bitboard empty;
    int via1, via2;
    if (d == G8) {
        flag = BLACK_KING_SIDE;
        empty = squareBit(F8) | squareBit(G8);
        via1 = F8;
        via2 = G8;
    } else if (d == C8) {
        flag = BLACK_QUEEN_SIDE;
        empty = squareBit(B8) | squareBit(C8) | squareBit(D8);
        via1 = C8;
        via2 = D8;
    } else {
        return false;
    }
    const int rookSquare = d == G8 ? H8 : A8;
    if (!(b.castleFlags & flag) || b.kingSquare[1] != E8) return false;
    if (!testBit(b.pieceBB[BLACK_OFFSET + ROOK - 1], rookSquare) || (b.occupied & empty))
        return false;
    return !isAttacked(b, E8, WHITE) && !isAttacked(b, via1, WHITE) && !isAttacked(b, via2, WHITE);
}

bool canCastleChess960(const Position& b, Side side, bool queenSide) {
    const int colour = side == WHITE ? 0 : 1;
    const int right = castleRight(colour, queenSide);
    if (!(b.castleFlags & (1 << right))) return false;
    const int king = b.kingSquare[colour], rook = b.castleRook[right];
    const int rank = 7 * colour;
    // Requiring the king on its castling rank also meets rankSpan's condition that both ends share
    // a rank.
    if (king == NO_KING || rankOf(king) != rank || !testBit(b.pieces(side, ROOK), rook))
        return false;
    const int kingTo = castleKingTarget(rank, queenSide);
    const int rookTo = castleRookTarget(rank, queenSide);
    // King b1, rook a1, queen side: the spans b1-c1 and a1-d1 less the two pieces leave c1 and d1
    // to be empty.
    const Bitboard crossed =
        (rankSpan(king, kingTo) | rankSpan(rook, rookTo)) & ~(squareBit(king) | squareBit(rook));
    if (b.occupied & crossed) return false;
    // The span includes the king's present square, so a king in check is refused even when it
    // already stands on its target.
    for (Bitboard path = rankSpan(king, kingTo); path;)
        if (isAttacked(b, popLowest(path), static_cast<Side>(-side))) return false;
    return true;
}

Bitboard kingTargets(const Position& b, int s) {
    // A side without a king asks about square NO_KING: it has no king moves.
    if (s > 63) return 0;
    // Unlike attacksFrom, this keeps squares held by the king's own side.
    Bitboard targets = kingAttacks[s];
    // Comparing with kingSquare[0] keeps a black king standing on e1 from being given white's
    // castling squares.
    if (s == E1 && b.kingSquare[0] == E1) {
        if (canCastle(b, G1, WHITE)) targets |= squareBit(G1);
        if (canCastle(b, C1, WHITE)) targets |= squareBit(C1);
    }
    if (s == E8 && b.kingSquare[1] == E8) {
        if (canCastle(b, G8, BLACK)) targets |= squareBit(G8);
        if (canCastle(b, C8, BLACK)) targets |= squareBit(C8);
    }
    return targets;
}
