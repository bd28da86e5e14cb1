// Soak runner: many short games through the protocol, each move checked against the
// runner's own Board.
//
//   kestrava_soak --engine PATH [--games N] [--depth D] [--max-plies N] [--seed S]
//   kestrava_soak --engine PATH --fairymax PATH [--games N] ...
//
// Without --fairymax two engine processes play each other; with it the engine meets
// Fairy-Max, taking white and black in turn. Every game starts from the initial position
// plus a few random legal moves (fixed seed), set into the engines with "setboard" (and
// played into Fairy-Max in force mode, as it has no setboard). After every move the runner
// checks that the move is legal on its own Board (legal moves from the engine library's
// generator, make and check test), plays it there, and asks the engines that can show their
// board for "display", which must equal its own diagram. A game that ends on the board must
// end with the right result line from the engines; one that reaches the move limit is
// adjudicated a draw, as the engine knows neither repetition nor the fifty-move rule. The
// last line is the summary; the exit status is 1 when any move was illegal, any process
// crashed or hung, a board disagreed or a result line was wrong.
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../fuzz/board_check.h"
#include "eval/eval.h"
#include "process.h"

namespace {

struct Options {
    std::string engine;
    std::string fairymax;
    int games = 200;
    int depth = 2;
    int maxPlies = 200;
    int openingPlies = 4;
    unsigned seed = 20261222;
    int timeoutMs = 30000;
};

struct Tally {
    int games = 0;
    int whiteWins = 0;
    int blackWins = 0;
    int draws = 0;        // stalemates
    int adjudicated = 0;  // move limit reached
    int claimed = 0;      // draws claimed by Fairy-Max (repetition, fifty moves)
    int fairyWins = 0;    // games against Fairy-Max won by it
    int fairyLosses = 0;  // and won by the engine
    int illegal = 0;
    int crashes = 0;       // a process died, hung or exited with a non-zero status
    int mismatches = 0;    // a displayed board differed from the runner's
    int wrongResults = 0;  // a result line that does not fit the final position
};

// ---------------------------------------------------------------------------
// The runner's own view of the game

const char pieceLetters[] = ".pnbrqk";

// The engine's "display" diagram of board, built independently of the engine's printer.
std::string diagram(const Board& board) {
    std::string text = board.sideToMove == WHITE ? "White to move\n" : "Black to move\n";
    for (int rank = 7; rank >= 0; --rank) {
        text += std::to_string(rank + 1) + " ";
        for (int file = 0; file < 8; ++file) {
            const int s = rank * 8 + file;
            const char letter = pieceLetters[board.pieceTypeAt(s)];
            const bool white = testBit(board.whitePieces, s);
            text += static_cast<char>(white && letter != '.' ? letter - 'a' + 'A' : letter);
            text += ' ';
        }
        text += '\n';
    }
    text += "  a b c d e f g h\n";
    return text;
}

std::string placement(const Board& board) {
    std::string text;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int s = rank * 8 + file;
            const int type = board.pieceTypeAt(s);
            if (type == 0) {
                ++empty;
                continue;
            }
            if (empty) text += static_cast<char>('0' + empty);
            empty = 0;
            const char letter = pieceLetters[type];
            text += static_cast<char>(testBit(board.whitePieces, s) ? letter - 'a' + 'A' : letter);
        }
        if (empty) text += static_cast<char>('0' + empty);
        if (rank) text += '/';
    }
    return text;
}

// Legal moves of side: every generated move that does not leave side's own king attacked.
std::vector<Move> legalMoves(Board& board, Side side) {
    MoveList& list = board.moveList;
    list.start = list.count = 0;
    generateMoves(board, side, 0, list);
    generateMoves(board, side, 1, list);
    const std::vector<Move> generated(list.moves, list.moves + list.count);
    std::vector<Move> legal;
    for (const Move m : generated) {
        StateSnapshot snapshot(board);
        snapshot.save();
        makeMove(board, board.evalTable, m);
        if (!inCheck(board, side)) legal.push_back(m);
        snapshot.restore();
        unmakeMove(board, m);
    }
    return legal;
}

std::string squareName(int s) {
    return std::string(1, static_cast<char>('a' + fileOf(s))) + static_cast<char>('1' + rankOf(s));
}

// Coordinate text with a lower-case promotion letter, as xboard engines read it.
std::string moveText(Move m) {
    std::string text = squareName(moveX(m)) + squareName(moveY(m));
    if (movePromotion(m)) text += pieceLetters[movePromotion(m)];
    return text;
}

// The legal move that text names (a promotion without a letter is a queen), or 0.
Move findMove(const std::vector<Move>& legal, const std::string& text) {
    if (text.size() < 4) return 0;
    int promotion = 0;
    if (text.size() >= 5) {
        const char* letter = std::strchr(pieceLetters, std::tolower(text[4]));
        if (letter && *letter) promotion = static_cast<int>(letter - pieceLetters);
    }
    for (const Move m : legal) {
        if (moveText(m).compare(0, 4, text, 0, 4) != 0) continue;
        const int p = movePromotion(m);
        if (p == 0 || p == promotion || (promotion == 0 && p == QUEEN)) return m;
    }
    return 0;
}

void play(Board& board, Move m) {
    const Side mover = testBit(board.whitePieces, moveX(m)) ? WHITE : BLACK;
    makeMove(board, board.evalTable, m);
    board.sideToMove = static_cast<Side>(-mover);
    requireSound(board, board.sideToMove, true, "a game move");
}

// ---------------------------------------------------------------------------
// Players

enum class Kind { KESTRAVA, FAIRYMAX };

struct Player {
    Kind kind;
    Process process;
    bool started = false;  // Fairy-Max: "go" was sent, it now answers every move
};

bool startPlayer(Player& player, Kind kind, const std::string& path) {
    player.kind = kind;
    player.started = false;
    return player.process.start({path});
}

// Reads until a line contains one of the marks; all text read is appended to seen and the
// text after the mark goes to hit. Returns the index of the mark found, or -1 when the
// process ended or went silent.
int readUntil(Player& player, const std::vector<std::string>& marks, std::string& seen,
              std::string* hit, int timeoutMs) {
    std::string line;
    while (player.process.readLine(line, timeoutMs)) {
        seen += line + "\n";
        for (size_t i = 0; i < marks.size(); ++i) {
            const size_t at = line.find(marks[i]);
            if (at == std::string::npos) continue;
            if (hit) *hit = line.substr(at + marks[i].size());
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The first word of text.
std::string firstWord(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return "";
    const size_t end = text.find_first_of(" \t", begin);
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// What a player said when it was to move: a move, the end of its game (Kestrava prints its
// statistics), a result claimed without a move (Fairy-Max), or nothing.
enum class Reply { MOVE, GAME_OVER, CLAIM, SILENT };

Reply awaitMove(Player& player, std::string& move, std::string& seen, int timeoutMs) {
    if (player.kind == Kind::KESTRAVA) {
        std::string rest;
        const int found = readUntil(player, {"1. ... ", "Ellapsed time :"}, seen, &rest, timeoutMs);
        if (found == 0) move = firstWord(rest);
        return found == 0 ? Reply::MOVE : found == 1 ? Reply::GAME_OVER : Reply::SILENT;
    }
    std::string line;
    while (player.process.readLine(line, timeoutMs)) {
        seen += line + "\n";
        if (line.compare(0, 5, "move ") == 0) {
            move = firstWord(line.substr(5));
            return Reply::MOVE;
        }
        if (line.compare(0, 3, "1-0") == 0 || line.compare(0, 3, "0-1") == 0 ||
            line.compare(0, 7, "1/2-1/2") == 0 || line.compare(0, 6, "resign") == 0)
            return Reply::CLAIM;
    }
    return Reply::SILENT;
}

// Asks a Kestrava player for its diagram and compares it with the runner's.
bool boardsAgree(Player& player, const Board& board, int timeoutMs, std::string& shown) {
    player.process.writeLine("display");
    std::string seen;
    if (readUntil(player, {"  a b c d e f g h"}, seen, nullptr, timeoutMs) < 0) return false;
    size_t at = seen.rfind("White to move");
    const size_t black = seen.rfind("Black to move");
    if (at == std::string::npos || (black != std::string::npos && black > at)) at = black;
    shown = at == std::string::npos ? seen : seen.substr(at);
    return shown == diagram(board);
}

// The result line an engine must print for the final position.
std::string expectedResult(Board& board) {
    const Side side = board.sideToMove;
    if (!legalMoves(board, side).empty()) return " 1/2-1/2 { Draw }";
    if (!inCheck(board, side)) return " 1/2-1/2 { Draw }";
    return side == BLACK ? "  1-0 {White mates} " : "  0-1 {Black mates} ";
}

// ---------------------------------------------------------------------------
// One game

struct Opening {
    std::string fen;          // placement and side for "setboard"
    std::vector<Move> moves;  // the moves that led there, for Fairy-Max
};

// A few random legal moves from the initial position, white to move after them. Openings
// that end in a double step (the engines' set-up knows no en-passant square), that leave
// castling rights the placement would not give, or that end the game, are drawn again.
Opening randomOpening(Board& board, std::mt19937& random, int plies) {
    for (;;) {
        setupStartPosition(board);
        buildEvalTable(board);
        Opening opening;
        bool usable = true;
        for (int ply = 0; ply < plies && usable; ++ply) {
            const std::vector<Move> legal = legalMoves(board, board.sideToMove);
            if (legal.empty()) {
                usable = false;
                break;
            }
            const Move m = legal[random() % legal.size()];
            opening.moves.push_back(m);
            play(board, m);
        }
        if (!usable || board.epSquare != 0) continue;
        const uint8_t rights = board.castleFlags;
        opening.fen = placement(board) + (board.sideToMove == WHITE ? " w" : " b");
        setupFromFen(board, opening.fen.c_str());
        buildEvalTable(board);
        if (board.castleFlags != rights) continue;
        if (legalMoves(board, board.sideToMove).empty()) continue;
        return opening;
    }
}

void report(const char* what, int game, const std::string& detail) {
    std::printf("game %d: %s%s%s\n", game, what, detail.empty() ? "" : ": ", detail.c_str());
}

// Ends a player: closes its input and waits for its exit. An exit with status 0 is sound.
bool finish(Player& player, int timeoutMs, std::string& seen) {
    if (player.kind == Kind::FAIRYMAX) player.process.writeLine("quit");
    player.process.closeInput();
    std::string line;
    while (player.process.readLine(line, timeoutMs)) seen += line + "\n";
    return player.process.wait(timeoutMs) == 0;
}

void playGame(const Options& options, Board& board, const Opening& opening, int game,
              Tally& tally) {
    // players[0] plays white. Against Fairy-Max the engine is white in even games.
    Player players[2];
    const bool fairyGame = !options.fairymax.empty();
    const int fairySide = game % 2 == 0 ? 1 : 0;
    for (int i = 0; i < 2; ++i) {
        const bool fairy = fairyGame && i == fairySide;
        if (!startPlayer(players[i], fairy ? Kind::FAIRYMAX : Kind::KESTRAVA,
                         fairy ? options.fairymax : options.engine)) {
            report("could not start a player", game, fairy ? options.fairymax : options.engine);
            ++tally.crashes;
            return;
        }
    }
    const std::string depth = std::to_string(options.depth);
    for (int i = 0; i < 2; ++i) {
        Process& p = players[i].process;
        p.writeLine("xboard");
        p.writeLine("protover 2");
        if (players[i].kind == Kind::FAIRYMAX) {
            p.writeLine("new");
            p.writeLine("force");
            for (const Move m : opening.moves) p.writeLine(moveText(m));
            p.writeLine("sd " + depth);
        } else {
            p.writeLine("setboard " + opening.fen);
            p.writeLine("sd " + depth);
        }
    }
    setupFromFen(board, opening.fen.c_str());
    buildEvalTable(board);
    ++tally.games;

    bool sound = true;
    std::string shown;
    for (int i = 0; i < 2; ++i)
        if (players[i].kind == Kind::KESTRAVA &&
            !boardsAgree(players[i], board, options.timeoutMs, shown)) {
            report("board differs after set-up", game,
                   "\n" + shown + "expected\n" + diagram(board));
            ++tally.mismatches;
            sound = false;
        }

    // The white player is told to move; from then on each move is passed to the other side.
    Player& white = players[0];
    if (white.kind == Kind::KESTRAVA) {
        white.process.writeLine("white");
        white.process.writeLine("go");
    } else {
        white.process.writeLine("go");
        white.started = true;
    }

    int plies = 0;
    bool over = false;
    while (sound && !over) {
        const int mover = board.sideToMove == WHITE ? 0 : 1;
        Player& player = players[mover];
        std::string text, seen;
        const Reply reply = awaitMove(player, text, seen, options.timeoutMs);
        if (reply == Reply::SILENT) {
            report("player died or went silent", game,
                   seen.substr(seen.size() > 400 ? seen.size() - 400 : 0));
            ++tally.crashes;
            sound = false;
            break;
        }
        if (reply == Reply::CLAIM && !legalMoves(board, board.sideToMove).empty()) {
            ++tally.claimed;  // repetition or fifty moves, which the runner does not track
            over = true;
            break;
        }
        if (reply != Reply::MOVE) {
            // The player ended the game: right only when the side to move has no move.
            if (!legalMoves(board, board.sideToMove).empty()) {
                report("game ended with legal moves left", game, seen);
                ++tally.wrongResults;
                sound = false;
            }
            over = true;
            break;
        }
        const Move m = findMove(legalMoves(board, board.sideToMove), text);
        if (m == 0) {
            report("illegal move", game, text + " in " + placement(board));
            ++tally.illegal;
            sound = false;
            break;
        }
        play(board, m);
        ++plies;
        if (player.kind == Kind::KESTRAVA &&
            !boardsAgree(player, board, options.timeoutMs, shown)) {
            report("board differs", game,
                   "after " + text + "\n" + shown + "expected\n" + diagram(board));
            ++tally.mismatches;
            sound = false;
            break;
        }
        if (plies >= options.maxPlies) {
            ++tally.adjudicated;
            over = true;
            break;
        }
        Player& other = players[1 - mover];
        other.process.writeLine(other.kind == Kind::FAIRYMAX ? moveText(m) : text);
        if (other.kind == Kind::FAIRYMAX && !other.started) {
            other.process.writeLine("go");
            other.started = true;
        }
    }

    // Every process ends with status 0. When the game ended on the board, each engine has
    // named its result by the time its input ends: the one to move at once, the other when
    // its input closes.
    const bool endedOnBoard = sound && over && legalMoves(board, board.sideToMove).empty();
    const std::string expected = expectedResult(board);
    for (int i = 0; i < 2; ++i) {
        std::string seen;
        if (!finish(players[i], options.timeoutMs, seen)) {
            report("player did not exit with status 0", game, seen);
            ++tally.crashes;
            continue;
        }
        if (!endedOnBoard || players[i].kind != Kind::KESTRAVA) continue;
        if (players[i].process.transcript().find(expected) == std::string::npos) {
            report("wrong result line", game, "expected \"" + expected + "\" after\n" + seen);
            ++tally.wrongResults;
        }
    }
    if (endedOnBoard) {
        const int winner = expected[2] == '1' ? 0 : expected[2] == '0' ? 1 : -1;
        if (winner == 0)
            ++tally.whiteWins;
        else if (winner == 1)
            ++tally.blackWins;
        else
            ++tally.draws;
        if (fairyGame && winner >= 0) ++(winner == fairySide ? tally.fairyWins : tally.fairyLosses);
    }
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (flag == "--engine")
            options.engine = value;
        else if (flag == "--fairymax")
            options.fairymax = value;
        else if (flag == "--games")
            options.games = std::atoi(value);
        else if (flag == "--depth")
            options.depth = std::atoi(value);
        else if (flag == "--max-plies")
            options.maxPlies = std::atoi(value);
        else if (flag == "--opening-plies")
            options.openingPlies = 2 * (std::atoi(value) / 2);
        else if (flag == "--seed")
            options.seed = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
        else if (flag == "--timeout")
            options.timeoutMs = 1000 * std::atoi(value);
        else
            return false;
    }
    return !options.engine.empty() && options.games > 0 && options.maxPlies > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s --engine PATH [--fairymax PATH] [--games N] [--depth D]\n"
                     "       [--max-plies N] [--opening-plies N] [--seed S] [--timeout SECONDS]\n",
                     argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::signal(SIGPIPE, SIG_IGN);
    initTables();
    Board* board = new Board();
    std::mt19937 random(options.seed);
    Tally tally;
    for (int game = 0; game < options.games; ++game) {
        const Opening opening = randomOpening(*board, random, options.openingPlies);
        playGame(options, *board, opening, game, tally);
        if ((game + 1) % 50 == 0) std::printf("%d games played\n", game + 1);
    }
    delete board;
    const bool sound = tally.illegal == 0 && tally.crashes == 0 && tally.mismatches == 0 &&
                       tally.wrongResults == 0;
    const std::string fairyResults =
        options.fairymax.empty()
            ? ""
            : "claimed by Fairy-Max " + std::to_string(tally.claimed) + ", won by Kestrava " +
                  std::to_string(tally.fairyLosses) + ", won by Fairy-Max " +
                  std::to_string(tally.fairyWins) + ", ";
    std::printf(
        "soak summary (%s, sd %d): games %d, white wins %d, black wins %d, draws %d, "
        "adjudicated %d, %sillegal moves %d, crashes %d, board mismatches %d, wrong results "
        "%d: %s\n",
        options.fairymax.empty() ? "engine against engine" : "engine against Fairy-Max",
        options.depth, tally.games, tally.whiteWins, tally.blackWins, tally.draws,
        tally.adjudicated, fairyResults.c_str(), tally.illegal, tally.crashes, tally.mismatches,
        tally.wrongResults, sound ? "PASS" : "FAIL");
    return sound ? 0 : 1;
}
