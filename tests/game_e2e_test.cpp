// Whole games between two engine processes through the protocol, judged by the referee:
// every move legal, both boards equal to the true position, the right result lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "referee.h"
#include "support.h"

namespace {

referee::EngineSpec kestrava(int depth) {
    return referee::EngineSpec{{KESTRAVA_BINARY},
                               "xboard\nprotover 2\nsd " + std::to_string(depth) + "\n"};
}

referee::GameRecord play(const std::string& fen, int depth, int maxHalfMoves) {
    referee::GameOptions options;
    options.fen = fen;
    options.maxHalfMoves = maxHalfMoves;
    return referee::playGame(kestrava(depth), kestrava(depth), options);
}

// Both engines exit normally and name the result the board deserves, none for a game cut
// off at the move limit.
void expectProperEnd(const referee::GameRecord& game) {
    const std::string expected = game.expectedResult();
    ASSERT_TRUE(!expected.empty() || game.outcome == referee::Outcome::MoveLimit)
        << game.describe();
    EXPECT_EQ(game.white.status, 0) << game.white.transcript;
    EXPECT_EQ(game.black.status, 0) << game.black.transcript;
    EXPECT_EQ(game.white.result(), expected) << game.describe() << "\n" << game.white.closing;
    EXPECT_EQ(game.black.result(), expected) << game.describe() << "\n" << game.black.closing;
}

TEST(Game, FromTheInitialPositionToTheMoveLimit) {
    const referee::GameRecord game = play("", 3, 80);
    EXPECT_TRUE(game.outcome == referee::Outcome::MoveLimit ||
                game.outcome == referee::Outcome::WhiteMates ||
                game.outcome == referee::Outcome::BlackMates ||
                game.outcome == referee::Outcome::Stalemate)
        << game.describe();
    expectProperEnd(game);
}

// Games that end on the board: the mated or stalemated engine ends its game in its own
// half-move, the other when its input ends; both must name the same outcome.
TEST(Game, EndsOnTheBoardWithTheRightResult) {
    const struct {
        const char* fen;
        referee::Outcome outcome;
        std::vector<std::string> moves;
    } cases[] = {
        {"r5k1/5ppp/8/8/8/8/5PPP/R5K1 w", referee::Outcome::WhiteMates, {"a1a8"}},
        {"r7/8/8/8/8/8/5k2/7K w", referee::Outcome::BlackMates, {"h1h2", "a8h8"}},
        {"Kr6/8/k7/2Q5/8/8/8/8 w", referee::Outcome::Stalemate, {"a8b8"}},
        {"8/8/8/3P4/5Q2/7k/6p1/7K w", referee::Outcome::Stalemate, {"h1g1"}},
    };
    for (const auto& c : cases) {
        const referee::GameRecord game = play(c.fen, 3, 20);
        EXPECT_EQ(game.outcome, c.outcome) << c.fen << "\n" << game.describe();
        EXPECT_EQ(game.moves, c.moves) << c.fen;
        expectProperEnd(game);
    }
}

TEST(Game, QueenAndRookMateTheLoneKing) {
    const referee::GameRecord game = play("6k1/8/8/8/8/8/1Q6/R5K1 w", 3, 60);
    EXPECT_EQ(game.outcome, referee::Outcome::WhiteMates) << game.describe();
    expectProperEnd(game);
}

// Won endgames played out against the engine itself at depth 12 (the selective search's
// reductions need the plies that the classic one got at 6): the winning side mates,
// never walks into a repetition, and does so within the moves the ending needs (king and
// queen 15, king and rook 25; a pawn must first be promoted). One test a position, so that
// the slow sanitizer build plays them side by side.
struct WonEnding {
    const char* fen;
    int moves;
};

void PrintTo(const WonEnding& c, std::ostream* out) {
    *out << c.fen;
}

class WinsWonEndgame : public ::testing::TestWithParam<WonEnding> {};

TEST_P(WinsWonEndgame, MatesWithinTheMovesItNeeds) {
    const WonEnding& c = GetParam();
    const referee::GameRecord game = play(c.fen, 12, 2 * c.moves);
    EXPECT_EQ(game.outcome, referee::Outcome::WhiteMates) << c.fen << "\n" << game.describe();
    std::printf("%-28s %s in %zu moves\n", c.fen, referee::outcomeName(game.outcome),
                (game.moves.size() + 1) / 2);
    expectProperEnd(game);
}

INSTANTIATE_TEST_SUITE_P(Game, WinsWonEndgame,
                         ::testing::Values(WonEnding{"8/8/8/4k3/8/8/8/3QK3 w", 15},
                                           WonEnding{"k7/8/8/8/8/8/8/4K1Q1 w", 15},
                                           WonEnding{"8/8/2k5/8/8/8/6Q1/7K w", 15},
                                           WonEnding{"8/8/8/4k3/8/8/8/R3K3 w", 25},
                                           WonEnding{"7k/8/8/8/8/8/8/R3K3 w", 25},
                                           WonEnding{"8/8/8/8/3k4/8/8/K6R w", 25},
                                           WonEnding{"8/8/4k3/8/8/4K3/4P3/8 w", 40},
                                           WonEnding{"k7/8/8/8/7P/8/8/K7 w", 40},
                                           WonEnding{"4k3/8/4K3/4P3/8/8/8/8 w", 40}));

// The knight promotion forks king and queen; the opponent must make the same knight.
TEST(Game, UnderpromotionReachesTheOpponent) {
    const referee::GameRecord game = play("8/4P1k1/3q4/8/8/8/8/4K3 w", 3, 12);
    ASSERT_FALSE(game.moves.empty()) << game.describe();
    EXPECT_EQ(game.moves[0], "e7e8n") << game.describe();
    expectProperEnd(game);
}

// Games from every Win At Chess position with white to move, until mate or the move limit.
TEST(DeepGame, FromWinAtChessPositions) {
    const std::vector<std::string> lines = dataLines(wacFile());
    int played = 0;
    for (int record = 1; record <= static_cast<int>(lines.size()); ++record) {
        const std::string& line = lines[record - 1];
        const size_t space = line.find(' ');
        if (line.compare(space, 3, " w ") != 0) continue;
        const referee::GameRecord game = play(line.substr(0, space + 2), 3, 100);
        SCOPED_TRACE("WAC record " + std::to_string(record));
        expectProperEnd(game);
        ++played;
    }
    EXPECT_EQ(played, 190);
}

}  // namespace
