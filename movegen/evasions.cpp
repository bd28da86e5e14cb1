// Check evasions: king steps to safe squares and, in a single check, captures of the checker
// and interpositions by pieces that are not pinned.
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "generate_inline.h"

using namespace gen;

namespace {

// The step from a checker towards the king along its line; 0 for a knight or a pawn, whose
// attack does not reach past the king.
inline int checkingLine(const Position& b, int checker, int king, int enemy) {
    if (testBit(b.pieceBB[enemy + PAWN - 1], checker)) return 0;
    return directionTable[checker * 64 + king];
}

template <bool Unique>
void evasions(const Position& b, Side side, int n, Appender& list) {
    const bool white = side == WHITE;
    const int k = b.kingSquare[white ? 0 : 1];
    // A side without a king has nothing to answer.
    if (k == NO_KING) return;
    const int own = white ? 0 : BLACK_OFFSET;
    const int enemy = BLACK_OFFSET - own;
    const Side them = static_cast<Side>(-side);
    const Bitboard enemyKings = b.pieceBB[enemy + KING - 1];
    const Bitboard checkers = attackersOf(b, k, them);
    const Bitboard rest = checkers & (checkers - 1);
    const int c1 = checkers ? lowestSquare(checkers) : -1;
    const int c2 = n == 2 && rest ? lowestSquare(rest) : -1;
    const int line1 = c1 >= 0 ? checkingLine(b, c1, k, enemy) : 0;
    const int line2 = c2 >= 0 ? checkingLine(b, c2, k, enemy) : 0;

    // King steps. Stepping back along a checker's line is refused here: that square is
    // not yet seen as attacked while the king itself still blocks the slide.
    Bitboard steps = kingAttacks[k] & ~(white ? b.whitePieces : b.blackPieces) & ~enemyKings;
    while (steps) {
        const int t = popLowest(steps);
        const int d = directionTable[k * 64 + t];
        if (d == line1 || d == line2 || isAttacked(b, t, them)) continue;
        put<Unique>(list, makeMoveWord(k, t, KING, victimType(b, enemy, t)));
    }
    // A double check is answered by the king alone; so is a count the board does not show.
    if (n == 2 || c1 < 0) return;

    // The checker and the squares between it and the king. An enemy king giving check (a
    // set-up oddity) is never taken.
    const Bitboard target =
        ((squaresBetween(line1, k, c1) & ~squareBit(k)) | squareBit(c1)) & ~enemyKings;
    if (!target) return;

    const auto pieces = [&](auto kind, Bitboard from) {
        constexpr int type = decltype(kind)::value;
        while (from) {
            const int s = popLowest(from);
            if (!mayReach<type>(s, target)) continue;
            Bitboard t = pieceAttacks<type>(b, s) & target;
            if (!t || isPinned(b, s, side)) continue;
            while (t) {
                const int to = popLowest(t);
                put<Unique>(list, makeMoveWord(s, to, type, victimType(b, enemy, to)));
            }
        }
    };
    pieces(std::integral_constant<int, KNIGHT>(), b.pieceBB[own + KNIGHT - 1]);
    pieces(std::integral_constant<int, ROOK>(), b.pieceBB[own + ROOK - 1]);
    pieces(std::integral_constant<int, BISHOP>(), b.pieceBB[own + BISHOP - 1]);
    pieces(std::integral_constant<int, QUEEN>(), b.pieceBB[own + QUEEN - 1]);

    const Bitboard pawns = b.pieceBB[own + PAWN - 1] & ~(white ? RANK_8 : RANK_1);
    if (!pawns) return;
    const auto usable = [&](int s) { return testBit(pawns, s) && !isPinned(b, s, side); };
    const Bitboard empty = ~b.occupied;
    const Bitboard blocks = target & ~squareBit(c1);

    if (testBit(target, c1)) {
        const Move capture = makeMoveWord(0, c1, PAWN, victimType(b, enemy, c1));
        if (white && c1 >= 16) {
            if (fileOf(c1) != 7 && usable(c1 - 7)) putPawn<Unique>(list, capture | (c1 - 7));
            if (fileOf(c1) != 0 && usable(c1 - 9)) putPawn<Unique>(list, capture | (c1 - 9));
        } else if (!white && c1 <= 47) {
            if (fileOf(c1) != 0 && usable(c1 + 7)) putPawn<Unique>(list, capture | (c1 + 7));
            if (fileOf(c1) != 7 && usable(c1 + 9)) putPawn<Unique>(list, capture | (c1 + 9));
        }
    }

    const int push = white ? 8 : -8;
    Bitboard doubles, singles;
    if (white) {
        doubles = ((((pawns & RANK_2) << 8) & empty) << 8) & blocks;
        singles = (pawns << 8) & blocks;
    } else {
        doubles = ((((pawns & RANK_7) >> 8) & empty) >> 8) & blocks;
        singles = (pawns >> 8) & blocks;
    }
    while (doubles) {
        const int to = popLowest(doubles);
        if (!isPinned(b, to - 2 * push, side))
            put<Unique>(list, makeMoveWord(to - 2 * push, to, PAWN, 0));
    }
    while (singles) {
        const int to = popLowest(singles);
        if (!isPinned(b, to - push, side))
            putPawn<Unique>(list, makeMoveWord(to - push, to, PAWN, 0));
    }

    // En passant answers only a check by the pawn that has just made its double step.
    const int e = b.epSquare;
    if (white && e >= 40 && e <= 47 && testBit(target, e - 8)) {
        if (fileOf(e) != 7 && usable(e - 7)) put<Unique>(list, makeMoveWord(e - 7, e, PAWN, 0));
        if (fileOf(e) != 0 && usable(e - 9)) put<Unique>(list, makeMoveWord(e - 9, e, PAWN, 0));
    } else if (!white && e >= 16 && e <= 23 && testBit(target, e + 8)) {
        if (fileOf(e) != 0 && usable(e + 7)) put<Unique>(list, makeMoveWord(e + 7, e, PAWN, 0));
        if (fileOf(e) != 7 && usable(e + 9)) put<Unique>(list, makeMoveWord(e + 9, e, PAWN, 0));
    }
}

}  // namespace

void checkEvasions(const Position& board, MoveStack& stack, Side side, int ply) {
    const int n = stack.checkCount[ply];
    if (n < 1 || n > 2) {
        std::fputs("checkEvasions error - more then 2 checks or not in check\n", stdout);
        std::exit(1);
    }
    MoveList& list = stack.moveList;
    Appender a(list);
    // Into an empty segment no evasion can repeat another.
    if (list.count == list.start)
        evasions<true>(board, side, n, a);
    else
        evasions<false>(board, side, n, a);
    a.finish(list);
}

bool isPinned(const Position& board, int s, Side side) {
    const int k = board.kingSquare[side == WHITE ? 0 : 1];
    if (k == NO_KING) return false;
    const int d = directionTable[s * 64 + k];
    if (d == 0) return false;
    const Bitboard* enemy = board.pieceBB + (side == WHITE ? BLACK_OFFSET : 0);
    Bitboard slide, sliders;
    switch (d < 0 ? -d : d) {
        case 1:
            slide = rankAttacks(board, s);
            sliders = enemy[ROOK - 1] | enemy[QUEEN - 1];
            break;
        case 8:
            slide = fileAttacks(board, s);
            sliders = enemy[ROOK - 1] | enemy[QUEEN - 1];
            break;
        case 9:
            slide = diagA1H8Attacks(board, s);
            sliders = enemy[BISHOP - 1] | enemy[QUEEN - 1];
            break;
        default:
            slide = diagA8H1Attacks(board, s);
            sliders = enemy[BISHOP - 1] | enemy[QUEEN - 1];
            break;
    }
    return testBit(slide, k) && (slide & sliders) != 0;
}

Bitboard squaresBetween(int d, int a, int b) {
    switch (d) {
        case 1:
        case 7:
        case 8:
        case 9:
        case -1:
        case -7:
        case -8:
        case -9:
            return rayMask(d, a) ^ rayMask(d, b);
        default:
            return 0;
    }
}
