// Chess960: the perft table checked against another program, the start positions by
// number, X-FEN and Shredder-FEN set-up and writing, which castles are legal, and make,
// take-back and signature of every move in positions with castles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "movegen/movegen.h"
#include "perft_support.h"
#include "support.h"
#include "tools/tools.h"

namespace {

std::string perft960File() {
    return referenceFile("perft-960.epd");
}

std::unique_ptr<Position> chess960Board(const std::string& fen) {
    auto b = newBoard();
    char fault[FEN_FAULT_SIZE] = "";
    EXPECT_TRUE(setupFromFen(*b, fen.c_str(), FEN_STRICT | FEN_CHESS960, fault))
        << fen << ": " << fault;
    return b;
}

std::string fenOf(const Position& b) {
    char text[FEN_TEXT_SIZE];
    writeFen(b, text);
    return text;
}

void checkCounts(uint64_t limit, int minimumDepth) {
    const std::vector<PerftCase> cases = readPerftCases(perft960File());
    ASSERT_FALSE(cases.empty());
    for (const PerftCase& c : cases) {
        auto b = chess960Board(c.fen + " " + c.castling + " - 0 1");
        int deepest = 0;
        for (size_t d = 1; d <= c.counts.size() && c.counts[d - 1] <= limit; ++d) {
            EXPECT_EQ(perft(*b, static_cast<int>(d), b->sideToMove), c.counts[d - 1])
                << c.id << " depth " << d;
            deepest = static_cast<int>(d);
        }
        EXPECT_GE(deepest, minimumDepth) << c.id;
    }
}

TEST(Chess960, PerftTableAtShallowDepths) {
    checkCounts(QUICK_LEAVES, 3);
}

TEST(DeepChess960, PerftTableBelowOneBillionLeaves) {
    checkCounts(DEEP_LEAVES, 5);
}

// The table's start positions are named by number; 518 is the standard one.
TEST(Chess960, StartPositionsByNumber) {
    int seen = 0;
    for (const PerftCase& c : readPerftCases(perft960File())) {
        const std::string prefix = "960.start.";
        if (c.id.compare(0, prefix.size(), prefix) != 0) continue;
        char fen[FEN_TEXT_SIZE];
        chess960StartFen(std::stoi(c.id.substr(prefix.size())), fen);
        EXPECT_EQ(std::string(fen), c.fen + " KQkq - 0 1") << c.id;
        ++seen;
    }
    EXPECT_GT(seen, 0);
    char fen[FEN_TEXT_SIZE];
    chess960StartFen(518, fen);
    EXPECT_EQ(std::string(fen), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}

// The referee's own board, which shares no code with the engine, counts the table's leaves
// as well (its moves are text: the shallow depths).
uint64_t refereePerft(const RulesBoard& board, int depth) {
    if (depth == 0) return 1;
    uint64_t leaves = 0;
    for (const std::string& m : board.legalMoves()) {
        RulesBoard next = board;
        next.play(m);
        leaves += refereePerft(next, depth - 1);
    }
    return leaves;
}

TEST(Chess960, RefereeBoardAgreesWithTheTable) {
    for (const PerftCase& c : readPerftCases(perft960File())) {
        RulesBoard board;
        ASSERT_TRUE(board.setFen(c.fen + " " + c.castling + " - 0 1", true)) << c.id;
        for (size_t d = 1; d <= c.counts.size() && c.counts[d - 1] <= 20000; ++d)
            EXPECT_EQ(refereePerft(board, static_cast<int>(d)), c.counts[d - 1])
                << c.id << " depth " << d;
    }
}

// Each castling field read in a Chess960 game and written back as X-FEN: K and Q where the
// outermost rook is meant, the file otherwise. The written text reads back as the same
// position.
TEST(Chess960, CastlingFieldsReadAndWritten) {
    struct Case {
        const char* placement;
        const char* read;
        const char* written;
    };
    const Case cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", "HAha", "KQkq"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", "KQkq", "KQkq"},
        {"bqnnrkrb/pppppppp/8/8/8/8/PPPPPPPP/BQNNRKRB w", "GEge", "KQkq"},
        // Two rooks on the king's side: the inner one needs its file, the outer one is K.
        {"k7/8/8/8/8/8/8/4K1RR w", "G", "G"},
        {"k7/8/8/8/8/8/8/4K1RR w", "H", "K"},
        {"k7/8/8/8/8/8/8/4K1RR w", "K", "K"},
        {"1r2k1rr/ppppppp1/8/8/8/8/1PPPPPPP/RR2K1R1 w", "Bkq", "Bkq"},
        {"1r2k1rr/ppppppp1/8/8/8/8/1PPPPPPP/RR2K1R1 w", "AGbh", "KQkq"},
        {"1r4kr/8/8/8/8/8/8/1R4KR b", "BHbh", "KQkq"},
        {"1r4kr/8/8/8/8/8/8/1R4KR b", "-", "-"},
    };
    for (const Case& c : cases) {
        const std::string fen = std::string(c.placement) + " " + c.read + " - 0 1";
        auto b = chess960Board(fen);
        const std::string written = fenOf(*b);
        EXPECT_EQ(written, std::string(c.placement) + " " + c.written + " - 0 1") << fen;
        auto again = chess960Board(written);
        EXPECT_TRUE(samePosition(*b, *again)) << written;
    }
}

// Rights whose king and rook are not there: the strict reading refuses them, the lenient
// one drops them. A FEN without a castling field gets the outermost rooks' rights.
TEST(Chess960, ImpossibleRights) {
    struct Case {
        const char* fen;
        const char* lenientRights;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w K - 0 1", "-"},       // no rook
        {"4k3/8/8/8/8/8/8/R3K3 w KQ - 0 1", "Q"},     // no king-side rook
        {"4k3/8/8/8/8/8/8/R3K2R w E - 0 1", "-"},     // the king's own file
        {"4k3/8/8/8/8/8/8/R3K2R w C - 0 1", "-"},     // an empty file
        {"4k3/8/8/8/8/8/4K3/R6R w KQ - 0 1", "-"},    // the king off its first rank
        {"4k3/8/8/8/8/8/8/R3K2R w KH - 0 1", "K"},    // one right named twice
        {"r3k3/8/8/8/8/8/8/4K2R w Kkq - 0 1", "Kq"},  // black lacks a king-side rook
    };
    for (const Case& c : cases) {
        auto b = newBoard();
        char fault[FEN_FAULT_SIZE] = "";
        EXPECT_FALSE(setupFromFen(*b, c.fen, FEN_STRICT | FEN_CHESS960, fault)) << c.fen;
        EXPECT_NE(std::string(fault), "") << c.fen;
        ASSERT_TRUE(setupFromFen(*b, c.fen, FEN_CHESS960)) << c.fen;
        std::istringstream fields(fenOf(*b));
        std::string placement, side, rights;
        fields >> placement >> side >> rights;
        EXPECT_EQ(rights, c.lenientRights) << c.fen;
    }
    auto b = newBoard();
    ASSERT_TRUE(setupFromFen(*b, "1r4kr/8/8/8/8/8/8/R3K2R w", FEN_STRICT | FEN_CHESS960));
    EXPECT_EQ(fenOf(*b), "1r4kr/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
}

// Whether each castle, written as the king taking its own rook, is legal.
TEST(Chess960, CastlingLegality) {
    struct Case {
        const char* fen;
        const char* move;
        bool legal;
        const char* after;  // the placement's first rank after it, when legal
    };
    const Case cases[] = {
        // The king already on g1 castles short: only the rook moves.
        {"r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w KQkq - 0 1", "g1h1", true, "R4RK1"},
        {"r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w KQkq - 0 1", "g1a1", true, "2KR3R"},
        // King and rook swap squares.
        {"2r2kr1/pppppppp/8/8/8/8/PPPPPPPP/2R2KR1 w KQkq - 0 1", "f1g1", true, "2R2RK1"},
        {"2rk3r/pppppppp/8/8/8/8/PPPPPPPP/2RK3R w KQkq - 0 1", "d1c1", true, "2KR3R"},
        // The rook on f1 stays for the short castle; g1 must be free.
        {"r3kr2/pppppppp/8/8/8/8/PPPPPPPP/R3KR2 w KQkq - 0 1", "e1f1", true, "R4RK1"},
        {"r3kr2/pppppppp/8/8/8/8/PPPPPPPP/R3KRN1 w KQkq - 0 1", "e1f1", false, nullptr},
        // The king on b1 castles both ways.
        {"rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w KQkq - 0 1", "b1a1", true, "2KR3R"},
        {"rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R w KQkq - 0 1", "b1h1", true, "R4RK1"},
        // The right of the inner rook of two: the king lands on its square. With the outer
        // rook's right the inner one stands on the king's target.
        {"k7/8/8/8/8/8/8/4K1RR w G - 0 1", "e1g1", true, "5RKR"},
        {"k7/8/8/8/8/8/8/4K1RR w H - 0 1", "e1h1", false, nullptr},
        // The other rook stands on the castling rook's target.
        {"qrkrnbbn/pppppppp/8/8/8/8/PPPPPPPP/QRKRNBBN w KQkq - 0 1", "c1b1", false, nullptr},
        // An attacked square on the king's way (its target too) forbids the castle, one only
        // the rook crosses or the rook's own square does not; nor does the king castle out of
        // check or without the right.
        {"k3r3/8/8/8/8/8/8/1K5R w K - 0 1", "b1h1", false, nullptr},
        {"2r4k/8/8/8/8/8/8/R4K2 w Q - 0 1", "f1a1", false, nullptr},
        {"1r5k/8/8/8/8/8/8/R4K2 w Q - 0 1", "f1a1", true, "2KR4"},
        {"r6k/8/8/8/8/8/8/R4K2 w Q - 0 1", "f1a1", true, "2KR4"},
        {"5r1k/8/8/8/8/8/8/R4K2 w Q - 0 1", "f1a1", false, nullptr},
        {"7k/8/8/8/8/8/8/R4K2 w - - 0 1", "f1a1", false, nullptr},
        // The castling rook shields the king's target along the rank: after the castle the
        // queen on a1 would give check.
        {"4k3/8/8/8/8/8/8/qR2K3 w Q - 0 1", "e1b1", false, nullptr},
        {"4k3/8/8/8/8/8/8/qRK5 w Q - 0 1", "c1b1", false, nullptr},
        {"q3k3/8/8/8/8/8/8/1R2K3 w Q - 0 1", "e1b1", true, "2KR4"},
    };
    for (const Case& c : cases) {
        auto b = chess960Board(c.fen);
        const std::string text = c.move;
        const int from = (text[0] - 'a') + 8 * (text[1] - '1');
        const int to = (text[2] - 'a') + 8 * (text[3] - '1');
        const Move m = buildMove(*b, from, to, b->sideToMove);
        ASSERT_TRUE(isChess960Castle(m)) << c.fen << " " << c.move;
        LegalMoves legal;
        generateLegalMoves(*b, b->sideToMove, legal);
        EXPECT_EQ(legal.contains(m), c.legal) << c.fen << " " << c.move;
        EXPECT_EQ(validateMove(*b, m, b->sideToMove), c.legal) << c.fen << " " << c.move;
        if (!c.legal) continue;
        makeMove(*b, unscored, m);
        const std::string fen = fenOf(*b);
        EXPECT_EQ(fen.substr(fen.rfind('/', fen.find(' ')) + 1,
                             fen.find(' ') - fen.rfind('/', fen.find(' ')) - 1),
                  c.after)
            << c.fen << " " << c.move;
        EXPECT_EQ(positionFault(*b, 0), nullptr) << c.fen;
    }
}

// Standard castles stay standard: e1g1 in a standard game, the king taking its rook in a
// Chess960 game on the same board, and neither word in the other game.
TEST(Chess960, CastleWordsFollowTheGame) {
    const char* fen = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
    auto standard = newBoard(fen);
    auto chess960 = chess960Board(fen);
    const Move twoSteps = makeMoveWord(E1, G1, KING, 0);
    const Move takesRook = chess960CastleWord(E1, H1);
    EXPECT_EQ(castleMove(*standard, WHITE, false), twoSteps);
    EXPECT_EQ(castleMove(*chess960, WHITE, false), takesRook);
    EXPECT_EQ(buildMove(*chess960, E1, H1, WHITE), takesRook);
    EXPECT_EQ(buildMove(*standard, E1, H1, WHITE), 0u);
    EXPECT_TRUE(validateMove(*standard, twoSteps, WHITE));
    EXPECT_FALSE(validateMove(*standard, takesRook, WHITE));
    EXPECT_TRUE(validateMove(*chess960, takesRook, WHITE));
    EXPECT_FALSE(validateMove(*chess960, twoSteps, WHITE));
    char san[SAN_TEXT_SIZE];
    EXPECT_TRUE(sanText(*chess960, WHITE, takesRook, san));
    EXPECT_STREQ(san, "O-O");
    EXPECT_TRUE(sanText(*chess960, WHITE, chess960CastleWord(E1, A1), san));
    EXPECT_STREQ(san, "O-O-O");
    char text[COORDINATE_TEXT_SIZE];
    coordinateText(takesRook, text);
    EXPECT_STREQ(text, "e1h1");
}

// The rights after a move: the king's move takes both, a castling rook's move or capture
// takes its own; another rook's move none.
TEST(Chess960, RightsLost) {
    struct Case {
        const char* fen;
        const char* move;
        const char* rights;
    };
    const Case cases[] = {
        {"1r2k1rr/ppppppp1/8/8/8/8/1PPPPPPP/RR2K1R1 w Bkq - 0 1", "e1d1", "kq"},
        {"1r2k1rr/ppppppp1/8/8/8/8/1PPPPPPP/RR2K1R1 w Bkq - 0 1", "b1c1", "kq"},
        {"1r2k1rr/ppppppp1/8/8/8/8/1PPPPPPP/RR2K1R1 w Bkq - 0 1", "a1a2", "Qkq"},
        {"r3k2r/8/8/8/8/8/8/R3K1R1 b KQkq - 0 1", "a8a1", "Kk"},
        {"k7/8/8/8/8/8/8/4K1RR w G - 0 1", "h1h5", "K"},
        {"k7/8/8/8/8/8/8/4K1RR w G - 0 1", "g1g5", "-"},
    };
    for (const Case& c : cases) {
        auto b = chess960Board(c.fen);
        const std::string text = c.move;
        const Move m = buildMove(*b, (text[0] - 'a') + 8 * (text[1] - '1'),
                                 (text[2] - 'a') + 8 * (text[3] - '1'), b->sideToMove);
        ASSERT_TRUE(validateMove(*b, m, b->sideToMove)) << c.fen << " " << c.move;
        makeMove(*b, unscored, m);
        b->sideToMove = static_cast<Side>(-b->sideToMove);
        std::istringstream fields(fenOf(*b));
        std::string placement, side, rights;
        fields >> placement >> side >> rights;
        EXPECT_EQ(rights, c.rights) << c.fen << " " << c.move;
    }
}

// Every move of every position of the table: its signature (signatureAfter and
// hashAfterMove) is the one computed from scratch after it, the position is consistent,
// and the snapshot and take-back give the position back.
TEST(Chess960, MakeTakeBackAndSignature) {
    for (const PerftCase& c : readPerftCases(perft960File())) {
        auto b = chess960Board(c.fen + " " + c.castling + " - 0 1");
        buildEvalTable(*b, testEvaluator());
        const Position before = *b;
        auto fresh = std::make_unique<Evaluator>();
        LegalMoves first;
        generateLegalMoves(*b, b->sideToMove, first);
        for (int i = 0; i < first.count; ++i) {
            const Side side = b->sideToMove;
            const Move m = first.moves[i];
            const uint64_t expected = side == WHITE ? signatureAfter<WHITE>(*b, b->hashKey, m)
                                                    : signatureAfter<BLACK>(*b, b->hashKey, m);
            Position hashed = *b;
            hashAfterMove(hashed, m);
            StateSnapshot snapshot(*b);
            snapshot.save();
            makeMove(*b, testEvaluator().table, m);
            EXPECT_EQ(b->hashKey, expected) << c.id << " move " << i;
            EXPECT_EQ(hashed.hashKey, expected) << c.id << " move " << i;
            EXPECT_EQ(b->hashKey, computeHashKey(*b, static_cast<Side>(-side))) << c.id;
            EXPECT_EQ(positionFault(*b, 0), nullptr) << c.id << " move " << i;
            Position scored = *b;
            buildEvalTable(scored, *fresh);
            EXPECT_EQ(b->score, scored.score) << c.id << " move " << i;
            snapshot.restore();
            unmakeMove(*b, m);
            EXPECT_TRUE(samePosition(*b, before)) << c.id << " move " << i;
        }
    }
}

}  // namespace
