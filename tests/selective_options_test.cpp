// Techniques of the selective search that its row leaves off, switched on by name: ProbCut,
// and the check extension that passes over checks losing material in the exchange.
#include <gtest/gtest.h>

#include <string>

#include "frontend/frontend.h"
#include "generate_support.h"
#include "movegen/movegen.h"
#include "search/search.h"
#include "support.h"

namespace {

// The margin ProbCut was measured with.
constexpr int PROBCUT_MARGIN = 150;

// The default style with one technique set: ProbCut from depth value with its measured
// margin, or another field to value.
SearchStyle styleWith(const char* field, int value) {
    SearchStyle style = selectiveStyle;
    EXPECT_TRUE(setStyleField(style, field, value)) << field;
    if (std::string(field) == "probcutDepth") {
        EXPECT_TRUE(setStyleField(style, "probcutMargin", value > 0 ? PROBCUT_MARGIN : 0));
    }
    return style;
}

// A thread ready for a node search at ply 1 below an empty root, in the default style with
// one technique set: the tables a search builds first, and its null-move reduction.
struct NodeSearch {
    TestSearch t;
    NodeSearch(const char* fen, const char* field, int value) : t(fen) {
        t.shared.style = styleWith(field, value);
        t->nullReduction = static_cast<int8_t>(t.shared.style.nullReduction);
        buildReductionTable(t.shared);
        buildEvalTable(t.pos, t->eval);
    }
};

// The bench's tree with one field of the default row set: the same as the default's at 0
// (the row keeps the technique off), another with the technique on.
TEST(SelectiveOptions, OffInTheRowAndChangeTheTreeWhenOn) {
    constexpr int depth = 6;
    initTables();
    const int64_t plain = runBench(depth, selectiveStyle, nullptr).nodes;
    const struct {
        const char* field;
        int on;
    } cases[] = {{"probcutDepth", 5}, {"checkExtensionSee", 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(runBench(depth, styleWith(c.field, 0), nullptr).nodes, plain) << c.field;
        EXPECT_NE(runBench(depth, styleWith(c.field, c.on), nullptr).nodes, plain) << c.field;
    }
}

// A node whose capture wins far more than beta asks ends on it at once: the capture's
// score, proven by a search four plies shallower, is stored as a lower bound at that depth.
// Where the node is a principal-variation one, is too shallow, or no capture wins enough to
// carry the static score past beta by the margin, ProbCut tries nothing: the node's tree is
// the one it has with ProbCut off, and its entry has the node's depth.
TEST(SelectiveOptions, ProbCutEndsTheNodeOnAWinningCapture) {
    const char* hangingQueen = "4k3/8/8/3q4/4P3/8/8/4K3 w";
    const char* hangingPawn = "4k3/8/8/3p4/4P3/8/8/4K3 w";
    const struct {
        const char* name;
        const char* fen;
        bool pvWindow;
        int depth;
        bool cuts;
    } cases[] = {
        {"queen taken", hangingQueen, false, 5, true},
        {"principal variation", hangingQueen, true, 5, false},
        {"too shallow", hangingQueen, false, 4, false},
        {"pawn short of the margin", hangingPawn, false, 5, false},
    };
    for (const auto& c : cases) {
        struct Outcome {
            int score;
            HashEntry entry;
            int64_t nodes;
        };
        const auto search = [&](int probcutDepth) {
            NodeSearch node(c.fen, "probcutDepth", probcutDepth);
            TestSearch& t = node.t;
            // Beta above the static score, where neither the null move nor reverse futility
            // cuts.
            const int beta = evaluate(t.pos, WHITE, t->eval) + 100;
            const int alpha = c.pvWindow ? beta - 200 : beta - 1;
            Outcome o = {alphaBeta(*t, alpha, beta, 1, c.depth, WHITE, false), {}, 0};
            const HashEntry e = findEntry(t.shared.hashTable, t.pos.hashKey);
            EXPECT_NE(entryType(e), HASH_EMPTY) << c.name;
            o.entry = e;
            o.nodes = t->nodes + t->leaves;
            o.score -= beta;
            return o;
        };
        const Outcome on = search(5);
        const Outcome off = search(0);
        if (c.cuts) {
            EXPECT_GE(on.score, selectiveStyle.probcutMargin) << c.name;
            EXPECT_EQ(entryType(on.entry), HASH_LOWER) << c.name;
            EXPECT_EQ(entryDepth(on.entry), c.depth - 3) << c.name;
            EXPECT_EQ(entryMove(on.entry), makeMoveWord(sq("e4"), sq("d5"), PAWN, QUEEN)) << c.name;
            EXPECT_EQ(entryDepth(off.entry), c.depth) << c.name;
        } else {
            EXPECT_EQ(on.nodes, off.nodes) << c.name;
            EXPECT_EQ(on.score, off.score) << c.name;
            EXPECT_EQ(entryDepth(on.entry), c.depth) << c.name;
        }
    }
}

// With the refinement a check is extended only when the move that gives it does not lose
// material in the exchange: the child of a losing check (a capture or a quiet move that the
// other side takes for nothing) is searched to the depth left, the child of a safe one a ply
// deeper, as every checked child is without the refinement. The child's entry keeps its depth.
TEST(SelectiveOptions, LosingChecksAreNotExtended) {
    // Qxf7+ Kxf7 and Qe5+ Nxe5 lose the queen; Qe2+ is safe. Qe5+ is the table move, which
    // the ordering puts first without playing its exchange out.
    const char* fen = "4k3/5p2/2n5/7Q/8/8/8/4K3 w";
    const Move tableMove = makeMoveWord(sq("h5"), sq("e5"), QUEEN, 0);
    const struct {
        const char* name;
        Move move;
        bool losing;
    } cases[] = {
        {"losing capture", makeMoveWord(sq("h5"), sq("f7"), QUEEN, PAWN), true},
        {"losing quiet move", tableMove, true},
        {"safe check", makeMoveWord(sq("h5"), sq("e2"), QUEEN, 0), false},
    };
    constexpr int depth = 2;
    for (const int refined : {0, 1}) {
        NodeSearch node(fen, "checkExtensionSee", refined);
        TestSearch& t = node.t;
        storeHash(*t, tableMove, 0, 0, HASH_LOWER, 1);
        alphaBeta(*t, -INFINITY_SCORE, INFINITY_SCORE, 1, depth, WHITE, false);
        for (const auto& c : cases) {
            Position child = t.pos;
            makeMove(child, unscored, c.move);
            const HashEntry e = findEntry(t.shared.hashTable, child.hashKey);
            ASSERT_NE(entryType(e), HASH_EMPTY) << c.name;
            EXPECT_EQ(entryDepth(e), refined && c.losing ? depth - 1 : depth)
                << c.name << (refined ? " refined" : "");
        }
    }
}

}  // namespace
