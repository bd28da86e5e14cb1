// The match runner's parts: the referee's result rules, the statistics against values worked
// out apart from the code, and the Polyglot book (its keys and a tiny book).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "frontend/frontend.h"
#include "support.h"
#include "tools/tools.h"

namespace {

// ---------------------------------------------------------------------------
// The rules

const char* endName(RulesEnd e) {
    switch (e) {
        case RulesEnd::None:
            return "none";
        case RulesEnd::Checkmate:
            return "checkmate";
        case RulesEnd::Stalemate:
            return "stalemate";
        case RulesEnd::Repetition:
            return "repetition";
        case RulesEnd::FiftyMoves:
            return "fifty moves";
        case RulesEnd::Material:
            return "material";
    }
    // Reached by a value outside the six enumerators above; a failed comparison then prints "?" in
    // place of a name.
    return "?";
}

const char startFen[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Each case sets up a position, plays its moves through the referee and then asks two questions:
// how the game ended, and whether a draw could be claimed there. The two answers must agree.
TEST(MatchRules, GameEndsAsTheRulesSay) {
    struct Case {
        const char* what;
        const char* fen;
        std::vector<std::string> moves;
        RulesEnd end;
    };
    // These four half-moves bring both knights home, so the start position stands a second time.
    // The set-up counts as the first time, and playing the four moves again makes the third.
    const std::vector<std::string> knightsOut = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::vector<std::string> twice = knightsOut;
    twice.insert(twice.end(), knightsOut.begin(), knightsOut.end());
    // The fifth FEN field is the count of quiet half-moves. From 99 a quiet a1a2 reaches 100 and
    // draws, from 98 it reaches 99 and does not, and a capture puts the count back to 0. Mate is
    // judged before the count, so a1a8 from 99 is still checkmate.
    const Case cases[] = {
        {"fool's mate", startFen, {"f2f3", "e7e5", "g2g4", "d8h4"}, RulesEnd::Checkmate},
        {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", {}, RulesEnd::Stalemate},
        {"a position twice is no draw", startFen, knightsOut, RulesEnd::None},
        {"the third time is", startFen, twice, RulesEnd::Repetition},
        {"the hundredth quiet half-move",
         "8/8/8/4k3/8/8/8/R3K3 w - - 99 1",
         {"a1a2"},
         RulesEnd::FiftyMoves},
        {"the ninety-ninth", "8/8/8/4k3/8/8/8/R3K3 w - - 98 1", {"a1a2"}, RulesEnd::None},
        {"a mate on the hundredth stands",
         "7k/8/6K1/8/8/8/8/R7 w - - 99 1",
         {"a1a8"},
         RulesEnd::Checkmate},
        {"a capture starts the count again",
         "8/8/8/4k3/8/8/r7/R3K3 w - - 99 1",
         {"a1a2"},
         RulesEnd::None},
        {"a capture can leave too little to mate",
         "8/8/8/4k3/8/8/3p4/4K3 w - - 0 1",
         {"e1d2"},
         RulesEnd::Material},
        {"king and knight", "8/8/8/4k3/8/8/8/4K1N1 w - - 0 1", {}, RulesEnd::Material},
        {"bishops on one colour", "8/8/8/2b1k3/8/8/8/2B1K3 w - - 0 1", {}, RulesEnd::Material},
        {"bishops on both colours", "8/8/8/3bk3/8/8/8/2B1K3 w - - 0 1", {}, RulesEnd::None},
        {"two knights can mate", "8/8/8/2n1k3/8/8/8/2N1K3 w - - 0 1", {}, RulesEnd::None},
        {"a pawn can", "8/8/8/4k3/8/8/P7/4K3 w - - 0 1", {}, RulesEnd::None},
    };
    for (const Case& c : cases) {
        // A new game for each case, so that positions and counts of the case before cannot add to
        // a repetition.
        RulesGame game;
        ASSERT_TRUE(game.setFen(c.fen)) << c.what;
        for (const std::string& m : c.moves) {
            // The referee returns its own spelling of the move, or empty text for a refusal. That
            // spelling, not the text of the case, is what gets played.
            const std::string legal = game.legalMove(m);
            ASSERT_FALSE(legal.empty()) << c.what << ": " << m;
            game.play(legal);
        }
        // Comparing names instead of enum values makes a failure readable.
        EXPECT_STREQ(endName(game.end()), endName(c.end)) << c.what;
        // A claim must hold for the four drawn endings and fail for a running game or a mate, so a
        // second occurrence or a count of 99 must not be enough.
        const bool draw = c.end != RulesEnd::None && c.end != RulesEnd::Checkmate;
        EXPECT_EQ(game.drawClaimHolds(), draw) << c.what;
    }
}

// Asks for a verdict on one move without playing it. The answer is the move in lower-case
// coordinates with castling as the king's own two squares, whatever way the engine wrote it.
TEST(MatchRules, MovesAreJudgedOnTheBoard) {
    struct Case {
        const char* fen;
        const char* move;
        const char* legal;  // as the referee plays it, empty when refused
    };
    // Several rows differ in one fact alone. With the K right missing the rook still stands on h1,
    // so the refusal rests on the right itself; the two en passant rows differ just in the FEN's
    // target square.
    const Case cases[] = {
        {startFen, "e2e4", "e2e4"},
        {startFen, "E2E4", "e2e4"},
        {startFen, "e2e5", ""},
        {startFen, "a1a1", ""},
        {startFen, "e1g1", ""},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", "e1c1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O", "e1g1"},  // as some engines write it
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O+", "e8c8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "0-0", "e8g8"},
        {startFen, "O-O", ""},
        {"5r2/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1g1", ""},      // through an attacked square
        {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "e1g1", ""},   // the right is gone
        {"8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8", "e7e8q"},  // a queen when none is named
        {"8/4P1k1/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", "e7e8n"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", "e5d6"},  // en passant
        {"4k3/8/8/3pP3/8/8/8/4K3 w - - 0 1", "e5d6", ""},       // not after a quiet move
        {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "e1d1", "e1d1"},
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "e1d2", "e1d2"},
        {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", ""},  // a pinned bishop
    };
    for (const Case& c : cases) {
        RulesGame game;
        ASSERT_TRUE(game.setFen(c.fen));
        EXPECT_EQ(game.legalMove(c.move), c.legal) << c.fen << " " << c.move;
    }
}

// ---------------------------------------------------------------------------
// Statistics, against values worked out apart from this code: the score, its variance per
// game and the normal law's 1.959964 give the interval; the LLR from every pair's score.

TEST(MatchStats, EloAndItsInterval) {
    struct Case {
        // Wins, draws, losses: {60, 20, 20} scores (60 + 10) / 100 = 0.7.
        GameCounts games;
        double score, elo, low, high;
    };
    // For {60, 20, 20} the variance per game is 0.16, so the standard error is 0.4 / 10 = 0.04 and
    // the score's interval is 0.7 ± 0.0784. Its ends, 0.6216 and 0.7784, are turned into Elo
    // separately, which is why the interval is lopsided around 147.19. At a score of 0.5 it is
    // symmetric.
    const Case cases[] = {
        {{30, 40, 30}, 0.5, 0.0, -53.157980, 53.157980},
        {{60, 20, 20}, 0.7, 147.190714, 86.225015, 218.251778},
        {{10, 5, 35}, 0.25, -190.848502, -317.864793, -98.644095},
    };
    for (const Case& c : cases) {
        const EloEstimate e = eloEstimate(c.games);
        EXPECT_NEAR(e.score, c.score, 1e-9);
        EXPECT_NEAR(e.elo, c.elo, 1e-5);
        EXPECT_NEAR(e.low, c.low, 1e-5);
        EXPECT_NEAR(e.high, c.high, 1e-5);
    }
    EXPECT_NEAR(scoreOfElo(100), 0.640065, 1e-6);
    // The two conversions must undo one another, below zero as well.
    EXPECT_NEAR(eloOfScore(scoreOfElo(-35)), -35, 1e-9);
    // A perfect score has no finite Elo, so the result is plus infinity; the sign is checked too,
    // as isinf accepts both.
    EXPECT_TRUE(std::isinf(eloOfScore(1)) && eloOfScore(1) > 0);
    // With no games the score must be a plain 0; a NaN from 0 / 0 would fail this comparison.
    const EloEstimate none = eloEstimate(GameCounts());
    EXPECT_EQ(none.score, 0);
}

TEST(MatchStats, SprtOverPairs) {
    struct Case {
        // Five counts of game pairs by points scored, from 0 to 2 in steps of a half; the middle
        // one holds the level pairs.
        PairCounts pairs;
        double elo0, elo1, llr;
    };
    // Worked for 32 pairs won outright: the expected score is 0.5 at Elo 0 and 0.514387 at Elo 10,
    // the log of their ratio is 0.028368, and 32 times that is 0.907781. For 12 level pairs it is
    // 12 times ln(0.485613 / 0.5), or -0.350358. No pairs at all must give 0.
    const Case cases[] = {
        {{{5, 10, 40, 30, 15}}, 0, 10, 2.054189050},
        {{{20, 40, 100, 40, 20}}, 0, 10, -0.333945592},
        {{{30, 50, 60, 30, 10}}, -5, 5, -2.825704817},
        {{{1, 2, 3, 2, 1}}, 0, 5, -0.002795537},
        // Every pair alike: no variance, so the exact likelihood ratio.
        {{{0, 0, 12, 0, 0}}, 0, 10, -0.350357607},
        {{{0, 0, 0, 0, 32}}, 0, 10, 0.907781122},
        {{{0, 0, 0, 9, 0}}, 0, 10, 0.255313440},
        {{{7, 0, 0, 0, 0}}, -5, 5, -0.201476196},
        {{{0, 0, 0, 0, 0}}, 0, 10, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(sprtLlr(c.pairs, c.elo0, c.elo1), c.llr, 1e-7) << c.llr;
    // The bounds are ln(beta / (1 - alpha)) and ln((1 - beta) / alpha), alpha being the first
    // argument. Equal rates give ln(0.05 / 0.95) = -2.944439 and its mirror image.
    const SprtBounds five = sprtBounds(0.05, 0.05);
    EXPECT_NEAR(five.lower, -2.944438979, 1e-8);
    EXPECT_NEAR(five.upper, 2.944438979, 1e-8);
    // Unequal rates show up swapped arguments, which equal ones cannot: ln(0.1 / 0.95) = -2.251292
    // and ln(0.9 / 0.05) = 2.890372.
    const SprtBounds skew = sprtBounds(0.05, 0.1);
    EXPECT_NEAR(skew.lower, -2.251291799, 1e-8);
    EXPECT_NEAR(skew.upper, 2.890371758, 1e-8);
}

// ---------------------------------------------------------------------------
// The Polyglot book

// The position after moves in coordinate form from the start position.
std::unique_ptr<Position> afterMoves(const std::vector<std::string>& moves) {
    auto board = newBoard(startFen);
    buildEvalTable(*board, testEvaluator());
    GameRecord line;
    line.reset(*board);
    for (const std::string& m : moves) {
        // Squares count from a1 = 0 along the ranks to h8 = 63, so "e2e4" gives 8 * 1 + 4 = 12 and
        // 8 * 3 + 4 = 28. Four characters are read; a promotion letter would be ignored.
        const int from = 8 * (m[1] - '1') + (m[0] - 'a'), to = 8 * (m[3] - '1') + (m[2] - 'a');
        const Move move = buildMove(*board, from, to, board->sideToMove);
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
        EXPECT_TRUE(move != 0 && validateMove(*board, move, board->sideToMove)) << m;
        line.play(*board, move);
    }
    return board;
}

TEST(PolyglotBook, KeysAreThePublishedOnes) {
    struct Case {
        std::vector<std::string> moves;
        uint64_t key;
    };
    // The lines add one key ingredient after another. After e2e4 no black pawn stands beside e4,
    // so that double step adds no en passant file. The king moves e1e2 and e8f7 give up castling
    // rights, c2c4 lands beside the pawn on b4, and a1a3 gives up one white right.
    const Case cases[] = {
        {{}, 0x463b96181691fc9cULL},
        {{"e2e4"}, 0x823c9b50fd114196ULL},
        {{"e2e4", "d7d5"}, 0x0756b94461c50fb0ULL},
        {{"e2e4", "d7d5", "e4e5"}, 0x662fafb965db29d4ULL},
        // f7f5 can be taken en passant: the file counts.
        {{"e2e4", "d7d5", "e4e5", "f7f5"}, 0x22a48b5a8e47ff78ULL},
        {{"e2e4", "d7d5", "e4e5", "f7f5", "e1e2"}, 0x652a607ca3f242c1ULL},
        {{"e2e4", "d7d5", "e4e5", "f7f5", "e1e2", "e8f7"}, 0x00fdd303c946bdd9ULL},
        {{"a2a4", "b7b5", "h2h4", "b5b4", "c2c4"}, 0x3c8123ea7b067637ULL},
        {{"a2a4", "b7b5", "h2h4", "b5b4", "c2c4", "b4c3", "a1a3"}, 0x5c3f9b829b279560ULL},
    };
    for (const Case& c : cases) {
        const auto board = afterMoves(c.moves);
        EXPECT_EQ(polyglotKey(*board), c.key) << c.moves.size() << " moves";
    }
}

// A book file of entries (key, move word, weight), written big-endian.
struct Entry {
    uint64_t key;
    uint16_t move, weight;
};
std::string writeBook(const std::vector<Entry>& entries, size_t extraBytes = 0) {
    // The name depends on the process alone, so a second call overwrites the first book and
    // returns the same path.
    const std::string path = "/tmp/kestrava_book_test_" + std::to_string(getpid()) + ".bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    for (const Entry& e : entries) {
        // Zeroed first, so the last four bytes of the 16-byte entry, which nothing below sets, are
        // written as 0.
        unsigned char bytes[16] = {};
        // The highest byte goes first: i = 0 shifts by 56, i = 7 by 0, and the cast keeps the low
        // eight bits.
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(e.key >> (56 - 8 * i));
        bytes[8] = static_cast<unsigned char>(e.move >> 8);
        bytes[9] = static_cast<unsigned char>(e.move);
        bytes[10] = static_cast<unsigned char>(e.weight >> 8);
        bytes[11] = static_cast<unsigned char>(e.weight);
        std::fwrite(bytes, 1, sizeof bytes, f);
    }
    // Stray bytes leave a file whose length is no multiple of 16.
    for (size_t i = 0; i < extraBytes; ++i) std::fputc(0, f);
    std::fclose(f);
    return path;
}

// A book move word: from-square, to-square, promotion (1 knight .. 4 queen).
uint16_t bookMove(int from, int to, int promotion = 0) {
    // Six bits for each square: bookMove(12, 28) is 28 | 768 = 796. Squares must lie in 0..63 or
    // they spill into the next field.
    return static_cast<uint16_t>(to | from << 6 | promotion << 12);
}

std::string text(Move m) {
    char t[COORDINATE_TEXT_SIZE];
    coordinateText(m, t);
    return t;
}

TEST(PolyglotBook, ReadsMovesWithTheirWeights) {
    // After 1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 white may castle, which the book writes e1h1.
    const auto castling = afterMoves({"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5"});
    // The key comes from the program's own polyglotKey, which the test above holds to the
    // published values.
    const uint64_t castlingKey = polyglotKey(*castling);
    std::vector<Entry> entries = {
        {0x463b96181691fc9cULL, bookMove(12, 28), 3},  // e2e4
        {0x463b96181691fc9cULL, bookMove(11, 27), 1},  // d2d4
        {0x463b96181691fc9cULL, bookMove(12, 36), 9},  // e2e5: no such move, skipped
        {castlingKey, bookMove(4, 7), 5},              // e1h1: castling
    };
    // Polyglot books are ordered by key, and where the castling key falls among the others is not
    // written here, so the entries are sorted before writing.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.key < b.key; });
    const std::string path = writeBook(entries);
    OpeningBook book;
    ASSERT_TRUE(book.open(path.c_str()));
    // The size counts entries in the file, including the e2e5 one that moves() leaves out.
    EXPECT_EQ(book.size(), 4u);

    auto start = afterMoves({});
    const std::vector<BookMove> moves = book.moves(*start);
    // ASSERT, since the lines below index into the list.
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(text(moves[0].move), "e2e4");
    EXPECT_EQ(moves[0].weight, 3);
    EXPECT_EQ(text(moves[1].move), "d2d4");
    // Weights 3 and 1: random numbers 0..2 (mod 4) draw e2e4, 3 draws d2d4.
    EXPECT_EQ(text(book.pick(*start, 0)), "e2e4");
    // 6 mod 4 is 2, the last number in e2e4's share, and 7 mod 4 is 3, the one that belongs to
    // d2d4. The skipped e2e5 must not add its 9 to the total, or the remainders would be taken mod
    // 13.
    EXPECT_EQ(text(book.pick(*start, 6)), "e2e4");
    EXPECT_EQ(text(book.pick(*start, 7)), "d2d4");

    const std::vector<BookMove> castles = book.moves(*castling);
    ASSERT_EQ(castles.size(), 1u);
    // The book's king-to-rook-square form must come out as the king's real move.
    EXPECT_EQ(text(castles[0].move), "e1g1");
    EXPECT_EQ(book.pick(*afterMoves({"a2a3"}), 0), 0u);  // a position the book lacks

    // A file that is not whole entries is refused.
    const std::string broken = writeBook(entries, 5);
    // Four entries and 5 bytes make 69 bytes, which open() must refuse. This overwrote the good
    // book, so the reads from it have to come earlier.
    EXPECT_FALSE(book.open(broken.c_str()));
    EXPECT_FALSE(book.open("/nonexistent/book.bin"));
    // One removal is enough, as both books were written to the same path.
    std::remove(path.c_str());
}

}  // namespace
