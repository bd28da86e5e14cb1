// The game: half-moves alternate between the opponent, read by the interpreter, and the
// engine, until a side to move has no move or input ends; then the result line. Analysis
// searches the position until a command changes it or ends the analysis.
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
int engineWhite = 0;
int engineBlack = 1;
int32_t lastScore = 0;

namespace {

// Neither side can mate by any series of moves: bare kings, a king and one minor piece
// against a king, or bishops only, all on squares of one colour.
bool insufficientMaterial(const Board& board) {
    const Bitboard kings = board.pieces(WHITE, KING) | board.pieces(BLACK, KING);
    const Bitboard bishops = board.pieces(WHITE, BISHOP) | board.pieces(BLACK, BISHOP);
    const Bitboard knights = board.pieces(WHITE, KNIGHT) | board.pieces(BLACK, KNIGHT);
    const Bitboard others = board.occupied & ~kings;
    if (others == 0) return true;
    if (others == knights && popCount(knights) == 1) return true;
    constexpr Bitboard DARK_SQUARES = 0xAA55AA55AA55AA55ull;
    return others == bishops && ((bishops & DARK_SQUARES) == 0 || (bishops & ~DARK_SQUARES) == 0);
}

// The result line of a draw the rules give now, or nullptr: the third occurrence of a
// position, fifty moves of each side without a capture or a pawn move (unless the last of
// them mated), or material that cannot mate.
const char* drawByRule(Board& board) {
    if (game.occurrences() >= 3) return "1/2-1/2 {Draw by repetition}";
    if (board.halfmoveClock >= 100 &&
        !(inCheck(board, board.sideToMove) && !hasLegalMove(board, board.sideToMove)))
        return "1/2-1/2 {Draw by fifty move rule}";
    if (insufficientMaterial(board)) return "1/2-1/2 {Insufficient material}";
    return nullptr;
}

// Set when the rules have drawn the game; the result line then names the rule.
const char* ruledDraw = nullptr;

// The outcome is read from the final position itself, not from the last search: when input
// ends after the engine has mated its opponent, no search of this half-move saw the mate.
void printResult(Board& board) {
    if (ruledDraw) {
        std::cout << ruledDraw << std::endl;
        return;
    }
    const Side side = board.sideToMove;
    if (inCheck(board, side) && !hasLegalMove(board, side)) {
        if (side == BLACK)
            std::cout << "  1-0 {White mates} " << std::endl;
        else
            std::cout << "  0-1 {Black mates} " << std::endl;
        return;
    }
    // No line end: the statistics follow on the same line.
    std::cout << " 1/2-1/2 { Draw }";
}

bool engineToMove(const Board& board) {
    return board.sideToMove == WHITE ? engineWhite != 0 : engineBlack != 0;
}

// The protocol engine's reporter: a thinking line per iteration, and the input watched
// while the search runs. Lines are only looked at here; the interpreter takes them after
// the search, in order. "quit" ends the process at once; "?" plays the move now; in
// analysis every line but "." ends the search so that the interpreter can act on it. The
// end of the input stops a search that would otherwise run on for long: a timed search or
// an analysis (a search to a fixed depth ends by itself, and is left to do so).
class ProtocolReporter : public SearchReporter {
  public:
    ProtocolReporter(const Board& b, bool analysing, bool stopAtEnd)
        : board(b), analysing(analysing), stopAtEnd(stopAtEnd) {}

    void iteration(const IterationReport& r) override {
        // The score is a plain integer of centipawns, not pawns with decimals; a mate in N
        // is 100000 + N and mated in N is -100000 - N, which GUIs show as mates.
        const int moves = mateInMoves(r.score);
        const int score = !isMateScore(r.score) ? r.score
                          : r.score > 0         ? 100000 + moves
                                                : -100000 + moves;
        std::printf("%2i %7i %lld %lld ", r.depth, score, static_cast<long long>(r.elapsedMs / 10),
                    static_cast<long long>(r.nodes));
        for (int i = 0; i < r.pvLength; ++i) printMove(r.pv[i]);
        std::printf("\n");
        std::fflush(stdout);
    }

    bool stopRequested() override {
        input.poll();
        char line[LINE_PIECE + 1], word[LINE_PIECE + 1];
        bool stop = false;
        while (input.peekNew(line)) {
            commandWord(line, word);
            if (std::strcmp(word, "quit") == 0) {
                std::fflush(stdout);
                std::exit(0);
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
        if (stopAtEnd && input.ended()) stop = true;
        return stop;
    }

  private:
    // The answer to ".": time in centiseconds, nodes, depth, root moves left and in all,
    // and the root move being searched.
    void printStatus() {
        const SearchProgress p = searchProgress(board);
        std::printf("stat01: %lld %lld %d %d %d ", static_cast<long long>(p.elapsedMs / 10),
                    static_cast<long long>(p.nodes), p.depth, p.rootMoves - p.rootIndex - 1,
                    p.rootMoves);
        printMove(p.current);
        std::printf("\n");
    }

    const Board& board;
    bool analysing;
    bool stopAtEnd;
};

int64_t millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

// Moves to the next time control, this one included; 0 when there is none.
int movesToGo() {
    const int perControl = clockSettings.movesPerControl;
    if (perControl <= 0) return 0;
    return perControl - (game.fullmoveNumber() - 1) % perControl;
}

// The engine's own clock after a move, until the front end sends the next "time".
void chargeClock(int64_t usedMs, int movesBefore) {
    int64_t left = static_cast<int64_t>(timeLeft) - usedMs / 10 + clockSettings.incrementMs / 10;
    if (movesBefore == 1) left += clockSettings.baseMs / 10;
    timeLeft = left < 0 ? 0 : left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
}

// One round of analysis: searches the position until a line arrives (or, when the search
// ends by itself, waits for one), then handles the lines that wait while analysis lasts.
// The next round searches the position they leave. False when input has ended.
bool analyse(Board& board) {
    SearchLimits limits;
    limits.infinite = true;
    ProtocolReporter reporter(board, true, true);
    game.setSearchHistory(board);
    lastScore = think(board, board.sideToMove, limits, &reporter);
    char line[LINE_PIECE + 1];
    do {
        if (!input.nextLine(line)) return false;
        handleCommand(board, line);
    } while (analyzeMode && input.hasLine());
    return true;
}

}  // namespace

void resetCounters() {
    nodeCount = 0;
    leafCount = 0;
}

void thinkAndPlay(Board& board) {
    // A game the rules have drawn gets no more moves.
    ruledDraw = drawByRule(board);
    if (ruledDraw) {
        board.pvLength[0] = 0;
        return;
    }
    SearchLimits limits;
    limits.depth = chooseDepth();
    const int toGo = movesToGo();
    if (clockSettings.inUse)
        planMoveTime(limits, static_cast<int64_t>(timeLeft) * 10, clockSettings.incrementMs, toGo,
                     clockSettings.moveTimeMs);
    ProtocolReporter reporter(board, false, clockSettings.inUse);
    game.setSearchHistory(board);
    const auto start = std::chrono::steady_clock::now();
    // A search that finds no move leaves the line empty; the game then ends.
    board.pvLength[0] = 0;
    lastScore = think(board, board.sideToMove, limits, &reporter);
    if (board.pvLength[0] == 0) return;
    const Move m = board.pv[0][0];
    announceMove(m);
    game.play(board, m);
    if (clockSettings.inUse) chargeClock(millisecondsSince(start), toGo);
    // The engine's own move may draw the game; the game then ends here.
    ruledDraw = drawByRule(board);
    if (ruledDraw) board.pvLength[0] = 0;
}

void gameLoop(Board& board, int n, const char* fileName) {
    if (n != 0) readEpdRecord(board, fileName, n);
    engineWhite = 0;
    engineBlack = 1;
    resetCounters();
    lastScore = 0;
    ruledDraw = nullptr;
    game.reset(board);
    // The engine moves when its side is to move at the start (an EPD record), after "go",
    // and after a move that gives its side the move; never just because a set-up or a
    // take-back left its side to move.
    bool moveDue = engineToMove(board);
    for (;;) {
        if (analyzeMode) {
            if (!analyse(board)) break;
            moveDue = false;
        } else if (moveDue && engineToMove(board)) {
            thinkAndPlay(board);
            if (board.pvLength[0] == 0) break;
            moveDue = false;
        } else if (interpretCommands(board)) {
            moveDue = true;
        } else {
            break;
        }
    }
    printResult(board);
}
