// The node search and iterative deepening: killers, quiescence, mate and stalemate scores,
// repetitions, the null move, table stores, the ETC rule, the line bounds, the depth choice,
// the thinking line, and whole searches of Win At Chess mates.
#include "search/search.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "attacks/attacks.h"
#include "driver/driver.h"
#include "eval/eval.h"
#include "fuzz/board_check.h"
#include "movegen/movegen.h"
#include "support.h"

namespace {

// These tests count the classic search's trees (with the classic evaluation): nodes,
// stores, killers and lines.
::testing::Environment* const classicSearch =
    ::testing::AddGlobalTestEnvironment(new ClassicStyleEnvironment);

int sq(const char* name) {
    return (name[0] - 'a') + 8 * (name[1] - '1');
}

// A search thread ready for a node search below an empty root: table built and the classic
// null-move reduction set. A new thread's counters are zero and its per-ply history is
// empty, so that no stale entry looks like a repetition.
TestSearch searchBoard(const char* fen) {
    TestSearch t(fen);
    buildEvalTable(t->pos, t->eval);
    t->nullReduction = 4;
    return t;
}

// Writes each iteration as the protocol's thinking line with its time and node fields
// zeroed, so that the lines can be compared exactly.
class LineReporter : public SearchReporter {
  public:
    void iteration(const IterationReport& r) override {
        std::printf("%2i %7i 0 0 ", r.depth, r.score);
        for (int i = 0; i < r.pvLength; ++i) printMove(r.pv[i]);
        std::printf("\n");
    }
};

// Runs think with a fixed depth and returns the iterations' lines.
std::string thinkFixed(SearchThread& t, Side side, int depth, int* score = nullptr) {
    SearchLimits limits;
    limits.depth = depth;
    LineReporter reporter;
    testing::internal::CaptureStdout();
    const int r = think(t, side, limits, &reporter);
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    if (score) *score = r;
    return out;
}

// ---------------------------------------------------------------------------
// Killers

TEST(Killers, CountsDecideTheOrderOfTheTwoSlots) {
    TestSearch t;
    KillerTable& k = t->killerTable;
    for (int p = 0; p < KILLER_PLIES; ++p) {
        EXPECT_EQ(k.killerMove[p][0], 0u);
        EXPECT_EQ(k.killerMove[p][1], 0u);
    }
    const Move a = makeMoveWord(sq("g1"), sq("f3"), KNIGHT, 0);
    const Move b = makeMoveWord(sq("e2"), sq("e4"), PAWN, 0);
    struct Step {
        Move move;
        Move first, second;
        int firstCount, secondCount;
    };
    const Step steps[] = {
        {a, a, 0, 1, 0},  // enters second with 1 and overtakes the empty first
        {a, a, 0, 2, 0}, {b, a, b, 2, 1}, {b, a, b, 2, 2},  // a tie keeps the older first killer
        {b, b, a, 3, 2},
    };
    for (const Step& s : steps) {
        k.updateKillers(3, s.move);
        EXPECT_EQ(k.killerMove[3][0], s.first);
        EXPECT_EQ(k.killerMove[3][1], s.second);
        EXPECT_EQ(k.killerCount[3][0], s.firstCount);
        EXPECT_EQ(k.killerCount[3][1], s.secondCount);
    }
    // A capture never becomes a killer.
    k.updateKillers(3, makeMoveWord(sq("e4"), sq("d5"), PAWN, PAWN));
    EXPECT_EQ(k.killerMove[3][0], b);
    EXPECT_EQ(k.killerMove[3][1], a);
    // A new move replaces the second killer and its count.
    const Move c = makeMoveWord(sq("b1"), sq("c3"), KNIGHT, 0);
    k.updateKillers(3, c);
    EXPECT_EQ(k.killerMove[3][1], c);
    EXPECT_EQ(k.killerCount[3][1], 1);
    EXPECT_EQ(k.killerCount[3][0], 3);
    EXPECT_EQ(k.killerMove[2][0], 0u);
}

// ---------------------------------------------------------------------------
// Quiescence

TEST(Quiescence, BareKingsAreADraw) {
    TestSearch t = searchBoard("8/8/8/4k3/8/8/8/4K3 w");
    EXPECT_EQ(quiesce(*t, -100, 100, WHITE, 1, 0), 0);
    EXPECT_EQ(t->leaves, 1);
}

TEST(Quiescence, StandPatIsReturnedOutsideTheWindow) {
    // White is a queen up: at or above beta for white, below alpha for black.
    TestSearch t = searchBoard("4k3/8/8/8/8/8/8/Q3K3 w");
    const int whiteView = t.pos.score;
    ASSERT_GT(whiteView, 800);
    EXPECT_EQ(quiesce(*t, -100, 100, WHITE, 1, 0), whiteView);
    EXPECT_EQ(quiesce(*t, -100, 100, BLACK, 1, 0), -whiteView);
    EXPECT_EQ(t.pos.score, whiteView);
}

TEST(Quiescence, WinningCaptureIsSearched) {
    TestSearch t = searchBoard("6k1/8/8/4n3/8/8/8/4R1K1 w");
    const int standPat = t.pos.score;
    const int r = quiesce(*t, -INFINITY_SCORE, INFINITY_SCORE, WHITE, 1, 0);
    EXPECT_EQ(t->leaves, 2);  // the node and the position after Rxe5
    EXPECT_GT(r, standPat + 200);
    ASSERT_EQ(t->pvLength[0], 1);
    EXPECT_EQ(moveX(t->pv[0][0]), sq("e1"));
    EXPECT_EQ(moveY(t->pv[0][0]), sq("e5"));
    EXPECT_EQ(t.pos.score, standPat);
}

TEST(Quiescence, QuietHashMoveIsAddedButNeverSearched) {
    TestSearch t = searchBoard("4k3/8/8/8/8/8/8/R3K3 w");
    const Move quiet = makeMoveWord(sq("a1"), sq("a7"), ROOK, 0);
    // A lower bound below beta: no cut-off, but the move becomes the hash move.
    storeHash(*t, quiet, -5000, 3, HASH_LOWER, 1);
    const int standPat = t.pos.score;
    EXPECT_EQ(quiesce(*t, -INFINITY_SCORE, INFINITY_SCORE, WHITE, 1, 0), standPat);
    EXPECT_EQ(t->leaves, 1);
    EXPECT_EQ(t->stack.listEnd[1], 1);
    EXPECT_EQ(t->currentMove[1], quiet);  // picked, then skipped by the delta test

    // A hash move to a1 counts as none and is not even listed.
    TestSearch other = searchBoard("4k3/8/8/8/8/8/8/1R2K3 w");
    storeHash(*other, makeMoveWord(sq("b1"), sq("a1"), ROOK, 0), -5000, 3, HASH_LOWER, 1);
    quiesce(*other, -INFINITY_SCORE, INFINITY_SCORE, WHITE, 1, 0);
    EXPECT_EQ(other->stack.listEnd[1], 0);
}

// ---------------------------------------------------------------------------
// Node search

TEST(AlphaBeta, MateAndStalemateScoresAreClampedIntoTheWindow) {
    struct Case {
        const char* fen;
        int alpha, beta, score;
    };
    const char* mated = "R5k1/5ppp/8/8/8/8/8/6K1 b";
    const char* stalemated = "7k/5Q2/6K1/8/8/8/8/8 b";
    const Case cases[] = {
        {mated, -INFINITY_SCORE, INFINITY_SCORE, -(MATE_SCORE - 1)},
        {mated, -30000, -29999, -(MATE_SCORE - 1)},
        {mated, -29990, -29980, -29990},
        {mated, -100, 100, -100},
        {stalemated, -INFINITY_SCORE, INFINITY_SCORE, 0},
        {stalemated, 50, 100, 50},
        {stalemated, -100, -50, -50},
    };
    for (const Case& c : cases) {
        TestSearch t = searchBoard(c.fen);
        t->pvLength[0] = 5;
        EXPECT_EQ(alphaBeta(*t, c.alpha, c.beta, 1, 1, BLACK, false), c.score) << c.fen;
        EXPECT_EQ(t->pvLength[0], 0) << c.fen;
        EXPECT_EQ(entryType(findEntry(t.shared.hashTable, t.pos.hashKey)), HASH_EMPTY) << c.fen;
    }
}

TEST(AlphaBeta, RepetitionInsideTheLineScoresZero) {
    TestSearch t = searchBoard("4k3/8/8/8/8/8/8/Q3K3 w");
    t->plySide[1] = WHITE;
    t->plyHash[1] = t.pos.hashKey;
    t->plySide[2] = BLACK;
    t->plyHash[2] = 1;
    EXPECT_EQ(alphaBeta(*t, -INFINITY_SCORE, INFINITY_SCORE, 3, 2, WHITE, false), 0);
    EXPECT_EQ(t->nodes, 0);
    EXPECT_EQ(entryType(findEntry(t.shared.hashTable, t.pos.hashKey)), HASH_EMPTY);

    // The same signature with the other side to move is no repetition.
    t->plySide[1] = BLACK;
    EXPECT_GT(alphaBeta(*t, -INFINITY_SCORE, INFINITY_SCORE, 3, 2, WHITE, false), 800);
}

// A game position with the same placement and side but a castling right still held is
// another position: only the position itself, with its rights, repeats.
TEST(AlphaBeta, SamePlacementWithOtherRightsIsNoRepetition) {
    const char* withRight = "4k3/8/8/8/8/8/8/Q3K2R w K - 0 1";
    const char* without = "4k3/8/8/8/8/8/8/Q3K2R w - - 0 1";
    for (const char* earlier : {withRight, without}) {
        TestSearch t = searchBoard(without);
        t.shared.gameHistory[0] = newBoard(earlier)->hashKey;
        t.shared.gameHistoryLength = 1;
        const int r = alphaBeta(*t, -INFINITY_SCORE, INFINITY_SCORE, 1, 2, WHITE, false);
        if (earlier == withRight)
            EXPECT_GT(r, 800);
        else
            EXPECT_EQ(r, 0);
    }
}

TEST(AlphaBeta, PositionsOfTheGameBeforeTheRootAreNoRepetition) {
    TestSearch fresh;
    int freshScore = 0;
    const std::string freshOut = thinkFixed(*fresh, WHITE, 3, &freshScore);

    // The same start position reached by moving the knights out and back.
    TestSearch played;
    const Move moves[] = {
        makeMoveWord(sq("g1"), sq("f3"), KNIGHT, 0), makeMoveWord(sq("g8"), sq("f6"), KNIGHT, 0),
        makeMoveWord(sq("f3"), sq("g1"), KNIGHT, 0), makeMoveWord(sq("f6"), sq("g8"), KNIGHT, 0)};
    for (Move m : moves) makeMove(played.pos, unscored, m);
    ASSERT_EQ(played.pos.hashKey, fresh.pos.hashKey);
    int playedScore = 0;
    EXPECT_EQ(thinkFixed(*played, WHITE, 3, &playedScore), freshOut);
    EXPECT_EQ(playedScore, freshScore);
    EXPECT_NE(freshScore, 0);
}

// The fifty-move rule in the search: 1. Kb6 Kb8 2. Rh8# mates in two quiet moves, which the
// clock allows when the mate is the hundredth half-move at the latest and forbids when that
// half-move is Kb8, a draw. A mate on the hundredth half-move comes first.
TEST(AlphaBeta, FiftyMoveRuleDrawsUnlessTheLastMoveMates) {
    const struct {
        const char* fen;
        int score;
    } cases[] = {
        {"k7/8/8/1K6/8/8/8/7R w - - 0 60", MATE_SCORE - 4},
        {"k7/8/8/1K6/8/8/8/7R w - - 97 60", MATE_SCORE - 4},
        {"k7/8/8/1K6/8/8/8/7R w - - 98 60", 0},
        {"k7/8/1K6/8/8/8/8/7R w - - 99 60", MATE_SCORE - 2},
    };
    for (const SearchStyle* style : {&classicStyle, &selectiveStyle}) {
        for (const auto& c : cases) {
            TestSearch t(c.fen);
            t.shared.style = *style;
            const uint16_t clock = t.pos.halfmoveClock;
            int score = 0;
            thinkFixed(*t, WHITE, 5, &score);
            EXPECT_EQ(score, c.score) << c.fen << " " << style->name;
            EXPECT_EQ(t.pos.halfmoveClock, clock) << c.fen << " " << style->name;
        }
    }
}

// A table entry for the position after the null move that refutes it: the null move, when
// tried, returns 500 without storing anything for the node.
TEST(AlphaBeta, NullMoveConditions) {
    struct Case {
        const char* name;
        const char* fen;
        Side side;
        bool afterNull;
        int nullReduction;
        bool tried;
    };
    const Case cases[] = {
        {"start position", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", WHITE, false, 4, true},
        {"king and two pawns", "k7/8/8/8/8/8/PP6/4K3 w", WHITE, false, 4, true},
        {"king and one pawn", "k7/8/8/8/8/8/P7/4K3 w", WHITE, false, 4, false},
        {"black counts black's pieces", "k7/8/8/8/8/8/PP6/4K3 b", BLACK, false, 4, false},
        {"in check", "k7/4r3/8/8/8/8/PP6/4K3 w", WHITE, false, 4, false},
        {"child of a null move", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", WHITE, true, 4,
         false},
        {"no reduction", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", WHITE, false, 0, false},
    };
    for (const Case& c : cases) {
        TestSearch t = searchBoard(c.fen);
        t->nullReduction = static_cast<int8_t>(c.nullReduction);
        const uint64_t key = t.pos.hashKey;
        t.pos.hashKey = key ^ whiteToMoveKey ^ blackToMoveKey;
        storeHash(*t, makeMoveWord(sq("a7"), sq("a6"), PAWN, 0), -500, 2, HASH_EXACT, 1);
        t.pos.hashKey = key;
        const int r = alphaBeta(*t, 0, 100, 1, 5, c.side, c.afterNull);
        const bool tried = r == 500 && entryType(findEntry(t.shared.hashTable, key)) == HASH_EMPTY;
        EXPECT_EQ(tried, c.tried) << c.name << " returned " << r;
        EXPECT_EQ(t.pos.hashKey, key) << c.name;
    }
}

TEST(AlphaBeta, NullMoveAtDepthFourLandsInQuiescence) {
    TestSearch t = searchBoard("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w");
    // Level position: the null move's stand-pat 0 is far above beta and returned as it is.
    EXPECT_EQ(alphaBeta(*t, -50, -40, 1, 4, WHITE, false), 0);
    EXPECT_EQ(t->nodes, 1);
    EXPECT_EQ(t->leaves, 1);
    EXPECT_EQ(entryType(findEntry(t.shared.hashTable, t.pos.hashKey)), HASH_EMPTY);
}

TEST(AlphaBeta, EnPassantSurvivesAFailedNullMove) {
    TestSearch t = searchBoard("4k3/8/8/3pP3/8/8/P7/4K3 w - d6");
    ASSERT_EQ(t.pos.epSquare, sq("d6"));
    alphaBeta(*t, -INFINITY_SCORE, INFINITY_SCORE, 1, 1, WHITE, false);
    EXPECT_EQ(t.pos.epSquare, sq("d6"));
    const Move ep = makeMoveWord(sq("e5"), sq("d6"), PAWN, 0);
    bool listed = false;
    for (int i = t->stack.listEnd[0]; i < t->stack.listEnd[1]; ++i)
        listed = listed || t->stack.moveList.moves[i] == ep;
    EXPECT_TRUE(listed);
}

TEST(AlphaBeta, DepthZeroInCheckIsSearchedOnePlyDeeper) {
    TestSearch checked = searchBoard("4k3/8/8/8/8/8/4r3/4K3 w");
    alphaBeta(*checked, -INFINITY_SCORE, INFINITY_SCORE, 1, 0, WHITE, false);
    EXPECT_EQ(checked->nodes, 1);
    ASSERT_EQ(checked->pvLength[0], 1);
    EXPECT_EQ(moveY(checked->pv[0][0]), sq("e2"));

    TestSearch quiet = searchBoard("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w");
    alphaBeta(*quiet, -INFINITY_SCORE, INFINITY_SCORE, 1, 0, WHITE, false);
    EXPECT_EQ(quiet->nodes, 0);
    EXPECT_EQ(quiet->leaves, 1);
}

TEST(AlphaBeta, StoresByOutcome) {
    // Fail low: an upper bound with no move, which a later probe ignores.
    TestSearch low = searchBoard("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w");
    low->nullReduction = 0;
    EXPECT_EQ(alphaBeta(*low, 1000, 1001, 1, 2, WHITE, false), 1000);
    HashEntry e = findEntry(low.shared.hashTable, low.pos.hashKey);
    ASSERT_NE(entryType(e), HASH_EMPTY);
    EXPECT_EQ(entryType(e), HASH_UPPER);
    EXPECT_EQ(entryMove(e), 0u);
    EXPECT_EQ(entryDepth(e), 2);
    EXPECT_EQ(e.value, 1000);

    // Cut-off by a quiet move: a lower bound with that move, which becomes a killer.
    TestSearch cut = searchBoard("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w");
    cut->nullReduction = 0;
    const int r = alphaBeta(*cut, -1001, -1000, 1, 2, WHITE, false);
    EXPECT_GE(r, -1000);
    e = findEntry(cut.shared.hashTable, cut.pos.hashKey);
    ASSERT_NE(entryType(e), HASH_EMPTY);
    EXPECT_EQ(entryType(e), HASH_LOWER);
    EXPECT_EQ(e.value, r);
    EXPECT_NE(entryMove(e), 0u);
    EXPECT_EQ(cut->killerTable.killerMove[1][0], entryMove(e));

    // Alpha rose: exact, with the best move, the first of the line.
    TestSearch exact = searchBoard("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w");
    const int v = alphaBeta(*exact, -INFINITY_SCORE, INFINITY_SCORE, 1, 3, WHITE, false);
    e = findEntry(exact.shared.hashTable, exact.pos.hashKey);
    ASSERT_NE(entryType(e), HASH_EMPTY);
    EXPECT_EQ(entryType(e), HASH_EXACT);
    EXPECT_EQ(e.value, v);
    ASSERT_GE(exact->pvLength[0], 1);
    EXPECT_EQ(entryMove(e), exact->pv[0][0]);

    // Cut-off by a capture: no killer.
    TestSearch capture = searchBoard("4k3/8/8/3q4/4P3/8/8/4K3 w");
    capture->nullReduction = 0;
    EXPECT_GE(alphaBeta(*capture, -INFINITY_SCORE, 100, 1, 2, WHITE, false), 100);
    e = findEntry(capture.shared.hashTable, capture.pos.hashKey);
    ASSERT_NE(entryType(e), HASH_EMPTY);
    EXPECT_EQ(entryType(e), HASH_LOWER);
    EXPECT_EQ(moveBy(entryMove(e)), QUEEN);
    EXPECT_EQ(capture->killerTable.killerMove[1][0], 0u);
    EXPECT_EQ(capture->killerTable.killerMove[1][1], 0u);
}

TEST(AlphaBeta, MateEndsTheMoveLoop) {
    TestSearch t = searchBoard("6k1/5ppp/8/8/8/8/8/R5K1 w");
    // Mate in one from ply 1: the mated side is to move at ply 2.
    EXPECT_EQ(alphaBeta(*t, -INFINITY_SCORE, INFINITY_SCORE, 1, 2, WHITE, false), MATE_SCORE - 2);
    const Move mate = makeMoveWord(sq("a1"), sq("a8"), ROOK, 0);
    ASSERT_EQ(t->pvLength[0], 1);
    EXPECT_EQ(t->pv[0][0], mate);
    EXPECT_LT(t->stack.pickIndex[1], t->stack.listEnd[1]);  // moves were left unsearched
    HashEntry e = findEntry(t.shared.hashTable, t.pos.hashKey);
    ASSERT_NE(entryType(e), HASH_EMPTY);
    EXPECT_EQ(entryType(e), HASH_EXACT);
    EXPECT_EQ(entryMove(e), mate);
    // Stored as the distance from the node: one ply.
    EXPECT_EQ(e.value, MATE_SCORE - 1);
}

// ---------------------------------------------------------------------------
// Enhanced transposition cut-off

struct EtcCase {
    const char* name;
    const char* fen;
    const char* from;
    const char* to;
    int bound, value, depth;
    int expected;
};

TEST(Etc, CutsOnlyWhenALegalChildProvesBeta) {
    const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w";
    const char* pinned = "4k3/4r3/8/8/8/8/4B3/4K3 w";
    const EtcCase cases[] = {
        {"exact child value at or below -beta", start, "e2", "e4", HASH_EXACT, -500, 2, 500},
        {"exact child value exactly -beta", start, "e2", "e4", HASH_EXACT, -100, 2, 100},
        {"upper bound of the child", start, "g1", "f3", HASH_UPPER, -300, 5, 300},
        {"lower bound of the child proves nothing", start, "e2", "e4", HASH_LOWER, -500, 2,
         ETC_NONE},
        {"child value above -beta", start, "e2", "e4", HASH_EXACT, -99, 2, ETC_NONE},
        {"child entry too shallow", start, "e2", "e4", HASH_EXACT, -500, 1, ETC_NONE},
        {"illegal move: pinned bishop", pinned, "e2", "d3", HASH_EXACT, -500, 2, ETC_NONE},
        {"legal move of the same position", pinned, "e1", "d1", HASH_EXACT, -500, 2, 500},
    };
    for (const EtcCase& c : cases) {
        TestSearch t = searchBoard(c.fen);
        MoveList& list = t->stack.moveList;
        list.start = 0;
        list.count = 0;
        generateMoves(t.pos, WHITE, 0, list);
        generateMoves(t.pos, WHITE, 1, list);
        t->stack.listEnd[1] = list.count;
        int index = -1;
        for (int i = 0; i < list.count; ++i)
            if (moveX(list.moves[i]) == sq(c.from) && moveY(list.moves[i]) == sq(c.to)) index = i;
        ASSERT_GE(index, 0) << c.name;
        const uint64_t key = t.pos.hashKey;
        const int pieceBefore = t.pos.pieceTypeAt(sq(c.from));
        const Bitboard occupiedBefore = t.pos.occupied;
        hashAfterMove(t.pos, list.moves[index]);
        storeHash(*t, makeMoveWord(sq("a7"), sq("a6"), PAWN, 0), c.value, c.depth, c.bound, 1);
        t.pos.hashKey = key;

        StateSnapshot snapshot(t.pos);
        snapshot.save();
        EXPECT_EQ(etcCutoff(*t, snapshot, 1, 3, WHITE, -100, 100), c.expected) << c.name;
        EXPECT_EQ(t.pos.hashKey, key) << c.name;
        EXPECT_EQ(t.pos.pieceTypeAt(sq(c.from)), pieceBefore) << c.name;
        EXPECT_EQ(t.pos.occupied, occupiedBefore) << c.name;
    }
}

TEST(Etc, ChildThatRepeatsTheLineIsNoCut) {
    TestSearch t = searchBoard("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w");
    MoveList& list = t->stack.moveList;
    list.start = 0;
    list.count = 0;
    generateMoves(t.pos, WHITE, 0, list);
    generateMoves(t.pos, WHITE, 1, list);
    t->stack.listEnd[2] = list.count;
    const uint64_t key = t.pos.hashKey;
    hashAfterMove(t.pos, list.moves[0]);
    const uint64_t child = t.pos.hashKey;
    storeHash(*t, makeMoveWord(sq("a7"), sq("a6"), PAWN, 0), -500, 2, HASH_EXACT, 1);
    t.pos.hashKey = key;
    StateSnapshot snapshot(t.pos);
    snapshot.save();
    EXPECT_EQ(etcCutoff(*t, snapshot, 2, 3, WHITE, -100, 100), 500);
    t->plySide[1] = BLACK;
    t->plyHash[1] = child;
    EXPECT_EQ(etcCutoff(*t, snapshot, 2, 3, WHITE, -100, 100), ETC_NONE);
}

TEST(Etc, NodeReturnsTheCutWithoutStoreOrKiller) {
    TestSearch t = searchBoard("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w");
    t->nullReduction = 0;
    const uint64_t key = t.pos.hashKey;
    hashAfterMove(t.pos, makeMoveWord(sq("d2"), sq("d4"), PAWN, 0));
    storeHash(*t, makeMoveWord(sq("a7"), sq("a6"), PAWN, 0), -700, 4, HASH_EXACT, 1);
    t.pos.hashKey = key;
    EXPECT_EQ(alphaBeta(*t, -100, 100, 1, 5, WHITE, false), 700);
    EXPECT_EQ(entryType(findEntry(t.shared.hashTable, key)), HASH_EMPTY);
    EXPECT_EQ(t->killerTable.killerMove[1][0], 0u);
    EXPECT_EQ(t->killerTable.killerMove[1][1], 0u);
}

// ---------------------------------------------------------------------------
// Bounds of a line

TEST(Bounds, NodesPastTheArraysStandPat) {
    TestSearch t = searchBoard("4k3/8/8/8/8/8/8/Q3K3 w");
    const int whiteView = t.pos.score;
    EXPECT_EQ(alphaBeta(*t, -INFINITY_SCORE, INFINITY_SCORE, KILLER_PLIES, 5, WHITE, false),
              whiteView);
    EXPECT_EQ(alphaBeta(*t, -INFINITY_SCORE, INFINITY_SCORE, MAX_PLY - 1, 5, BLACK, false),
              -whiteView);
    EXPECT_EQ(quiesce(*t, -INFINITY_SCORE, INFINITY_SCORE, WHITE, MAX_PLY, 0), whiteView);
    EXPECT_EQ(t->nodes, 0);
    EXPECT_EQ(t->leaves, 0);
    // A node whose parent's moves fill the stack almost to the top.
    t->stack.listEnd[4] = MOVE_STACK_SIZE - 200;
    EXPECT_EQ(alphaBeta(*t, -INFINITY_SCORE, INFINITY_SCORE, 5, 3, WHITE, false), whiteView);
    EXPECT_EQ(quiesce(*t, -INFINITY_SCORE, INFINITY_SCORE, BLACK, 5, 0), -whiteView);
    EXPECT_EQ(t->nodes, 0);
    EXPECT_EQ(t->leaves, 0);
}

TEST(Bounds, LinesRunningIntoTheLastPliesStaySafe) {
    const char* fen = "r3k2r/pppq1ppp/2n1bn2/3pp3/3PP3/2N1BN2/PPPQ1PPP/R3K2R w";
    TestSearch t = searchBoard(fen);
    const int score = t.pos.score;
    const uint64_t key = t.pos.hashKey;
    alphaBeta(*t, -INFINITY_SCORE, INFINITY_SCORE, KILLER_PLIES - 4, 6, WHITE, false);
    quiesce(*t, -INFINITY_SCORE, INFINITY_SCORE, WHITE, MAX_PLY - 8, 0);
    EXPECT_EQ(t.pos.score, score);
    EXPECT_EQ(t.pos.hashKey, key);
    EXPECT_GT(t->nodes, 0);
    EXPECT_GT(t->leaves, 0);
}

// ---------------------------------------------------------------------------
// Iterative deepening

TEST(Think, ThinkingLines) {
    struct Case {
        const char* fen;
        int depth;
        const char* text;
        int score;
        int lineLength;
    };
    const Case cases[] = {
        // Ra8 mates at once; the iterations stop there.
        {"6k1/5ppp/8/8/8/8/8/R5K1 w", 5, " 1   29998 0 0 Ra8 \n", MATE_SCORE - 2, 1},
        // Mated at the root: one line without moves.
        {"R5k1/5ppp/8/8/8/8/8/6K1 b", 5, " 1  -29999 0 0 \n", -(MATE_SCORE - 1), 0},
        // Stalemated: every iteration runs and shows no move.
        {"7k/5Q2/6K1/8/8/8/8/8 b", 3, " 1       0 0 0 \n 2       0 0 0 \n 3       0 0 0 \n", 0, 0},
        // d2-d4 gains 28 on the pawn table and nothing answers it at depth 1.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", 1, " 1      28 0 0 d4 \n", 28, 1},
    };
    for (const Case& c : cases) {
        TestSearch t(c.fen);
        int score = 0;
        EXPECT_EQ(thinkFixed(*t, t.pos.sideToMove, c.depth, &score), c.text) << c.fen;
        EXPECT_EQ(score, c.score) << c.fen;
        EXPECT_EQ(t->pvLength[0], c.lineLength) << c.fen;
    }
}

TEST(Think, DepthBelowOneSearchesOnePly) {
    for (int depth : {0, -3}) {
        TestSearch t("6k1/5ppp/8/8/8/8/8/R5K1 w");
        // A stale line from some earlier position.
        t->pv[0][0] = makeMoveWord(sq("e7"), sq("e5"), PAWN, 0);
        t->pvLength[0] = 1;
        int score = 0;
        EXPECT_EQ(thinkFixed(*t, WHITE, depth, &score), " 1   29998 0 0 Ra8 \n");
        ASSERT_EQ(t->pvLength[0], 1);
        EXPECT_EQ(t->pv[0][0], makeMoveWord(sq("a1"), sq("a8"), ROOK, 0));
    }
}

TEST(Think, RootInCheckKeepsOnlyLegalMoves) {
    TestSearch t("4k3/8/8/8/8/5n2/3PPr2/3BKB2 w");
    ASSERT_TRUE(inCheck(t.pos, WHITE));
    thinkFixed(*t, WHITE, 2);
    const int listed = t->stack.listEnd[1];
    EXPECT_EQ(listed, static_cast<int>(perft(t.pos, 1, WHITE)));
    ASSERT_GE(t->pvLength[0], 1);
    EXPECT_TRUE(isLegalMove(t.pos, t->pv[0][0], WHITE));
}

// The root stores the usual bound types: a risen alpha as the exact score with the best move,
// an unchanged alpha (a fail-low) as an upper bound without a move, a cut-off as a lower bound
// with its move.
TEST(Think, RootBoundTypes) {
    struct Case {
        int alpha, beta;
        int type;
        bool withMove;
    };
    const Case cases[] = {
        {-INFINITY_SCORE, INFINITY_SCORE, HASH_EXACT, true},
        {1000, 1001, HASH_UPPER, false},
        {-1001, -1000, HASH_LOWER, true},
    };
    for (const Case& c : cases) {
        TestSearch t = searchBoard("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w");
        const int r = rootSearch(*t, c.alpha, c.beta, 1, WHITE);
        HashEntry e = findEntry(t.shared.hashTable, t.pos.hashKey);
        ASSERT_NE(entryType(e), HASH_EMPTY) << c.alpha;
        EXPECT_EQ(entryType(e), c.type) << c.alpha;
        EXPECT_EQ(entryDepth(e), 1) << c.alpha;
        EXPECT_EQ(e.value, r) << c.alpha;
        EXPECT_EQ(entryMove(e) != 0, c.withMove) << c.alpha;
        if (c.type == HASH_EXACT) {
            ASSERT_GE(t->pvLength[0], 1);
            EXPECT_EQ(entryMove(e), t->pv[0][0]);
        }
    }
}

struct WacMate {
    int record;
    int depth;
    const char* from;
    const char* to;
    int moves;  // mate in this many moves
};

// Searches the record at its depth: a mate in the record's number of moves whose line
// starts with the key move of the record, every move of it legal, ending with the side to
// move checkmated, and scored as that mate.
void expectMateLine(const WacMate& w) {
    const std::string line = wacLine(w.record);
    ASSERT_FALSE(line.empty()) << w.record;
    TestSearch t(line.c_str());
    const Side side = t.pos.sideToMove;
    int score = 0;
    thinkFixed(*t, side, w.depth, &score);
    EXPECT_EQ(t->pvLength[0], 2 * w.moves - 1) << "WAC." << w.record;
    EXPECT_EQ(score, MATE_SCORE - 2 * w.moves) << "WAC." << w.record;
    EXPECT_EQ(mateInMoves(score), w.moves) << "WAC." << w.record;
    ASSERT_GE(t->pvLength[0], 1) << "WAC." << w.record;
    const Move first = t->pv[0][0];
    EXPECT_EQ(moveX(first), sq(w.from)) << "WAC." << w.record;
    EXPECT_EQ(moveY(first), sq(w.to)) << "WAC." << w.record;

    expectLineEndsInMate(*t, side, "WAC." + std::to_string(w.record));
}

// Mates in two of the Win At Chess suite, found at depth 4.
TEST(Think, FindsWinAtChessMatesInTwo) {
    const WacMate mates[] = {
        {4, 4, "h6", "h7", 2},   {5, 4, "c6", "c4", 2},   {12, 4, "g4", "f3", 2},
        {27, 4, "a3", "f8", 2},  {60, 4, "h3", "h8", 2},  {99, 4, "e5", "h5", 2},
        {188, 4, "f6", "g7", 2}, {246, 4, "g4", "h5", 2},
    };
    for (const WacMate& w : mates) expectMateLine(w);
}

// WAC.001: the search proves the mate in two after Qg6 from depth 6 on (depth 5 still
// scores 102), and the iterations stop there.
TEST(DeepThink, FindsWinAtChessOne) {
    expectMateLine({1, 6, "g3", "g6", 2});
    const std::string line = wacLine(1);
    TestSearch t(line.c_str());
    const std::string out = thinkFixed(*t, t.pos.sideToMove, 9);
    EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1, 18), " 6   29996 0 0 Qg6") << out;
}

TEST(Think, SameSearchTwiceGivesTheSameTree) {
    const std::string line = wacLine(3);
    int64_t nodes[2], leaves[2];
    std::string out[2];
    std::vector<Move> pv[2];
    for (int run = 0; run < 2; ++run) {
        TestSearch t(line.c_str());
        out[run] = thinkFixed(*t, t.pos.sideToMove, 5);
        nodes[run] = t->nodes;
        leaves[run] = t->leaves;
        pv[run].assign(t->pv[0], t->pv[0] + t->pvLength[0]);
    }
    EXPECT_EQ(nodes[0], nodes[1]);
    EXPECT_EQ(leaves[0], leaves[1]);
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(pv[0], pv[1]);
    EXPECT_GT(nodes[0], 1000);
}

TEST(Think, LeavesScoreAndSignatureAsItFoundThem) {
    const std::string line = wacLine(3);
    TestSearch t(line.c_str());
    const Side side = t.pos.sideToMove;
    const uint64_t key = t.pos.hashKey;
    thinkFixed(*t, side, 5);
    EXPECT_EQ(t.pos.hashKey, key);
    const int after = t.pos.score;
    buildEvalTable(t->pos, t->eval);
    EXPECT_EQ(t.pos.score, after);

    // A signature with the other side's term (the game flipped the side without a move):
    // the search runs under the side it was given and hands the entry value back.
    TestSearch flipped("6k1/5ppp/8/8/8/8/8/R5K1 b");
    const uint64_t blackKey = flipped.pos.hashKey;
    const uint64_t whiteKey = computeHashKey(flipped.pos, WHITE);
    thinkFixed(*flipped, WHITE, 1);
    EXPECT_EQ(flipped.pos.hashKey, blackKey);
    ASSERT_NE(entryType(findEntry(flipped.shared.hashTable, whiteKey)), HASH_EMPTY);
    EXPECT_EQ(entryMove(findEntry(flipped.shared.hashTable, whiteKey)),
              makeMoveWord(sq("a1"), sq("a8"), ROOK, 0));
    EXPECT_EQ(entryType(findEntry(flipped.shared.hashTable, blackKey)), HASH_EMPTY);
}

// Deep settings on positions that finish quickly: bare kings run every iteration (past the
// depth the table can hold), a mate ends the iterations at once.
TEST(Think, DeepSettingsFinishOnSmallPositions) {
    struct Case {
        const char* fen;
        int depth;
        int lines;
        int score;
    };
    const Case cases[] = {
        {"8/8/8/4k3/8/8/8/4K3 w", 32, 32, 0},
        {"8/8/8/4k3/8/8/8/4K3 w", 63, 63, 0},
        {"8/8/8/4k3/8/8/8/4K3 b", 70, 70, 0},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w", 200, 1, MATE_SCORE - 2},
        {"6k1/5ppp/8/8/8/8/8/R5K1 w", 63, 1, MATE_SCORE - 2},
    };
    for (const Case& c : cases) {
        TestSearch t(c.fen);
        int score = -1;
        const std::string out = thinkFixed(*t, t.pos.sideToMove, c.depth, &score);
        int lines = 0;
        for (char ch : out) lines += ch == '\n';
        EXPECT_EQ(lines, c.lines) << c.fen << " " << c.depth;
        EXPECT_EQ(score, c.score) << c.fen << " " << c.depth;
        EXPECT_GE(t->pvLength[0], 1);
        EXPECT_LT(t->pvLength[0], MAX_PLY);
    }
}

// Records every finished iteration's line and what the search settled on.
class RecordingReporter : public SearchReporter {
  public:
    explicit RecordingReporter(int stopAfterChecks = -1) : checksLeft(stopAfterChecks) {}
    void iteration(const IterationReport& r) override {
        depths.push_back(r.depth);
        nodes.push_back(r.nodes);
        lines.emplace_back(r.pv, r.pv + r.pvLength);
    }
    bool stopRequested() override { return checksLeft >= 0 && checksLeft-- == 0; }
    void finished(const SearchResult& r) override { result = r; }

    std::vector<int> depths;
    std::vector<int64_t> nodes;
    std::vector<std::vector<Move>> lines;
    SearchResult result = {0, 0, 0, false};

  private:
    int checksLeft;
};

// Whether the n moves of line are a sequence of legal moves from the position for side; the
// position is put back as it was.
bool isLegalLine(Position& board, Side side, const Move* line, int n) {
    if (n == 0) return true;
    if (!isLegalMove(board, line[0], side)) return false;
    StateSnapshot snapshot(board);
    snapshot.save();
    makeMove(board, unscored, line[0]);
    const bool legal = isLegalLine(board, static_cast<Side>(-side), line + 1, n - 1);
    snapshot.restore();
    unmakeMove(board, line[0]);
    return legal;
}

bool isLegalLine(Position& board, Side side, const std::vector<Move>& line) {
    return isLegalLine(board, side, line.data(), static_cast<int>(line.size()));
}

// A node limit or a request ends the search inside an iteration: the position is as it
// was, the move is legal, and it comes from the last finished iteration or, once its first
// root move was searched, from the interrupted one. Kiwipete's iterations cost about a
// million nodes each, so the limits fall inside the first and the second.
void expectSoundStop(int64_t nodes, int stopAfterChecks) {
    SCOPED_TRACE("nodes " + std::to_string(nodes) + " checks " + std::to_string(stopAfterChecks));
    TestSearch t("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w");
    // The search rebuilds the evaluation table and with it the score.
    buildEvalTable(t->pos, t->eval);
    const Position before = t.pos;
    SearchLimits limits;
    limits.depth = 30;
    limits.nodes = nodes;
    RecordingReporter reporter(stopAfterChecks);
    const int64_t start = t->nodes + t->leaves;
    think(*t, WHITE, limits, &reporter);
    const SearchResult& r = reporter.result;
    EXPECT_TRUE(r.stopped);
    if (nodes) {
        EXPECT_LE(t->nodes + t->leaves - start, nodes + 1);
    }
    EXPECT_TRUE(samePosition(before, t.pos));
    ASSERT_GE(t->pvLength[0], 1);
    EXPECT_EQ(r.move, t->pv[0][0]);
    const std::vector<Move> played(t->pv[0], t->pv[0] + t->pvLength[0]);
    EXPECT_TRUE(isLegalLine(t.pos, WHITE, played));
    if (reporter.depths.empty()) {
        EXPECT_EQ(r.depth, 1);
    } else if (r.depth == reporter.depths.back()) {
        EXPECT_EQ(played, reporter.lines.back());
    } else {
        EXPECT_EQ(r.depth, reporter.depths.back() + 1);
    }
    // The tables are sound: the same position searched again to a fixed depth, through what
    // the interrupted search stored, finds a legal line.
    SearchLimits fixed;
    fixed.depth = 2;
    think(*t, WHITE, fixed);
    const std::vector<Move> again(t->pv[0], t->pv[0] + t->pvLength[0]);
    EXPECT_TRUE(isLegalLine(t.pos, WHITE, again));
}

// The soft node limit ends the search between iterations: the iteration under way is
// finished whatever its nodes, and none starts once they have passed the limit. The hard
// limit is only a backstop here: the search must end before it.
TEST(Think, SoftNodeLimitEndsTheSearchBetweenIterations) {
    for (const int64_t soft : {int64_t(1), int64_t(20000)}) {
        SCOPED_TRACE("soft nodes " + std::to_string(soft));
        TestSearch t;
        SearchLimits limits;
        limits.depth = 30;
        limits.softNodes = soft;
        limits.nodes = 2000000;
        RecordingReporter reporter;
        think(*t, WHITE, limits, &reporter);
        EXPECT_FALSE(reporter.result.stopped);
        ASSERT_FALSE(reporter.nodes.empty());
        EXPECT_GE(reporter.nodes.back(), soft);
        for (size_t i = 0; i + 1 < reporter.nodes.size(); ++i) EXPECT_LT(reporter.nodes[i], soft);
    }
}

TEST(Think, StopsAtANodeLimitSoundly) {
    expectSoundStop(300000, -1);
    expectSoundStop(1500000, -1);
}

// The reporter asks for the stop at its first chance, or after 40 or 700 of them (a check
// every 2048 nodes).
TEST(Think, StopsOnRequestSoundly) {
    for (const int checks : {0, 40, 700}) expectSoundStop(0, checks);
}

// Every line a search reports is legal from the root: a child that writes no line of its
// own (a table hit, a repetition, a cut-off) leaves none from an earlier sibling behind.
void expectLegalLines(int firstRecord, int lastRecord, int depth) {
    for (int record = firstRecord; record <= lastRecord; ++record) {
        const std::string line = wacLine(record);
        ASSERT_FALSE(line.empty()) << record;
        TestSearch t(line.c_str());
        SearchLimits limits;
        limits.depth = depth;
        RecordingReporter reporter;
        const Side side = t.pos.sideToMove;
        think(*t, side, limits, &reporter);
        for (size_t i = 0; i < reporter.lines.size(); ++i)
            EXPECT_TRUE(isLegalLine(t.pos, side, reporter.lines[i]))
                << "WAC." << record << " depth " << reporter.depths[i];
    }
}

TEST(Think, ReportsLegalLines) {
    expectLegalLines(1, 12, 5);
}

TEST(DeepThink, ReportsLegalLinesOverWinAtChess) {
    expectLegalLines(1, 300, 6);
}

bool forcesMate(Position& board, Side attacker, int n);

// Whether attacker's move m forces mate within n moves (m itself the first of them).
bool moveForcesMate(Position& board, Side attacker, Move m, int n) {
    const Side defender = static_cast<Side>(-attacker);
    StateSnapshot snapshot(board);
    snapshot.save();
    makeMove(board, unscored, m);
    LegalMoves replies;
    generateLegalMoves(board, defender, replies);
    bool mates = replies.count == 0 ? inCheck(board, defender) : n > 1;
    for (int j = 0; mates && j < replies.count; ++j) {
        StateSnapshot inner(board);
        inner.save();
        makeMove(board, unscored, replies.moves[j]);
        mates = forcesMate(board, attacker, n - 1);
        inner.restore();
        unmakeMove(board, replies.moves[j]);
    }
    snapshot.restore();
    unmakeMove(board, m);
    return mates;
}

// Whether attacker, to move, forces mate within n moves; checked move by move.
bool forcesMate(Position& board, Side attacker, int n) {
    if (n == 0) return false;
    LegalMoves moves;
    generateLegalMoves(board, attacker, moves);
    for (int i = 0; i < moves.count; ++i)
        if (moveForcesMate(board, attacker, moves.moves[i], n)) return true;
    return false;
}

// Where a quicker and a slower mate are both there, the search scores and plays the
// quickest: its first move forces mate in N, and no mate in fewer moves exists.
TEST(Think, PlaysAShortestMate) {
    struct Case {
        const char* fen;
        int moves;
    };
    const Case cases[] = {
        {"7k/8/5K2/8/8/8/8/6Q1 w", 1},  // Qg7 mates; nearly every queen move mates in two
        {"k7/8/8/2K5/8/8/8/7R w", 2},
        {"2k5/8/8/2K5/8/8/8/7R w", 3},
        {"2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w", 2},
    };
    for (const Case& c : cases) {
        TestSearch t(c.fen);
        int score = 0;
        thinkFixed(*t, WHITE, 8, &score);
        EXPECT_EQ(mateInMoves(score), c.moves) << c.fen;
        ASSERT_GE(t->pvLength[0], 1) << c.fen;
        EXPECT_FALSE(forcesMate(t.pos, WHITE, c.moves - 1)) << c.fen;
        EXPECT_TRUE(moveForcesMate(t.pos, WHITE, t->pv[0][0], c.moves))
            << c.fen << ": the first move does not force mate in " << c.moves;
    }
}

}  // namespace
