// The position record, set-up from FEN and EPD, the signature and the diagram.
#include <gtest/gtest.h>

#include <string>

#include "movegen/movegen.h"
#include "support.h"

namespace {

Bitboard squares(std::initializer_list<int> list) {
    Bitboard b = 0;
    for (int s : list) b |= squareBit(s);
    return b;
}

std::string setupOutput(Position& b, const char* fen) {
    testing::internal::CaptureStdout();
    setupFromFen(b, fen);
    return testing::internal::GetCapturedStdout();
}

// Every derived field agrees with the piece bitboards (whatever text produced them), and the
// score is the material balance.
void expectConsistent(const Position& b, const std::string& where) {
    EXPECT_STREQ(positionFault(b, b.sideToMove), nullptr) << where;
    EXPECT_EQ(b.score, materialBalance(b)) << where;
}

std::string diagram(const Position& b) {
    testing::internal::CaptureStdout();
    displayBoard(b);
    return testing::internal::GetCapturedStdout();
}

const char* const START_DIAGRAM =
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

}  // namespace

TEST(BoardRecord, FreshPositionIsTheStartPosition) {
    auto b = newBoard();
    EXPECT_EQ(b->sideToMove, WHITE);
    EXPECT_EQ(b->castleFlags, 15);
    EXPECT_EQ(b->epSquare, 0);
    EXPECT_EQ(b->kingSquare[0], 4);
    EXPECT_EQ(b->kingSquare[1], 60);
    EXPECT_EQ(b->score, 0);
    EXPECT_EQ(b->whitePieces, 0xFFFFull);
    EXPECT_EQ(b->blackPieces, 0xFFFFull << 48);
    // The long diagonal a1..h8 is bits 28-35: a1, b2 occupied, c3..f6 empty, g7, h8 occupied.
    EXPECT_EQ((b->occupiedDiagA1H8 >> 28) & 255, 0b11000011u);
    EXPECT_EQ(diagram(*b), START_DIAGRAM);
    expectConsistent(*b, "start");
    // A copy is a position of its own.
    Position copy = *b;
    EXPECT_TRUE(samePosition(copy, *b));
    copy.castleFlags = 0;
    EXPECT_FALSE(samePosition(copy, *b));
    EXPECT_EQ(b->castleFlags, 15);
}

TEST(BoardRecord, FreshSearchHasEmptyTables) {
    auto s = newSearchThread();
    SearchThread& t = s->t;
    EXPECT_EQ(t.pvLength[0], 0);
    EXPECT_EQ(t.stack.moveList.count, 0);
    const HashTable& table = s->shared.hashTable;
    ASSERT_EQ(table.bucketCount(), static_cast<uint64_t>(HASH_BUCKETS));
    for (uint64_t i = 0; i < table.bucketCount(); ++i)
        for (const HashSlot& slot : table.buckets[i]) ASSERT_EQ(readSlot(slot).packed, 3u);
    // A bucket never straddles a cache line: the table starts on one.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table.buckets) % 64, 0u);
    for (int p = 0; p < KILLER_PLIES; ++p)
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(t.killerTable.killerMove[p][i], 0u);
            EXPECT_EQ(t.killerTable.killerCount[p][i], 0);
        }
}

// One field put wrong at a time, on the start position: the check names it.
TEST(BoardRecord, PositionFaultNamesTheFieldThatDisagrees) {
    const struct {
        void (*spoil)(Position&);
        Side keySide;
        const char* fault;
    } cases[] = {
        {[](Position&) {}, WHITE, nullptr},
        {[](Position&) {}, 0, nullptr},
        {[](Position&) {}, BLACK, "hashKey differs from the placement"},
        {[](Position& b) { b.pieceBB[KNIGHT - 1] |= squareBit(8); }, WHITE,
         "a square holds two pieces"},
        {[](Position& b) { b.whitePieces ^= squareBit(20); }, WHITE,
         "whitePieces differs from the white piece sets"},
        {[](Position& b) { b.blackPieces ^= squareBit(20); }, WHITE,
         "blackPieces differs from the black piece sets"},
        {[](Position& b) { b.occupied ^= squareBit(20); }, WHITE,
         "occupied differs from the piece sets"},
        {[](Position& b) { b.occupiedFileMajor ^= squareBit(fileMajorIndex[20]); }, WHITE,
         "occupiedFileMajor differs from occupied"},
        {[](Position& b) { b.occupiedDiagA1H8 ^= squareBit(diagA1H8Index[20]); }, WHITE,
         "occupiedDiagA1H8 differs from occupied"},
        {[](Position& b) { b.occupiedDiagA8H1 ^= squareBit(diagA8H1Index[20]); }, WHITE,
         "occupiedDiagA8H1 differs from occupied"},
        {[](Position& b) { b.kingSquare[1] = 59; }, WHITE, "kingSquare differs from the king set"},
        {[](Position& b) { b.kingSquare[0] = NO_KING; }, WHITE,
         "kingSquare differs from the king set"},
        {[](Position& b) { b.hashKey ^= 1; }, 0, "hashKey differs from the placement"},
        {[](Position& b) { b.epSquare = 20; }, WHITE, nullptr},
        {[](Position& b) { b.epSquare = 28; }, WHITE, "epSquare off ranks 3 and 6"},
        {[](Position& b) { b.castleFlags = 16; }, WHITE, "castleFlags has bits above 3"},
    };
    auto b = newBoard();
    for (const auto& c : cases) {
        setupStartPosition(*b);
        c.spoil(*b);
        EXPECT_STREQ(positionFault(*b, c.keySide), c.fault);
    }
}

TEST(BoardRecord, SquareOrderMapsArePermutationsWithContiguousLines) {
    const uint8_t* maps[4] = {fileMajorIndex, diagA1H8Index, diagA8H1Index, squareOrder};
    for (const uint8_t* map : maps) {
        Bitboard image = 0;
        for (int s = 0; s < 64; ++s) image |= squareBit(map[s]);
        EXPECT_EQ(image, ~Bitboard(0));
    }
    for (int s = 0; s < 64; ++s) {
        const int f = fileOf(s), r = rankOf(s);
        EXPECT_EQ(fileMajorIndex[s], 8 * (7 - f) + r) << s;
        EXPECT_EQ(squareOrder[s], 8 * (7 - s / 8) + s % 8) << s;
        // Up a file, up an a1-h8 diagonal and right along an a8-h1 diagonal: the next bit.
        if (f < 7 && r < 7) {
            EXPECT_EQ(diagA1H8Index[s + 9], diagA1H8Index[s] + 1) << s;
        }
        if (f < 7 && r > 0) {
            EXPECT_EQ(diagA8H1Index[s - 7], diagA8H1Index[s] + 1) << s;
        }
    }
    EXPECT_EQ(diagA1H8Index[A8], 0);
    EXPECT_EQ(diagA1H8Index[A1], 28);
    EXPECT_EQ(diagA1H8Index[H1], 63);
    EXPECT_EQ(diagA8H1Index[H8], 0);
    EXPECT_EQ(diagA8H1Index[A8], 28);
    EXPECT_EQ(diagA8H1Index[A1], 63);
    EXPECT_EQ(rotateOccupancy(squares({A1, 27, H8}), diagA1H8Index), squares({28, 31, 35}));
}

TEST(BoardRecord, PieceQueriesAndMoveWord) {
    auto b = newBoard();
    EXPECT_EQ(b->pieceCodeAt(59), 11);  // d8: black queen
    EXPECT_EQ(b->pieceTypeAt(59), QUEEN);
    EXPECT_EQ(b->pieceCodeAt(4), 6);
    EXPECT_EQ(b->pieceTypeAt(60), KING);
    EXPECT_EQ(b->pieceCodeAt(27), 0);
    EXPECT_EQ(b->pieceTypeAt(27), 0);
    EXPECT_EQ(makeMoveWord(12, 28, PAWN, 0), 5900u);
    const Move promo = makeMoveWord(54, 63, PAWN, ROOK, QUEEN);
    EXPECT_EQ(promo, 54u | 63u << 6 | 1u << 12 | 4u << 15 | 5u << 18);
    EXPECT_EQ(moveX(promo), 54);
    EXPECT_EQ(moveY(promo), 63);
    EXPECT_EQ(moveBx(promo), PAWN);
    EXPECT_EQ(moveBy(promo), ROOK);
    EXPECT_EQ(movePromotion(promo), QUEEN);
}

struct FenCase {
    const char* fen;
    int castle;
    Side side;
    int whiteKing, blackKing;
    int score;
};

TEST(FenSetup, RightsSideKingsAndMaterial) {
    const FenCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 15, WHITE, 4, 60, 0},
        // A right needs its rook and king at home, whatever the castling field names.
        {"r3k2r/8/8/8/8/8/8/4K2R w KQkq - 0 1", 1 | 4 | 8, WHITE, 4, 60, -500},
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", 0, WHITE, 4, 60, 0},
        {"r3k2r/8/8/8/8/8/8/R2K3R w KQkq - 0 1", 4 | 8, WHITE, 3, 60, 0},
        // Without a castling field the placement alone decides.
        {"1r2k1r1/8/8/8/8/8/8/R3K2R b", 1 | 2, BLACK, 4, 60, 0},
        // Black to move only after one space and "b".
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 15, BLACK, 4, 60, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR  b", 15, WHITE, 4, 60, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR B", 15, WHITE, 4, 60, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR\tb", 15, WHITE, 4, 60, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b", 15, BLACK, 4, 60, 0},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w", 15, WHITE, 4, 60, -900},
        {"8/8/8/8/8/8/8/8 w", 0, WHITE, NO_KING, NO_KING, 0},
        {"8/8/8/3k4/8/8/8/8 b", 0, BLACK, NO_KING, 35, 0},
        {"4k3/8/8/8/8/8/8/4K3 w", 0, WHITE, 4, 60, 0},
        {"4k3/pppppppp/8/8/8/8/NBRQ4/4K3 w", 0, WHITE, 4, 60, 300 + 300 + 500 + 900 - 800},
    };
    auto b = newBoard();
    for (const FenCase& c : cases) {
        EXPECT_EQ(setupOutput(*b, c.fen), "") << c.fen;
        EXPECT_EQ(b->castleFlags, c.castle) << c.fen;
        EXPECT_EQ(b->sideToMove, c.side) << c.fen;
        EXPECT_EQ(b->kingSquare[0], c.whiteKing) << c.fen;
        EXPECT_EQ(b->kingSquare[1], c.blackKing) << c.fen;
        EXPECT_EQ(b->score, c.score) << c.fen;
        expectConsistent(*b, c.fen);
    }
}

// The castling field narrows the rights the placement allows. A field that is not "-" or
// K, Q, k and q each at most once counts as no castling field: the placement decides, and
// the fields after it are not read (an EPD record whose operations follow the side).
TEST(FenSetup, CastlingFieldNarrowsThePlacementsRights) {
    const struct {
        const char* fields;
        int castle;
    } cases[] = {
        {"w KQkq -", 15},
        {"w Kq -", WHITE_KING_SIDE | BLACK_QUEEN_SIDE},
        {"b qK -", WHITE_KING_SIDE | BLACK_QUEEN_SIDE},
        {"w k", BLACK_KING_SIDE},
        {"b - - 0 9", 0},
        {"w", 15},
        {"w ", 15},
        {"w KQkx - 5 9", 15},
        {"w KKq -", 15},
        {"w KQkqK -", 15},
        {"w bm O-O; id \"castles\";", 15},
    };
    auto b = newBoard();
    for (const auto& c : cases) {
        const std::string fen = std::string("r3k2r/8/8/8/8/8/8/R3K2R ") + c.fields;
        EXPECT_EQ(setupOutput(*b, fen.c_str()), "") << fen;
        EXPECT_EQ(b->castleFlags, c.castle) << fen;
        EXPECT_EQ(b->halfmoveClock, 0) << fen;
        expectConsistent(*b, fen);
    }
    // With no rights given, neither king may castle.
    for (const char* fen : {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 9", "r3k2r/8/8/8/8/8/8/R3K2R b - -"}) {
        setupOutput(*b, fen);
        LegalMoves legal;
        generateLegalMoves(*b, b->sideToMove, legal);
        const int king = b->sideToMove == WHITE ? E1 : E8;
        for (int to : {king - 2, king + 2})
            EXPECT_FALSE(legal.contains(makeMoveWord(king, to, KING, 0))) << fen << " " << to;
    }
}

// An en-passant square is kept only when a capture onto it is possible: the pawn that
// stepped twice in front of it, the square and the one behind it empty, a pawn beside that
// takes without leaving its king attacked. A malformed field ends the reading there.
TEST(FenSetup, EnPassantOnlyWhereACaptureIsPossible) {
    const struct {
        const char* fen;
        const char* ep;  // "" for none
        const char* why;
    } cases[] = {
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6", "d6", "white takes"},
        {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3", "d3", "black takes"},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3", "e3", "black takes, other file"},
        {"4k3/8/8/2PpP3/8/8/8/4K3 w - d6", "d6", "two pawns may take"},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3", "", "no pawn beside"},
        {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR w KQkq d3", "", "rank of the other side"},
        {"4k3/8/8/4P3/8/8/8/4K3 w - d6", "", "no pawn stepped twice"},
        {"4k3/8/8/3PP3/8/8/8/4K3 w - d6", "", "own pawn in front"},
        {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6", "", "square occupied"},
        {"4k3/3n4/8/3pP3/8/8/8/4K3 w - d6", "", "square behind occupied"},
        {"4k2b/8/8/3pP3/8/2K5/8/8 w - d6", "", "taker pinned on a diagonal"},
        {"4k2b/8/8/2PpP3/8/2K5/8/8 w - d6", "d6", "one taker pinned, one free"},
        {"8/8/8/K2pP2r/8/8/8/4k3 w - d6", "", "both pawns leave the king's rank"},
        {"8/8/8/K2pP3/8/8/8/4k3 w - d6", "d6", "the same rank without the rook"},
        {"8/8/8/8/k2pP2R/8/8/4K3 b - e3", "", "black's king on the rank"},
        {"4k3/8/8/3pP3/8/5n2/8/4K3 w - d6", "", "king in check from a knight"},
        {"4k3/8/8/3pP3/4K3/8/8/8 w - d6", "d6", "taking removes the checking pawn"},
        {"4k3/8/8/3pPp2/4K3/8/8/8 w - d6", "", "another pawn checks too"},
        {"8/8/8/2k5/1P1pP3/8/8/4K3 b - e3", "", "black's king in check from a pawn"},
        {"4k3/8/8/3pP3/8/8/8/8 w - d6", "d6", "no king to expose"},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6x 7 9", "", "malformed"},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq i6", "", "off the board"},
    };
    auto b = newBoard();
    for (const auto& c : cases) {
        EXPECT_EQ(setupOutput(*b, c.fen), "") << c.fen;
        EXPECT_EQ(b->epSquare, *c.ep ? (c.ep[0] - 'a') + 8 * (c.ep[1] - '1') : 0) << c.why;
        expectConsistent(*b, c.fen);
    }
    // A malformed en-passant field keeps the castling field before it and stops the
    // reading: the counters after it are not taken.
    setupOutput(*b, "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKR2 w KQkq d6x 7 9");
    EXPECT_EQ(b->castleFlags, WHITE_QUEEN_SIDE | BLACK_KING_SIDE | BLACK_QUEEN_SIDE);
    EXPECT_EQ(b->halfmoveClock, 0);
    EXPECT_EQ(b->fullmoveNumber, 1);
}

// Only numbers are counters: an EPD record's operations, with or without the two counters
// before them, leave the defaults or give the counters.
TEST(FenSetup, HalfMoveClockAndMoveNumber) {
    const struct {
        const char* fields;
        int clock, move;
    } cases[] = {
        {"w - - 17 42", 17, 42},
        {"w - -", 0, 1},
        {"w", 0, 1},
        {"w - - 5", 5, 1},
        {"b - - 0 0", 0, 1},
        {"w - - 99999999999 3", 65535, 3},
        {"w - - 12 x", 12, 1},
        {"w - - x5 7", 0, 1},
        {"w - - bm Qg6; id \"WAC.001\";", 0, 1},
        {"b - - 3 12 bm Rxb2; id \"WAC.002\";", 3, 12},
        {"b - - 4 7\r", 4, 7},
        {"b\t-\t-\t4\t7", 4, 7},
    };
    auto b = newBoard();
    for (const auto& c : cases) {
        const std::string fen = std::string("4k3/8/8/8/8/8/8/4K3 ") + c.fields;
        EXPECT_EQ(setupOutput(*b, fen.c_str()), "") << fen;
        EXPECT_EQ(b->halfmoveClock, c.clock) << fen;
        EXPECT_EQ(b->fullmoveNumber, c.move) << fen;
    }
}

TEST(FenSetup, ShortRankShiftsEveryLaterRank) {
    auto b = newBoard();
    EXPECT_EQ(setupOutput(*b, "rnbqkbn/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w"),
              "Error in init7Error in init15Error in init23Error in init31Error in init39"
              "Error in init47Error in init55Error in init 63");
    // The shift moved the white king from e1 to d1 and left h1 empty; only the black
    // queen-side rook and king stayed home.
    EXPECT_EQ(b->pieceCodeAt(3), KING);
    EXPECT_EQ(b->pieceCodeAt(7), 0);
    EXPECT_EQ(b->castleFlags, BLACK_QUEEN_SIDE);
    expectConsistent(*b, "short rank");
}

// Malformed placements are reported and set-up goes on; nothing is read or written beyond
// the text or the tables (the sanitizer build checks this).
TEST(FenSetup, MalformedPlacementsStayInBounds) {
    const std::string queens64 =
        "QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/QQQQQQQQ/"
        "QQQQQQQQ/QQQQQQQQ w";
    const std::string queenRun(200, 'q');
    const std::string longText = std::string(5000, '/') + " b";
    const std::string bytes = "\x80\xff\x01rnbqkbnr\xfe/8/8/8/8/8/8/8";
    const struct {
        std::string fen;
        const char* output;
    } cases[] = {
        {"", "Error in init 0"},
        {" b", "Error in init 0"},
        // Squares beyond the 64th are never read.
        {"8/8/8/8/8/8/8/8/8/8/PPPP w", ""},
        {"9/8/8/8/8/8/8/8", "Error in init 56"},
        {"7777777777", "Error in init 70"},
        {"p6/8", "Error in init7Error in init 15"},
        {"0/0", "Error in init 0"},
        {"8/8/8/8/8/8/8/7", "Error in init 63"},
        {"8/8/8/8/8/8/8/78", "Error in init 71"},
        {"PPPPPPPP/8/8/8/8/8/8/pppppppp w", ""},
        {queens64, ""},
        {queenRun, ""},
        {longText, "Error in init 0"},
        {bytes, ""},
        {"8/8/8/8/8/8/8/8 ", ""},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR ", ""},
    };
    auto b = newBoard();
    for (const auto& c : cases) {
        EXPECT_EQ(setupOutput(*b, c.fen.c_str()), c.output) << c.fen;
        expectConsistent(*b, c.fen);
    }
    setupOutput(*b, queens64.c_str());
    EXPECT_EQ(b->pieceBB[QUEEN - 1], ~Bitboard(0));
    EXPECT_EQ(b->score, 64 * 900);
    setupOutput(*b, queenRun.c_str());
    EXPECT_EQ(b->pieceBB[QUEEN - 1 + BLACK_OFFSET], ~Bitboard(0));
    setupOutput(*b, "PPPPPPPP/8/8/8/8/8/8/pppppppp w");
    EXPECT_EQ(b->pieceBB[PAWN - 1], 0xFFull << 56);
    EXPECT_EQ(b->pieceBB[PAWN - 1 + BLACK_OFFSET], 0xFFull);
}

std::string fenOf(const Position& b) {
    char text[FEN_TEXT_SIZE];
    writeFen(b, text);
    return text;
}

// The strict reading sets up what it accepts as the lenient one reads the same fields, blanks
// of any kind and number between them.
TEST(StrictFen, AcceptsWhatTheEngineCanSearch) {
    const struct {
        const char* fen;
        const char* setUp;  // as writeFen gives it back
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w",
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
        // A right the placement does not allow is dropped, not refused.
        {"r3k2r/8/8/8/8/8/8/4K2R w KQkq - 3 20", "r3k2r/8/8/8/8/8/8/4K2R w Kkq - 3 20"},
        {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3",
         "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 3"},
        // A double step no pawn can answer leaves no en-passant square.
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
         "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"},
        {"  4k3/8/8/8/8/8/8/4K3\tb  -\t- 7 40\r\n", "4k3/8/8/8/8/8/8/4K3 b - - 7 40"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 0", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 999999999 9", "4k3/8/8/8/8/8/8/4K3 w - - 65535 9"},
        // A double check, and seven queens from promotions.
        {"4k3/8/8/8/8/3n4/8/r3K3 w", "4k3/8/8/8/8/3n4/8/r3K3 w - - 0 1"},
        {"4k3/8/8/8/8/8/8/QQQQKQQQ b", "4k3/8/8/8/8/8/8/QQQQKQQQ b - - 0 1"},
    };
    auto b = newBoard();
    for (const auto& c : cases) {
        char fault[FEN_FAULT_SIZE] = "";
        testing::internal::CaptureStdout();
        EXPECT_TRUE(setupFromFen(*b, c.fen, FEN_STRICT, fault)) << c.fen << ": " << fault;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.fen;
        EXPECT_EQ(fenOf(*b), c.setUp) << c.fen;
        expectConsistent(*b, c.fen);
    }
}

// The strict reading refuses a malformed FEN, or a position the engine cannot search, with
// its reason, and leaves the position as it was.
TEST(StrictFen, RefusesWithAReasonAndChangesNothing) {
    const std::string s = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR";
    const struct {
        std::string fen;
        std::string fault;
    } cases[] = {
        {"", "no position given"},
        {" \t ", "no position given"},
        {s, "placement and side to move are needed"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1 extra", "a FEN has at most six fields"},
        {"4k3/8/8/8/8/8/8/4K3 w - - bm Qg6;", "move counter \"bm\" is not a number"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w", "rank 1 has 7 squares"},
        {"rnbqkbn/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", "rank 8 has 7 squares"},
        {"rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w", "rank 7 has more than eight squares"},
        {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w",
         "unexpected character '9' in the placement"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w", "placement has 7 ranks"},
        {s + "/8 w", "placement has more than eight ranks"},
        {s + " x", "side to move \"x\" is neither w nor b"},
        {s + " W", "side to move \"W\" is neither w nor b"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQ1BNR w", "white has 0 kings"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKKNR w", "white has 2 kings"},
        {"P3k3/8/8/8/8/8/8/4K3 w", "a pawn stands on a8"},
        {"4k3/8/8/8/8/8/8/4K2p w", "a pawn stands on h1"},
        {"QQQQkQQQ/QQQQQQQQ/8/8/8/8/8/4K3 w", "white has more pieces than promotions can give"},
        {"4k3/pppppppp/nnn5/8/8/8/8/4K3 w", "black has more pieces than promotions can give"},
        {s + " w KX -", "bad castling field \"KX\""},
        {s + " w KK -", "bad castling field \"KK\""},
        {s + " w KQkqK -", "bad castling field \"KQkqK\""},
        {s + " w - e9", "en-passant field \"e9\" does not follow a double step"},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR w - e3",
         "en-passant field \"e3\" does not follow a double step"},
        {s + " b - e3", "en-passant field \"e3\" does not follow a double step"},
        {"4k3/8/3n4/3pP3/8/8/8/4K3 w - d6",
         "en-passant field \"d6\" does not follow a double step"},
        {"4k3/3n4/8/3pP3/8/8/8/4K3 w - d6",
         "en-passant field \"d6\" does not follow a double step"},
        {"4k3/8/8/8/8/8/8/4K3 w - - x 1", "move counter \"x\" is not a number"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1234567890", "move counter \"1234567890\" is not a number"},
        {"4k3/8/8/8/8/8/8/4K2r b", "white is in check with the other side to move"},
        {"4k3/8/8/8/8/3n1n2/8/r3K3 w", "white is in check from 3 pieces"},
        // A long field is cut short in the reason.
        {s + " w " + std::string(200, 'K'), "bad castling field \"" + std::string(20, 'K') + "\""},
    };
    const char* const before =
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/Pp2P3/2N2Q1p/1PPBBPPP/R3K2R b Kq a3 5 9";
    auto b = newBoard(before);
    const uint64_t key = b->hashKey;
    for (const auto& c : cases) {
        char fault[FEN_FAULT_SIZE] = "";
        testing::internal::CaptureStdout();
        EXPECT_FALSE(setupFromFen(*b, c.fen.c_str(), FEN_STRICT, fault)) << c.fen;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.fen;
        EXPECT_EQ(fault, c.fault) << c.fen;
        EXPECT_FALSE(setupFromFen(*b, c.fen.c_str(), FEN_STRICT)) << c.fen;
        EXPECT_EQ(fenOf(*b), before) << c.fen;
        EXPECT_EQ(b->hashKey, key) << c.fen;
    }
}

TEST(Signature, DefinitionAndSideKeys) {
    auto b = newBoard("8/8/8/8/8/8/8/8 w");
    uint64_t empty = 0;
    for (int s = 0; s < 64; ++s) empty ^= squareKeys[s][0];
    EXPECT_EQ(b->hashKey, empty ^ whiteToMoveKey);
    EXPECT_NE(b->hashKey, 0u);

    const uint64_t white = newBoard("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1")->hashKey;
    const uint64_t black = newBoard("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1")->hashKey;
    EXPECT_EQ(white ^ black, whiteToMoveKey ^ blackToMoveKey);
    // Each castling right has its key, and so has an en-passant square where a pawn can take:
    // positions that differ only in them are not the same position.
    EXPECT_EQ(newBoard("r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1")->hashKey, white ^ castlingKeys[15]);
    EXPECT_EQ(newBoard("r3k2r/8/8/8/8/8/8/R3K2R w Kq - 0 1")->hashKey,
              white ^ castlingKeys[WHITE_QUEEN_SIDE | BLACK_KING_SIDE]);
    const uint64_t withoutEp =
        newBoard("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 3")->hashKey;
    EXPECT_EQ(newBoard("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3")->hashKey,
              withoutEp ^ enPassantKeys[4]);
    // A square that no pawn can take on is no part of the position.
    EXPECT_EQ(newBoard("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3")->hashKey,
              newBoard("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -")->hashKey);

    // One white pawn on e4: its key replaces the empty-square key of e4.
    auto pawn = newBoard("8/8/8/8/4P3/8/8/8 b");
    EXPECT_EQ(pawn->hashKey, empty ^ squareKeys[28][0] ^ squareKeys[28][1] ^ blackToMoveKey);
}

TEST(Display, DiagramText) {
    auto b = newBoard("r3k2r/8/8/8/8/8/8/4K2R b");
    EXPECT_EQ(diagram(*b),
              "Black to move\n"
              "8 r . . . k . . r \n"
              "7 . . . . . . . . \n"
              "6 . . . . . . . . \n"
              "5 . . . . . . . . \n"
              "4 . . . . . . . . \n"
              "3 . . . . . . . . \n"
              "2 . . . . . . . . \n"
              "1 . . . . K . . R \n"
              "  a b c d e f g h\n");
    setupOutput(*b, "8/8/8/8/8/8/8/8 w");
    EXPECT_EQ(diagram(*b),
              "White to move\n"
              "8 . . . . . . . . \n7 . . . . . . . . \n6 . . . . . . . . \n"
              "5 . . . . . . . . \n4 . . . . . . . . \n3 . . . . . . . . \n"
              "2 . . . . . . . . \n1 . . . . . . . . \n  a b c d e f g h\n");
    // The letter's case follows whitePieces, not the piece code.
    auto start = newBoard();
    start->whitePieces &= ~squareBit(4);
    std::string expected = START_DIAGRAM;
    expected[expected.find('K')] = 'k';
    EXPECT_EQ(diagram(*start), expected);
}

// ---------------------------------------------------------------------------
// EPD records

namespace {

std::string writeTempFile(const std::string& name, const std::string& contents) {
    const std::string path = "/tmp/kestrava_board_" + std::to_string(getpid()) + "_" + name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

const std::string WAC = wacFile();

}  // namespace

TEST(EpdRecord, ReadsAndEchoesTheRecord) {
    auto b = newBoard();
    testing::internal::CaptureStdout();
    readEpdRecord(*b, WAC.c_str(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - bm Qg6; id "
              "\"WAC.001\";\n");
    EXPECT_EQ(b->kingSquare[0], 6);
    EXPECT_EQ(b->kingSquare[1], 63);
    EXPECT_EQ(b->sideToMove, WHITE);
    EXPECT_EQ(b->pieceCodeAt(22), QUEEN);  // g3

    testing::internal::CaptureStdout();
    readEpdRecord(*b, WAC.c_str(), 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(b->sideToMove, BLACK);

    // Record 0 (or less) reads nothing and leaves the position.
    const uint64_t key = b->hashKey;
    testing::internal::CaptureStdout();
    readEpdRecord(*b, "/nonexistent/file.epd", 0);
    readEpdRecord(*b, "/nonexistent/file.epd", -3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(b->hashKey, key);
}

TEST(EpdRecord, LineLimitAndLastLineWithoutLineEnd) {
    const std::string fill1022 = "8/8/8/8/8/8/8/4K2k b" + std::string(1022 - 20, ' ');
    ASSERT_EQ(fill1022.size(), 1022u);
    const std::string path = writeTempFile("limit.epd", fill1022 + "\n\n4k3/8/8/8/8/8/8/R3K3 w");
    auto b = newBoard();
    testing::internal::CaptureStdout();
    readEpdRecord(*b, path.c_str(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), fill1022 + "\n");
    EXPECT_EQ(b->sideToMove, BLACK);
    EXPECT_EQ(b->kingSquare[1], 7);

    // An empty line is a record (its set-up reports the empty placement).
    testing::internal::CaptureStdout();
    readEpdRecord(*b, path.c_str(), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nError in init 0");

    testing::internal::CaptureStdout();
    readEpdRecord(*b, path.c_str(), 3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "4k3/8/8/8/8/8/8/R3K3 w\n");
    EXPECT_EQ(b->castleFlags, WHITE_QUEEN_SIDE);
    std::remove(path.c_str());
}

TEST(EpdRecordDeathTest, FailedReadsEndTheProcess) {
    const std::string tooLong =
        writeTempFile("long.epd", "4k3/8/8/8/8/8/8/4K3 w\n" + std::string(1023, 'x') + "\n");
    const std::string noLineEnd = writeTempFile("short.epd", "4k3/8/8/8/8/8/8/4K3 w");
    auto b = newBoard();

    EXPECT_EXIT(readEpdRecord(*b, WAC.c_str(), 301), testing::ExitedWithCode(1),
                "^End of file " + WAC + " reached\n$");
    EXPECT_EXIT(readEpdRecord(*b, tooLong.c_str(), 2), testing::ExitedWithCode(1),
                "^End of file " + tooLong + " reached\n$");
    EXPECT_EXIT(readEpdRecord(*b, noLineEnd.c_str(), 2), testing::ExitedWithCode(1),
                "^End of file " + noLineEnd + " reached\n$");
    EXPECT_EXIT(readEpdRecord(*b, "/nonexistent/x.epd", 1), testing::ExitedWithCode(1),
                "^File /nonexistent/x.epd not found\nEnd of file /nonexistent/x.epd reached\n$");
    std::remove(tooLong.c_str());
    std::remove(noLineEnd.c_str());
}
