// The UCI front end on arbitrary input, through the real session loop. Every "go" line gets
// " depth 2" added, so that each search is bounded and short whatever the line asks for (an
// open search stops at the end of the input, which a fuzz input reaches at once); "go"
// lines too long to take the addition are dropped, and so are "position fen" lines that set
// a position too crowded to search quickly, and lines that set the table's size (a table
// of gigabytes would pass the fuzzer's memory limit). Lines are cut the way the session's reader
// cuts them, so that the filter sees what the session sees.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "board_check.h"
#include "frontend/frontend.h"
#include "memory_file.h"
#include "uci/uci.h"

static SearchThread& fuzzThread() {
    // The search and its thread live as long as the fuzzer, the shared part first.
    static const OwnedSearch search = (initTables(), newSearch());
    return *search.thread;
}

static const char* const GO_BOUND = " depth 2";

// Whether a "position fen" line sets a position too crowded to search quickly.
static bool crowdedPosition(const std::string& line) {
    const char* p = line.c_str();
    if (!nextWord(p).is("position") || !nextWord(p).is("fen")) return false;
    std::string fen;
    for (Word w = nextWord(p); !w.empty() && !w.is("moves"); w = nextWord(p))
        fen += std::string(w.text, static_cast<size_t>(w.length)) + " ";
    static Position* scratch = new Position();
    setupFromFen(*scratch, fen.c_str());
    return !cheapToSearch(*scratch);
}

// The line as the session is to see it, or empty to drop it. The session reads a line up
// to its first NUL, so the bound of a "go" goes there.
static std::string filtered(const std::string& line) {
    const char* p = line.c_str();
    if (nextWord(p).is("go")) {
        std::string seen(line.c_str());
        if (!seen.empty() && seen.back() == '\n') seen.pop_back();
        if (seen.size() + std::strlen(GO_BOUND) + 1 > static_cast<size_t>(UCI_LINE)) return "";
        return seen + GO_BOUND + "\n";
    }
    // A large table would pass the fuzzer's memory limit (option names have any case).
    std::string lower(line);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("hash") != std::string::npos && lower.find("clear") == std::string::npos)
        return "";
    return crowdedPosition(line) ? "" : line;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string lines, line;
    for (size_t i = 0; i < size; ++i) {
        line += static_cast<char>(data[i]);
        if (data[i] == '\n' || line.size() == static_cast<size_t>(UCI_LINE)) {
            lines += filtered(line);
            line.clear();
        }
    }
    if (!line.empty()) lines += filtered(line);

    // Every input starts with empty tables, as a fresh session does. Emptying them writes
    // several MiB, more than most inputs cost, so it is done only after an input that
    // searched (the node counters only grow in the UCI session).
    SearchThread& thread = fuzzThread();
    Position& board = thread.pos;
    static int64_t countersWhenCleared = -1;
    if (thread.nodes + thread.leaves != countersWhenCleared) {
        clearSearchTables(thread);
        countersWhenCleared = thread.nodes + thread.leaves;
    }
    if (!withInputLines(lines, [&] { uciLoop(thread); })) return 0;
    requireSound(board, 0, nullptr, "the UCI session");
    return 0;
}
