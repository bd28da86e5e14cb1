// The game: half-moves alternate between the opponent, read by the interpreter, and the
// engine, until the input ends. When the game is over (mate, stalemate, the draw rules) the
// result line comes at once and the engine goes on reading commands. Analysis searches the
// position until a command changes it or ends the analysis.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "../attacks/attacks.h"
#include "../search/search.h"
#include "driver.h"

uint8_t analyzeMode = 0;
uint8_t xboardMode = 0;
uint8_t ponderMode = 0;
Move hintMove = 0;
int engineWhite = 0;
int engineBlack = 1;
int32_t lastScore = 0;

namespace {

// The result line when the game is over in the position on the board, and true then: the
// side to move mated or stalemated, or a draw the rules give. The game stays open: a
// take-back, a new game or a set-up goes on from there.
bool announceResultIfOver(SearchThread& t) {
    if (const char* draw = drawByRule(game, t.pos)) {
        std::cout << draw << std::endl;
        return true;
    }
    const Side side = t.pos.sideToMove;
    if (hasLegalMove(t.pos, side)) return false;
    if (!inCheck(t.pos, side))
        std::cout << "1/2-1/2 {Stalemate}" << std::endl;
    else if (side == BLACK)
        std::cout << "  1-0 {White mates} " << std::endl;
    else
        std::cout << "  0-1 {Black mates} " << std::endl;
    return true;
}

// Moves to the next time control, this one included; 0 when there is none.
int movesToGo() {
    const int perControl = clockSettings.movesPerControl;
    if (perControl <= 0) return 0;
    return perControl - (game.fullmoveNumber() - 1) % perControl;
}

// The limits of the engine's move: the depth, the lines, and the clock's share when one
// is in use, narrowed to the strength level when one is set.
SearchLimits moveLimits() {
    SearchLimits limits;
    limits.depth = chooseDepth();
    limits.multiPv = multiPvLines;
    if (clockSettings.inUse)
        planMoveTime(limits, static_cast<int64_t>(timeLeft) * 10, clockSettings.incrementMs,
                     movesToGo(), clockSettings.moveTimeMs, moveOverheadMs);
    limitToLevel(limits);
    return limits;
}

bool engineToMove(const Position& board) {
    return board.sideToMove == WHITE ? engineWhite != 0 : engineBlack != 0;
}

// The protocol engine's reporter: a thinking line per iteration, and the input watched
// while the search runs. Lines are only looked at here; the interpreter takes them after
// the search, in order. "quit" ends the process at once; "?" plays the move now; in
// analysis every line but "." ends the search so that the interpreter can act on it. The
// end of the input stops a search that would otherwise run on for long: a timed search or
// an analysis (a search to a fixed depth ends by itself, and is left to do so).
//
// A ponder search (expected not 0) thinks on the opponent's time on the position after the
// expected reply. Until the opponent moves only "time" (read here, for the clock of a hit),
// "otim" and "." leave it running; the expected move is a hit, which starts the clock of an
// ordinary search, and any other line, or the end of the input, stops it: a miss.
class ProtocolReporter : public SearchReporter {
  public:
    ProtocolReporter(SearchThread& t, bool analysing, bool stopAtEnd, Move expected = 0)
        : thread(t), analysing(analysing), stopAtEnd(stopAtEnd), pondering(expected != 0) {
        coordinateText(expected, expectedText);
        // A Chess960 castle may come as xboard writes it, in the lower case compared.
        if (isChess960Castle(expected))
            castleText = moveY(expected) > moveX(expected) ? "o-o" : "o-o-o";
    }

    void iteration(const IterationReport& r) override {
        // The score is a plain integer of centipawns, not pawns with decimals; a mate in N
        // is 100000 + N and mated in N is -100000 - N, which GUIs show as mates.
        const int moves = mateInMoves(r.score);
        const int score = !isMateScore(r.score) ? r.score
                          : r.score > 0         ? 100000 + moves
                                                : -100000 + moves;
        std::printf("%2i %7i %lld %lld ", r.depth, score, static_cast<long long>(r.elapsedMs / 10),
                    static_cast<long long>(r.nodes));
        // GUIs read the line in standard algebraic notation; the console keeps the short form.
        if (xboardMode)
            writeSanLine(thread.pos, thread.pos.sideToMove, r.pv, r.pvLength, stdout);
        else
            for (int i = 0; i < r.pvLength; ++i) printMove(r.pv[i]);
        std::printf("\n");
        std::fflush(stdout);
    }

    bool stopRequested() override {
        input.poll();
        char line[LINE_PIECE + 1], word[LINE_PIECE + 1];
        bool stop = false;
        while (input.peekNew(line)) {
            const char* rest = commandWord(line, word);
            if (std::strcmp(word, "quit") == 0) {
                std::fflush(stdout);
                std::exit(0);
            }
            // After a miss the lines wait for the interpreter, the expected move too: after
            // "force" it is only played, and after "new" or "setboard" it belongs to
            // another position.
            if (pondering && !missed) {
                if (std::strcmp(word, "usermove") == 0) commandWord(rest, word);
                if (std::strcmp(word, "hint") == 0)
                    printHint();
                else if (std::strcmp(word, "time") == 0)
                    readClock(rest);
                else if (isExpectedMove(word))
                    startHit();
                else if (std::strcmp(word, "otim") != 0 && std::strcmp(word, ".") != 0 &&
                         word[0] != '\0')
                    missed = true;
                continue;
            }
            if (analysing) {
                if (std::strcmp(word, ".") == 0)
                    printStatus();
                else if (word[0] != '\0')
                    stop = true;
            } else if (std::strcmp(word, "?") == 0) {
                stop = true;
            }
        }
        if ((stopAtEnd || pondering) && input.ended()) stop = true;
        return stop || missed;
    }

    void finished(const SearchResult& r) override { stopped = r.stopped; }
    bool searchStopped() const { return stopped; }
    bool hit() const { return hitSeen; }
    std::chrono::steady_clock::time_point hitTime() const { return hitAt; }

  private:
    // The move text as it comes from the GUI: lower case, a queen's letter optional.
    bool isExpectedMove(const char* word) const {
        char text[COORDINATE_TEXT_SIZE];
        int n = 0;
        while (word[n] && n < COORDINATE_TEXT_SIZE - 1) {
            text[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[n])));
            ++n;
        }
        text[n] = '\0';
        if (word[n] != '\0') return false;
        if (std::strcmp(text, expectedText) == 0) return true;
        if (castleText && std::strcmp(text, castleText) == 0) return true;
        return n == 4 && std::strlen(expectedText) == 5 && expectedText[4] == 'q' &&
               std::strncmp(text, expectedText, 4) == 0;
    }

    // "time N" as the interpreter will take it, for the clock of a hit that follows it.
    static void readClock(const char* rest) {
        const long long centiseconds = std::strtoll(rest, nullptr, 10);
        timeLeft = centiseconds < 0           ? 0
                   : centiseconds > INT32_MAX ? INT32_MAX
                                              : static_cast<int32_t>(centiseconds);
        clockSettings.inUse = true;
    }

    // From the hit on the search is the engine's own, on its clock.
    void startHit() {
        pondering = false;
        hitSeen = true;
        hitAt = std::chrono::steady_clock::now();
        ponderHit(thread.shared, moveLimits());
    }

    // The answer to ".": time in centiseconds, nodes, depth, root moves left and in all,
    // and the root move being searched.
    void printStatus() {
        const SearchProgress p = searchProgress(thread);
        std::printf("stat01: %lld %lld %d %d %d ", static_cast<long long>(p.elapsedMs / 10),
                    static_cast<long long>(p.nodes), p.depth, p.rootMoves - p.rootIndex - 1,
                    p.rootMoves);
        printMove(p.current);
        std::printf("\n");
    }

    SearchThread& thread;
    bool analysing;
    bool stopAtEnd;
    bool pondering;
    bool hitSeen = false;
    bool missed = false;
    bool stopped = false;
    char expectedText[COORDINATE_TEXT_SIZE];
    const char* castleText = nullptr;
    std::chrono::steady_clock::time_point hitAt;
};

int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// The engine's own clock after a move, until the front end sends the next "time".
void chargeClock(int64_t usedMs, int movesBefore) {
    int64_t left = static_cast<int64_t>(timeLeft) - usedMs / 10 + clockSettings.incrementMs / 10;
    if (movesBefore == 1) left += clockSettings.baseMs / 10;
    timeLeft = left < 0 ? 0 : left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
}

// One round of analysis: searches the position until a line arrives (or, when the search
// ends by itself, waits for one, answering "." meanwhile), then handles the lines that wait
// while analysis lasts. The next round searches the position they leave. False when input
// has ended.
bool analyse(SearchThread& t) {
    SearchLimits limits;
    limits.infinite = true;
    limits.multiPv = multiPvLines;
    ProtocolReporter reporter(t, true, true);
    game.setSearchHistory(t.shared);
    lastScore = think(t, t.pos.sideToMove, limits, &reporter);
    if (!reporter.searchStopped())
        while (!reporter.stopRequested())
            if (!input.wait()) break;
    char line[LINE_PIECE + 1];
    do {
        if (!nextInputLine(line)) return false;
        handleCommand(t, line);
    } while (analyzeMode && input.hasLine());
    return true;
}

// The engine's own move m, found by a search that began at start: announced and played, the
// clock charged, the result line when it ends the game. Returns the reply the engine
// expects, from the line (next) or else from the table, for pondering; 0 when the game is
// over or none is known.
Move playOwnMove(SearchThread& t, Move m, Move next, std::chrono::steady_clock::time_point start) {
    const int toGo = movesToGo();
    const Move expected = expectedReply(t.pos, t.shared.hashTable, m, next);
    announceMove(m);
    game.play(t.pos, m);
    if (clockSettings.inUse) chargeClock(millisecondsSince(start), toGo);
    // The engine's own move may end the game: its result comes at once.
    hintMove = announceResultIfOver(t) ? 0 : expected;
    return hintMove;
}

}  // namespace

void resetCounters(SearchThread& t) {
    t.nodes = 0;
    t.leaves = 0;
}

Move thinkAndPlay(SearchThread& t) {
    // A game the rules have drawn gets its result line, and no search.
    if (drawByRule(game, t.pos)) {
        announceResultIfOver(t);
        return 0;
    }
    // A move of the user's book is played without a search.
    const Move book = userBookMove(t.pos);
    if (book != 0) return playOwnMove(t, book, 0, std::chrono::steady_clock::now());
    const SearchLimits limits = moveLimits();
    ProtocolReporter reporter(t, false, clockSettings.inUse);
    game.setSearchHistory(t.shared);
    const auto start = std::chrono::steady_clock::now();
    t.pvLength[0] = 0;
    lastScore = thinkAtLevel(t, t.pos.sideToMove, limits, &reporter, multiPvLines);
    // A search that finds no move leaves the line empty: the engine is mated or stalemated.
    if (t.pvLength[0] == 0) {
        announceResultIfOver(t);
        return 0;
    }
    return playOwnMove(t, t.pv[0][0], t.pvLength[0] > 1 ? t.pv[0][1] : 0, start);
}

void printHint() {
    if (hintMove == 0) return;
    char text[COORDINATE_TEXT_SIZE];
    coordinateText(hintMove, text);
    std::printf("Hint: %s\n", text);
}

Move ponder(SearchThread& t, Move expected) {
    game.play(t.pos, expected);
    // A reply that ends the game leaves nothing to think about.
    if (drawByRule(game, t.pos) || !hasLegalMove(t.pos, t.pos.sideToMove)) {
        game.takeBack(t.pos, 1);
        return 0;
    }
    const int plies = game.count;
    const uint64_t pondered = t.pos.hashKey;
    SearchLimits limits = moveLimits();
    limits.ponder = true;
    ProtocolReporter reporter(t, false, true, expected);
    game.setSearchHistory(t.shared);
    t.pvLength[0] = 0;
    const int score = thinkAtLevel(t, t.pos.sideToMove, limits, &reporter, multiPvLines);
    // A search that ended by itself (a mate found) waits for the opponent's move. The hit is
    // seen inside stopRequested, so it is asked after it.
    if (!reporter.searchStopped())
        while (!reporter.stopRequested() && !reporter.hit())
            if (!input.wait()) break;
    const Move answer = t.pvLength[0] > 0 ? t.pv[0][0] : 0;
    const Move next = t.pvLength[0] > 1 ? t.pv[0][1] : 0;
    game.takeBack(t.pos, 1);
    // "hint" while pondering was answered at once; the interpreter passes over it.
    hintMove = 0;
    // A miss: the lines wait for the interpreter, and the engine's move is searched afresh.
    if (!reporter.hit() || answer == 0) return 0;
    // A hit: the lines up to the opponent's move are handled (its clock, then the move), and
    // the answer found meanwhile is played.
    char line[LINE_PIECE + 1];
    while (game.count != plies || t.pos.hashKey != pondered) {
        if (!nextInputLine(line)) return 0;
        handleCommand(t, line);
    }
    lastScore = score;
    return playOwnMove(t, answer, next, reporter.hitTime());
}

void gameLoop(SearchThread& t, int n, const char* fileName) {
    if (n != 0) {
        endPromptLine();
        readEpdRecord(t.pos, fileName, n);
    }
    engineWhite = 0;
    engineBlack = 1;
    resetCounters(t);
    lastScore = 0;
    game.reset(t.pos);
    // The engine moves when its side is to move at the start (an EPD record), after "go",
    // and after a move that gives its side the move; never just because a set-up or a
    // take-back left its side to move. A game that is over stays open until the input
    // ends, for take-backs and new games; the end of the input claims no result.
    bool moveDue = engineToMove(t.pos);
    for (;;) {
        if (analyzeMode) {
            if (!analyse(t)) break;
            moveDue = false;
        } else if (moveDue && engineToMove(t.pos)) {
            // With pondering on, each hit plays the engine's next move at once.
            Move expected = thinkAndPlay(t);
            while (expected != 0 && ponderMode && !analyzeMode && !engineToMove(t.pos))
                expected = ponder(t, expected);
            moveDue = false;
        } else if (interpretCommands(t)) {
            moveDue = true;
        } else {
            break;
        }
    }
}
