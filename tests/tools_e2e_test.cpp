// The tester tools run as programs: perft counts against published numbers, the bench
// signature, the EPD suite runner, and their answers to bad arguments and bad lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "eval/eval.h"
#include "support.h"
#include "tools/tools.h"

namespace {

// Runs a tool with arguments (already shell-quoted) and no standard input.
EngineRun runTool(const std::string& tool, const std::string& args) {
    // The process id and the counter together name the files, so neither a second call nor another
    // test process running at the same time writes over them. For example, process 4321 uses names
    // ending in 4321_0, then 4321_1.
    static int serial = 0;
    const std::string base =
        "/tmp/kestrava_tools_test_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    // The arguments go to the shell unchanged, so each space separates two of them and a FEN
    // reaches the tool as several arguments. The two output streams go to separate files because
    // tests check that one of them is empty or holds a message.
    const std::string command =
        tool + " " + args + " </dev/null >" + base + ".out 2>" + base + ".err";
    // The call returns only when the tool has ended, so both files are complete when they are read
    // below.
    const int raw = std::system(command.c_str());
    EngineRun run;
    run.out = readWholeFile(base + ".out");
    run.err = readWholeFile(base + ".err");
    // system() gives a wait status, not the exit code: on Linux an exit with 2 comes back as 512,
    // which the macros turn into 2 again. The -1 for any other ending matches no status a test
    // expects, so such an ending can't pass for a success or for a refusal.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return run;
}

// The build supplies these as macros. They live as long as the program, which the table of the
// last test relies on, as it keeps references to them.
const std::string perftTool = KESTRAVA_PERFT_TOOL;
const std::string benchTool = KESTRAVA_BENCH_TOOL;
const std::string epdTool = KESTRAVA_EPD_TOOL;
const std::string npsTool = KESTRAVA_NPS_TOOL;
const std::string microBenchTool = KESTRAVA_MICRO_BENCH_TOOL;
const std::string tuneTool = KESTRAVA_TUNE_TOOL;
const std::string datagenTool = KESTRAVA_DATAGEN_TOOL;
const std::string testData = KESTRAVA_TEST_DATA;

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test run on. The perft path alone is asked, and an empty one
// stands for a build without any of the tools.
#define REQUIRE_TOOLS() \
    if (perftTool.empty()) GTEST_SKIP() << "built without the tools"

// Counts lines, not occurrences: the comparison adds 0 or 1, so a line that holds the part twice
// still counts once.
int countLines(const std::string& text, const std::string& part) {
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) n += line.find(part) != std::string::npos;
    return n;
}

// The first line of text that contains part, or "".
std::string lineWith(const std::string& text, const std::string& part) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.find(part) != std::string::npos) return line;
    // Callers have to look for this empty result themselves, because a search for an empty part
    // succeeds even in an empty line.
    return "";
}

// The counts of the root moves are checked in three ways: their number, their sum, and the total
// the tool prints itself. A lost move changes the first, a wrong count the other two.
TEST(PerftTool, DividesKiwipeteIntoItsRootMoves) {
    REQUIRE_TOOLS();
    const EngineRun run = runTool(
        perftTool, "--divide 3 r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream in(run.out);
    std::string line, previous;
    int moves = 0;
    uint64_t sum = 0;
    while (std::getline(in, line)) {
        // A divide line looks like "e5f7: 2080": files at 0 and 2, the colon at 4 and the count
        // from 6. The size test comes first so that the indexing stays in range and stoull gets at
        // least one character. The summary lines fail the test on their first letter. A promotion
        // would have its colon at 5, but this position has none at its root.
        const bool divideLine = line.size() > 6 && line[0] >= 'a' && line[0] <= 'h' &&
                                line[2] >= 'a' && line[2] <= 'h' && line[4] == ':';
        if (!divideLine) continue;
        ++moves;
        sum += std::stoull(line.substr(6));
        // The empty string sorts before every line, so the first move passes. The comparison is
        // strict, so a move listed twice fails as well as one out of order.
        EXPECT_LT(previous, line) << "not sorted";
        previous = line;
    }
    EXPECT_EQ(moves, 48);
    EXPECT_EQ(sum, 97862u);
    EXPECT_NE(run.out.find("e5f7: 2080\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("e1g1: 2059\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nNodes searched: 97862\n"), std::string::npos) << run.out;
}

TEST(PerftTool, CountsFromTheStartAndFromAFenWithPromotionLetters) {
    REQUIRE_TOOLS();
    // A lone number is the depth, counted from the starting position.
    EngineRun run = runTool(perftTool, "4");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Nodes searched: 197281\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Leaves per second: "), std::string::npos) << run.out;
    // CPW position 5: d7xc8 promotes to four pieces, written in lower case.
    run =
        runTool(perftTool, "--divide 1 rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8");
    EXPECT_EQ(run.status, 0);
    // At depth 1 each move leads to a single leaf, so each line ends in 1 and the total below, 44,
    // is the number of legal moves.
    for (const char* m : {"d7c8q: 1\n", "d7c8r: 1\n", "d7c8b: 1\n", "d7c8n: 1\n", "e1g1: 1\n"})
        EXPECT_NE(run.out.find(m), std::string::npos) << m;
    EXPECT_NE(run.out.find("Nodes searched: 44\n"), std::string::npos) << run.out;
    // The castling and en-passant fields count: without them these are other positions.
    run = runTool(perftTool, "2 r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
    // The pieces here and in the next run stand on the same squares; only the castling field
    // differs, and it alone moves the count from 568 to 482.
    EXPECT_NE(run.out.find("Nodes searched: 568\n"), std::string::npos) << run.out;
    run = runTool(perftTool, "2 r3k2r/8/8/8/8/8/8/R3K2R w - -");
    EXPECT_NE(run.out.find("Nodes searched: 482\n"), std::string::npos) << run.out;
    // The seven are five king moves, the push d5-d6 and the capture d5xc6 en passant. A tool that
    // dropped the last field would find six.
    run = runTool(perftTool, "1 4k3/8/8/2pP4/8/8/8/4K3 w - c6");
    EXPECT_NE(run.out.find("Nodes searched: 7\n"), std::string::npos) << run.out;
}

TEST(PerftTool, PassesThePublishedSuiteToDepthFour) {
    REQUIRE_TOOLS();
    // The cap lets a record with deeper counts pass on its shallower ones, which keeps this run
    // short. Each of the six records must print its own pass line, so a summary that merely adds
    // up isn't enough.
    const EngineRun run = runTool(perftTool, "--suite " + perftFile() + " --max-depth 4");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(countLines(run.out, ": pass up to D4"), 6) << run.out;
    EXPECT_NE(run.out.find("6 records: 6 passed, 0 failed, 0 malformed, 0 skipped"),
              std::string::npos)
        << run.out;
}

// The deeper run has a test suite name of its own, so a filter on the name can leave it out while
// the quick perft tests still run.
TEST(DeepPerftTool, PassesThePublishedSuiteToDepthFive) {
    REQUIRE_TOOLS();
    const EngineRun run = runTool(perftTool, "--suite " + perftFile() + " --max-depth 5");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(countLines(run.out, ": pass up to D5"), 6) << run.out;
}

// Status 1 says that the tool ran and a record did not pass. Bad arguments give 2, as the last
// test checks, so a script can tell the two apart.
TEST(PerftTool, FailsOnAChangedCount) {
    REQUIRE_TOOLS();
    const EngineRun run = runTool(perftTool, "--suite " + testData + "/tools_perft_wrong.epd");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("startpos: pass up to D4\n"), std::string::npos) << run.out;
    // The file's count is one too high, the smallest error there can be, and the tool must name
    // the depth and both numbers. The record before it still passes, so a failure is charged to
    // its own record only.
    EXPECT_NE(run.out.find("pos3.changed: FAIL at D4: expected 43239, found 43238\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("2 records: 1 passed, 1 failed"), std::string::npos) << run.out;
}

// A bad line must not end the run: good records stand between the bad ones and after the first,
// and they still have to pass. Malformed lines alone are enough for status 1, as no count fails
// here.
TEST(PerftTool, ReportsMalformedLinesAndGoesOn) {
    REQUIRE_TOOLS();
    const EngineRun run = runTool(perftTool, "--suite " + testData + "/tools_perft_malformed.epd");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("startpos: pass up to D3\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("line 2: malformed record: unexpected character '9'"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("line 4: malformed record: D2 needs one count"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("kiwipete: pass up to D2\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("line 6: malformed record: white is in check"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("no counts: skipped"), std::string::npos) << run.out;
    // All six lines are accounted for: 2 passed, 3 malformed and 1 without counts. The skipped one
    // is kept apart from the malformed ones because a record without counts is not an error.
    EXPECT_NE(run.out.find("6 records: 2 passed, 0 failed, 3 malformed, 1 skipped"),
              std::string::npos)
        << run.out;
}

// The search with the classic evaluation signs the bench at depth 3 with this many nodes. A
// change that is only meant to speed the engine up must leave it as it is.
TEST(BenchTool, SignatureAtDepthThree) {
    REQUIRE_TOOLS();
    const EngineRun run = runTool(benchTool, "--classic 3");
    ASSERT_EQ(run.status, 0) << run.err;
    // One line for each searched position, so a bench that lost a position is caught here with a
    // clearer message than a changed node total.
    EXPECT_EQ(countLines(run.out, " best "), 16) << run.out;
    // The node total is exact, while the speed depends on the machine and is matched only as
    // digits. The line break before the number keeps a longer number that ends in the same digits
    // from matching.
    EXPECT_TRUE(std::regex_search(run.out, std::regex("\n8882826 nodes [0-9]+ nps\n$"))) << run.out;
    EXPECT_EQ(run.out.find(" 0 0 "), std::string::npos) << "thinking lines leaked";
}

// Texel tuning on the kept sample of the engine's games: the error falls sweep by sweep and
// the written weights are the whole record, every value a sane number of centipawns.
// The S(mg, eg) pairs of a weights file written by the tuner, in order.
std::vector<std::pair<int, int>> writtenPairs(const std::string& text) {
    std::vector<std::pair<int, int>> pairs;
    // The search for pairs starts at the table, so an S( earlier in the file is not taken for a
    // weight.
    const size_t table = text.find("EvalWeights evalWeights = {");
    // An empty list is the sign of a file without the table. Callers compare the size with
    // WEIGHT_COUNT, so it can't pass unnoticed.
    if (table == std::string::npos) return pairs;
    for (size_t at = text.find("S(", table); at != std::string::npos;
         at = text.find("S(", at + 2)) {
        int mg = 0, eg = 0;
        // Both numbers must convert, or the text is left out. The loop then goes on two characters
        // further, past this "S(", so the same pair isn't found again.
        if (std::sscanf(text.c_str() + at, "S(%d, %d)", &mg, &eg) == 2) pairs.push_back({mg, eg});
    }
    return pairs;
}

TEST(TuneTool, ErrorFallsAndTheWeightsStaySane) {
    REQUIRE_TOOLS();
    const std::string written = "/tmp/kestrava_tune_test_" + std::to_string(getpid()) + ".cpp";
    // Only four groups of weights are tuned, and for two sweeps, which keeps the run short. The
    // written file must hold all the weights all the same, as the count at the end checks.
    const EngineRun run =
        runTool(tuneTool, "tune " + testData + "/tune_sample.txt --iterations 2 --fields " +
                              "pieceValue,passedPawn,kingDanger,tempo --write " + written);
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream out(run.out);
    std::vector<double> errors;
    for (std::string line; std::getline(out, line);) {
        // The last "error " of the line is taken, and 6 is its length, so atof starts at the
        // number. Lines without it say nothing about the error and are passed over.
        const size_t at = line.rfind("error ");
        if (at != std::string::npos) errors.push_back(std::atof(line.c_str() + at + 6));
    }
    // With fewer than two errors the loop below would compare nothing, and the fall would not be
    // tested.
    ASSERT_GE(errors.size(), 2u) << run.out;
    // A sweep may leave the error where it was, but not raise it. The strict fall is asked only
    // between the first error and the last.
    for (size_t i = 1; i < errors.size(); ++i) EXPECT_LE(errors[i], errors[i - 1]) << run.out;
    EXPECT_LT(errors.back(), errors.front()) << run.out;
    // atof returns 0 for text that is no number, so this also catches an error that could not be
    // read.
    EXPECT_GT(errors.back(), 0.0) << run.out;
    const std::string text = readWholeFile(written);
    std::remove(written.c_str());
    const size_t table = text.find("EvalWeights evalWeights = {");
    ASSERT_NE(table, std::string::npos) << text;
    int pairs = 0;
    for (size_t at = text.find("S(", table); at != std::string::npos;
         at = text.find("S(", at + 2)) {
        int mg = 0, eg = 0;
        // Unlike writtenPairs, which passes over text it can't read, this stops the test at the
        // first pair that isn't two whole numbers.
        ASSERT_EQ(std::sscanf(text.c_str() + at, "S(%d, %d)", &mg, &eg), 2);
        EXPECT_LT(std::abs(mg), 3000);
        EXPECT_LT(std::abs(eg), 3000);
        ++pairs;
    }
    EXPECT_EQ(pairs, WEIGHT_COUNT);
}

// extract reads the games as the match tool reads its openings: move numbers glued to the
// moves, comments and variations; a game whose FEN tag cannot be set up is skipped and said.
TEST(TuneTool, ExtractKeepsTheQuietPositionsOfEachGame) {
    REQUIRE_TOOLS();
    const std::string games = "/tmp/kestrava_tune_extract_" + std::to_string(getpid()) + ".pgn";
    {
        // Three games: one with move numbers glued to the moves, one whose FEN tag has White in
        // check from h1 with Black to move, and one with a comment over two lines, a variation, a
        // numeric mark and a comment to the end of the line.
        FILE* f = std::fopen(games.c_str(), "w");
        std::fputs(
            "[Event \"glued\"]\n[Result \"1-0\"]\n\n"
            "1.e4 e5 2.Nf3 Nc6 3.Bb5 a6 4.Ba4 Nf6 5.O-O Be7 6.Re1 b5 1-0\n\n"
            "[Event \"bad set-up\"]\n[FEN \"4k3/8/8/8/8/8/8/4K2r b - - 0 1\"]\n[Result \"0-1\"]\n\n"
            "1... Kd7 0-1\n\n"
            "[Event \"annotated\"]\n[Result \"1/2-1/2\"]\n\n"
            "1. d4 d5 2. c4 e6 3. Nc3 Nf6 4. Bg5 Be7 5. e3 O-O {a comment\n"
            "over two lines} 6. Nf3 (6. Qc2 c5) Nbd7 $1 ; the rest of the line\n1/2-1/2\n",
            f);
        // The text may still sit in the stream's buffer until this call, so the file has to be
        // closed before the tool opens it.
        std::fclose(f);
    }
    const EngineRun run = runTool(tuneTool, "extract " + games);
    std::remove(games.c_str());
    ASSERT_EQ(run.status, 0) << run.err;
    // Plies 9 to 12 of each game: castling and quiet moves from positions not in check.
    EXPECT_EQ(countLines(run.out, " | 1"), 4) << run.out;
    // The number after the bar is White's result, 1 for the first game and 0.5 for the drawn one.
    // Four lines each show that the comments and the variation added no position and cost none.
    EXPECT_EQ(countLines(run.out, " | 0.5"), 4) << run.out;
    // This is the position after 4... Nf6, with White about to castle at ply 9. A position is
    // therefore written as it stands before its move, with the castling rights still whole.
    EXPECT_NE(lineWith(run.out, "r1bqkb1r/1ppp1ppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQK2R w KQkq "),
              "")
        << run.out;
    EXPECT_NE(run.err.find("line 7: FEN tag \"4k3/8/8/8/8/8/8/4K2r b - - 0 1\": white is in "
                           "check with the other side to move; the game is skipped"),
              std::string::npos)
        << run.err;
    // The skipped game is in neither number: two games remain, with four positions each.
    EXPECT_NE(run.err.find("2 games, 8 positions"), std::string::npos) << run.err;
}

// Held-out positions only choose which sweep's weights are written: the one with the lowest
// held-out error, the start included, and its weights are those that a tune of as many sweeps
// without held-out positions writes. The sample split line by line tunes towards both halves,
// so the last sweep is kept; its first two hundred lines against the rest, with coarse steps
// on the material, learn the training part by heart at once, so the start is kept.
TEST(TuneTool, HeldOutErrorChoosesTheSweepWritten) {
    REQUIRE_TOOLS();
    struct Split {
        bool alternate;  // else the first 200 lines train
        const char* fields;
        // Whether sweep 0, the weights before any tuning, should have the lowest held-out error.
        bool startKept;
    };
    const Split splits[] = {{true, "pieceValue,passedPawn,kingDanger,tempo", false},
                            {false, "pieceValue,tempo", true}};
    const std::string base = "/tmp/kestrava_tune_test_" + std::to_string(getpid());
    for (const Split& split : splits) {
        SCOPED_TRACE(split.fields);
        {
            // The streams live in this block so that their destructors write out and close both
            // files before the tuner reads them.
            std::istringstream sample(readWholeFile(testData + "/tune_sample.txt"));
            std::ofstream train(base + "_train.txt"), heldOut(base + "_held.txt");
            int n = 0;
            for (std::string line; std::getline(sample, line); ++n)
                ((split.alternate ? n % 2 == 0 : n < 200) ? train : heldOut) << line << "\n";
        }
        // Both runs of a split are built from this text, so they share training lines, step and
        // fields. They differ only in the number of sweeps, the held-out file and the name of the
        // output.
        const std::string common =
            "tune " + base + "_train.txt --step 8 --fields " + split.fields + " --write ";
        const EngineRun run = runTool(
            tuneTool, common + base + "_a.cpp --iterations 4 --held-out " + base + "_held.txt");
        ASSERT_EQ(run.status, 0) << run.err;
        // The index is the number of the sweep, with the start at 0. That makes it comparable with
        // the number the tool prints.
        std::vector<double> heldErrors;
        int chosen = -1;
        std::istringstream out(run.out);
        for (std::string line; std::getline(out, line);) {
            const size_t at = line.find("held-out ");
            // Converts only on the line that announces the choice. Without such a line chosen
            // stays -1, which equals no index below.
            if (std::sscanf(line.c_str(), "writing the weights after sweep %d", &chosen) == 1)
                continue;
            // The held-out error has two forms. The line about the positions, printed for the
            // start, has it after its last "error "; a sweep's line has it right after "held-out
            // ", which is 9 characters long.
            if (line.find(" positions, error ") != std::string::npos && at != std::string::npos)
                heldErrors.push_back(std::atof(line.c_str() + line.rfind("error ") + 6));
            else if (at != std::string::npos)
                heldErrors.push_back(std::atof(line.c_str() + at + 9));
        }
        // The start and four sweeps. A line read wrongly or missed would shift every later index,
        // so the test stops here if the number is off.
        ASSERT_EQ(heldErrors.size(), 5u) << run.out;
        int lowest = 0;
        // Strictly lower, so of equal errors the earliest sweep wins, and the tool has to settle a
        // tie the same way.
        for (size_t i = 1; i < heldErrors.size(); ++i)
            if (heldErrors[i] < heldErrors[lowest]) lowest = static_cast<int>(i);
        EXPECT_EQ(chosen, lowest) << run.out;
        EXPECT_EQ(lowest == 0, split.startKept) << run.out;

        const auto written = writtenPairs(readWholeFile(base + "_a.cpp"));
        ASSERT_EQ(written.size(), static_cast<size_t>(WEIGHT_COUNT));
        std::vector<std::pair<int, int>> expected;
        if (lowest == 0) {
            // With the start kept, the file must hold the weights the engine was built with. This
            // test program has them too, so they are read from memory and split into their two
            // halves like the pairs of the file.
            const Score* w = weightList(evalWeights);
            for (int i = 0; i < WEIGHT_COUNT; ++i) expected.push_back({mgOf(w[i]), egOf(w[i])});
        } else {
            // The same tuning, stopped after the chosen number of sweeps and without held-out
            // lines. If those lines influenced the tuning itself, and not just the choice, the two
            // files would differ.
            const EngineRun plain =
                runTool(tuneTool, common + base + "_b.cpp --iterations " + std::to_string(lowest));
            ASSERT_EQ(plain.status, 0) << plain.err;
            expected = writtenPairs(readWholeFile(base + "_b.cpp"));
        }
        EXPECT_EQ(written, expected) << run.out;
    }
    // The last file exists only if some split did not keep its start. Removing a file that isn't
    // there merely returns an error, which is ignored.
    for (const char* part : {"_train.txt", "_held.txt", "_a.cpp", "_b.cpp"})
        std::remove((base + part).c_str());
}

// The scoring shared among processes gives the same errors and the same weights as one
// process: the sample, split so that both sets span several blocks and some worker, the tuner
// itself included, gets no block of a set, tuned alone and by four.
TEST(TuneTool, WorkersChangeNothing) {
    REQUIRE_TOOLS();
    const std::string base = "/tmp/kestrava_tune_test_" + std::to_string(getpid());
    {
        std::istringstream sample(readWholeFile(testData + "/tune_sample.txt"));
        std::ofstream train(base + "_train.txt"), heldOut(base + "_held.txt");
        int n = 0;
        for (std::string line; std::getline(sample, line); ++n)
            (n % 2 == 0 ? train : heldOut) << line << "\n";
    }
    // Index 0 is the run with one process and index 1 the run with four.
    EngineRun runs[2];
    std::string written[2];
    for (int i = 0; i < 2; ++i) {
        const std::string file = base + "_" + std::to_string(i) + ".cpp";
        // The files to write have different names, so the outputs compared below can be equal only
        // if neither names its file.
        runs[i] = runTool(tuneTool, "tune " + base + "_train.txt --held-out " + base +
                                        "_held.txt --iterations 2 --step 4 --jobs " +
                                        (i == 0 ? "1" : "4") + " --write " + file);
        ASSERT_EQ(runs[i].status, 0) << runs[i].err;
        written[i] = readWholeFile(file);
        std::remove(file.c_str());
    }
    // Two runs that printed nothing would be equal as well, so the first is checked for its last
    // sweep. The size check on the weights below does the same for the files.
    EXPECT_NE(runs[0].out.find("sweep 2: "), std::string::npos) << runs[0].out;
    // The printed text must agree to the last digit. Sums of floating-point numbers depend on the
    // order of adding, so the workers' parts have to be combined in the same order whatever their
    // number.
    EXPECT_EQ(runs[1].out, runs[0].out);
    EXPECT_EQ(writtenPairs(written[0]).size(), static_cast<size_t>(WEIGHT_COUNT));
    EXPECT_EQ(written[1], written[0]);
    for (const char* part : {"_train.txt", "_held.txt"}) std::remove((base + part).c_str());
}

TEST(EpdTool, JudgesBestAndAvoidMovesAndSkipsBadRecords) {
    REQUIRE_TOOLS();
    const std::string csv = "/tmp/kestrava_tools_test_" + std::to_string(getpid()) + ".csv";
    const EngineRun run =
        runTool(epdTool, testData + "/tools_epd_small.epd --depth 3 --csv " + csv);
    EXPECT_EQ(run.status, 0) << run.err;
    // A line is found by the start of its record and must then hold both parts. A part left as ""
    // is found in any line, so it asks for nothing.
    struct Expected {
        const char* record;
        const char* rest[2];
    };
    // The file has seven records: four are judged, of which wrong.bm is missed, and three are
    // skipped. Skipped records are named by their line in the file and do not count in "3 of 4".
    const Expected expected[] = {
        {"mate.backrank ", {"bm Rd8#", "found Rd8#     solved"}},
        {"mate.fool ", {"bm Qh4#", "found Qh4#     solved"}},
        {"am.queen ", {"am Qxd8+", " solved "}},
        {"wrong.bm ", {"bm Kf1", "found Rd8#     missed"}},
        {"line 4: ", {"skipped: bm \"Qd8#\" matches no legal move", ""}},
        {"line 5: ", {"skipped: unexpected character 't'", ""}},
        {"line 6: ", {"skipped: neither bm nor am", ""}},
        {"Solved 3 of 4 (3 records skipped)", {"", ""}},
        {"Total nodes: ", {"", ""}},
        {"Nodes per second: ", {"", ""}},
    };
    for (const Expected& e : expected) {
        const std::string line = lineWith(run.out, e.record);
        // Without this check a missing line would go unnoticed for the entries whose parts are
        // both empty.
        EXPECT_FALSE(line.empty()) << e.record << "\n" << run.out;
        for (const char* part : e.rest) EXPECT_NE(line.find(part), std::string::npos) << line;
    }
    EXPECT_EQ(countLines(run.out, "depth 3 nodes"), 4) << run.out;
    // Progress goes to standard error, away from the results, and counts the skipped records too:
    // seven done, not four.
    EXPECT_NE(run.err.find("7/7 solved 3 elapsed"), std::string::npos) << run.err;

    const std::string table = readWholeFile(csv);
    std::remove(csv.c_str());
    // rfind from position 0 can match only at the very start, so this asks that the table begins
    // with its header.
    EXPECT_EQ(table.rfind("id,expected,found,solved,depth,nodes,time_s\n", 0), 0u) << table;
    EXPECT_NE(table.find("\nmate.backrank,bm Rd8#,Rd8#,yes,3,"), std::string::npos) << table;
    EXPECT_NE(table.find("\nwrong.bm,bm Kf1,Rd8#,no,3,"), std::string::npos) << table;
    // The depth column tells the rows from the header. There are four, so skipped records get no
    // row.
    EXPECT_EQ(countLines(table, ",3,"), 4) << table;
}

TEST(EpdTool, FirstLimitsTheRecords) {
    REQUIRE_TOOLS();
    const EngineRun run = runTool(epdTool, testData + "/tools_epd_small.epd --first 2 --depth 2");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Solved 2 of 2\n"), std::string::npos) << run.out;
    // The third record must not appear at all, not even as skipped.
    EXPECT_EQ(run.out.find("am.queen"), std::string::npos) << run.out;
}

// The output of an EPD run with every time figure taken out: what must not depend on how
// many processes searched the records or how fast the machine was.
std::string withoutTimes(const std::string& text) {
    std::istringstream in(text);
    std::string line, kept;
    while (std::getline(in, line)) {
        // These lines hold nothing but timing and go altogether. In the lines of the records only
        // the end is cut off, so that their moves and node counts are still compared.
        if (line.rfind("Total time", 0) == 0 || line.rfind("Nodes per second", 0) == 0 ||
            line.rfind("Wall time", 0) == 0)
            continue;
        // The time stands last on a record's line, so everything from here on can go.
        const size_t time = line.find(" time ");
        if (time != std::string::npos) line.erase(time);
        // A CSV row ends with its seconds.
        if (line.find(',') != std::string::npos && time == std::string::npos)
            line.erase(line.rfind(','));
        // Each kept line ends in a line break, whether or not the last one of the text had it.
        kept += line + "\n";
    }
    return kept;
}

// Records handed to four processes come back in file order with the same lines, summary
// and CSV as from one: skipped records, a missed one and the WAC records whose searches end
// at different times; at depth 7 the records are scouted and handed out largest first.
TEST(EpdTool, FourJobsPrintWhatOneJobPrints) {
    REQUIRE_TOOLS();
    // The small suite brings skipped and missed records, the second one searches long enough for
    // the processes to finish out of order.
    for (const std::string& suite :
         {testData + "/tools_epd_small.epd --depth 3",
          std::string(KESTRAVA_REFERENCE_DATA) + "/wac.epd --first 10 --depth 7"}) {
        std::string out[2], table[2];
        const char* jobs[2] = {"1", "4"};
        for (int k = 0; k < 2; ++k) {
            const std::string csv =
                "/tmp/kestrava_tools_test_" + std::to_string(getpid()) + "_jobs" + jobs[k] + ".csv";
            const EngineRun run = runTool(epdTool, suite + " --jobs " + jobs[k] + " --csv " + csv);
            EXPECT_EQ(run.status, 0) << suite << "\n" << run.err;
            out[k] = withoutTimes(run.out);
            table[k] = withoutTimes(readWholeFile(csv));
            std::remove(csv.c_str());
        }
        // Guards against two empty outputs being equal. The check on the number of table lines
        // below does the same for the CSV, where a header alone would not do.
        EXPECT_NE(out[0].find("\nSolved "), std::string::npos) << out[0];
        EXPECT_EQ(out[0], out[1]) << suite;
        EXPECT_GT(countLines(table[0], ","), 1) << table[0];
        EXPECT_EQ(table[0], table[1]) << suite;
    }
}

// The shards of a suite together hold each record once: shard K of N has records K, K + N,
// K + 2N and so on.
TEST(EpdTool, ShardsSplitTheRecords) {
    REQUIRE_TOOLS();
    const std::string suite = testData + "/tools_epd_small.epd --depth 2 --jobs 2";
    const EngineRun whole = runTool(epdTool, suite);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const EngineRun first = runTool(epdTool, suite + " --shard 1/3");
    const EngineRun second = runTool(epdTool, suite + " --shard 2/3");
    const EngineRun third = runTool(epdTool, suite + " --shard 3/3");
    // Shard 1 has records 1, 4 and 7: one solved, one skipped and one missed, hence 1 of 2. The
    // other shards have one solved and one skipped record each. The three add up to the 3 of 4
    // with 3 skipped of the whole suite.
    EXPECT_NE(first.out.find("Solved 1 of 2 (1 records skipped)"), std::string::npos) << first.out;
    EXPECT_NE(second.out.find("Solved 1 of 1 (1 records skipped)"), std::string::npos)
        << second.out;
    EXPECT_NE(third.out.find("Solved 1 of 1 (1 records skipped)"), std::string::npos) << third.out;
    // Records 1, 4, 7 / 2, 5 / 3, 6 of the file.
    const char* lines[] = {"mate.backrank ", "line 4: ",  "wrong.bm ", "mate.fool ",
                           "line 5: ",       "am.queen ", "line 6: "};
    // Runs parallel to the names above: entry k is the shard that must print line k. A new record
    // needs an entry in both, and the loop's bound changed with them.
    const EngineRun* shardOf[] = {&first, &first, &first, &second, &second, &third, &third};
    for (int k = 0; k < 7; ++k) {
        const std::string line = lineWith(whole.out, lines[k]);
        ASSERT_FALSE(line.empty()) << lines[k];
        EXPECT_EQ(withoutTimes(lineWith(shardOf[k]->out, lines[k])), withoutTimes(line));
        // The other half of the split: a record found in its own shard may be in no other.
        for (const EngineRun* shard : {&first, &second, &third}) {
            if (shard == shardOf[k]) continue;
            EXPECT_EQ(shard->out.find(lines[k]), std::string::npos) << lines[k];
        }
    }
}

// A time budget instead of a depth: each record is searched about that long and its line
// gives the depth the search reached.
TEST(EpdTool, MoveTimeGivesEachRecordABudget) {
    REQUIRE_TOOLS();
    const EngineRun run = runTool(
        epdTool, std::string(KESTRAVA_REFERENCE_DATA) + "/wac.epd --first 3 --movetime 100");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Solved "), std::string::npos) << run.out;
    for (const char* id : {"WAC.001 ", "WAC.002 ", "WAC.003 "}) {
        const std::string line = lineWith(run.out, id);
        const size_t depth = line.find(" depth ");
        // This has to stop the test, since the next check reads the number at an offset from the
        // position found.
        ASSERT_NE(depth, std::string::npos) << run.out;
        // At least the first iteration, however slow the build (a sanitizer build may get
        // no further in 100 ms).
        EXPECT_GE(std::atoi(line.c_str() + depth + 7), 1) << line;
        const size_t time = line.find(" time ");
        ASSERT_NE(time, std::string::npos) << line;
        // Ten times the budget, which leaves room for a slow machine but still catches a search
        // that ignores its limit.
        EXPECT_LT(std::atof(line.c_str() + time + 6), 1.0) << line;
    }
}

// The records of a training-data file.
std::vector<std::string> recordsOf(const std::string& path) {
    const std::string bytes = readWholeFile(path);
    std::vector<std::string> records;
    // The bound takes whole records only, so substr never returns a short one. The check below
    // reports left-over bytes as a failure of the calling test and still hands back the whole
    // records.
    for (size_t at = 0; at + TRAINING_RECORD_SIZE <= bytes.size(); at += TRAINING_RECORD_SIZE)
        records.push_back(bytes.substr(at, TRAINING_RECORD_SIZE));
    EXPECT_EQ(bytes.size() % TRAINING_RECORD_SIZE, 0u) << path;
    return records;
}

// A short run on two threads: every record a legal, quiet position past the random plies,
// no signature twice, no mate score; a second run appends; the text form and back gives
// the same bytes, and the statistics count them.
TEST(DatagenTool, GeneratesQuietRecordsAndConvertsThemBothWays) {
    REQUIRE_TOOLS();
    // The tool runs in a process of its own. The decoding and the check test below run in this
    // one, so its tables have to be made first.
    initTables();
    const std::string base = "/tmp/kestrava_datagen_test_" + std::to_string(getpid());
    const std::string data = base + ".kbin", text = base + ".txt", back = base + "_back.kbin";
    // The tool appends to a file that exists, so one left by an earlier run would add its records
    // to those checked here.
    std::remove(data.c_str());
    std::remove(back.c_str());
    const EngineRun run =
        runTool(datagenTool, "--out " + data + " --games 2 --nodes 500 --threads 2 --seed 3");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("games 2 "), std::string::npos) << run.err;
    const std::vector<std::string> first = recordsOf(data);
    // An empty file would pass every check in the loop below.
    ASSERT_FALSE(first.empty());
    std::vector<uint64_t> keys;
    for (const std::string& record : first) {
        Position board;
        TrainingFields fields;
        std::string error;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(record.data());
        ASSERT_TRUE(decodeTrainingRecord(bytes, board, fields, error)) << error;
        const std::string what = trainingRecordText(board, fields);
        EXPECT_FALSE(inCheck(board, board.sideToMove)) << what;
        EXPECT_FALSE(isMateScore(fields.score)) << what;
        EXPECT_GE(fields.ply, 8) << what;
        keys.push_back(board.hashKey);
    }
    // Sorting brings equal keys next to each other, which is the only place adjacent_find looks.
    // Only the first run is held to this; the second is another run with another seed.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "a position twice";

    ASSERT_EQ(runTool(datagenTool, "--out " + data + " --games 1 --nodes 500 --seed 4").status, 0);
    const std::vector<std::string> both = recordsOf(data);
    // Strictly more records shows that the second run wrote something. It also makes the
    // comparison below stay inside the longer list.
    ASSERT_GT(both.size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), both.begin())) << "not appended";

    const EngineRun toText = runTool(datagenTool, "--to-text " + data);
    ASSERT_EQ(toText.status, 0) << toText.err;
    EXPECT_EQ(countLines(toText.out, " | "), static_cast<int>(both.size()));
    {
        // The block closes the file, so its text is complete before the tool reads it back.
        std::ofstream out(text);
        out << toText.out;
    }
    const EngineRun fromText = runTool(datagenTool, "--from-text " + text + " --out " + back);
    ASSERT_EQ(fromText.status, 0) << fromText.err;
    // Comparing the bytes and not the positions shows that the text form loses no field of a
    // record.
    EXPECT_EQ(readWholeFile(back), readWholeFile(data));
    size_t third = 0;
    // Each round moves just past the next line break, so after three rounds third is the length of
    // the first three lines, which is what a limit of 3 must print.
    for (int n = 0; n < 3; ++n) third = toText.out.find('\n', third) + 1;
    EXPECT_EQ(runTool(datagenTool, "--to-text " + data + " --limit 3").out,
              toText.out.substr(0, third));

    const EngineRun stats = runTool(datagenTool, "--stats " + data);
    ASSERT_EQ(stats.status, 0) << stats.err;
    EXPECT_NE(stats.out.find("records " + std::to_string(both.size()) + "\n"), std::string::npos)
        << stats.out;
    std::remove(data.c_str());
    std::remove(text.c_str());
    std::remove(back.c_str());
}

// A file cut inside a record is read by no mode, and a run does not append to it.
TEST(DatagenTool, RefusesAFileOfPartRecords) {
    REQUIRE_TOOLS();
    const std::string cut = "/tmp/kestrava_datagen_cut_" + std::to_string(getpid()) + ".kbin";
    // One byte more than a whole record: the smallest excess, and one that a reader of whole
    // records would pass over in silence.
    const std::string bytes(TRAINING_RECORD_SIZE + 1, '\0');
    {
        std::ofstream out(cut, std::ios::binary);
        out << bytes;
    }
    const std::string modes[] = {"--stats " + cut, "--to-text " + cut, "--out " + cut};
    for (const std::string& args : modes) {
        // The third character tells the modes apart: only --out begins with an o, and only it gets
        // a number of games.
        const EngineRun run = runTool(datagenTool, args + (args[2] == 'o' ? " --games 1" : ""));
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.err.find("not whole"), std::string::npos) << args << ": " << run.err;
    }
    // Refusing is not enough: the run with --out must also leave the file as it found it, byte for
    // byte.
    EXPECT_EQ(readWholeFile(cut), bytes);
    std::remove(cut.c_str());
}

// Every tool answers --help with its usage on standard output and exit status 0, and
// refuses a bad argument with a message on standard error, nothing on standard output and
// exit status 2.
TEST(Tools, AnswerHelpAndRejectBadArguments) {
    REQUIRE_TOOLS();
    struct Case {
        // A reference to one of the paths at the top, which outlive the table.
        const std::string& tool;
        std::string args;
        const char* message;  // the usage's first words for --help
    };
    // Values just outside a range fix its ends: 0 and 33 for depths from 1 to 32, 0 and 301 for
    // records from 1 to 300. With a file of its own the nps tool takes the range from that file, 1
    // to 7 here, and without a RECORD it asks for record 30, which seven lines don't have.
    const Case cases[] = {
        {perftTool, "--help", "usage: kestrava-perft "},
        {perftTool, "", "missing DEPTH"},
        {perftTool, "abc", "DEPTH must be a whole number"},
        {perftTool, "0", "DEPTH must be a whole number"},
        {perftTool, "21", "DEPTH must be a whole number"},
        {perftTool, "-- 3", "unknown option"},
        {perftTool, "--bogus 3", "unknown option --bogus"},
        {perftTool, "3 8/8/8 w", "bad FEN"},
        {perftTool, "3 4k3/8/8/8/8/8/8/4K3 w - - 0 1 x", "bad FEN"},
        {perftTool, "--suite", "--suite needs"},
        {perftTool, "--suite /nonexistent/suite.epd", "cannot read"},
        {perftTool, "--suite " + testData + "/tools_perft_wrong.epd 3", "takes no"},
        {perftTool, "--max-depth 3 3", "goes with --suite"},
        {perftTool, "--suite " + testData + "/tools_perft_wrong.epd --max-depth 0", "--max-depth"},
        {benchTool, "--help", "usage: kestrava-bench "},
        {benchTool, "abc", "DEPTH must be a whole number"},
        {benchTool, "0", "DEPTH must be a whole number"},
        {benchTool, "33", "DEPTH must be a whole number from 1 to 32"},
        {benchTool, "3 4", "at most one depth"},
        {epdTool, "--help", "usage: kestrava-epd "},
        {epdTool, "", "missing EPD file"},
        {epdTool, "/nonexistent/suite.epd", "cannot read"},
        {epdTool, "a.epd b.epd", "only one EPD file"},
        {epdTool, "--depth", "--depth needs"},
        {epdTool, "--depth 0 x.epd", "--depth needs"},
        {epdTool, "--depth 33 x.epd", "--depth needs a depth from 1 to 32"},
        {epdTool, "--first x x.epd", "--first needs"},
        {epdTool, "--first 0 x.epd", "--first needs"},
        {epdTool, "--bogus x.epd", "unknown option"},
        {epdTool, "--jobs 0 x.epd", "--jobs needs"},
        {epdTool, "--jobs x.epd", "--jobs needs"},
        {epdTool, "--movetime 0 x.epd", "--movetime needs"},
        {epdTool, "--depth 3 --movetime 10 x.epd", "exclude each other"},
        {epdTool, "--shard 2 x.epd", "--shard needs K/N"},
        {epdTool, "--shard 0/2 x.epd", "--shard needs K/N"},
        {epdTool, "--shard 3/2 x.epd", "--shard needs K/N"},
        {epdTool, "--shard 1/ x.epd", "--shard needs K/N"},
        {epdTool, testData + "/tools_epd_small.epd --csv /nonexistent/out.csv", "cannot write"},
        {npsTool, "--help", "usage: kestrava-nps "},
        {npsTool, "abc", "DEPTH must be a whole number from 1 to 32, not \"abc\""},
        {npsTool, "0", "DEPTH must be a whole number"},
        {npsTool, "33", "DEPTH must be a whole number"},
        {npsTool, "3 x", "RECORD must be a line number from 1 to 300"},
        {npsTool, "3 0", "RECORD must be a line number"},
        {npsTool, "3 301", "RECORD must be a line number"},
        {npsTool, "--epd " + testData + "/tools_epd_small.epd 3 8",
         "RECORD must be a line number from 1 to 7"},
        {npsTool, "--epd " + testData + "/tools_epd_small.epd 3", "has no record 30"},
        {npsTool, "--epd /nonexistent/suite.epd", "cannot read"},
        {npsTool, "--epd", "--epd needs a file name"},
        {npsTool, "--bogus", "unknown option --bogus"},
        {datagenTool, "--help", "usage: kestrava-datagen "},
        {datagenTool, "--games 1", "--out FILE is needed"},
        {datagenTool, "--out", "--out needs a file name"},
        {datagenTool, "--out x.kbin --games 0", "--games needs a whole number"},
        {datagenTool, "--out x.kbin --threads 0", "--threads needs"},
        {datagenTool, "--out x.kbin --games 1 --positions 1", "exclude each other"},
        {datagenTool, "--out x.kbin --book-plies 4", "--book-plies needs --book"},
        {datagenTool, "--out x.kbin --book /nonexistent/book.bin", "cannot read the book"},
        {datagenTool, "--to-text x.kbin --stats x.kbin", "exclude each other"},
        {datagenTool, "--stats x.kbin --limit 3", "--limit goes with --to-text"},
        {datagenTool, "--to-text /nonexistent/x.kbin", "cannot read"},
        {datagenTool, "--bogus", "unknown argument --bogus"},
        {microBenchTool, "--help", "usage: kestrava-micro-bench "},
        {microBenchTool, "--bogus", "unrecognized command-line flag: --bogus"},
        {microBenchTool, "perft", "unrecognized command-line flag: perft"},
        {microBenchTool, "--benchmark_repetitions=x", "expected to be a 32-bit integer"},
    };
    for (const Case& c : cases) {
        const EngineRun run = runTool(c.tool, c.args);
        const std::string what = c.tool + " " + c.args;
        // The usage must start the output, while an error message may stand anywhere in standard
        // error, as a tool may put words before it.
        if (c.args == "--help") {
            EXPECT_EQ(run.status, 0) << what;
            EXPECT_EQ(run.out.rfind(c.message, 0), 0u) << what << ": " << run.out;
            EXPECT_EQ(run.err, "") << what;
        } else {
            EXPECT_EQ(run.status, 2) << what;
            EXPECT_NE(run.err.find(c.message), std::string::npos) << what << ": " << run.err;
            EXPECT_EQ(run.out, "") << what;
        }
    }
    // A phrase from further down the usage, which the table can't check because it compares only
    // the first words.
    EXPECT_NE(runTool(epdTool, "--help").out.find("fresh board"), std::string::npos);
}

}  // namespace
