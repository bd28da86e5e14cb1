// Both engines played over a slow channel, with the clocks kept here as a GUI keeps them. A
// bridge or a server between the GUI and the engine holds every line back a while; the
// engine cannot see that time, and its move reaches the clock later than it thinks. Only
// Move Overhead, kept back from every move, covers the way. Two copies of an engine play
// each other; each move costs its mover the time from the question sent to the move
// received, plus the channel's delay on the way there and back.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support.h"
#include "tools/tools.h"

namespace {

using Clock = std::chrono::steady_clock;

// One second and 0.2 s a move, 80 ms each way. The increment pays for the round trip with
// 40 ms to spare, so an engine that keeps the round trip back can go on for ever; one that
// plans as if its move arrived at once spends up to half its clock when it runs low, and
// the round trip then takes the rest.
constexpr int64_t CLOCK_MS = 1000;
constexpr int64_t INCREMENT_MS = 200;
constexpr int64_t DELAY_MS = 80;
// Twenty moves each: the engine without an overhead has lost long before.
constexpr int PLIES = 40;
// The round trip and half as much again, for the engine's own lateness on a loaded machine.
constexpr int64_t COVERING_OVERHEAD_MS = 3 * DELAY_MS;

const char* const ITALIAN = "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

// One side's engine and what a GUI sends it.
struct Player {
    bool uci = false;
    EngineProcess process;

    // Starts the engine with the clock and the overhead set, ready to be asked.
    bool start(int64_t overheadMs) {
        const std::string overhead = std::to_string(overheadMs);
        if (uci) {
            if (!process.start({KESTRAVA_UCI_BINARY}) ||
                !process.send("uci\nsetoption name Move Overhead value " + overhead +
                              "\nucinewgame\nisready\n"))
                return false;
            return process.waitFor("readyok", 10000) == "readyok";
        }
        // "level 0 M:SS INC": the whole game in the base time, INC seconds added a move.
        const std::string level = "level 0 0:" + std::to_string(CLOCK_MS / 1000) + " " +
                                  std::to_string(INCREMENT_MS / 1000.0);
        if (!process.start({KESTRAVA_BINARY}) ||
            !process.send("xboard\nprotover 2\nnew\n" + level + "\noption Move Overhead=" +
                          overhead + "\nsetboard " + ITALIAN + "\nping 1\n"))
            return false;
        return process.waitFor("pong", 10000) == "pong 1";
    }

    // Asks for a move after the moves played, with the clocks of white and black.
    bool ask(const std::vector<std::string>& moves, const int64_t clocks[2], int me) {
        if (uci) {
            std::string s = std::string("position fen ") + ITALIAN + " moves";
            for (const std::string& m : moves) s += " " + m;
            s += "\ngo wtime " + std::to_string(clocks[0]) + " btime " + std::to_string(clocks[1]) +
                 " winc " + std::to_string(INCREMENT_MS) + " binc " + std::to_string(INCREMENT_MS) +
                 "\n";
            return process.send(s);
        }
        // xboard's clocks are in centiseconds; the opponent's move makes the engine think,
        // "go" starts white on the first move.
        std::string s = "time " + std::to_string(clocks[me] / 10) + "\notim " +
                        std::to_string(clocks[1 - me] / 10) + "\n";
        s += moves.empty() ? "go\n" : moves.back() + "\n";
        return process.send(s);
    }

    // The move that answers, empty when none comes within timeoutMs.
    std::string reply(int timeoutMs) {
        const std::string prefix = uci ? "bestmove " : "move ";
        const std::string line = process.waitFor(prefix, timeoutMs);
        if (line.empty()) return "";
        const std::string rest = line.substr(prefix.size());
        return rest.substr(0, rest.find(' '));
    }
};

struct ChannelGame {
    int flagPly = 0;            // the half-move at which a clock ran out, 0 when none did
    int plies = 0;              // half-moves played
    int64_t lowestMs = 0;       // the lowest a clock stood when a move arrived
    int64_t leftMs[2] = {};     // white's and black's clocks at the end
    bool endedOnBoard = false;  // mate, stalemate or a draw by rule came first
    std::string fault;          // what went wrong besides the clock

    std::string describe() const {
        return "flag at half-move " + std::to_string(flagPly) + ", " + std::to_string(plies) +
               " played, lowest clock " + std::to_string(lowestMs) + " ms, clocks at the end " +
               std::to_string(leftMs[0]) + " / " + std::to_string(leftMs[1]) + " ms" +
               (endedOnBoard ? ", ended on the board" : "") + (fault.empty() ? "" : ": " + fault);
    }
};

// Plays PLIES half-moves from ITALIAN, or until a clock runs out or the game ends.
ChannelGame playOverSlowChannel(bool uci, int64_t overheadMs) {
    ChannelGame game;
    Player players[2];
    for (Player& p : players) {
        p.uci = uci;
        if (!p.start(overheadMs)) {
            game.fault = "the engine did not start";
            return game;
        }
    }
    RulesGame rules;
    rules.setFen(ITALIAN);
    std::vector<std::string> moves;
    int64_t clocks[2] = {CLOCK_MS, CLOCK_MS};
    game.lowestMs = CLOCK_MS;
    for (int mover = 0; game.plies < PLIES; mover = 1 - mover) {
        const Clock::time_point asked = Clock::now();
        if (!players[mover].ask(moves, clocks, mover)) {
            game.fault = "the engine no longer reads";
            break;
        }
        const std::string move = players[mover].reply(static_cast<int>(clocks[mover]) + 5000);
        clocks[mover] -= msSince(asked) + 2 * DELAY_MS;
        if (move.empty()) {
            game.fault = "no move came";
            break;
        }
        ++game.plies;
        if (clocks[mover] < game.lowestMs) game.lowestMs = clocks[mover];
        if (clocks[mover] < 0) {
            game.flagPly = game.plies;
            break;
        }
        clocks[mover] += INCREMENT_MS;
        const std::string played = rules.legalMove(move);
        if (played.empty()) {
            game.fault = "illegal move " + move;
            break;
        }
        rules.play(played);
        moves.push_back(played);
        if (rules.end() != RulesEnd::None) {
            game.endedOnBoard = true;
            break;
        }
    }
    game.leftMs[0] = clocks[0];
    game.leftMs[1] = clocks[1];
    return game;
}

// Without an overhead the engine plans every move as if it reached the clock at once, and the
// delay runs its clock out within the twenty moves. With an overhead above the round trip it
// keeps its clock over as many moves: the whole distance, or at least as far as the other
// game went, when the board ends the game first.
void expectOnlyTheOverheadKeepsTheClock(bool uci) {
    const ChannelGame lost = playOverSlowChannel(uci, 0);
    const ChannelGame kept = playOverSlowChannel(uci, COVERING_OVERHEAD_MS);
    ::testing::Test::RecordProperty("overhead_0", lost.describe());
    ::testing::Test::RecordProperty("overhead_" + std::to_string(COVERING_OVERHEAD_MS),
                                    kept.describe());
    const std::string figures = "without an overhead: " + lost.describe() + "\nwith " +
                                std::to_string(COVERING_OVERHEAD_MS) + " ms: " + kept.describe();
    EXPECT_TRUE(lost.fault.empty() && kept.fault.empty()) << figures;
    EXPECT_GT(lost.flagPly, 0) << figures;
    EXPECT_EQ(kept.flagPly, 0) << figures;
    EXPECT_TRUE(kept.plies == PLIES || (kept.endedOnBoard && kept.plies >= lost.flagPly))
        << figures;
}

TEST(SlowChannel, ProtocolEngineKeepsItsClockOnlyWithAnOverhead) {
    expectOnlyTheOverheadKeepsTheClock(false);
}

TEST(SlowChannel, UciEngineKeepsItsClockOnlyWithAnOverhead) {
    expectOnlyTheOverheadKeepsTheClock(true);
}

}  // namespace
