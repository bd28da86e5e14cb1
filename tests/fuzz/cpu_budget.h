// A CPU-time budget for a search inside a fuzz target. The capture search tries every
// capture sequence, so a position crowded with pieces (which set-up accepts) can keep a
// depth-2 search busy for minutes; such a search is abandoned instead of timing out the
// fuzzer. The search allocates nothing and has no locals with destructors, so jumping out
// of it leaves nothing behind; the position it leaves is mid-search and must be set up anew.
#pragma once

#include <sys/time.h>

#include <csetjmp>
#include <csignal>

namespace cpubudget {

inline sigjmp_buf& expiry() {
    static sigjmp_buf buffer;
    return buffer;
}

inline void onExpiry(int) {
    siglongjmp(expiry(), 1);
}

inline void setTimer(int ms) {
    itimerval timer = {};
    timer.it_value.tv_sec = ms / 1000;
    timer.it_value.tv_usec = (ms % 1000) * 1000;
    setitimer(ITIMER_VIRTUAL, &timer, nullptr);
}

}  // namespace cpubudget

// Runs work with ms milliseconds of CPU time; false when the budget ran out first. The
// virtual timer leaves libFuzzer's own wall-clock timeout (SIGALRM) alone.
template <class Work>
bool withinCpuBudget(int ms, Work work) {
    static const bool installed = [] {
        struct sigaction action = {};
        action.sa_handler = cpubudget::onExpiry;
        sigemptyset(&action.sa_mask);
        return sigaction(SIGVTALRM, &action, nullptr) == 0;
    }();
    if (!installed) return false;
    if (sigsetjmp(cpubudget::expiry(), 1) != 0) return false;
    cpubudget::setTimer(ms);
    work();
    cpubudget::setTimer(0);
    return true;
}
