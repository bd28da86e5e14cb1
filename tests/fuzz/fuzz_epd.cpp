// EPD records from arbitrary files: the record reader must set a consistent position from
// any line it accepts. The record number comes from the first byte and stays within the
// lines the reader can take, since a missing record ends the process by design.
#include <cstddef>
#include <cstdint>
#include <string>

#include "board_check.h"
#include "memory_file.h"

static Position& fuzzBoard() {
    static Position* board = [] {
        initTables();
        return new Position();
    }();
    return *board;
}

// Lines the reader takes for certain: each shorter than its 1022-character limit.
static int readableLines(const uint8_t* data, size_t size) {
    int lines = 0;
    size_t length = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            ++lines;
            length = 0;
        } else if (++length > 1000) {
            return lines;
        }
    }
    return length > 0 ? lines + 1 : lines;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int lines = readableLines(data + 1, size - 1);
    if (lines == 0) return 0;
    const int n = 1 + data[0] % lines;

    // The reader opens the file by name, as it does a test suite on disk.
    static MemoryFile file("fuzz_epd");
    static const std::string path = file.path();
    if (!file.fill(data + 1, size - 1)) return 0;

    Position& board = fuzzBoard();
    readEpdRecord(board, path.c_str(), n);
    requireSound(board, board.sideToMove, nullptr, "readEpdRecord");
    static MoveStack stack;
    fillSegment(board, stack, board.sideToMove, 1);
    return 0;
}
