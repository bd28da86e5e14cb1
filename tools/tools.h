// What the tester tools share, in three parts: standard algebraic notation both ways
// (san.cpp), FEN and EPD records with a position set-up that checks them (epd_record.cpp),
// and the plumbing of a command-line tool (plumbing.cpp). Coordinate text is the front
// ends' (frontend/frontend.h).
//
// Key operations: moveToSan, sanToMove, parseEpdRecord, setupPosition, parseNumber.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"

// ---------------------------------------------------------------------------
// Notation

// "e4", "Nbd7", "R1a3", "Qa1b2", "exd5", "e8=Q", "exf8=N+", "O-O-O", "Rd8#".
// A move that is not legal for side comes back in coordinate form (e2e4, e7e8q).
std::string moveToSan(Board& board, Side side, Move m);

// The legal move of side that san names, or 0 with error set. Accepts "+", "#", "!" and
// "?" suffixes, castling with O or 0, promotions with or without "=", and a missing "x".
Move sanToMove(Board& board, Side side, const std::string& san, std::string& error);

// "e4": the name of a square.
std::string squareText(int s);

// ---------------------------------------------------------------------------
// Positions and EPD records

// The four position fields of a FEN or EPD line, as text.
struct PositionText {
    std::string placement;
    std::string side;       // "w" or "b"
    std::string castling;   // "KQkq" subset or "-"
    std::string enPassant;  // square or "-"
};

struct EpdOperation {
    std::string opcode;
    std::vector<std::string> operands;  // quotes removed
};

struct EpdRecord {
    PositionText position;
    std::vector<EpdOperation> operations;
};

// FEN text of one to six fields; missing side is white, missing castling field means the
// rights the placement allows, missing en-passant field none. Counters are checked, not used.
bool parseFen(const std::string& text, PositionText& position, std::string& error);
// An EPD line: four position fields, optional FEN counters, then "opcode operands;" items.
bool parseEpdRecord(const std::string& line, EpdRecord& record, std::string& error);
// The first operation with that opcode, or nullptr.
const EpdOperation* findOperation(const EpdRecord& record, const char* opcode);

// Checks the position (ranks, one king each, no pawn on a back rank, plausible material,
// the side not to move not in check, at most a double check, an en-passant square behind a
// pawn that just made its double step) and sets it with the engine's set-up, which reads
// the castling and en-passant fields as well. On failure error says why, and the Board,
// which may hold the refused position, must be set up again before any use.
bool setupPosition(Board& board, const PositionText& position, std::string& error);

// Whether the line holds an EPD record (not blank, not a "#" comment).
bool isRecordLine(const std::string& line);

// ---------------------------------------------------------------------------
// Tool plumbing

// Seconds on a monotonic clock.
double nowSeconds();

// A whole decimal number in [low, high]; false for anything else.
bool parseNumber(const char* text, int64_t low, int64_t high, int64_t& value);

// Reads every line of a text file (line ends and a trailing CR removed).
bool readLines(const std::string& fileName, std::vector<std::string>& lines);
