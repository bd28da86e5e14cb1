// SAN both ways, EPD record parsing and the tools' position set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "movegen/movegen.h"
#include "support.h"
#include "tools/tools.h"

namespace {

// Sets up a fresh board by the tools' strict reader and hands it to the caller. A refused FEN is
// recorded as a failure with its message, but the test runs on with whatever board is left.
std::unique_ptr<Position> boardAt(const std::string& fen) {
    auto board = newBoard();
    std::string error;
    EXPECT_TRUE(setupPosition(*board, fen, error)) << fen << ": " << error;
    return board;
}

// Gives the lower-case coordinate form the tables use: a promotion carries its letter, as in
// "e7e8q", and castling is the king's own step, as in "e1g1".
std::string coordinates(Move m) {
    char text[COORDINATE_TEXT_SIZE];
    coordinateText(m, text);
    return text;
}

// Finds a move by generating the legal moves and comparing their coordinate text. It returns 0
// when none fits, the same value sanToMove gives for a refusal, so callers must check for 0 before
// using the move.
Move legalMoveNamed(Position& board, const std::string& coordinate) {
    LegalMoves legal;
    generateLegalMoves(board, board.sideToMove, legal);
    for (int i = 0; i < legal.count; ++i)
        if (coordinates(legal.moves[i]) == coordinate) return legal.moves[i];
    return 0;
}

// Both knights reach d2, so the file letter has to tell them apart; c3 is open to the b1 knight
// alone and needs no letter.
const char* const knights = "4k3/8/8/8/8/8/8/1N2KN2 w - -";
// The rooks share the a-file, so for a3 the file letter settles nothing and the rank digit must.
const char* const rooks = "4k3/8/8/R7/8/8/8/R3K3 w - -";
// Three queens reach b2. The one on a1 shares its file with a3 and its rank with c1, so only the
// full square names it; c1 is told by its file and a3 by its rank.
const char* const queens = "4k3/8/8/8/8/Q7/8/Q1Q1K3 w - -";
// Black pawns stand on both d5 and f5 beside the e5 pawn, but only f6 is the en-passant square, so
// exf6 is legal and exd6 is not.
const char* const enPassant = "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6";
const char* const pawnTakes = "4k3/8/8/3p4/4P3/8/8/4K3 w - -";
const char* const promotion = "5r1k/4P3/8/8/8/8/8/4K3 w - -";
const char* const blackPromotion = "4k3/8/8/8/8/8/p7/4K3 b - -";
const char* const castles = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq -";
const char* const blackCastles = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq -";
// King and rook still stand on e1 and h1, but the castling field lacks K: the right, not the
// placement, forbids O-O.
const char* const noKingSide = "r3k2r/8/8/8/8/8/8/R3K2R w Qkq -";
// Castling puts the rook on f1, where the open f-file gives check to the king on f8, so the name
// needs a "+".
const char* const castleCheck = "5k2/8/8/8/8/8/8/4K2R w K -";
const char* const backRank = "6k1/5ppp/8/8/8/8/8/3R2K1 w - -";
const char* const foolsMate = "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq -";
// The bishop on e2 shields its king from the rook on e7. Bd3 fits the way a bishop moves and is
// refused only because it would expose the king.
const char* const pinned = "4k3/4r3/8/8/8/8/4B3/4K3 w - -";

struct SanCase {
    const char* fen;
    const char* san;
    const char* move;   // coordinate form, "" when the SAN must be refused
    const char* error;  // part of the refusal message
};

// Two refusals are kept apart: "not a move" for text that has no valid form, such as "Zz9" or
// "e8=K", and "matches no legal move" for well-formed text that fits nothing, such as "e8" without
// a promotion piece. Reading is lenient about check marks, so "Rd8", "Rd8#" and "Rd8+!" all give
// d1d8, but not about a capture sign with nothing to take, as in "Rxd8".
const SanCase sanCases[] = {
    {knights, "Nbd2", "b1d2", ""},
    {knights, "Nfd2", "f1d2", ""},
    {knights, "Nc3", "b1c3", ""},
    {knights, "Nb1d2", "b1d2", ""},
    {knights, "Nd2", "", "ambiguous"},
    {knights, "Nc4", "", "matches no legal move"},
    {rooks, "R1a3", "a1a3", ""},
    {rooks, "R5a3", "a5a3", ""},
    {rooks, "Rd1", "a1d1", ""},
    {rooks, "Raa3", "", "ambiguous"},
    {queens, "Qa1b2", "a1b2", ""},
    {queens, "Q3b2", "a3b2", ""},
    {queens, "Qcb2", "c1b2", ""},
    {queens, "Qab2", "", "ambiguous"},
    {queens, "Q1b2", "", "ambiguous"},
    {enPassant, "exf6", "e5f6", ""},
    {enPassant, "e6", "e5e6", ""},
    {enPassant, "exd6", "", "matches no legal move"},
    {pawnTakes, "exd5", "e4d5", ""},
    {pawnTakes, "ed5", "e4d5", ""},
    {pawnTakes, "d5", "", "matches no legal move"},
    {promotion, "e8=Q", "e7e8q", ""},
    {promotion, "e8Q", "e7e8q", ""},
    {promotion, "e8=N", "e7e8n", ""},
    {promotion, "exf8=Q+", "e7f8q", ""},
    {promotion, "exf8=R", "e7f8r", ""},
    {promotion, "e8", "", "matches no legal move"},
    {promotion, "exf8", "", "matches no legal move"},
    {promotion, "e8=K", "", "not a move"},
    {promotion, "Ke2=Q", "", "not a move"},
    {blackPromotion, "a1=Q+", "a2a1q", ""},
    {castles, "O-O", "e1g1", ""},
    {castles, "O-O-O", "e1c1", ""},
    {castles, "0-0", "e1g1", ""},
    {castles, "Kg1", "", "matches no legal move"},
    {blackCastles, "O-O", "e8g8", ""},
    {blackCastles, "0-0-0", "e8c8", ""},
    {noKingSide, "O-O", "", "matches no legal move"},
    {castleCheck, "O-O+", "e1g1", ""},
    {backRank, "Rd8#", "d1d8", ""},
    {backRank, "Rd8", "d1d8", ""},
    {backRank, "Rd8+!", "d1d8", ""},
    {backRank, "Rxd8", "", "matches no legal move"},
    {foolsMate, "Qh4#", "d8h4", ""},
    {pinned, "Bd3", "", "matches no legal move"},
    {pinned, "Qd4", "", "matches no legal move"},
    {pinned, "Zz9", "", "not a move"},
    {pinned, "", "", "not a move"},
    {pinned, "+", "", "not a move"},
};

TEST(SanToMove, ReadsAndRefusesTheTable) {
    for (const SanCase& c : sanCases) {
        auto board = boardAt(c.fen);
        std::string error;
        const Move m = sanToMove(*board, board->sideToMove, c.san, error);
        if (*c.move) {
            EXPECT_EQ(coordinates(m), c.move) << c.fen << " " << c.san << ": " << error;
        } else {
            EXPECT_EQ(m, 0u) << c.fen << " " << c.san;
            // The message is searched for the expected part rather than compared whole, so its
            // other wording may change freely.
            EXPECT_NE(error.find(c.error), std::string::npos)
                << c.fen << " " << c.san << " gave \"" << error << "\"";
        }
    }
}

struct NameCase {
    const char* fen;
    const char* move;
    const char* san;
};

// Writing is stricter than reading: each move has one right name. The file letter is preferred
// where it suffices, so c1b2 is "Qcb2", and a5b5 is plain "Rb5" because the rook on a1 cannot
// reach b5.
const NameCase nameCases[] = {
    {knights, "b1d2", "Nbd2"},       {knights, "b1c3", "Nc3"},
    {rooks, "a1a3", "R1a3"},         {rooks, "a5b5", "Rb5"},
    {queens, "a1b2", "Qa1b2"},       {queens, "a3b2", "Q3b2"},
    {queens, "c1b2", "Qcb2"},        {enPassant, "e5f6", "exf6"},
    {pawnTakes, "e4d5", "exd5"},     {pawnTakes, "e4e5", "e5"},
    {promotion, "e7e8q", "e8=Q"},    {promotion, "e7f8q", "exf8=Q+"},
    {promotion, "e7f8n", "exf8=N"},  {blackPromotion, "a2a1q", "a1=Q+"},
    {castles, "e1g1", "O-O"},        {castles, "e1c1", "O-O-O"},
    {blackCastles, "e8c8", "O-O-O"}, {castleCheck, "e1g1", "O-O+"},
    {backRank, "d1d8", "Rd8#"},      {foolsMate, "d8h4", "Qh4#"},
};

TEST(MoveToSan, NamesTheTable) {
    for (const NameCase& c : nameCases) {
        auto board = boardAt(c.fen);
        const Move m = legalMoveNamed(*board, c.move);
        // Stops the test here if the table names a move that is not legal, so that moveToSan is
        // not handed the empty move 0.
        ASSERT_NE(m, 0u) << c.fen << " " << c.move;
        EXPECT_EQ(moveToSan(*board, board->sideToMove, m), c.san) << c.fen << " " << c.move;
    }
}

// Every legal move of positions full of captures, promotions, castling and en passant gets a
// name of its own that reads back as the same move, and naming leaves the position alone.
TEST(MoveToSan, RoundTripsEveryLegalMove) {
    const char* const fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq -",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq -",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ -",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -",
        "4k3/8/8/2pP4/8/8/8/4K3 w - c6",
        queens,
    };
    for (const char* fen : fens) {
        auto board = boardAt(fen);
        // The hash key stands for the whole position: it is taken before any naming and compared
        // after the last move.
        const uint64_t key = board->hashKey;
        LegalMoves legal;
        generateLegalMoves(*board, board->sideToMove, legal);
        // With no moves the loop below would do nothing and the count of names, 0, would match, so
        // an empty list has to fail here.
        ASSERT_GT(legal.count, 0) << fen;
        std::set<std::string> names;
        for (int i = 0; i < legal.count; ++i) {
            const std::string san = moveToSan(*board, board->sideToMove, legal.moves[i]);
            names.insert(san);
            std::string error;
            EXPECT_EQ(sanToMove(*board, board->sideToMove, san, error), legal.moves[i])
                << fen << " " << san << ": " << error;
        }
        // The set drops repeats, so two moves sharing a name would leave it one short of the move
        // count.
        EXPECT_EQ(static_cast<int>(names.size()), legal.count) << fen;
        EXPECT_EQ(board->hashKey, key) << fen;
    }
}

// tools_san_reference.txt was written by another program: for the Win At Chess positions,
// the published perft positions and a few with mates, en passant and promotions (with all
// their children), the sorted SAN of every legal move. Ours must read the same.
TEST(MoveToSan, AgreesWithAnotherProgramsMoveLists) {
    std::vector<std::string> lines;
    ASSERT_TRUE(readLines(std::string(KESTRAVA_TEST_DATA) + "/tools_san_reference.txt", lines));
    // Guards against a truncated reference file, which would otherwise pass after comparing only a
    // few lines.
    ASSERT_GT(lines.size(), 700u);
    for (const std::string& line : lines) {
        // Each line is a FEN, a bar, then the names separated by single spaces.
        const size_t bar = line.find('|');
        ASSERT_NE(bar, std::string::npos) << line;
        auto board = boardAt(line.substr(0, bar));
        LegalMoves legal;
        generateLegalMoves(*board, board->sideToMove, legal);
        std::vector<std::string> names;
        for (int i = 0; i < legal.count; ++i)
            names.push_back(moveToSan(*board, board->sideToMove, legal.moves[i]));
        // The generator's order is of no interest here. Sorting is by character code, so capitals
        // come before small letters: "Kd2" stands before "e4".
        std::sort(names.begin(), names.end());
        std::string joined;
        // The space goes before each name but the first. A position without legal moves gives an
        // empty string, which matches a line with nothing after its bar.
        for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
        EXPECT_EQ(joined, line.substr(bar + 1)) << line.substr(0, bar);
    }
}

TEST(EpdRecord, ReadsFieldsOperationsAndQuotedOperands) {
    EpdRecord record;
    std::string error;
    // The counters "0 12" are passed over and do not count among the four operations. The record
    // also shows that a semicolon inside quotes does not end an operand, that no space is needed
    // after one, and that the last operation may go without.
    ASSERT_TRUE(parseEpdRecord(
        "r3k2r/8/8/8/8/8/8/R3K2R b Kq - 0 12 bm Rb6 Rg5+; am Rd6;id \"odd; name\"; D1 26", record,
        error))
        << error;
    EXPECT_EQ(record.position.placement, "r3k2r/8/8/8/8/8/8/R3K2R");
    EXPECT_EQ(record.position.side, "b");
    EXPECT_EQ(record.position.castling, "Kq");
    EXPECT_EQ(record.position.enPassant, "-");
    ASSERT_EQ(record.operations.size(), 4u);
    const EpdOperation* bm = findOperation(record, "bm");
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(bm->operands, (std::vector<std::string>{"Rb6", "Rg5+"}));
    EXPECT_EQ(findOperation(record, "id")->operands, std::vector<std::string>{"odd; name"});
    EXPECT_EQ(findOperation(record, "D1")->operands, std::vector<std::string>{"26"});
    EXPECT_EQ(findOperation(record, "c0"), nullptr);
}

TEST(EpdRecord, RefusesMalformedLines) {
    // In order: nothing at all, a missing fourth field, a quote left open, "9x" where an operation
    // should begin, and a quoted string in that same place.
    const char* const lines[] = {
        "",
        "8/8/8/8/8/8/8/8 w -",
        "4k3/8/8/8/8/8/8/4K3 w - - id \"unterminated",
        "4k3/8/8/8/8/8/8/4K3 w - - 9x 3;",
        "4k3/8/8/8/8/8/8/4K3 w - - bm; \"e4\"x;",
    };
    for (const char* line : lines) {
        EpdRecord record;
        std::string error;
        EXPECT_FALSE(parseEpdRecord(line, record, error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

// The games of a PGN file: each its own tags, the main line's moves with their lines, and
// nothing of comments, variations, glyphs, move numbers or escape lines.
TEST(PgnGames, MainLinesAndTheirTags) {
    const std::vector<std::string> lines = {
        "[Event \"one\"]",                                                        // 1
        "[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\"]",                              // 2
        "[Result \"1-0\"]",                                                       // 3
        "",                                                                       // 4
        "1... Kd7 {a comment",                                                    // 5
        "[Event \"inside the comment\"]} 2.Kd2 (2. e4 (2. e3) Ke6) 2... Ke6 $1",  // 6
        "% an escape line: e4 e5",                                                // 7
        "3. e4 ; a comment to the end of the line: Kd6",                          // 8
        "[Event \"two\"]",        // 9: no result token before it
        "",                       // 10
        "12.e4 12...e5 *",        // 11
        "[Event \"tags only\"]",  // 12
        "[Result \"0-1\"]",       // 13
    };
    const std::vector<PgnGame> games = readPgnGames(lines);
    // Three groups of tags but two games: the last group has no moves and is not counted.
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].fen, "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1");
    EXPECT_EQ(games[0].fenLine, 2);
    EXPECT_EQ(games[0].result, "1-0");
    std::vector<std::pair<std::string, int>> moves;
    for (const PgnMove& m : games[0].moves) moves.push_back({m.san, m.line});
    EXPECT_EQ(moves, (std::vector<std::pair<std::string, int>>{
                         {"Kd7", 5}, {"Kd2", 6}, {"Ke6", 6}, {"e4", 8}}));
    // The second game has no tags of the first.
    EXPECT_EQ(games[1].fen, "");
    // The game ends in "*" yet its result stays empty, because it has no Result tag.
    EXPECT_EQ(games[1].result, "");
    moves.clear();
    for (const PgnMove& m : games[1].moves) moves.push_back({m.san, m.line});
    EXPECT_EQ(moves, (std::vector<std::pair<std::string, int>>{{"e4", 11}, {"e5", 11}}));

    // The start position set up: the tag's, read strictly, or the initial one.
    auto board = newBoard("4k3/8/8/8/8/8/8/4K3 w");
    std::string error;
    ASSERT_TRUE(setupPgnStart(*board, games[0], error)) << error;
    EXPECT_EQ(board->sideToMove, BLACK);
    ASSERT_TRUE(setupPgnStart(*board, games[1], error)) << error;
    // The same board is set up again, so this also shows that the bare kings and the black side to
    // move of the earlier set-ups are gone.
    EXPECT_EQ(board->pieceCodeAt(E1), KING);
    EXPECT_EQ(popCount(board->occupied), 32);
    PgnGame bad;
    // No black pawn stands on e5, so e6 cannot be the square a pawn has just passed over.
    bad.fen = "4k3/8/8/8/8/8/8/4K3 w - e6";
    bad.fenLine = 7;
    EXPECT_FALSE(setupPgnStart(*board, bad, error));
    EXPECT_EQ(error,
              "line 7: FEN tag \"4k3/8/8/8/8/8/8/4K3 w - e6\": en-passant field \"e6\" does not "
              "follow a double step");
    // Still the 32 men of the initial position, not the two kings of the refused tag: a failed
    // set-up leaves the board as it was.
    EXPECT_EQ(popCount(board->occupied), 32);
}

TEST(SetupPosition, NarrowsCastlingAndSetsEnPassant) {
    auto board = boardAt("r3k2r/8/8/8/8/8/8/R3K2R w Kq -");
    // The placement would allow all four castlings; the field keeps only the two it names.
    EXPECT_EQ(board->castleFlags, WHITE_KING_SIDE | BLACK_QUEEN_SIDE);
    // Without a castling field the placement decides, as in the engine's own set-up.
    board = boardAt("r3k2r/8/8/8/8/8/8/R3K2R w");
    EXPECT_EQ(board->castleFlags, 15);
    board = boardAt("r3k2r/8/8/8/8/8/8/4K2R w KQkq -");
    // The field claims Q, but no rook stands on a1, so that right is dropped without refusing the
    // position.
    EXPECT_EQ(board->castleFlags, WHITE_KING_SIDE | BLACK_KING_SIDE | BLACK_QUEEN_SIDE);
    board = boardAt("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 3");
    // Squares count from a1 = 0 along the ranks, so e3 is 2 * 8 + 4 = 20. It is kept because the
    // black pawn on d4 can take there.
    EXPECT_EQ(board->epSquare, 20);
    EXPECT_EQ(board->sideToMove, BLACK);
    // A double step that no pawn can answer en passant is accepted and leaves no square.
    board = boardAt("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    // Zero means no en-passant square; it is also the number of a1, which can never be one.
    EXPECT_EQ(board->epSquare, 0);
}

}  // namespace
