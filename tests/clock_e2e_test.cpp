// The built engine driven through pipes in real time, as a GUI drives it: timed moves under
// "st", "time" and "level", "?" during a search, analysis that stops and follows moves,
// and lines sent during a search handled afterwards, in order.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "driver/driver.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "support.h"
#include "tools/tools.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
const char* const ITALIAN = "r1bqk1nr/pppp1ppp/2n5/2b1p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4";

void pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The engine in a child process, with the protocol's handshake done.
struct Engine {
    EngineProcess process;

    explicit Engine(const std::string& setup) {
        EXPECT_TRUE(process.start({KESTRAVA_BINARY}));
        EXPECT_TRUE(process.send("xboard\nprotover 2\n" + setup));
    }
    std::string waitFor(const std::string& prefix, int timeoutMs) {
        return process.waitFor(prefix, timeoutMs);
    }
    // The move of the next "move" line.
    std::string move(int timeoutMs) {
        const std::string line = waitFor("move ", timeoutMs);
        return line.empty() ? "" : line.substr(5);
    }
};

std::string coordinateOf(Move m) {
    char text[COORDINATE_TEXT_SIZE];
    coordinateText(m, text);
    return text;
}

// The coordinate moves (e7e8q) that are legal in a position after the moves played.
std::vector<std::string> legalMovesOf(const std::string& fen,
                                      const std::vector<std::string>& played) {
    auto board = newBoard(fen.c_str());
    LegalMoves legal;
    for (const std::string& text : played) {
        generateLegalMoves(*board, board->sideToMove, legal);
        for (int i = 0; i < legal.count; ++i)
            if (coordinateOf(legal.moves[i]) == text) {
                makeMove(*board, testEvaluator().table, legal.moves[i]);
                board->sideToMove = static_cast<Side>(-board->sideToMove);
                break;
            }
    }
    generateLegalMoves(*board, board->sideToMove, legal);
    std::vector<std::string> moves;
    for (int i = 0; i < legal.count; ++i) moves.push_back(coordinateOf(legal.moves[i]));
    return moves;
}

bool isLegal(const std::string& fen, const std::vector<std::string>& played, const std::string& m) {
    for (const std::string& legal : legalMovesOf(fen, played))
        if (legal == m) return true;
    return false;
}

// "st 1": every move within 1.1 s, also in a position whose search would take far longer.
TEST(Clock, FixedSecondsPerMove) {
    Engine engine(std::string("st 1\nsetboard ") + KIWIPETE + "\n");
    std::vector<std::string> played;
    for (int i = 0; i < 3; ++i) {
        const Clock::time_point asked = Clock::now();
        ASSERT_TRUE(engine.process.send("go\n"));
        const std::string m = engine.move(5000);
        const int64_t took = msSince(asked);
        ASSERT_FALSE(m.empty()) << engine.process.transcript();
        EXPECT_LE(took, 1100) << "move " << i + 1;
        EXPECT_GE(took, 500) << "move " << i + 1;
        EXPECT_TRUE(isLegal(KIWIPETE, played, m)) << m;
        played.push_back(m);
    }
}

// Five seconds for the last forty moves of a game, no increment: every move comes within
// the budget the clock gives it, and the clock never runs out.
TEST(Clock, FortyMovesInFiveSeconds) {
    Engine engine(std::string("level 40 0:05 0\nsetboard ") + ITALIAN + "\n");
    int64_t leftMs = 5000;
    std::vector<std::string> played;
    RulesGame game;
    ASSERT_TRUE(game.setFen(ITALIAN));
    for (int i = 0; i < 40; ++i) {
        SearchLimits planned;
        planMoveTime(planned, leftMs, 0, 40 - i, 0);
        const Clock::time_point asked = Clock::now();
        ASSERT_TRUE(engine.process.send("time " + std::to_string(leftMs / 10) + "\ngo\n"));
        const std::string m = engine.move(5000);
        const int64_t took = msSince(asked);
        ASSERT_FALSE(m.empty()) << "move " << i + 1 << engine.process.transcript();
        EXPECT_LE(took, planned.hardMs + 50) << "move " << i + 1;
        leftMs -= took;
        ASSERT_GT(leftMs, 0) << "the flag fell at move " << i + 1;
        ASSERT_TRUE(isLegal(ITALIAN, played, m)) << m;
        played.push_back(m);
        // Both sides are the engine's: a game that ends early (mate, stalemate, a repetition
        // the engine's own moves make) ends the test.
        game.play(game.legalMove(m));
        if (game.end() != RulesEnd::None) break;
    }
}

// With a large clock the engine takes its planned share, far from the whole clock.
TEST(DeepClock, LargeClockTakesAShare) {
    Engine engine(std::string("setboard ") + KIWIPETE + "\ntime 100000\notim 100000\n");
    SearchLimits planned;
    planMoveTime(planned, 1000000, 0, 0, 0);
    const Clock::time_point asked = Clock::now();
    ASSERT_TRUE(engine.process.send("go\n"));
    const std::string m = engine.move(200000);
    const int64_t took = msSince(asked);
    ASSERT_FALSE(m.empty());
    EXPECT_LE(took, planned.hardMs + 100);
    EXPECT_TRUE(isLegal(KIWIPETE, {}, m));
}

// "?" during a long fixed-depth search: a legal move at once.
TEST(Clock, QuestionMarkMovesNow) {
    Engine engine(std::string("sd 40\nsetboard ") + KIWIPETE + "\ngo\n");
    pause(1000);
    const Clock::time_point asked = Clock::now();
    ASSERT_TRUE(engine.process.send("?\n"));
    const std::string m = engine.move(2000);
    EXPECT_LE(msSince(asked), AT_ONCE_MS);
    EXPECT_TRUE(isLegal(KIWIPETE, {}, m)) << m;
}

// Lines sent while the engine thinks are all handled after its move, in order.
TEST(Clock, LinesDuringASearchWaitTheirTurn) {
    Engine engine("sd 40\ngo\n");
    pause(200);
    ASSERT_TRUE(engine.process.send("ping 1\ntime 5000\notim 4000\nforce\ndisplay\nping 2\n?\n"));
    const std::string m = engine.move(2000);
    ASSERT_TRUE(isLegal("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", {}, m)) << m;
    EXPECT_EQ(engine.waitFor("pong", 2000), "pong 1");
    EXPECT_FALSE(engine.waitFor("Black to move", 2000).empty());
    EXPECT_EQ(engine.waitFor("pong", 2000), "pong 2");
    // "force" took effect: black's move is played without an answer.
    ASSERT_TRUE(engine.process.send("g8f6\nping 3\n"));
    const std::string next = engine.waitFor("", 2000);
    EXPECT_EQ(next, "pong 3") << engine.process.transcript();
}

// Analysis runs until "exit", which ends it at once whatever the depth.
TEST(Clock, AnalysisExitsAtOnce) {
    Engine engine(std::string("setboard ") + KIWIPETE + "\nanalyze\n");
    pause(2000);
    const Clock::time_point asked = Clock::now();
    ASSERT_TRUE(engine.process.send("exit\nquit\n"));
    EXPECT_EQ(engine.process.finish(1000), 0);
    EXPECT_LE(msSince(asked), AT_ONCE_MS);
    EXPECT_EQ(engine.process.transcript().find("move "), std::string::npos);
}

// A move during analysis is played, and the analysis goes on from the new position: after
// e2e4 the lines start with black's moves (to the fifth or sixth rank).
TEST(Clock, AnalysisFollowsMoves) {
    Engine engine("analyze\n");
    pause(300);
    ASSERT_TRUE(engine.process.send("e2e4\nping 1\n"));
    ASSERT_EQ(engine.waitFor("pong", 2000), "pong 1");
    for (int lines = 0; lines < 3; ++lines) {
        const std::string line = engine.waitFor(" ", 5000);
        ASSERT_FALSE(line.empty()) << engine.process.transcript();
        // Depth, score, time, nodes, then the first move in the short form.
        std::vector<std::string> fields;
        size_t at = 0;
        while (fields.size() < 5) {
            at = line.find_first_not_of(' ', at);
            ASSERT_NE(at, std::string::npos) << line;
            const size_t end = line.find(' ', at);
            fields.push_back(line.substr(at, end - at));
            at = end;
        }
        const std::string& first = fields[4];
        const char rank = first[first.size() - 1];
        EXPECT_TRUE(rank == '5' || rank == '6') << line;
    }
    ASSERT_TRUE(engine.process.send("exit\ndisplay\n"));
    EXPECT_FALSE(engine.waitFor("Black to move", 2000).empty());
}

}  // namespace
