// The classic evaluation table: square values, the king-table choice at 1400 (bishops
// weighing 500), the from-scratch score. The tapered evaluation: its packed pairs, the pawn
// structure, the endgame knowledge. Both: colour symmetry over many real positions.
#include "eval/eval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "eval/internal.h"
#include "movegen/movegen.h"
#include "support.h"

namespace {

int sq(const char* name) {
    return (name[0] - 'a') + 8 * (name[1] - '1');
}

// The classic table's score of a position.
int evaluate(const std::string& fen) {
    auto b = newBoard(fen.c_str());
    buildEvalTable(*b, testEvaluator());
    return b->score;
}

// The static score, white-positive, of the selected evaluation.
int whiteScore(const std::string& fen) {
    auto b = newBoard(fen.c_str());
    buildEvalTable(*b, testEvaluator());
    return b->sideToMove * evaluate(*b, b->sideToMove, testEvaluator());
}

class ClassicEval : public ::testing::Test {
  protected:
    void SetUp() override { testEvaluator().classic = true; }
    void TearDown() override { testEvaluator().classic = false; }
};
using TaperedEval = ::testing::Test;

// Which king table a colour got: 1 middle game, 0 ending, -1 neither.
int kingTableOf(const EvalTable& T, int colour) {
    bool middle = true, end = true;
    for (int s = 0; s < 64; ++s) {
        const int m = colour == 0 ? s : squareOrder[s];
        middle = middle && T[colour][KING][s] == kingMiddleTable[m];
        end = end && T[colour][KING][s] == kingEndTable[m];
    }
    return middle ? 1 : end ? 0 : -1;
}

TEST_F(ClassicEval, StartPositionScoresZeroWithBothKingsInTheMiddleGameTable) {
    auto b = newBoard();
    buildEvalTable(*b, testEvaluator());
    EXPECT_EQ(b->score, 0);
    EXPECT_EQ(kingTableOf(testEvaluator().table, 0), 1);
    EXPECT_EQ(kingTableOf(testEvaluator().table, 1), 1);
}

// King-table material counts bishops as 500; above 1400 the king keeps to the middle-game
// table. Each case is checked for white and, colour-mirrored, for black. (The black pawn
// keeps the lone-king tables of a won ending out of it.)
TEST_F(ClassicEval, KingTableChangesAboveFourteenHundred) {
    struct Case {
        const char* fen;
        int middle;
    };
    for (const Case& c : {
             Case{"4k3/p7/8/8/8/8/8/3QK2R w", 0},    // queen and rook: 1400
             Case{"4k3/p7/8/8/8/8/4P3/3QK2R w", 1},  // and a pawn: 1500
             Case{"4k3/p7/8/8/8/8/8/3QKB2 w", 0},    // queen and bishop: 1400
             Case{"4k3/p7/8/8/8/8/8/3QKN2 w", 0},    // queen and knight: 1200
             Case{"4k3/p7/8/8/8/8/8/R3KB1R w", 1},   // two rooks and a bishop: 1500
             Case{"4k3/p7/8/8/8/8/8/R3KN1R w", 0},   // two rooks and a knight: 1300
             Case{"4k3/p7/8/8/8/8/8/1B1QKB2 w", 1},  // queen and two bishops: 1900
         }) {
        auto b = newBoard(c.fen);
        buildEvalTable(*b, testEvaluator());
        EXPECT_EQ(kingTableOf(testEvaluator().table, 0), c.middle) << c.fen;
        // Black's king, with one pawn, is in the ending table whatever white has.
        EXPECT_EQ(kingTableOf(testEvaluator().table, 1), 0) << c.fen;
        const std::string mirrored = colourMirror(c.fen);
        setupFromFen(*b, mirrored.c_str());
        buildEvalTable(*b, testEvaluator());
        EXPECT_EQ(kingTableOf(testEvaluator().table, 1), c.middle) << mirrored;
        EXPECT_EQ(kingTableOf(testEvaluator().table, 0), 0) << mirrored;
    }
}

TEST_F(ClassicEval, PieceValuesBySquareAndColour) {
    auto b = newBoard();
    buildEvalTable(*b, testEvaluator());
    const EvalTable& T = testEvaluator().table;
    struct Case {
        int colour, type;
        const char* square;
        int value;
    };
    for (const Case& c :
         {Case{0, PAWN, "e2", 80}, Case{0, PAWN, "e7", 120}, Case{1, PAWN, "e7", 80},
          Case{1, PAWN, "e2", 120}, Case{0, KNIGHT, "a1", 290}, Case{0, KNIGHT, "d4", 310},
          Case{0, BISHOP, "a1", 290}, Case{0, BISHOP, "d4", 310}, Case{1, KNIGHT, "h8", 290},
          Case{1, BISHOP, "e5", 310}, Case{0, KING, "g1", 10}, Case{1, KING, "g8", 10},
          Case{1, KING, "d8", -20}})
        EXPECT_EQ(T[c.colour][c.type][sq(c.square)], c.value)
            << c.colour << " " << c.type << " " << c.square;
    for (int colour = 0; colour < 2; ++colour)
        for (int s = 0; s < 64; ++s) {
            EXPECT_EQ(T[colour][ROOK][s], 500);
            EXPECT_EQ(T[colour][QUEEN][s], 900);
        }
}

TEST_F(ClassicEval, ScoreSumsTheTableOverThePieces) {
    struct Case {
        const char* fen;
        int score;
    };
    // Bare kings on e1 and e8 stand on equal ending-table squares.
    for (const Case& c :
         {Case{"4k3/4P3/8/8/8/8/8/4K3 w", 120}, Case{"4k3/4p3/8/8/8/8/8/4K3 w", -80},
          Case{"4k3/8/8/8/3N4/8/8/4K3 w", 310}, Case{"4k3/8/8/8/8/8/8/n3K3 b", -290},
          Case{"3k4/8/8/8/8/8/8/4K3 w", 0}, Case{"8/8/8/8/8/8/8/8 w", 0},
          Case{"k7/8/8/8/8/8/8/8 w", 5}}) {
        EXPECT_EQ(evaluate(c.fen), c.score) << c.fen;
    }
}

// A lone king against a queen or a rook without pawns: its table pulls it to the centre
// and the other king's table pulls that king to it, six steps from a corner being 60.
// With a pawn on the stronger side the ordinary tables stay.
TEST_F(ClassicEval, LoneKingTablesGuideTheMate) {
    auto b = newBoard("8/8/8/8/8/8/1k6/4K2R w");
    buildEvalTable(*b, testEvaluator());
    const EvalTable& T = testEvaluator().table;
    EXPECT_EQ(T[1][KING][sq("a1")], -60);
    EXPECT_EQ(T[1][KING][sq("e4")], 0);
    EXPECT_EQ(T[0][KING][sq("c3")], -10);
    EXPECT_EQ(T[0][KING][sq("h8")], -60);
    // Black's king in the corner scores for white.
    EXPECT_EQ(evaluate("8/8/8/8/8/8/8/k3K2R w") - evaluate("8/8/8/8/3k4/8/8/4K2R w"), 60 - 10);
    const auto withPawn = newBoard("8/8/8/8/8/8/1k5P/4K2R w");
    buildEvalTable(*withPawn, testEvaluator());
    EXPECT_EQ(testEvaluator().table[1][KING][sq("a1")], kingEndTable[squareOrder[sq("a1")]]);
}

// Every entry outside the six types is zero after a build, whatever the table held: a quiet
// move adds the entry of captured type 0.
TEST_F(ClassicEval, RebuildClearsTheWholeTable) {
    auto b = newBoard();
    EvalTable& T = testEvaluator().table;
    for (auto& colour : T)
        for (auto& type : colour)
            for (int32_t& value : type) value = 7;
    buildEvalTable(*b, testEvaluator());
    int stray = 0;
    for (auto& colour : T)
        for (int type = 0; type < 8; ++type)
            for (int s = 0; s < 64; ++s)
                if ((type == 0 || type > KING) && colour[type][s] != 0) ++stray;
    EXPECT_EQ(stray, 0);
    EXPECT_EQ(b->score, 0);
}

// The colour-swapped, top-to-bottom mirrored position scores the exact negative, in both
// evaluations.
TEST(Eval, ColourMirrorNegatesTheScore) {
    std::vector<std::string> positions = epdPositions(perftFile());
    for (const std::string& p : epdPositions(wacFile())) positions.push_back(p);
    ASSERT_GT(positions.size(), 100u);
    for (bool classic : {true, false}) {
        testEvaluator().classic = classic;
        int nonZero = 0;
        for (const std::string& fen : positions) {
            const int score = whiteScore(fen);
            EXPECT_EQ(whiteScore(colourMirror(fen)), -score) << fen << (classic ? " classic" : "");
            nonZero += score != 0;
        }
        EXPECT_GT(nonZero, 100);
    }
    testEvaluator().classic = false;
}

TEST(TaperedEval, PairsPackAndUnpack) {
    for (int mg : {0, 1, -1, 320, -950, 12000, -12000})
        for (int eg : {0, 1, -1, 300, -980, 32767, -32768}) {
            EXPECT_EQ(mgOf(S(mg, eg)), mg) << mg << " " << eg;
            EXPECT_EQ(egOf(S(mg, eg)), eg) << mg << " " << eg;
            // Sums of pairs are the pairs of the sums.
            const int eg2 = eg > 0 ? eg - 9 : eg + 9;
            EXPECT_EQ(mgOf(S(mg, eg) + S(-7, eg2 - eg)), mg - 7);
            EXPECT_EQ(egOf(S(mg, eg) + S(-7, eg2 - eg)), eg2);
        }
}

// The incremental score after moves equals the score built from scratch, castling and
// promotion included.
TEST(TaperedEval, IncrementalScoreMatchesARebuild) {
    auto b = newBoard("r3k2r/pPppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    buildEvalTable(*b, testEvaluator());
    for (const char* m : {"e1g1", "e8c8", "b7b8q", "h3g2"}) {
        const int x = sq(m), y = sq(m + 2);
        const int bx = b->pieceTypeAt(x), by = b->pieceTypeAt(y);
        makeMove(*b, testEvaluator().table, makeMoveWord(x, y, bx, by, m[4] ? QUEEN : 0));
        const int incremental = b->score;
        buildEvalTable(*b, testEvaluator());
        EXPECT_EQ(b->score, incremental) << m;
    }
}

// In the start position everything cancels but the mover's tempo, at the full phase.
TEST(TaperedEval, StartPositionIsTheTempo) {
    auto b = newBoard();
    buildEvalTable(*b, testEvaluator());
    EXPECT_EQ(evaluate(*b, WHITE, testEvaluator()), mgOf(evalWeights.tempo[0]));
    EXPECT_EQ(evaluate(*b, BLACK, testEvaluator()), mgOf(evalWeights.tempo[0]));
}

TEST(TaperedEval, PassedPawnsFromThePawnsAlone) {
    struct Case {
        const char* fen;
        std::vector<const char*> white, black;
    };
    const Case cases[] = {
        {"4k3/8/8/3P4/8/8/8/4K3 w", {"d5"}, {}},
        // A pawn on a neighbouring file in front stops both.
        {"4k3/2p5/8/3P4/8/8/8/4K3 w", {}, {}},
        // Of a doubled pair only the front pawn is passed.
        {"4k3/8/8/3P4/3P4/8/8/4K3 w", {"d5"}, {}},
        // Pawns level on neighbouring files do not stop each other; opposed pawns do.
        {"4k3/8/8/2pP4/8/8/8/4K3 w", {"d5"}, {"c5"}},
        {"4k3/3p4/8/3P4/8/8/8/4K3 w", {}, {}},
        {"4k3/8/8/8/8/8/p6P/4K3 w", {"h2"}, {"a2"}},
    };
    for (const Case& c : cases) {
        auto b = newBoard(c.fen);
        clearEvalCaches(testEvaluator());
        const PawnEntry& e = probePawns(testEvaluator(), *b);
        Bitboard white = 0, black = 0;
        for (const char* s : c.white) white |= squareBit(sq(s));
        for (const char* s : c.black) black |= squareBit(sq(s));
        EXPECT_EQ(e.passedOf(0), white) << c.fen;
        EXPECT_EQ(e.passedOf(1), black) << c.fen;
    }
}

// The structure terms of small pawn sets, summed by hand from the weights; the colour
// mirror of each set scores the negative.
TEST(TaperedEval, PawnStructureTermsByHand) {
    const EvalWeights& w = evalWeights;
    const Score isolated = w.isolatedPawn[0], doubled = w.doubledPawn[0];
    const Score backward = w.backwardPawn[0], supported = w.passedSupported[0];
    const struct {
        const char* fen;
        Score expected;
    } cases[] = {
        {"4k3/8/8/8/8/8/P7/4K3 w", isolated + w.passedPawn[1]},
        // The rear pawn of the pair pays for it; only the front one is passed.
        {"4k3/8/8/8/8/3P4/3P4/4K3 w", 2 * isolated + doubled + w.passedPawn[2]},
        // Side by side both are connected and passed; neither is defended.
        {"4k3/8/8/8/3PP3/8/8/4K3 w", 2 * w.connectedPawn[3] + 2 * w.passedPawn[3]},
        // c3 cannot come level with d4 and b5 holds its stop square: backward, and not passed
        // for b5 in front beside it. d4 is defended by c3: connected, passed and supported.
        // The black pawn is isolated.
        {"4k3/8/8/1p6/3P4/2P5/8/4K3 w",
         backward + w.connectedPawn[3] + w.passedPawn[3] + supported - isolated},
        // A pawn in front on the file or beside it stops a passed pawn.
        {"4k3/8/8/4p3/3PP3/8/8/4K3 w", 2 * w.connectedPawn[3] - isolated},
    };
    for (const auto& c : cases)
        for (bool mirrored : {false, true}) {
            const std::string fen = mirrored ? colourMirror(c.fen) : std::string(c.fen);
            auto b = newBoard(fen.c_str());
            clearEvalCaches(testEvaluator());
            EXPECT_EQ(probePawns(testEvaluator(), *b).score, mirrored ? -c.expected : c.expected)
                << fen;
        }
}

// A lone minor piece, or a pawnless side a minor piece up, is scaled towards a draw; a rook
// against a bare king is not. Bishops of opposite colours count for less than bishops of
// one colour with the same pawns.
TEST(TaperedEval, DrawishEndingsAreScaledDown) {
    EXPECT_LT(std::abs(whiteScore("4k3/8/8/8/8/8/8/2B1K3 w")), 60);
    EXPECT_LT(std::abs(whiteScore("4k3/8/8/8/8/8/8/2N1K3 w")), 60);
    // Rook and bishop against rook: the middlegame part, a fifth of the blend, is not scaled.
    const int rookAndBishop = whiteScore("3rk3/8/8/8/8/8/8/2BRK3 w");
    EXPECT_LT(std::abs(rookAndBishop), 160);
    EXPECT_GT(whiteScore("3rk3/8/8/8/8/8/P7/2BRK3 w"), 2 * rookAndBishop);
    EXPECT_GT(whiteScore("4k3/8/8/8/8/8/8/3RK3 w"), 300);
    const int opposite = whiteScore("2b1k3/p7/8/8/8/8/PP6/2B1K3 w");
    const int same = whiteScore("3bk3/p7/8/8/8/8/PP6/2B1K3 w");
    EXPECT_GT(opposite, 0);
    EXPECT_LT(2 * opposite, same + 40);
}

// Bishop and knight mate only in a corner of the bishop's colour: the lone king stands worse
// there than in the other corner, the other kings equally far.
TEST(TaperedEval, BishopAndKnightDriveToTheBishopsCorner) {
    // The bishop on c1 goes on dark squares, so a1 and h8 are the mating corners.
    EXPECT_GT(whiteScore("7k/8/5K2/8/8/8/8/1NB5 b"), whiteScore("k7/8/2K5/8/8/8/8/1NB5 b"));
    EXPECT_GT(whiteScore("8/8/8/8/8/2K5/8/kNB5 b"), whiteScore("8/8/8/8/8/5K2/8/1NB4k b"));
}

// Scores met again come from the evaluation's cache. They must be the scores computed
// afresh for either side, which is the side to move (the tempo and the rule of the square
// read it, not the side the position was set up with), and the classic evaluation, selected in
// between, neither reads nor disturbs them.
TEST(TaperedEval, CachedScoresAreTheScoresComputedAfresh) {
    std::vector<std::string> positions = epdPositions(wacFile());
    ASSERT_GT(positions.size(), 100u);
    // The pawn runs home with white to move only; the black king catches it otherwise.
    const std::string square = "8/8/8/3k3P/8/8/8/K7 w";
    positions.push_back(square);
    auto b = newBoard();
    std::vector<std::array<int, 2>> fresh;
    for (const std::string& fen : positions) {
        setupFromFen(*b, fen.c_str());
        buildEvalTable(*b, testEvaluator());
        std::array<int, 2> scores{};
        for (int view = 0; view < 2; ++view) {
            clearEvalCaches(testEvaluator());
            scores[view] = evaluate(*b, view == 0 ? WHITE : BLACK, testEvaluator());
        }
        fresh.push_back(scores);
    }
    const std::array<int, 2>& pawnRace = fresh.back();
    EXPECT_GT(pawnRace[0], -pawnRace[1] + 100) << "white's score, white or black to move";
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < positions.size(); ++i) {
            setupFromFen(*b, positions[i].c_str());
            buildEvalTable(*b, testEvaluator());
            for (int k = 0; k < 2; ++k) {
                const int view = pass == 0 ? 1 - k : k;
                EXPECT_EQ(evaluate(*b, view == 0 ? WHITE : BLACK, testEvaluator()), fresh[i][view])
                    << positions[i] << " " << view;
            }
            if (pass == 0 && i % 10 == 0) {
                testEvaluator().classic = true;
                buildEvalTable(*b, testEvaluator());
                EXPECT_EQ(evaluate(*b, WHITE, testEvaluator()), b->score) << positions[i];
                testEvaluator().classic = false;
            }
        }
}

// The pawn entry keeps each king's shelter for the square it stood on: the same pawns with
// the kings elsewhere, met one after the other, score as they do afresh. Without pawns the
// entry is the zero-filled one, a king on a1 included.
TEST(TaperedEval, KingShelterFollowsTheKingUnderTheSamePawns) {
    const char* positions[] = {
        "6k1/5ppp/8/8/8/8/PPP5/1K6 w", "5k2/5ppp/8/8/8/8/PPP5/2K5 w", "6k1/5ppp/8/8/8/8/PPP5/4K3 w",
        "7k/5ppp/8/8/8/8/PPP5/K7 w",   "6k1/5ppp/8/8/8/8/PPP5/1K6 w", "r5k1/8/8/8/8/8/8/K6R w",
        "r6k/8/8/8/8/8/8/1K5R w",      "r5k1/8/8/8/8/8/8/K6R w",
    };
    auto b = newBoard();
    std::vector<int> fresh;
    for (const char* fen : positions) {
        setupFromFen(*b, fen);
        buildEvalTable(*b, testEvaluator());
        clearEvalCaches(testEvaluator());
        fresh.push_back(evaluate(*b, WHITE, testEvaluator()));
    }
    clearEvalCaches(testEvaluator());
    for (size_t i = 0; i < fresh.size(); ++i) {
        setupFromFen(*b, positions[i]);
        buildEvalTable(*b, testEvaluator());
        EXPECT_EQ(evaluate(*b, WHITE, testEvaluator()), fresh[i]) << positions[i];
    }
    EXPECT_NE(fresh[0], fresh[3]) << "the shelter differs between b1 and a1";
}

// The rule of the square counts the side to move the search passes, whatever side the position
// was set up with: the scores of a position do not depend on the set-up's side.
TEST(TaperedEval, RuleOfTheSquareFollowsTheSideToMove) {
    auto b = newBoard("8/8/8/3k3P/8/8/8/K7 w");
    const int whiteToMove = evaluate(*b, WHITE, testEvaluator());
    const int blackToMove = evaluate(*b, BLACK, testEvaluator());
    b->sideToMove = BLACK;
    clearEvalCaches(testEvaluator());
    EXPECT_EQ(evaluate(*b, WHITE, testEvaluator()), whiteToMove);
    EXPECT_EQ(evaluate(*b, BLACK, testEvaluator()), blackToMove);
    EXPECT_GT(whiteToMove, -blackToMove + 100);
}

// Safe checks add king-danger units: a square from which a piece would check the king, that
// a piece of that kind attacks, and that neither holds an own piece nor is attacked by the
// defender, its king included. With the zone's units and the other kinds' set to nothing,
// 8 units a check and the danger weight 64 both halves, n safe checks of the kind score
// 64 n^2 for the attacker, and nothing while the side has no attacker on the king's zone
// besides. Each position is also scored colour-mirrored.
TEST(TaperedEval, SafeChecksByKindAddKingDanger) {
    const struct {
        const char* fen;
        int checks[4];  // safe checks weighed: by knights, bishops, rooks, queens
    } cases[] = {
        // Ne5 checks safely from f7 (g6 is held by the h7 pawn); the rook's g7 is on the zone.
        {"7k/6pp/8/4N3/8/8/8/K5R1 w", {1, 0, 0, 0}},
        // The knight on d8 defends f7.
        {"3n3k/6pp/8/4N3/8/8/8/K5R1 w", {0, 0, 0, 0}},
        // The knight's check alone, with nothing on the zone, is no attack.
        {"7k/6pp/8/4N3/8/8/8/K7 w", {0, 0, 0, 0}},
        // Bh4 checks from f6; Nf5 attacks g7 on the zone.
        {"7k/7p/6p1/5N2/7B/8/8/K7 w", {0, 1, 0, 0}},
        // Re1 checks from e8; from g1 only from g8, which the king defends.
        {"7k/7p/8/5N2/8/8/8/K3R3 w", {0, 0, 1, 0}},
        {"7k/7p/8/5N2/8/8/8/K5R1 w", {0, 0, 0, 0}},
        // Qh4 checks from f6 and d4 on the diagonal and from d8 on the rank; taking on h7 is
        // defended.
        {"7k/7p/6p1/8/7Q/8/8/K7 w", {0, 0, 0, 3}},
    };
    const EvalWeights saved = evalWeights;
    for (Score& unit : evalWeights.kingAttackUnit) unit = 0;
    evalWeights.kingDanger[0] = S(64, 64);
    for (const auto& c : cases)
        for (bool mirrored : {false, true}) {
            const std::string fen = mirrored ? colourMirror(c.fen) : std::string(c.fen);
            for (int kind = 0; kind < 4; ++kind) {
                for (Score& unit : evalWeights.kingSafeCheck) unit = 0;
                clearEvalCaches(testEvaluator());
                const int without = whiteScore(fen);
                evalWeights.kingSafeCheck[kind] = S(8, 0);
                clearEvalCaches(testEvaluator());
                const int n = c.checks[kind];
                EXPECT_EQ(whiteScore(fen) - without, (mirrored ? -64 : 64) * n * n)
                    << fen << " kind " << kind;
            }
        }
    evalWeights = saved;
    clearEvalCaches(testEvaluator());
}

// Three placement terms counted by hand, each weighed 8 both halves with the other two at
// nothing, in each position and its colour mirror: pieces a pawn would attack after a push
// to a square no enemy pawn takes and the enemy does not hold unopposed (not those a pawn
// attacks already), own pawns on the colour of each bishop, minor pieces right behind an
// own pawn.
TEST(TaperedEval, PushThreatsBishopPawnsAndShieldedMinorsByHand) {
    const struct {
        const char* fen;
        int counts[3];  // push threats, pawns on the bishops' colours, shielded minors
    } cases[] = {
        // e3-e4 would hit the d5 knight; a2 and the b2 pawn's push find nothing.
        {"4k3/7p/8/3n4/8/4P3/P7/4K3 w", {1, 0, 0}},
        // The f5 pawn takes on e4, though the d3 pawn defends it.
        {"4k3/7p/8/3n1p2/8/3PP3/P7/4K3 w", {0, 0, 0}},
        // e2-e4 through the empty e3 hits f5, though the knight holds e3 itself.
        {"4k3/7p/8/5n2/8/8/P3P3/4K3 w", {1, 0, 0}},
        // b3-b4 would hit the c5 knight, which the d4 pawn attacks already.
        {"4k3/7p/8/2n5/3P4/1P6/8/4K3 w", {0, 0, 0}},
        // Bc1 (dark) with b2 and e3 on dark squares; the e2 knight and the c1 bishop stand
        // behind pawns.
        {"4k3/p7/8/8/8/4P3/PPP1N3/2B1K3 w", {0, 2, 2}},
        // Two bishops, each counting the pawns of its own colour: c2 and d3 (light) for the
        // f1 bishop, e3 (dark) for the c1 bishop, which stands behind the c2 pawn.
        {"4k3/p7/8/8/8/3PP3/2P5/2B1KB2 w", {0, 3, 1}},
    };
    const EvalWeights saved = evalWeights;
    Score* terms[3] = {evalWeights.pawnPushThreat, evalWeights.bishopPawns,
                       evalWeights.shieldedMinor};
    for (const auto& c : cases)
        for (bool mirrored : {false, true}) {
            const std::string fen = mirrored ? colourMirror(c.fen) : std::string(c.fen);
            for (int term = 0; term < 3; ++term) {
                for (Score* t : terms) *t = 0;
                clearEvalCaches(testEvaluator());
                const int without = whiteScore(fen);
                *terms[term] = S(8, 8);
                clearEvalCaches(testEvaluator());
                EXPECT_EQ(whiteScore(fen) - without, (mirrored ? -8 : 8) * c.counts[term])
                    << fen << " term " << term;
            }
        }
    evalWeights = saved;
    clearEvalCaches(testEvaluator());
}

// After a weight changes (as the tuner changes them), clearing the caches gives the scores
// of the new weights.
TEST(TaperedEval, ClearedCachesFollowAWeightChange) {
    auto b = newBoard();
    buildEvalTable(*b, testEvaluator());
    const int before = evaluate(*b, WHITE, testEvaluator());
    const Score saved = evalWeights.tempo[0];
    evalWeights.tempo[0] = saved + S(7, 7);
    clearEvalCaches(testEvaluator());
    EXPECT_EQ(evaluate(*b, WHITE, testEvaluator()), before + 7);
    evalWeights.tempo[0] = saved;
    clearEvalCaches(testEvaluator());
    EXPECT_EQ(evaluate(*b, WHITE, testEvaluator()), before);
}

}  // namespace
