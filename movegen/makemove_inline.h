// The bodies of makeMove and unmakeMove, inline so that the tree walkers (perft, the search)
// can have them without a call. movegen.h declares the out-of-line entry points.
#pragma once

#include <cassert>

#include "../tables/tables.h"
#include "movegen.h"

namespace mm {

// The bits a square owns in the plain and the three rotated occupancies (from the square-order
// maps), in the order the Position declares them so that the four move together.
struct SquareMasks {
    Bitboard plain, diagA1H8, diagA8H1, fileMajor;
};

struct SquareMaskTable {
    SquareMasks of[64];
};
constexpr SquareMaskTable buildSquareMasks() {
    SquareMaskTable t{};
    for (int s = 0; s < 64; ++s)
        t.of[s] = {Bitboard(1) << s, Bitboard(1) << diagA1H8Index[s],
                   Bitboard(1) << diagA8H1Index[s], Bitboard(1) << fileMajorIndex[s]};
    return t;
}
inline constexpr SquareMaskTable squareMasks = buildSquareMasks();

// Prints the move's fields (and, for 2, the diagram) with "Make error 0" or "Make error 2",
// then ends the process.
[[noreturn]] void makeError(Position& board, Move m, int which);

inline uint64_t toggle(int s, int code) {
    return pieceToggleKeys[s][code];
}

// The signature change of a piece of the given code moving between two empty-or-vacated
// squares.
inline uint64_t slideKeys(int a, int b, int code) {
    return toggle(a, code) ^ toggle(b, code);
}

// The king square of a side follows its king bitboard: the lowest king, or none.
inline uint8_t kingOf(Bitboard kings) {
    return kings ? static_cast<uint8_t>(lowestSquare(kings)) : NO_KING;
}

// The four occupancies, kept in registers while a move is made.
struct Occupancy {
    Bitboard plain, diagA1H8, diagA8H1, fileMajor;

    void set(int s) {
        const SquareMasks& k = squareMasks.of[s];
        plain |= k.plain;
        diagA1H8 |= k.diagA1H8;
        diagA8H1 |= k.diagA8H1;
        fileMajor |= k.fileMajor;
    }
    void clear(int s) {
        const SquareMasks& k = squareMasks.of[s];
        plain &= ~k.plain;
        diagA1H8 &= ~k.diagA1H8;
        diagA8H1 &= ~k.diagA8H1;
        fileMajor &= ~k.fileMajor;
    }
};

// Colour C's king and rook leave their squares for the others, the way a Chess960 castle
// makes them and, with the squares swapped, takes them back; the targets may be each other's.
template <int C>
inline void placeKingAndRook(Position& board, int kingFrom, int kingTo, int rookFrom, int rookTo) {
    constexpr int own = C ? BLACK_OFFSET : 0;
    Bitboard& king = board.pieceBB[KING - 1 + own];
    Bitboard& rooks = board.pieceBB[ROOK - 1 + own];
    king = (king & ~squareBit(kingFrom)) | squareBit(kingTo);
    rooks = (rooks & ~squareBit(rookFrom)) | squareBit(rookTo);
    Bitboard& ownSet = C ? board.blackPieces : board.whitePieces;
    ownSet = (ownSet & ~(squareBit(kingFrom) | squareBit(rookFrom))) | squareBit(kingTo) |
             squareBit(rookTo);
    board.kingSquare[C] = static_cast<uint8_t>(kingTo);
}

// A Chess960 castle of colour C's, as makeFor makes moves (Full as there): the king and the
// rook leave their squares and stand on their targets, which may be each other's or their
// own. A mismatch is the king or the rook missing, or a target held by another piece.
template <int C, bool Full>
inline void makeChess960Castle(Position& board, const EvalTable& T, Move m) {
    constexpr int own = C ? BLACK_OFFSET : 0;
    constexpr int sign = C ? -1 : 1;
    const Chess960Castle<C> c(m);
    Bitboard* bb = board.pieceBB;
    Bitboard& king = bb[KING - 1 + own];
    Bitboard& rooks = bb[ROOK - 1 + own];
    Occupancy occ{board.occupied, board.occupiedDiagA1H8, board.occupiedDiagA8H1,
                  board.occupiedFileMajor};
    const bool mismatch = !testBit(king, c.kingFrom) || !testBit(rooks, c.rookFrom);
    occ.clear(c.kingFrom);
    occ.clear(c.rookFrom);
    const bool blocked = ((squareBit(c.kingTo) | squareBit(c.rookTo)) & occ.plain) != 0;
    occ.set(c.kingTo);
    occ.set(c.rookTo);
    placeKingAndRook<C>(board, c.kingFrom, c.kingTo, c.rookFrom, c.rookTo);
    board.occupied = occ.plain;
    board.occupiedDiagA1H8 = occ.diagA1H8;
    board.occupiedDiagA8H1 = occ.diagA8H1;
    board.occupiedFileMajor = occ.fileMajor;
    if constexpr (Full) {
        board.hashKey = chess960CastleSignature<C>(board, board.hashKey, m);
        board.score += sign * (T[C][KING][c.kingTo] - T[C][KING][c.kingFrom] +
                               T[C][ROOK][c.rookTo] - T[C][ROOK][c.rookFrom]);
        board.castleFlags &= ~((1 << castleRight(C, false)) | (1 << castleRight(C, true)));
        board.epSquare = 0;
        ++board.halfmoveClock;
        if (mismatch || blocked) makeError(board, m, 2);
    }
}

// Takes back a Chess960 castle of colour C's.
template <int C>
inline void unmakeChess960Castle(Position& board, Move m) {
    const Chess960Castle<C> c(m);
    placeKingAndRook<C>(board, c.kingTo, c.kingFrom, c.rookTo, c.rookFrom);
}

// One colour's makeMove; C is 0 for a white mover, 1 for a black one. The score is
// white-positive, so every table value the mover gains counts with the mover's sign.
//
// The colour sets change by the same bits as the pieces. That equals the union of the
// piece bitboards exactly when the word matches the board: the mover stands on x, a capture
// finds its victim on y and a quiet move an empty y, a castling rook stands in its corner
// and an en-passant victim behind y. Anything else is "Make error 2".
//
// Full = false moves the pieces only: bitboards, colour sets, occupancies and king squares,
// all that the check test reads. The signature, score, rights, en-passant square and clock
// keep the parent's values and no word is checked: for perft's last ply, whose positions
// are tested for check and taken back, never searched from.
template <int C, bool Full = true>
[[gnu::always_inline]] inline void makeFor(Position& board, const EvalTable& T, Move m) {
    constexpr int own = C ? BLACK_OFFSET : 0, enemy = C ? 0 : BLACK_OFFSET;
    constexpr int sign = C ? -1 : 1;
    constexpr int forward = C ? -8 : 8;
    constexpr int home = C ? E8 : E1;
    constexpr int rookCornerKing = home + 3, rookCornerQueen = home - 4;
    if (isChess960Castle(m)) {
        makeChess960Castle<C, Full>(board, T, m);
        return;
    }
    const int x = moveX(m), y = moveY(m), E = moveBx(m), F = moveBy(m);
    const Bitboard from = squareBit(x), to = squareBit(y);
    Bitboard* bb = board.pieceBB;

    Occupancy occ{board.occupied, board.occupiedDiagA1H8, board.occupiedDiagA8H1,
                  board.occupiedFileMajor};
    Bitboard ownSet = C ? board.blackPieces : board.whitePieces;
    Bitboard enemySet = C ? board.whitePieces : board.blackPieces;
    // The mover leaves x and stands on y; a victim on y is taken off. The parent's en-passant
    // square and the rights the move gives up leave the signature.
    const uint8_t flags = castleFlagsAfter<C>(board, x, y, E, F);
    uint64_t h = board.hashKey ^ sideToggleKey ^ slideKeys(x, y, E + own) ^
                 toggle(y, F ? F + enemy : 0) ^ enPassantKey(board) ^
                 castlingKeys[flags ^ board.castleFlags];
    int score = board.score + sign * (T[C][E][y] - T[C][E][x] + T[1 - C][F][y]);
    uint8_t ep = 0;
    bool mismatch;

    occ.clear(x);
    if (F == 0) {
        mismatch = (occ.plain & to) != 0;
        occ.set(y);
    } else {
        Bitboard& victims = bb[F - 1 + enemy];
        mismatch = (victims & to) == 0;
        victims &= ~to;
        enemySet &= ~to;
        // A captured king leaves its side without one (only from hand-entered moves).
        if (F == KING) board.kingSquare[1 - C] = kingOf(victims);
    }
    Bitboard& mover = bb[E - 1 + own];
    mismatch |= (mover & from) == 0;
    mover = (mover & ~from) | to;
    ownSet = (ownSet & ~from) | to;

    if (E == KING) {
        board.kingSquare[C] = kingOf(mover);
        if (x == home && (y == home + 2 || y == home - 2)) {
            const int corner = y == home + 2 ? rookCornerKing : rookCornerQueen;
            const int beside = y == home + 2 ? home + 1 : home - 1;
            Bitboard& rooks = bb[ROOK - 1 + own];
            mismatch |= (rooks & squareBit(corner)) == 0 || (occ.plain & squareBit(beside)) != 0;
            const Bitboard rookMove = squareBit(corner) | squareBit(beside);
            rooks ^= rookMove;
            ownSet ^= rookMove;
            occ.clear(corner);
            occ.set(beside);
            h ^= slideKeys(corner, beside, ROOK + own);
            // Zero in the classic table, whose rook entries are all equal.
            score += sign * (T[C][ROOK][beside] - T[C][ROOK][corner]);
        }
    } else if (E == PAWN) {
        if (C ? y <= H1 : y >= A8) {
            const int O = movePromotion(m);
            if (Full && (O < KNIGHT || O > QUEEN)) makeError(board, m, 2);
            bb[PAWN - 1 + own] &= ~to;
            bb[O - 1 + own] |= to;
            h ^= toggle(y, PAWN + own) ^ toggle(y, O + own);
            score += sign * (T[C][O][y] - T[C][PAWN][y]);
        } else if (y == board.epSquare && y != 0) {
            const int captured = y - forward;
            const Bitboard victim = squareBit(captured);
            Bitboard& pawns = bb[PAWN - 1 + enemy];
            mismatch |= (pawns & victim) == 0;
            occ.clear(captured);
            pawns &= ~victim;
            enemySet &= ~victim;
            h ^= toggle(captured, PAWN + enemy);
            score += sign * T[1 - C][PAWN][captured];
        }
        if (y - x == 2 * forward) {
            ep = static_cast<uint8_t>(x + forward);
            // The square enters the signature only where an enemy pawn beside y can take.
            if (besideSquares(y) & bb[PAWN - 1 + enemy]) h ^= enPassantKeys[fileOf(y)];
        }
    }

    board.occupied = occ.plain;
    board.occupiedDiagA1H8 = occ.diagA1H8;
    board.occupiedDiagA8H1 = occ.diagA8H1;
    board.occupiedFileMajor = occ.fileMajor;
    board.whitePieces = C ? enemySet : ownSet;
    board.blackPieces = C ? ownSet : enemySet;
    if constexpr (Full) {
        board.hashKey = h;
        board.score = score;
        board.castleFlags = flags;
        board.epSquare = ep;
        // A capture or a pawn move (en passant is both) starts the clock again.
        board.halfmoveClock = E == PAWN || F != 0 ? 0 : board.halfmoveClock + 1;
        if (mismatch) makeError(board, m, 2);
    }
}

// makeMove for a mover of colour C (0 white, 1 black): the consistency checks, then the move.
template <int C>
[[gnu::always_inline]] inline void makeMoveAs(Position& board, const EvalTable& T, Move m) {
    const int E = moveBx(m), F = moveBy(m);
    if ((board.whitePieces | board.blackPieces) != board.occupied) makeError(board, m, 0);
    // A word whose types name no piece cannot match any board.
    if (E < PAWN || E > KING || F > KING) makeError(board, m, 2);
    makeFor<C>(board, T, m);
    assert(positionFault(board, 0) == nullptr);
}

[[gnu::always_inline]] inline void makeMoveInline(Position& board, const EvalTable& T, Move m) {
    if (testBit(board.whitePieces, moveX(m)))
        makeMoveAs<0>(board, T, m);
    else
        makeMoveAs<1>(board, T, m);
}

// Puts the pieces back by the same bit changes makeMove made; the colour sets follow them.
// C is the colour standing on the to-square, the mover's.
template <int C>
[[gnu::always_inline]] inline void unmakeFor(Position& board, Move m) {
    constexpr bool white = C == 0;
    constexpr int own = white ? 0 : BLACK_OFFSET;
    constexpr int enemy = white ? BLACK_OFFSET : 0;
    constexpr int home = white ? E1 : E8;
    if (isChess960Castle(m)) {
        unmakeChess960Castle<C>(board, m);
        return;
    }
    const int x = moveX(m), y = moveY(m), E = moveBx(m), F = moveBy(m);
    const Bitboard from = squareBit(x), to = squareBit(y);
    Bitboard* bb = board.pieceBB;
    Bitboard ownSet = ((white ? board.whitePieces : board.blackPieces) & ~to) | from;
    Bitboard enemySet = white ? board.blackPieces : board.whitePieces;

    if (F != 0) {
        bb[F - 1 + enemy] |= to;
        enemySet |= to;
        if (F == KING) board.kingSquare[1 - C] = kingOf(bb[KING - 1 + enemy]);
    }
    Bitboard& mover = bb[E - 1 + own];
    mover = (mover & ~to) | from;
    if (E == KING) {
        board.kingSquare[C] = kingOf(mover);
        if (x == home && (y == home + 2 || y == home - 2)) {
            // The rook goes back from beside the king to its corner.
            const Bitboard rookMove = y == home + 2 ? squareBit(home + 1) | squareBit(home + 3)
                                                    : squareBit(home - 1) | squareBit(home - 4);
            bb[ROOK - 1 + own] ^= rookMove;
            ownSet ^= rookMove;
        }
    } else if (E == PAWN) {
        if (board.epSquare != 0 && y == board.epSquare) {
            const Bitboard pawn = squareBit(white ? y - 8 : y + 8);
            bb[PAWN - 1 + enemy] |= pawn;
            enemySet |= pawn;
        }
        if (white ? y >= A8 : y <= H1) {
            const Bitboard keep = ~to;
            bb[QUEEN - 1 + own] &= keep;
            bb[ROOK - 1 + own] &= keep;
            bb[KNIGHT - 1 + own] &= keep;
            bb[BISHOP - 1 + own] &= keep;
        }
    }
    board.whitePieces = white ? ownSet : enemySet;
    board.blackPieces = white ? enemySet : ownSet;
    assert(positionFault(board, 0) == nullptr);
}

[[gnu::always_inline]] inline void unmakeMoveInline(Position& board, Move m) {
    // A Chess960 castle may leave its to-square (the rook's first square) empty: its colour
    // is its rank's.
    if (isChess960Castle(m) ? moveX(m) < A8 : testBit(board.whitePieces, moveY(m)))
        unmakeFor<0>(board, m);
    else
        unmakeFor<1>(board, m);
}

}  // namespace mm

// makeMove and unmakeMove for a tree walker that knows the side to move (C: 0 white, 1
// black). The colour is still read from the board as the two functions read it; only a move
// of the other colour leaves the inline path.
template <int C>
[[gnu::always_inline]] inline void makeMoveOf(Position& board, const EvalTable& T, Move m) {
    if (testBit(board.whitePieces, moveX(m)) == (C == 0))
        mm::makeMoveAs<C>(board, T, m);
    else
        makeMove(board, T, m);
}
template <int C>
[[gnu::always_inline]] inline void unmakeMoveOf(Position& board, Move m) {
    if (testBit(board.whitePieces, moveY(m)) == (C == 0))
        mm::unmakeFor<C>(board, m);
    else
        unmakeMove(board, m);
}
