// Chess960 through both protocols: the option and the variant, castles read in each
// protocol's notations and written as the protocol has them, every move the engine gives
// judged by the referee's own board.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"
#include "tools/tools.h"

namespace {

// Castling short mates here, and only castling brings the rook to f1: the king on g1 stands
// in the rook's way.
const std::string CASTLE_MATES = "4rkr1/4p1p1/8/8/8/8/8/6KR w K - 0 1";
// A start position (number 837) with both kings on the b-file.
const std::string START_837 = "rkbbnrqn/pppppppp/8/8/8/8/PPPPPPPP/RKBBNRQN w KQkq - 0 1";
// The bishops leave the first rank there, so that both sides may castle long.
const std::string OPENING_837 = "b2b3 b7b6 c1b2 c8b7 c2c3 c7c6 d1c2 d8c7";

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The referee's Chess960 board for fen after moves (in its own spelling).
RulesBoard referee(const std::string& fen, const std::vector<std::string>& moves) {
    RulesBoard board;
    EXPECT_TRUE(board.setFen(fen, true)) << fen;
    for (const std::string& m : moves) {
        const std::vector<std::string> legal = board.legalMoves();
        EXPECT_NE(std::find(legal.begin(), legal.end(), m), legal.end()) << fen << " " << m;
        board.play(m);
    }
    return board;
}

std::string bestmoveOf(const std::string& out) {
    for (const std::string& l : linesOf(out))
        if (l.rfind("bestmove ", 0) == 0) return l.substr(9, l.find(' ', 9) - 9);
    return "";
}

TEST(Chess960Uci, CastlesAreTheKingTakingItsRook) {
    const std::string on = "setoption name UCI_Chess960 value true\n";
    struct Case {
        std::string script;
        std::string fen;                 // the position searched: its FEN
        std::vector<std::string> moves;  // and the moves after it
        std::string bestmove;            // when one move is the answer
        std::string ignored;             // an info string the script must get
    };
    const std::string startpos = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
    const std::vector<std::string> italian = {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6"};
    const std::string italianMoves = "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6";
    const Case cases[] = {
        {on + "position fen " + CASTLE_MATES + "\ngo depth 3\n", CASTLE_MATES, {}, "g1h1", ""},
        // The standard start under the option castles as the king taking its rook...
        {on + "position startpos moves " + italianMoves + " e1h1\ngo depth 3\n",
         startpos,
         {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "g8f6", "e1h1"},
         "",
         ""},
        // ...and the king's two steps are no move there.
        {on + "position startpos moves " + italianMoves + " e1g1\ngo depth 1\n", startpos, italian,
         "", "info string position: the position stays before the illegal move e1g1"},
        // Both sides castle on the queen side from a b-file king, Shredder-FEN letters.
        {on + "position fen rkbbnrqn/pppppppp/8/8/8/8/PPPPPPPP/RKBBNRQN w AFaf - 0 1 moves " +
             OPENING_837 + " b1a1 b8a8\ngo depth 3\n",
         START_837,
         {"b2b3", "b7b6", "c1b2", "c8b7", "c2c3", "c7c6", "d1c2", "d8c7", "b1a1", "b8a8"},
         "",
         ""},
    };
    for (const Case& c : cases) {
        const EngineRun run = runProgram(KESTRAVA_UCI_BINARY, "", c.script);
        EXPECT_EQ(run.status, 0) << c.script;
        const std::string best = bestmoveOf(run.out);
        if (!c.bestmove.empty()) {
            EXPECT_EQ(best, c.bestmove) << c.script << run.out;
        }
        if (!c.ignored.empty()) {
            EXPECT_TRUE(has(run.out, c.ignored)) << c.script << run.out;
        }
        const std::vector<std::string> legal = referee(c.fen, c.moves).legalMoves();
        EXPECT_NE(std::find(legal.begin(), legal.end(), best), legal.end()) << c.script << run.out;
    }
    // Without the option the same position is a standard one: g1 is no king's home, so the
    // right goes, and the engine finds no mate.
    const EngineRun standard =
        runProgram(KESTRAVA_UCI_BINARY, "", "position fen " + CASTLE_MATES + "\ngo depth 3\n");
    EXPECT_NE(bestmoveOf(standard.out), "g1h1") << standard.out;
    EXPECT_FALSE(has(standard.out, "score mate 1")) << standard.out;
}

// xboard: the variant is offered and taken; castles come in as O-O, O-O-O or the king taking
// its rook, and go out as O-O and O-O-O, in the move and in the thinking lines.
TEST(Chess960Xboard, CastlesAreWrittenAsXboardHasThem) {
    const std::string prelude = "xboard\nprotover 2\nnew\nvariant fischerandom\n";
    const EngineRun offered = runEngine("", "xboard\nprotover 2\n");
    EXPECT_TRUE(has(offered.out, "feature variants=\"normal,fischerandom\"\n")) << offered.out;

    const EngineRun mates = runEngine("", prelude + "setboard " + CASTLE_MATES + "\nsd 3\ngo\n");
    EXPECT_TRUE(has(mates.out, "move O-O\n")) << mates.out;
    EXPECT_TRUE(has(mates.out, " O-O# ")) << mates.out;

    // O-O-O for white and the king taking its rook for black, then the engine's reply.
    std::string opening;
    for (char c : OPENING_837) opening += c == ' ' ? '\n' : c;
    const EngineRun entered =
        runEngine("", prelude + "setboard " + START_837 + "\nforce\n" + opening +
                          "\nO-O-O\nusermove b8a8\ndisplay\nsd 3\ngo\n");
    EXPECT_FALSE(has(entered.out, "Illegal move")) << entered.out;
    EXPECT_TRUE(has(entered.out, "8 . . k r ")) << entered.out;
    EXPECT_TRUE(has(entered.out, "1 . . K R ")) << entered.out;
    std::string reply;
    for (const std::string& l : linesOf(entered.out))
        if (l.rfind("move ", 0) == 0) reply = l.substr(5);
    RulesGame game;
    game.setFen(START_837, true);
    for (const char* m :
         {"b2b3", "b7b6", "c1b2", "c8b7", "c2c3", "c7c6", "d1c2", "d8c7", "b1a1", "b8a8"})
        game.play(game.legalMove(m));
    EXPECT_NE(game.legalMove(reply), "") << entered.out;

    // The king's two steps are no castle in a Chess960 game, nor a castle its right lost.
    const EngineRun refused =
        runEngine("", prelude +
                          "force\ne2e4\ne7e5\ng1f3\nb8c6\nf1c4\ng8f6\ne1g1\nh1g1\n"
                          "g7g6\ng1h1\nO-O\n");
    EXPECT_TRUE(has(refused.out, "Illegal move: e1g1\n")) << refused.out;
    EXPECT_TRUE(has(refused.out, "Illegal move: O-O\n")) << refused.out;

    // "variant normal" makes the games standard again.
    const EngineRun normal = runEngine(
        "", prelude + "variant normal\nforce\ne2e4\ne7e5\ng1f3\nb8c6\nf1c4\ng8f6\ne1g1\n");
    EXPECT_FALSE(has(normal.out, "Illegal move")) << normal.out;
    EXPECT_TRUE(has(runEngine("", "xboard\nvariant crazyhouse\n").out,
                    "Error (unsupported variant): crazyhouse\n"));
}

}  // namespace
