// Move generation: the move stack with its segments by ply, the pseudo-legal generator and
// the pseudo-legality test of a single move, check evasions, making and unmaking moves with
// the take-back snapshot, the legal moves of a position, and perft over them.
//
// Key operations: MoveList::add / sort, MoveStack, nextMove, generateMoves, isPseudoLegal,
// checkEvasions, makeMove, unmakeMove, hashAfterMove, StateSnapshot, generateLegalMoves,
// perft.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "../board/board.h"
#include "../tables/tables.h"

// ---------------------------------------------------------------------------
// Move stack (unit nextmove)

// The move stack of a search or a walk of the tree: one array for all plies, which the
// search cuts into one segment per ply; [start, count) is the segment being filled or
// picked. Its arrays are taken once, at construction.
class MoveList {
  public:
    int32_t count;
    int32_t start;
    Move* moves;      // MOVE_STACK_SIZE words
    int32_t* scores;  // scores[i] orders moves[i]
    // The exchange score scoreMoves gave moves[i] (set only where it scored the segment):
    // it travels with the move, so that pruning reads it instead of playing it out again.
    int16_t* exchanges;

    MoveList();
    ~MoveList();
    MoveList(const MoveList&) = delete;
    MoveList& operator=(const MoveList&) = delete;

    inline void add(Move m);
    inline void swap(int i, int j);
    inline int best(int i) const;
    inline void sort(int i);
    inline int indexOf(Move m) const;
};

// A tree's moves: the stack, each ply's segment [listEnd[ply - 1], listEnd[ply]), the index
// of the next move to pick in it, and the number of pieces giving check at the ply.
struct MoveStack {
    MoveList moveList;
    int32_t listEnd[MAX_PLY] = {};
    int32_t pickIndex[MAX_PLY] = {};
    int8_t checkCount[MAX_PLY] = {};
};

// Appends m with its initial score (victim value minus mover type) unless the word is
// already in the segment [start, count). A stack that is full refuses the move: the
// search keeps a margin so that this never happens on a line it follows.
inline void MoveList::add(Move m) {
    for (int k = start; k < count; ++k)
        if (moves[k] == m) return;
    if (count >= MOVE_STACK_SIZE) return;
    scores[count] = captureValue[moveBy(m)] - moveBx(m);
    moves[count] = m;
    ++count;
}

inline void MoveList::swap(int i, int j) {
    if (i == j) return;
    const Move m = moves[i];
    moves[i] = moves[j];
    moves[j] = m;
    const int32_t s = scores[i];
    scores[i] = scores[j];
    scores[j] = s;
    const int16_t e = exchanges[i];
    exchanges[i] = exchanges[j];
    exchanges[j] = e;
}

[[noreturn]] void moveListSortError();

// The best-scored entry of [i, count), the first of them on a tie. One pass keeps the top
// score and its first holder: most segments picked are a capture search's few moves, too
// short for a vector maximum to pay for its setup.
inline int MoveList::best(int i) const {
    int32_t top = scores[i];
    int found = i;
    for (int k = i + 1; k < count; ++k) {
        const int32_t s = scores[k];
        if (s > top) {
            top = s;
            found = k;
        }
    }
    return found;
}

// Brings the best-scored entry of [i, count) to i.
inline void MoveList::sort(int i) {
    if (i < start || i >= count) moveListSortError();
    swap(best(i), i);
}

// Index of m in [start, count), -1 when absent or m is 0.
inline int MoveList::indexOf(Move m) const {
    if (m == 0) return -1;
    for (int k = start; k < count; ++k)
        if (moves[k] == m) return k;
    return -1;
}

// Positions the list on ply's segment and brings its best unpicked entry to pickIndex[ply].
bool nextMove(MoveStack& stack, int ply);

// ---------------------------------------------------------------------------
// Generators

// Appends side's pseudo-legal moves: capturePass 0 is the quiet pass (moves to empty
// squares plus every pawn capture and en passant), 1 the capture pass.
// NON_CAPTURE_PASS lists what the quiet pass does except the pawn captures: with the capture
// pass before it, every move once.
constexpr int NON_CAPTURE_PASS = 2;
void generateMoves(const Position& board, Side side, int capturePass, MoveList& list);
// PieceType of a capture target: 0 for an empty square; a king reports "Error in pieceAt()".
int pieceAt(const Position& board, int s);

// Fills ply's segment (from listEnd[ply - 1]; listEnd[ply] is set to its end) with the moves
// a tree node tries, by checkCount[ply]: the evasions for one or two checkers, otherwise the
// quiet pass then the capture pass. Three or more checkers arise only from a set-up position;
// the full generator answers them and the caller's legality test drops the rest.
void generateNodeMoves(const Position& board, MoveStack& stack, Side side, int ply);

// Appends the moves that answer a check of side's king; checkCount[ply] must be 1 or 2.
void checkEvasions(const Position& board, MoveStack& stack, Side side, int ply);
// Whether the piece on s shields side's king from an enemy slider on the same line.
bool isPinned(const Position& board, int s, Side side);
// The pieces of either colour that stand alone between kingSide's king and an enemy slider
// on its line: the mover's among them are pinned, the other side's would uncover a check.
Bitboard lineBlockers(const Position& board, Side kingSide);
// For a quiet move of side's (no capture, promotion, en passant or king move), decided
// without playing it: whether it checks the other king, directly or by uncovering a slider
// (blockers: lineBlockers of the other side), and, with side not in check, whether it leaves
// side's own king safe (blockers: lineBlockers of side).
// Both are asked for most moves a node prunes, so they are inline.
inline bool quietMoveChecks(const Position& board, Move m, Side side, Bitboard blockers) {
    const int k = board.kingSquare[side == WHITE ? 1 : 0];
    if (k == NO_KING) return false;
    const int from = moveX(m), to = moveY(m);
    const Bitboard king = squareBit(k);
    const int type = moveBx(m);
    const int line = directionTable[to * 64 + k];
    switch (type) {
        case PAWN:
            if ((side == WHITE ? whitePawnAttacks[to] : blackPawnAttacks[to]) & king) return true;
            break;
        case KNIGHT:
            if (knightAttacks[to] & king) return true;
            break;
        case BISHOP:
        case ROOK:
        case QUEEN: {
            const bool straight = line == 1 || line == -1 || line == 8 || line == -8;
            // The squares up to the king must be empty once the mover has left its own: the
            // ray from the to-square toward the king less the ray beyond the king.
            if (line != 0 && (type == QUEEN || (type == ROOK) == straight) &&
                ((rayMask(line, to) ^ rayMask(line, k)) & ~king & board.occupied &
                 ~squareBit(from)) == 0)
                return true;
            break;
        }
        default:
            break;
    }
    // Discovered: the mover stood alone between the king and one of side's sliders and leaves
    // the line.
    return testBit(blockers, from) && line != directionTable[from * 64 + k];
}

inline bool quietMoveLegal(const Position& board, Move m, Side side, Bitboard blockers) {
    if (!testBit(blockers, moveX(m))) return true;
    const int k = board.kingSquare[side == WHITE ? 0 : 1];
    return directionTable[moveY(m) * 64 + k] == directionTable[moveX(m) * 64 + k];
}
// For d the step from b toward a: the squares strictly between b and a, plus a.
Bitboard squaresBetween(int d, int a, int b);

// ---------------------------------------------------------------------------
// Make and unmake

// Plays m, keeping occupancies, colour sets, king squares, rights, en passant, signature,
// score (from T) and the half-move clock current. The mover is the colour on the from-square.
void makeMove(Position& board, const EvalTable& T, Move m);
// A table of zeros, for moves whose score nobody reads: legality tests, perft, the front
// ends' games (a search scores its root from scratch).
extern const EvalTable unscored;
// Takes back the pieces of m. The caller first restores the rest from its StateSnapshot.
void unmakeMove(Position& board, Move m);
// Sets hashKey to the signature after m; nothing else changes.
void hashAfterMove(Position& board, Move m);

// The castling rights left after a move of colour C's (0 white, 1 black) of a piece of type E
// from x to y that takes one of type F: a king move gives up both of its side's rights, a rook
// leaving the square of one of its side's rights that one, and a rook taken on the square of
// one of the other side's rights that one. The rook squares are h1, a1, h8 and a8 in
// standard chess.
template <int C>
inline uint8_t castleFlagsAfter(const Position& board, int x, int y, int E, int F) {
    uint8_t flags = board.castleFlags;
    if (flags == 0) return 0;
    constexpr int ownKing = castleRight(C, false), ownQueen = castleRight(C, true);
    constexpr int enemyKing = castleRight(1 - C, false), enemyQueen = castleRight(1 - C, true);
    if (E == KING) flags &= ~((1 << ownKing) | (1 << ownQueen));
    if (E == ROOK) {
        if (x == board.castleRook[ownQueen]) flags &= ~(1 << ownQueen);
        if (x == board.castleRook[ownKing]) flags &= ~(1 << ownKing);
    }
    if (F == ROOK) {
        if (y == board.castleRook[enemyQueen]) flags &= ~(1 << enemyQueen);
        if (y == board.castleRook[enemyKing]) flags &= ~(1 << enemyKing);
    }
    return flags;
}

// A Chess960 castle of colour C's, m: the king's and the rook's squares before and after.
template <int C>
struct Chess960Castle {
    int kingFrom, rookFrom, kingTo, rookTo;
    explicit Chess960Castle(Move m)
        : kingFrom(moveX(m)),
          rookFrom(moveY(m)),
          kingTo(castleKingTarget(7 * C, moveY(m) < moveX(m))),
          rookTo(castleRookTarget(7 * C, moveY(m) < moveX(m))) {}
};

// The signature after a Chess960 castle of colour C's: the king and the rook move, both of
// C's rights go.
template <int C>
inline uint64_t chess960CastleSignature(const Position& board, uint64_t key, Move m) {
    constexpr int own = C ? BLACK_OFFSET : 0;
    const Chess960Castle<C> c(m);
    const uint8_t flags =
        board.castleFlags & ~((1 << castleRight(C, false)) | (1 << castleRight(C, true)));
    return key ^ sideToggleKey ^ enPassantKey(board) ^ castlingKeys[flags ^ board.castleFlags] ^
           pieceToggleKeys[c.kingFrom][KING + own] ^ pieceToggleKeys[c.kingTo][KING + own] ^
           pieceToggleKeys[c.rookFrom][ROOK + own] ^ pieceToggleKeys[c.rookTo][ROOK + own];
}

// The signature after a move of side's, m, from the signature key of the position: what
// hashAfterMove computes, without writing it, for a caller that knows the mover (the tree
// nodes, which ask it for every child they prefetch). It is the child's signature exactly,
// rights and en-passant square included.
template <Side Us>
inline uint64_t signatureAfter(const Position& board, uint64_t key, Move m) {
    constexpr int C = Us == WHITE ? 0 : 1;
    constexpr int own = Us == WHITE ? 0 : BLACK_OFFSET;
    constexpr int enemy = BLACK_OFFSET - own;
    constexpr int home = Us == WHITE ? E1 : E8;
    if (isChess960Castle(m)) return chess960CastleSignature<C>(board, key, m);
    const int x = moveX(m), y = moveY(m), E = moveBx(m), F = moveBy(m);
    uint64_t h = key ^ sideToggleKey ^ pieceToggleKeys[x][E + own] ^ pieceToggleKeys[y][E + own] ^
                 pieceToggleKeys[y][F ? F + enemy : 0] ^ enPassantKey(board) ^
                 castlingKeys[castleFlagsAfter<C>(board, x, y, E, F) ^ board.castleFlags];
    if (E == KING && x == home) {
        if (y == home + 2)
            h ^= pieceToggleKeys[home + 1][ROOK + own] ^ pieceToggleKeys[home + 3][ROOK + own];
        if (y == home - 2)
            h ^= pieceToggleKeys[home - 1][ROOK + own] ^ pieceToggleKeys[home - 4][ROOK + own];
    }
    if (E == PAWN) {
        constexpr int forward = Us == WHITE ? 8 : -8;
        if (Us == WHITE ? y >= A8 : y <= H1)
            h ^= pieceToggleKeys[y][PAWN + own] ^ pieceToggleKeys[y][movePromotion(m) + own];
        else if (y == board.epSquare && y != 0)
            h ^= pieceToggleKeys[y - forward][PAWN + enemy];
        else if (y - x == 2 * forward && (besideSquares(y) & board.pieceBB[PAWN - 1 + enemy]))
            h ^= enPassantKeys[fileOf(y)];
    }
    return h;
}

// Gathers the colour sets from the piece bitboards.
void updatePieceSets(Position& board);

// ---------------------------------------------------------------------------
// Take-back snapshot: the fields makeMove updates incrementally, copied before a node's
// moves and written back after each one, before unmakeMove.

class StateSnapshot {
  public:
    explicit StateSnapshot(Position& b) : board(b) {}

    void save() {
        epSquare = board.epSquare;
        castleFlags = board.castleFlags;
        occupied = board.occupied;
        occupiedFileMajor = board.occupiedFileMajor;
        occupiedDiagA1H8 = board.occupiedDiagA1H8;
        occupiedDiagA8H1 = board.occupiedDiagA8H1;
        hashKey = board.hashKey;
        score = board.score;
        halfmoveClock = board.halfmoveClock;
    }
    void restore() {
        board.epSquare = epSquare;
        board.castleFlags = castleFlags;
        board.occupied = occupied;
        board.occupiedFileMajor = occupiedFileMajor;
        board.occupiedDiagA1H8 = occupiedDiagA1H8;
        board.occupiedDiagA8H1 = occupiedDiagA8H1;
        board.hashKey = hashKey;
        board.score = score;
        board.halfmoveClock = halfmoveClock;
    }
    void restoreHashKey() { board.hashKey = hashKey; }
    void restoreOccupancies() {
        board.occupied = occupied;
        board.occupiedFileMajor = occupiedFileMajor;
        board.occupiedDiagA1H8 = occupiedDiagA1H8;
        board.occupiedDiagA8H1 = occupiedDiagA8H1;
    }

  private:
    uint8_t epSquare = 0;
    uint8_t castleFlags = 0;
    uint16_t halfmoveClock = 0;
    Bitboard occupied = 0;
    Bitboard occupiedFileMajor = 0;
    Bitboard occupiedDiagA1H8 = 0;
    Bitboard occupiedDiagA8H1 = 0;
    Position& board;
    uint64_t hashKey = 0;
    int32_t score = 0;
};

// ---------------------------------------------------------------------------
// Legal moves

// No side has more moves than 64 pieces with a queen's 27 targets each: a pawn's four
// promotions on three squares and a king's ten destinations stay below that.
constexpr int MAX_LEGAL_MOVES = 64 * 27;

struct LegalMoves {
    int count;
    Move moves[MAX_LEGAL_MOVES];

    bool contains(Move m) const {
        for (int i = 0; i < count; ++i)
            if (moves[i] == m) return true;
        return false;
    }
};

// Whether m is one of side's moves by the rules of movement in this position, whatever it does
// to side's own king: a word the generators list (castling only with its right, an empty path
// and no attacked square on the king's way). For a move that comes from elsewhere, a table
// entry or a front end, before it is made.
bool isPseudoLegal(const Position& board, Move m, Side side);

// side's legal moves in generator order (the quiet pass, then the capture pass): each move
// generated is made and kept when side's king is not attacked after it. The position comes
// back unchanged; the move stack is its own, taken for the call.
void generateLegalMoves(Position& board, Side side, LegalMoves& out);
// The same over a move stack of the caller's.
void generateLegalMoves(Position& board, Side side, LegalMoves& out, MoveList& list);

// ---------------------------------------------------------------------------
// Perft: walks the tree as the search does below its root (evasions in check, else the
// quiet then the capture pass into one segment; illegal moves dropped after making them)
// and counts the leaves at depth. With divide, one entry per legal root move.

struct PerftDivide {
    int count;
    Move moves[256];
    uint64_t leaves[256];
};
uint64_t perft(Position& board, int depth, Side side, PerftDivide* divide = nullptr);
