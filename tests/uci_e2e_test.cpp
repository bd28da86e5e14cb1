// Sessions with kestrava-uci through pipes: the handshake, positions with their moves, the
// limits of "go" and their timing, the lines answered while a search runs, the bestmove
// once per "go", and the same tree as the protocol engine. Moves are judged on the
// referee's own board (tests/referee.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "referee.h"
#include "support.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R";
// A quiet middlegame: deep enough that no search ends within seconds.
const char* const MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 0 8";

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

size_t countStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return startsWith(l, prefix); }));
}

// A running kestrava-uci and every line it has written.
class Session {
  public:
    Session() { started = engine.start({KESTRAVA_UCI_BINARY}); }

    bool send(const std::string& text) { return engine.send(text); }

    // Reads until a line that starts with prefix; false when none comes within timeoutMs.
    bool readUntil(const std::string& prefix, int timeoutMs) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string line;
        for (;;) {
            const int64_t left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0 || !engine.readLine(line, static_cast<int>(left))) return false;
            lines.push_back(line);
            if (startsWith(line, prefix)) return true;
        }
    }

    // The lines that arrive within ms.
    std::vector<std::string> readFor(int ms) {
        const size_t from = lines.size();
        readUntil("\n", ms);  // no line starts with a line end: reads until the time is up
        return {lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end()};
    }

    bool started = false;
    EngineProcess engine;
    std::vector<std::string> lines;
};

// The referee's board for a "position" line's FEN (castling rights from the placement) or
// the start position, after the moves given.
RulesBoard refereePosition(const std::string& fen, const std::vector<std::string>& moves) {
    RulesBoard position;
    position.setFen(fen.empty() ? "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w" : fen);
    for (const std::string& m : moves) position.play(m);
    return position;
}

bool isLegal(const RulesBoard& position, const std::string& move) {
    const std::vector<std::string> legal = position.legalMoves();
    return std::find(legal.begin(), legal.end(), move) != legal.end();
}

// The move of the first bestmove line (the ponder move after it left out).
std::string bestmoveOf(const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
        if (startsWith(l, "bestmove ")) return l.substr(9, l.find(' ', 9) - 9);
    return "";
}

// The words after " pv " of an info line.
std::vector<std::string> pvOf(const std::string& info) {
    std::vector<std::string> moves;
    const size_t at = info.find(" pv ");
    if (at == std::string::npos) return moves;
    std::istringstream in(info.substr(at + 4));
    std::string m;
    while (in >> m) moves.push_back(m);
    return moves;
}

// Nodes of each finished iteration, by depth from 1.
std::vector<long long> uciNodes(const std::vector<std::string>& lines) {
    static const std::regex info("^info depth ([0-9]+) .* nodes ([0-9]+) ");
    std::vector<long long> nodes;
    std::smatch m;
    for (const std::string& l : lines)
        if (std::regex_search(l, m, info)) nodes.push_back(std::stoll(m[2]));
    return nodes;
}

std::vector<long long> protocolNodes(const std::string& out) {
    static const std::regex thinking("^(> )?[ 0-9][0-9] [ 0-9-]{7} [0-9]+ ([0-9]+) ");
    std::vector<long long> nodes;
    std::smatch m;
    for (const std::string& l : splitLines(out))
        if (std::regex_search(l, m, thinking)) nodes.push_back(std::stoll(m[2]));
    return nodes;
}

TEST(UciSession, HandshakeNamesTheEngineAndItsOption) {
    const EngineRun run = runProgram(KESTRAVA_UCI_BINARY, "", "uci\nisready\nquit\n");
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> expected = {
        "id name Kestrava " KESTRAVA_VERSION,
        "id author Velmorix",
        "option name Hash type spin default 4 min 1 max 65536",
        "option name Threads type spin default 1 min 1 max 256",
        "option name Clear Hash type button",
        "option name Classic type check default false",
        "option name Ponder type check default false",
        "option name UCI_Chess960 type check default false",
        "option name MultiPV type spin default 1 min 1 max 32",
        "option name Move Overhead type spin default 50 min 0 max 5000",
        "option name OwnBook type check default false",
        "option name BookFile type string default /usr/share/games/gnuchess/book.bin",
        "option name GaviotaTbPath type string default <empty>",
        "option name GaviotaTbCache type spin default 8 min 1 max 4096",
        "option name Evaluation type combo default network var tapered var network",
        "option name EvalFile type string default <built-in>",
        "option name UCI_LimitStrength type check default false",
        "option name UCI_Elo type spin default 1500 min 1000 max 2400",
        "uciok",
        "readyok"};
    EXPECT_EQ(splitLines(run.out), expected) << run.out;
}

TEST(UciSearch, MovesAfterStartposGiveLegalLinesAndBestmove) {
    const EngineRun run =
        runProgram(KESTRAVA_UCI_BINARY, "", "position startpos moves e2e4 e7e5 g1f3\ngo depth 6\n");
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> lines = splitLines(run.out);
    static const std::regex info(
        "^info depth ([0-9]+) seldepth [0-9]+ score (cp -?[0-9]+|mate -?[0-9]+) nodes [0-9]+ "
        "nps [0-9]+ time [0-9]+ pv( [a-h][1-8][a-h][1-8][qrbn]?)+$");
    const RulesBoard root = refereePosition("", {"e2e4", "e7e5", "g1f3"});
    int depth = 0;
    for (const std::string& l : lines) {
        if (!startsWith(l, "info")) continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, info)) << l;
        EXPECT_EQ(std::stoi(m[1]), ++depth) << l;
        RulesBoard position = root;
        for (const std::string& move : pvOf(l)) {
            ASSERT_TRUE(isLegal(position, move)) << move << " in " << l;
            position.play(move);
        }
    }
    EXPECT_EQ(depth, 6) << run.out;
    EXPECT_EQ(countStarting(lines, "bestmove "), 1u) << run.out;
    EXPECT_TRUE(isLegal(root, bestmoveOf(lines))) << run.out;
    // The move is the last line's first, the reply expected its second.
    const std::vector<std::string> last = pvOf(lines[lines.size() - 2]);
    EXPECT_EQ(lines.back(), "bestmove " + last[0] + " ponder " + last[1]) << run.out;
}

// A "position" line and the position it must leave: the refereeFen after refereeMoves.
struct PositionCase {
    std::string line;
    bool refused;  // an info string says a move or the FEN was not taken
    const char* refereeFen;
    std::vector<std::string> refereeMoves;
};

// Sets each case up, searches one ply, and checks the report and that the bestmove is
// legal in the position the case must leave (a refused move leaves the other side to move).
void checkPositions(const std::vector<PositionCase>& cases) {
    for (const PositionCase& c : cases) {
        const EngineRun run = runProgram(KESTRAVA_UCI_BINARY, "", c.line + "\ngo depth 1\n");
        const std::vector<std::string> lines = splitLines(run.out);
        EXPECT_EQ(countStarting(lines, "info string "), c.refused ? 1u : 0u) << c.line << "\n"
                                                                             << run.out;
        const RulesBoard expected = refereePosition(c.refereeFen, c.refereeMoves);
        EXPECT_TRUE(isLegal(expected, bestmoveOf(lines))) << c.line << "\n" << run.out;
    }
}

// The Threads option: a search on several threads ends with a legal move and reports the
// nodes of all of them; a count out of range is refused.
TEST(UciSearch, ThreadsSearchTogether) {
    const EngineRun run = runProgram(KESTRAVA_UCI_BINARY, "",
                                     "setoption name Threads value 0\n"
                                     "setoption name Threads value 4\n"
                                     "position startpos moves e2e4 e7e5\ngo depth 9\n");
    EXPECT_EQ(run.status, 0);
    const std::vector<std::string> lines = splitLines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(startsWith(lines[0], "info string setoption: Threads takes a number from 1 to 256"))
        << run.out;
    const RulesBoard root = refereePosition("", {"e2e4", "e7e5"});
    EXPECT_TRUE(isLegal(root, bestmoveOf(lines))) << run.out;
    EXPECT_EQ(uciNodes(lines).size(), 9u) << run.out;
}

TEST(UciPosition, MovesAreCheckedAndPlayed) {
    const std::string kiwipete = std::string("position fen ") + KIWIPETE + " w KQkq - 0 1 moves ";
    const std::string promotion = "position fen 8/P6k/8/8/8/8/8/K7 w - - 0 1 moves ";
    const char* start = "";
    checkPositions({
        {"position startpos moves e2e4 e7e5 e1e3 g1f3", true, start, {"e2e4", "e7e5"}},
        {"position startpos moves 0000", true, start, {}},
        {"position startpos moves e2e5", true, start, {}},
        {"position startpos moves e2e4 a7a6 e4e5 d7d5 e5d6",
         false,
         start,
         {"e2e4", "a7a6", "e4e5", "d7d5", "e5d6"}},
        {kiwipete + "e1g1", false, KIWIPETE, {"e1g1"}},
        {kiwipete + "e1c1", false, KIWIPETE, {"e1c1"}},
        {kiwipete + "e1g1 e8c8", false, KIWIPETE, {"e1g1", "e8c8"}},
        {kiwipete + "e1h1", true, KIWIPETE, {}},
        {promotion + "a7a8n", false, "8/P6k/8/8/8/8/8/K7 w", {"a7a8n"}},
        {promotion + "a7a8", true, "8/P6k/8/8/8/8/8/K7 w", {}},
        {promotion + "a7a8Q", true, "8/P6k/8/8/8/8/8/K7 w", {}},
        {promotion + "a1b1q", true, "8/P6k/8/8/8/8/8/K7 w", {}},
        // The FEN's en-passant field names no square: the capture is not there.
        {"position fen rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3 moves e5f6",
         true,
         "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w",
         {}},
    });
}

// The castling and en-passant fields of the FEN decide, not where the pieces stand.
TEST(UciPosition, FenFieldsDecideCastlingAndEnPassant) {
    const std::string kiwi = std::string("position fen ") + KIWIPETE;
    checkPositions({
        {kiwi + " w - - 0 1 moves e1g1", true, KIWIPETE, {}},
        {kiwi + " w Kq - 0 1 moves e1c1", true, KIWIPETE, {}},
        {kiwi + " w Kq - 0 1 moves e1g1 e8g8", true, KIWIPETE, {"e1g1"}},
        {kiwi + " w Kq - 0 1 moves e1g1 e8c8", false, KIWIPETE, {"e1g1", "e8c8"}},
        {"position fen rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3 moves e5f6",
         false,
         "rnbqkbnr/ppp1p1pp/5P2/3p4/8/8/PPPP1PPP/RNBQKBNR b",
         {}},
    });
}

TEST(UciSession, MalformedLinesAreReportedAndChangeNothing) {
    const std::string lines[] = {
        "hello",
        "position",
        "position middle",
        "position fen",
        "position fen 8/8/8/8/8/8/8/8 w",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 9",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkx - 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e4 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - x 1",
        // Black's king is in check with white to move.
        "position fen 7k/8/6K1/8/8/8/8/Q7 w - - 0 1",
        "position fen 7k/8/6K1/8/8/8/8/P7 w - - 0 1",
        // White in check from three pieces; an en-passant square no double step passed.
        "position fen 4k3/8/8/8/8/3n1n2/8/r3K3 w - - 0 1",
        "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 1",
        "setoption",
        "setoption name Hash value 0",
        "setoption name MultiPV value 33",
        "setoption name Move Overhead value 5001",
        "setoption name Move Overhead value",
        "debug sometimes",
        std::string(20000, 'x'),
    };
    for (const std::string& line : lines) {
        const std::string script =
            "position startpos moves e2e4\n" + line + "\nisready\ngo depth 1\n";
        const EngineRun run = runProgram(KESTRAVA_UCI_BINARY, "", script);
        EXPECT_EQ(run.status, 0) << line;
        const std::vector<std::string> out = splitLines(run.out);
        ASSERT_GE(out.size(), 2u) << line;
        EXPECT_TRUE(startsWith(out[0], "info string ")) << line << "\n" << run.out;
        EXPECT_EQ(countStarting(out, "readyok"), 1u) << line << "\n" << run.out;
        EXPECT_TRUE(isLegal(refereePosition("", {"e2e4"}), bestmoveOf(out))) << line << "\n"
                                                                             << run.out;
    }
}

TEST(UciSearch, MalformedGoWordsAreReportedAndTheRestObeyed) {
    // A ponder search to depth 2: the end of the input ends its wait for "ponderhit".
    const EngineRun run = runProgram(KESTRAVA_UCI_BINARY, "",
                                     "go depth x depth 2 ponder searchmoves e2e4 d2d4 nodes\n");
    const std::vector<std::string> lines = splitLines(run.out);
    EXPECT_EQ(countStarting(lines, "info string "), 4u) << run.out;
    EXPECT_EQ(countStarting(lines, "info depth "), 2u) << run.out;
    EXPECT_EQ(countStarting(lines, "bestmove "), 1u) << run.out;
}

TEST(UciSearch, NoLegalMoveAnswersBestmoveNone) {
    struct Case {
        const char* fen;
        const char* score;
    };
    const Case cases[] = {
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score cp 0"},    // stalemate
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "info depth 0 score mate 0"},  // mated
    };
    for (const Case& c : cases) {
        const EngineRun run =
            runProgram(KESTRAVA_UCI_BINARY, "", std::string("position fen ") + c.fen + "\ngo\n");
        EXPECT_EQ(splitLines(run.out), (std::vector<std::string>{c.score, "bestmove 0000"}))
            << c.fen << "\n"
            << run.out;
    }
}

// A node budget that ends a multi-line search before its first iteration has searched all
// its lines still plays a legal move: the first line, searched over every move. Here one
// line of the first iteration costs a few thousand nodes (captures on every side).
TEST(UciSearch, MultiPvStoppedInItsFirstIterationPlaysTheFirstLine) {
    const std::string fen = "r1bq1rk1/pp3ppp/2n1pn2/2pp4/1bPPP3/2NQ4/PP2NPPP/R1B1KB1R w KQ - 0 8";
    for (const char* nodes : {"3000", "8000", "15000"}) {
        const EngineRun run = runProgram(
            KESTRAVA_UCI_BINARY, "",
            "setoption name MultiPV value 6\nposition fen " + fen + "\ngo nodes " + nodes + "\n");
        const std::string best = bestmoveOf(splitLines(run.out));
        EXPECT_TRUE(isLegal(refereePosition(fen, {}), best)) << nodes << "\n" << run.out;
    }
}

// Mates are scored by their distance: the side to move mates in 2 (WAC.005, Qc4+).
TEST(UciSearch, MateInTwoIsScoredAsMateTwo) {
    const EngineRun run =
        runProgram(KESTRAVA_UCI_BINARY, "",
                   "position fen 5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - - 0 1\ngo depth 4\n");
    const std::vector<std::string> lines = splitLines(run.out);
    EXPECT_NE(run.out.find(" score mate 2 "), std::string::npos) << run.out;
    EXPECT_EQ(bestmoveOf(lines), "c6c4") << run.out;
}

// "go mate N" stops at a mate, or at 2N plies when it finds none.
TEST(UciSearch, GoMateStopsAtTheMateOrAfterTwoPliesAMove) {
    const EngineRun mating =
        runProgram(KESTRAVA_UCI_BINARY, "",
                   "position fen 5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - - 0 1\ngo mate 2\n");
    EXPECT_EQ(bestmoveOf(splitLines(mating.out)), "c6c4") << mating.out;
    const EngineRun quiet = runProgram(KESTRAVA_UCI_BINARY, "",
                                       std::string("position fen ") + MIDDLEGAME + "\ngo mate 1\n");
    EXPECT_EQ(uciNodes(splitLines(quiet.out)).size(), 2u) << quiet.out;
}

// Same search, same tree: the node counts of every iteration equal the protocol engine's,
// also after moves that repeat positions, which both must see as the game's own history.
TEST(UciSearch, NodeCountsMatchTheProtocolEngine) {
    const char* const fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        MIDDLEGAME,
        "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    struct Case {
        std::string protocolSetup, uciPosition;
    };
    std::vector<Case> cases;
    for (const char* fen : fens)
        cases.push_back(
            {std::string("setboard ") + fen + "\n", std::string("position fen ") + fen});
    const std::string shuffle = "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1";
    std::string forced = "new\nforce\n";
    for (size_t i = 0; i < shuffle.size(); i += 5) forced += shuffle.substr(i, 4) + "\n";
    cases.push_back({forced, "position startpos moves " + shuffle});
    for (const Case& c : cases) {
        const EngineRun protocol = runEngine("", c.protocolSetup + "sd 5\ngo\n");
        const EngineRun uci = runProgram(KESTRAVA_UCI_BINARY, "", c.uciPosition + "\ngo depth 5\n");
        const std::vector<long long> expected = protocolNodes(protocol.out);
        EXPECT_EQ(expected.size(), 5u) << c.uciPosition << "\n" << protocol.out;
        EXPECT_EQ(uciNodes(splitLines(uci.out)), expected) << c.uciPosition << "\n" << uci.out;
    }
}

// A new game, or the Clear Hash button, forgets the earlier searches: the same search then
// visits the same tree as in a fresh process, which it does not without them.
TEST(UciSearch, NewGameAndClearHashForgetEarlierSearches) {
    const std::string first = std::string("position fen ") + MIDDLEGAME + "\ngo depth 5\n";
    const std::string other = "position startpos moves d2d4\ngo depth 5\n";
    const std::vector<long long> fresh =
        uciNodes(splitLines(runProgram(KESTRAVA_UCI_BINARY, "", first).out));
    ASSERT_EQ(fresh.size(), 5u);
    for (const char* clear : {"", "ucinewgame\n", "setoption name Clear Hash\n"}) {
        const EngineRun run = runProgram(KESTRAVA_UCI_BINARY, "", first + other + clear + first);
        const std::vector<long long> nodes = uciNodes(splitLines(run.out));
        ASSERT_EQ(nodes.size(), 15u) << run.out;
        const std::vector<long long> again(nodes.begin() + 10, nodes.end());
        if (*clear)
            EXPECT_EQ(again, fresh) << clear;
        else
            EXPECT_NE(again, fresh) << "the table is expected to change a repeated search";
    }
}

TEST(UciTiming, MovetimeIsKeptWithinFiftyMilliseconds) {
    Session s;
    ASSERT_TRUE(s.started);
    s.send(std::string("position fen ") + MIDDLEGAME + "\nisready\n");
    ASSERT_TRUE(s.readUntil("readyok", 5000));
    const auto start = Clock::now();
    s.send("go movetime 500\n");
    ASSERT_TRUE(s.readUntil("bestmove ", 2000));
    const int64_t took = msSince(start);
    EXPECT_LE(took, 550);
    EXPECT_GE(took, 400) << "the search is expected to use its time";
}

// The mover's own clock plans the time: one second left answers quickly even when the
// other side has ten minutes.
TEST(UciTiming, TheMoversClockPlansTheTime) {
    const char* const cases[] = {
        "position startpos\ngo wtime 1000 btime 600000 winc 0 binc 0\n",
        "position startpos moves e2e4\ngo wtime 600000 btime 1000\n",
        "position startpos moves e2e4\ngo wtime 600000 btime 1000 movestogo 40\n",
        "position startpos\ngo wtime -200 btime 600000\n",
    };
    for (const char* script : cases) {
        Session s;
        ASSERT_TRUE(s.started);
        const auto start = Clock::now();
        s.send(script);
        ASSERT_TRUE(s.readUntil("bestmove ", 5000)) << script;
        EXPECT_LE(msSince(start), 300) << script;
    }
}

// "go infinite" answers only after "stop", even when the search ends by itself (a mate in
// one, a stalemate), and then within 50 ms, once.
TEST(UciTiming, InfiniteAnswersOnlyAfterStop) {
    const std::string positions[] = {
        std::string("position fen ") + MIDDLEGAME,
        "position fen 7k/8/6K1/8/8/8/8/1Q6 w - - 0 1",
        "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1",
    };
    for (const std::string& position : positions) {
        Session s;
        ASSERT_TRUE(s.started);
        s.send(position + "\ngo infinite\n");
        const std::vector<std::string> before = s.readFor(300);
        EXPECT_EQ(countStarting(before, "bestmove"), 0u) << position;
        const auto start = Clock::now();
        s.send("stop\n");
        ASSERT_TRUE(s.readUntil("bestmove ", 1000)) << position;
        EXPECT_LE(msSince(start), AT_ONCE_MS) << position;
        s.send("isready\n");
        ASSERT_TRUE(s.readUntil("readyok", 1000)) << position;
        EXPECT_EQ(countStarting(s.lines, "bestmove"), 1u) << position;
    }
}

// "isready" during a search is answered at once and only once; the search goes on until
// "stop"; a line that is no command for a running search waits and is handled after it.
TEST(UciTiming, IsreadyDuringSearchIsAnsweredAtOnce) {
    Session s;
    ASSERT_TRUE(s.started);
    s.send(std::string("position fen ") + MIDDLEGAME + "\ngo depth 40\n");
    s.readFor(200);
    auto start = Clock::now();
    s.send("isready\n");
    ASSERT_TRUE(s.readUntil("readyok", 1000));
    EXPECT_LE(msSince(start), AT_ONCE_MS);
    s.send("position startpos\nisready\n");
    ASSERT_TRUE(s.readUntil("readyok", 1000));
    EXPECT_EQ(countStarting(s.lines, "bestmove"), 0u);
    start = Clock::now();
    s.send("stop\ngo depth 1\nisready\n");
    ASSERT_TRUE(s.readUntil("readyok", 2000));
    EXPECT_LE(msSince(start), AT_ONCE_MS);
    s.readFor(200);
    EXPECT_EQ(countStarting(s.lines, "readyok"), 3u);
    EXPECT_EQ(countStarting(s.lines, "bestmove"), 2u);
    // The second search is of the position sent during the first.
    const auto last = std::find_if(s.lines.rbegin(), s.lines.rend(),
                                   [](const std::string& l) { return startsWith(l, "bestmove "); });
    ASSERT_NE(last, s.lines.rend());
    EXPECT_TRUE(isLegal(refereePosition("", {}), last->substr(9))) << *last;
}

TEST(UciTiming, QuitDuringSearchEndsAtOnce) {
    Session s;
    ASSERT_TRUE(s.started);
    s.send(std::string("position fen ") + MIDDLEGAME + "\ngo infinite\n");
    s.readFor(200);
    const auto start = Clock::now();
    s.send("quit\n");
    EXPECT_EQ(s.engine.finish(1000), 0);
    EXPECT_LE(msSince(start), AT_ONCE_MS);
    EXPECT_EQ(s.engine.transcript().find("bestmove"), std::string::npos);
}

// The end of the input stops a search without a depth, node or mate bound: the GUI is gone.
TEST(UciTiming, EndOfInputStopsAnOpenSearch) {
    Session s;
    ASSERT_TRUE(s.started);
    s.send(std::string("position fen ") + MIDDLEGAME + "\ngo infinite\n");
    s.readFor(200);
    const auto start = Clock::now();
    EXPECT_EQ(s.engine.finish(1000), 0);
    EXPECT_LE(msSince(start), AT_ONCE_MS);
    EXPECT_NE(s.engine.transcript().find("bestmove"), std::string::npos);
}

}  // namespace
