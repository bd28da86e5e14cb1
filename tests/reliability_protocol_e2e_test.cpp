// Through the protocol: the engine takes positions chess does not allow from "setboard",
// plays both colours from them and ends with status 0, never with an internal error.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace {

const char* const internalErrors[] = {
    "Make error",
    "index out of bounds in MoveList::sort()",
    "Board::attacksFrom error",
    "checkEvasions error",
    "null move ",
};

void expectNoInternalError(const EngineRun& run, const std::string& input) {
    EXPECT_EQ(run.status, 0) << input << run.out;
    for (const char* error : internalErrors)
        EXPECT_EQ(run.out.find(error), std::string::npos) << error << " after\n"
                                                          << input << run.out;
}

// The engine plays the side to move with "go"; a few entered moves follow, which may or may
// not be legal there: only the absence of a fault matters here.
TEST(ReliabilityProtocol, PlaysFromPositionsChessDoesNotAllow) {
    const char* const positions[] = {
        "4k3/3P4/5N2/8/8/8/4R3/4K3 w",  // black, not to move, in check from three pieces
        "4k3/3P4/5N2/8/8/8/4R3/4K3 b",  // black to move in triple check
        "4k3/8/8/8/8/8/4R3/4K3 w",      // the side not to move in check
        "8/8/8/3k4/8/8/3PP3/8 w",       // no white king
        "3kk3/8/8/8/8/8/8/3KK3 b",      // two kings each
        "pppkpppp/8/8/8/8/8/8/PPPPKPPP w", "PPPPkPPP/8/8/8/8/8/8/ppppKppp b", "8/8/8/8/8/8/8/8 w",
    };
    for (const char* fen : positions) {
        const std::string input = std::string("setboard ") + fen +
                                  "\nsd 3\nwhite\ngo\ndisplay\ne1e2\ne8e7\ne2e3\ndisplay\n";
        expectNoInternalError(runEngine("", input), input);
    }
}

// An entered move that takes the king is refused, and the game goes on.
TEST(ReliabilityProtocol, RefusesToTakeAKingAndPlaysOn) {
    const std::string input = "setboard 4k3/8/8/8/8/8/4R3/4K3 w\nsd 2\ne2e8\ne2e4\ndisplay\n";
    const EngineRun run = runEngine("", input);
    expectNoInternalError(run, input);
    EXPECT_NE(run.out.find("1. ... "), std::string::npos) << run.out;
}

}  // namespace
