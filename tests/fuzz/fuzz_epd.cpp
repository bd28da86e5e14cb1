// EPD records from arbitrary files: the record reader must set a consistent position from
// any line it accepts. The record number comes from the first byte and stays within the
// lines the reader can take, since a missing record ends the process by design.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "board_check.h"

static Board& fuzzBoard() {
    static Board* board = [] {
        initTables();
        return new Board();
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

    static const std::string path = "/tmp/kestrava_fuzz_epd_" + std::to_string(getpid());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data + 1, 1, size - 1, file);
    std::fclose(file);

    Board& board = fuzzBoard();
    readEpdRecord(board, path.c_str(), n);
    requireSound(board, board.sideToMove, false, "readEpdRecord");
    board.listEnd[0] = 0;
    fillSegment(board, board.sideToMove, 1);
    return 0;
}
