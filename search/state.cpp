// The shared search and the search thread: their construction and their memory.
#include <cstdlib>

#include "search.h"

namespace {

// The records' memory: a large block, or the end of the process when there is none.
void* recordBlock(std::size_t size) {
    void* p = allocateLargeBlock(size);
    if (p == nullptr) std::abort();
    return p;
}

}  // namespace

void* SharedSearch::operator new(std::size_t size) {
    return recordBlock(size);
}

void SharedSearch::operator delete(void* p) {
    std::free(p);
}

SharedSearch::SharedSearch() = default;
SharedSearch::~SharedSearch() = default;

void setSearchThreads(SharedSearch& shared, int count) {
    if (count < 1) count = 1;
    if (count > MAX_THREADS) count = MAX_THREADS;
    std::vector<std::unique_ptr<SearchThread>>& helpers = shared.helpers;
    while (static_cast<int>(helpers.size()) > count - 1) helpers.pop_back();
    while (static_cast<int>(helpers.size()) < count - 1)
        helpers.emplace_back(new SearchThread(shared, static_cast<int>(helpers.size()) + 1));
}

SearchThread::SearchThread(SharedSearch& owner, int number) : shared(owner), id(number) {
    // Every field of the tables is set, so nothing ever reads indeterminate memory, even
    // before a first search.
    killerTable.clearKillers();
    historyTable.clearHistory();
    eval.classic = shared.style.classicEvaluation != 0;
}

void* SearchThread::operator new(std::size_t size) {
    return recordBlock(size);
}

void SearchThread::operator delete(void* p) {
    std::free(p);
}

OwnedSearch newSearch(const SearchStyle& style) {
    OwnedSearch s;
    s.shared.reset(new SharedSearch);
    s.shared->style = style;
    s.thread.reset(new SearchThread(*s.shared));
    return s;
}
