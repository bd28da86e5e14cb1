// The pseudo-legal generator: a quiet pass (moves to empty squares plus every pawn capture
// and en passant) and a capture pass, in a fixed order that the search's tie-breaks rely on.
#include <cstdio>

#include "generate_inline.h"

using namespace gen;

namespace {

// Pawn captures: white first +7 (towards the a-file) then +9, black first -7 (towards the
// h-file) then -9, each walked by ascending to-square. victims holds no king.
template <int Us, bool Unique>
inline void pawnCaptures(const Position& b, Appender& list, Bitboard pawns, Bitboard victims,
                         int enemy) {
    constexpr int first = Us == WHITE ? 7 : -7;
    constexpr int second = Us == WHITE ? 9 : -9;
    Bitboard t1, t2;
    if constexpr (Us == WHITE) {
        t1 = ((pawns & ~FILE_A) << 7) & victims;
        t2 = ((pawns & ~FILE_H) << 9) & victims;
    } else {
        t1 = ((pawns & ~FILE_H) >> 7) & victims;
        t2 = ((pawns & ~FILE_A) >> 9) & victims;
    }
    while (t1) {
        const int to = popLowest(t1);
        putPawn<Unique>(list, makeMoveWord(to - first, to, PAWN, victimType(b, enemy, to)));
    }
    while (t2) {
        const int to = popLowest(t2);
        putPawn<Unique>(list, makeMoveWord(to - second, to, PAWN, victimType(b, enemy, to)));
    }
}

// Every piece of one kind, ascending from-square, each to its targets in ascending order.
template <int Type, bool Unique, bool Capture>
inline void pieceMoves(const Position& b, Appender& list, Bitboard from, Bitboard targets,
                       int enemy) {
    while (from) {
        const int s = popLowest(from);
        // The capture pass's few victims are often off a slider's lines altogether.
        if (Capture && !mayReach<Type>(s, targets)) continue;
        Bitboard t = pieceAttacks<Type>(b, s) & targets;
        const Move base = static_cast<Move>(s | Type << 12);
        while (t) {
            const int to = popLowest(t);
            if constexpr (Capture) {
                const int victim = victimType(b, enemy, to);
                put<Unique>(list, base | to << 6 | victim << 15, captureValue[victim] - Type);
            } else {
                put<Unique>(list, base | to << 6, -Type);
            }
        }
    }
}

// PawnCaptures: the pass lists the pawns' captures too (the quiet pass does; the non-capture
// pass of a node that generated its captures first does not).
template <int Us, bool Unique, bool PawnCaptures = true>
void quietMoves(const Position& b, Appender& list) {
    constexpr int own = Us == WHITE ? 0 : BLACK_OFFSET;
    constexpr int enemy = BLACK_OFFSET - own;
    const Bitboard empty = ~b.occupied;
    [[maybe_unused]] const Bitboard victims =
        (Us == WHITE ? b.blackPieces : b.whitePieces) & ~b.pieceBB[enemy + KING - 1];
    // A pawn on its own last rank (a set-up oddity) has nowhere to go.
    const Bitboard pawns = b.pieceBB[own + PAWN - 1] & ~(Us == WHITE ? RANK_8 : RANK_1);
    if (pawns) {
        if constexpr (PawnCaptures) pawnCaptures<Us, Unique>(b, list, pawns, victims, enemy);
        Bitboard doubles, singles;
        if constexpr (Us == WHITE) {
            doubles = ((((pawns & RANK_2) << 8) & empty) << 8) & empty;
            singles = (pawns << 8) & empty;
        } else {
            doubles = ((((pawns & RANK_7) >> 8) & empty) >> 8) & empty;
            singles = (pawns >> 8) & empty;
        }
        constexpr int push = Us == WHITE ? 8 : -8;
        while (doubles) {
            const int to = popLowest(doubles);
            put<Unique>(list, makeMoveWord(to - 2 * push, to, PAWN, 0), -PAWN);
        }
        while (singles) {
            const int to = popLowest(singles);
            putPawn<Unique>(list, makeMoveWord(to - push, to, PAWN, 0));
        }
        const int e = b.epSquare;
        if constexpr (Us == WHITE) {
            if (e >= 40 && e <= 47) {
                if (fileOf(e) != 7 && testBit(pawns, e - 7))
                    put<Unique>(list, makeMoveWord(e - 7, e, PAWN, 0), -PAWN);
                if (fileOf(e) != 0 && testBit(pawns, e - 9))
                    put<Unique>(list, makeMoveWord(e - 9, e, PAWN, 0), -PAWN);
            }
        } else {
            if (e >= 16 && e <= 23) {
                if (fileOf(e) != 0 && testBit(pawns, e + 7))
                    put<Unique>(list, makeMoveWord(e + 7, e, PAWN, 0), -PAWN);
                if (fileOf(e) != 7 && testBit(pawns, e + 9))
                    put<Unique>(list, makeMoveWord(e + 9, e, PAWN, 0), -PAWN);
            }
        }
    }
    pieceMoves<KNIGHT, Unique, false>(b, list, b.pieceBB[own + KNIGHT - 1], empty, enemy);
    pieceMoves<ROOK, Unique, false>(b, list, b.pieceBB[own + ROOK - 1], empty, enemy);
    pieceMoves<BISHOP, Unique, false>(b, list, b.pieceBB[own + BISHOP - 1], empty, enemy);
    pieceMoves<QUEEN, Unique, false>(b, list, b.pieceBB[own + QUEEN - 1], empty, enemy);
    const int k = b.kingSquare[Us == WHITE ? 0 : 1];
    if (k != NO_KING) {
        Bitboard t = kingTargets(b, k) & empty;
        while (t) put<Unique>(list, makeMoveWord(k, popLowest(t), KING, 0), -KING);
        // Chess960 castles come after the king's steps, the king side first.
        constexpr uint8_t rights =
            Us == WHITE ? WHITE_KING_SIDE | WHITE_QUEEN_SIDE : BLACK_KING_SIDE | BLACK_QUEEN_SIDE;
        if (b.chess960 && (b.castleFlags & rights)) {
            constexpr int colour = Us == WHITE ? 0 : 1;
            for (int queenSide = 0; queenSide < 2; ++queenSide)
                if (canCastleChess960(b, static_cast<Side>(Us), queenSide))
                    put<Unique>(list,
                                chess960CastleWord(k, b.castleRook[castleRight(colour, queenSide)]),
                                -KING);
        }
    }
}

// Pawn captures take the scanning add unless the segment is empty (UniquePawns): a quiet
// pass before this one has already listed them. UniquePieces: the segment holds no capture
// by a piece other than a pawn.
template <int Us, bool UniquePieces, bool UniquePawns = false>
void captureMoves(const Position& b, Appender& list) {
    constexpr int own = Us == WHITE ? 0 : BLACK_OFFSET;
    constexpr int enemy = BLACK_OFFSET - own;
    const Bitboard victims =
        (Us == WHITE ? b.blackPieces : b.whitePieces) & ~b.pieceBB[enemy + KING - 1];
    const Bitboard pawns = b.pieceBB[own + PAWN - 1] & ~(Us == WHITE ? RANK_8 : RANK_1);
    if (pawns) pawnCaptures<Us, UniquePawns>(b, list, pawns, victims, enemy);
    pieceMoves<KNIGHT, UniquePieces, true>(b, list, b.pieceBB[own + KNIGHT - 1], victims, enemy);
    pieceMoves<ROOK, UniquePieces, true>(b, list, b.pieceBB[own + ROOK - 1], victims, enemy);
    pieceMoves<BISHOP, UniquePieces, true>(b, list, b.pieceBB[own + BISHOP - 1], victims, enemy);
    pieceMoves<QUEEN, UniquePieces, true>(b, list, b.pieceBB[own + QUEEN - 1], victims, enemy);
    const int k = b.kingSquare[Us == WHITE ? 0 : 1];
    if (k != NO_KING) {
        // Castling destinations are empty squares, so the plain king steps give the same set.
        Bitboard t = kingAttacks[k] & victims;
        while (t) {
            const int to = popLowest(t);
            const int victim = victimType(b, enemy, to);
            put<UniquePieces>(list, makeMoveWord(k, to, KING, victim), captureValue[victim] - KING);
        }
    }
}

}  // namespace

void generateMoves(const Position& board, Side side, int capturePass, MoveList& list) {
    Appender a(list);
    if (capturePass == NON_CAPTURE_PASS) {
        // No capture word equals a non-capture one, so nothing the segment holds can repeat.
        if (side == WHITE)
            quietMoves<WHITE, true, false>(board, a);
        else
            quietMoves<BLACK, true, false>(board, a);
        a.finish(list);
        return;
    }
    if (capturePass == 0) {
        // Into an empty segment no word of the quiet pass can repeat another.
        const bool fresh = list.count == list.start;
        if (side == WHITE) {
            if (fresh)
                quietMoves<WHITE, true>(board, a);
            else
                quietMoves<WHITE, false>(board, a);
        } else {
            if (fresh)
                quietMoves<BLACK, true>(board, a);
            else
                quietMoves<BLACK, false>(board, a);
        }
        a.finish(list);
        return;
    }
    if (list.count == list.start) {
        if (side == WHITE)
            captureMoves<WHITE, true, true>(board, a);
        else
            captureMoves<BLACK, true, true>(board, a);
        a.finish(list);
        return;
    }
    // A capture by a piece other than a pawn can only repeat such a word already present
    // (a hash move put in first); the quiet pass produces none.
    unsigned clash = 0;
    const Move* moves = list.moves;
    for (int i = list.start, end = list.count; i < end; ++i)
        clash |= static_cast<unsigned>(moveBy(moves[i]) != 0) & (moveBx(moves[i]) != PAWN);
    if (side == WHITE) {
        if (clash)
            captureMoves<WHITE, false>(board, a);
        else
            captureMoves<WHITE, true>(board, a);
    } else {
        if (clash)
            captureMoves<BLACK, false>(board, a);
        else
            captureMoves<BLACK, true>(board, a);
    }
    a.finish(list);
}

int pieceAt(const Position& board, int s) {
    if (!testBit(board.occupied, s)) return 0;
    const Bitboard* p = board.pieceBB;
    if (testBit(p[PAWN - 1] | p[BLACK_OFFSET + PAWN - 1], s)) return PAWN;
    if (testBit(p[KNIGHT - 1] | p[BLACK_OFFSET + KNIGHT - 1], s)) return KNIGHT;
    if (testBit(p[BISHOP - 1] | p[BLACK_OFFSET + BISHOP - 1], s)) return BISHOP;
    if (testBit(p[ROOK - 1] | p[BLACK_OFFSET + ROOK - 1], s)) return ROOK;
    if (testBit(p[QUEEN - 1] | p[BLACK_OFFSET + QUEEN - 1], s)) return QUEEN;
    std::fputs("Error in pieceAt()", stdout);
    return 0;
}

void generateNodeMoves(const Position& board, MoveStack& stack, Side side, int ply) {
    MoveList& list = stack.moveList;
    list.start = list.count = stack.listEnd[ply - 1];
    const int checkers = stack.checkCount[ply];
    if (checkers == 1 || checkers == 2) {
        checkEvasions(board, stack, side, ply);
    } else {
        generateMoves(board, side, 0, list);
        generateMoves(board, side, 1, list);
    }
    stack.listEnd[ply] = list.count;
}
