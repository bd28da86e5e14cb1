// The program entry through the built engines: banner, command line, EPD record, statistics,
// the usage and its errors, the bench, and the fatal EPD paths with their exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "frontend/frontend.h"
#include "support.h"

namespace {

const std::string WAC = wacFile();
const std::string BANNER_START = "\nKestrava by Velmorix\n";
const char* const RECORD_3 =
    "5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - - bm Rg3; id \"WAC.003\";\n";
const char* const RECORD_16 =
    "r4rk1/ppp2ppp/2n5/2bqp3/8/P2PB3/1PP1NPPP/R2Q1RK1 w - - bm Nc3; id \"WAC.016\";\n";

// Banner, two notice lines, the prompt and its line end, then what the game printed; the
// input ended at once with white (the side the engine does not play) to move, an unfinished
// game, so no result: the statistics follow on a line of their own.
void expectGameWithoutInput(const EngineRun& run, const std::string& echoed) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::regex shape(
        "\nKestrava by Velmorix\n[^\n]+\n[^\n]+\n\n> \n([^\n]*\n)?"
        "Ellapsed time :[0-9]+\\.[0-9]{3}   Nodes per second :[0-9]+\n\n");
    EXPECT_TRUE(std::regex_match(run.out, shape)) << run.out;
    const size_t prompt = run.out.find("\n> \n");
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_EQ(run.out.compare(prompt + 4, echoed.size(), echoed), 0) << run.out;
}

}  // namespace

TEST(Entry, BannerPromptAndStatisticsWithoutRecord) {
    const EngineRun run = runEngine("", "");
    EXPECT_EQ(run.out.compare(0, BANNER_START.size(), BANNER_START), 0) << run.out;
    expectGameWithoutInput(run, "Ellapsed");
}

TEST(Entry, RecordNumberInEveryBase) {
    const struct {
        const char* number;
        const char* record;
    } cases[] = {{"3", RECORD_3},   {"0x3", RECORD_3},   {"03", RECORD_3},
                 {"16", RECORD_16}, {"0x10", RECORD_16}, {"020", RECORD_16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        expectGameWithoutInput(runEngine(std::string(c.number) + " " + WAC, ""), c.record);
    }
    // Zero and negative numbers read no record.
    for (const char* none : {"0", "-5"}) {
        SCOPED_TRACE(none);
        expectGameWithoutInput(runEngine(std::string(none) + " /nonexistent.epd", ""), "Ellapsed");
    }
}

// --help prints the usage; an argument the engine cannot take gets it on standard error
// with status 2, before any game starts.
TEST(Entry, UsageAndItsErrors) {
    const struct {
        const char* program;
        const char* args;
        int status;
    } cases[] = {
        {KESTRAVA_BINARY, "--help", 0},      {KESTRAVA_UCI_BINARY, "--help", 0},
        {KESTRAVA_BINARY, "abc", 2},         {KESTRAVA_BINARY, "3x", 2},
        {KESTRAVA_BINARY, "1 wac.epd 2", 2}, {KESTRAVA_UCI_BINARY, "abc", 2},
        {KESTRAVA_BINARY, "bench 0", 2},     {KESTRAVA_UCI_BINARY, "bench 2 3", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args);
        const EngineRun run = runProgram(c.program, c.args, "quit\n");
        EXPECT_EQ(run.status, c.status);
        const std::string& usage = c.status == 0 ? run.out : run.err;
        EXPECT_NE(usage.find("usage: kestrava"), std::string::npos) << usage;
        EXPECT_EQ(usage.back(), '\n');
        if (c.status != 0) {
            EXPECT_EQ(run.out, "");
        }
        EXPECT_EQ(run.out.find("Kestrava by"), std::string::npos) << run.out;
    }
}

// The bench's last line, "N nodes N nps", the form engine-testing frameworks read: N of
// the nodes, or "" when the output does not end with it.
std::string benchNodes(const std::string& out) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("\n([0-9]+) nodes [0-9]+ nps\n$"))) return "";
    return m[1];
}

// "bench" in both engines: the same positions and tree, ending with the line that
// engine-testing frameworks read.
TEST(Entry, BenchInBothEngines) {
    std::string totals[2];
    int i = 0;
    for (const char* program : {KESTRAVA_BINARY, KESTRAVA_UCI_BINARY}) {
        SCOPED_TRACE(program);
        const EngineRun run = runProgram(program, "bench 2", "");
        EXPECT_EQ(run.status, 0);
        totals[i] = benchNodes(run.out);
        EXPECT_NE(totals[i++], "") << run.out;
        EXPECT_EQ(run.out.rfind(" 1 start position ", 0), 0u) << run.out;
        EXPECT_NE(run.out.find("\nDepth: 2\n"), std::string::npos) << run.out;
    }
    EXPECT_EQ(totals[0], totals[1]);
}

// The default style's signature: the nodes of "kestrava bench" at its own depth. A change
// meant only to make the engine faster leaves it; any other change to the default search or
// its weights moves it, and then this number and docs/tools.md's move with it.
const char* const DEFAULT_SIGNATURE = "7027589";

TEST(DeepEntry, BenchSignsTheDefaultSearch) {
    const EngineRun run = runProgram(KESTRAVA_BINARY, "bench", "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(benchNodes(run.out), DEFAULT_SIGNATURE) << run.out;
    EXPECT_NE(run.out.find("\nDepth: " + std::to_string(BENCH_DEPTH) + "\n"), std::string::npos)
        << run.out;
}

// The makefile as an engine-testing framework's client uses it (OpenBench): a checkout of the
// tracked files alone, `make EXE=NAME` with CC naming a C compiler, which is not the one to
// use, then `NAME bench`, whose last line it reads: the default search's signature.
TEST(DeepEntry, MakefileBuildsTheUciEngineAsTestingFrameworksDo) {
    auto shell = [](const std::string& command) { return runProgram("(" + command + ")", "", ""); };
    for (const char* tool : {"make", "git"})
        if (shell("command -v " + std::string(tool)).status != 0)
            GTEST_SKIP() << tool << " is not installed";
    const std::string source = KESTRAVA_SOURCE_DIR;
    if (shell("git -C '" + source + "' rev-parse").status != 0)
        GTEST_SKIP() << source << " is not a git checkout";
    char dir[] = "/tmp/kestrava_make_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string scratch = dir;
    const EngineRun copy = shell(
        "cd '" + source + "' && git ls-files -z | tar --null -T - -cf - | tar -xf - -C " + scratch);
    EXPECT_EQ(copy.status, 0) << copy.err;
    const EngineRun build = shell("cd " + scratch + " && make EXE=obtest CC=gcc -j2");
    EXPECT_EQ(build.status, 0) << build.out << build.err;
    const EngineRun run = runProgram(scratch + "/obtest", "bench", "");
    std::filesystem::remove_all(scratch);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(benchNodes(run.out), DEFAULT_SIGNATURE) << run.out;
}

TEST(Entry, FailedEpdReadsExitWithStatus1) {
    const EngineRun past = runEngine("301 " + WAC, "");
    EXPECT_EQ(past.status, 1);
    EXPECT_EQ(past.err, "End of file " + WAC + " reached\n");

    // A number beyond int is held at the limit: still a record past the end.
    const EngineRun huge = runEngine("99999999999999999999 " + WAC, "");
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(huge.err, "End of file " + WAC + " reached\n");

    const EngineRun missing = runEngine("1 /nonexistent/dir/file.epd", "");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "File /nonexistent/dir/file.epd not found\nEnd of file /nonexistent/dir/file.epd "
              "reached\n");

    // Without a second argument the file is wac.epd in the working directory (none here).
    const EngineRun byDefault = runEngine("1", "");
    EXPECT_EQ(byDefault.status, 1);
    EXPECT_EQ(byDefault.err, "File wac.epd not found\nEnd of file wac.epd reached\n");
}
