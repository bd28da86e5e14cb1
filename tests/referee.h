// A referee for games between two engine processes that speak the xboard protocol.
//
// The referee starts both engines with pipes on their standard input and output, sends each
// its set-up commands, tells the white engine to move, and from then on feeds every move one
// engine announces to the other as a coordinate move (lower case, e7e8q). It keeps its own
// board (the rules board of tools/tools.h, sharing no code with the engine), so that it
// can judge every announced move (legal or not), see mate and stalemate, and compare the
// diagram an engine shows on "display" with the true position after each of its moves.
// A game ends on the board (mate, stalemate), at the move limit, or on a fault (an illegal
// move, a board that differs, an engine that stops answering, a flag that falls); then both
// engines' input is closed and their closing output (result line, statistics) and exit
// status are collected. With a clock (GameOptions::clockMs) the referee keeps both clocks as
// a GUI does: each engine gets "time" and "otim" before it is to move, the time from the
// move sent to the move received is taken from its clock, and the increment is added.
//
// Usage:
//     referee::EngineSpec kestrava{{KESTRAVA_BINARY}, "xboard\nprotover 2\nsd 3\n"};
//     referee::GameOptions options;          // initial position, 200 half-moves at most
//     referee::GameRecord game = referee::playGame(kestrava, kestrava, options);
//     EXPECT_EQ(game.outcome, referee::Outcome::WhiteMates) << game.describe();
//
// EngineSpec says how to drive one engine: its argv, the lines sent at start, the lines that
// make it play white from the position on the board, whether it understands "display" with
// this engine family's diagram, and the prefixes of its move lines. The defaults fit
// Kestrava; another xboard engine needs its own, Fairy-Max for example
//     referee::EngineSpec{{"fairymax"}, "xboard\nprotover 2\nnew\nsd 3\n", "go\n", false,
//                         {"move "}}
// An engine that claims a draw, instead of a move or right after its move, ends the game as
// Outcome::Claimed; the referee judges the claim on its own board (a position met for the
// third time, fifty moves of each side without a capture or a pawn move, material that
// cannot mate). An engine that does not exit when its input ends is killed after
// GameOptions::endTimeoutMs.
//
// The referee ignores SIGPIPE for the whole process, so that an engine that dies cannot end
// the test run through a write into its closed pipe; a failed write is reported instead.
// playGame returns only when both engines have exited (or been killed after the timeout).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/tools.h"

namespace referee {

// ---------------------------------------------------------------------------
// Games

// How to drive one engine.
struct EngineSpec {
    std::vector<std::string> argv;               // program and arguments
    std::string startLines;                      // sent first (handshake, depth...)
    std::string playWhiteLines = "white\ngo\n";  // makes it play white, the side to move
    bool displays = true;                        // answers "display" with the diagram
    std::vector<std::string> movePrefixes = {"1. ... ", "move "};
};

struct GameOptions {
    std::string fen;              // start position, white to move; empty: the initial position
    int maxHalfMoves = 200;       // the game stops unfinished after this many
    bool compareDiagrams = true;  // ask the engine that moved for "display" after each move
    int moveTimeoutMs = 120000;   // longest wait for one move or diagram
    int endTimeoutMs = 30000;     // longest wait for an engine to close down
    int64_t clockMs = 0;          // each side's time for the game; 0: no clock
    int64_t incrementMs = 0;      // added to a clock after each of its moves
};

enum class Outcome {
    WhiteMates,
    BlackMates,
    Stalemate,
    MoveLimit,
    IllegalMove,    // an announced move is not legal in the referee's position
    BoardMismatch,  // a diagram differs from the referee's position
    NoMove,         // an engine stopped or fell silent while the game was going on
    Claimed,        // an engine claimed a draw (repetition, fifty moves, material)
    TimeLoss,       // an engine's clock ran out
    StartFailed,    // an engine could not be started, or the start position is bad
};

inline const char* outcomeName(Outcome o) {
    switch (o) {
        case Outcome::WhiteMates:
            return "white mates";
        case Outcome::BlackMates:
            return "black mates";
        case Outcome::Stalemate:
            return "stalemate";
        case Outcome::MoveLimit:
            return "move limit";
        case Outcome::IllegalMove:
            return "illegal move";
        case Outcome::BoardMismatch:
            return "board mismatch";
        case Outcome::NoMove:
            return "no move";
        case Outcome::Claimed:
            return "claimed";
        case Outcome::TimeLoss:
            return "time loss";
        case Outcome::StartFailed:
            return "start failed";
    }
    return "?";
}

// What each engine wrote at the end of the game. Its result is its last result line: the
// engine announces the result when the game ends and stays until its input ends.
struct EngineEnd {
    int status = -1;
    std::string closing;  // output after the last move the referee read
    std::string transcript;

    // "1-0", "0-1" or "1/2-1/2" from the engine's last result line, empty when there is none.
    std::string result() const {
        const size_t mates[2] = {transcript.rfind("1-0 {White mates}"),
                                 transcript.rfind("0-1 {Black mates}")};
        const size_t draw = transcript.rfind("1/2-1/2 {");
        const size_t last = std::max({mates[0] + 1, mates[1] + 1, draw + 1});
        if (last == 0) return "";
        if (last == mates[0] + 1) return "1-0";
        if (last == mates[1] + 1) return "0-1";
        return "1/2-1/2";
    }
};

struct GameRecord {
    Outcome outcome = Outcome::StartFailed;
    std::vector<std::string> moves;  // every half-move played, in the referee's spelling
    std::string detail;              // what went wrong, for a fault; the claim for a claim
    bool claimByWhite = false;       // for Outcome::Claimed: who claimed
    bool claimHolds = false;         // for Outcome::Claimed: the referee's board bears it out
    EngineEnd white, black;
    int64_t longestMoveMs[2] = {0, 0};  // white's and black's longest think
    int64_t clockLeftMs[2] = {0, 0};    // what the clocks showed at the end

    // The result the game deserves on the board: "1-0", "0-1", or "1/2-1/2" for stalemate
    // and a draw the rules bear out; empty for an unfinished game, which no engine may
    // claim, and after a fault.
    std::string expectedResult() const {
        switch (outcome) {
            case Outcome::WhiteMates:
                return "1-0";
            case Outcome::BlackMates:
                return "0-1";
            case Outcome::Stalemate:
                return "1/2-1/2";
            case Outcome::Claimed:
                return claimHolds ? "1/2-1/2" : "";
            default:
                return "";
        }
    }

    std::string describe() const {
        std::string s = std::string(outcomeName(outcome)) + " after " +
                        std::to_string(moves.size()) + " half-moves:";
        for (const std::string& m : moves) s += " " + m;
        if (!detail.empty()) s += "\n" + detail;
        return s;
    }
};

namespace internal {

// The result an engine claims on a line of its output, or empty.
inline std::string claimIn(const std::string& line) {
    for (const char* result : {"1-0 {", "0-1 {", "1/2-1/2 {"})
        if (line.find(result) != std::string::npos) return line;
    return "";
}

// What an engine said when it was to move: a move as written, or a result it claims (a
// line such as "1/2-1/2 {Draw by repetition}"); both empty when its output ended or nothing
// came in time.
struct Reply {
    std::string move;
    std::string claim;
};

inline Reply readMove(EngineProcess& engine, const EngineSpec& engineSpec, int timeoutMs) {
    std::string line;
    while (engine.readLine(line, timeoutMs)) {
        for (const std::string& prefix : engineSpec.movePrefixes) {
            const size_t at = line.find(prefix);
            // The first output after the banner may still follow the prompt "> ".
            if (at == 0 || (at == 2 && line.compare(0, 2, "> ") == 0)) {
                const std::string rest = line.substr(at + prefix.size());
                return {rest.substr(0, rest.find_first_of(" \t\r")), ""};
            }
        }
        if (!claimIn(line).empty()) return {"", line};
    }
    return {};
}

// Asks for "display" and reads the diagram that answers it; empty when none came. A result
// the engine claims first (after its own move) goes into claim.
// A game over on the board (mate, stalemate) lets the engine's result line come first; it
// is checked at the end with the rest of the engine's output.
inline std::string readDiagram(EngineProcess& engine, int timeoutMs, bool over,
                               std::string& claim) {
    std::string line;
    if (!engine.send("display\n")) {
        while (engine.readLine(line, timeoutMs))
            if (!claimIn(line).empty()) claim = line;
        return "";
    }
    while (engine.readLine(line, timeoutMs)) {
        if (!claimIn(line).empty() && !over) {
            claim = line;
            return "";
        }
        size_t at = line.find(" to move");
        if (at == std::string::npos || at < 5) continue;
        std::string diagram = line.substr(at - 5) + "\n";
        for (int i = 0; i < 9; ++i) {
            if (!engine.readLine(line, timeoutMs)) return "";
            diagram += line + "\n";
        }
        return diagram;
    }
    return "";
}

}  // namespace internal

// Plays one game; white's engine gets its playWhiteLines after the set-up.
inline GameRecord playGame(const EngineSpec& whiteSpec, const EngineSpec& blackSpec,
                           const GameOptions& options) {
    GameRecord game;
    RulesGame rules;
    const RulesBoard& position = rules.board();
    const std::string fen =
        options.fen.empty() ? "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w" : options.fen;
    if (!rules.setFen(fen) || !position.whiteToMove()) {
        game.detail = "start position must be a full placement with white to move: " + fen;
        return game;
    }
    EngineProcess engines[2];
    const EngineSpec* specs[2] = {&whiteSpec, &blackSpec};
    for (int i = 0; i < 2; ++i) {
        std::string setup = specs[i]->startLines;
        if (!options.fen.empty()) setup += "setboard " + options.fen + "\n";
        if (!engines[i].start(specs[i]->argv) || !engines[i].send(setup)) {
            game.detail = std::string(i == 0 ? "white" : "black") + " engine did not start";
            return game;
        }
    }

    auto fault = [&](Outcome o, const std::string& what) {
        game.outcome = o;
        game.detail = what;
    };
    auto judgeClaim = [&](int i, const std::string& claim) {
        fault(Outcome::Claimed, claim);
        game.claimByWhite = i == 0;
        if (claim.find("1/2-1/2") == std::string::npos) return;
        const RulesEnd end = rules.end();
        game.claimHolds =
            end == RulesEnd::Repetition || end == RulesEnd::FiftyMoves || end == RulesEnd::Material;
    };
    auto diagramMatches = [&](int i) {
        if (!options.compareDiagrams || !specs[i]->displays) return true;
        std::string claim;
        const std::string shown = internal::readDiagram(engines[i], options.moveTimeoutMs,
                                                        position.legalMoves().empty(), claim);
        if (!claim.empty()) {
            judgeClaim(i, claim);
            return false;
        }
        if (shown == position.diagram()) return true;
        fault(Outcome::BoardMismatch, std::string(i == 0 ? "white" : "black") + " engine shows\n" +
                                          shown + "referee has\n" + position.diagram());
        return false;
    };

    using Clock = std::chrono::steady_clock;
    int64_t clock[2] = {options.clockMs, options.clockMs};
    // The clock lines the mover gets before it is asked to move.
    auto clockLines = [&](int i) {
        if (options.clockMs <= 0) return std::string();
        return "time " + std::to_string(clock[i] / 10) + "\notim " +
               std::to_string(clock[1 - i] / 10) + "\n";
    };
    bool going = diagramMatches(0) && diagramMatches(1) &&
                 engines[0].send(clockLines(0) + whiteSpec.playWhiteLines);
    if (!going && game.detail.empty()) fault(Outcome::NoMove, "white engine does not read");
    Clock::time_point asked = Clock::now();
    int mover = 0;
    while (going) {
        const char* who = mover == 0 ? "white" : "black";
        const internal::Reply reply =
            internal::readMove(engines[mover], *specs[mover], options.moveTimeoutMs);
        const int64_t thought =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
        game.longestMoveMs[mover] = std::max(game.longestMoveMs[mover], thought);
        if (options.clockMs > 0 && !reply.move.empty()) {
            clock[mover] -= thought;
            if (clock[mover] < 0) {
                fault(Outcome::TimeLoss,
                      std::string(who) + " engine lost on time: " + std::to_string(thought) +
                          " ms for move " + std::to_string(game.moves.size() / 2 + 1));
                break;
            }
            clock[mover] += options.incrementMs;
        }
        const std::string& written = reply.move;
        if (!reply.claim.empty()) {
            judgeClaim(mover, reply.claim);
            break;
        }
        if (written.empty()) {
            fault(Outcome::NoMove,
                  std::string(who) + " engine announced no move: " +
                      (engines[mover].ended()
                           ? "its output ended"
                           : "none came within " + std::to_string(options.moveTimeoutMs) + " ms"));
            break;
        }
        // A promotion without a letter is a queen.
        const std::string played = rules.legalMove(written);
        if (played.empty()) {
            fault(Outcome::IllegalMove, std::string(who) + " engine played " + written);
            break;
        }
        rules.play(played);
        game.moves.push_back(played);
        if (!diagramMatches(mover)) {
            // A draw the mover claims right after its own move: the opponent is sent the
            // move too, so that it sees the final position and names the draw at its turn.
            if (game.outcome == Outcome::Claimed)
                engines[1 - mover].send(clockLines(1 - mover) + played + "\n");
            break;
        }

        const bool over = position.legalMoves().empty();
        if (over) {
            game.outcome = !position.inCheck()      ? Outcome::Stalemate
                           : position.whiteToMove() ? Outcome::BlackMates
                                                    : Outcome::WhiteMates;
        } else if (static_cast<int>(game.moves.size()) >= options.maxHalfMoves) {
            game.outcome = Outcome::MoveLimit;
            break;
        }
        // The opponent sees the final position too: it then finds no move and ends the game.
        asked = Clock::now();
        if (!engines[1 - mover].send(clockLines(1 - mover) + played + "\n")) {
            if (!over)
                fault(Outcome::NoMove,
                      std::string(mover == 0 ? "black" : "white") + " engine does not read");
            break;
        }
        if (over) break;
        mover = 1 - mover;
    }

    game.clockLeftMs[0] = clock[0];
    game.clockLeftMs[1] = clock[1];
    EngineEnd* ends[2] = {&game.white, &game.black};
    for (int i = 0; i < 2; ++i) {
        ends[i]->status = engines[i].finish(options.endTimeoutMs);
        ends[i]->closing = engines[i].pending();
        ends[i]->transcript = engines[i].transcript();
    }
    return game;
}

}  // namespace referee
