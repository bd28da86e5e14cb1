// The protocol through the built engine: scripted standard input, checked standard output
// and exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"
#include "tools/tools.h"

namespace {

const std::string START_DIAGRAM =
    "White to move\n"
    "8 r n b q k b n r \n"
    "7 p p p p p p p p \n"
    "6 . . . . . . . . \n"
    "5 . . . . . . . . \n"
    "4 . . . . . . . . \n"
    "3 . . . . . . . . \n"
    "2 P P P P P P P P \n"
    "1 R N B Q K B N R \n"
    "  a b c d e f g h\n";

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    if (from < text.size()) lines.push_back(text.substr(from));
    return lines;
}

// A line without the prompt "> " that the first output after the banner follows.
std::string withoutPrompt(const std::string& line) {
    return line.compare(0, 2, "> ") == 0 ? line.substr(2) : line;
}

bool allDigits(const std::string& s, size_t from = 0, size_t to = std::string::npos) {
    to = std::min(to, s.size());
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// The moves the engine announced ("1. ... e7e5", "1. ... e7e8Q"), in order.
std::vector<std::string> announcedMoves(const std::string& out) {
    std::vector<std::string> moves;
    for (const std::string& raw : linesOf(out)) {
        const std::string l = withoutPrompt(raw);
        if (l.compare(0, 7, "1. ... ") != 0) continue;
        const std::string m = l.substr(7);
        const bool squares = m.size() >= 4 && m[0] >= 'a' && m[0] <= 'h' && m[1] >= '1' &&
                             m[1] <= '8' && m[2] >= 'a' && m[2] <= 'h' && m[3] >= '1' &&
                             m[3] <= '8';
        if (squares && (m.size() == 4 || (m.size() == 5 && std::strchr("QRBN", m[4]))))
            moves.push_back(m);
    }
    return moves;
}

struct Thinking {
    int depth;
    std::string line;  // the principal variation, each move followed by a blank
};

// Every thinking line: depth, score, time, nodes, then the principal variation.
std::vector<Thinking> thinking(const std::string& out) {
    std::vector<Thinking> found;
    for (const std::string& raw : linesOf(out)) {
        const std::string l = withoutPrompt(raw);
        std::istringstream in(l);
        std::string depth, score, time, nodes;
        if (!(in >> depth >> score >> time >> nodes)) continue;
        const size_t point = score.find('.');
        const size_t digits = score[0] == '-' ? 1 : 0;
        const bool number = point == std::string::npos
                                ? allDigits(score, digits)
                                : allDigits(score, digits, point) && allDigits(score, point + 1);
        if (!allDigits(depth) || !number || !allDigits(time) || !allDigits(nodes)) continue;
        const std::streamoff end = in.tellg();
        const size_t rest = end < 0 ? l.size() : static_cast<size_t>(end) + 1;
        found.push_back({std::stoi(depth), rest < l.size() ? l.substr(rest) : ""});
    }
    return found;
}

std::vector<int> thinkingDepths(const std::string& out) {
    std::vector<int> depths;
    for (const Thinking& t : thinking(out)) depths.push_back(t.depth);
    return depths;
}

std::vector<std::string> thinkingLines(const std::string& out) {
    std::vector<std::string> lines;
    for (const Thinking& t : thinking(out)) lines.push_back(t.line);
    return lines;
}

// Every diagram written by "display", in order.
std::vector<std::string> diagrams(const std::string& out) {
    std::vector<std::string> found;
    for (size_t at = 0;;) {
        const size_t white = out.find("White to move\n", at),
                     black = out.find("Black to move\n", at);
        const size_t begin = std::min(white, black);
        if (begin == std::string::npos) return found;
        const size_t end = out.find("  a b c d e f g h\n", begin);
        if (end == std::string::npos) return found;
        found.push_back(out.substr(begin, end + 18 - begin));
        at = end;
    }
}

// Rank 8 of a diagram ("8 . . . . N . . . ").
std::string rankEight(const std::string& diagram) {
    return linesOf(diagram).at(1);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The last result line the engine wrote, with its line end; empty when it wrote none.
std::string lastResult(const std::string& out) {
    std::string found;
    for (const std::string& raw : linesOf(out)) {
        const std::string l = withoutPrompt(raw);
        for (const char* result : {"1-0 {", "0-1 {", "1/2-1/2 {"})
            if (contains(l, result)) found = l + "\n";
    }
    return found;
}

// The engine's last result line is resultLine (none when it is empty), and the statistics
// end the output on a line of their own.
void expectEnding(const EngineRun& run, const std::string& resultLine) {
    EXPECT_EQ(run.status, 0);
    const size_t at = run.out.rfind("Ellapsed time :");
    ASSERT_NE(at, std::string::npos) << run.out;
    ASSERT_GT(at, 0u);
    EXPECT_EQ(run.out[at - 1], '\n') << run.out;
    EXPECT_EQ(lastResult(run.out), resultLine) << run.out;
    // "Ellapsed time :" seconds "." three digits "   Nodes per second :" rate, an empty line.
    const std::string stats = run.out.substr(at + 15);
    const size_t point = stats.find('.');
    const size_t rate = stats.find("   Nodes per second :");
    const bool shaped = point != std::string::npos && allDigits(stats, 0, point) &&
                        rate == point + 4 && allDigits(stats, point + 1, rate) &&
                        stats.size() > rate + 23 && allDigits(stats, rate + 21, stats.size() - 2) &&
                        stats.compare(stats.size() - 2, 2, "\n\n") == 0;
    EXPECT_TRUE(shaped) << stats;
}

const char* const WHITE_MATES = "  1-0 {White mates} \n";
const char* const BLACK_MATES = "  0-1 {Black mates} \n";
const char* const STALEMATE = "1/2-1/2 {Stalemate}\n";
// An unfinished game: the end of the input claims no result.
const char* const NO_RESULT = "";

TEST(Protocol, AnswersTheHandshake) {
    const EngineRun run = runEngine("", "xboard\nprotover 2\naccepted setboard\n");
    const std::string features = std::string("feature done=0\n") +
                                 "feature myname=\"Kestrava " KESTRAVA_VERSION
                                 " by Velmorix\"\n"
                                 "feature time=1\n"
                                 "feature pause=0\n"
                                 "feature sigint=0\n"
                                 "feature sigterm=0\n"
                                 "feature reuse=0\n"
                                 "feature setboard=1\n"
                                 "feature analyze=1\n"
                                 "feature colors=1\n"
                                 "feature variants=\"normal,fischerandom\"\n"
                                 // The options in the order the UCI engine shows them.
                                 "feature option=\"Clear Hash -button\"\n"
                                 "feature option=\"Classic -check 0\"\n"
                                 "feature option=\"MultiPV -spin 1 1 32\"\n"
                                 "feature option=\"Move Overhead -spin 50 0 5000\"\n"
                                 "feature option=\"OwnBook -check 0\"\n"
                                 "feature option=\"BookFile -file "
                                 "/usr/share/games/gnuchess/book.bin\"\n"
                                 "feature option=\"GaviotaTbPath -path \"\n"
                                 "feature option=\"GaviotaTbCache -spin 8 1 4096\"\n"
                                 "feature option=\"Evaluation -combo tapered /// *network\"\n"
                                 "feature option=\"EvalFile -file <built-in>\"\n"
                                 "feature option=\"UCI_LimitStrength -check 0\"\n"
                                 "feature option=\"UCI_Elo -spin 1500 1000 2400\"\n"
                                 "feature egt=\"gaviota\"\n"
                                 "feature memory=1\n"
                                 "feature smp=1\n"
                                 "feature done=1\n";
    // The first feature line starts a line of its own, after the prompt's.
    EXPECT_TRUE(contains(run.out, "> \n" + features + "Ellapsed")) << run.out;
    EXPECT_EQ(run.status, 0);
}

// "cores N" gives the search N threads (a count out of range is held to 1 .. 256, as "memory"
// holds its megabytes): the engine answers with its move; a word that is no number is
// refused.
TEST(Protocol, CoresSetTheThreads) {
    const EngineRun run = runEngine("", "xboard\nprotover 2\ncores x\ncores 4\nsd 8\ne2e4\n");
    EXPECT_TRUE(contains(run.out, "Error (cores needs a number from 1 to 256): cores\n"))
        << run.out;
    EXPECT_TRUE(std::regex_search(run.out, std::regex("\nmove [a-h][1-8][a-h][1-8]\n"))) << run.out;
    EXPECT_EQ(run.status, 0);
}

TEST(Protocol, SetsTheDepth) {
    const EngineRun run = runEngine("", "sd 3\nsd\nsd x\ne2e4\n");
    EXPECT_TRUE(contains(run.out, "> \n\ndepth set to 3\n 1 ")) << run.out;
    // "sd" without a number changes nothing and answers nothing.
    EXPECT_EQ(thinkingDepths(run.out), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(announcedMoves(run.out).size(), 1u);
}

TEST(Protocol, SetsUpAndShowsAPosition) {
    // The fields are joined with single blanks, so the side field is read after two blanks.
    const EngineRun run = runEngine(
        "",
        "setboard 8/8/8/4k3/8/8/4P3/4K3  b - - 0 1\ndisplay\nsetboard\tk7/8/8/8/8/8/8/K7\n"
        "display\n");
    EXPECT_EQ(diagrams(run.out), (std::vector<std::string>{"Black to move\n"
                                                           "8 . . . . . . . . \n"
                                                           "7 . . . . . . . . \n"
                                                           "6 . . . . . . . . \n"
                                                           "5 . . . . k . . . \n"
                                                           "4 . . . . . . . . \n"
                                                           "3 . . . . . . . . \n"
                                                           "2 . . . . P . . . \n"
                                                           "1 . . . . K . . . \n"
                                                           "  a b c d e f g h\n",
                                                           "White to move\n"
                                                           "8 k . . . . . . . \n"
                                                           "7 . . . . . . . . \n"
                                                           "6 . . . . . . . . \n"
                                                           "5 . . . . . . . . \n"
                                                           "4 . . . . . . . . \n"
                                                           "3 . . . . . . . . \n"
                                                           "2 . . . . . . . . \n"
                                                           "1 K . . . . . . . \n"
                                                           "  a b c d e f g h\n"}))
        << run.out;
}

TEST(Protocol, PlaysAMoveAndAnswersIt) {
    const EngineRun run = runEngine("", "sd 2\ne2e4\ndisplay\n");
    const std::vector<std::string> moves = announcedMoves(run.out);
    ASSERT_EQ(moves.size(), 1u) << run.out;
    const std::vector<std::string> shown = diagrams(run.out);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(linesOf(shown[0])[0], "White to move");
    EXPECT_EQ(linesOf(shown[0])[5], "4 . . . . P . . . ");
    // The announced move is the first move of the last thinking line, and it is on the board.
    const std::vector<std::string> lines = thinkingLines(run.out);
    ASSERT_FALSE(lines.empty());
    const int to = 8 * (moves[0][3] - '1') + (moves[0][2] - 'a');
    const std::string toRank = linesOf(shown[0])[8 - to / 8];
    EXPECT_NE(toRank[2 + 2 * (to % 8)], '.') << shown[0];
    EXPECT_NE(shown[0], START_DIAGRAM);
    expectEnding(run, NO_RESULT);
}

// A move that cannot be played and a word that is no command each get one line; blank
// lines get none, and the board stays as it was. A move is the whole word, and the last
// word of its line.
TEST(Protocol, AnswersWordsThatAreNoCommandOrMove) {
    const EngineRun run = runEngine(
        "",
        "e2e5\ne9e4\nE2E4\ne2\ne2e2\nsdx 3\nQuit\nDisplay\n\n   \nd1\ne2e44\ne7e5zz\ne2e4q\n"
        "g1f3 hello\nusermove e2e4 e7e5\ndisplay\n");
    EXPECT_TRUE(contains(run.out,
                         "> \nIllegal move: e2e5\n"
                         "Illegal move: e9e4\n"
                         "Error (unknown command): E2E4\n"
                         "Illegal move: e2\n"
                         "Illegal move: e2e2\n"
                         "Error (unknown command): sdx\n"
                         "Error (unknown command): Quit\n"
                         "Error (unknown command): Display\n"
                         "Illegal move: d1\n"
                         "Illegal move: e2e44\n"
                         "Illegal move: e7e5zz\n"
                         "Illegal move: e2e4q\n"
                         "Illegal move (text after the move): g1f3 hello\n"
                         "Illegal move (text after the move): e2e4 e7e5\n" +
                             START_DIAGRAM))
        << run.out;
    EXPECT_TRUE(announcedMoves(run.out).empty());
    EXPECT_FALSE(contains(run.out, "depth set"));
    expectEnding(run, NO_RESULT);
}

// "go" makes the engine play the side to move at once, and that side from then on.
TEST(Protocol, GoPlaysTheSideToMove) {
    const EngineRun run = runEngine("", "sd 2\ngo\ndisplay\n");
    const std::vector<std::string> moves = announcedMoves(run.out);
    ASSERT_EQ(moves.size(), 1u) << run.out;
    EXPECT_TRUE(moves[0][1] == '1' || moves[0][1] == '2') << moves[0];
    const std::vector<std::string> shown = diagrams(run.out);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(linesOf(shown[0])[0], "Black to move");
    EXPECT_LT(run.out.find("1. ... "), run.out.find("Black to move"));
}

// White and black both mate in one: each search ends at its first iteration.
const char* const BOTH_MATE = "r5k1/5ppp/8/8/8/8/5PPP/R5K1";

TEST(Protocol, AnalyzesWithoutPlaying) {
    const EngineRun run = runEngine(
        "", std::string("setboard ") + BOTH_MATE + " w\nanalyze\n.\nexit\ndisplay\na1a8\n");
    // Analysis of white's position, nothing played, the position unchanged; "." after the
    // search has found the mate and ended gets the status, and no search again.
    EXPECT_TRUE(contains(run.out, "\nstat01: ")) << run.out;
    const std::vector<std::string> lines = thinkingLines(run.out);
    ASSERT_EQ(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0], "Rxa8 ");
    EXPECT_TRUE(announcedMoves(run.out).empty());
    const std::vector<std::string> shown = diagrams(run.out);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(linesOf(shown[0])[0], "White to move");
    EXPECT_EQ(rankEight(shown[0]), "8 r . . . . . k . ");
    // After "exit" the entered mate is played, and the engine finds itself mated.
    EXPECT_EQ(lines[1], "");
    expectEnding(run, WHITE_MATES);
}

TEST(Protocol, QuitEndsAtOnce) {
    const EngineRun run = runEngine("", "sd 2\ne2e4\nquit\ndisplay\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(announcedMoves(run.out).size(), 1u);
    EXPECT_TRUE(diagrams(run.out).empty());
    EXPECT_FALSE(contains(run.out, "Ellapsed"));
    EXPECT_FALSE(contains(run.out, "1/2"));
}

// The end of the input ends an unfinished game without a result.
TEST(Protocol, EndOfInputEndsTheGame) {
    const EngineRun run = runEngine("", "");
    EXPECT_TRUE(contains(run.out, "> \nEllapsed time :")) << run.out;
    expectEnding(run, NO_RESULT);
}

TEST(Protocol, EngineMatedInItsOwnHalfMove) {
    const EngineRun black =
        runEngine("", std::string("setboard ") + BOTH_MATE + " w\nsd 3\na1a8\ndisplay\n");
    expectEnding(black, WHITE_MATES);
    // The engine stays after the game's end: "display" still shows the final position.
    ASSERT_EQ(diagrams(black.out).size(), 1u) << black.out;
    EXPECT_LT(black.out.find(WHITE_MATES), black.out.find("Black to move\n"));

    // The engine playing white is mated by an entered black move.
    const EngineRun white =
        runEngine("", "setboard r5k1/5ppp/8/8/8/8/5PPP/6K1 b\nsd 3\na8a1\nwhite\ngo\n");
    EXPECT_TRUE(announcedMoves(white.out).empty());
    expectEnding(white, BLACK_MATES);
}

TEST(Protocol, EngineStalemated) {
    const EngineRun run = runEngine("", "setboard k7/8/8/8/8/8/8/1Q5K w\nsd 3\nb1b6\n");
    EXPECT_EQ(thinkingDepths(run.out), (std::vector<int>{1, 2, 3}));
    // The result follows the last thinking line, which shows no move.
    const size_t draw = run.out.find(std::string(STALEMATE) + "Ellapsed time :");
    ASSERT_NE(draw, std::string::npos) << run.out;
    EXPECT_EQ(thinkingLines(run.out).back(), "");
    const size_t last = run.out.rfind('\n', draw - 2) + 1;
    EXPECT_EQ(run.out.compare(last, 3, " 3 "), 0) << run.out;
    expectEnding(run, STALEMATE);
}

// The engine's mating move is followed by the result line at once.
TEST(Protocol, ResultAfterTheEngineMated) {
    const EngineRun white =
        runEngine("", std::string("setboard ") + BOTH_MATE + " w\nsd 2\nwhite\ngo\n");
    EXPECT_EQ(announcedMoves(white.out), std::vector<std::string>{"a1a8"});
    expectEnding(white, WHITE_MATES);

    // White's one move walks into the mate.
    const EngineRun black = runEngine("", "setboard r7/8/8/8/8/8/5k2/7K w\nsd 2\nh1h2\n");
    EXPECT_EQ(announcedMoves(black.out), std::vector<std::string>{"a8h8"});
    expectEnding(black, BLACK_MATES);

    // An unfinished game has no result, whoever stands better.
    const EngineRun unfinished =
        runEngine("", "setboard 6k1/8/8/8/8/8/8/Q5K1 w\nsd 2\nwhite\ngo\n");
    EXPECT_EQ(announcedMoves(unfinished.out).size(), 1u);
    expectEnding(unfinished, NO_RESULT);
}

// A record with black to move: the engine searches at once, before reading anything.
TEST(Protocol, StartsFromAnEpdRecordWithBlackToMove) {
    const std::string file = std::string(KESTRAVA_TEST_DATA) + "/protocol_black.epd";
    const EngineRun run = runEngine("2 '" + file + "'", "display\n");
    EXPECT_TRUE(contains(run.out,
                         "> \nr5k1/5ppp/8/8/8/8/5PPP/6K1 b - - bm Ra1#; id "
                         "\"protocol.black-mates-in-one\";\n"))
        << run.out;
    EXPECT_EQ(announcedMoves(run.out), std::vector<std::string>{"a8a1"});
    const std::vector<std::string> shown = diagrams(run.out);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(linesOf(shown[0])[0], "White to move");
    EXPECT_EQ(linesOf(shown[0])[8], "1 r . . . . . K . ");
    expectEnding(run, BLACK_MATES);
}

// A line longer than 255 characters is taken in pieces of 255.
TEST(Protocol, ReadsLongLinesInPieces) {
    const std::string line = std::string(255, 'z') + "sd 4" + std::string(41, ' ') + "\n";
    ASSERT_EQ(line.size(), 301u);
    const EngineRun run = runEngine("", line);
    EXPECT_TRUE(contains(run.out, "> \nError (unknown command): " + std::string(255, 'z') +
                                      "\n\ndepth set to 4\nEllapsed"))
        << run.out;
    expectEnding(run, NO_RESULT);
}

// The opponent's promotion piece is the one it names; without a letter it is a queen, and a
// letter that names no promotion piece refuses the move. (The
// black pawn keeps a lone minor piece from drawing the game at once.)
TEST(Protocol, PromotesToTheNamedPiece) {
    const struct {
        const char* move;
        const char* rank;
    } cases[] = {{"e7e8", "8 . . . . Q . . . "},  {"e7e8q", "8 . . . . Q . . . "},
                 {"e7e8Q", "8 . . . . Q . . . "}, {"e7e8r", "8 . . . . R . . . "},
                 {"e7e8R", "8 . . . . R . . . "}, {"e7e8b", "8 . . . . B . . . "},
                 {"e7e8B", "8 . . . . B . . . "}, {"e7e8n", "8 . . . . N . . . "},
                 {"e7e8N", "8 . . . . N . . . "}, {"e7e8k", "8 . . . . . . . . "}};
    for (const auto& c : cases) {
        const EngineRun run = runEngine(
            "", std::string("setboard 8/4P3/8/p7/8/8/k7/7K w\nsd 2\n") + c.move + "\ndisplay\n");
        const std::vector<std::string> shown = diagrams(run.out);
        ASSERT_EQ(shown.size(), 1u) << c.move << run.out;
        EXPECT_EQ(rankEight(shown[0]), c.rank) << c.move;
    }
}

// A move that leaves the mover's king attacked, or captures a king, is ignored.
TEST(Protocol, IgnoresMovesThatExposeOrCaptureAKing) {
    const struct {
        const char* fen;
        const char* move;
    } cases[] = {
        {"4k3/8/8/8/1b6/8/3B4/4K3 w", "d2e3"},  // pinned bishop
        {"5rk1/8/8/8/8/8/8/4K3 w", "e1f1"},     // king onto an attacked square
        {"4k3/8/8/8/8/8/4q3/R3K3 w", "a1a2"},   // check not answered
        {"3k4/8/8/8/8/8/8/3QK3 w", "d1d8"},     // king captured
    };
    for (const auto& c : cases) {
        const EngineRun run = runEngine(
            "", std::string("setboard ") + c.fen + "\ndisplay\n" + c.move + "\ndisplay\n");
        const std::vector<std::string> shown = diagrams(run.out);
        ASSERT_EQ(shown.size(), 2u) << c.move << run.out;
        EXPECT_EQ(shown[0], shown[1]) << c.move;
        EXPECT_TRUE(announcedMoves(run.out).empty()) << c.move;
    }
}

// En passant is taken only by a pawn beside the one that has just advanced two squares.
TEST(Protocol, CapturesEnPassantFromBesideOnly) {
    const EngineRun run = runEngine("",
                                    "setboard 4k3/3p4/8/1P2P3/8/8/8/4K3 b\nsd 2\nd7d5\ndisplay\n"
                                    "b5d6\ndisplay\ne5d6\ndisplay\n");
    const std::vector<std::string> shown = diagrams(run.out);
    ASSERT_EQ(shown.size(), 3u) << run.out;
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_EQ(linesOf(shown[0])[4], "5 . P . p P . . . ");
    EXPECT_EQ(linesOf(shown[2])[3], "6 . . . P . . . . ");
    EXPECT_EQ(linesOf(shown[2])[4], "5 . P . . . . . . ");
    EXPECT_EQ(announcedMoves(run.out).size(), 1u);
}

// Numbers that are missing, negative or beyond int: no crash, settings held in range.
TEST(Protocol, ToleratesBadNumbers) {
    const EngineRun high = runEngine("", "sd 99999999999999999999\nsd -7\ne2e4\n");
    EXPECT_TRUE(contains(high.out, "\ndepth set to 2147483647\n")) << high.out;
    EXPECT_TRUE(contains(high.out, "\ndepth set to -7\n")) << high.out;
    EXPECT_EQ(thinkingDepths(high.out), std::vector<int>{1});
    EXPECT_EQ(announcedMoves(high.out).size(), 1u);
    expectEnding(high, NO_RESULT);

    // Whatever the numbers, a clock in play lifts the depth ceiling: a stalemated engine, whose
    // iterations cost nothing, runs on past the old ceiling (all 99 where nothing is slow).
    const struct {
        const char* commands;
        size_t iterations;
    } clocks[] = {
        {"time 99999999999999999999\n", 99},
        {"time 30000\ntime\ntime x\n", 99},
        // A clock below zero is an empty one: a budget of a millisecond, and a move all the same.
        {"time 30000\ntime -99999999999999999999\n", 0},
        {"time 20000\nlevel 40 0:30 0\n", 99},
        {"level 40 30000 0\n", 99},
        {"time 30000\nlevel 40\nlevel x 99999999999\nlevel\n", 99},
        {"level -99999999999 99999999999 -5\n", 99},
        {"time 30000\nsd 6\n", 6},
        {"sd 200\n", 99},
    };
    for (const auto& c : clocks) {
        const EngineRun run =
            runEngine("", std::string("setboard k7/8/8/8/8/8/8/1Q5K w\n") + c.commands + "b1b6\n");
        // With a clock the budget may end a slow build's search first, but never the old
        // ceiling of 12 plies.
        if (c.iterations == 99)
            EXPECT_GT(thinkingDepths(run.out).size(), 12u) << c.commands << run.out;
        else if (c.iterations == 0)
            EXPECT_GE(thinkingDepths(run.out).size(), 1u) << c.commands << run.out;
        else
            EXPECT_EQ(thinkingDepths(run.out).size(), c.iterations) << c.commands << run.out;
        expectEnding(run, STALEMATE);
    }
}

// The rules' draws end the game with their own result line and the statistics, at the
// engine's turn or right after its move; mate and stalemate keep theirs.
TEST(Protocol, DrawsByRule) {
    const struct {
        const char* input;
        const char* result;
    } cases[] = {
        // The start position for the third time, white to move, and the engine plays white.
        {"force\ng1f3\ng8f6\nf3g1\nf6g8\ng1f3\ng8f6\nf3g1\nf6g8\ngo\n",
         "1/2-1/2 {Draw by repetition}\n"},
        // The opponent takes the last piece: bare kings.
        {"setboard 8/8/8/3k4/8/8/3q4/4K3 w\ne1d2\n", "1/2-1/2 {Insufficient material}\n"},
        // The engine itself takes the last piece.
        {"setboard 8/8/8/8/8/2k5/1Q6/7K b\nsd 3\nblack\ngo\n", "1/2-1/2 {Insufficient material}\n"},
        {"setboard 8/8/8/4k3/8/8/8/4KB2 w\ngo\n", "1/2-1/2 {Insufficient material}\n"},
    };
    for (const auto& c : cases) {
        const EngineRun run = runEngine("", c.input);
        expectEnding(run, c.result);
    }
}

// The placement of a FEN with the given men ('R', 'K', 'k', ...) on the named squares.
std::string placementOf(const std::vector<std::pair<std::string, char>>& men) {
    char squares[64];
    std::memset(squares, '.', sizeof squares);
    for (const auto& man : men)
        squares[8 * (man.first[1] - '1') + (man.first[0] - 'a')] = man.second;
    std::string out;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = squares[8 * rank + file];
            if (c == '.') {
                ++empty;
                continue;
            }
            if (empty > 0) out += static_cast<char>('0' + empty);
            empty = 0;
            out += c;
        }
        if (empty > 0) out += static_cast<char>('0' + empty);
        if (rank > 0) out += '/';
    }
    return out;
}

// The game's own repetitions count: a rook up, the engine keeps away from the position that
// would come for the third time (its best move M without that history, then M's way back
// and the black king's step from d8 and back make the cycle, the step one that is legal
// after M, which may check); a rook down, it goes there and the game is drawn.
TEST(Protocol, RepetitionsOfTheGame) {
    const EngineRun fresh = runEngine("", "setboard 3k4/8/8/8/8/8/8/R2K4 w\nsd 4\nwhite\ngo\n");
    const std::vector<std::string> first = announcedMoves(fresh.out);
    ASSERT_EQ(first.size(), 1u) << fresh.out;
    const std::string m = first[0], back = m.substr(2, 2) + m.substr(0, 2);
    ASSERT_TRUE(m.substr(0, 2) == "a1" || m.substr(0, 2) == "d1") << fresh.out;
    std::vector<std::pair<std::string, char>> men = {{"a1", 'R'}, {"d1", 'K'}, {"d8", 'k'}};
    for (auto& man : men)
        if (man.first == m.substr(0, 2)) man.first = m.substr(2, 2);
    RulesBoard afterM;
    ASSERT_TRUE(afterM.setFen(placementOf(men) + " b - - 0 1"));
    const std::vector<std::string> replies = afterM.legalMoves();
    std::string step;
    for (const char* s : {"d8c8", "d8e8", "d8c7", "d8d7", "d8e7"})
        if (step.empty() && std::find(replies.begin(), replies.end(), s) != replies.end()) step = s;
    ASSERT_FALSE(step.empty()) << fresh.out;
    const std::string stepBack = step.substr(2, 2) + step.substr(0, 2);
    const std::string cycle =
        step + "\n" + back + "\n" + stepBack + "\n" + m + "\n" + step + "\n" + back + "\n";

    const EngineRun up = runEngine(
        "", "setboard " + placementOf(men) + " b\nsd 4\nforce\n" + cycle + stepBack + "\ngo\n");
    const std::vector<std::string> upMoves = announcedMoves(up.out);
    ASSERT_EQ(upMoves.size(), 1u) << up.out;
    EXPECT_NE(upMoves[0], m) << up.out;
    expectEnding(up, NO_RESULT);

    const EngineRun down =
        runEngine("", "setboard 3k4/8/8/8/8/8/8/R2K4 w\nsd 4\nforce\n" + m + "\n" + cycle + "go\n");
    EXPECT_EQ(announcedMoves(down.out), std::vector<std::string>{stepBack}) << down.out;
    expectEnding(down, "1/2-1/2 {Draw by repetition}\n");
}

// A position comes again only with the same castling rights: the rook's trip h1-h2-h1 gives
// up the king-side right, so its placement coming back twice after that is the second
// occurrence of a position without the right, not the third of the game's first one, and the
// engine plays on. Without the right from the start, the same moves make the third.
TEST(Protocol, ALostCastlingRightIsNoRepetition) {
    const std::string trip = "h1h2\ne8d8\nh2h1\nd8e8\n";
    const struct {
        const char* rights;
        const char* result;
        size_t moves;
    } cases[] = {{"K", NO_RESULT, 1}, {"-", "1/2-1/2 {Draw by repetition}\n", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rights);
        const EngineRun run =
            runEngine("", std::string("setboard 4k3/8/8/8/8/8/8/4K2R w ") + c.rights +
                              " - 0 1\nsd 3\nforce\n" + trip + trip + "go\n");
        EXPECT_EQ(announcedMoves(run.out).size(), c.moves) << run.out;
        expectEnding(run, c.result);
    }
}

// An independent reader of standard algebraic notation over the referee's board: the one
// legal move the token names, or "" when it names none or is not written as SAN writes it:
// "x" exactly on captures, "=X" exactly on promotions, the from-file (else the from-rank,
// else both) exactly when another piece of the kind reaches the square, "+" or "#" exactly
// when the move checks or mates, castling as O-O and O-O-O.
std::string readSan(const RulesBoard& position, const std::string& token) {
    const std::string squares = position.key();
    std::string found;
    for (const std::string& m : position.legalMoves()) {
        const int from = 8 * (m[1] - '1') + (m[0] - 'a'), to = 8 * (m[3] - '1') + (m[2] - 'a');
        const char piece =
            static_cast<char>(std::toupper(static_cast<unsigned char>(squares[from])));
        const bool capture = squares[to] != '.' || (piece == 'P' && m[0] != m[2]);
        std::string san;
        if (piece == 'K' && std::abs(to - from) == 2) {
            san = to > from ? "O-O" : "O-O-O";
        } else if (piece == 'P') {
            if (capture) san = std::string(1, m[0]) + "x";
            san += m.substr(2, 2);
            if (m.size() == 5) san += "=" + std::string(1, static_cast<char>(std::toupper(m[4])));
        } else {
            bool rival = false, sameFile = false, sameRank = false;
            for (const std::string& other : position.legalMoves()) {
                const int otherFrom = 8 * (other[1] - '1') + (other[0] - 'a');
                if (other == m || other.substr(2, 2) != m.substr(2, 2) ||
                    squares[otherFrom] != squares[from])
                    continue;
                rival = true;
                sameFile = sameFile || other[0] == m[0];
                sameRank = sameRank || other[1] == m[1];
            }
            san = std::string(1, piece);
            if (rival)
                san += !sameFile ? m.substr(0, 1) : !sameRank ? m.substr(1, 1) : m.substr(0, 2);
            if (capture) san += "x";
            san += m.substr(2, 2);
        }
        RulesBoard after = position;
        after.play(m);
        if (after.inCheck()) san += after.legalMoves().empty() ? "#" : "+";
        if (san == token) {
            if (!found.empty()) return "";
            found = m;
        }
    }
    return found;
}

// Once "xboard" was received every thinking line is in SAN, read here move by move from the
// root: castling both ways, moves two knights could make (told apart by file and by rank),
// promotion, en passant, check and mate. The console keeps the short form. The classic
// style searches these: its tree never changes, so the lines keep showing every feature.
TEST(Protocol, ThinkingLinesInSanForGuis) {
    const struct {
        const char* fen;
        const char* depth;
    } cases[] = {
        {"r3k2r/pppq1ppp/2npbn2/4p3/4P3/2NPBN2/PPPQ1PPP/R3K2R w KQkq - 0 1", "4"},
        {"6rk/6pp/3N4/4N3/8/8/8/6K1 w - - 0 1", "2"},
        {"3N2rk/6pp/3N4/8/8/8/8/6K1 w - - 0 1", "2"},
        {"4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1", "4"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "3"},
        {"r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 0 5", "4"},
    };
    std::vector<std::string> tokens;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        const EngineRun run = runEngine(
            "--classic", std::string("xboard\nsd ") + c.depth + "\nsetboard " + c.fen + "\ngo\n");
        const std::vector<std::string> lines = thinkingLines(run.out);
        ASSERT_FALSE(lines.empty()) << run.out;
        for (const std::string& line : lines) {
            RulesBoard position;
            ASSERT_TRUE(position.setFen(c.fen));
            std::istringstream words(line);
            for (std::string token; words >> token;) {
                const std::string move = readSan(position, token);
                ASSERT_FALSE(move.empty()) << token << " in " << line << "\n" << position.diagram();
                position.play(move);
                tokens.push_back(token);
            }
        }
    }
    // Each feature turns up in some line (either knight may give the mate).
    const std::vector<std::vector<std::string>> features = {
        {"O-O"}, {"O-O-O"}, {"Ndf7#", "Nef7#"}, {"N6f7#", "N8f7#"}, {"b8=Q+"}, {"exd6"}};
    for (const std::vector<std::string>& feature : features) {
        bool seen = false;
        for (const std::string& form : feature)
            seen = seen || std::find(tokens.begin(), tokens.end(), form) != tokens.end();
        EXPECT_TRUE(seen) << feature[0];
    }

    const EngineRun console =
        runEngine("--classic", std::string("sd 4\nsetboard ") + cases[0].fen + "\ngo\n");
    EXPECT_TRUE(contains(console.out, " Kc1 ")) << console.out;
}

}  // namespace
