// The protocol engine (xboard): program entry, the clock, the command interpreter, move
// notation and the game loop, over the front ends' shared input reader, move entry and game
// record (frontend/).
//
// Key operations: kestravaMain, gameLoop, thinkAndPlay, ponder, interpretCommands, handleCommand,
// chooseDepth, printMove, printCoordinateMove, announceMove.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "../board/board.h"
#include "../frontend/frontend.h"
#include "../search/search.h"

// ---------------------------------------------------------------------------
// Protocol settings and driver state

extern int32_t searchDepth;  // deepest iteration: "sd", or the default 9
extern uint8_t fixedDepth;   // "sd" was given: searchDepth whatever the clock says
extern int32_t timeLeft;     // the engine's clock in centiseconds ("time")
extern uint8_t analyzeMode;  // "analyze" sets it, "exit" clears it
extern uint8_t xboardMode;   // "xboard" was received: moves are announced as "move e7e5"
extern uint8_t ponderMode;   // "hard": the engine thinks on the opponent's time; "easy" ends it
extern Move hintMove;        // the reply the engine expects to its last move, 0 when none
// The sides the engine plays; both 0 in force mode.
extern int engineWhite;
extern int engineBlack;
extern int32_t lastScore;  // score of the engine's last search, from its side's view

// The time control, from "level", "time", "otim" and "st".
struct ClockSettings {
    bool inUse;            // a clock command was received: searches are timed
    int movesPerControl;   // moves in each time control, 0 for the whole game
    int64_t incrementMs;   // added to the clock after each move
    int64_t baseMs;        // time for each control
    int64_t moveTimeMs;    // "st": the same time for every move, 0 when not set
    int32_t opponentTime;  // "otim", centiseconds
};
extern ClockSettings clockSettings;

// Deepest iteration of the engine's next search: searchDepth when fixed ("sd"); with a
// clock in play and no "sd", 99 (the budget decides); else from timeLeft (120000 -> 12,
// 24000 -> 11, 14000 -> 10, less -> searchDepth), held to 1 .. 99.
int chooseDepth();

// ---------------------------------------------------------------------------
// Notation

// Short form for thinking lines (e4, Nf3, e4xd5, d6ep, e8Q), followed by a blank.
void printMove(Move m);
// Coordinate form for the protocol (e7e5, e7e8Q); the move 0 is a fatal error.
void printCoordinateMove(Move m);
// The engine's own move: "move e7e8q" once "xboard" was received, else "1. ... e7e8Q".
void announceMove(Move m);

// ---------------------------------------------------------------------------
// Interpreter and game

// The command word of a line, its first run of non-blank characters, copied into word;
// returns where the rest of the line begins.
const char* commandWord(const char* line, char (&word)[LINE_PIECE + 1]);
// Handles one command line (NUL-terminated, a line end allowed at its end). True when the
// engine is to move now: after "go", or after a move that gives its side the move.
bool handleCommand(SearchThread& t, const char* line);
// The prompt "> " that follows the banner has no line end: the first output after it starts
// a line of its own. endPromptLine ends the prompt's line once; nextInputLine takes the next
// input line (false when the input has ended) and ends the prompt's line first.
void endPromptLine();
bool nextInputLine(char (&line)[LINE_PIECE + 1]);
// Reads and handles lines until the engine is to move or analysis begins; false when the
// input has ended.
bool interpretCommands(SearchThread& t);
// Runs the game from the initial position or EPD record n of fileName (n = 0: none).
void gameLoop(SearchThread& t, int n, const char* fileName);
// The engine's half-move: search within the clock, announce and play the move found.
// Returns the reply the engine expects (for pondering), 0 when the game is over or none is
// known.
Move thinkAndPlay(SearchThread& t);
// Thinks on the opponent's time on the position after the expected reply, until the
// opponent moves. A hit plays the answer found meanwhile and returns the next expected
// reply; a miss (or any other command) leaves the lines to the interpreter and returns 0.
Move ponder(SearchThread& t, Move expected);
// The answer to "hint": "Hint: " and hintMove, nothing when there is none.
void printHint();
void resetCounters(SearchThread& t);

// The whole program: console set-up, tables, banner, game, statistics. Returns the status.
int kestravaMain(int argc, char** argv);
