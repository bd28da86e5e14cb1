// The clock: how deep and how long the engine's next search may go.
#include "driver.h"

int32_t searchDepth = 9;
uint8_t fixedDepth = 0;
int32_t timeLeft = 0;
ClockSettings clockSettings = {false, 0, 0, 0, 0, 0};

namespace {

// Moves a game without further controls is assumed still to last.
constexpr int SUDDEN_DEATH_MOVES = 30;
// Time kept back from every budget for the front end and the pipes: a fixed part, and a
// twentieth of the clock up to a second.
constexpr int64_t LATENCY_MS = 50;
constexpr int64_t MAX_RESERVE_MS = 1000;

int64_t clampAtLeast(int64_t value, int64_t low) {
    return value < low ? low : value;
}

}  // namespace

int chooseDepth() {
    int depth = searchDepth;
    if (!fixedDepth) {
        if (timeLeft >= 120000)
            depth = 12;
        else if (timeLeft >= 24000)
            depth = 11;
        else if (timeLeft >= 14000)
            depth = 10;
    }
    if (depth < 1) return 1;
    return depth > MAX_PLY - 1 ? MAX_PLY - 1 : depth;
}

// A search rarely finishes the iteration it starts after half its share, so no iteration
// starts after 0.6 of the share; the hard stop lets one long iteration run to three shares,
// but never past half of what is left.
MoveBudget planMoveTime(const ClockSettings& clock, int32_t timeLeftCs, int movesToGo) {
    if (clock.moveTimeMs > 0) {
        const int64_t hard = clampAtLeast(clock.moveTimeMs - LATENCY_MS, clock.moveTimeMs / 2);
        return {clampAtLeast(hard, 1), clampAtLeast(hard, 1)};
    }
    const int64_t left = clampAtLeast(static_cast<int64_t>(timeLeftCs) * 10, 0);
    int64_t reserve = LATENCY_MS + left / 20;
    if (reserve > MAX_RESERVE_MS) reserve = MAX_RESERVE_MS;
    const int64_t usable = clampAtLeast(left - reserve, 0);
    const int moves = movesToGo > 0 ? movesToGo : SUDDEN_DEATH_MOVES;
    // Two spare moves, so that the move before a control does not spend the whole clock.
    int64_t share = usable / (moves + 2) + clock.incrementMs * 3 / 4;
    if (share > usable / 2) share = usable / 2;
    int64_t hard = share * 3;
    if (hard > usable / 2) hard = usable / 2;
    return {clampAtLeast(share * 6 / 10, 1), clampAtLeast(hard, 1)};
}
