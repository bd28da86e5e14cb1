// kestrava-match run as a program: scripted fake engines that commit one fault each are
// reported by name with the game, and the match goes on; a whole match of fake engines from
// a tiny book and from an EPD position, with its record and its summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support.h"
#include "tools/tools.h"

namespace {

// Both paths are fixed at compile time by macros of the build. An empty matchTool marks a build
// without the tools, which REQUIRE_MATCH_TOOL turns into a skip instead of a failure.
const std::string matchTool = KESTRAVA_MATCH_TOOL;
const std::string fakeEngine = KESTRAVA_FAKE_ENGINE;

// This is a macro because GTEST_SKIP returns from the function it stands in: inside a helper it
// would leave only the helper, and the test would run on. It therefore goes first in each test,
// before a file is written or a program started.
#define REQUIRE_MATCH_TOOL() \
    if (matchTool.empty()) GTEST_SKIP() << "built without the tools"

// The two arg= values reach the fake engine in this order as PROTOCOL and MODE. No MOVE is passed,
// so a fault comes at the engine's second move. Only UCI is announced with proto=; an xboard
// engine relies on the match tool's default.
std::string fake(const std::string& protocol, const std::string& mode, const std::string& name) {
    return "--engine cmd=" + fakeEngine + " arg=" + protocol + " arg=" + mode +
           (protocol == "uci" ? " proto=uci" : "") + " name=" + name;
}

// The per-game lines that the tests look for in the output are expected even with --quiet.
EngineRun match(const std::string& args) {
    return runProgram(matchTool, args + " --quiet", "");
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(MatchFaults, EachIsReportedByNameAndTheMatchGoesOn) {
    REQUIRE_MATCH_TOOL();
    struct Case {
        const char* protocol;
        const char* mode;
        const char* report;  // what the progress line says of the faulty engine
        const char* kind;    // its entry in the summary
    };
    // The report texts stop before the part that varies from run to run, such as the move number
    // or the way a crash shows itself, so they are matched as prefixes.
    const Case cases[] = {
        {"xboard", "illegal", "played an illegal move: a1a1 at move ", "illegal move"},
        {"uci", "illegal", "played an illegal move: a1a1 at move ", "illegal move"},
        // A crash is signal 11, or the sanitizers' exit status in their build.
        {"xboard", "crash", "crashed: ", "crash"},
        {"uci", "crash", "crashed: ", "crash"},
        {"xboard", "flag", "lost on time: ", "time loss"},
        {"uci", "flag", "lost on time: ", "time loss"},
        {"uci", "hang", "hangs: no move within ", "hang"},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.protocol) + " " + c.mode;
        // With --tc 1+0 the flag engine is told of about 1000 ms at most, and sleeps that long
        // plus 300 ms, so it answers after its time is used up. The steady opponent speaks the
        // same protocol, which leaves the fault as the only difference between the two.
        const EngineRun run =
            match(fake(c.protocol, c.mode, "faulty") + " " + fake(c.protocol, "good", "steady") +
                  " --tc 1+0 --timeout 1 --games 2 --concurrency 2");
        // An engine's fault costs it the game but is no failure of the match, so the status stays
        // 0.
        EXPECT_EQ(run.status, 0) << what << "\n" << run.out << run.err;
        EXPECT_TRUE(has(run.out, "Game 1: faulty (white) " + std::string(c.report))) << what << "\n"
                                                                                     << run.out;
        EXPECT_TRUE(has(run.out, "Game 2: faulty (black) " + std::string(c.report))) << what << "\n"
                                                                                     << run.out;
        EXPECT_TRUE(has(run.out, "faulty: 0 wins, 0 draws, 2 losses")) << what << "\n" << run.out;
        // The newline closes the match: the line must end after this one kind, so a fault counted
        // under a second kind as well would fail here. The check on steady then shows that the
        // opponent is not blamed.
        EXPECT_TRUE(has(run.out, "Faults of faulty: 2 " + std::string(c.kind) + "\n"))
            << what << "\n"
            << run.out;
        EXPECT_TRUE(has(run.out, "Faults of steady: none")) << what << "\n" << run.out;
    }
}

// A game whose engine does not start is not counted, and a command line that never starts
// an engine ends the match after three games with status 1.
TEST(MatchFaults, AnEngineThatCannotStartStopsTheMatch) {
    REQUIRE_MATCH_TOOL();
    const EngineRun run =
        match("--engine cmd=/nonexistent/engine name=missing " + fake("xboard", "good", "steady") +
              " --depth 1 --games 8 --concurrency 1");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // Colours alternate although no game is played, so missing is white, black, then white. Eight
    // games are asked for, and with a concurrency of 1 no fourth game can be under way when the
    // third failure stops the match.
    for (const char* line : {"Game 1 not played: missing (white) did not start",
                             "Game 2 not played: missing (black) did not start",
                             "Game 3 not played: missing (white) did not start",
                             "missing did not start in 3 games in a row: the match stops"})
        EXPECT_TRUE(has(run.out, line)) << run.out;
    EXPECT_FALSE(has(run.out, "Game 4")) << run.out;
    EXPECT_TRUE(has(run.out, "0 games in ")) << run.out;
    EXPECT_TRUE(has(run.out, "Faults of missing: 3 did not start")) << run.out;
}

// A book file of big-endian entries (key, move word, weight 1).
void writeBook(const std::string& path, const std::vector<std::pair<uint64_t, uint16_t>>& entries) {
    // Entries are written in the order given, without sorting; a reader that searches the file by
    // key needs the caller to list them in ascending key order, as the book test does.
    FILE* f = std::fopen(path.c_str(), "wb");
    for (const auto& e : entries) {
        // Each entry starts from 16 zero bytes, so the high byte of the weight and the last four
        // bytes stay 0. A move word is from-square times 64 plus to-square: e2e4 is 12 << 6 | 28 =
        // 796 = 0x031C, stored as 0x03 then 0x1C.
        unsigned char bytes[16] = {};
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(e.first >> (56 - 8 * i));
        bytes[8] = static_cast<unsigned char>(e.second >> 8);
        bytes[9] = static_cast<unsigned char>(e.second);
        bytes[11] = 1;
        std::fwrite(bytes, 1, sizeof bytes, f);
    }
    std::fclose(f);
}

TEST(MatchRecord, BookOpeningsPgnAndSummary) {
    REQUIRE_MATCH_TOOL();
    // The process id keeps test processes running at the same time from overwriting each other's
    // files.
    const std::string base = "/tmp/kestrava_match_test_" + std::to_string(getpid());
    // 1.e4 from the start position, 1...c5 after it (the published keys of both).
    writeBook(base + ".bin",
              {{0x463b96181691fc9cULL, 12 << 6 | 28}, {0x823c9b50fd114196ULL, 50 << 6 | 34}});
    // The limit of 6 book plies is more than the two entries can supply, so the openings end
    // because the book runs out, not because of the limit.
    const EngineRun run =
        match(fake("xboard", "good", "first") + " " + fake("uci", "good", "second") +
              " --depth 1 --games 2 --book " + base + ".bin --book-plies 6 --pgn " + base +
              ".pgn --sprt elo0=0 elo1=10");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string pgn = readWholeFile(base + ".pgn");
    std::remove((base + ".bin").c_str());
    std::remove((base + ".pgn").c_str());
    // The book ends after two plies; both games play that line, colours reversed.
    EXPECT_TRUE(has(pgn, "[White \"first\"]\n[Black \"second\"]")) << pgn;
    EXPECT_TRUE(has(pgn, "[White \"second\"]\n[Black \"first\"]")) << pgn;
    // A game from the normal start position must carry no FEN tag.
    EXPECT_EQ(pgn.find("[FEN"), std::string::npos) << pgn;
    EXPECT_TRUE(has(pgn, "[TimeControl \"-\"]")) << pgn;
    EXPECT_TRUE(has(pgn, "\n1. e4 {book} c5 {book} 2. ")) << pgn;
    // The fakes report depth 1 and score 0 for every move.
    EXPECT_TRUE(has(pgn, " {+0.00/1 ")) << pgn;
    for (const char* line : {"Game 1 (first vs second): ", "Game 2 (second vs first): ", ", LLR ",
                             "Elo difference: ", "95 % interval", "SPRT elo0=0 elo1=10: LLR ",
                             "Faults of first: none", "Faults of second: none"})
        EXPECT_TRUE(has(run.out, line)) << line << "\n" << run.out;
    // Every game has its result tag and the same result after its moves.
    for (size_t at = pgn.find("[Result \""); at != std::string::npos;
         at = pgn.find("[Result \"", at + 1)) {
        // The searched text [Result " is 9 characters long, so the value starts at + 9. With the
        // tag at 100 and the closing quote at 112, the length is 112 - 100 - 9 = 3, as for 1-0.
        const std::string result = pgn.substr(at + 9, pgn.find('"', at + 9) - at - 9);
        // The game's text runs from its Result tag to the next Event tag, or to the end of the
        // record for the last game, where npos is passed on as the length.
        const size_t next = pgn.find("[Event", at);
        const std::string game = pgn.substr(at, next == std::string::npos ? next : next - at);
        // The closing result may follow a space or begin a line of its own, depending on where the
        // move text wraps.
        EXPECT_TRUE(has(game, " " + result + "\n\n") || has(game, "\n" + result + "\n\n")) << game;
    }
}

TEST(MatchRecord, EpdOpeningWithBlackToMove) {
    REQUIRE_MATCH_TOOL();
    const std::string base = "/tmp/kestrava_match_epd_" + std::to_string(getpid());
    {
        FILE* f = std::fopen((base + ".epd").c_str(), "w");
        // A set-up position with black to move: the record carries it and starts "1...".
        std::fputs("6k1/5ppp/8/8/8/8/8/R5K1 b - - id \"mate\";\n", f);
        // The file has to be closed before the match starts, or the text could still sit in the
        // stream's buffer when the tool opens it.
        std::fclose(f);
    }
    const EngineRun run =
        match(fake("xboard", "good", "first") + " " + fake("xboard", "good", "second") +
              " --depth 1 --games 2 --openings " + base + ".epd --pgn " + base + ".pgn");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string pgn = readWholeFile(base + ".pgn");
    std::remove((base + ".epd").c_str());
    std::remove((base + ".pgn").c_str());
    // The EPD line has only four position fields, so the record completes them with the counters 0
    // 1.
    EXPECT_TRUE(has(pgn, "[FEN \"6k1/5ppp/8/8/8/8/8/R5K1 b - - 0 1\"]\n[SetUp \"1\"]")) << pgn;
    EXPECT_TRUE(has(pgn, "\n1... ")) << pgn;
    EXPECT_TRUE(has(run.out, "2 games in ")) << run.out;
}

TEST(MatchRecord, PgnOpeningsWithCommentsVariationsAndSetUps) {
    REQUIRE_MATCH_TOOL();
    const std::string base = "/tmp/kestrava_match_pgn_" + std::to_string(getpid());
    {
        FILE* f = std::fopen((base + ".pgn").c_str(), "w");
        // The first game puts a comment, a variation, a move number without a space and a $1 mark
        // in the reader's way. Following the variation would give 1...c5 instead of 1...e5. The
        // second starts from a FEN with black to move and has only two plies, fewer than the limit
        // of 3.
        std::fputs(
            "[Event \"one\"]\n[Result \"*\"]\n\n1. e4 {a comment} e5 (1... c5 2. Nf3)\n"
            "2.Nf3 $1 Nc6 3. Bb5 *\n\n"
            "[Event \"two\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\"]\n\n"
            "1... Kd7 2. Kd2 1/2-1/2\n",
            f);
        std::fclose(f);
    }
    // The record gets the ending .out.pgn because base.pgn is the openings file being read.
    const EngineRun run = match(fake("xboard", "good", "first") + " " +
                                fake("uci", "good", "second") + " --depth 1 --games 4 --openings " +
                                base + ".pgn --book-plies 3 --pgn " + base + ".out.pgn");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string pgn = readWholeFile(base + ".out.pgn");
    std::remove((base + ".pgn").c_str());
    std::remove((base + ".out.pgn").c_str());
    size_t lines = 0;
    for (size_t at = pgn.find("\n1. e4 {book} e5 {book} 2. Nf3 {book} "); at != std::string::npos;
         at = pgn.find("\n1. e4 {book} e5 {book} 2. Nf3 {book} ", at + 1))
        ++lines;
    // Four games over two openings play each opening twice, so the first line must appear exactly
    // twice.
    EXPECT_EQ(lines, 2u) << pgn;
    EXPECT_TRUE(has(pgn, "[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\"]")) << pgn;
    EXPECT_TRUE(has(pgn, "\n1... Kd7 {book} 2. Kd2 {book} ")) << pgn;
    EXPECT_TRUE(has(run.out, "4 games in ")) << run.out;
}

// option.Threads reaches each protocol by its own command (xboard's cores), and games at
// once times the larger Threads beyond the processors get one warning line at the start;
// the match is played all the same.
TEST(MatchThreads, EachProtocolsCommandAndAWarningBeyondTheProcessors) {
    REQUIRE_MATCH_TOOL();
    const int p = availableProcessors();
    const struct {
        int concurrency, xboardThreads, uciThreads;
        bool warns;
    } cases[] = {{1, p, 1, false}, {1, 1, p + 1, true}, {2, p / 2 + 1, 1, true}};
    for (const auto& c : cases) {
        const std::string x = std::to_string(c.xboardThreads), u = std::to_string(c.uciThreads);
        const std::string args = fake("xboard", "good", "x") + " option.Threads=" + x +
                                 " option.Hash=8 " + fake("uci", "good", "u") +
                                 " option.Threads=" + u + " --depth 1 --games 2 --concurrency " +
                                 std::to_string(c.concurrency);
        const EngineRun run = runProgram(matchTool, args, "");
        EXPECT_EQ(run.status, 0) << args << "\n" << run.out << run.err;
        EXPECT_TRUE(has(run.out, "2 games in ")) << args << "\n" << run.out;
        // The engines' standard error: the settings each was sent.
        const std::string sent = "\n" + run.err;
        for (const std::string& line : {"\ncores " + x + "\n", std::string("\noption Hash=8\n"),
                                        "\nsetoption name Threads value " + u + "\n"})
            EXPECT_TRUE(has(sent, line)) << line << "\n" << sent;
        EXPECT_FALSE(has(sent, "option Threads")) << sent;
        const int threads = std::max(c.xboardThreads, c.uciThreads);
        const std::string warning =
            "\nkestrava-match: warning: concurrency " + std::to_string(c.concurrency) + " times " +
            std::to_string(threads) + " threads needs " + std::to_string(c.concurrency * threads) +
            " processors, this run may use " + std::to_string(p) + ": ";
        const size_t at = run.out.find("\nkestrava-match: warning");
        EXPECT_EQ(at, c.warns ? run.out.find('\n') : std::string::npos) << args << "\n" << run.out;
        EXPECT_EQ(run.out.rfind("\nkestrava-match: warning"), at) << run.out;
        EXPECT_EQ(has(run.out, warning), c.warns) << warning << "\n" << run.out;
    }
}

TEST(MatchArguments, BadOnesAreRefused) {
    REQUIRE_MATCH_TOOL();
    // A valid pair of engines, so that in the cases built on it only the options that follow, or
    // the lack of a limit, can be the reason for refusal.
    const std::string two = fake("xboard", "good", "a") + " " + fake("xboard", "good", "b");
    const std::string cases[] = {
        fake("xboard", "good", "a") + " --depth 1",  // one engine
        two,                                         // no limit
        two + " --tc 10+",
        two + " --tc st=0.5",  // xboard's st takes whole seconds
        two + " --nodes 1000",
        two + " --depth 1 --sprt elo0=10 elo1=0",
        two + " --depth 1 --openings /nonexistent.epd",
        two + " --depth 1 --book /nonexistent.bin",
        two + " --depth 1 --draw movenumber=40",
        "--engine proto=uci name=x " + fake("uci", "good", "b") + " --depth 1",
    };
    for (const std::string& args : cases) {
        const EngineRun run = match(args);
        // Status 2 sets a refused command line apart from status 1, which a match stopped by an
        // engine that does not start returns.
        EXPECT_EQ(run.status, 2) << args << "\n" << run.out << run.err;
        EXPECT_TRUE(has(run.err, "kestrava-match: ")) << args << "\n" << run.err;
    }
}

// Chess960 games between two engine processes: each pair from a start position by number,
// the castles judged by the referee, the record with its Variant and FEN tags. An engine that
// offers no Chess960 does not start.
TEST(MatchRecord, Chess960GamesBetweenTwoUciEngines) {
    REQUIRE_MATCH_TOOL();
    const std::string pgnFile = "/tmp/kestrava_match_960_" + std::to_string(getpid()) + ".pgn";
    const std::string uci = std::string("cmd=") + KESTRAVA_UCI_BINARY + " proto=uci";
    const EngineRun run = match("--engine " + uci + " name=one --engine " + uci +
                                " name=two --variant fischerandom --depth 3 --games 2 "
                                "--concurrency 2 --seed 3 --pgn " +
                                pgnFile);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(has(run.out, "Finished: one vs two, 2 games")) << run.out;
    EXPECT_TRUE(has(run.out, "Faults of one: none")) << run.out;
    EXPECT_TRUE(has(run.out, "Faults of two: none")) << run.out;
    const std::string pgn = readWholeFile(pgnFile);
    std::remove(pgnFile.c_str());
    size_t games = 0, fens = 0;
    std::string firstFen;
    for (size_t at = pgn.find("[Variant \"fischerandom\"]\n[FEN \""); at != std::string::npos;
         at = pgn.find("[Variant \"fischerandom\"]\n[FEN \"", at + 1)) {
        ++games;
        const size_t open = pgn.find("[FEN \"", at) + 6;
        const std::string fen = pgn.substr(open, pgn.find('"', open) - open);
        if (firstFen.empty()) firstFen = fen;
        fens += fen == firstFen;
    }
    EXPECT_EQ(games, 2u) << pgn;
    // The pair plays one start position, once with each colour.
    EXPECT_EQ(fens, 2u) << pgn;
    EXPECT_TRUE(has(firstFen, "/pppppppp/8/8/8/8/PPPPPPPP/")) << firstFen;

    const EngineRun refused =
        match(fake("xboard", "good", "plain") + " " + fake("uci", "good", "other") +
              " --variant fischerandom --depth 1 --games 1 --concurrency 1");
    EXPECT_TRUE(has(refused.out, "plain (white) did not start: plays no fischerandom"))
        << refused.out;
}

}  // namespace
