// EPD records for the tools, and their positions set up by the engine's strict FEN reading.
#include <cctype>

#include "tools/tools.h"

namespace {

// Splits an EPD line into its four position fields and a list of operations, and sets up boards
// from FEN text. parseEpdRecord walks the line with one index and checks only its shape; whether
// the position holds is decided in setupPosition, and the operands are left to the callers.
// Failures return false with a reason in error.
bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// The limit of 9 digits keeps longer digit strings from passing as move counters.
bool isNumberWord(const std::string& word) {
    if (word.empty() || word.size() > 9) return false;
    for (char c : word)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool parseEpdRecord(const std::string& line, EpdRecord& record, std::string& error) {
    // Drops operations left from an earlier use of the same record.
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
        // Looks ahead with k and moves i only past a number, so "0 1 bm e4;" continues at bm and
        // "bm e4;" loses nothing.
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
        // The opcode must start with a letter and end at a blank, a semicolon or the line's end:
        // "bm+" is refused.
        if (operation.opcode.empty() ||
            !std::isalpha(static_cast<unsigned char>(operation.opcode[0])) ||
            (i < line.size() && !isSpace(line[i]) && line[i] != ';')) {
            error = "bad operation at column " + std::to_string(begin + 1);
            return false;
        }
        while (true) {
            while (i < line.size() && isSpace(line[i])) ++i;
            // The last operation may lack its semicolon.
            if (i >= line.size()) break;
            if (line[i] == ';') {
                ++i;
                break;
            }
            if (line[i] == '"') {
                // Blanks and semicolons inside quotes belong to the operand: "a;b" is one. There
                // is no escape for a quote.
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

// The first match wins when an opcode is repeated. The pointer is valid only while the record's
// operations stay unchanged.
const EpdOperation* findOperation(const EpdRecord& record, const char* opcode) {
    for (const EpdOperation& operation : record.operations)
        if (operation.opcode == opcode) return &operation;
    return nullptr;
}

bool setupPosition(Position& board, const std::string& fen, std::string& error, bool chess960) {
    char fault[FEN_FAULT_SIZE];
    if (setupFromFen(board, fen.c_str(), FEN_STRICT | (chess960 ? FEN_CHESS960 : 0), fault))
        return true;
    error = fault;
    return false;
}

// Blank lines and lines whose first visible character is # are not records.
bool isRecordLine(const std::string& line) {
    for (char c : line) {
        if (isSpace(c)) continue;
        return c != '#';
    }
    return false;
}
