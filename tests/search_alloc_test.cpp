// A search allocates nothing on the heap: this executable replaces the global operator new
// (and, outside the sanitizer build, malloc, calloc and realloc) with counting versions and
// runs think while counting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "search/search.h"
#include "support.h"

namespace {

bool counting = false;
long allocations = 0;

inline void count() {
    if (counting) ++allocations;
}

}  // namespace

// The sanitizer runtime owns malloc there; only operator new is counted.
#if defined(__SANITIZE_ADDRESS__)
namespace {
void* allocate(std::size_t n) {
    count();
    return std::malloc(n ? n : 1);
}
}  // namespace
#else
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t n) {
    count();
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    count();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    count();
    return __libc_realloc(p, n);
}
}
namespace {
void* allocate(std::size_t n) {
    count();
    return __libc_malloc(n ? n : 1);
}
}  // namespace
#endif

void* operator new(std::size_t n) {
    void* p = allocate(n);
    if (p == nullptr) std::abort();
    return p;
}
void* operator new[](std::size_t n) {
    void* p = allocate(n);
    if (p == nullptr) std::abort();
    return p;
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

TEST(SearchAllocation, CountersSeeAllocations) {
    counting = true;
    allocations = 0;
    int* p = new int(3);
    void* q = std::malloc(16);
    counting = false;
    delete p;
    std::free(q);
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(allocations, 1);
#else
    EXPECT_EQ(allocations, 2);
#endif
}

TEST(SearchAllocation, ThinkAllocatesNothing) {
    TestSearch t("r3k2r/pppq1ppp/2n1bn2/3pp3/3PP3/2N1BN2/PPPQ1PPP/R3K2R w");
    SearchLimits limits;
    limits.depth = 4;
    // Reports reach the reporter without the search allocating for them.
    struct Counter : SearchReporter {
        int deepest = 0;
        void iteration(const IterationReport& r) override { deepest = r.depth; }
    } reporter;
    think(*t, WHITE, limits, &reporter);
    setupFromFen(t.pos, "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w");
    allocations = 0;
    counting = true;
    think(*t, WHITE, limits, &reporter);
    think(*t, BLACK, limits, &reporter);
    counting = false;
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(reporter.deepest, 4);
}

}  // namespace
