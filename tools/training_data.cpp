// Training records: a position in 32 bytes with its score, its game's result and its ply, and
// the one-line text form of the same.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/tools.h"

namespace {

// Indexed by piece code: 1 gives 'P', 7 gives 'p', 12 gives 'k'. The blank at 0 only fills the
// place of a code no occupied square may have.
const char FEN_LETTERS[] = " PNBRQKpnbrqk";

// Shifts put the low byte first whatever the machine's own byte order: 0x1234 in two bytes is
// stored as 34 12.
void putLittle(uint8_t* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}
// Each byte is widened before the shift, since the top byte of an eight-byte value moves up by 56
// bits, more than an int holds.
uint64_t getLittle(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint64_t(in[i]) << (8 * i);
    return value;
}

// The FEN's move number for a ply of the game.
int fullmoveOfPly(int ply) {
    // Two plies share a number: 0 and 1 give move 1, 2 and 3 give move 2. The side to move tells
    // them apart when the text is parsed.
    return ply / 2 + 1;
}

const char* resultText(int result) {
    return result == RESULT_WHITE_WINS ? "1.0" : result == RESULT_DRAW ? "0.5" : "0.0";
}

std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

void encodeTrainingRecord(const Position& board, const TrainingFields& fields,
                          uint8_t (&out)[TRAINING_RECORD_SIZE]) {
    // The piece codes are ORed in below, so their bytes must start at 0. This also sets byte 31,
    // which the decoder refuses unless it is 0.
    std::memset(out, 0, sizeof out);
    putLittle(out, board.occupied, 8);
    Bitboard rest = board.occupied;
    // n counts pieces, not squares. Piece 5 goes to the high nibble of byte 10 (8 + 5 / 2), and
    // the bound of 32 keeps the codes out of the score at byte 24.
    for (int n = 0; rest != 0 && n < 32; ++n) {
        const int code = board.pieceCodeAt(popLowest(rest));
        out[8 + n / 2] |= static_cast<uint8_t>(n % 2 == 0 ? code : code << 4);
    }
    // Held to the 16-bit range, as a plain cast would wrap: 40000 is stored as 32767, not as
    // -25536.
    const int score = fields.score < INT16_MIN   ? INT16_MIN
                      : fields.score > INT16_MAX ? INT16_MAX
                                                 : fields.score;
    putLittle(out + 24, static_cast<uint16_t>(static_cast<int16_t>(score)), 2);
    out[26] = static_cast<uint8_t>(fields.result);
    out[27] = board.sideToMove == WHITE ? 0 : 1;
    putLittle(out + 28, static_cast<uint16_t>(fields.ply), 2);
    out[30] = static_cast<uint8_t>(board.halfmoveClock > 255 ? 255 : board.halfmoveClock);
}

// The cast to int16_t brings the sign back: bytes FF FF read as -1, not 65535.
TrainingFields trainingFields(const uint8_t* record) {
    return {static_cast<int16_t>(getLittle(record + 24, 2)), record[26],
            static_cast<int>(getLittle(record + 28, 2))};
}

bool decodeTrainingRecord(const uint8_t* record, Position& board, TrainingFields& fields,
                          std::string& error) {
    const Bitboard occupied = getLittle(record, 8);
    // Checked before the codes are read: a 33rd piece would take its code from byte 24, which
    // belongs to the score.
    if (popCount(occupied) > 32) {
        error = "more than 32 pieces";
        return false;
    }
    char squares[64];
    std::memset(squares, 0, sizeof squares);
    Bitboard rest = occupied;
    for (int n = 0; rest != 0; ++n) {
        const int code = (record[8 + n / 2] >> (n % 2 == 0 ? 0 : 4)) & 15;
        // A nibble can hold 0 to 15, but only 1 to 12 have a letter in the table.
        if (code < 1 || code > 12) {
            error = "piece code " + std::to_string(code) + " on an occupied square";
            return false;
        }
        squares[popLowest(rest)] = FEN_LETTERS[code];
    }
    if (record[26] > RESULT_WHITE_WINS) {
        error = "result " + std::to_string(record[26]);
        return false;
    }
    if (record[31] != 0) {
        error = "reserved byte " + std::to_string(record[31]);
        return false;
    }
    if (record[27] > 1) {
        error = "side to move " + std::to_string(record[27]);
        return false;
    }
    // The position goes through the one FEN reader, which refuses what cannot be searched.
    std::string fen;
    // A FEN begins with rank 8 while the squares count from a1, so the ranks run downwards. A lone
    // white king on e1 makes the last rank "4K3".
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = squares[rank * 8 + file];
            if (c == 0) {
                ++empty;
                continue;
            }
            if (empty > 0) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += c;
        }
        // Writes the empty squares that run up to the h-file, which no piece has closed.
        if (empty > 0) fen += static_cast<char>('0' + empty);
        if (rank > 0) fen += '/';
    }
    const int ply = static_cast<int>(getLittle(record + 28, 2));
    fen += record[27] == 0 ? " w - - " : " b - - ";
    fen += std::to_string(record[30]) + " " + std::to_string(fullmoveOfPly(ply));
    // The fields are set only after the position is accepted, so a refused record changes neither
    // output.
    if (!setupPosition(board, fen, error)) return false;
    fields = trainingFields(record);
    return true;
}

std::string trainingRecordText(const Position& board, const TrainingFields& fields) {
    // Only what a record keeps: no castling rights, no en-passant square.
    Position kept = board;
    kept.castleFlags = 0;
    kept.epSquare = 0;
    kept.fullmoveNumber = static_cast<uint16_t>(fullmoveOfPly(fields.ply));
    // The same limit as in the encoder, so the text shows the clock a record would hold.
    if (kept.halfmoveClock > 255) kept.halfmoveClock = 255;
    char fen[FEN_TEXT_SIZE];
    writeFen(kept, fen);
    return std::string(fen) + " | " + std::to_string(fields.score) + " | " +
           resultText(fields.result);
}

bool parseTrainingText(const std::string& line, Position& board, TrainingFields& fields,
                       std::string& error) {
    const size_t bar1 = line.find('|');
    // A missing first bar carries npos over to bar2, so the test below catches both cases.
    const size_t bar2 = bar1 == std::string::npos ? bar1 : line.find('|', bar1 + 1);
    if (bar2 == std::string::npos || line.find('|', bar2 + 1) != std::string::npos) {
        error = "not \"FEN | score | result\"";
        return false;
    }
    const std::string fen = trim(line.substr(0, bar1));
    const std::string scoreText = trim(line.substr(bar1 + 1, bar2 - bar1 - 1));
    const std::string result = trim(line.substr(bar2 + 1));
    const bool negative = !scoreText.empty() && scoreText[0] == '-';
    int64_t magnitude = 0;
    // The sign is split off because the two limits differ: "-32768" is accepted, "32768" is
    // refused.
    if (!parseNumber(scoreText.c_str() + (negative ? 1 : 0), 0, negative ? -INT16_MIN : INT16_MAX,
                     magnitude)) {
        error = "score \"" + scoreText + "\" is no whole number within 16 bits";
        return false;
    }
    TrainingFields read = {static_cast<int>(negative ? -magnitude : magnitude), 0, 0};
    if (result == "1.0")
        read.result = RESULT_WHITE_WINS;
    else if (result == "0.5")
        read.result = RESULT_DRAW;
    else if (result == "0.0")
        read.result = RESULT_BLACK_WINS;
    else {
        error = "result \"" + result + "\" is not 1.0, 0.5 or 0.0";
        return false;
    }
    // Parsed into a local position, so that a check failing after the set-up still leaves the
    // caller's board as it was.
    Position parsed;
    if (!setupPosition(parsed, fen, error)) return false;
    // The ply comes back from the move number and the side to move.
    const int ply = (parsed.fullmoveNumber - 1) * 2 + (parsed.sideToMove == BLACK ? 1 : 0);
    // Move 3 with black to move gives ply 5. The highest that fits a record's 16 bits is move
    // 32768 with black to move, ply 65535.
    if (ply > UINT16_MAX) {
        error = "move number " + std::to_string(parsed.fullmoveNumber) + " too high";
        return false;
    }
    if (popCount(parsed.occupied) > 32) {
        error = "more than 32 pieces";
        return false;
    }
    read.ply = ply;
    board = parsed;
    fields = read;
    return true;
}
