// What real GUIs send, replayed through pipes to the built engine and judged on the
// referee's own board: GNOME Chess (force, then go without white; its Undo), PyChess (book
// moves by setboard, its Undo, a set-up position with black to move), and xboard replaying
// a loaded game in force mode; take-backs after the game's end. Every move the engine announces
// must be legal on the referee's board, and its diagram must show the referee's position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/tools.h"

namespace {

class GuiSession {
  public:
    explicit GuiSession(const std::string& fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w") {
        EXPECT_TRUE(engine.start({KESTRAVA_BINARY}));
        EXPECT_TRUE(board.setFen(fen));
        history.push_back(board);
    }

    void send(const std::string& lines) { ASSERT_TRUE(engine.send(lines)); }

    // A move the GUI sends, after the lines before it in the same write: played on the
    // referee's board too.
    void sendMove(const std::string& move, const std::string& before = "") {
        send(before + move + "\n");
        board.play(move);
        history.push_back(board);
    }

    void setboard(const std::string& fen) {
        send("setboard " + fen + "\n");
        ASSERT_TRUE(board.setFen(fen));
        history.assign(1, board);
    }

    void undo(int plies) {
        send(plies == 1 ? "undo\n" : "remove\n");
        history.resize(history.size() - plies);
        board = history.back();
    }

    // The engine's next move: announced as "move ...", legal on the referee's board.
    std::string engineMove() {
        const std::string line = engine.waitFor("move ", 10000);
        EXPECT_FALSE(line.empty()) << engine.transcript();
        if (line.empty()) return "";
        const std::string m = line.substr(5);
        const std::vector<std::string> legal = board.legalMoves();
        EXPECT_NE(std::find(legal.begin(), legal.end(), m), legal.end())
            << m << " is not legal\n"
            << board.diagram() << engine.transcript();
        board.play(m);
        history.push_back(board);
        return m;
    }

    // The engine shows the referee's position.
    void expectSameBoard() {
        send("display\n");
        std::string diagram = engine.waitFor("", 5000);
        const size_t at = diagram.find(" to move");
        ASSERT_NE(at, std::string::npos) << engine.transcript();
        diagram = diagram.substr(at - 5) + "\n";
        std::string line;
        for (int i = 0; i < 9 && engine.readLine(line, 5000); ++i) diagram += line + "\n";
        EXPECT_EQ(diagram, board.diagram()) << engine.transcript();
    }

    // The engine answers a ping without having moved on its own.
    void expectQuiet() {
        send("ping 99\n");
        const size_t from = engine.transcript().size();
        EXPECT_EQ(engine.waitFor("pong", 5000), "pong 99");
        EXPECT_EQ(engine.transcript().find("move ", from), std::string::npos)
            << engine.transcript();
    }

    EngineProcess engine;
    RulesBoard board;
    std::vector<RulesBoard> history;
};

TEST(GuiFlows, GnomeChessEngineAsBlack) {
    GuiSession gui;
    gui.send("xboard\nrandom\nsd 2\nforce\n");
    gui.sendMove("e2e4");
    gui.send("go\n");
    gui.engineMove();
    gui.expectSameBoard();
    // The engine plays black from now on.
    gui.sendMove("d2d4");
    gui.engineMove();
    gui.expectSameBoard();
}

TEST(GuiFlows, GnomeChessEngineAsWhite) {
    GuiSession gui;
    gui.send("xboard\nrandom\nsd 2\ngo\n");
    gui.engineMove();
    gui.sendMove(gui.board.legalMoves().front());
    gui.engineMove();
    gui.expectSameBoard();
}

// GNOME Chess at its Hard level sends "hard", then for each move of its player "force", the
// move and, a moment later, "go". When that move is the reply the engine ponders on, it is
// only played: the engine moves after "go", once. (It had taken the move as a hit, answered
// at once, then played the other side's move on "go": GNOME Chess stopped the game, "the
// computer player is confused".) The ponder search is still running (a clock) or has ended
// by itself (a depth).
TEST(GuiFlows, GnomeChessForceThenThePonderedMove) {
    for (const char* limits : {"level 0 1 0\ntime 6000\notim 6000\n", "sd 3\n"}) {
        SCOPED_TRACE(limits);
        GuiSession gui;
        gui.send(std::string("xboard\nrandom\nhard\n") + limits + "force\n");
        gui.sendMove("e2e4");
        gui.send("go\n");
        gui.engineMove();
        gui.send("hint\n");
        const std::string hint = gui.engine.waitFor("Hint: ", 5000);
        ASSERT_FALSE(hint.empty()) << gui.engine.transcript();
        gui.sendMove(hint.substr(6), "force\n");
        gui.expectQuiet();
        gui.expectSameBoard();
        gui.send("go\n");
        gui.engineMove();
        // "ping" ends the next ponder search, so that the diagram is not among its lines.
        gui.expectQuiet();
        gui.expectSameBoard();
    }
}

// GNOME Chess's Undo: force, then one take-back per half-move; the game goes on from there.
TEST(GuiFlows, GnomeChessUndo) {
    GuiSession gui;
    gui.send("xboard\nsd 2\n");
    gui.sendMove("e2e4");
    gui.engineMove();
    gui.send("force\n");
    gui.undo(1);
    gui.undo(1);
    gui.expectSameBoard();
    gui.expectQuiet();
    gui.sendMove("d2d4");
    gui.send("go\n");
    gui.engineMove();
    gui.expectSameBoard();
}

// PyChess plays its book by setting each position, then takes back two half-moves and
// lets the engine answer the new move.
TEST(GuiFlows, PyChessBookAndUndo) {
    GuiSession gui;
    gui.send("xboard\nprotover 2\nsd 2\nforce\n");
    gui.setboard("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
    gui.sendMove("g1f3");
    gui.send("black\ngo\n");
    gui.engineMove();
    gui.sendMove("f1c4");
    gui.engineMove();
    gui.send("force\n");
    gui.undo(1);
    gui.undo(1);
    gui.expectSameBoard();
    gui.sendMove("f1b5");
    gui.send("black\ngo\n");
    gui.engineMove();
    gui.expectSameBoard();
}

// A set-up position with black to move: "black" then "go" gets black's move.
TEST(GuiFlows, PyChessSetUpPositionWithBlackToMove) {
    GuiSession gui;
    gui.send("xboard\nprotover 2\nsd 3\nforce\n");
    gui.setboard("r3k2r/ppp2ppp/2n1bn2/3pp3/3PP3/2N1BN2/PPP2PPP/R3K2R b - - 0 9");
    gui.expectQuiet();
    gui.send("black\ngo\n");
    gui.engineMove();
    gui.expectSameBoard();
}

// A take-back past the start of the game is refused and changes nothing.
TEST(GuiFlows, TakeBackPastTheStartIsRefused) {
    GuiSession gui;
    gui.send("xboard\nsd 2\nforce\n");
    gui.sendMove("e2e4");
    gui.send("remove\n");
    EXPECT_EQ(gui.engine.waitFor("Error", 5000), "Error (no move to take back): remove");
    gui.expectSameBoard();
    gui.undo(1);
    gui.send("undo\n");
    EXPECT_EQ(gui.engine.waitFor("Error", 5000), "Error (no move to take back): undo");
    gui.expectSameBoard();
}

// xboard starting from a loaded game: force, the game's moves, then the engine's side.
TEST(GuiFlows, XboardReplaysALoadedGame) {
    GuiSession gui;
    gui.send("xboard\nprotover 2\nnew\nsd 2\nforce\n");
    for (const char* m : {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6"}) gui.sendMove(m);
    gui.expectQuiet();
    gui.send("go\n");
    gui.engineMove();
    gui.expectSameBoard();
    gui.sendMove(gui.board.legalMoves().front());
    gui.engineMove();
    gui.expectSameBoard();
}

// The FEN's castling field holds: a right it does not give cannot be used, one it gives can.
TEST(GuiFlows, CastlingRightsComeFromTheFen) {
    GuiSession gui;
    gui.send("xboard\nforce\n");
    gui.setboard("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 9");
    gui.send("e1g1\ne1c1\n");
    EXPECT_EQ(gui.engine.waitFor("Illegal", 5000), "Illegal move: e1g1");
    EXPECT_EQ(gui.engine.waitFor("Illegal", 5000), "Illegal move: e1c1");
    gui.setboard("r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 9");
    gui.send("e1c1\n");
    EXPECT_EQ(gui.engine.waitFor("Illegal", 5000), "Illegal move: e1c1");
    gui.sendMove("e1g1");
    gui.send("e8g8\n");
    EXPECT_EQ(gui.engine.waitFor("Illegal", 5000), "Illegal move: e8g8");
    gui.sendMove("e8c8");
    gui.expectSameBoard();
    // The engine, black, never castles without the right, whatever it thinks of it.
    GuiSession engine;
    engine.send("xboard\nsd 3\nforce\n");
    engine.setboard("r3k2r/pppq1ppp/2n1bn2/3pp3/3PP3/2N1BN2/PPPQ1PPP/R3K2R b - - 0 9");
    for (int move = 0; move < 4; ++move) {
        engine.send(move == 0 ? "go\n" : "");
        const std::string m = engine.engineMove();
        EXPECT_TRUE(m != "e8g8" && m != "e8c8") << m;
        engine.sendMove(engine.board.legalMoves().front());
    }
}

// Fifty moves of each side without a capture or a pawn move draw the game.
TEST(GuiFlows, FiftyMoveRule) {
    GuiSession gui("4k3/8/8/8/8/8/8/R3K3 w");
    gui.send("xboard\nsetboard 4k3/8/8/8/8/8/8/R3K3 w - - 99 80\nsd 2\n");
    gui.sendMove("a1a2");
    EXPECT_EQ(gui.engine.waitFor("1/2-1/2", 5000), "1/2-1/2 {Draw by fifty move rule}");
}

// After the game's end the engine gives the result and stays: GNOME Chess's Undo after the
// engine mated (force, two take-backs, a new move, go) and PyChess's after the engine's
// move repeated the position a third time (remove, a new move) go on with the game, and the
// engine still ends normally when its input does.
TEST(GuiFlows, TakeBackAfterTheGamesEnd) {
    {
        GuiSession gui("r5k1/5ppp/8/8/8/8/5PPP/6K1 w");
        gui.send("xboard\nprotover 2\nsd 2\n");
        gui.setboard("r5k1/5ppp/8/8/8/8/5PPP/6K1 w");
        gui.sendMove("g1h1");
        EXPECT_EQ(gui.engineMove(), "a8a1");
        EXPECT_EQ(gui.engine.waitFor("  0-1", 5000), "  0-1 {Black mates} ");
        gui.send("force\n");
        gui.undo(1);
        gui.undo(1);
        gui.expectSameBoard();
        gui.sendMove("h2h3");
        gui.send("go\n");
        gui.engineMove();
        gui.expectSameBoard();
        EXPECT_EQ(gui.engine.finish(5000), 0) << gui.engine.transcript();
    }
    {
        // A rook down, the engine goes for the repetition.
        GuiSession gui("3k4/8/8/8/8/8/8/R2K4 w");
        gui.send("xboard\nprotover 2\nsd 4\nforce\n");
        gui.setboard("3k4/8/8/8/8/8/8/R2K4 w");
        for (const char* move : {"a1a7", "d8c8", "a7a1", "c8d8", "a1a7", "d8c8", "a7a1"})
            gui.sendMove(move);
        gui.send("go\n");
        EXPECT_EQ(gui.engineMove(), "c8d8");
        EXPECT_EQ(gui.engine.waitFor("1/2-1/2", 5000), "1/2-1/2 {Draw by repetition}");
        gui.undo(2);
        gui.expectSameBoard();
        gui.sendMove("a7h7");
        gui.engineMove();
        gui.expectSameBoard();
        gui.send("quit\n");
        EXPECT_EQ(gui.engine.finish(5000), 0) << gui.engine.transcript();
    }
}

}  // namespace
