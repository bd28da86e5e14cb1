// Coordinate move entry against arbitrary positions. The input is a FEN line, then groups
// of three bytes (from-square, to-square, promotion choice). Every move that buildMove and
// validateMove accept is played, alternating sides as a game does; the position must stay
// consistent throughout. In positions chess allows (one king each, no pawn on an edge rank,
// the side not to move not in check) entry must also agree with the engine's own idea of a
// legal move: it accepts exactly the generated moves that leave the mover's king safe.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board_check.h"
#include "driver/driver.h"
#include "eval/eval.h"

static Position& fuzzBoard() {
    static Position* board = [] {
        initTables();
        return new Position();
    }();
    return *board;
}

// The evaluator whose table the entered moves keep the score in.
static Evaluator& entryEvaluator() {
    static Evaluator* evaluator = new Evaluator;
    return *evaluator;
}

static bool chessAllows(const Position& board, Side side) {
    const Bitboard edgeRanks = 0xFF000000000000FFull;
    return popCount(board.pieceBB[KING - 1]) == 1 &&
           popCount(board.pieceBB[KING - 1 + BLACK_OFFSET]) == 1 &&
           ((board.pieceBB[PAWN - 1] | board.pieceBB[PAWN - 1 + BLACK_OFFSET]) & edgeRanks) == 0 &&
           !inCheck(board, static_cast<Side>(-side));
}

static void entryFault(const char* what, Move m) {
    std::fprintf(stderr, "move entry %s: %d->%d, piece %d, captures %d, promotion %d\n", what,
                 moveX(m), moveY(m), moveBx(m), moveBy(m), movePromotion(m));
    std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* newline = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
    const size_t fenLength = newline ? static_cast<size_t>(newline - data) : size;
    const std::string fen(reinterpret_cast<const char*>(data), fenLength);

    Position& board = fuzzBoard();
    setupFromFen(board, fen.c_str());
    buildEvalTable(board, entryEvaluator());
    Side side = board.sideToMove;

    static const int promotions[4] = {QUEEN, ROOK, BISHOP, KNIGHT};
    for (size_t i = fenLength + 1; i + 3 <= size; i += 3) {
        const bool strict = chessAllows(board, side);
        LegalMoves legal;
        legal.count = 0;
        if (strict) {
            generateLegalMoves(board, side, legal);
            for (int k = 0; k < legal.count; ++k) {
                const Move g = legal.moves[k];
                const int promotion = movePromotion(g) ? movePromotion(g) : QUEEN;
                const Move e = buildMove(board, moveX(g), moveY(g), side, promotion);
                if (e != g || !validateMove(board, e, side)) entryFault("refuses a legal move", g);
            }
        }
        const int from = data[i] & 63, to = data[i + 1] & 63;
        const Move m = buildMove(board, from, to, side, promotions[data[i + 2] & 3]);
        const Position before = board;
        const bool accepted = m != 0 && validateMove(board, m, side);
        if (!samePosition(before, board)) entryFault("changed the position while checking", m);
        if (strict && accepted && !legal.contains(m)) entryFault("accepts an illegal move", m);
        if (!accepted) continue;
        makeMove(board, entryEvaluator().table, m);
        side = static_cast<Side>(-side);
        requireSound(board, side, &entryEvaluator().table, "an entered move");
    }
    return 0;
}
