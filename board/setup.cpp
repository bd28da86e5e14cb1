// Position set-up from FEN text and EPD records, and the from-scratch computations it needs.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "board.h"

namespace {

// PieceCode of a FEN piece letter, 0 for any other character.
int pieceCodeOfLetter(char c) {
    switch (c) {
        case 'P':
            return 1;
        case 'N':
            return 2;
        case 'B':
            return 3;
        case 'R':
            return 4;
        case 'Q':
            return 5;
        case 'K':
            return 6;
        case 'p':
            return 7;
        case 'n':
            return 8;
        case 'b':
            return 9;
        case 'r':
            return 10;
        case 'q':
            return 11;
        case 'k':
            return 12;
        default:
            return 0;
    }
}

// An EPD line holds at most this many characters; a longer one is a failed read.
constexpr int EPD_LINE_LIMIT = 1022;

// Reads one line without its line end into line (room for EPD_LINE_LIMIT + 1 bytes).
// Fails at end of file and on an overlong line; a last line without line end still counts.
bool readEpdLine(std::FILE* file, char* line) {
    if (!file) return false;
    int length = 0;
    for (;;) {
        const int c = std::getc(file);
        if (c == EOF) {
            if (length == 0) return false;
            break;
        }
        if (c == '\n') break;
        if (length == EPD_LINE_LIMIT) return false;
        line[length++] = static_cast<char>(c);
    }
    line[length] = '\0';
    return true;
}

// Blanks separate the FEN fields after the placement; a CR of a DOS line end is one too.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The fields after the side to move, word by word: castling, en passant, then the
// half-move clock and the move number.
class FenFields {
  public:
    explicit FenFields(const char* text) : p(text) {}

    // Moves to the next word; false at the end of the text.
    bool next() {
        while (isBlank(*p)) ++p;
        word = p;
        while (*p != '\0' && !isBlank(*p)) ++p;
        length = static_cast<int>(p - word);
        return length > 0;
    }

    // The rights a castling field names ("-", or K, Q, k and q each at most once, in any
    // order), or -1 when the word is no castling field.
    int castlingRights() const {
        if (length == 1 && word[0] == '-') return 0;
        if (length > 4) return -1;
        int rights = 0;
        for (int k = 0; k < length; ++k) {
            const int bit = rightOfLetter(word[k]);
            if (bit == 0 || (rights & bit)) return -1;
            rights |= bit;
        }
        return rights;
    }

    // The square an en-passant field names, 0 for "-" (a1 is never one), -1 when the word
    // is neither.
    int square() const {
        if (length == 1 && word[0] == '-') return 0;
        if (length != 2 || word[0] < 'a' || word[0] > 'h' || word[1] < '1' || word[1] > '8')
            return -1;
        return (word[0] - 'a') + 8 * (word[1] - '1');
    }

    // The value of a word of decimal digits (held at 65535 beyond it), or -1 for any other.
    int number() const {
        int value = 0;
        for (int k = 0; k < length; ++k) {
            if (word[k] < '0' || word[k] > '9') return -1;
            value = value * 10 + (word[k] - '0');
            if (value > 65535) value = 65535;
        }
        return value;
    }

  private:
    static int rightOfLetter(char c) {
        switch (c) {
            case 'K':
                return WHITE_KING_SIDE;
            case 'Q':
                return WHITE_QUEEN_SIDE;
            case 'k':
                return BLACK_KING_SIDE;
            case 'q':
                return BLACK_QUEEN_SIDE;
            default:
                return 0;
        }
    }

    const char* p;
    const char* word = nullptr;
    int length = 0;
};

// Whether the king of the side to move would be attacked once its pawn on from has taken
// en passant on to, removing the enemy pawn on victim. Set-up runs below the attack tables,
// so it walks the eight lines from the king and looks at the leapers' squares itself.
bool kingAttackedAfterEnPassant(const Board& board, int from, int to, int victim) {
    const Side side = board.sideToMove;
    const int king = board.kingSquare[side == WHITE ? 0 : 1];
    if (king == NO_KING) return false;
    const Side enemy = static_cast<Side>(-side);
    const Bitboard occupied =
        (board.occupied & ~squareBit(from) & ~squareBit(victim)) | squareBit(to);
    const Bitboard straight = board.pieces(enemy, ROOK) | board.pieces(enemy, QUEEN);
    const Bitboard diagonal = board.pieces(enemy, BISHOP) | board.pieces(enemy, QUEEN);
    const int kf = fileOf(king), kr = rankOf(king);
    auto enemyOn = [&](int df, int dr, Bitboard pieces) {
        const int f = kf + df, r = kr + dr;
        return f >= 0 && f < 8 && r >= 0 && r < 8 && testBit(pieces, 8 * r + f);
    };

    static const int lines[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                    {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (int d = 0; d < 8; ++d) {
        const Bitboard sliders = d < 4 ? straight : diagonal;
        for (int f = kf + lines[d][0], r = kr + lines[d][1]; f >= 0 && f < 8 && r >= 0 && r < 8;
             f += lines[d][0], r += lines[d][1]) {
            if (!testBit(occupied, 8 * r + f)) continue;
            if (testBit(sliders, 8 * r + f)) return true;
            break;
        }
    }
    static const int knightSteps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                          {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    for (const auto& step : knightSteps)
        if (enemyOn(step[0], step[1], board.pieces(enemy, KNIGHT))) return true;
    for (int df = -1; df <= 1; ++df)
        for (int dr = -1; dr <= 1; ++dr)
            if ((df || dr) && enemyOn(df, dr, board.pieces(enemy, KING))) return true;
    // An enemy pawn attacks the king from one rank ahead of it, seen from the king's side.
    const Bitboard pawns = board.pieces(enemy, PAWN) & ~squareBit(victim);
    const int ahead = side == WHITE ? 1 : -1;
    return enemyOn(-1, ahead, pawns) || enemyOn(1, ahead, pawns);
}

// Whether the side to move can take en passant on ep: the enemy pawn that has just stepped
// twice stands in front of ep, ep and the square behind it are empty, and a pawn of the side
// to move beside the enemy pawn can take it without leaving its own king attacked.
bool enPassantPossible(const Board& board, int ep) {
    const Side side = board.sideToMove;
    if (rankOf(ep) != (side == WHITE ? 5 : 2)) return false;
    const int forward = side == WHITE ? 8 : -8;
    const int victim = ep - forward, start = ep + forward;
    if (!testBit(board.pieces(static_cast<Side>(-side), PAWN), victim)) return false;
    if (testBit(board.occupied, ep) || testBit(board.occupied, start)) return false;
    for (int df = -1; df <= 1; df += 2) {
        const int f = fileOf(victim) + df;
        if (f < 0 || f > 7) continue;
        const int from = victim + df;
        if (testBit(board.pieces(side, PAWN), from) &&
            !kingAttackedAfterEnPassant(board, from, ep, victim))
            return true;
    }
    return false;
}

}  // namespace

void setupFromFen(Board& board, const char* text) {
    if (!text) text = "";

    // 1. Nothing of the old position survives, nor the game that led to it.
    board.gameHistoryLength = 0;
    board.castleFlags = 0;
    board.epSquare = 0;
    board.halfmoveClock = 0;
    board.fullmoveNumber = 1;
    for (Bitboard& b : board.pieceBB) b = 0;

    // 2. Placement: j counts squares in FEN order, and the loop ends before j passes 63, so
    // squareOrder is never read beyond its last entry however long the text is.
    int i = 0, j = 0;
    for (; text[i] != '\0' && j <= 63 && text[i] != ' '; ++i) {
        const char c = text[i];
        if (c == '/') {
            if (j % 8 != 0) std::cout << "Error in init" << j;
        } else if (c >= '1' && c <= '8') {
            j += c - '0';
        } else if (const int code = pieceCodeOfLetter(c)) {
            board.pieceBB[code - 1] |= squareBit(squareOrder[j]);
            ++j;
        }
    }

    // 3. A short or overfull placement is reported; the pieces placed so far stay.
    if (j != 64) std::cout << "Error in init " << j;

    // 4. Only a single space followed by "b" gives black the move.
    board.sideToMove = (text[i] == ' ' && text[i + 1] == 'b') ? BLACK : WHITE;

    // 5. Colour sets and occupancy.
    board.whitePieces = 0;
    board.blackPieces = 0;
    for (int c = 0; c < 6; ++c) {
        board.whitePieces |= board.pieceBB[c];
        board.blackPieces |= board.pieceBB[c + BLACK_OFFSET];
    }
    board.occupied = board.whitePieces | board.blackPieces;

    // 6. King squares.
    const Bitboard whiteKing = board.pieceBB[KING - 1];
    const Bitboard blackKing = board.pieceBB[KING - 1 + BLACK_OFFSET];
    board.kingSquare[0] = whiteKing ? static_cast<uint8_t>(lowestSquare(whiteKing)) : NO_KING;
    board.kingSquare[1] = blackKing ? static_cast<uint8_t>(lowestSquare(blackKing)) : NO_KING;

    // 7. Rotated occupancies.
    board.occupiedFileMajor = rotateOccupancy(board.occupied, fileMajorIndex);
    board.occupiedDiagA1H8 = rotateOccupancy(board.occupied, diagA1H8Index);
    board.occupiedDiagA8H1 = rotateOccupancy(board.occupied, diagA8H1Index);

    // 8. The rights the placement allows: each rook and its king on their home squares.
    const Bitboard whiteRooks = board.pieceBB[ROOK - 1];
    const Bitboard blackRooks = board.pieceBB[ROOK - 1 + BLACK_OFFSET];
    uint8_t flags = 0;
    if (testBit(whiteRooks, H1)) flags |= WHITE_KING_SIDE;
    if (testBit(whiteRooks, A1)) flags |= WHITE_QUEEN_SIDE;
    if (testBit(blackRooks, H8)) flags |= BLACK_KING_SIDE;
    if (testBit(blackRooks, A8)) flags |= BLACK_QUEEN_SIDE;
    if (!testBit(whiteKing, E1)) flags &= ~(WHITE_KING_SIDE | WHITE_QUEEN_SIDE);
    if (!testBit(blackKing, E8)) flags &= ~(BLACK_KING_SIDE | BLACK_QUEEN_SIDE);
    board.castleFlags = flags;

    // The later fields are read only after a side field of exactly "w" or "b". They are
    // read in order, and the first that is missing or malformed ends the reading: it and
    // every field after it keep their defaults, as for a FEN of two fields (the rights the
    // placement allows, no en-passant square, clock 0, move 1). So an EPD record's
    // operations, wherever they begin, are never taken for position fields.
    const char* sideText = text + i;
    const bool sideField = sideText[0] == ' ' && (sideText[1] == 'w' || sideText[1] == 'b') &&
                           (sideText[2] == '\0' || isBlank(sideText[2]));
    FenFields fields(sideField ? sideText + 2 : "");
    if (fields.next() && fields.castlingRights() >= 0) {
        // A right is kept where the field names it and the placement allows it.
        board.castleFlags = static_cast<uint8_t>(flags & fields.castlingRights());
        if (fields.next() && fields.square() >= 0) {
            // A named square is kept only when a capture onto it is really possible.
            const int ep = fields.square();
            if (ep != 0 && enPassantPossible(board, ep)) board.epSquare = static_cast<uint8_t>(ep);
            // Only numbers are counters.
            if (fields.next() && fields.number() >= 0) {
                board.halfmoveClock = static_cast<uint16_t>(fields.number());
                // Move 0, which some programs write, reads as move 1.
                if (fields.next() && fields.number() > 0)
                    board.fullmoveNumber = static_cast<uint16_t>(fields.number());
            }
        }
    }

    // 9, 10. Signature and a material-only score (the next search adds the square values).
    board.hashKey = computeHashKey(board, board.sideToMove);
    board.score = materialBalance(board);
}

void setupStartPosition(Board& board) {
    setupFromFen(board, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
}

uint64_t squareKeys[64][16];
uint64_t whiteToMoveKey;
uint64_t blackToMoveKey;
uint64_t castlingKeys[16];
uint64_t enPassantKeys[8];
uint64_t pieceToggleKeys[64][16];
uint64_t sideToggleKey;

uint64_t computeHashKey(const Board& board, Side side) {
    // Every square's empty key, then for each piece the exchange of its square's empty key
    // for the piece's: the same sum as square by square, with a set walk for the pieces.
    uint64_t key = 0;
    for (int s = 0; s < 64; ++s) key ^= squareKeys[s][0];
    for (int c = 1; c <= 12; ++c)
        for (Bitboard b = board.pieceBB[c - 1]; b;) {
            const int s = popLowest(b);
            key ^= squareKeys[s][0] ^ squareKeys[s][c];
        }
    // A castleFlags with bits above the four rights is a fault that positionFault names.
    return key ^ (side == WHITE ? whiteToMoveKey : blackToMoveKey) ^
           castlingKeys[board.castleFlags & 15] ^ enPassantKey(board);
}

Bitboard rotateOccupancy(Bitboard b, const uint8_t* map) {
    Bitboard rotated = 0;
    while (b) rotated |= squareBit(map[popLowest(b)]);
    return rotated;
}

int materialBalance(const Board& board) {
    int balance = 0;
    for (int type = PAWN; type < KING; ++type)
        balance +=
            (popCount(board.pieceBB[type - 1]) - popCount(board.pieceBB[type - 1 + BLACK_OFFSET])) *
            captureValue[type];
    return balance;
}

void readEpdRecord(Board& board, const char* fileName, int n) {
    if (n <= 0) return;
    std::FILE* file = std::fopen(fileName, "r");
    if (!file) std::cerr << "File " << fileName << " not found" << std::endl;

    char line[EPD_LINE_LIMIT + 1];
    for (int read = 0; read < n; ++read)
        if (!readEpdLine(file, line)) {
            std::cerr << "End of file " << fileName << " reached" << std::endl;
            std::exit(1);
        }
    std::fclose(file);

    std::cout << line << std::endl;
    setupFromFen(board, line);
}
