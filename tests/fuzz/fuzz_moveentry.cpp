// Coordinate move entry against arbitrary positions. The input is a FEN line, then groups
// of three bytes (from-square, to-square, promotion choice). Every move that buildMove and
// validateMove accept is played, alternating sides as a game does; the position must stay
// consistent throughout.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "board_check.h"
#include "driver/driver.h"
#include "eval/eval.h"

static Board& fuzzBoard() {
    static Board* board = [] {
        initTables();
        return new Board();
    }();
    return *board;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* newline = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
    const size_t fenLength = newline ? static_cast<size_t>(newline - data) : size;
    const std::string fen(reinterpret_cast<const char*>(data), fenLength);

    Board& board = fuzzBoard();
    setupFromFen(board, fen.c_str());
    buildEvalTable(board);
    Side side = board.sideToMove;

    static const int promotions[4] = {QUEEN, ROOK, BISHOP, KNIGHT};
    for (size_t i = fenLength + 1; i + 3 <= size; i += 3) {
        const int from = data[i] & 63, to = data[i + 1] & 63;
        const Move m = buildMove(board, from, to, side, promotions[data[i + 2] & 3]);
        if (m == 0 || !validateMove(board, m, side)) continue;
        makeMove(board, board.evalTable, m);
        side = static_cast<Side>(-side);
        requireSound(board, side, true, "an entered move");
    }
    return 0;
}
