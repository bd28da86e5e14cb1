// The protocol settings and the depth of the engine's next search.
#include "driver.h"

int32_t searchDepth = 9;
uint8_t fixedDepth = 0;
int32_t timeLeft = 0;
ClockSettings clockSettings = {false, 0, 0, 0, 0, 0};

int chooseDepth() {
    // With a clock in play the time budget ends the search; only "sd" caps it.
    if (clockSettings.inUse && !fixedDepth) return MAX_PLY - 1;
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
