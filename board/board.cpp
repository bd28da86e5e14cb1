// The FEN square order, large blocks of memory, the start position.
#include "board.h"

#include <cstdlib>
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

// The squares in the order a FEN placement names them, one row per rank from 8 down to 1.
// clang-format off
const uint8_t squareOrder[64] = {
    56, 57, 58, 59, 60, 61, 62, 63,  // rank 8
    48, 49, 50, 51, 52, 53, 54, 55,  // rank 7
    40, 41, 42, 43, 44, 45, 46, 47,  // rank 6
    32, 33, 34, 35, 36, 37, 38, 39,  // rank 5
    24, 25, 26, 27, 28, 29, 30, 31,  // rank 4
    16, 17, 18, 19, 20, 21, 22, 23,  // rank 3
     8,  9, 10, 11, 12, 13, 14, 15,  // rank 2
     0,  1,  2,  3,  4,  5,  6,  7,  // rank 1
};
// clang-format on

void* allocateLargeBlock(std::size_t size) {
    constexpr std::size_t HUGE_PAGE = std::size_t(2) << 20;
    const std::size_t whole = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void* p = std::aligned_alloc(HUGE_PAGE, whole);
#if defined(MADV_HUGEPAGE)
    // Only advice: without huge pages the memory is simply used as it is.
    if (p != nullptr) madvise(p, whole, MADV_HUGEPAGE);
#endif
    if (p == nullptr) {
        constexpr std::size_t LINE = 64;
        p = std::aligned_alloc(LINE, (size + LINE - 1) / LINE * LINE);
    }
    return p;
}

Position::Position() {
    setupStartPosition(*this);
}
