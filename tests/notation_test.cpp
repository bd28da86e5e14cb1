// The two move notations, exactly as written to standard output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "driver/driver.h"

namespace {

// The printer writes to standard output, so its text is caught there. Each capture must be ended
// before another begins, which is why start and fetch stay together in one helper.
std::string shortForm(Move m) {
    testing::internal::CaptureStdout();
    printMove(m);
    return testing::internal::GetCapturedStdout();
}

std::string coordinateForm(Move m) {
    testing::internal::CaptureStdout();
    printCoordinateMove(m);
    return testing::internal::GetCapturedStdout();
}

// Squares by name, a1 = 0.
constexpr int sq(const char* name) {
    // The file adds 0 to 7 and the rank steps of 8, so "e2" is 4 + 8 = 12.
    return (name[0] - 'a') + 8 * (name[1] - '1');
}

}  // namespace

TEST(Notation, ShortAndCoordinateForms) {
    // The short form ends in a space, the coordinate form does not. A pawn that changes file with
    // no captured piece in its move word is written as en passant: e5 to d6 gives "d6ep ", while
    // the coordinate text stays plain. A promotion letter is a capital in both forms.
    const struct {
        Move move;
        const char* shortText;
        const char* coordinateText;
    } cases[] = {
        {makeMoveWord(sq("e2"), sq("e4"), PAWN, 0), "e4 ", "e2e4"},
        {makeMoveWord(sq("d7"), sq("d5"), PAWN, 0), "d5 ", "d7d5"},
        {makeMoveWord(sq("g1"), sq("f3"), KNIGHT, 0), "Nf3 ", "g1f3"},
        {makeMoveWord(sq("e4"), sq("d5"), PAWN, PAWN), "e4xd5 ", "e4d5"},
        {makeMoveWord(sq("c4"), sq("f7"), BISHOP, PAWN), "Bxf7 ", "c4f7"},
        {makeMoveWord(sq("d1"), sq("d8"), QUEEN, ROOK), "Qxd8 ", "d1d8"},
        {makeMoveWord(sq("e5"), sq("d6"), PAWN, 0), "d6ep ", "e5d6"},
        {makeMoveWord(sq("d4"), sq("e3"), PAWN, 0), "e3ep ", "d4e3"},
        {makeMoveWord(sq("e7"), sq("e8"), PAWN, 0, QUEEN), "e8Q ", "e7e8Q"},
        {makeMoveWord(sq("e7"), sq("f8"), PAWN, BISHOP, KNIGHT), "e7xf8N ", "e7f8N"},
        {makeMoveWord(sq("b2"), sq("a1"), PAWN, ROOK, ROOK), "b2xa1R ", "b2a1R"},
        {makeMoveWord(sq("e1"), sq("g1"), KING, 0), "Kg1 ", "e1g1"},
        {makeMoveWord(sq("e8"), sq("c8"), KING, 0), "Kc8 ", "e8c8"},
        {makeMoveWord(sq("h8"), sq("a1"), ROOK, KNIGHT), "Rxa1 ", "h8a1"},
        // Type fields without a letter are written "?".
        {makeMoveWord(sq("a1"), sq("a2"), 0, 0), "?a2 ", "a1a2"},
        {makeMoveWord(sq("a1"), sq("a2"), 7, 0), "?a2 ", "a1a2"},
        {makeMoveWord(sq("a7"), sq("a8"), PAWN, 0, PAWN), "a8? ", "a7a8?"},
        {makeMoveWord(sq("a7"), sq("a8"), PAWN, 0, KING), "a8? ", "a7a8?"},
        {makeMoveWord(sq("a7"), sq("a8"), PAWN, 0, 7), "a8? ", "a7a8?"},
    };
    for (const auto& c : cases) {
        // The streamed move word identifies the failing row, as a plain number.
        EXPECT_EQ(shortForm(c.move), c.shortText) << c.move;
        EXPECT_EQ(coordinateForm(c.move), c.coordinateText) << c.move;
    }
    // Only the short form can be tried with no move here: the coordinate printer ends the process,
    // which the next test checks.
    EXPECT_EQ(shortForm(0), "null ");
}

// EXPECT_EXIT runs the statement in a child process and matches that child's standard error, so
// the exit does not end the test program. Both the exit code 1 and the whole message must agree.
TEST(NotationDeathTest, NoMoveIsNeverAnnounced) {
    // Standard output goes to standard error in the child, where the check can see it.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            printCoordinateMove(0);
        },
        testing::ExitedWithCode(1), "^null move \n$");
}
