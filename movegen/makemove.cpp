// Making and taking back moves. makeMove keeps every derived field of the position current
// with bit operations and table reads; unmakeMove only puts the pieces back, the caller's
// StateSnapshot restores the rest.
#include <cassert>
#include <cstdlib>
#include <iostream>

#include "../tables/tables.h"
#include "movegen.h"

namespace {

inline uint64_t key(int s, int code) {
    return squareKeys[s][code];
}
inline uint64_t sideKeys() {
    return whiteToMoveKey ^ blackToMoveKey;
}

// The four keys of a piece of the given code moving between two empty-or-vacated squares.
inline uint64_t slideKeys(int a, int b, int code) {
    return key(a, code) ^ key(b, code) ^ key(a, 0) ^ key(b, 0);
}

inline void clearRight(Board& board, uint8_t right) {
    board.castleFlags &= ~right;
}

[[noreturn]] void makeError(const Board& board, Move m, int which) {
    std::cout << "x = " << moveX(m) << " y = " << moveY(m) << " bx = " << moveBx(m)
              << " by = " << moveBy(m) << std::endl;
    if (which == 2) displayBoard(board);
    std::cout << "Make error " << which << std::endl;
    std::exit(1);
}

// The king square of a side follows its king bitboard: the lowest king, or none.
inline uint8_t kingOf(Bitboard kings) {
    return kings ? static_cast<uint8_t>(lowestSquare(kings)) : NO_KING;
}

#ifndef NDEBUG
// Recomputes every derived field from the piece bitboards. The signature may carry either
// side key: a move is made for the colour on its from-square, whoever the game says moves.
bool positionConsistent(const Board& board) {
    Bitboard white = 0, black = 0;
    int pieces = 0;
    for (int c = 0; c < 6; ++c) {
        white |= board.pieceBB[c];
        black |= board.pieceBB[c + BLACK_OFFSET];
        pieces += popCount(board.pieceBB[c]) + popCount(board.pieceBB[c + BLACK_OFFSET]);
    }
    const Bitboard all = white | black;
    const uint64_t hashWhite = computeHashKey(board, WHITE);
    const uint64_t hashBlack = computeHashKey(board, BLACK);
    return pieces == popCount(all) && board.whitePieces == white && board.blackPieces == black &&
           board.occupied == all &&
           board.occupiedFileMajor == rotateOccupancy(all, fileMajorIndex) &&
           board.occupiedDiagA1H8 == rotateOccupancy(all, diagA1H8Index) &&
           board.occupiedDiagA8H1 == rotateOccupancy(all, diagA8H1Index) &&
           board.kingSquare[0] == kingOf(board.pieceBB[KING - 1]) &&
           board.kingSquare[1] == kingOf(board.pieceBB[KING - 1 + BLACK_OFFSET]) &&
           (board.hashKey == hashWhite || board.hashKey == hashBlack);
}
#endif

}  // namespace

void setOccupied(Board& board, int s) {
    board.occupied |= squareBit(s);
    board.occupiedFileMajor |= squareBit(fileMajorIndex[s]);
    board.occupiedDiagA1H8 |= squareBit(diagA1H8Index[s]);
    board.occupiedDiagA8H1 |= squareBit(diagA8H1Index[s]);
}

void clearOccupied(Board& board, int s) {
    board.occupied &= ~squareBit(s);
    board.occupiedFileMajor &= ~squareBit(fileMajorIndex[s]);
    board.occupiedDiagA1H8 &= ~squareBit(diagA1H8Index[s]);
    board.occupiedDiagA8H1 &= ~squareBit(diagA8H1Index[s]);
}

void updatePieceSets(Board& board) {
    const Bitboard* p = board.pieceBB;
    board.whitePieces = p[0] | p[1] | p[2] | p[3] | p[4] | p[5];
    board.blackPieces = p[6] | p[7] | p[8] | p[9] | p[10] | p[11];
}

void makeMove(Board& board, const EvalTable& T, Move m) {
    const int x = moveX(m), y = moveY(m), E = moveBx(m), F = moveBy(m);
    const bool white = testBit(board.whitePieces, x);
    if ((board.whitePieces | board.blackPieces) != board.occupied) makeError(board, m, 0);
    // A word whose types name no piece cannot match any board.
    if (E < PAWN || E > KING || F > KING) makeError(board, m, 2);

    const Bitboard from = squareBit(x), to = squareBit(y);
    Bitboard* bb = board.pieceBB;
    uint64_t h = board.hashKey ^ sideKeys() ^ key(x, 0);
    clearOccupied(board, x);

    if (white) {
        board.score += T[0][E][y] - T[0][E][x] + T[1][F][y];
        h ^= key(y, E) ^ (F ? key(y, F + BLACK_OFFSET) : key(y, 0)) ^ key(x, E);
        if (F == 0) {
            setOccupied(board, y);
        } else {
            bb[F - 1 + BLACK_OFFSET] &= ~to;
            // A captured king leaves its side without one (only from hand-entered moves).
            if (F == KING) board.kingSquare[1] = kingOf(bb[KING - 1 + BLACK_OFFSET]);
        }
        bb[E - 1] = (bb[E - 1] & ~from) | to;
        if (E == KING) {
            board.kingSquare[0] = kingOf(bb[KING - 1]);
            if (x == E1 && y == G1) {
                bb[ROOK - 1] = (bb[ROOK - 1] & ~squareBit(H1)) | squareBit(F1);
                setOccupied(board, F1);
                clearOccupied(board, H1);
                h ^= slideKeys(F1, H1, ROOK);
            } else if (x == E1 && y == C1) {
                bb[ROOK - 1] = (bb[ROOK - 1] & ~squareBit(A1)) | squareBit(D1);
                clearOccupied(board, A1);
                setOccupied(board, D1);
                h ^= slideKeys(A1, D1, ROOK);
            }
            clearRight(board, WHITE_KING_SIDE | WHITE_QUEEN_SIDE);
        } else if (E == ROOK) {
            if (x == A1) clearRight(board, WHITE_QUEEN_SIDE);
            if (x == H1) clearRight(board, WHITE_KING_SIDE);
        }
        if (E == PAWN) {
            if (y >= A8) {
                const int O = movePromotion(m);
                if (O < KNIGHT || O > QUEEN) makeError(board, m, 2);
                bb[PAWN - 1] &= ~to;
                bb[O - 1] |= to;
                h ^= key(y, PAWN) ^ key(y, O);
                board.score += T[0][O][y] - T[0][PAWN][y];
            } else if (y == board.epSquare && y != 0) {
                const int captured = y - 8;
                clearOccupied(board, captured);
                bb[PAWN - 1 + BLACK_OFFSET] &= ~squareBit(captured);
                h ^= key(captured, PAWN + BLACK_OFFSET) ^ key(captured, 0);
                board.score += T[1][PAWN][captured];
            }
            board.epSquare = y - x == 16 ? static_cast<uint8_t>(x + 8) : 0;
        } else {
            board.epSquare = 0;
        }
    } else {
        board.score += T[1][E][x] - T[1][E][y] - T[0][F][y];
        h ^= key(y, E + BLACK_OFFSET) ^ key(y, F) ^ key(x, E + BLACK_OFFSET);
        if (F == 0) {
            setOccupied(board, y);
        } else {
            bb[F - 1] &= ~to;
            if (F == KING) board.kingSquare[0] = kingOf(bb[KING - 1]);
        }
        Bitboard& mover = bb[E - 1 + BLACK_OFFSET];
        mover = (mover & ~from) | to;
        if (E == KING) {
            board.kingSquare[1] = kingOf(mover);
            Bitboard& rooks = bb[ROOK - 1 + BLACK_OFFSET];
            if (x == E8 && y == G8) {
                rooks = (rooks & ~squareBit(H8)) | squareBit(F8);
                setOccupied(board, F8);
                clearOccupied(board, H8);
                h ^= slideKeys(F8, H8, ROOK + BLACK_OFFSET);
            } else if (x == E8 && y == C8) {
                rooks = (rooks & ~squareBit(A8)) | squareBit(D8);
                clearOccupied(board, A8);
                setOccupied(board, D8);
                h ^= slideKeys(A8, D8, ROOK + BLACK_OFFSET);
            }
            clearRight(board, BLACK_KING_SIDE | BLACK_QUEEN_SIDE);
        } else if (E == ROOK) {
            if (x == A8) clearRight(board, BLACK_QUEEN_SIDE);
            if (x == H8) clearRight(board, BLACK_KING_SIDE);
        }
        if (E == PAWN) {
            if (y <= H1) {
                const int O = movePromotion(m);
                if (O < KNIGHT || O > QUEEN) makeError(board, m, 2);
                bb[PAWN - 1 + BLACK_OFFSET] &= ~to;
                bb[O - 1 + BLACK_OFFSET] |= to;
                h ^= key(y, PAWN + BLACK_OFFSET) ^ key(y, O + BLACK_OFFSET);
                board.score += T[1][PAWN][y] - T[1][O][y];
            } else if (y == board.epSquare) {
                const int captured = y + 8;
                clearOccupied(board, captured);
                bb[PAWN - 1] &= ~squareBit(captured);
                h ^= key(captured, PAWN) ^ key(captured, 0);
                board.score -= T[0][PAWN][captured];
            }
            board.epSquare = x - y == 16 ? static_cast<uint8_t>(x - 8) : 0;
        } else {
            board.epSquare = 0;
        }
    }

    // A rook taken on its corner takes that corner's castling right with it.
    if (F == ROOK) {
        if (y == A1) clearRight(board, WHITE_QUEEN_SIDE);
        if (y == H1) clearRight(board, WHITE_KING_SIDE);
        if (y == A8) clearRight(board, BLACK_QUEEN_SIDE);
        if (y == H8) clearRight(board, BLACK_KING_SIDE);
    }

    updatePieceSets(board);
    board.hashKey = h;
    // A capture that does not match the board shows as a square claimed by no colour or by
    // both (a piece left standing under the capturer).
    if ((board.whitePieces | board.blackPieces) != board.occupied ||
        (board.whitePieces & board.blackPieces) != 0)
        makeError(board, m, 2);
    assert(positionConsistent(board));
}

// The colour sets are put back by the same bit changes as the pieces: after a consistent
// makeMove this gives exactly the union of the piece bitboards, without reloading all twelve
// right after writing some of them.
void unmakeMove(Board& board, Move m) {
    const int x = moveX(m), y = moveY(m), E = moveBx(m), F = moveBy(m);
    const bool white = testBit(board.whitePieces, y);
    const int own = white ? 0 : BLACK_OFFSET;
    const int enemy = white ? BLACK_OFFSET : 0;
    const Bitboard from = squareBit(x), to = squareBit(y);
    Bitboard* bb = board.pieceBB;
    Bitboard ownSet = ((white ? board.whitePieces : board.blackPieces) & ~to) | from;
    Bitboard enemySet = white ? board.blackPieces : board.whitePieces;

    if (F != 0) {
        bb[F - 1 + enemy] |= to;
        enemySet |= to;
        if (F == KING) board.kingSquare[white ? 1 : 0] = kingOf(bb[KING - 1 + enemy]);
    }
    Bitboard& mover = bb[E - 1 + own];
    mover = (mover & ~to) | from;
    if (E == KING) {
        board.kingSquare[white ? 0 : 1] = kingOf(mover);
        const int home = white ? E1 : E8;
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
    assert(positionConsistent(board));
}

void hashAfterMove(Board& board, Move m) {
    const int x = moveX(m), y = moveY(m), E = moveBx(m), F = moveBy(m);
    uint64_t h = board.hashKey ^ sideKeys() ^ key(x, 0);
    if (testBit(board.whitePieces, x)) {
        h ^= key(y, E) ^ (F ? key(y, F + BLACK_OFFSET) : key(y, 0)) ^ key(x, E);
        if (E == KING && x == E1) {
            if (y == G1) h ^= slideKeys(F1, H1, ROOK);
            if (y == C1) h ^= slideKeys(A1, D1, ROOK);
        }
        if (E == PAWN) {
            if (y >= A8)
                h ^= key(y, PAWN) ^ key(y, movePromotion(m));
            else if (y == board.epSquare && y != 0)
                h ^= key(y - 8, PAWN + BLACK_OFFSET) ^ key(y - 8, 0);
        }
    } else {
        h ^= key(y, E + BLACK_OFFSET) ^ key(y, F) ^ key(x, E + BLACK_OFFSET);
        if (E == KING && x == E8) {
            if (y == G8) h ^= slideKeys(F8, H8, ROOK + BLACK_OFFSET);
            if (y == C8) h ^= slideKeys(A8, D8, ROOK + BLACK_OFFSET);
        }
        if (E == PAWN) {
            if (y <= H1)
                h ^= key(y, PAWN + BLACK_OFFSET) ^ key(y, movePromotion(m) + BLACK_OFFSET);
            else if (y == board.epSquare)
                h ^= key(y + 8, PAWN) ^ key(y + 8, 0);
        }
    }
    board.hashKey = h;
}
