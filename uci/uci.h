// The UCI front end: the Universal Chess Interface over the engine's one Position, for the GUIs,
// match programs and bridges that speak it. Lines come through the front ends' input reader,
// moves are written in their coordinate form, and "go" runs the one search.
//
// Key operations: uciMain, uciLoop, handleUciLine, readGoRequest, runGo, nextWord.
//
//   uci                    id name, id author, the options, uciok
//   isready                readyok, at once even while a search runs
//   ucinewgame             a new game: empty transposition table, no killers
//   position startpos|fen FEN [moves e2e4 e1g1 e7e8q ...]
//   go [depth N] [nodes N] [mate N] [movetime MS] [wtime MS] [btime MS] [winc MS]
//      [binc MS] [movestogo N] [infinite] [ponder] info lines, then bestmove M [ponder M]
//   ponderhit              the pondered move came: the search goes on within its limits
//   stop                   bestmove now
//   setoption name NAME [value V]   an option of the "uci" answer (the front ends' table);
//                                   with OwnBook a book move is played without a search
//   debug on|off           taken, nothing more     quit    ends at once
#pragma once

#include "../board/board.h"
#include "../search/search.h"

// The longest line taken whole, line end included ("position" after a long game); a longer
// one comes in pieces, each read as a line.
constexpr int UCI_LINE = 16383;

// ---------------------------------------------------------------------------
// Words of a line

// A blank-separated word inside a line, not NUL-terminated; length 0 at the line's end.
struct Word {
    const char* text;
    int length;

    bool is(const char* literal) const;
    bool empty() const { return length == 0; }
};
// The next word at or after p; p moves past it.
Word nextWord(const char*& p);

// Writes "info string " and the text, then the word when it is not empty: how the front end
// tells the GUI why it ignored something.
void reportIgnored(const char* text, Word word = {"", 0});

// ---------------------------------------------------------------------------
// Searching

// What a "go" line asks for.
struct GoRequest {
    SearchLimits limits;
    // "infinite": no limit at all, and no bestmove before "stop" even when the search ends.
    bool infinite;
    // depth, nodes or mate was given: the search ends by itself, so the end of the input
    // does not stop it (it stops every other search: the GUI is gone).
    bool bounded;
    // "mate N": the search stops once it finds a mate in N moves or fewer; 0 without.
    int mateMoves;
    // "ponder": the search thinks on the opponent's time until "ponderhit" (from which on
    // the limits apply, the clock starting then) or "stop"; no bestmove before either.
    bool ponder;
};

// Reads the words after "go" for side to move; the lines are multiPvLines. Without depth the
// ceiling is MAX_PLY - 1; mate N searches at most 2N plies; movetime, or the mover's clock (wtime
// or btime, winc or binc, movestogo), plans the time. A word it cannot use is reported and skipped.
GoRequest readGoRequest(const char* words, Side side);

// Searches the position for a "go" line, writing an info line per finished iteration and
// then the bestmove, 0000 when there is no legal move. While it searches it answers
// "isready", stops on "stop" and "quit", and leaves every other line waiting in order.
// False when "quit" came.
bool runGo(SearchThread& t, const char* words);

// Lines "isready" already answered while a search ran; handleUciLine passes over as many
// before it answers again.
extern int readyAnswered;

// ---------------------------------------------------------------------------
// Session

// Handles one line; false after "quit".
bool handleUciLine(SearchThread& t, const char* line);
// Sets up the start position and handles lines until "quit" or the end of the input.
void uciLoop(SearchThread& t);
// The whole program: console, tables, the Position, the session. Returns the exit status.
int uciMain(int argc, char** argv);
