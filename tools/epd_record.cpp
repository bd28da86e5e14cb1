// FEN and EPD records for the tools, and position set-up that checks a position before the
// engine's reader sets it.
#include <cctype>
#include <cstring>

#include "attacks/attacks.h"
#include "tools/tools.h"

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t';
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
    if (text.size() != 2 || text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8')
        return -1;
    return (text[0] - 'a') + 8 * (text[1] - '1');
}

}  // namespace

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

bool setupPosition(Position& board, const PositionText& position, std::string& error) {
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

bool isRecordLine(const std::string& line) {
    for (char c : line) {
        if (isSpace(c)) continue;
        return c != '#';
    }
    return false;
}
