// The command interpreter: the engine's side of the xboard protocol. It reads lines during
// the opponent's half-moves and returns when a move is played, a search ran, or input ends.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../movegen/movegen.h"
#include "../search/search.h"
#include "driver.h"

std::FILE* commandInput = stdin;

namespace {

constexpr int ANALYZE_DEPTH = 32;
constexpr int MAX_SETBOARD_FIELDS = 10;

bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

const char* skipBlanks(const char* p) {
    while (*p && isBlank(*p)) ++p;
    return p;
}

// Reads a decimal integer at p as formatted input would (blanks, sign, digits) and moves p
// past it. False when no number is there. A value outside lo..hi, however large, is held at
// the nearer end.
bool readNumber(const char*& p, int lo, int hi, int& value) {
    char* end = nullptr;
    const long long v = std::strtoll(p, &end, 10);
    if (end == p) return false;
    p = end;
    value = v < lo ? lo : v > hi ? hi : static_cast<int>(v);
    return true;
}

int promotionPiece(char c) {
    switch (c) {
        case 'q':
        case 'Q':
            return QUEEN;
        case 'r':
        case 'R':
            return ROOK;
        case 'b':
        case 'B':
            return BISHOP;
        case 'n':
        case 'N':
            return KNIGHT;
        default:
            return QUEEN;
    }
}

// A coordinate move such as e2e4 or e7e8n: played when legal for the side to move.
bool playCoordinateMove(Board& board, const char* word, size_t length) {
    if (length < 4) return false;
    if (word[0] < 'a' || word[0] > 'h' || word[1] < '1' || word[1] > '8') return false;
    if (word[2] < 'a' || word[2] > 'h' || word[3] < '1' || word[3] > '8') return false;
    const int from = 8 * (word[1] - '1') + (word[0] - 'a');
    const int to = 8 * (word[3] - '1') + (word[2] - 'a');
    const int promotion = length > 4 ? promotionPiece(word[4]) : QUEEN;
    const Move m = buildMove(board, from, to, board.sideToMove, promotion);
    if (!validateMove(board, m, board.sideToMove)) return false;
    makeMove(board, board.evalTable, m);
    board.pvLength[0] = 1;
    return true;
}

// Joins at most ten blank-separated fields after "setboard" with one blank between them.
void setBoard(Board& board, const char* rest) {
    char text[256];
    size_t n = 0;
    const char* p = skipBlanks(rest);
    for (int field = 0; field < MAX_SETBOARD_FIELDS && *p; ++field) {
        if (field > 0) text[n++] = ' ';
        while (*p && !isBlank(*p)) text[n++] = *p++;
        p = skipBlanks(p);
    }
    text[n] = '\0';
    setupFromFen(board, text);
}

void printFeatures() {
    std::printf("feature myname=\"Kestrava %s by Velmorix\"\n", KESTRAVA_VERSION);
    std::printf("feature time=1\n");
    std::printf("feature pause=0\n");
    std::printf("feature sigint=0\n");
    std::printf("feature sigterm=0\n");
    std::printf("feature reuse=0\n");
    std::printf("feature setboard=1\n");
    std::printf("feature analyze=1\n");
    std::printf("feature colors=1\n");
    std::printf("feature done=1\n");
}

}  // namespace

void interpretCommands(Board& board) {
    // A line longer than the buffer is read in pieces, each handled as a line of its own.
    char line[256];
    for (;;) {
        if (!std::fgets(line, sizeof line, commandInput)) {
            board.pvLength[0] = 0;
            return;
        }
        const char* word = skipBlanks(line);
        if (*word == '\0') continue;
        size_t length = 0;
        while (word[length] && !isBlank(word[length])) ++length;
        const char* rest = word + length;
        auto is = [&](const char* command) {
            return std::strlen(command) == length && std::strncmp(word, command, length) == 0;
        };

        if (is("protover")) {
            printFeatures();
        } else if (is("xboard")) {
            std::printf("feature done=0\n");
        } else if (is("setboard")) {
            setBoard(board, rest);
        } else if (is("analyze")) {
            searchDepth = ANALYZE_DEPTH;
            analyzeMode = 1;
            lastScore = think(board, board.sideToMove);
            return;
        } else if (is("exit")) {
            analyzeMode = 0;
        } else if (is("accepted")) {
            // The front end's acknowledgement of a feature needs no answer.
        } else if (is("quit")) {
            std::fflush(stdout);
            std::exit(0);
        } else if (is("display")) {
            displayBoard(board);
        } else if (is("sd")) {
            // Without a number the depth stays as it was.
            const char* p = rest;
            int depth = 0;
            // Any depth is taken as given: the search itself holds it to what it can do.
            if (readNumber(p, INT_MIN, INT_MAX, depth)) {
                searchDepth = depth;
                fixedDepth = 1;
                std::printf("\ndepth set to %d\n", depth);
            }
        } else if (is("time")) {
            const char* p = rest;
            int centiseconds = 0;
            if (readNumber(p, 0, INT_MAX, centiseconds)) timeLeft = centiseconds;
        } else if (is("level")) {
            // "level moves base increment": only the base goes into the clock.
            const char* p = rest;
            int moves = 0, base = 0;
            if (readNumber(p, INT_MIN, INT_MAX, moves) && readNumber(p, 0, INT_MAX, base))
                timeLeft = base;
        } else if (is("white")) {
            whiteSeen = 1;
        } else if (whiteSeen && is("go")) {
            engineWhite = 1;
            engineBlack = 0;
            thinkAndPlay(board);
            return;
        } else if (playCoordinateMove(board, word, length)) {
            return;
        }
    }
}
