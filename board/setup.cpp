// Position set-up from FEN text, read leniently or strictly, and EPD records, and the
// from-scratch computations it needs.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The Chess960 right a castling letter names in a placement (piece sets by PieceCode - 1):
// K or Q (k, q) the outermost rook of the first (last) rank on that side of the king, a
// file letter A-H (a-h) the rook on that file, the side it stands on from the king deciding
// which right it is. Returns the right's index (castleRight) with its rook square in rook;
// -1 when the placement has no such king and rook, -2 when c is no castling letter.
int chess960Right(const Bitboard pieces[12], char c, int& rook) {
    const bool white = c >= 'A' && c <= 'Z';
    const char lower = white ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != 'k' && lower != 'q' && (lower < 'a' || lower > 'h')) return -2;
    const Side side = white ? WHITE : BLACK;
    const int rank = white ? 0 : 7;
    const Bitboard rankSquares = Bitboard(0xFF) << (8 * rank);
    const Bitboard king = pieces[pieceIndex(side, KING)];
    if ((king & rankSquares) == 0 || (king & (king - 1)) != 0) return -1;
    const int kingFile = fileOf(lowestSquare(king));
    const Bitboard rooks = pieces[pieceIndex(side, ROOK)] & rankSquares;
    const Bitboard kingSide = rooks & ~((squareBit(lowestSquare(king)) << 1) - 1);
    const Bitboard queenSide = rooks & (squareBit(lowestSquare(king)) - 1);
    int file;
    if (lower == 'k') {
        if (kingSide == 0) return -1;
        file = fileOf(highestSquare(kingSide));
    } else if (lower == 'q') {
        if (queenSide == 0) return -1;
        file = fileOf(lowestSquare(queenSide));
    } else {
        file = lower - 'a';
        if (file == kingFile || !testBit(rooks, 8 * rank + file)) return -1;
    }
    rook = 8 * rank + file;
    return castleRight(white ? 0 : 1, file < kingFile);
}

// The rights that length letters of a Chess960 castling field name and the placement
// allows, each with its rook square written into board.castleRook; the first letter for a
// right wins.
int chess960Rights(Position& board, const char* letters, int length) {
    int rights = 0;
    for (int k = 0; k < length; ++k) {
        int rook;
        const int right = chess960Right(board.pieceBB, letters[k], rook);
        if (right < 0 || (rights & (1 << right))) continue;
        rights |= 1 << right;
        board.castleRook[right] = static_cast<uint8_t>(rook);
    }
    return rights;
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

    // Whether the word is a Chess960 castling field: "-", or at most four castling letters.
    bool chess960Field() const {
        if (length == 1 && word[0] == '-') return true;
        if (length > 4) return false;
        for (int k = 0; k < length; ++k) {
            const char c = word[k];
            if (!std::strchr("KQkqABCDEFGHabcdefgh", c)) return false;
        }
        return true;
    }
    // The rights of a Chess960 castling field that the placement allows, their rooks set.
    int chess960Rights(Position& board) const {
        if (length == 1 && word[0] == '-') return 0;
        return ::chess960Rights(board, word, length);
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

// How many of the pieces of side's enemy attack square s, with pieces the piece sets
// (PieceCode c at pieces[c - 1]) and occupied the occupancy. Set-up runs below the attack
// tables, so it walks the eight lines from the square and looks at the leapers' squares
// itself.
int enemyAttackers(const Bitboard pieces[12], Bitboard occupied, int s, Side side) {
    const Side enemy = static_cast<Side>(-side);
    const Bitboard straight = pieces[pieceIndex(enemy, ROOK)] | pieces[pieceIndex(enemy, QUEEN)];
    const Bitboard diagonal = pieces[pieceIndex(enemy, BISHOP)] | pieces[pieceIndex(enemy, QUEEN)];
    const int kf = fileOf(s), kr = rankOf(s);
    auto enemyOn = [&](int df, int dr, int type) {
        const int f = kf + df, r = kr + dr;
        return f >= 0 && f < 8 && r >= 0 && r < 8 &&
               testBit(pieces[pieceIndex(enemy, type)], 8 * r + f);
    };

    int count = 0;
    static const int lines[8][2] = {{1, 0}, {-1, 0}, {0, 1},  {0, -1},
                                    {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (int d = 0; d < 8; ++d) {
        const Bitboard sliders = d < 4 ? straight : diagonal;
        for (int f = kf + lines[d][0], r = kr + lines[d][1]; f >= 0 && f < 8 && r >= 0 && r < 8;
             f += lines[d][0], r += lines[d][1]) {
            if (!testBit(occupied, 8 * r + f)) continue;
            count += testBit(sliders, 8 * r + f);
            break;
        }
    }
    static const int knightSteps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                          {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    for (const auto& step : knightSteps) count += enemyOn(step[0], step[1], KNIGHT);
    for (int df = -1; df <= 1; ++df)
        for (int dr = -1; dr <= 1; ++dr)
            if (df || dr) count += enemyOn(df, dr, KING);
    // An enemy pawn attacks from one rank ahead of the square, seen from side.
    const int ahead = side == WHITE ? 1 : -1;
    return count + enemyOn(-1, ahead, PAWN) + enemyOn(1, ahead, PAWN);
}

// Whether the king of the side to move would be attacked once its pawn on from has taken
// en passant on to, removing the enemy pawn on victim.
bool kingAttackedAfterEnPassant(const Position& board, int from, int to, int victim) {
    const Side side = board.sideToMove;
    const int king = board.kingSquare[side == WHITE ? 0 : 1];
    if (king == NO_KING) return false;
    Bitboard pieces[12];
    std::memcpy(pieces, board.pieceBB, sizeof pieces);
    pieces[pieceIndex(static_cast<Side>(-side), PAWN)] &= ~squareBit(victim);
    const Bitboard occupied =
        (board.occupied & ~squareBit(from) & ~squareBit(victim)) | squareBit(to);
    return enemyAttackers(pieces, occupied, king, side) > 0;
}

// Whether the side to move can take en passant on ep: the enemy pawn that has just stepped
// twice stands in front of ep, ep and the square behind it are empty, and a pawn of the side
// to move beside the enemy pawn can take it without leaving its own king attacked.
bool enPassantPossible(const Position& board, int ep) {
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

// The strict reading: the checks a FEN from a user or a file must pass before the set-up
// below may read it. Each refusal writes its reason into the fault buffer and returns false.
class StrictFen {
  public:
    StrictFen(char* fault, bool chess960) : fault(fault), chess960(chess960) {}

    // Checks text and on success writes its fields into checked, joined by single blanks as
    // the lenient reading takes them (room for FEN_TEXT_SIZE characters).
    bool check(const char* text, char* checked) {
        if (!splitFields(text)) return false;
        if (!readPlacement() || !readSide() || !checkMaterial() || !checkCastling() ||
            !checkEnPassant() || !checkCounters() || !checkChecks())
            return false;
        int n = 0;
        for (int k = 0; k < count; ++k) {
            if (k > 0) checked[n++] = ' ';
            std::memcpy(checked + n, fields[k].text, static_cast<size_t>(fields[k].length));
            n += fields[k].length;
        }
        checked[n] = '\0';
        return true;
    }

  private:
    // Placement (at most 71 characters once read), side, castling (4), en passant (2) and two
    // counters (9 digits each): the fields checked fit FEN_TEXT_SIZE.
    static constexpr int FIELDS = 6;
    static constexpr int COUNTER_DIGITS = 9;
    static_assert(71 + 1 + 1 + 1 + 4 + 1 + 2 + 2 * (1 + COUNTER_DIGITS) < FEN_TEXT_SIZE,
                  "the checked fields fit a FEN text");

    struct Field {
        const char* text;
        int length;
        bool is(const char* literal) const {
            return std::strncmp(text, literal, static_cast<size_t>(length)) == 0 &&
                   literal[length] == '\0';
        }
    };

    bool refuse(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(fault, FEN_FAULT_SIZE, format, arguments);
        va_end(arguments);
        return false;
    }

    // A field as a quoted word in a reason, cut short when it is long.
    static int shown(const Field& field) { return field.length < 20 ? field.length : 20; }

    bool splitFields(const char* p) {
        while (*p) {
            while (isBlank(*p)) ++p;
            if (!*p) break;
            if (count == FIELDS) return refuse("a FEN has at most six fields");
            const char* start = p;
            while (*p && !isBlank(*p)) ++p;
            fields[count++] = {start, static_cast<int>(p - start)};
        }
        if (count == 0) return refuse("no position given");
        if (count == 1) return refuse("placement and side to move are needed");
        return true;
    }

    // Eight ranks of eight squares, rank 8 first, into the piece sets.
    bool readPlacement() {
        const Field& placement = fields[0];
        int row = 0, file = 0;  // row 0 is rank 8
        for (int k = 0; k < placement.length; ++k) {
            const char c = placement.text[k];
            if (c == '/') {
                if (file != 8) return refuse("rank %d has %d squares", 8 - row, file);
                if (++row > 7) return refuse("placement has more than eight ranks");
                file = 0;
            } else if (c >= '1' && c <= '8') {
                file += c - '0';
            } else if (const int code = pieceCodeOfLetter(c)) {
                if (file < 8) pieces[code - 1] |= squareBit(8 * (7 - row) + file);
                ++file;
            } else {
                return refuse("unexpected character '%c' in the placement", c);
            }
            if (file > 8) return refuse("rank %d has more than eight squares", 8 - row);
        }
        if (row != 7) return refuse("placement has %d ranks", row + 1);
        if (file != 8) return refuse("rank 1 has %d squares", file);
        for (const Bitboard b : pieces) occupied |= b;
        return true;
    }

    bool readSide() {
        if (!fields[1].is("w") && !fields[1].is("b"))
            return refuse("side to move \"%.*s\" is neither w nor b", shown(fields[1]),
                          fields[1].text);
        side = fields[1].is("w") ? WHITE : BLACK;
        return true;
    }

    // One king each, no pawn on the first or last rank, and no more pieces than promotions
    // can make: the move generator and the search are sized for such positions.
    bool checkMaterial() {
        for (const Side colour : {WHITE, BLACK}) {
            const char* name = colour == WHITE ? "white" : "black";
            const Bitboard pawns = pieces[pieceIndex(colour, PAWN)];
            const Bitboard backRanks = 0xFF000000000000FFull;
            if (pawns & backRanks) {
                const int s = lowestSquare(pawns & backRanks);
                return refuse("a pawn stands on %c%c", 'a' + fileOf(s), '1' + rankOf(s));
            }
            const int kings = popCount(pieces[pieceIndex(colour, KING)]);
            if (kings != 1) return refuse("%s has %d kings", name, kings);
            auto extra = [&](int type, int start) {
                const int have = popCount(pieces[pieceIndex(colour, type)]);
                return have > start ? have - start : 0;
            };
            const int promoted =
                extra(KNIGHT, 2) + extra(BISHOP, 2) + extra(ROOK, 2) + extra(QUEEN, 1);
            if (popCount(pawns) > 8 || promoted > 8 - popCount(pawns))
                return refuse("%s has more pieces than promotions can give", name);
        }
        return true;
    }

    // "-", or K, Q, k and q each at most once; a right the placement does not allow is
    // dropped by the set-up, not refused. In Chess960 the letters name rooks (chess960Right),
    // each right at most once, and a right without its king and rook is refused.
    bool checkCastling() {
        if (count < 3 || fields[2].is("-")) return true;
        const Field& castling = fields[2];
        if (chess960) {
            int named = 0;
            for (int k = 0; k < castling.length; ++k) {
                int rook;
                const int right = chess960Right(pieces, castling.text[k], rook);
                if (right == -1)
                    return refuse("castling right '%c' has no king and rook for it",
                                  castling.text[k]);
                if (right < 0 || castling.length > 4 || (named & (1 << right)))
                    return refuse("bad castling field \"%.*s\"", shown(castling), castling.text);
                named |= 1 << right;
            }
            return true;
        }
        bool bad = castling.length > 4;
        for (int k = 0; k < castling.length && !bad; ++k)
            bad = !std::strchr("KQkq", castling.text[k]) ||
                  std::memchr(castling.text, castling.text[k], static_cast<size_t>(k));
        if (bad) return refuse("bad castling field \"%.*s\"", shown(castling), castling.text);
        return true;
    }

    // "-", or the square a pawn of the side not to move has just passed with a double step:
    // the pawn in front of it, the square and the one the pawn came from empty.
    bool checkEnPassant() {
        if (count < 4 || fields[3].is("-")) return true;
        const Field& field = fields[3];
        const char* t = field.text;
        if (field.length == 2 && t[0] >= 'a' && t[0] <= 'h' &&
            t[1] == (side == WHITE ? '6' : '3')) {
            const int ep = (t[0] - 'a') + 8 * (t[1] - '1');
            const int forward = side == WHITE ? 8 : -8;
            if (testBit(pieces[pieceIndex(static_cast<Side>(-side), PAWN)], ep - forward) &&
                !testBit(occupied, ep) && !testBit(occupied, ep + forward))
                return true;
        }
        return refuse("en-passant field \"%.*s\" does not follow a double step", shown(field), t);
    }

    bool checkCounters() {
        for (int k = 4; k < count; ++k) {
            bool number = fields[k].length <= COUNTER_DIGITS;
            for (int i = 0; i < fields[k].length && number; ++i)
                number = fields[k].text[i] >= '0' && fields[k].text[i] <= '9';
            if (!number)
                return refuse("move counter \"%.*s\" is not a number", shown(fields[k]),
                              fields[k].text);
        }
        return true;
    }

    // The side not to move is not in check, and the side to move is in check from at most
    // two pieces: no move gives more, and the evasion generator knows no more.
    bool checkChecks() {
        const Side other = static_cast<Side>(-side);
        const int ownKing = lowestSquare(pieces[pieceIndex(side, KING)]);
        const int otherKing = lowestSquare(pieces[pieceIndex(other, KING)]);
        if (enemyAttackers(pieces, occupied, otherKing, other) > 0)
            return refuse("%s is in check with the other side to move",
                          other == WHITE ? "white" : "black");
        const int checkers = enemyAttackers(pieces, occupied, ownKing, side);
        if (checkers > 2)
            return refuse("%s is in check from %d pieces", side == WHITE ? "white" : "black",
                          checkers);
        return true;
    }

    char* fault;
    bool chess960;
    Field fields[FIELDS] = {};
    int count = 0;
    Bitboard pieces[12] = {};
    Bitboard occupied = 0;
    Side side = WHITE;
};

}  // namespace

bool setupFromFen(Position& board, const char* text, int reading, char* fault) {
    char checked[FEN_TEXT_SIZE];
    const bool chess960 = (reading & FEN_CHESS960) != 0;
    if (reading & FEN_STRICT) {
        char unused[FEN_FAULT_SIZE];
        if (!StrictFen(fault ? fault : unused, chess960).check(text ? text : "", checked))
            return false;
        text = checked;
    }
    if (!text) text = "";

    // 1. Nothing of the old position survives.
    board.castleFlags = 0;
    board.chess960 = chess960;
    board.castleRook[castleRight(0, false)] = H1;
    board.castleRook[castleRight(0, true)] = A1;
    board.castleRook[castleRight(1, false)] = H8;
    board.castleRook[castleRight(1, true)] = A8;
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
    // In Chess960 the placement allows what KQkq names: the outermost rook on each side of a
    // king on its first rank.
    if (chess960) flags = static_cast<uint8_t>(chess960Rights(board, "KQkq", 4));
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
    if (fields.next() && (chess960 ? fields.chess960Field() : fields.castlingRights() >= 0)) {
        // A right is kept where the field names it and the placement allows it.
        board.castleFlags = chess960 ? static_cast<uint8_t>(fields.chess960Rights(board))
                                     : static_cast<uint8_t>(flags & fields.castlingRights());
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
    return true;
}

void setupStartPosition(Position& board) {
    setupFromFen(board, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR");
}

void chess960StartFen(int number, char* out) {
    char rank[9] = "........";
    // The i-th empty file of the rank, from the a-file.
    const auto place = [&rank](int i, char piece) {
        for (int f = 0; f < 8; ++f)
            if (rank[f] == '.' && i-- == 0) {
                rank[f] = piece;
                return;
            }
    };
    // The knights' two files among the five empty ones, for the rest 0 to 9.
    static const int knights[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                       {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    int n = number < 0 || number > 959 ? 518 : number;
    rank[2 * (n % 4) + 1] = 'B';
    n /= 4;
    rank[2 * (n % 4)] = 'B';
    n /= 4;
    place(n % 6, 'Q');
    n /= 6;
    // The farther knight first, so that the nearer one's index still counts the same files.
    place(knights[n][1], 'N');
    place(knights[n][0], 'N');
    place(0, 'R');
    place(0, 'K');
    place(0, 'R');
    char black[9];
    for (int f = 0; f < 9; ++f) black[f] = rank[f] ? static_cast<char>(rank[f] - 'A' + 'a') : '\0';
    std::snprintf(out, FEN_TEXT_SIZE, "%s/pppppppp/8/8/8/8/PPPPPPPP/%s w KQkq - 0 1", black, rank);
}

uint64_t squareKeys[64][16];
uint64_t whiteToMoveKey;
uint64_t blackToMoveKey;
uint64_t castlingKeys[16];
uint64_t enPassantKeys[8];
uint64_t pieceToggleKeys[64][16];
uint64_t sideToggleKey;

uint64_t computeHashKey(const Position& board, Side side) {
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

int materialBalance(const Position& board) {
    int balance = 0;
    for (int type = PAWN; type < KING; ++type)
        balance +=
            (popCount(board.pieceBB[type - 1]) - popCount(board.pieceBB[type - 1 + BLACK_OFFSET])) *
            captureValue[type];
    return balance;
}

void readEpdRecord(Position& board, const char* fileName, int n) {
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
