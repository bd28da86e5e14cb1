// Move ordering: exchange scores (difference branch, static exchange with x-rays) and the
// score bands of orderMoves with killer and hash-move overrides, and the lazy picking that
// must keep their order.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "movegen/movegen.h"
#include "search/search.h"
#include "support.h"

namespace {

int sq(const char* name) {
    return (name[0] - 'a') + 8 * (name[1] - '1');
}

// Fills ply 1's segment with side's moves, the quiet pass then the capture pass.
void generateAtRoot(SearchThread& t, Side side) {
    MoveList& list = t.stack.moveList;
    list.start = 0;
    list.count = 0;
    t.stack.listEnd[0] = 0;
    generateMoves(t.pos, side, 0, list);
    generateMoves(t.pos, side, 1, list);
    t.stack.listEnd[1] = list.count;
}

int indexOfSquares(const SearchThread& t, const char* from, const char* to) {
    const MoveList& list = t.stack.moveList;
    for (int i = list.start; i < list.count; ++i)
        if (moveX(list.moves[i]) == sq(from) && moveY(list.moves[i]) == sq(to)) return i;
    return -1;
}

struct ExchangeCase {
    const char* name;
    const char* fen;
    const char* from;
    const char* to;
    int exchange;  // after scoreMoves
    int ordered;   // after orderMoves
};

TEST(Ordering, ExchangeScoresAndBands) {
    const ExchangeCase cases[] = {
        {"pawn takes queen: difference", "4k3/8/8/3q4/4P3/8/8/4K3 w", "e4", "d5", 800, 10800},
        {"queen takes a pawn a pawn defends", "4k3/2p5/3p4/8/8/8/8/3QK3 w", "d1", "d6", -800, -800},
        {"queen takes an undefended pawn", "4k3/8/3p4/8/8/8/8/3QK3 w", "d1", "d6", 100, 10100},
        {"knight to a square a pawn attacks", "4k3/8/8/2p5/8/5N2/8/4K3 w", "f3", "d4", -300, 1700},
        {"knight to a square nobody attacks", "4k3/8/8/2p5/8/5N2/8/4K3 w", "f3", "h4", 0, 2000},
        {"rook takes a pawn a rook defends", "3rk3/8/8/3p4/8/8/3R4/4K3 w", "d2", "d5", -400, -400},
        {"second rook joins through the x-ray", "3rk3/8/8/3p4/8/8/3R4/3RK3 w", "d2", "d5", 100,
         10100},
        {"pawn takes a pawn a bishop defends", "4k3/1b6/8/3p4/4P3/8/8/4K3 w", "e4", "d5", 0, 10000},
        {"own bishop behind the pawn joins", "4k3/1b6/8/3p4/4P3/5B2/8/4K3 w", "e4", "d5", 100,
         10100},
        {"king takes a defended pawn", "4k3/8/8/8/8/4p3/3p4/4K3 w", "e1", "d2", 100, 10100},
        {"black rook takes, white rook recaptures", "3rk3/8/8/3P4/8/8/8/3RK3 b", "d8", "d5", -400,
         -400},
        // A side without a king has no last recapture; its king square is never looked at.
        {"pawn takes a pawn, no black king", "8/8/8/3p4/4P3/8/8/4K3 w", "e4", "d5", 100, 10100},
        {"defended pawn, no white king", "4k3/8/8/3p4/4P3/8/4Q3/8 b", "d5", "e4", 0, 10000},
    };
    for (const ExchangeCase& c : cases) {
        TestSearch t(c.fen);
        const Side side = t.pos.sideToMove;
        generateAtRoot(*t, side);
        const int i = indexOfSquares(*t, c.from, c.to);
        ASSERT_GE(i, 0) << c.name;
        const Move m = t->stack.moveList.moves[i];
        // Captures of a dearer piece take the difference; everything else is the exchange.
        if (captureValue[moveBy(m)] <= captureValue[moveBx(m)]) {
            EXPECT_EQ(staticExchange(t.pos, m, side), c.exchange) << c.name;
        }
        scoreMoves(*t, side);
        EXPECT_EQ(t->stack.moveList.scores[i], c.exchange) << c.name;
        t->hashMove[1] = 0;
        orderMoves(*t, 1);
        EXPECT_EQ(t->stack.moveList.scores[i], c.ordered) << c.name;
    }
}

// The pruning reads a move's exchange score from the list after the picking has reordered it.
TEST(Ordering, ExchangeScoresTravelWithTheirMovesThroughThePicking) {
    TestSearch t("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -");
    generateAtRoot(*t, WHITE);
    scoreMoves(*t, WHITE);
    t->hashMove[1] = 0;
    orderMoves(*t, 1);
    MoveList& list = t->stack.moveList;
    for (int i = 0; i < t->stack.listEnd[1]; ++i) list.sort(i);
    int negative = 0;
    for (int i = 0; i < t->stack.listEnd[1]; ++i) {
        const Move m = list.moves[i];
        const int v = captureValue[moveBy(m)], a = captureValue[moveBx(m)];
        const int expected = v > a ? v - a : staticExchange(t.pos, m, WHITE);
        EXPECT_EQ(list.exchanges[i], expected) << i;
        negative += expected < 0;
    }
    EXPECT_GT(negative, 0);  // the picking did move losing moves behind the others
}

TEST(Ordering, ExchangeLeavesTheBoardAlone) {
    auto board = newBoard("3rk3/8/8/3p4/8/8/3R4/3RK3 w");
    const Position& b = *board;
    const Bitboard occupied = b.occupied;
    const uint64_t key = b.hashKey;
    const Move m = makeMoveWord(sq("d2"), sq("d5"), ROOK, PAWN);
    EXPECT_EQ(staticExchange(b, m, WHITE), 100);
    EXPECT_EQ(b.occupied, occupied);
    EXPECT_EQ(b.hashKey, key);
    EXPECT_EQ(b.pieceTypeAt(sq("d2")), ROOK);
}

TEST(Ordering, XrayAddsOnlyTheSliderDirectlyBehind) {
    struct Case {
        const char* fen;
        const char* square;
        int direction;
        Bitboard added;
    };
    const Case cases[] = {
        {"3rk3/8/8/3p4/8/8/3R4/3RK3 w", "d2", -8, squareBit(sq("d1"))},
        {"3rk3/8/8/3p4/8/8/3R4/3BK3 w", "d2", -8, 0},  // a bishop does not slide along a file
        {"3rk3/8/8/3p4/8/8/3R4/3RK3 w", "d2", 1, 0},   // nothing on the rank
        {"3rk3/8/8/3p4/8/8/3R4/3RK3 w", "d2", 17, 0},  // not a line
        {"4k3/1b6/8/3p4/4P3/5B2/8/4K3 w", "e4", -7, squareBit(sq("f3"))},
        {"4k3/1b6/8/3p4/4P3/5B2/8/4K3 w", "d5", 7, squareBit(sq("b7"))},  // c6 is empty
        {"q3k3/1b6/8/3p4/8/8/8/4K3 w", "b7", 7, squareBit(sq("a8"))},     // queen, both kinds
        {"r3k3/1b6/8/3p4/8/8/8/4K3 w", "b7", 7, 0},                       // rook on a diagonal
        {"4k3/8/8/8/3Q4/8/1P6/B3K3 w", "b2", -9, squareBit(sq("a1"))},
        {"4k3/8/8/8/8/8/R2P1r2/4K3 w", "d2", -1, squareBit(sq("a2"))},
        {"4k3/8/8/8/8/8/R2P1r2/4K3 w", "d2", 1, squareBit(sq("f2"))},
    };
    for (const Case& c : cases) {
        auto board = newBoard(c.fen);
        Bitboard attackers = squareBit(sq("h8"));
        addXrayAttacker(*board, attackers, sq(c.square), c.direction);
        EXPECT_EQ(attackers, squareBit(sq("h8")) | c.added) << c.fen << " " << c.direction;
    }
}

TEST(Ordering, KillersAndHashMoveOverrideTheBands) {
    TestSearch t;
    generateAtRoot(*t, WHITE);
    scoreMoves(*t, WHITE);
    const MoveList& list = t->stack.moveList;
    const int e4 = indexOfSquares(*t, "e2", "e4");
    const int nf3 = indexOfSquares(*t, "g1", "f3");
    const int a3 = indexOfSquares(*t, "a2", "a3");
    ASSERT_GE(e4, 0);
    ASSERT_GE(nf3, 0);
    ASSERT_GE(a3, 0);

    // A fresh table has no killers: every opening move is a safe quiet move.
    t->hashMove[1] = 0;
    orderMoves(*t, 1);
    for (int i = 0; i < t->stack.listEnd[1]; ++i) EXPECT_EQ(list.scores[i], 2000) << i;

    struct Case {
        const char* name;
        Move hash, killer1, killer2;
        int e4, nf3, a3;
    };
    const Move mE4 = list.moves[e4], mNf3 = list.moves[nf3], mA3 = list.moves[a3];
    const Move foreign = makeMoveWord(sq("e7"), sq("e5"), PAWN, 0);
    const Case cases[] = {
        {"killers and hash move", mE4, mNf3, mA3, 100000, 5001, 5000},
        {"first killer equal to the hash move", mE4, mE4, mA3, 100000, 2000, 5000},
        {"second killer equal to the hash move", mA3, mNf3, mA3, 2000, 5001, 100000},
        {"killer not in the list", 0, foreign, mNf3, 2000, 5000, 2000},
        {"hash move not in the list", foreign, mA3, 0, 2000, 2000, 5001},
    };
    for (const Case& c : cases) {
        generateAtRoot(*t, WHITE);
        scoreMoves(*t, WHITE);
        t->hashMove[1] = c.hash;
        t->killerTable.killerMove[1][0] = c.killer1;
        t->killerTable.killerMove[1][1] = c.killer2;
        orderMoves(*t, 1);
        EXPECT_EQ(list.scores[indexOfSquares(*t, "e2", "e4")], c.e4) << c.name;
        EXPECT_EQ(list.scores[indexOfSquares(*t, "g1", "f3")], c.nf3) << c.name;
        EXPECT_EQ(list.scores[indexOfSquares(*t, "a2", "a3")], c.a3) << c.name;
        int hundredThousands = 0;
        for (int i = 0; i < t->stack.listEnd[1]; ++i) hundredThousands += list.scores[i] == 100000;
        EXPECT_EQ(hundredThousands, c.hash == foreign || c.hash == 0 ? 0 : 1) << c.name;
    }
}

TEST(Ordering, EnPassantIsOrderedAmongTheQuietMoves) {
    TestSearch t("4k3/8/8/3pP3/8/8/8/4K3 w");
    t.pos.epSquare = static_cast<uint8_t>(sq("d6"));
    generateAtRoot(*t, WHITE);
    const int ep = indexOfSquares(*t, "e5", "d6");
    ASSERT_GE(ep, 0);
    EXPECT_EQ(moveBy(t->stack.moveList.moves[ep]), 0);
    scoreMoves(*t, WHITE);
    t->hashMove[1] = 0;
    t->killerTable.clearKillers();
    orderMoves(*t, 1);
    EXPECT_EQ(t->stack.moveList.scores[ep], 2000);
}

// A quiet move's history in ordering: with the continuation history, a sixteenth of its
// butterfly entry plus its counter-move entry (after the opponent's last move) and its
// follow-up entry (after the mover's own move before that), never up to the killers; without
// a last move (after a null move) only the butterfly entry; switched off, an eighth of it.
TEST(Ordering, ContinuationHistoryOrdersQuietsBelowTheKillers) {
    // 1. e4 e5 was played at plies 1 and 2; white moves at ply 3.
    TestSearch t("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
    const Move e2e4 = makeMoveWord(sq("e2"), sq("e4"), PAWN, 0);
    const Move e7e5 = makeMoveWord(sq("e7"), sq("e5"), PAWN, 0);
    const Move g1f3 = makeMoveWord(sq("g1"), sq("f3"), KNIGHT, 0);
    const Move a2a3 = makeMoveWord(sq("a2"), sq("a3"), PAWN, 0);
    // Piece indices: white pawn 0, white knight 1, black pawn 6.
    int16_t& counter = t->historyTable.continuation[6][sq("e5")][1][sq("f3")];
    int16_t& followUp = t->historyTable.continuation[0][sq("e4")][1][sq("f3")];
    int32_t& butterfly = t->historyTable.quiet[0][sq("g1")][sq("f3")];
    constexpr int L = HISTORY_LIMIT;
    const struct {
        const char* name;
        bool on;
        Move last;  // the move at ply 2, 0 for a null move
        int butterfly, counter, followUp;
        int score;  // Nf3's, the killer a3 scoring 5000
    } cases[] = {
        {"no history", true, e7e5, 0, 0, 0, 2000},
        {"counter-move entry", true, e7e5, 0, L, 0, 3024},
        {"follow-up malus", true, e7e5, 0, 0, -L, 976},
        {"the three summed", true, e7e5, 8000, -4000, 1600, 2350},
        {"all three full: held below the killer", true, e7e5, L, L, L, 4999},
        {"after a null move: butterfly only", true, 0, 1600, L, L, 2100},
        {"switched off: an eighth of the butterfly entry", false, e7e5, 1600, L, L, 2200},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(setStyleField(t.shared.style, "continuationHistory", c.on));
        butterfly = c.butterfly;
        counter = static_cast<int16_t>(c.counter);
        followUp = static_cast<int16_t>(c.followUp);
        t->currentMove[1] = e2e4;
        t->currentMove[2] = c.last;
        t->plySide[3] = WHITE;
        MoveList& list = t->stack.moveList;
        list.start = list.count = 0;
        t->stack.listEnd[2] = 0;
        generateMoves(t.pos, WHITE, 0, list);
        generateMoves(t.pos, WHITE, 1, list);
        t->stack.listEnd[3] = list.count;
        scoreMoves(*t, WHITE);
        t->hashMove[3] = 0;
        t->killerTable.killerMove[3][0] = 0;
        t->killerTable.killerMove[3][1] = a2a3;
        orderMoves(*t, 3);
        EXPECT_EQ(list.scores[list.indexOf(g1f3)], c.score) << c.name;
        EXPECT_EQ(list.scores[list.indexOf(a2a3)], 5000) << c.name;
    }
}

// The lazy picking works exchanges and quiet scores out, and generates the non-captures, only
// when it needs them, yet hands every move out once, in the order of the full scores (equal
// scores in any order), the hash move first (a quiet one put in front of the captures), and
// every exchange it did work out equal to the full one.
TEST(Ordering, LazyPickingKeepsTheFullOrder) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w",
        "3rk3/8/8/3p4/8/8/3R4/3RK3 w",
        "4k3/1b6/8/3p4/4P3/5B2/8/4K3 w",
    };
    enum { NO_HASH_MOVE, QUIET_HASH_MOVE, CAPTURE_HASH_MOVE };
    for (const char* fen : fens)
        for (const int hashKind : {NO_HASH_MOVE, QUIET_HASH_MOVE, CAPTURE_HASH_MOVE})
            for (const bool allMoves : {false, true}) {
                const std::string name = std::string(fen) + " hash " + std::to_string(hashKind) +
                                         (allMoves ? " all" : " staged");
                TestSearch t(fen);
                const Side side = t.pos.sideToMove;
                generateAtRoot(*t, side);
                MoveList& list = t->stack.moveList;
                const int n = t->stack.listEnd[1];
                std::vector<Move> quiets, captures;
                for (int i = 0; i < n; ++i)
                    (moveBy(list.moves[i]) == 0 ? quiets : captures).push_back(list.moves[i]);
                ASSERT_GE(quiets.size(), 3u) << name;
                ASSERT_GE(captures.size(), 1u) << name;
                const Move hash = hashKind == QUIET_HASH_MOVE     ? quiets[2]
                                  : hashKind == CAPTURE_HASH_MOVE ? captures.back()
                                                                  : 0;
                t->hashMove[1] = hash;
                t->killerTable.killerMove[1][0] = hashKind != NO_HASH_MOVE ? quiets[0] : 0;
                t->killerTable.killerMove[1][1] = hashKind != NO_HASH_MOVE ? quiets[1] : 0;

                scoreMoves(*t, side);
                orderMoves(*t, 1);
                std::map<Move, std::pair<int, int>> full;  // move: its score and exchange
                for (int i = 0; i < n; ++i)
                    full[list.moves[i]] = {list.scores[i], list.exchanges[i]};

                t->stack.listEnd[0] = 0;
                t->stack.checkCount[1] = 0;
                orderMovesLazily(*t, side, 1, allMoves);
                t->stack.pickIndex[1] = 0;
                std::vector<Move> picked;
                int last = 100000;
                while (pickMove(*t, 1, side)) {
                    const int i = t->stack.pickIndex[1];
                    const Move m = list.moves[i];
                    picked.push_back(m);
                    ASSERT_EQ(full.count(m), 1u) << name;
                    EXPECT_LE(full[m].first, last) << name << " " << i;
                    last = full[m].first;
                    if (list.exchanges[i] != UNKNOWN_EXCHANGE) {
                        EXPECT_EQ(list.exchanges[i], full[m].second) << name << " " << i;
                    }
                    t->stack.pickIndex[1] = i + 1;
                }
                EXPECT_EQ(static_cast<int>(picked.size()), n) << name;
                EXPECT_EQ(std::set<Move>(picked.begin(), picked.end()).size(), picked.size())
                    << name;
                if (hash != 0) {
                    EXPECT_EQ(picked[0], hash) << name;
                }
            }
}

}  // namespace
