// Soak runner: many short games through the protocol referee (tests/referee.h).
//
//   kestrava_soak --engine PATH [--games N] [--depth D] [--max-plies N] [--seed S]
//   kestrava_soak --engine PATH --fairymax PATH [--games N] ...
//   kestrava_soak --engine PATH --fairymax PATH --clock SECONDS[+INCREMENT] ...
//
// With --clock the games are timed instead of searched to a depth: both engines get
// "level 0 MIN:SEC INC" and, before each move, "time" and "otim" from the referee's clocks;
// an engine whose clock runs out loses on time, which fails the run.
// Without --fairymax two engine processes play each other; with it the engine meets
// Fairy-Max, taking white and black in turn. Every game starts from the initial position
// plus a few random legal moves (fixed seed), set into the engines with "setboard" and
// played into Fairy-Max in force mode, as it has no "setboard". The referee judges every
// move on its own board, compares the engines' "display" diagrams with it, judges the
// draws an engine claims (repetition, the fifty-move rule, material that cannot mate),
// adjudicates a draw at the move limit, and collects each engine's result line and exit
// status. This runner checks every move once
// more with the engine library (generated moves that leave the mover's king safe), checks
// that an engine names the right result once the game is over, and counts. The last line is
// the summary; the exit status is 1 when any move was illegal, any engine crashed, hung or
// exited with another status than 0, a board disagreed or a result line was wrong.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "../fuzz/board_check.h"
#include "../referee.h"
#include "eval/eval.h"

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
    int64_t clockMs = 0;  // each side's time for a game; 0: searches to the depth
    int64_t incrementMs = 0;
};

struct Tally {
    int games = 0;
    int whiteWins = 0;
    int blackWins = 0;
    int draws = 0;        // stalemates
    int adjudicated = 0;  // move limit reached
    int claimed = 0;      // draws claimed (repetition, fifty moves, material), all of them sound
    int engineWins = 0;   // against Fairy-Max
    int fairyWins = 0;
    int illegal = 0;       // judged illegal by the referee or by the engine library
    int crashes = 0;       // an engine died, fell silent or exited with a status other than 0
    int mismatches = 0;    // a displayed board differed from the referee's
    int wrongResults = 0;  // a result line that does not fit the final position
    int timeLosses = 0;    // Kestrava's flag fell
    int64_t longestMoveMs = 0;
};

const char pieceLetters[] = ".pnbrqk";

std::string placement(const Position& board) {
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

std::string squareName(int s) {
    return std::string(1, static_cast<char>('a' + fileOf(s))) + static_cast<char>('1' + rankOf(s));
}

// Coordinate text with a lower-case promotion letter, the referee's spelling.
std::string moveText(Move m) {
    std::string text = squareName(moveX(m)) + squareName(moveY(m));
    if (movePromotion(m)) text += pieceLetters[movePromotion(m)];
    return text;
}

Move findMove(const LegalMoves& legal, const std::string& text) {
    for (int i = 0; i < legal.count; ++i)
        if (moveText(legal.moves[i]) == text) return legal.moves[i];
    return 0;
}

// The evaluator whose table the library's view of each game keeps its score in.
Evaluator& soakEvaluator() {
    static Evaluator* evaluator = new Evaluator;
    return *evaluator;
}

void play(Position& board, Move m) {
    const Side mover = testBit(board.whitePieces, moveX(m)) ? WHITE : BLACK;
    makeMove(board, soakEvaluator().table, m);
    board.sideToMove = static_cast<Side>(-mover);
    requireSound(board, board.sideToMove, &soakEvaluator().table, "a game move");
}

struct Opening {
    std::string fen;                 // placement and side for "setboard"
    std::vector<std::string> moves;  // the moves that led there, for Fairy-Max
};

// A few random legal moves from the initial position, white to move after them. Openings
// that end in a double step (set-up knows no en-passant square), that leave castling
// rights the placement would not give, or that end the game, are drawn again.
Opening randomOpening(Position& board, std::mt19937& random, int plies) {
    for (;;) {
        setupStartPosition(board);
        buildEvalTable(board, soakEvaluator());
        Opening opening;
        for (int ply = 0; ply < plies; ++ply) {
            LegalMoves legal;
            generateLegalMoves(board, board.sideToMove, legal);
            if (legal.count == 0) break;
            const Move m = legal.moves[random() % legal.count];
            opening.moves.push_back(moveText(m));
            play(board, m);
        }
        if (static_cast<int>(opening.moves.size()) < plies || board.epSquare != 0) continue;
        const uint8_t rights = board.castleFlags;
        opening.fen = placement(board) + " w";
        setupFromFen(board, opening.fen.c_str());
        if (board.castleFlags != rights) continue;
        buildEvalTable(board, soakEvaluator());
        LegalMoves legal;
        generateLegalMoves(board, WHITE, legal);
        if (legal.count == 0) continue;
        return opening;
    }
}

void report(int game, const std::string& what, const std::string& detail) {
    std::printf("game %d: %s\n%s\n", game, what.c_str(), detail.c_str());
}

// The engine library's view of the game: every move legal in turn, and the final position
// ended the game exactly when the referee says so.
bool libraryAgrees(Position& board, const Opening& opening, const referee::GameRecord& record,
                   std::string& detail) {
    setupFromFen(board, opening.fen.c_str());
    buildEvalTable(board, soakEvaluator());
    LegalMoves legal;
    for (const std::string& text : record.moves) {
        generateLegalMoves(board, board.sideToMove, legal);
        const Move m = findMove(legal, text);
        if (m == 0) {
            detail = "the engine library finds " + text + " illegal in " + placement(board);
            return false;
        }
        play(board, m);
    }
    generateLegalMoves(board, board.sideToMove, legal);
    const bool ended = legal.count == 0;
    const bool refereeEnded = record.outcome == referee::Outcome::WhiteMates ||
                              record.outcome == referee::Outcome::BlackMates ||
                              record.outcome == referee::Outcome::Stalemate;
    if (ended == refereeEnded) return true;
    detail = "the engine library and the referee disagree whether the game is over";
    return false;
}

void playGame(const Options& options, Position& board, const Opening& opening, int game,
              Tally& tally) {
    char level[64];
    std::snprintf(level, sizeof level, "level 0 %lld:%02lld %g\n",
                  static_cast<long long>(options.clockMs / 60000),
                  static_cast<long long>(options.clockMs / 1000 % 60),
                  options.incrementMs / 1000.0);
    const std::string depth =
        options.clockMs > 0 ? std::string(level) : "sd " + std::to_string(options.depth) + "\n";
    const referee::EngineSpec kestrava{{options.engine}, "xboard\nprotover 2\n" + depth};
    std::string forced = "xboard\nprotover 2\nnew\nforce\n";
    for (const std::string& m : opening.moves) forced += m + "\n";
    forced += depth;
    // Fairy-Max takes white with "go"; "white" (the old protocol's command: white is to
    // move, the engine plays black) makes it answer white's moves.
    const referee::EngineSpec fairyWhite{{options.fairymax}, forced, "go\n", false, {"move "}};
    const referee::EngineSpec fairyBlack{
        {options.fairymax}, forced + "white\n", "", false, {"move "}};

    const bool fairyGame = !options.fairymax.empty();
    const int fairySide = game % 2 == 0 ? 1 : 0;  // the engine is white in even games
    const referee::EngineSpec& white = fairyGame && fairySide == 0 ? fairyWhite : kestrava;
    const referee::EngineSpec& black = fairyGame && fairySide == 1 ? fairyBlack : kestrava;
    referee::GameOptions settings;
    settings.fen = opening.fen;
    settings.maxHalfMoves = options.maxPlies;
    settings.moveTimeoutMs = options.timeoutMs;
    settings.endTimeoutMs = options.timeoutMs;
    settings.clockMs = options.clockMs;
    settings.incrementMs = options.incrementMs;
    const referee::GameRecord record = referee::playGame(white, black, settings);
    ++tally.games;
    for (int i = 0; i < 2; ++i)
        if (!fairyGame || i != fairySide)
            tally.longestMoveMs = std::max(tally.longestMoveMs, record.longestMoveMs[i]);

    using referee::Outcome;
    switch (record.outcome) {
        case Outcome::WhiteMates:
            ++tally.whiteWins;
            break;
        case Outcome::BlackMates:
            ++tally.blackWins;
            break;
        case Outcome::Stalemate:
            ++tally.draws;
            break;
        case Outcome::MoveLimit:
            ++tally.adjudicated;
            break;
        case Outcome::Claimed:
            // A claim must be borne out by the referee's board.
            if (record.claimHolds) {
                ++tally.claimed;
            } else {
                ++tally.wrongResults;
                report(game, "an engine claimed a result the board does not bear out",
                       record.describe());
            }
            break;
        case Outcome::IllegalMove:
            ++tally.illegal;
            break;
        case Outcome::BoardMismatch:
            ++tally.mismatches;
            break;
        case Outcome::TimeLoss:
            // Fairy-Max's own flag is no fault of the engine's, and scores as its loss.
            if (fairyGame && record.detail.rfind(fairySide == 0 ? "white" : "black", 0) == 0)
                ++tally.engineWins;
            else
                ++tally.timeLosses;
            break;
        case Outcome::NoMove:
        case Outcome::StartFailed:
            ++tally.crashes;
            break;
    }
    if (!record.detail.empty() && record.outcome != Outcome::Claimed)
        report(game, referee::outcomeName(record.outcome), record.describe());
    if (fairyGame &&
        (record.outcome == Outcome::WhiteMates || record.outcome == Outcome::BlackMates)) {
        const int winner = record.outcome == Outcome::WhiteMates ? 0 : 1;
        ++(winner == fairySide ? tally.fairyWins : tally.engineWins);
    }

    std::string detail;
    if (!libraryAgrees(board, opening, record, detail)) {
        ++tally.illegal;
        report(game, "engine library disagrees", detail + "\n" + record.describe());
    }

    // Each Kestrava exits with status 0 and names the result the final position deserves,
    // none when the game was cut off unfinished.
    const std::string expected = record.expectedResult();
    const referee::EngineEnd* ends[2] = {&record.white, &record.black};
    for (int i = 0; i < 2; ++i) {
        if (fairyGame && i == fairySide) continue;
        const char* side = i == 0 ? "white" : "black";
        if (ends[i]->status != 0) {
            ++tally.crashes;
            report(
                game,
                std::string(side) + " engine exited with status " + std::to_string(ends[i]->status),
                ends[i]->closing);
        } else if ((!expected.empty() || record.outcome == referee::Outcome::MoveLimit) &&
                   ends[i]->result() != expected) {
            ++tally.wrongResults;
            report(game,
                   std::string(side) + (expected.empty()
                                            ? " engine claims a result in an unfinished game"
                                            : " engine's result is not " + expected),
                   ends[i]->closing + "\n" + record.describe());
        }
    }
}

bool parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const char* value = argv[i + 1];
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
        else if (flag == "--clock") {
            char* end = nullptr;
            options.clockMs = static_cast<int64_t>(1000 * std::strtod(value, &end));
            if (*end == '+')
                options.incrementMs = static_cast<int64_t>(1000 * std::strtod(end + 1, &end));
            if (*end != '\0' || options.clockMs <= 0 || options.incrementMs < 0) return false;
        } else
            return false;
    }
    return argc % 2 == 1 && !options.engine.empty() && options.games > 0 && options.maxPlies > 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s --engine PATH [--fairymax PATH] [--games N] [--depth D]\n"
                     "       [--clock SECONDS[+INCREMENT]] [--max-plies N] [--opening-plies N]\n"
                     "       [--seed S] [--timeout SECONDS]\n",
                     argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    initTables();
    Position* board = new Position();
    std::mt19937 random(options.seed);
    Tally tally;
    for (int game = 0; game < options.games; ++game) {
        const Opening opening = randomOpening(*board, random, options.openingPlies);
        playGame(options, *board, opening, game, tally);
        if ((game + 1) % 50 == 0) std::printf("%d games played\n", game + 1);
    }
    delete board;

    const bool sound = tally.illegal == 0 && tally.crashes == 0 && tally.mismatches == 0 &&
                       tally.wrongResults == 0 && tally.timeLosses == 0;
    const std::string fairyResults = options.fairymax.empty()
                                         ? ""
                                         : "won by Kestrava " + std::to_string(tally.engineWins) +
                                               ", won by Fairy-Max " +
                                               std::to_string(tally.fairyWins) + ", ";
    char clock[64];
    std::snprintf(clock, sizeof clock, "clock %g+%g s", options.clockMs / 1000.0,
                  options.incrementMs / 1000.0);
    const std::string mode = options.clockMs > 0 ? clock : "sd " + std::to_string(options.depth);
    const std::string timing =
        options.clockMs > 0 ? "time losses " + std::to_string(tally.timeLosses) +
                                  ", longest move " + std::to_string(tally.longestMoveMs) + " ms, "
                            : "";
    std::printf(
        "soak summary (%s, %s): games %d, white wins %d, black wins %d, draws %d, "
        "claimed draws %d, adjudicated %d, %sillegal moves %d, crashes %d, board mismatches %d, "
        "wrong results %d, %s%s\n",
        options.fairymax.empty() ? "engine against engine" : "engine against Fairy-Max",
        mode.c_str(), tally.games, tally.whiteWins, tally.blackWins, tally.draws, tally.claimed,
        tally.adjudicated, fairyResults.c_str(), tally.illegal, tally.crashes, tally.mismatches,
        tally.wrongResults, timing.c_str(), sound ? "PASS" : "FAIL");
    return sound ? 0 : 1;
}
