// Notation, EPD records and position set-up for the tester tools.
#include "tools/san.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "attacks/attacks.h"
#include "movegen/movegen.h"

namespace {

const char pieceLetters[] = " PNBRQK";

int promotionType(char c) {
    switch (c) {
        case 'N':
        case 'n':
            return KNIGHT;
        case 'B':
        case 'b':
            return BISHOP;
        case 'R':
        case 'r':
            return ROOK;
        case 'Q':
        case 'q':
            return QUEEN;
        default:
            return 0;
    }
}

int pieceTypeOfLetter(char c) {
    switch (c) {
        case 'N':
            return KNIGHT;
        case 'B':
            return BISHOP;
        case 'R':
            return ROOK;
        case 'Q':
            return QUEEN;
        case 'K':
            return KING;
        default:
            return 0;
    }
}

bool isFileChar(char c) {
    return c >= 'a' && c <= 'h';
}
bool isRankChar(char c) {
    return c >= '1' && c <= '8';
}
bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

bool isCapture(Move m) {
    return moveBy(m) != 0 || (moveBx(m) == PAWN && fileOf(moveX(m)) != fileOf(moveY(m)));
}

bool isCastling(Move m) {
    return moveBx(m) == KING && (moveX(m) == E1 || moveX(m) == E8) &&
           (moveY(m) - moveX(m) == 2 || moveX(m) - moveY(m) == 2);
}

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) ++i;
        const size_t begin = i;
        while (i < text.size() && !isSpace(text[i])) ++i;
        if (i > begin) words.push_back(text.substr(begin, i - begin));
    }
    return words;
}

bool isNumberWord(const std::string& word) {
    if (word.empty() || word.size() > 9) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    return true;
}

// Reads the placement into board[square] letters ('.' empty), checking its shape.
bool readPlacement(const std::string& placement, char squares[64], std::string& error) {
    for (int s = 0; s < 64; ++s) squares[s] = '.';
    int row = 0;  // 0 is rank 8
    int file = 0;
    for (char c : placement) {
        if (c == '/') {
            if (file != 8) {
                error =
                    "rank " + std::to_string(8 - row) + " has " + std::to_string(file) + " squares";
                return false;
            }
            if (++row > 7) {
                error = "placement has more than eight ranks";
                return false;
            }
            file = 0;
        } else if (c >= '1' && c <= '8') {
            file += c - '0';
        } else if (std::strchr("pnbrqkPNBRQK", c)) {
            if (file < 8) squares[8 * (7 - row) + file] = c;
            ++file;
        } else {
            error = std::string("unexpected character '") + c + "' in the placement";
            return false;
        }
        if (file > 8) {
            error = "rank " + std::to_string(8 - row) + " has more than eight squares";
            return false;
        }
    }
    if (row != 7 || file != 8) {
        error = row != 7 ? "placement has " + std::to_string(row + 1) + " ranks"
                         : "rank 1 has " + std::to_string(file) + " squares";
        return false;
    }
    return true;
}

// One king each, no pawn on the first or last rank, and no more pieces than promotions
// can make: the generator and the tools' move arrays are sized for such positions.
bool checkMaterial(const char squares[64], std::string& error) {
    for (int colour = 0; colour < 2; ++colour) {
        const char* letters = colour == 0 ? "PNBRQK" : "pnbrqk";
        int count[6] = {0, 0, 0, 0, 0, 0};
        for (int s = 0; s < 64; ++s) {
            const char* p = squares[s] == '.' ? nullptr : std::strchr(letters, squares[s]);
            if (!p) continue;
            ++count[p - letters];
            if (p == letters && (rankOf(s) == 0 || rankOf(s) == 7)) {
                error = "a pawn stands on " + squareText(s);
                return false;
            }
        }
        const char* name = colour == 0 ? "white" : "black";
        if (count[5] != 1) {
            error = std::string(name) + " has " + std::to_string(count[5]) + " kings";
            return false;
        }
        auto extra = [](int have, int start) { return have > start ? have - start : 0; };
        const int promoted =
            extra(count[1], 2) + extra(count[2], 2) + extra(count[3], 2) + extra(count[4], 1);
        if (count[0] > 8 || promoted > 8 - count[0]) {
            error = std::string(name) + " has more pieces than promotions can give";
            return false;
        }
    }
    return true;
}

int readSquare(const std::string& text) {
    if (text.size() != 2 || !isFileChar(text[0]) || !isRankChar(text[1])) return -1;
    return (text[0] - 'a') + 8 * (text[1] - '1');
}

}  // namespace

// ---------------------------------------------------------------------------
// Notation

std::string squareText(int s) {
    std::string text;
    text += static_cast<char>('a' + fileOf(s));
    text += static_cast<char>('1' + rankOf(s));
    return text;
}

std::string coordinateText(Move m) {
    std::string text = squareText(moveX(m)) + squareText(moveY(m));
    if (movePromotion(m)) text += " pnbrqk"[movePromotion(m)];
    return text;
}

std::string moveToSan(Board& board, Side side, Move m) {
    LegalMoves legal;
    generateLegalMoves(board, side, legal);
    if (!legal.contains(m)) return coordinateText(m);

    const int from = moveX(m), to = moveY(m), piece = moveBx(m);
    std::string san;
    if (isCastling(m)) {
        san = to > from ? "O-O" : "O-O-O";
    } else if (piece == PAWN) {
        if (isCapture(m)) {
            san += static_cast<char>('a' + fileOf(from));
            san += 'x';
        }
        san += squareText(to);
        if (movePromotion(m)) {
            san += '=';
            san += pieceLetters[movePromotion(m)];
        }
    } else {
        san += pieceLetters[piece];
        // Name the from-file, else the from-rank, else both, when another piece of the same
        // kind reaches the same square.
        bool rival = false, sameFile = false, sameRank = false;
        for (int i = 0; i < legal.count; ++i) {
            const Move other = legal.moves[i];
            if (other == m || moveBx(other) != piece || moveY(other) != to) continue;
            rival = true;
            if (fileOf(moveX(other)) == fileOf(from)) sameFile = true;
            if (rankOf(moveX(other)) == rankOf(from)) sameRank = true;
        }
        if (rival) {
            if (!sameFile) {
                san += static_cast<char>('a' + fileOf(from));
            } else if (!sameRank) {
                san += static_cast<char>('1' + rankOf(from));
            } else {
                san += squareText(from);
            }
        }
        if (isCapture(m)) san += 'x';
        san += squareText(to);
    }

    StateSnapshot snapshot(board);
    snapshot.save();
    makeMove(board, board.evalTable, m);
    const Side opponent = static_cast<Side>(-side);
    if (inCheck(board, opponent)) {
        LegalMoves replies;
        generateLegalMoves(board, opponent, replies);
        san += replies.count ? '+' : '#';
    }
    snapshot.restore();
    unmakeMove(board, m);
    return san;
}

Move sanToMove(Board& board, Side side, const std::string& text, std::string& error) {
    std::string s = text;
    while (!s.empty() && std::strchr("+#!?", s.back())) s.pop_back();
    if (s.empty()) {
        error = "\"" + text + "\" is not a move";
        return 0;
    }
    LegalMoves legal;
    generateLegalMoves(board, side, legal);

    int piece = PAWN, to = -1, fromFile = -1, fromRank = -1, promotion = 0;
    bool captureMark = false;
    bool castling = false;
    if (s == "O-O" || s == "0-0" || s == "O-O-O" || s == "0-0-0") {
        castling = true;
        piece = KING;
        const int king = side == WHITE ? E1 : E8;
        to = king + (s.size() == 5 ? -2 : 2);
        fromFile = fileOf(king);
        fromRank = rankOf(king);
    } else {
        size_t i = 0;
        if (pieceTypeOfLetter(s[0])) piece = pieceTypeOfLetter(s[i++]);
        size_t end = s.size();
        if (end > i && promotionType(s[end - 1])) {
            size_t k = end - 1;
            if (k > i && s[k - 1] == '=') --k;
            if (k > i && isRankChar(s[k - 1])) {
                promotion = promotionType(s[end - 1]);
                end = k;
            }
        }
        if (end < i + 2 || !isFileChar(s[end - 2]) || !isRankChar(s[end - 1])) {
            error = "\"" + text + "\" is not a move in algebraic notation";
            return 0;
        }
        to = (s[end - 2] - 'a') + 8 * (s[end - 1] - '1');
        size_t j = i;
        const size_t middleEnd = end - 2;
        if (j < middleEnd && isFileChar(s[j])) fromFile = s[j++] - 'a';
        if (j < middleEnd && isRankChar(s[j])) fromRank = s[j++] - '1';
        if (j < middleEnd && (s[j] == 'x' || s[j] == ':')) {
            captureMark = true;
            ++j;
        }
        if (j != middleEnd || (promotion && piece != PAWN)) {
            error = "\"" + text + "\" is not a move in algebraic notation";
            return 0;
        }
    }

    Move found = 0;
    int matches = 0;
    for (int k = 0; k < legal.count; ++k) {
        const Move m = legal.moves[k];
        if (moveBx(m) != piece || moveY(m) != to || movePromotion(m) != promotion) continue;
        if (fromFile >= 0 && fileOf(moveX(m)) != fromFile) continue;
        if (fromRank >= 0 && rankOf(moveX(m)) != fromRank) continue;
        if (captureMark && !isCapture(m)) continue;
        if (castling != isCastling(m)) continue;
        // A pawn named without its file only pushes: "d5" is never a capture.
        if (piece == PAWN && fromFile < 0 && isCapture(m)) continue;
        found = m;
        ++matches;
    }
    if (matches == 1) return found;
    error = "\"" + text + (matches ? "\" is ambiguous" : "\" matches no legal move");
    return 0;
}

// ---------------------------------------------------------------------------
// Positions and EPD records

bool parseFen(const std::string& text, PositionText& position, std::string& error) {
    const std::vector<std::string> words = splitWords(text);
    if (words.empty()) {
        error = "no position given";
        return false;
    }
    if (words.size() > 6) {
        error = "a FEN has at most six fields";
        return false;
    }
    for (size_t k = 4; k < words.size(); ++k) {
        if (!isNumberWord(words[k])) {
            error = "move counter \"" + words[k] + "\" is not a number";
            return false;
        }
    }
    position.placement = words[0];
    position.side = words.size() > 1 ? words[1] : "w";
    position.castling = words.size() > 2 ? words[2] : "KQkq";
    position.enPassant = words.size() > 3 ? words[3] : "-";
    return true;
}

bool parseEpdRecord(const std::string& line, EpdRecord& record, std::string& error) {
    record.operations.clear();
    size_t i = 0;
    std::string fields[4];
    for (std::string& field : fields) {
        while (i < line.size() && isSpace(line[i])) ++i;
        const size_t begin = i;
        while (i < line.size() && !isSpace(line[i])) ++i;
        field = line.substr(begin, i - begin);
        if (field.empty()) {
            error = "an EPD record needs placement, side, castling and en-passant fields";
            return false;
        }
    }
    record.position = {fields[0], fields[1], fields[2], fields[3]};

    // Some files keep the two FEN move counters before the operations.
    for (int counter = 0; counter < 2; ++counter) {
        size_t k = i;
        while (k < line.size() && isSpace(line[k])) ++k;
        const size_t begin = k;
        while (k < line.size() && !isSpace(line[k])) ++k;
        if (k == begin || !isNumberWord(line.substr(begin, k - begin))) break;
        i = k;
    }

    while (true) {
        while (i < line.size() && isSpace(line[i])) ++i;
        if (i >= line.size()) return true;
        EpdOperation operation;
        const size_t begin = i;
        while (i < line.size() &&
               (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_'))
            ++i;
        operation.opcode = line.substr(begin, i - begin);
        if (operation.opcode.empty() ||
            !std::isalpha(static_cast<unsigned char>(operation.opcode[0])) ||
            (i < line.size() && !isSpace(line[i]) && line[i] != ';')) {
            error = "bad operation at column " + std::to_string(begin + 1);
            return false;
        }
        while (true) {
            while (i < line.size() && isSpace(line[i])) ++i;
            if (i >= line.size()) break;
            if (line[i] == ';') {
                ++i;
                break;
            }
            if (line[i] == '"') {
                const size_t close = line.find('"', i + 1);
                if (close == std::string::npos) {
                    error = "unterminated string in operation " + operation.opcode;
                    return false;
                }
                operation.operands.push_back(line.substr(i + 1, close - i - 1));
                i = close + 1;
            } else {
                const size_t start = i;
                while (i < line.size() && !isSpace(line[i]) && line[i] != ';') ++i;
                operation.operands.push_back(line.substr(start, i - start));
            }
        }
        record.operations.push_back(operation);
    }
}

const EpdOperation* findOperation(const EpdRecord& record, const char* opcode) {
    for (const EpdOperation& operation : record.operations)
        if (operation.opcode == opcode) return &operation;
    return nullptr;
}

bool setupPosition(Board& board, const PositionText& position, std::string& error) {
    char squares[64];
    if (!readPlacement(position.placement, squares, error)) return false;
    if (position.side != "w" && position.side != "b") {
        error = "side to move \"" + position.side + "\" is neither w nor b";
        return false;
    }
    if (!checkMaterial(squares, error)) return false;

    if (position.castling != "-") {
        int rights = 0;
        for (char c : position.castling) {
            const char* p = std::strchr("KQkq", c);
            const int bit = p ? 1 << (p - "KQkq") : 0;
            if (!bit || (rights & bit)) {
                error = "bad castling field \"" + position.castling + "\"";
                return false;
            }
            rights |= bit;
        }
    }

    const Side side = position.side == "w" ? WHITE : BLACK;
    if (position.enPassant != "-") {
        const int ep = readSquare(position.enPassant);
        // The pawn that just stepped twice stands in front of the square, which is empty
        // together with the square the pawn came from.
        const int pawn = side == WHITE ? ep - 8 : ep + 8;
        const int origin = side == WHITE ? ep + 8 : ep - 8;
        const char mover = side == WHITE ? 'p' : 'P';
        if (ep < 0 || rankOf(ep) != (side == WHITE ? 5 : 2) || squares[pawn] != mover ||
            squares[ep] != '.' || squares[origin] != '.') {
            error = "en-passant field \"" + position.enPassant + "\" does not follow a double step";
            return false;
        }
    }

    // The engine's reader keeps the rights the field names and the placement allows, and
    // the en-passant square when a capture onto it is possible.
    const std::string fen = position.placement + " " + position.side + " " + position.castling +
                            " " + position.enPassant;
    setupFromFen(board, fen.c_str());
    if (inCheck(board, static_cast<Side>(-side))) {
        error = std::string(side == WHITE ? "black" : "white") +
                " is in check with the other side to move";
        return false;
    }
    // No move gives more than a double check, and the evasion generator knows no more.
    const int checkers = countCheckers(board, side);
    if (checkers > 2) {
        error = std::string(side == WHITE ? "white" : "black") + " is in check from " +
                std::to_string(checkers) + " pieces";
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Tool plumbing

double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool parseNumber(const char* text, int64_t low, int64_t high, int64_t& value) {
    if (!text || !*text || std::strlen(text) > 18) return false;
    int64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
    }
    if (v < low || v > high) return false;
    value = v;
    return true;
}

bool readLines(const std::string& fileName, std::vector<std::string>& lines) {
    std::ifstream in(fileName);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return !in.bad();
}

bool isRecordLine(const std::string& line) {
    for (char c : line) {
        if (isSpace(c)) continue;
        return c != '#';
    }
    return false;
}
