// kestrava-match's parts: what a game between two engine processes needs (the engines, the
// limits, the opening) and what it gives back (the moves with the engines' thinking, the
// result and its reason, the fault of an engine). match_game.cpp plays a game, match.cpp
// reads the command line, schedules the games and keeps the score.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class Protocol { Xboard, Uci };

struct EngineConfig {
    std::string name;
    std::vector<std::string> argv;
    Protocol protocol = Protocol::Xboard;
    std::vector<std::pair<std::string, std::string>> options;  // option.NAME=VALUE
};

// A clock of base time plus an increment, renewed every `moves` moves when moves > 0; or
// a fixed time per move (moveTimeMs); or neither, when depth or nodes limit the search.
struct TimeControl {
    int moves = 0;
    int64_t baseMs = 0;
    int64_t incrementMs = 0;
    int64_t moveTimeMs = 0;
    bool clock() const { return baseMs > 0; }
};

struct Adjudication {
    // A draw once the move number is reached and both engines' last drawMoveCount scores
    // lay within drawScore centipawns of 0 (off when drawMoveCount is 0).
    int drawMoveNumber = 0, drawMoveCount = 0, drawScore = 0;
    // A loss for an engine whose last resignMoveCount scores were resignScore or worse.
    int resignMoveCount = 0, resignScore = 0;
};

struct GameSettings {
    TimeControl tc;
    int depth = 0;      // 0: none
    int64_t nodes = 0;  // 0: none (UCI only)
    int64_t marginMs = 0;
    int64_t timeoutMs = 0;  // a silent engine is waited for this long past its clock
    Adjudication adjudication;
    bool quiet = false;     // the engines' standard error goes to /dev/null
    bool chess960 = false;  // Chess960 games (--variant fischerandom)
};

// A start position (FEN, empty for the initial one) and moves played from it, in
// coordinate form.
struct Opening {
    std::string fen;
    std::vector<std::string> moves;
};

enum class Fault { None, StartFailed, Crash, Hang, IllegalMove, TimeLoss, FalseClaim, Rejected };
const char* faultName(Fault fault);
constexpr int FAULT_KINDS = 8;

struct MoveRecord {
    std::string san;
    bool book = false;
    bool scored = false;  // the engine reported its thinking
    int score = 0;        // centipawns, the mover's view
    int mate = 0;         // mate in this many moves (negative: being mated), 0 for none
    int depth = 0;
    int64_t timeMs = 0;
};

struct GameOutcome {
    std::string result = "*";  // "1-0", "0-1", "1/2-1/2", "*" for a game not finished
    std::string reason;        // "White mates", "Black loses on time", ...
    std::string termination;   // the PGN Termination tag
    std::string startFen;      // empty for the initial position of a standard game
    bool chess960 = false;     // a Chess960 game (the PGN's Variant tag)
    std::vector<MoveRecord> moves;
    int faultSide = -1;  // 0 white, 1 black, -1 none
    Fault fault = Fault::None;
    std::string faultText;
    // Not counted: stopped before its end (the match ended), or an engine did not start
    // (fault StartFailed).
    bool aborted = false;
};

// Plays one game, engines[0] white in the initial position (or the side to move first's
// colour, as the opening gives it). Returns when both engines have exited or been killed.
GameOutcome playGame(const EngineConfig* engines[2], const Opening& opening,
                     const GameSettings& settings, const std::atomic<bool>& stop);
