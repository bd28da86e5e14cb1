// Endgame tables: the Gaviota tables, read through Debian's probing library (libgaviotatb)
// when the engine was built with it. The tables give, for a position of few pieces and no
// castling rights, whether the side to move wins, draws or loses with best play, and in how
// many plies the mate comes.
//
// Key operations: tablebasesBuiltIn, setTablebases, tablebasePieces, tablebaseCandidate,
// probeWinDrawLoss, probeDistanceToMate, tableFileFault.
//
// The library keeps one set of tables for the whole process, so this unit does too: it is
// set between searches (setTablebases) and only read while threads search. The library's
// probes take its own mutex around the cache and the files, so several search threads may
// probe at once; they then wait for each other there.
#pragma once

#include <string>
#include <vector>

#include "../board/board.h"

// Whether this build reads tables at all: the library was there when it was built.
bool tablebasesBuiltIn();

// What a setting of the tables found.
struct TablebaseSetting {
    int pieces;  // the most pieces (kings included) of a table in use; 0: no tables in use
    int files;   // table files in use
    // One line for each directory (or file) that is not used, and why; the last ends with
    // "playing without tables" when none is in use. Empty when all went well.
    std::vector<std::string> problems;
};

// Takes the tables from paths, a list of directories separated by ';' or ':' (blanks around
// each are dropped; an empty list ends the use of tables), with a cache of cacheMb MiB for
// the blocks read from them. A directory that cannot be read, holds no tables, or holds a
// file that is cut short or is no table is left out whole (the library would fail on the
// file in the middle of a search). Only between searches.
TablebaseSetting setTablebases(const std::string& paths, int cacheMb);

// The most pieces of a position the tables in use answer for; 0 while none are.
int tablebasePieces();

// Whether pieces tables answer for board: no more pieces than that, and no castling right.
inline bool tablebaseCandidate(const Position& board, int pieces) {
    return popCount(board.occupied) <= pieces && board.castleFlags == 0;
}

// Results for the side to move.
enum : int { TABLE_UNKNOWN = -2, TABLE_LOSS = -1, TABLE_DRAW = 0, TABLE_WIN = 1 };

// Win, draw or loss for side to move in board; TABLE_UNKNOWN when the tables cannot tell.
// A soft probe (hard false) answers only from the blocks already in the cache; a hard one
// reads the file when it must.
int probeWinDrawLoss(const Position& board, Side side, bool hard);
// The result for side to move and the plies to the mate (0 for a draw, and when side is
// mated now), reading the files when it must; false when the tables cannot tell.
bool probeDistanceToMate(const Position& board, Side side, int& result, int& plies);

// What is wrong with the table file at path, or "" when its block index (at its head: the
// offset of the first block, then where each block starts, the last entry being the file's
// length) is whole: missing, empty, cut short or no table.
std::string tableFileFault(const std::string& path);
