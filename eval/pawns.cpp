// Pawn structure: passed, isolated, doubled, backward and connected pawns, which depend on
// the pawns alone and so are cached by the two pawn sets.
#include <cstring>

#include "eval.h"
#include "internal.h"

// Zero-filled, which is the right entry for a position without pawns.
alignas(64) PawnEntry pawnCache[1 << PAWN_CACHE_BITS];

namespace {

// One colour's structure terms, white-positive for colour 0; the passed pawns go to passed.
Score colourStructure(Bitboard own, Bitboard enemy, int colour, Bitboard& passed) {
    const EvalWeights& w = evalWeights;
    const Bitboard ownAttacks = pawnAttackSet(own, colour);
    const Bitboard enemyAttacks = pawnAttackSet(enemy, 1 - colour);
    Score score = 0;
    passed = 0;
    for (Bitboard b = own; b;) {
        const int s = popLowest(b);
        const int f = fileOf(s), r = relativeRank(s, colour);
        const Bitboard bit = squareBit(s);
        const Bitboard stop = colour == 0 ? bit << 8 : bit >> 8;
        const bool defended = (ownAttacks & bit) != 0;
        const bool isolated = (own & pawnMasks.adjacentFiles[f]) == 0;
        if (isolated) score += w.isolatedPawn[0];
        // The rear pawn of a doubled pair pays.
        if (own & pawnMasks.ahead[colour][s]) score += w.doubledPawn[0];
        const Bitboard beside = pawnMasks.adjacentFiles[f] & (Bitboard(0xFF) << (8 * rankOf(s)));
        if (defended || (own & beside)) score += w.connectedPawn[r];
        // No neighbour can come level with it, and its stop square is held by an enemy pawn.
        if (!isolated && (own & pawnMasks.adjacentBehind[colour][s]) == 0 && (stop & enemyAttacks))
            score += w.backwardPawn[0];
        const Bitboard front = pawnMasks.ahead[colour][s] | pawnMasks.adjacentAhead[colour][s];
        if ((enemy & front) == 0 && (own & pawnMasks.ahead[colour][s]) == 0) {
            passed |= bit;
            score += w.passedPawn[r];
            if (defended) score += w.passedSupported[0];
        }
    }
    return score;
}

}  // namespace

void fillPawnEntry(PawnEntry& e, Bitboard white, Bitboard black) {
    e.whitePawns = white;
    e.blackPawns = black;
    Bitboard whitePassed, blackPassed;
    e.score = colourStructure(white, black, 0, whitePassed) -
              colourStructure(black, white, 1, blackPassed);
    e.passed = whitePassed | blackPassed;
    e.files[0] = static_cast<uint8_t>(filesOf(white));
    e.files[1] = static_cast<uint8_t>(filesOf(black));
    e.shelterKing[0] = e.shelterKing[1] = 0;
}

void clearPawnCache() {
    std::memset(pawnCache, 0, sizeof(pawnCache));
}
