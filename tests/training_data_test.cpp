// Training records: the 32-byte layout, the way back to the position, the text form, and
// the records that are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support.h"
#include "tools/tools.h"

namespace {

struct Round {
    const char* fen;  // castling and en passant "-": a record keeps neither
    TrainingFields fields;
};

const Round rounds[] = {
    // All 32 pieces, the game's first position.
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1", {23, RESULT_DRAW, 0}},
    // Kings only, black to move, a late ply.
    {"8/8/4k3/8/8/3K4/8/8 b - - 37 60", {0, RESULT_DRAW, 119}},
    // Promoted pieces, scores at both ends of 16 bits.
    {"Q7/1Q6/2Q5/8/7k/6q1/7q/K7 b - - 5 40", {-32768, RESULT_BLACK_WINS, 79}},
    {"4k3/8/8/8/8/8/8/R3K2R w - - 99 71", {32767, RESULT_WHITE_WINS, 140}},
};

TEST(TrainingRecord, RoundTripsThroughBytesAndText) {
    initTables();
    for (const Round& r : rounds) {
        Position board;
        std::string error;
        ASSERT_TRUE(setupPosition(board, r.fen, error)) << r.fen << ": " << error;
        uint8_t bytes[TRAINING_RECORD_SIZE];
        encodeTrainingRecord(board, r.fields, bytes);
        Position back;
        TrainingFields fields;
        ASSERT_TRUE(decodeTrainingRecord(bytes, back, fields, error)) << r.fen << ": " << error;
        const std::string text = trainingRecordText(back, fields);
        const char* result = r.fields.result == RESULT_WHITE_WINS ? "1.0"
                             : r.fields.result == RESULT_DRAW     ? "0.5"
                                                                  : "0.0";
        EXPECT_EQ(text,
                  std::string(r.fen) + " | " + std::to_string(r.fields.score) + " | " + result);
        EXPECT_EQ(fields.ply, r.fields.ply) << r.fen;
        EXPECT_EQ(back.hashKey, computeHashKey(board, board.sideToMove)) << r.fen;

        Position parsed;
        TrainingFields parsedFields;
        ASSERT_TRUE(parseTrainingText(text, parsed, parsedFields, error)) << text << ": " << error;
        uint8_t again[TRAINING_RECORD_SIZE];
        encodeTrainingRecord(parsed, parsedFields, again);
        EXPECT_EQ(std::memcmp(bytes, again, sizeof bytes), 0) << text;
    }
}

// The layout byte by byte, for what a round trip cannot see: two faults that undo each other.
TEST(TrainingRecord, LaysOutTheFieldsLittleEndian) {
    initTables();
    Position board;
    std::string error;
    // White king e1 (4), white pawn e2 (12), black knight f6 (45), black king e8 (60).
    ASSERT_TRUE(setupPosition(board, "4k3/8/5n2/8/8/8/4P3/4K3 b - - 300 1", error)) << error;
    uint8_t bytes[TRAINING_RECORD_SIZE];
    encodeTrainingRecord(board, {-2, RESULT_WHITE_WINS, 0x1234}, bytes);
    const uint8_t expected[TRAINING_RECORD_SIZE] = {
        0x10, 0x10, 0, 0, 0,    0x20, 0,   0x10,  // occupancy: 4, 12, 45, 60
        0x16, 0xC8, 0, 0, 0,    0,    0,   0,     // K P, n k
        0,    0,    0, 0, 0,    0,    0,   0,     //
        0xFE, 0xFF, 2, 1, 0x34, 0x12, 255, 0};    // -2, white won, black, ply, clock held
    for (int i = 0; i < TRAINING_RECORD_SIZE; ++i) EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
}

TEST(TrainingRecord, RefusesWhatNamesNoPosition) {
    initTables();
    Position board;
    std::string error;
    ASSERT_TRUE(setupPosition(board, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", error)) << error;
    uint8_t good[TRAINING_RECORD_SIZE];
    encodeTrainingRecord(board, {10, RESULT_DRAW, 4}, good);
    struct Case {
        int offset;
        uint8_t value;
        const char* reason;
    };
    const Case cases[] = {
        {8, 0x06, "piece code 0"},         // the pawn's nibble emptied
        {8, 0x0D, "piece code 13"},        //
        {0, 0xFF, "piece code 0"},         // squares without a nibble
        {8, 0x12, "white has 0 kings"},    // the white king made a knight
        {26, 3, "result 3"},               //
        {27, 2, "side to move 2"},         //
        {31, 1, "reserved byte 1"},        //
        {8, 0x61, "a pawn stands on e1"},  // the king and the pawn swapped
    };
    for (const Case& c : cases) {
        uint8_t bad[TRAINING_RECORD_SIZE];
        std::memcpy(bad, good, sizeof bad);
        bad[c.offset] = c.value;
        TrainingFields fields;
        error.clear();
        EXPECT_FALSE(decodeTrainingRecord(bad, board, fields, error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.reason << ": " << error;
    }
    uint8_t crowded[TRAINING_RECORD_SIZE] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    TrainingFields fields;
    EXPECT_FALSE(decodeTrainingRecord(crowded, board, fields, error));
    EXPECT_NE(error.find("more than 32"), std::string::npos) << error;
}

TEST(TrainingRecord, ReadsTheTextFormAndRefusesBadLines) {
    initTables();
    Position board;
    TrainingFields fields;
    std::string error;
    ASSERT_TRUE(parseTrainingText(
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b - - 0 1 | 23 | 0.5", board, fields, error))
        << error;
    EXPECT_EQ(fields.score, 23);
    EXPECT_EQ(fields.result, RESULT_DRAW);
    EXPECT_EQ(fields.ply, 1);
    EXPECT_EQ(board.sideToMove, BLACK);
    struct Case {
        const char* line;
        const char* reason;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 | 5", "not \"FEN | score | result\""},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 | 5 | 0.5 | 1", "not \"FEN | score | result\""},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 | x | 0.5", "score \"x\""},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 | 40000 | 0.5", "score \"40000\""},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 | 5 | 1", "result \"1\""},
        {"4k3/8/8/8/8/8/8/4K3 x - - 0 1 | 5 | 0.5", "side"},
        {"4k3/8/8/8/8/8/8/8 w - - 0 1 | 5 | 0.5", "king"},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_FALSE(parseTrainingText(c.line, board, fields, error)) << c.line;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << ": " << error;
    }
}

}  // namespace
