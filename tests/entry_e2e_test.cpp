// The program entry through the built engine: banner, command line, EPD record, statistics
// and the fatal EPD paths with their exit status.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support.h"

namespace {

const std::string WAC = wacFile();
const std::string BANNER_START = "\nKestrava by Velmorix\n";
const char* const RECORD_3 =
    "5rk1/1ppb3p/p1pb4/6q1/3P1p1r/2P1R2P/PP1BQ1P1/5RKN w - - bm Rg3; id \"WAC.003\";\n";
const char* const RECORD_16 =
    "r4rk1/ppp2ppp/2n5/2bqp3/8/P2PB3/1PP1NPPP/R2Q1RK1 w - - bm Nc3; id \"WAC.016\";\n";

// Banner, two notice lines, the prompt, then what the game printed; the input ended at once
// with white (the side the engine does not play) to move, so the game is drawn.
void expectGameWithoutInput(const EngineRun& run, const std::string& echoed) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::regex shape(
        "\nKestrava by Velmorix\n[^\n]+\n[^\n]+\n\n> ([^\n]*\n)? 1/2-1/2 \\{ Draw \\}"
        "Ellapsed time :[0-9]+\\.[0-9]{3}   Nodes per second :[0-9]+\n\n");
    EXPECT_TRUE(std::regex_match(run.out, shape)) << run.out;
    const size_t prompt = run.out.find("\n> ");
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_EQ(run.out.compare(prompt + 3, echoed.size(), echoed), 0) << run.out;
}

}  // namespace

TEST(Entry, BannerPromptAndStatisticsWithoutRecord) {
    const EngineRun run = runEngine("", "");
    EXPECT_EQ(run.out.compare(0, BANNER_START.size(), BANNER_START), 0) << run.out;
    expectGameWithoutInput(run, " 1/2-1/2");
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
    // No number, zero and negative numbers read no record.
    for (const char* none : {"abc", "0", "-5"}) {
        SCOPED_TRACE(none);
        expectGameWithoutInput(runEngine(std::string(none) + " /nonexistent.epd", ""), " 1/2-1/2");
    }
}

TEST(Entry, FailedEpdReadsExitWithStatus1) {
    const EngineRun past = runEngine("301 " + WAC, "");
    EXPECT_EQ(past.status, 1);
    EXPECT_EQ(past.err, "End of file " + WAC + " reached");

    // A number beyond int is held at the limit: still a record past the end.
    const EngineRun huge = runEngine("99999999999999999999 " + WAC, "");
    EXPECT_EQ(huge.status, 1);
    EXPECT_EQ(huge.err, "End of file " + WAC + " reached");

    const EngineRun missing = runEngine("1 /nonexistent/dir/file.epd", "");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "File /nonexistent/dir/file.epd not foundEnd of file /nonexistent/dir/file.epd "
              "reached");

    // Without a second argument the file is wac.epd in the working directory (none here).
    const EngineRun byDefault = runEngine("1", "");
    EXPECT_EQ(byDefault.status, 1);
    EXPECT_EQ(byDefault.err, "File wac.epd not foundEnd of file wac.epd reached");
}
