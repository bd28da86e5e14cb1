// Pawn structure: passed, isolated, doubled, backward and connected pawns, which depend on
// the pawns alone and so are cached by the two pawn sets.
#include <cstring>

#include "eval.h"
#include "internal.h"

namespace {

// The squares of b and every square behind them on their files, "behind" meaning towards
// colour c's own side.
template <int c>
inline Bitboard rearFill(Bitboard b) {
    if (c == 0) {
        b |= b >> 8;
        b |= b >> 16;
        return b | b >> 32;
    }
    b |= b << 8;
    b |= b << 16;
    return b | b << 32;
}
// The squares of b and every square in front of them on their files.
template <int c>
inline Bitboard frontFill(Bitboard b) {
    return rearFill<1 - c>(b);
}
// b moved one rank towards colour c's own side.
template <int c>
inline Bitboard stepBack(Bitboard b) {
    return c == 0 ? b >> 8 : b << 8;
}
// The squares beside those of b on the neighbouring files, on the same rank.
inline Bitboard besides(Bitboard b) {
    return ((b & ~pawnMasks.file[7]) << 1) | ((b & ~pawnMasks.file[0]) >> 1);
}

// One colour's structure terms, white-positive for colour 0; the passed pawns go to passed.
// Each term is found for all the pawns at once, from fills of the pawn sets along the files.
template <int c>
Score colourStructure(Bitboard own, Bitboard enemy, Bitboard& passed) {
    const EvalWeights& w = evalWeights;
    const Bitboard ownAttacks = pawnAttackSet(own, c);
    const Bitboard enemyAttacks = pawnAttackSet(enemy, 1 - c);
    const Bitboard ownFiles = frontFill<c>(rearFill<c>(own));
    // No own pawn on a neighbouring file.
    const Bitboard isolated = own & ~besides(ownFiles);
    // The rear pawn of a doubled pair pays: an own pawn stands in front of it.
    const Bitboard behindOwn = rearFill<c>(stepBack<c>(own));
    const Bitboard doubled = own & behindOwn;
    // Defended by a pawn or beside one.
    const Bitboard connected = own & (ownAttacks | besides(own));
    // No neighbour can come level with it (none level or behind on the neighbouring files),
    // and its stop square is held by an enemy pawn.
    const Bitboard backward =
        own & ~isolated & ~frontFill<c>(besides(own)) & stepBack<c>(enemyAttacks);
    // No enemy pawn in front on its file or the neighbouring ones, no own pawn in front.
    const Bitboard enemyFront = rearFill<c>(stepBack<c>(enemy));
    passed = own & ~(enemyFront | besides(enemyFront)) & ~behindOwn;

    Score score = w.isolatedPawn[0] * popCount(isolated) + w.doubledPawn[0] * popCount(doubled) +
                  w.backwardPawn[0] * popCount(backward) +
                  w.passedSupported[0] * popCount(passed & ownAttacks);
    for (Bitboard b = connected; b;) score += w.connectedPawn[relativeRank(popLowest(b), c)];
    for (Bitboard b = passed; b;) score += w.passedPawn[relativeRank(popLowest(b), c)];
    return score;
}

}  // namespace

void fillPawnEntry(PawnEntry& e, Bitboard white, Bitboard black) {
    e.whitePawns = white;
    e.blackPawns = black;
    Bitboard whitePassed, blackPassed;
    e.score = colourStructure<0>(white, black, whitePassed) -
              colourStructure<1>(black, white, blackPassed);
    e.passed = whitePassed | blackPassed;
    e.files[0] = static_cast<uint8_t>(filesOf(white));
    e.files[1] = static_cast<uint8_t>(filesOf(black));
    e.shelterKing[0] = e.shelterKing[1] = 0;
}
