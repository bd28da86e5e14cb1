// Helpers for the attack, generator and evasion tests: square and move names, and collecting
// what a generator appends.
#pragma once

#include <string>
#include <vector>

#include "attacks/attacks.h"
#include "movegen/movegen.h"
#include "support.h"

inline int sq(const char* name) {
    return (name[0] - 'a') + 8 * (name[1] - '1');
}

inline Bitboard squareSet(std::initializer_list<const char*> names) {
    Bitboard b = 0;
    for (const char* n : names) b |= squareBit(sq(n));
    return b;
}

inline std::string squareName(int s) {
    return std::string(1, static_cast<char>('a' + fileOf(s))) + static_cast<char>('1' + rankOf(s));
}

// "e2e4", "b7a8q"; a capture shows the captured type after an x: "e4xd5:1".
inline std::string moveText(Move m) {
    std::string t = squareName(moveX(m)) + squareName(moveY(m));
    if (movePromotion(m)) t += " pnbrqk"[movePromotion(m)];
    if (moveBy(m)) t += ":" + std::to_string(moveBy(m));
    return t;
}

inline std::vector<std::string> texts(const std::vector<Move>& moves) {
    std::vector<std::string> out;
    for (Move m : moves) out.push_back(moveText(m));
    return out;
}

// The move stack the generator tests fill, one for the executable.
inline MoveStack& testStack() {
    static MoveStack stack;
    return stack;
}

// The segment [start, count) of the test stack's move list.
inline std::vector<Move> segment() {
    const MoveList& l = testStack().moveList;
    return std::vector<Move>(l.moves + l.start, l.moves + l.count);
}
inline std::vector<int> segmentScores() {
    const MoveList& l = testStack().moveList;
    return std::vector<int>(l.scores + l.start, l.scores + l.count);
}

// Opens an empty segment at index at.
inline void openSegment(int at = 0) {
    testStack().moveList.start = at;
    testStack().moveList.count = at;
}

// The moves of one generator pass (or both, quiet first) from an empty segment.
inline std::vector<Move> pass(Position& b, Side side, int capturePass) {
    openSegment();
    generateMoves(b, side, capturePass, testStack().moveList);
    return segment();
}
inline std::vector<Move> bothPasses(Position& b, Side side) {
    openSegment();
    generateMoves(b, side, 0, testStack().moveList);
    generateMoves(b, side, 1, testStack().moveList);
    return segment();
}
