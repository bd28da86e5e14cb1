// What players and analysts set in their GUIs, through both engines' real processes:
// pondering (a hit keeps the search, a miss starts afresh, "quit" while pondering ends at
// once), several lines at once, the table's size as seen in the resident memory, an
// opening book of the user's choosing (made by the test; a missing or malformed one is
// reported), the evaluation's network file (a refused one is reported, the built-in network
// plays on), and the burst of every option a GUI sends at start-up, which must change
// nothing. Moves are judged on the referee's board.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support.h"
#include "tools/tools.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// A running engine and every line read from it.
class Engine {
  public:
    explicit Engine(const std::vector<std::string>& argv) { EXPECT_TRUE(process.start(argv)); }

    void send(const std::string& text) { ASSERT_TRUE(process.send(text)); }

    // The lines up to and including the first that starts with prefix (its text in found);
    // found stays empty when none comes within timeoutMs.
    std::vector<std::string> readUntil(const std::string& prefix, std::string& found,
                                       int timeoutMs = 20000) {
        found.clear();
        return read(timeoutMs, &prefix, &found);
    }
    // Lines that arrive within ms, all read.
    std::vector<std::string> readFor(int ms) { return read(ms, nullptr, nullptr); }

    EngineProcess process;

  private:
    // Lines until ms have passed or, with a prefix, one starts with it (copied to found).
    std::vector<std::string> read(int ms, const std::string* prefix, std::string* found) {
        std::vector<std::string> lines;
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        std::string line;
        while (Clock::now() < deadline) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (!process.readLine(line, static_cast<int>(left.count()) + 1)) break;
            lines.push_back(line);
            if (prefix && startsWith(line, *prefix)) {
                *found = line;
                break;
            }
        }
        return lines;
    }
};

// The depth of an xboard thinking line (" 7  -12 3 4096 e5 Nf3"), 0 for any other line.
int xboardDepth(const std::string& line) {
    const std::vector<std::string> w = wordsOf(line);
    if (w.size() < 5 || w[0].find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(w[0]);
}

// The depth of a UCI info line with a pv, 0 for any other line.
int uciDepth(const std::string& line) {
    const std::vector<std::string> w = wordsOf(line);
    if (w.size() < 3 || w[0] != "info" || w[1] != "depth" || line.find(" pv ") == std::string::npos)
        return 0;
    return std::stoi(w[2]);
}

// ---------------------------------------------------------------------------
// Pondering, xboard

// After the engine's first move with pondering on: the reply it expects, from "hint", once
// its ponder search has gone past its first iterations. The referee's board follows.
std::string ponderAfterFirstMove(Engine& engine, RulesBoard& board) {
    engine.send("xboard\nprotover 2\nhard\nnew\nlevel 0 1 0\ntime 6000\notim 6000\ne2e4\n");
    board.setFen(START);
    board.play("e2e4");
    std::string move;
    engine.readUntil("move ", move);
    EXPECT_FALSE(move.empty());
    board.play(move.substr(5));
    engine.send("hint\n");
    std::string hint;
    engine.readUntil("Hint: ", hint, 5000);
    EXPECT_FALSE(hint.empty()) << "no hint while pondering";
    engine.readFor(800);
    return hint.empty() ? "" : hint.substr(6);
}

TEST(Ponder, XboardHitKeepsTheSearch) {
    Engine engine({KESTRAVA_BINARY});
    RulesBoard board;
    const std::string expected = ponderAfterFirstMove(engine, board);
    ASSERT_FALSE(expected.empty());
    board.play(expected);
    const auto sent = Clock::now();
    engine.send("time 5900\notim 5900\n" + expected + "\n");
    std::string move;
    const std::vector<std::string> lines = engine.readUntil("move ", move);
    ASSERT_FALSE(move.empty());
    const std::vector<std::string> legal = board.legalMoves();
    EXPECT_NE(std::find(legal.begin(), legal.end(), move.substr(5)), legal.end()) << move;
    // The search goes on from where it stood: no iteration starts again from the first.
    for (const std::string& line : lines) EXPECT_NE(xboardDepth(line), 1) << line;
    // Within the hard limit of a minute's clock (three shares of it, 5.4 s).
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count(),
              6000);
    engine.send("quit\n");
    EXPECT_EQ(engine.process.finish(2000), 0);
}

TEST(Ponder, XboardMissStartsAfresh) {
    Engine engine({KESTRAVA_BINARY});
    RulesBoard board;
    const std::string expected = ponderAfterFirstMove(engine, board);
    ASSERT_FALSE(expected.empty());
    std::string other;
    for (const std::string& m : board.legalMoves())
        if (m != expected) other = m;
    board.play(other);
    engine.send("time 5900\notim 5900\n" + other + "\n");
    std::string move;
    const std::vector<std::string> lines = engine.readUntil("move ", move);
    ASSERT_FALSE(move.empty());
    const std::vector<std::string> legal = board.legalMoves();
    EXPECT_NE(std::find(legal.begin(), legal.end(), move.substr(5)), legal.end()) << move;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return xboardDepth(l) == 1;
    })) << "the search did not start afresh";
    engine.send("quit\n");
    EXPECT_EQ(engine.process.finish(2000), 0);
}

// A ponder search that ends by itself (it finds the mate) waits for the opponent; the hit
// then plays the mate at once.
TEST(Ponder, XboardHitAfterThePonderSearchEnded) {
    Engine engine({KESTRAVA_BINARY});
    engine.send(
        "xboard\nprotover 2\nhard\nsetboard 7k/8/8/4K3/8/8/8/6Q1 w - - 0 1\nlevel 0 1 0\ntime "
        "6000\notim 6000\ngo\n");
    std::string line;
    engine.readUntil("move ", line);
    ASSERT_EQ(line, "move e5f6");
    engine.send("hint\n");
    engine.readUntil("Hint: ", line, 5000);
    ASSERT_EQ(line, "Hint: h8h7");
    engine.readFor(300);
    engine.send("time 5900\notim 5900\nh8h7\n");
    engine.readUntil("move ", line, 3000);
    EXPECT_EQ(line, "move g1g7");
    engine.send("quit\n");
    EXPECT_EQ(engine.process.finish(2000), 0);
}

TEST(Ponder, XboardQuitAndEndOfInputWhilePonderingEndAtOnce) {
    for (const bool quit : {true, false}) {
        Engine engine({KESTRAVA_BINARY});
        RulesBoard board;
        ASSERT_FALSE(ponderAfterFirstMove(engine, board).empty());
        const auto sent = Clock::now();
        if (quit)
            engine.send("quit\n");
        else
            engine.process.closeInput();
        EXPECT_EQ(engine.process.finish(3000), 0);
        EXPECT_LT(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count(),
            1000);
    }
}

// ---------------------------------------------------------------------------
// Pondering, UCI

TEST(Ponder, UciHitKeepsTheSearchAndStopAnswersAtOnce) {
    Engine engine({KESTRAVA_UCI_BINARY});
    engine.send("uci\nsetoption name Ponder value true\nisready\n");
    std::string line;
    engine.readUntil("readyok", line);
    engine.send("position startpos moves e2e4\ngo wtime 4000 btime 4000\n");
    engine.readUntil("bestmove ", line);
    std::vector<std::string> w = wordsOf(line);
    ASSERT_EQ(w.size(), 4u) << line;
    ASSERT_EQ(w[2], "ponder");
    RulesBoard board;
    board.setFen(START);
    for (const std::string& m : {std::string("e2e4"), w[1], w[3]}) {
        const std::vector<std::string> legal = board.legalMoves();
        ASSERT_NE(std::find(legal.begin(), legal.end(), m), legal.end()) << m;
        board.play(m);
    }
    const std::string moves = "position startpos moves e2e4 " + w[1] + " " + w[3] + "\n";

    // A hit: no bestmove while pondering, then one after "ponderhit" from the same search.
    engine.send(moves + "go ponder wtime 4000 btime 4000\n");
    std::vector<std::string> before = engine.readFor(1000);
    int deepest = 0;
    for (const std::string& l : before) {
        EXPECT_FALSE(startsWith(l, "bestmove")) << "bestmove while pondering";
        deepest = std::max(deepest, uciDepth(l));
    }
    ASSERT_GT(deepest, 1);
    engine.send("ponderhit\n");
    std::vector<std::string> after = engine.readUntil("bestmove ", line, 5000);
    ASSERT_FALSE(line.empty());
    for (const std::string& l : after) {
        if (uciDepth(l) > 0) {
            EXPECT_GT(uciDepth(l), deepest) << l;
        }
    }
    const std::vector<std::string> legal = board.legalMoves();
    EXPECT_NE(std::find(legal.begin(), legal.end(), wordsOf(line)[1]), legal.end()) << line;

    // A miss: "stop" gets the bestmove at once, and the next search starts afresh.
    engine.send(moves + "go ponder wtime 4000 btime 4000\n");
    engine.readFor(300);
    const auto sent = Clock::now();
    engine.send("stop\n");
    engine.readUntil("bestmove ", line, 2000);
    EXPECT_FALSE(line.empty());
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count(),
              500);
    engine.send("position startpos moves e2e4 " + w[1] + "\ngo movetime 200\n");
    after = engine.readUntil("bestmove ", line, 3000);
    EXPECT_TRUE(std::any_of(after.begin(), after.end(),
                            [](const std::string& l) { return uciDepth(l) == 1; }));

    // "quit" while pondering ends the process at once.
    engine.send(moves + "go ponder wtime 4000 btime 4000\n");
    engine.readFor(300);
    const auto quit = Clock::now();
    engine.send("quit\n");
    EXPECT_EQ(engine.process.finish(3000), 0);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - quit).count(),
              1000);
}

// ---------------------------------------------------------------------------
// Several lines

// UCI MultiPV 3: at every depth three lines, numbered 1 to 3, best first, each starting
// with a different legal move and legal to its end.
TEST(MultiPv, UciThreeDistinctLegalLinesPerDepth) {
    Engine engine({KESTRAVA_UCI_BINARY});
    const char* const fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    engine.send(std::string("uci\nsetoption name MultiPV value 3\nposition fen ") + fen +
                "\ngo depth 7\n");
    std::string best;
    const std::vector<std::string> lines = engine.readUntil("bestmove ", best);
    ASSERT_FALSE(best.empty());
    std::vector<std::vector<std::string>> byDepth(8);
    for (const std::string& line : lines) {
        const int depth = uciDepth(line);
        if (depth == 0) continue;
        const std::vector<std::string> w = wordsOf(line);
        ASSERT_EQ(w[5], "multipv") << line;
        EXPECT_EQ(std::stoi(w[6]), static_cast<int>(byDepth[depth].size()) + 1) << line;
        byDepth[depth].push_back(line);
        RulesBoard board;
        board.setFen(fen);
        const auto pv = std::find(w.begin(), w.end(), "pv");
        for (auto m = pv + 1; m != w.end(); ++m) {
            const std::vector<std::string> legal = board.legalMoves();
            ASSERT_NE(std::find(legal.begin(), legal.end(), *m), legal.end()) << line;
            board.play(*m);
        }
    }
    for (int depth = 1; depth <= 7; ++depth) {
        ASSERT_EQ(byDepth[depth].size(), 3u) << depth;
        std::set<std::string> first;
        int previous = 1 << 20;
        for (const std::string& line : byDepth[depth]) {
            const std::vector<std::string> w = wordsOf(line);
            first.insert(*(std::find(w.begin(), w.end(), "pv") + 1));
            const int score = std::stoi(w[9]);
            EXPECT_LE(score, previous) << line;
            previous = score;
        }
        EXPECT_EQ(first.size(), 3u) << depth;
    }
    // The move played is the first line's.
    const std::vector<std::string> last = wordsOf(byDepth[7][0]);
    EXPECT_EQ(wordsOf(best)[1], *(std::find(last.begin(), last.end(), "pv") + 1));
}

// xboard MultiPV 3 through its option, in analysis: three lines a depth with distinct first
// moves; with one line again, one.
TEST(MultiPv, XboardOptionInAnalysis) {
    Engine engine({KESTRAVA_BINARY});
    engine.send("xboard\nprotover 2\n");
    std::string line;
    const std::vector<std::string> features = engine.readUntil("feature done=1", line);
    EXPECT_TRUE(std::any_of(features.begin(), features.end(), [](const std::string& l) {
        return l.find("option=\"MultiPV -spin 1 1 32\"") != std::string::npos;
    }));
    engine.send("option MultiPV=3\nsd 6\nanalyze\n");
    std::vector<std::string> lines = engine.readFor(1500);
    std::vector<std::set<std::string>> firsts(7);
    std::vector<int> counts(7);
    for (const std::string& l : lines) {
        const int depth = xboardDepth(l);
        if (depth < 1 || depth > 6) continue;
        ++counts[depth];
        firsts[depth].insert(wordsOf(l)[4]);
    }
    for (int depth = 1; depth <= 6; ++depth) {
        EXPECT_EQ(counts[depth], 3) << depth;
        EXPECT_EQ(firsts[depth].size(), 3u) << depth;
    }
    engine.send("exit\noption MultiPV=1\nanalyze\n");
    lines = engine.readFor(1000);
    std::vector<int> single(7);
    for (const std::string& l : lines)
        if (xboardDepth(l) >= 1 && xboardDepth(l) <= 6) ++single[xboardDepth(l)];
    for (int depth = 2; depth <= 6; ++depth) EXPECT_EQ(single[depth], 1) << depth;
    engine.send("quit\n");
    EXPECT_EQ(engine.process.finish(2000), 0);
}

// ---------------------------------------------------------------------------
// The table's size

// The resident memory of a process in KiB, from /proc/PID/status; -1 when it cannot be read.
int64_t residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (startsWith(line, "VmRSS:")) return std::stoll(line.substr(6));
    return -1;
}

// Each engine sets its table to 1 MiB, 256 and 1 again (UCI Hash, xboard memory), each
// size confirmed before the memory is read; the resident memory grows and shrinks with it.
TEST(HashSize, ResidentMemoryFollowsTheTable) {
    struct Case {
        const char* engine;
        const char* hello;
        const char* set;
        const char* confirm;
        const char* answer;
    } cases[] = {
        {KESTRAVA_UCI_BINARY, "uci\n", "setoption name Hash value ", "isready\n", "readyok"},
        {KESTRAVA_BINARY, "xboard\nprotover 2\n", "memory ", "ping 1\n", "pong 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        Engine engine({c.engine});
        engine.send(c.hello);
        int64_t resident[3];
        const int sizes[3] = {1, 256, 1};
        for (int i = 0; i < 3; ++i) {
            engine.send(c.set + std::to_string(sizes[i]) + "\n" + c.confirm);
            std::string line;
            engine.readUntil(c.answer, line, 10000);
            ASSERT_FALSE(line.empty());
            resident[i] = residentKiB(engine.process.pid());
        }
        EXPECT_GT(resident[1] - resident[0], 200 * 1024) << resident[0] << " " << resident[1];
        EXPECT_GT(resident[1] - resident[2], 200 * 1024) << resident[1] << " " << resident[2];
        // The engine still plays with the small table.
        engine.send(c.engine == std::string(KESTRAVA_BINARY) ? "sd 3\ngo\n"
                                                             : "position startpos\ngo depth 3\n");
        std::string move;
        engine.readUntil(c.engine == std::string(KESTRAVA_BINARY) ? "move " : "bestmove ", move);
        EXPECT_FALSE(move.empty());
        engine.send("quit\n");
        EXPECT_EQ(engine.process.finish(2000), 0);
    }
}

// A size out of range is refused with a message, and the options are announced.
TEST(HashSize, OptionsAnnouncedAndBadSizesRefused) {
    const std::string uci = runProgram(KESTRAVA_UCI_BINARY, "",
                                       "uci\nsetoption name Hash value 0\nsetoption name Hash "
                                       "value 70000\nsetoption name Clear Hash\nquit\n")
                                .out;
    EXPECT_NE(uci.find("option name Hash type spin default 4 min 1 max 65536"), std::string::npos);
    EXPECT_NE(uci.find("info string setoption: Hash takes MiB from 1 to 65536, not 0"),
              std::string::npos)
        << uci;
    EXPECT_NE(uci.find("not 70000"), std::string::npos) << uci;
    const std::string xboard =
        runProgram(KESTRAVA_BINARY, "", "xboard\nprotover 2\nmemory x\noption Clear Hash\nquit\n")
            .out;
    EXPECT_NE(xboard.find("feature memory=1"), std::string::npos);
    EXPECT_NE(xboard.find("feature option=\"Clear Hash -button\""), std::string::npos);
    EXPECT_NE(xboard.find("Error (memory needs a number of megabytes)"), std::string::npos);
    EXPECT_EQ(xboard.find("Error (unknown option)"), std::string::npos) << xboard;
}

// ---------------------------------------------------------------------------
// The user's opening book

// A Polyglot book made here: for the start position (its published key) 1.a3 and 1.h3 of
// equal weight, moves no search of this engine plays. Returns its path.
std::string writeTestBook() {
    const std::string path = "/tmp/kestrava_test_book_" + std::to_string(getpid()) + ".bin";
    std::ofstream out(path, std::ios::binary);
    const uint64_t start = 0x463b96181691fc9cull;
    // Moves are to-file, to-rank, from-file, from-rank in three bits each.
    for (const uint16_t move :
         {uint16_t(2 << 3 | 1 << 9), uint16_t(7 | 2 << 3 | 7 << 6 | 1 << 9)}) {
        unsigned char entry[16] = {};
        for (int i = 0; i < 8; ++i) entry[i] = static_cast<unsigned char>(start >> (56 - 8 * i));
        entry[8] = static_cast<unsigned char>(move >> 8);
        entry[9] = static_cast<unsigned char>(move);
        entry[11] = 1;  // weight 1
        out.write(reinterpret_cast<const char*>(entry), sizeof entry);
    }
    return path;
}

TEST(Book, UciPlaysBothBookMovesByWeightThenSearches) {
    const std::string book = writeTestBook();
    Engine engine({KESTRAVA_UCI_BINARY});
    engine.send("uci\nsetoption name OwnBook value true\nsetoption name BookFile value " + book +
                "\n");
    std::set<std::string> played;
    for (int i = 0; i < 20; ++i) {
        engine.send("position startpos\ngo depth 6\n");
        std::string line;
        engine.readUntil("bestmove ", line);
        played.insert(wordsOf(line).at(1));
    }
    EXPECT_EQ(played, (std::set<std::string>{"a2a3", "h2h3"}));
    // Out of the book the engine searches.
    engine.send("position startpos moves a2a3\ngo depth 3\n");
    std::string line;
    const std::vector<std::string> lines = engine.readUntil("bestmove ", line);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return uciDepth(l) == 3; }));
    engine.send("quit\n");
    EXPECT_EQ(engine.process.finish(2000), 0);
    std::remove(book.c_str());
}

TEST(Book, XboardBookOnTheCommandLineAndOffByOption) {
    const std::string book = writeTestBook();
    Engine engine({KESTRAVA_BINARY, "--book", book});
    engine.send("xboard\nprotover 2\nnew\nsd 3\ngo\n");
    std::string move;
    engine.readUntil("move ", move);
    EXPECT_TRUE(move == "move a2a3" || move == "move h2h3") << move;
    engine.send("new\noption OwnBook=0\ngo\n");
    engine.readUntil("move ", move);
    EXPECT_FALSE(move.empty());
    EXPECT_TRUE(move != "move a2a3" && move != "move h2h3") << move;
    engine.send("quit\n");
    EXPECT_EQ(engine.process.finish(2000), 0);
    std::remove(book.c_str());
}

// A missing or malformed book is reported, naming the file, and the engine plays on.
TEST(Book, MissingOrMalformedBookIsReportedAndTheEnginePlaysOn) {
    const std::string bad = "/tmp/kestrava_test_badbook_" + std::to_string(getpid()) + ".bin";
    { std::ofstream(bad, std::ios::binary) << "twenty bytes of junk"; }
    const struct {
        std::string path;
        const char* why;
    } cases[] = {{"/nonexistent/book.bin", "cannot be read"}, {bad, "is no Polyglot book"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const EngineRun uci = runProgram(KESTRAVA_UCI_BINARY, "",
                                         "uci\nsetoption name BookFile value " + c.path +
                                             "\nsetoption name OwnBook value true\nposition "
                                             "startpos\ngo depth 3\nquit\n");
        EXPECT_NE(uci.out.find("info string opening book " + c.path + " " + c.why),
                  std::string::npos)
            << uci.out;
        EXPECT_NE(uci.out.find("bestmove "), std::string::npos);
        const EngineRun xboard =
            runEngine("--book " + c.path, "xboard\nprotover 2\nnew\nsd 3\ngo\nquit\n");
        EXPECT_NE(xboard.err.find("opening book " + c.path + " " + c.why), std::string::npos)
            << xboard.err;
        EXPECT_NE(xboard.out.find("move "), std::string::npos) << xboard.out;
        const EngineRun option = runEngine(
            "", "xboard\nprotover 2\noption BookFile=" + c.path + "\noption OwnBook=1\nquit\n");
        EXPECT_NE(option.out.find("telluser Kestrava: opening book " + c.path), std::string::npos)
            << option.out;
    }
    std::remove(bad.c_str());
}

// ---------------------------------------------------------------------------
// The network file

TEST(EvalFile, RefusedNetworkIsReportedAndTheEnginePlaysOn) {
    const std::string junk = "/tmp/kestrava_test_junknet_" + std::to_string(getpid()) + ".knet";
    const std::string good = "/tmp/kestrava_test_goodnet_" + std::to_string(getpid()) + ".knet";
    { std::ofstream(junk, std::ios::binary) << "KSTVNET1 and not much else"; }
    {
        RandomNetworkShape shape;
        shape.hidden = 128;
        const std::vector<uint8_t> bytes = randomNetworkFile(shape);
        std::ofstream(good, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const struct {
        std::string path;
        const char* why;  // empty: taken
    } cases[] = {{"/nonexistent", "cannot open /nonexistent"},
                 {junk, "bytes, shorter than the 40-byte header"},
                 {good, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const bool refused = c.why[0] != '\0';
        const EngineRun uci = runProgram(KESTRAVA_UCI_BINARY, "",
                                         "uci\nsetoption name EvalFile value " + c.path +
                                             "\nsetoption name Evaluation value network\n"
                                             "position startpos\ngo depth 3\nisready\nquit\n");
        const size_t said = uci.out.find("info string network refused, ");
        EXPECT_EQ(said != std::string::npos, refused) << uci.out;
        if (refused) {
            const std::string line = uci.out.substr(said, uci.out.find('\n', said) - said);
            EXPECT_NE(line.find(c.why), std::string::npos) << line;
            EXPECT_NE(line.find("the network stays <built-in>"), std::string::npos) << line;
        }
        EXPECT_NE(uci.out.find("bestmove "), std::string::npos) << uci.out;
        const EngineRun xboard = runEngine("", "xboard\nprotover 2\noption EvalFile=" + c.path +
                                                   "\noption Evaluation=network\nnew\nsd 3\n"
                                                   "go\nquit\n");
        EXPECT_EQ(xboard.out.find("telluser Kestrava: network refused, ") != std::string::npos,
                  refused)
            << xboard.out;
        EXPECT_NE(xboard.out.find("move "), std::string::npos) << xboard.out;
    }
    std::remove(junk.c_str());
    std::remove(good.c_str());
}

// ---------------------------------------------------------------------------
// Every option at once, as a GUI sends them

std::vector<std::string> linesOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Words [from, to) of words, joined by single blanks.
std::string joined(const std::vector<std::string>& words, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to && i < words.size(); ++i) text += (i > from ? " " : "") + words[i];
    return text;
}

// An option as an engine shows it, in the UCI engine's words (xboard's 0 and 1 as false and
// true, its -file, -path and -string as string, an empty text as <empty>): the type, the
// default, the range of a spin ("1 32") or the choices of a combo ("a|b"). native is the
// default as the engine's own protocol writes it, for sending it back.
struct ShownOption {
    std::string type, value, range, native;
    bool operator==(const ShownOption& o) const {
        return type == o.type && value == o.value && range == o.range;
    }
};
using ShownOptions = std::map<std::string, ShownOption>;

// "option name NAME type TYPE [default D] [min A max B] [var C]...", by name.
ShownOptions uciOptions(const std::string& out) {
    ShownOptions options;
    for (const std::string& line : linesOf(out)) {
        const std::vector<std::string> w = wordsOf(line);
        if (w.size() < 4 || w[0] != "option" || w[1] != "name") continue;
        const size_t type = std::find(w.begin(), w.end(), "type") - w.begin();
        ShownOption o;
        o.type = joined(w, type + 1, type + 2);
        size_t at = type + 2;
        if (at < w.size() && w[at] == "default") {
            size_t end = at + 1;
            while (end < w.size() && w[end] != "min" && w[end] != "var") ++end;
            o.value = o.native = joined(w, at + 1, end);
            at = end;
        }
        if (o.type == "spin") o.range = joined(w, at + 1, at + 2) + " " + joined(w, at + 3, at + 4);
        for (; o.type == "combo" && at + 1 < w.size(); at += 2)
            o.range += (o.range.empty() ? "" : "|") + w[at + 1];
        options[joined(w, 2, type)] = o;
    }
    return options;
}

// feature option="NAME -TYPE ...", by name.
ShownOptions xboardOptions(const std::string& out) {
    static const std::set<std::string> types = {"-check", "-spin", "-combo", "-string",
                                                "-file",  "-path", "-button"};
    const std::string prefix = "feature option=\"";
    ShownOptions options;
    for (const std::string& line : linesOf(out)) {
        if (!startsWith(line, prefix) || line.back() != '"') continue;
        const std::vector<std::string> w =
            wordsOf(line.substr(prefix.size(), line.size() - prefix.size() - 1));
        size_t type = 0;
        while (type < w.size() && types.count(w[type]) == 0) ++type;
        if (type == w.size()) {
            ADD_FAILURE() << "no type: " << line;
            continue;
        }
        ShownOption o;
        o.type = w[type].substr(1);
        o.native = joined(w, type + 1, w.size());
        if (o.type == "check") {
            o.value = o.native == "1" ? "true" : "false";
        } else if (o.type == "spin") {
            o.native = o.value = joined(w, type + 1, type + 2);
            o.range = joined(w, type + 2, type + 4);
        } else if (o.type == "combo") {
            for (size_t i = type + 1; i < w.size(); ++i) {
                if (w[i] == "///") continue;
                const bool chosen = w[i][0] == '*';
                const std::string choice = w[i].substr(chosen ? 1 : 0);
                if (chosen) o.native = o.value = choice;
                o.range += (o.range.empty() ? "" : "|") + choice;
            }
        } else if (o.type != "button") {
            o.type = "string";
            o.value = o.native.empty() ? "<empty>" : o.native;
        }
        options[joined(w, 0, type)] = o;
    }
    return options;
}

// The lines a GUI sends at start-up: every option the engine showed, at the default it
// showed (buttons are not pressed).
std::string uciBurst(const ShownOptions& options) {
    std::string lines;
    for (const auto& [name, o] : options)
        if (o.type != "button") lines += "setoption name " + name + " value " + o.native + "\n";
    return lines;
}
std::string xboardBurst(const ShownOptions& options) {
    std::string lines;
    for (const auto& [name, o] : options)
        if (o.type != "button") lines += "option " + name + "=" + o.native + "\n";
    return lines;
}

// The node counts of every iteration of a run's searches, UCI info lines or xboard
// thinking lines: the searched trees, which any change of the style or loss of the table
// would change.
std::vector<std::string> searchedNodes(const std::string& out) {
    std::vector<std::string> nodes;
    for (const std::string& line : linesOf(out)) {
        const std::vector<std::string> w = wordsOf(line);
        if (uciDepth(line) > 0) nodes.push_back(*(std::find(w.begin(), w.end(), "nodes") + 1));
        if (xboardDepth(line) > 0) nodes.push_back(w[3]);
    }
    return nodes;
}

// With the command line's --classic, the two engines show the options they share alike, and
// the defaults are the settings in force.
TEST(OptionBurst, BothEnginesShowTheSharedOptionsAlike) {
    const ShownOptions uci =
        uciOptions(runProgram(KESTRAVA_UCI_BINARY, "--classic", "uci\nquit\n").out);
    const ShownOptions xboard =
        xboardOptions(runEngine("--classic", "xboard\nprotover 2\nquit\n").out);
    int shared = 0;
    for (const auto& [name, o] : xboard) {
        if (uci.count(name) == 0) continue;
        ++shared;
        EXPECT_EQ(uci.at(name), o)
            << name << ": UCI " << uci.at(name).type << " " << uci.at(name).value << " ["
            << uci.at(name).range << "], xboard " << o.type << " " << o.value << " [" << o.range
            << "]";
    }
    EXPECT_GE(shared, 3);
    ASSERT_EQ(uci.count("Classic"), 1u);
    EXPECT_EQ(uci.at("Classic").value, "true");
}

// A GUI's burst of every option at its default, before the first search and between two,
// leaves the searched trees as they were: the style the command line gave (a --style field,
// or the classic row) and the table the first search filled stay.
TEST(OptionBurst, EveryOptionAtItsDefaultChangesNothing) {
    const std::string uciSearches[] = {"position startpos\ngo depth 6\n",
                                       "position startpos moves e2e4 e7e5\ngo depth 6\n"};
    const std::string xboardSearches[] = {"new\nsd 6\ngo\n", "new\nforce\ne2e4\ne7e5\ngo\n"};
    const std::string plainUci =
        runProgram(KESTRAVA_UCI_BINARY, "", "uci\n" + uciSearches[0] + uciSearches[1]).out;
    const std::string plainXboard =
        runEngine("", "xboard\nprotover 2\n" + xboardSearches[0] + xboardSearches[1]).out;
    for (const char* args : {"--style lmrDepth=0", "--classic"}) {
        SCOPED_TRACE(args);
        const std::string uciHello = "uci\n";
        const std::string uciLines =
            uciBurst(uciOptions(runProgram(KESTRAVA_UCI_BINARY, args, uciHello).out));
        const std::string xboardHello = "xboard\nprotover 2\n";
        const std::string xboardLines =
            xboardBurst(xboardOptions(runEngine(args, xboardHello).out));
        ASSERT_NE(uciLines.find("Classic"), std::string::npos) << uciLines;
        ASSERT_NE(xboardLines.find("Classic"), std::string::npos) << xboardLines;

        const std::string quiet =
            runProgram(KESTRAVA_UCI_BINARY, args, uciHello + uciSearches[0] + uciSearches[1]).out;
        const std::string burst =
            runProgram(KESTRAVA_UCI_BINARY, args,
                       uciHello + uciLines + uciSearches[0] + uciLines + uciSearches[1])
                .out;
        EXPECT_EQ(searchedNodes(quiet).size(), 12u) << quiet;
        EXPECT_NE(searchedNodes(quiet), searchedNodes(plainUci)) << "the arguments changed nothing";
        EXPECT_EQ(searchedNodes(burst), searchedNodes(quiet)) << uciLines << burst;

        const std::string xboardQuiet =
            runEngine(args, xboardHello + xboardSearches[0] + xboardSearches[1]).out;
        const std::string xboardWithBurst =
            runEngine(args, xboardHello + xboardLines + xboardSearches[0] + xboardLines +
                                xboardSearches[1])
                .out;
        EXPECT_EQ(searchedNodes(xboardQuiet).size(), 12u) << xboardQuiet;
        EXPECT_NE(searchedNodes(xboardQuiet), searchedNodes(plainXboard));
        EXPECT_EQ(searchedNodes(xboardWithBurst), searchedNodes(xboardQuiet))
            << xboardLines << xboardWithBurst;
    }
}

}  // namespace
