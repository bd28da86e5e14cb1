// Consistency checks of a position, shared by the fuzz targets, the soak runner and the
// reliability tests: the redundant position fields must agree with the piece sets.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "attacks/attacks.h"
#include "board/board.h"
#include "movegen/movegen.h"
#include "tables/tables.h"

// The checks and the position copies run at every move of a walk. Under clang their own branches
// are left out of the fuzzers' coverage feedback: they say nothing about the engine and cost most
// of an execution when traced.
#if defined(__clang__)
#define UNTRACED_CHECK __attribute__((no_sanitize("coverage")))
#else
#define UNTRACED_CHECK
#endif

// The white-positive sum of the evaluation table over the pieces on the board: what score
// holds after buildEvalTable and every move made with that table.
UNTRACED_CHECK inline int tableScore(const Position& board, const EvalTable& table) {
    int score = 0;
    for (int c = 0; c < 6; ++c) {
        for (Bitboard b = board.pieceBB[c]; b;) score += table[0][c + 1][popLowest(b)];
        for (Bitboard b = board.pieceBB[c + BLACK_OFFSET]; b;)
            score -= table[1][c + 1][popLowest(b)];
    }
    return score;
}

// What is wrong with the position fields of board, empty when they agree. side is the side
// whose signature hashKey must hold (0: either side, as after an analysis half-move, which
// flips the side to move without a move); with a table, score is checked against it too.
UNTRACED_CHECK inline std::string boardFault(const Position& board, Side side,
                                             const EvalTable* table) {
    if (const char* fault = positionFault(board, side)) return fault;
    if (table != nullptr && board.score != tableScore(board, *table))
        return "score differs from the evaluation table";
    return "";
}

// Ends the run with the fault on standard error and an abort, which fuzzers and sanitizers
// report with the input that caused it.
inline void requireSound(const Position& board, Side side, const EvalTable* table,
                         const char* where) {
    const std::string fault = boardFault(board, side, table);
    if (fault.empty()) return;
    std::fprintf(stderr, "board fault after %s: %s\n", where, fault.c_str());
    std::abort();
}

// Fills the move list segment of ply with side's moves the way a search node does: check
// evasions for one or two checkers, else the quiet pass then the capture pass. Returns the
// end of the segment, which starts at listEnd[ply - 1].
inline int fillSegment(const Position& board, MoveStack& stack, Side side, int ply) {
    stack.checkCount[ply] = static_cast<int8_t>(countCheckers(board, side));
    generateNodeMoves(board, stack, side, ply);
    return stack.listEnd[ply];
}

// Plays every generated move of side to the given depth, checking the position after each
// make (its score kept in table) and its exact return after each take-back. Returns the
// number of legal leaves.
inline long walkMoves(Position& board, MoveStack& stack, const EvalTable& table, Side side, int ply,
                      int depth) {
    if (depth == 0) return 1;
    const int begin = stack.listEnd[ply - 1];
    const int end = fillSegment(board, stack, side, ply);
    long leaves = 0;
    for (int i = begin; i < end; ++i) {
        const Move m = stack.moveList.moves[i];
        const Position before = board;
        StateSnapshot snapshot(board);
        snapshot.save();
        makeMove(board, table, m);
        requireSound(board, static_cast<Side>(-side), &table, "makeMove");
        if (!inCheck(board, side))
            leaves += walkMoves(board, stack, table, static_cast<Side>(-side), ply + 1, depth - 1);
        snapshot.restore();
        unmakeMove(board, m);
        if (!samePosition(before, board)) {
            std::fprintf(stderr, "board fault: make and unmake of %d->%d changed the position\n",
                         moveX(m), moveY(m));
            std::abort();
        }
    }
    return leaves;
}

// Whether the capture search of board ends quickly. It tries every capture sequence, so
// its cost grows exponentially with the captures on the board and with the sliders that can
// make new ones: a position crowded with either (which set-up accepts) runs for minutes
// even at depth 2. Fuzz targets search only the positions this accepts.
inline bool cheapToSearch(const Position& board) {
    const Bitboard queens = board.pieceBB[QUEEN - 1] | board.pieceBB[QUEEN - 1 + BLACK_OFFSET];
    const Bitboard sliders = queens | board.pieceBB[ROOK - 1] | board.pieceBB[BISHOP - 1] |
                             board.pieceBB[ROOK - 1 + BLACK_OFFSET] |
                             board.pieceBB[BISHOP - 1 + BLACK_OFFSET];
    // More than 32 men, or a crowd of sliders (16 bishops took a fuzz_commands search past
    // ten seconds with few captures on the board), opens a new capture at every capture.
    if (popCount(queens) > 4 || popCount(sliders) > 12 || popCount(board.occupied) > 32)
        return false;
    MoveList list;
    list.start = list.count = 0;
    generateMoves(board, WHITE, 1, list);
    generateMoves(board, BLACK, 1, list);
    generateMoves(board, WHITE, 0, list);
    generateMoves(board, BLACK, 0, list);
    int captures = 0;
    for (int i = 0; i < list.count; ++i)
        if (moveBy(list.moves[i]) != 0) ++captures;
    return captures <= 12;
}
