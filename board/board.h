// The position: shared encodings, the Position record, set-up from FEN and EPD, the diagram.
//
// Key operations: Position::pieceCodeAt / pieceTypeAt, setupFromFen, setupStartPosition,
// computeHashKey, rotateOccupancy, materialBalance, readEpdRecord, positionFault,
// displayBoard.
//
// The position is a small copyable record: the search keeps its own state per thread
// (search/), the move stack lives with the generator (movegen/).
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Encodings

// Squares are 0..63 in rank-major order: a1 = 0, h1 = 7, a8 = 56, h8 = 63.
using Square = uint8_t;
// A set of squares, bit s for square s (low word squares 0..31, high word 32..63).
using Bitboard = uint64_t;
// +1 white, -1 black; a white-positive score times the side is the mover's view.
using Side = int8_t;
// The 32-bit move word, see the diagram below.
using Move = uint32_t;

constexpr Side WHITE = 1;
constexpr Side BLACK = -1;

// PieceType: what kind of piece, independent of colour.
enum : uint8_t { NO_PIECE = 0, PAWN = 1, KNIGHT = 2, BISHOP = 3, ROOK = 4, QUEEN = 5, KING = 6 };
// PieceCode: type for white, type + 6 for black, 0 for an empty square.
constexpr int BLACK_OFFSET = 6;
// A piece's index in tables by piece (PieceCode - 1): 0 to 5 white, 6 to 11 black.
constexpr int pieceIndex(Side side, int type) {
    return type - 1 + (side == WHITE ? 0 : BLACK_OFFSET);
}

constexpr uint8_t NO_KING = 255;  // kingSquare of a side that has no king

// Squares named in the castling and promotion rules.
enum : uint8_t {
    A1 = 0,
    B1 = 1,
    C1 = 2,
    D1 = 3,
    E1 = 4,
    F1 = 5,
    G1 = 6,
    H1 = 7,
    A8 = 56,
    B8 = 57,
    C8 = 58,
    D8 = 59,
    E8 = 60,
    F8 = 61,
    G8 = 62,
    H8 = 63
};

// castleFlags bits.
constexpr uint8_t WHITE_KING_SIDE = 1, WHITE_QUEEN_SIDE = 2, BLACK_KING_SIDE = 4,
                  BLACK_QUEEN_SIDE = 8;
// The index of a right in Position::castleRook: 2 * colour (0 white, 1 black) + 1 for the
// queen side; its castleFlags bit is 1 << index.
constexpr int castleRight(int colour, bool queenSide) {
    return 2 * colour + (queenSide ? 1 : 0);
}

// Scores are centipawns. A side mated at ply p of a search (the root is ply 1) scores
// -(MATE_SCORE - p), so that a nearer mate scores higher for the side that gives it.
constexpr int MATE_SCORE = 30000;
constexpr int INFINITY_SCORE = 30001;
constexpr int ETC_NONE = 30002;
constexpr int MAX_PLY = 100;           // size of every per-ply array of the search
constexpr int KILLER_PLIES = 60;       // plies 0..59 have killers
constexpr int MOVE_STACK_SIZE = 8000;  // entries of the shared move stack, all plies together
constexpr int HASH_BUCKETS = 0x20000;  // the table's size at first, 4 MiB: two entries each
constexpr int MAX_GAME_HISTORY = 128;  // game positions before a search's root it can see

// Piece values by PieceType, used by move scores and the exchange evaluator.
constexpr int captureValue[7] = {0, 100, 300, 300, 500, 900, 0};

inline int fileOf(int s) {
    return s & 7;
}
inline int rankOf(int s) {
    return s >> 3;
}

// ---------------------------------------------------------------------------
// The move word
//
//   31      22 21  20  18 17  15 14  12 11     6 5      0
//  +----------+---+------+------+------+--------+--------+
//  | always 0 | c | promo|  by  |  bx  |   y    |   x    |
//  +----------+---+------+------+------+--------+--------+
//   x  from-square         bx  PieceType of the mover
//   y  to-square           by  PieceType captured (0: none; also 0 for en passant)
//   promo  PieceType the pawn becomes (0: no promotion)
//   c  a Chess960 castle: x is the king's square, y its own rook's (the king takes its rook)
//
// Castling in standard chess, en passant and double advances have no flag: they are
// recognised from the squares and the piece (a king moving e1-g1, a pawn changing file
// without a capture...). Only a position set up as Chess960 castles with the c bit, so the
// standard words and every standard tree stay as they are.

inline Move makeMoveWord(int x, int y, int bx, int by, int promotion = 0) {
    return static_cast<Move>(x | y << 6 | bx << 12 | by << 15 | promotion << 18);
}
inline int moveX(Move m) {
    return m & 63;
}
inline int moveY(Move m) {
    return (m >> 6) & 63;
}
inline int moveBx(Move m) {
    return (m >> 12) & 7;
}
inline int moveBy(Move m) {
    return (m >> 15) & 7;
}
inline int movePromotion(Move m) {
    return (m >> 18) & 7;
}

constexpr Move CHESS960_CASTLE = Move(1) << 21;
inline Move chess960CastleWord(int king, int rook) {
    return makeMoveWord(king, rook, KING, 0) | CHESS960_CASTLE;
}
inline bool isChess960Castle(Move m) {
    return (m & CHESS960_CASTLE) != 0;
}
// Where a castle puts the king and the rook, in Chess960 as in standard chess: on the g- and
// f-files for the king side, the c- and d-files for the queen side, on the castling rank.
inline int castleKingTarget(int rank, bool queenSide) {
    return 8 * rank + (queenSide ? 2 : 6);
}
inline int castleRookTarget(int rank, bool queenSide) {
    return 8 * rank + (queenSide ? 3 : 5);
}

// ---------------------------------------------------------------------------
// Bitboard helpers: nothing else touches raw bit tricks.

// The one-square set {s}.
inline Bitboard squareBit(int s) {
    return Bitboard(1) << s;
}
// Whether s is a member of b.
inline bool testBit(Bitboard b, int s) {
    return (b >> s) & 1;
}
// Number of members.
inline int popCount(Bitboard b) {
    return __builtin_popcountll(b);
}
// Lowest member; b must not be empty.
inline int lowestSquare(Bitboard b) {
    return __builtin_ctzll(b);
}
// Highest member; b must not be empty.
inline int highestSquare(Bitboard b) {
    return 63 - __builtin_clzll(b);
}
// Removes and returns the lowest member; b must not be empty.
inline int popLowest(Bitboard& b) {
    int s = __builtin_ctzll(b);
    b &= b - 1;
    return s;
}
// A mix of the two colours' pawn sets whose top bits index the tables kept by pawn
// structure (the evaluation's pawn cache, the search's score correction).
inline uint64_t pawnStructureMix(Bitboard white, Bitboard black) {
    return white * 0x9E3779B97F4A7C15ull ^ black * 0xC2B2AE3D27D4EB4Full;
}

// ---------------------------------------------------------------------------
// Rotated occupancies
//
// Each rotated occupancy holds `occupied` with the squares permuted so that every file and
// every diagonal is one contiguous run of bits, as every rank is one byte of `occupied`:
//
//  occupiedFileMajor  file h is bits 0-7, file g bits 8-15 ... file a bits 56-63; bit = rank.
//  occupiedDiagA1H8   diagonals of constant rank-file from +7 (a8, bit 0) down to -7 (h1,
//                     bit 63), each in order of increasing rank; a1..h8 is bits 28-35.
//  occupiedDiagA8H1   diagonals of constant rank+file from 14 (h8, bit 0) down to 0 (a1,
//                     bit 63), each in order of increasing file; a8..h1 is bits 28-35.
//
// The maps give, for a square, its bit in the rotated set. Rows are ranks 1 to 8, columns
// files a to h. They are constants, so that tables built from them are too.
// clang-format off
inline constexpr uint8_t fileMajorIndex[64] = {
    56, 48, 40, 32, 24, 16,  8,  0,  // rank 1
    57, 49, 41, 33, 25, 17,  9,  1,  // rank 2
    58, 50, 42, 34, 26, 18, 10,  2,  // rank 3
    59, 51, 43, 35, 27, 19, 11,  3,  // rank 4
    60, 52, 44, 36, 28, 20, 12,  4,  // rank 5
    61, 53, 45, 37, 29, 21, 13,  5,  // rank 6
    62, 54, 46, 38, 30, 22, 14,  6,  // rank 7
    63, 55, 47, 39, 31, 23, 15,  7,  // rank 8
};
// clang-format on

// clang-format off
inline constexpr uint8_t diagA1H8Index[64] = {
    28, 36, 43, 49, 54, 58, 61, 63,  // rank 1
    21, 29, 37, 44, 50, 55, 59, 62,  // rank 2
    15, 22, 30, 38, 45, 51, 56, 60,  // rank 3
    10, 16, 23, 31, 39, 46, 52, 57,  // rank 4
     6, 11, 17, 24, 32, 40, 47, 53,  // rank 5
     3,  7, 12, 18, 25, 33, 41, 48,  // rank 6
     1,  4,  8, 13, 19, 26, 34, 42,  // rank 7
     0,  2,  5,  9, 14, 20, 27, 35,  // rank 8
};
// clang-format on

// clang-format off
inline constexpr uint8_t diagA8H1Index[64] = {
    63, 62, 60, 57, 53, 48, 42, 35,  // rank 1
    61, 59, 56, 52, 47, 41, 34, 27,  // rank 2
    58, 55, 51, 46, 40, 33, 26, 20,  // rank 3
    54, 50, 45, 39, 32, 25, 19, 14,  // rank 4
    49, 44, 38, 31, 24, 18, 13,  9,  // rank 5
    43, 37, 30, 23, 17, 12,  8,  5,  // rank 6
    36, 29, 22, 16, 11,  7,  4,  2,  // rank 7
    28, 21, 15, 10,  6,  3,  1,  0,  // rank 8
};
// clang-format on

// The squares in the order a FEN placement names them (a8..h8, a7..h7, ..., a1..h1);
// entry s is also s mirrored top to bottom (a1 <-> a8), which the evaluation uses.
extern const uint8_t squareOrder[64];

// ---------------------------------------------------------------------------
// Memory

// A block for a large table (freed with std::free): on a 2 MiB boundary and offered to Linux
// for huge pages, so that table probes miss the TLB less; where that fails, a plain block on
// a cache line. nullptr when there is no memory.
void* allocateLargeBlock(std::size_t size);

// Value of a piece by colour (0 white, 1 black), PieceType and square: the table a position's
// incremental score is kept in (eval/ fills it, makeMove reads it).
using EvalTable = int32_t[2][8][64];

// ---------------------------------------------------------------------------
// The position: small and copyable; a search thread keeps its own copy.

struct Position {
    Bitboard pieceBB[12];  // PieceCode c is pieceBB[c - 1]
    Bitboard occupied;
    Bitboard occupiedDiagA1H8;
    Bitboard occupiedDiagA8H1;
    Bitboard occupiedFileMajor;
    Bitboard whitePieces;
    Bitboard blackPieces;
    uint64_t hashKey;
    int32_t score;          // white-positive
    uint8_t kingSquare[2];  // white, black; NO_KING when missing
    Side sideToMove;
    uint8_t castleFlags;
    uint8_t epSquare;  // 0 when there is none
    // The rook square of each right (castleRight's index): h1, a1, h8, a8 in standard chess,
    // any rook of the first rank in Chess960. Set up with the position, never moved by a move.
    uint8_t castleRook[4];
    // Set up as a Chess960 game: castles are Chess960 words, whatever the placement.
    bool chess960;
    // Plies since the last capture or pawn move, and the FEN's move number (1 by default;
    // moves do not change it).
    uint16_t halfmoveClock;
    uint16_t fullmoveNumber;

    // The start position. The precomputed tables (initTables) must exist.
    Position();

    // PieceCode on s: 0 empty, 1..6 white pawn..king, 7..12 black pawn..king.
    int pieceCodeAt(int s) const {
        for (int c = 0; c < 12; ++c)
            if (testBit(pieceBB[c], s)) return c + 1;
        return 0;
    }
    // PieceType on s, 0 for an empty square.
    int pieceTypeAt(int s) const {
        int c = pieceCodeAt(s);
        return c > BLACK_OFFSET ? c - BLACK_OFFSET : c;
    }
    // Bitboard of the pieces of one side and type.
    Bitboard pieces(Side side, int type) const { return pieceBB[pieceIndex(side, type)]; }
};

// ---------------------------------------------------------------------------
// Set-up

// How setupFromFen reads a FEN: leniently, setting up whatever the text gives, or strictly,
// refusing a FEN that is malformed or names a position the engine cannot search.
// FEN_CHESS960 may be added to either: the position is a Chess960 game's, its castling field
// X-FEN or Shredder-FEN.
enum : int { FEN_LENIENT = 0, FEN_STRICT = 1, FEN_CHESS960 = 2 };
// Room for the reason a strict reading gives for a refusal, its end included.
constexpr int FEN_FAULT_SIZE = 96;

// Sets the position from FEN text. After the placement and the side to move come the
// castling field (a right is kept where it is named and its king and rook stand at home),
// the en-passant field (kept only when a capture onto the square is really possible) and the
// half-move and move counters. A FEN without them gets the rights the placement allows, no
// en-passant square, clock 0 and move 1.
//
// Lenient (xboard's setboard, EPD records, the engine's own FEN texts): an EPD record's
// operations are ignored, and the fields from the first malformed one on keep those
// defaults. Malformed placements are reported ("Error in init") and set-up goes on with what
// was placed. Always true.
//
// Strict (the UCI session's and the tools' input): two to six blank-separated fields; eight ranks
// of eight squares, one king a side, no pawn on the first or last rank, no more pieces than
// promotions can give; side w or b; castling "-" or K, Q, k and q at most once; en passant
// "-" or the square behind a pawn of the side not to move that has just stepped twice;
// counters of at most nine digits; the side not to move not in check and the side to move
// in check from at most two pieces. Anything else is refused: false, the position as it was,
// and fault (room for FEN_FAULT_SIZE characters, may be nullptr) says why.
bool setupFromFen(Position& board, const char* text, int reading = FEN_LENIENT,
                  char* fault = nullptr);
void setupStartPosition(Position& board);
// The FEN of Chess960 start position number (0 to 959, 518 the standard one), in the usual
// numbering: the light-squared bishop by number mod 4 (files b, d, f, h), the dark-squared
// one by the next quotient mod 4 (a, c, e, g), the queen by the next mod 6 on the empty
// files, the knights by the rest (0 to 9) on the five files left, rook, king and rook on the
// last three; black's pieces mirror white's. out has room for FEN_TEXT_SIZE characters.
void chess960StartFen(int number, char* out);
// The hash keys of the signature: squareKeys[s][c] for PieceCode c (0 = the key of an
// empty square, which takes part in every signature; rows have room for 16 codes, 13 are
// used), one key per side to move, castlingKeys[r] for the castling rights r (castleFlags
// bits: the XOR of one key per right, so castlingKeys[0] is 0) and enPassantKeys[f] for an
// en-passant square on file f. initTables draws them; until then they are 0.
extern uint64_t squareKeys[64][16];
extern uint64_t whiteToMoveKey;
extern uint64_t blackToMoveKey;
extern uint64_t castlingKeys[16];
extern uint64_t enPassantKeys[8];
// The squares beside s on its rank.
inline Bitboard besideSquares(int s) {
    constexpr Bitboard FILE_A = 0x0101010101010101ull;
    const Bitboard b = squareBit(s);
    return ((b << 1) & ~FILE_A) | ((b >> 1) & ~(FILE_A << 7));
}
// The en-passant part of the signature: the key of epSquare's file while a pawn stands
// beside the pawn that has just stepped past it, ready to take it, 0 otherwise. By the rules
// a position is the same again only with the same captures possible, and a square that no
// pawn can take on changes none.
inline uint64_t enPassantKey(const Position& board) {
    const int ep = board.epSquare;
    if (ep == 0) return 0;
    // A square on rank 3 follows a white double step, which black pawns answer.
    const bool whiteStepped = ep < 32;
    const int stepped = whiteStepped ? ep + 8 : ep - 8;
    const Bitboard takers = board.pieceBB[PAWN - 1 + (whiteStepped ? BLACK_OFFSET : 0)];
    return (besideSquares(stepped) & takers) != 0 ? enPassantKeys[fileOf(ep)] : 0;
}
// What a move XORs into a signature: pieceToggleKeys[s][c] = squareKeys[s][c] ^ squareKeys[s][0]
// puts a piece of code c on the empty square s or takes it off again (0 for c = 0), and
// sideToggleKey = whiteToMoveKey ^ blackToMoveKey hands the move to the other side.
extern uint64_t pieceToggleKeys[64][16];
extern uint64_t sideToggleKey;
// Signature of the position for the given side to move, from scratch (one piece a square):
// placement, side, castling rights and the en-passant square where a pawn can take on it.
uint64_t computeHashKey(const Position& board, Side side);
// A rotated occupancy of b under one of the three square-order maps.
Bitboard rotateOccupancy(Bitboard b, const uint8_t* map);
// White material minus black, kings not counted.
int materialBalance(const Position& board);
// Sets the Position from record n (1-based) of an EPD file and echoes the record; a missing
// file or record ends the process with status 1.
void readEpdRecord(Position& board, const char* fileName, int n);

// ---------------------------------------------------------------------------
// Consistency

// Recomputes every derived position field from the piece bitboards (colour sets,
// occupancies, rotated occupancies, king squares, signature) and checks the ranges of the
// en-passant square and the castling rights. Returns what is wrong, nullptr when nothing
// is. keySide is the side whose key the signature must carry, 0 for either (a move is made
// for the colour on its from-square, whoever the game says is to move).
const char* positionFault(const Position& board, Side keySide);
// Whether two positions agree in every field.
bool samePosition(const Position& a, const Position& b);

// ---------------------------------------------------------------------------
// Display

// Writes the diagram: side to move, ranks 8 to 1, file letters.
void displayBoard(const Position& board);
// The position as FEN text, all six fields, into out, which has room for FEN_TEXT_SIZE
// characters.
constexpr int FEN_TEXT_SIZE = 128;
void writeFen(const Position& board, char* out);
