// Protocol and driver: program entry, the command interpreter, move entry, move notation
// and the game loop.
//
// Key operations: kestravaMain, gameLoop, thinkAndPlay, interpretCommands, buildMove,
// validateMove, printMove, printCoordinateMove.
#pragma once

#include <cstdint>
#include <cstdio>

#include "../board/board.h"

// ---------------------------------------------------------------------------
// Driver state shared by the interpreter and the game loop

extern uint8_t analyzeMode;  // "analyze" sets it, "exit" clears it: searches play nothing
extern uint8_t whiteSeen;    // "white" was given; "go" is honoured only then
extern int engineWhite;      // the engine plays white
extern int engineBlack;      // the engine plays black
extern int32_t lastScore;    // score of the search in the current half-move

// Where the interpreter reads its lines; standard input unless a harness changes it.
extern std::FILE* commandInput;

// ---------------------------------------------------------------------------
// Notation

// Short form for thinking lines (e4, Nf3, e4xd5, d6ep, e8Q), followed by a blank.
void printMove(Move m);
// Coordinate form for the protocol (e7e5, e7e8Q); the move 0 is a fatal error.
void printCoordinateMove(Move m);

// ---------------------------------------------------------------------------
// Move entry

// The Move for side's piece going from one square to another, 0 when there is none.
// promotion is the piece a pawn reaching the last rank becomes (QUEEN by default).
Move buildMove(const Board& board, int from, int to, Side side, int promotion = QUEEN);
// Whether side may play m now.
bool validateMove(Board& board, Move m, Side side);

// ---------------------------------------------------------------------------
// Interpreter and game

// Reads and handles protocol lines until a move is played, a search ran, or input ends.
void interpretCommands(Board& board);
// Runs the game from the initial position or EPD record n of fileName (n = 0: none).
void gameLoop(Board& board, int n, const char* fileName);
// The engine's half-move: search, announce and play the first move of the line.
void thinkAndPlay(Board& board);
void resetCounters();

// The whole program: console set-up, tables, banner, game, statistics. Returns the status.
int kestravaMain(int argc, char** argv);
