// The tapered evaluation: material and square values from the incremental score, the pawn
// structure from its cache, and at the node the terms that look at several pieces (passed
// pawns' paths and kings, mobility, king safety, piece placement, threats), blended from
// middlegame to endgame by the material left, then scaled in drawish endings.
#include "eval.h"

#include <cstring>

#include "../attacks/attacks.h"
#include "internal.h"

namespace {

// Material (pawn 100 ... queen 900) a side may have for the packed sums: nine queens, two of
// each other piece and headroom, well inside what sixteen bits hold.
constexpr int MAX_PACKED_MATERIAL = 14000;

// Phase weights of the pieces: 24 with all of them on the board, 0 with pawns and kings only.
constexpr int phaseWeight[7] = {0, 0, 1, 1, 2, 4, 0};
constexpr int MAX_PHASE = 24;

// Endgame scale in 64ths: a side without pawns that is at most a minor piece up rarely wins;
// bishops of opposite colours with nothing else draw often even pawns up.
constexpr int FULL_SCALE = 64, NO_PAWN_SCALE = 8, OPPOSITE_BISHOP_SCALE = 32;

// The lone king's drive to the edge (or, against bishop and knight, to a corner of the
// bishop's colour), and the other king's approach, per step.
constexpr int MATING_EDGE_STEP = 10, MATING_CORNER_STEP = 20, MATING_KING_STEP = 10;

// Attack units from at least this many pieces count towards king danger, which stops
// growing at KING_DANGER_CAP units. A side with a safe check counts one attacker more.
constexpr int KING_ATTACKERS_NEEDED = 2, KING_DANGER_CAP = 60;

constexpr Bitboard DARK_SQUARES = 0xAA55AA55AA55AA55ull;

// A side's pieces by kind, counted once for its material and the game phase.
struct PieceCounts {
    int minors, rooks, queens;
};
PieceCounts countPieces(const Position& b, Side side) {
    return {popCount(b.pieces(side, KNIGHT) | b.pieces(side, BISHOP)),
            popCount(b.pieces(side, ROOK)), popCount(b.pieces(side, QUEEN))};
}
int materialOf(const PieceCounts& n) {
    return 300 * n.minors + 500 * n.rooks + 900 * n.queens;
}
static_assert(phaseWeight[KNIGHT] == phaseWeight[BISHOP], "the phase counts minors alike");

// What one colour's pieces do, white-positive for colour 0, and the squares it attacks.
struct SideView {
    Bitboard attacks;         // every square it attacks
    Bitboard kindAttacks[4];  // by its knights, bishops, rooks, queens
    // Squares of the enemy king's zone attacked, summed by kind (knight, bishop, rook, queen),
    // and the pieces attacking it.
    int zoneSquares[4];
    int kingAttackers;
};

// The king-danger units of a side's attack on the enemy king's zone. Weighed only for a
// side with enough attackers.
int kingUnits(const SideView& view) {
    const EvalWeights& w = evalWeights;
    return mgOf(w.kingAttackUnit[0]) * view.zoneSquares[0] +
           mgOf(w.kingAttackUnit[1]) * view.zoneSquares[1] +
           mgOf(w.kingAttackUnit[2]) * view.zoneSquares[2] +
           mgOf(w.kingAttackUnit[3]) * view.zoneSquares[3];
}

// The king-danger units of colour c's safe checks, and their number in checks: squares from
// which a piece of a kind would check the enemy king, that one of c's pieces of that kind
// attacks, that hold none of c's pieces and that the enemy (its king too) does not attack,
// so that the checker cannot simply be taken. Asked only with a piece on the king's zone,
// so the enemy king is on the board.
int safeCheckUnits(const Position& b, int c, const SideView& us, const SideView& them,
                   int& checks) {
    const EvalWeights& w = evalWeights;
    const int k = b.kingSquare[1 - c];
    const Bitboard safe = ~(c == 0 ? b.whitePieces : b.blackPieces) & ~them.attacks;
    const Bitboard diagonal = (us.kindAttacks[1] | us.kindAttacks[3]) ? bishopAttacks(b, k) : 0;
    const Bitboard straight = (us.kindAttacks[2] | us.kindAttacks[3]) ? rookAttacks(b, k) : 0;
    const int n[4] = {popCount(knightAttacks[k] & us.kindAttacks[0] & safe),
                      popCount(diagonal & us.kindAttacks[1] & safe),
                      popCount(straight & us.kindAttacks[2] & safe),
                      popCount((diagonal | straight) & us.kindAttacks[3] & safe)};
    checks = n[0] + n[1] + n[2] + n[3];
    return mgOf(w.kingSafeCheck[0]) * n[0] + mgOf(w.kingSafeCheck[1]) * n[1] +
           mgOf(w.kingSafeCheck[2]) * n[2] + mgOf(w.kingSafeCheck[3]) * n[3];
}

// The squares on the files whose bits files holds (one bit per file, as PawnEntry::files).
inline Bitboard fileSpan(unsigned files) {
    return Bitboard(files) * 0x0101010101010101ull;
}

// Colour c's mobility, king-zone attacks and piece placement but for the rooks' files. The
// pawns' attacks (by colour) come from the caller, which shares them between both colours'
// terms. The placement terms that depend on the square alone (outposts, the seventh) are
// counted over the set of pieces that earn them.
template <int c>
Score pieceTerms(const Position& b, SideView& view, const Bitboard* pawnAttacks,
                 Bitboard ownKingAttacks, Bitboard enemyKingZone) {
    const EvalWeights& w = evalWeights;
    constexpr Side side = c == 0 ? WHITE : BLACK, enemy = c == 0 ? BLACK : WHITE;
    const Bitboard own = c == 0 ? b.whitePieces : b.blackPieces;
    const Bitboard enemyPawns = b.pieces(enemy, PAWN);
    const Bitboard safe = ~own & ~pawnAttacks[1 - c];
    const Bitboard ownPawnAttacks = pawnAttacks[c];
    Score score = 0;
    int zoneSquares[4] = {0, 0, 0, 0};
    int zoneAttackers = 0;

    const Bitboard knights = b.pieces(side, KNIGHT);
    Bitboard knightAttacksAll = 0;
    for (Bitboard p = knights; p;) {
        const Bitboard a = knightAttacks[popLowest(p)];
        score += w.knightMobility[popCount(a & safe)];
        knightAttacksAll |= a;
        const Bitboard z = a & enemyKingZone;
        zoneSquares[0] += popCount(z);
        zoneAttackers += z != 0;
    }
    // Outposts: relative ranks 4-6, defended by a pawn, no enemy pawn able to chase it.
    constexpr Bitboard OUTPOST_RANKS = c == 0 ? 0x0000FFFFFF000000ull : 0x000000FFFFFF0000ull;
    for (Bitboard p = knights & OUTPOST_RANKS & ownPawnAttacks; p;)
        if ((enemyPawns & pawnMasks.adjacentAhead[c][popLowest(p)]) == 0)
            score += w.knightOutpost[0];

    const Bitboard ownPawns = b.pieces(side, PAWN);
    const Bitboard bishops = b.pieces(side, BISHOP);
    Bitboard bishopAttacksAll = 0;
    for (Bitboard p = bishops; p;) {
        const int s = popLowest(p);
        const Bitboard a = bishopAttacks(b, s);
        score += w.bishopMobility[popCount(a & safe)];
        // Own pawns fixed on the bishop's colour block it and leave the other colour weak.
        score += w.bishopPawns[0] *
                 popCount(ownPawns & (testBit(DARK_SQUARES, s) ? DARK_SQUARES : ~DARK_SQUARES));
        bishopAttacksAll |= a;
        const Bitboard z = a & enemyKingZone;
        zoneSquares[1] += popCount(z);
        zoneAttackers += z != 0;
    }
    if (bishops & (bishops - 1)) score += w.bishopPair[0];
    // A minor piece behind a pawn is shielded from the files' attacks and backs the pawn.
    const Bitboard behindPawns = c == 0 ? ownPawns >> 8 : ownPawns << 8;
    score += w.shieldedMinor[0] * popCount((knights | bishops) & behindPawns);

    const Bitboard rooks = b.pieces(side, ROOK);
    Bitboard rookAttacksAll = 0;
    for (Bitboard p = rooks; p;) {
        const Bitboard a = rookAttacks(b, popLowest(p));
        score += w.rookMobility[popCount(a & safe)];
        rookAttacksAll |= a;
        const Bitboard z = a & enemyKingZone;
        zoneSquares[2] += popCount(z);
        zoneAttackers += z != 0;
    }
    constexpr Bitboard SEVENTH = Bitboard(0xFF) << (c == 0 ? 48 : 8);
    constexpr Bitboard EIGHTH = Bitboard(0xFF) << (c == 0 ? 56 : 0);
    if ((rooks & SEVENTH) && ((enemyPawns & SEVENTH) || (b.pieces(enemy, KING) & EIGHTH)))
        score += w.rookSeventh[0] * popCount(rooks & SEVENTH);

    Bitboard queenAttacksAll = 0;
    for (Bitboard p = b.pieces(side, QUEEN); p;) {
        const Bitboard a = queenAttacks(b, popLowest(p));
        score += w.queenMobility[popCount(a & safe)];
        queenAttacksAll |= a;
        const Bitboard z = a & enemyKingZone;
        zoneSquares[3] += popCount(z);
        zoneAttackers += z != 0;
    }

    view.kindAttacks[0] = knightAttacksAll;
    view.kindAttacks[1] = bishopAttacksAll;
    view.kindAttacks[2] = rookAttacksAll;
    view.kindAttacks[3] = queenAttacksAll;
    for (int i = 0; i < 4; ++i) view.zoneSquares[i] = zoneSquares[i];
    view.kingAttackers = zoneAttackers;
    view.attacks = ownPawnAttacks | knightAttacksAll | bishopAttacksAll | rookAttacksAll |
                   queenAttacksAll | ownKingAttacks;
    return c == 0 ? score : -score;
}

// Colour c's rooks on files without own pawns: half-open with enemy pawns on it, open
// without. White-positive.
template <int c>
Score rookFileTerms(const Position& b, const PawnEntry& pawns) {
    const Bitboard free = b.pieces(c == 0 ? WHITE : BLACK, ROOK) & ~fileSpan(pawns.files[c]);
    if (!free) return 0;
    const EvalWeights& w = evalWeights;
    const Bitboard enemyFiles = fileSpan(pawns.files[1 - c]);
    const Score score =
        w.rookFile[0] * popCount(free & enemyFiles) + w.rookFile[1] * popCount(free & ~enemyFiles);
    return c == 0 ? score : -score;
}

// The squares of colour c's pawn shield and of the enemy's pawn storm, by king square: on
// the king's file and its neighbours, shield[d - 1] d ranks in front of the king (d = 1, 2),
// storm[d - 2] d ranks in front (d = 2, 3); ranks beyond the board are left out. files[k]
// holds the bits of those files, one bit per file. Built by the compiler.
struct ShelterMasks {
    Bitboard shield[2][2][64];
    Bitboard storm[2][2][64];
    unsigned files[64];
};
constexpr ShelterMasks buildShelterMasks() {
    ShelterMasks m{};
    for (int k = 0; k < 64; ++k) {
        const int kf = k & 7, kr = k >> 3;
        for (int f = kf > 0 ? kf - 1 : 0; f <= (kf < 7 ? kf + 1 : 7); ++f) {
            m.files[k] |= 1u << f;
            for (int c = 0; c < 2; ++c)
                for (int d = 1; d <= 3; ++d) {
                    const int r = kr + (c == 0 ? d : -d);
                    if (r < 0 || r > 7) continue;
                    const Bitboard bit = Bitboard(1) << (8 * r + f);
                    if (d <= 2) m.shield[c][d - 1][k] |= bit;
                    if (d >= 2) m.storm[c][d - 2][k] |= bit;
                }
        }
    }
    return m;
}
inline constexpr ShelterMasks shelterMasks = buildShelterMasks();

// The pawn shield, the enemy's pawn storm and the open files at and beside colour c's king:
// each pawn on a shield or storm square, and each of the king's files without a pawn of c
// (half-open or fully open), counts its weight once. The pawns alone and the king's square
// decide it, so the pawn entry keeps it for the square the king stood on last.
template <int c>
Score kingShelter(const Position& b, PawnEntry& pawns) {
    const int k = b.kingSquare[c];
    if (k == NO_KING) return 0;
    if (pawns.shelterKing[c] == k + 1) return pawns.shelter[c];
    const EvalWeights& w = evalWeights;
    constexpr Side side = c == 0 ? WHITE : BLACK, enemySide = c == 0 ? BLACK : WHITE;
    const Bitboard own = b.pieces(side, PAWN), enemy = b.pieces(enemySide, PAWN);
    const ShelterMasks& m = shelterMasks;
    const unsigned open = m.files[k] & ~pawns.files[c], enemyFiles = pawns.files[1 - c];
    const Score score = w.kingShield[0] * popCount(own & m.shield[c][0][k]) +
                        w.kingShield[1] * popCount(own & m.shield[c][1][k]) +
                        w.kingStorm[0] * popCount(enemy & m.storm[c][0][k]) +
                        w.kingStorm[1] * popCount(enemy & m.storm[c][1][k]) +
                        w.kingOpenFile[0] * popCount(open & enemyFiles) +
                        w.kingOpenFile[1] * popCount(open & ~enemyFiles);
    pawns.shelter[c] = c == 0 ? score : -score;
    pawns.shelterKing[c] = static_cast<uint8_t>(k + 1);
    return pawns.shelter[c];
}

// Enemy pieces attacked by pawns, by lesser pieces, or attacked and not defended, and those
// a pawn would attack after a push to a square where it is not simply taken.
Score threats(const Position& b, int c, const SideView& us, const SideView& them,
              const Bitboard* pawnAttacks) {
    const EvalWeights& w = evalWeights;
    const Side side = c == 0 ? WHITE : BLACK, enemy = static_cast<Side>(-side);
    const Bitboard pieces = (c == 0 ? b.blackPieces : b.whitePieces) & ~b.pieces(enemy, KING);
    const Bitboard nonPawns = pieces & ~b.pieces(enemy, PAWN);
    const Bitboard majors = b.pieces(enemy, ROOK) | b.pieces(enemy, QUEEN);
    const Bitboard pawns = b.pieces(side, PAWN);
    const Bitboard thirdRank = Bitboard(0xFF) << (c == 0 ? 16 : 40);
    const Bitboard single = (c == 0 ? pawns << 8 : pawns >> 8) & ~b.occupied;
    const Bitboard twice =
        (c == 0 ? (single & thirdRank) << 8 : (single & thirdRank) >> 8) & ~b.occupied;
    const Bitboard pushes = (single | twice) & ~pawnAttacks[1 - c] & (us.attacks | ~them.attacks);
    Score score =
        w.threatByPawn[0] * popCount(nonPawns & pawnAttacks[c]) +
        w.threatByLesser[0] * popCount((majors & (us.kindAttacks[0] | us.kindAttacks[1])) |
                                       (b.pieces(enemy, QUEEN) & us.kindAttacks[2])) +
        w.hangingPiece[0] * popCount(pieces & us.attacks & ~them.attacks) +
        w.pawnPushThreat[0] * popCount(nonPawns & pawnAttackSet(pushes, c) & ~pawnAttacks[c]);
    return c == 0 ? score : -score;
}

// The squares from which the king wins a pawn ending with the pawn on s whoever moves: two
// ranks in front of a pawn on its own half, one or two in front of one further up, on its
// file and both neighbours.
Bitboard keySquares(int s, int c) {
    const int r = relativeRank(s, c);
    const Bitboard files = pawnMasks.file[fileOf(s)] | pawnMasks.adjacentFiles[fileOf(s)];
    Bitboard ranks = 0;
    for (int d = r < 4 ? 2 : 1; d <= 2 && r + d < 8; ++d)
        ranks |= Bitboard(0xFF) << (8 * (c == 0 ? rankOf(s) + d : rankOf(s) - d));
    return files & ranks;
}

// Passed pawns: a free path, the kings' distances in the ending, and the rule of the square
// when the defender has only pawns left.
template <int c>
Score passedPawnTerms(const Position& b, Bitboard passed, const int* material, Side mover) {
    if (passed == 0) return 0;
    const EvalWeights& w = evalWeights;
    constexpr Side enemy = c == 0 ? BLACK : WHITE;
    const int ownKing = b.kingSquare[c], enemyKing = b.kingSquare[1 - c];
    const bool defenderBare = material[1 - c] == 0;
    const bool pawnEnding = defenderBare && material[c] == 0;
    Score score = 0;
    bool unstoppable = false;
    while (passed) {
        const int s = popLowest(passed);
        const int r = relativeRank(s, c);
        const Bitboard path = pawnMasks.ahead[c][s];
        const bool free = (path & b.occupied) == 0;
        if (free) score += w.passedFreePath[r];
        if (r >= 3 && r < 7 && ownKing != NO_KING && enemyKing != NO_KING) {
            const int stop = c == 0 ? s + 8 : s - 8;
            score += w.passedKingDistance[0] * ((r - 2) * kingDistance(ownKing, stop)) +
                     w.passedKingDistance[1] * ((r - 2) * kingDistance(enemyKing, stop));
        }
        if (defenderBare && free && enemyKing != NO_KING && r < 7) {
            const int queening = c == 0 ? 56 + fileOf(s) : fileOf(s);
            const int moves = r == 1 ? 5 : 7 - r;
            const int reach = kingDistance(enemyKing, queening) - (mover == enemy ? 1 : 0);
            if (reach > moves) unstoppable = true;
        }
        if (pawnEnding && ownKing != NO_KING && fileOf(s) != 0 && fileOf(s) != 7 &&
            testBit(keySquares(s, c), ownKing))
            score += w.passedKeySquare[0];
    }
    if (unstoppable) score += w.unstoppablePassed[0];
    return c == 0 ? score : -score;
}

// In a won ending against a bare king: the lone king is driven to the edge (to a corner of
// the bishop's colour against bishop and knight) and the winning king comes close, since
// the search alone cannot see that far. White-positive, in hundredths of a pawn.
int mateGuidance(const Position& b) {
    // Only a side down to its king is mated this way.
    if ((b.whitePieces & (b.whitePieces - 1)) && (b.blackPieces & (b.blackPieces - 1))) return 0;
    for (int c = 0; c < 2; ++c) {
        const Side strong = c == 0 ? WHITE : BLACK, lone = static_cast<Side>(-strong);
        const Bitboard loneSet = c == 0 ? b.blackPieces : b.whitePieces;
        if (loneSet != b.pieces(lone, KING) || loneSet == 0 || b.pieces(strong, PAWN)) continue;
        const int bishops = popCount(b.pieces(strong, BISHOP));
        const int knights = popCount(b.pieces(strong, KNIGHT));
        const bool heavy = (b.pieces(strong, QUEEN) | b.pieces(strong, ROOK)) != 0;
        if (!heavy && !(bishops >= 1 && knights >= 1) && bishops < 2) continue;
        const int loneKing = b.kingSquare[1 - c], strongKing = b.kingSquare[c];
        if (loneKing == NO_KING || strongKing == NO_KING) continue;
        int drive = MATING_EDGE_STEP * centreDistance(loneKing);
        if (!heavy && bishops == 1 && knights >= 1) {
            const bool dark = (b.pieces(strong, BISHOP) & DARK_SQUARES) != 0;
            const int nearCorner = dark ? (kingDistance(loneKing, A1) < kingDistance(loneKing, H8)
                                               ? kingDistance(loneKing, A1)
                                               : kingDistance(loneKing, H8))
                                        : (kingDistance(loneKing, A8) < kingDistance(loneKing, H1)
                                               ? kingDistance(loneKing, A8)
                                               : kingDistance(loneKing, H1));
            drive += MATING_CORNER_STEP * (7 - nearCorner);
        }
        const int guidance = drive + MATING_KING_STEP * (7 - kingDistance(loneKing, strongKing));
        return c == 0 ? guidance : -guidance;
    }
    return 0;
}

// The endgame scale, in 64ths, for the side the endgame score favours.
int endgameScale(const Position& b, int eg, const int* material) {
    const int c = eg >= 0 ? 0 : 1;
    const Side strong = c == 0 ? WHITE : BLACK;
    const int strongMaterial = material[c], weakMaterial = material[1 - c];
    if (!b.pieces(strong, PAWN) && strongMaterial - weakMaterial <= 300) return NO_PAWN_SCALE;
    const Bitboard wb = b.pieces(WHITE, BISHOP), bb = b.pieces(BLACK, BISHOP);
    if (strongMaterial == 300 && weakMaterial == 300 && popCount(wb) == 1 && popCount(bb) == 1 &&
        ((wb & DARK_SQUARES) != 0) != ((bb & DARK_SQUARES) != 0))
        return OPPOSITE_BISHOP_SCALE;
    return FULL_SCALE;
}

int taperedEvaluation(const Position& b, Side side, Evaluator& ev) {
    // The pawn entry is asked for first and read after the piece terms, which need it not.
    const Bitboard whitePawns = b.pieces(WHITE, PAWN), blackPawns = b.pieces(BLACK, PAWN);
    PawnEntry& slot = pawnSlot(ev, whitePawns, blackPawns);
    __builtin_prefetch(&slot);
    Score score = b.score;

    const Bitboard pawnAttacks[2] = {pawnAttackSet(whitePawns, 0), pawnAttackSet(blackPawns, 1)};
    // Each king's attacks, and its zone: those and its own square.
    Bitboard kingSteps[2] = {0, 0}, zone[2] = {0, 0};
    for (int c = 0; c < 2; ++c)
        if (b.kingSquare[c] != NO_KING) {
            kingSteps[c] = kingAttacks[b.kingSquare[c]];
            zone[c] = kingSteps[c] | squareBit(b.kingSquare[c]);
        }

    SideView view[2];
    score += pieceTerms<0>(b, view[0], pawnAttacks, kingSteps[0], zone[1]);
    score += pieceTerms<1>(b, view[1], pawnAttacks, kingSteps[1], zone[0]);
    for (int c = 0; c < 2; ++c) {
        const SideView& us = view[c];
        if (us.kingAttackers + 1 < KING_ATTACKERS_NEEDED) continue;
        int checks = 0;
        const int checkUnits = safeCheckUnits(b, c, us, view[1 - c], checks);
        if (us.kingAttackers + (checks > 0) < KING_ATTACKERS_NEEDED) continue;
        const int weighed = kingUnits(us) + checkUnits;
        const int units = weighed < KING_DANGER_CAP ? weighed : KING_DANGER_CAP;
        const int danger = units * units;
        const Score d = evalWeights.kingDanger[0];
        const Score attack = S(mgOf(d) * danger / 64, egOf(d) * danger / 64);
        score += c == 0 ? attack : -attack;
    }
    score +=
        threats(b, 0, view[0], view[1], pawnAttacks) + threats(b, 1, view[1], view[0], pawnAttacks);
    const PieceCounts counts[2] = {countPieces(b, WHITE), countPieces(b, BLACK)};
    const int material[2] = {materialOf(counts[0]), materialOf(counts[1])};

    PawnEntry& pawns = probePawns(slot, whitePawns, blackPawns);
    score += pawns.score + rookFileTerms<0>(b, pawns) + rookFileTerms<1>(b, pawns);
    score += kingShelter<0>(b, pawns) + kingShelter<1>(b, pawns);
    score += passedPawnTerms<0>(b, pawns.passedOf(0), material, side) +
             passedPawnTerms<1>(b, pawns.passedOf(1), material, side);
    score += side == WHITE ? evalWeights.tempo[0] : -evalWeights.tempo[0];

    int phase = phaseWeight[KNIGHT] * (counts[0].minors + counts[1].minors) +
                phaseWeight[ROOK] * (counts[0].rooks + counts[1].rooks) +
                phaseWeight[QUEEN] * (counts[0].queens + counts[1].queens);
    if (phase > MAX_PHASE) phase = MAX_PHASE;
    const int mg = mgOf(score), eg = egOf(score);
    const int scaledEg = eg * endgameScale(b, eg, material) / FULL_SCALE;
    const int blended = (mg * phase + scaledEg * (MAX_PHASE - phase)) / MAX_PHASE;
    return side * (blended + mateGuidance(b));
}

}  // namespace

Evaluator::Evaluator()
    : table(), classic(false), plainTable(false), network(false), cacheNetworkId(0) {
    clearEvalCaches(*this);
    accumulators.reset(new Accumulator[ACCUMULATOR_SLOTS]);
    for (int i = 0; i < ACCUMULATOR_SLOTS; ++i) accumulators[i].networkId = 0;
    bucketCache.reset(new BucketCacheEntry[BUCKET_CACHE_ENTRIES]);
    for (int i = 0; i < BUCKET_CACHE_ENTRIES; ++i) bucketCache[i].networkId = 0;
}

void buildEvalTable(Position& board, Evaluator& ev) {
    // A set-up with more material than any game reaches (dozens of queens) would overflow
    // the packed middlegame and endgame sums: such a position is scored by the classic table.
    int material[2] = {0, 0};
    for (int t = PAWN; t <= QUEEN; ++t) {
        material[0] += popCount(board.pieces(WHITE, t)) * captureValue[t];
        material[1] += popCount(board.pieces(BLACK, t)) * captureValue[t];
    }
    ev.plainTable = material[0] > MAX_PACKED_MATERIAL || material[1] > MAX_PACKED_MATERIAL;
    if (ev.classic || ev.plainTable) {
        buildClassicEvalTable(board, ev.table);
        return;
    }
    EvalTable& T = ev.table;
    const EvalWeights& w = evalWeights;
    for (int c = 0; c < 2; ++c) {
        for (int s = 0; s < 64; ++s) T[c][NO_PIECE][s] = 0;
        for (int t = PAWN; t <= KING; ++t)
            for (int s = 0; s < 64; ++s)
                T[c][t][s] =
                    w.pieceValue[t - 1] + w.pieceSquare[t - 1][c == 0 ? s : squareOrder[s]];
    }
    Score score = 0;
    for (int t = PAWN; t <= KING; ++t) {
        for (Bitboard p = board.pieces(WHITE, t); p;) score += T[0][t][popLowest(p)];
        for (Bitboard p = board.pieces(BLACK, t); p;) score -= T[1][t][popLowest(p)];
    }
    board.score = score;
}

namespace {

// An entry's bits above the score: the signature below the index and the side.
constexpr int CACHE_SCORE_BITS = 16;
inline uint64_t cacheTag(uint64_t key, Side side) {
    return key << EVAL_CACHE_BITS | static_cast<uint64_t>(side == BLACK) << CACHE_SCORE_BITS;
}
// Flips the score's sign bit: an empty entry, all zero, reads as the score -32768.
constexpr uint64_t CACHE_EMPTY_FLIP = 0x8000;

// The score of a position the cache does not hold, which it then holds if its 16 bits hold
// it (every score of a real game does). Out of line, so that a score found in the cache is
// returned without the frame the evaluation needs.
__attribute__((noinline)) int evaluateAndCache(const Position& board, Side side, Evaluator& ev,
                                               int ply) {
    // The network keeps the drive against a bare king: its games seldom reach such endings,
    // and without it a rook and king shuffle where the tapered evaluation mates.
    const int score = ev.network
                          ? networkEvaluation(board, side, ev, ply) + side * mateGuidance(board)
                          : taperedEvaluation(board, side, ev);
    if (score > INT16_MIN && score <= INT16_MAX)
        ev.evalCache[board.hashKey >> (64 - EVAL_CACHE_BITS)] =
            (cacheTag(board.hashKey, side) | static_cast<uint16_t>(score)) ^ CACHE_EMPTY_FLIP;
    return score;
}

}  // namespace

int evaluate(const Position& board, Side side, Evaluator& ev, int ply) {
    if (ev.classic || (ev.plainTable && !ev.network)) return side * board.score;
    const uint64_t e = ev.evalCache[board.hashKey >> (64 - EVAL_CACHE_BITS)] ^ CACHE_EMPTY_FLIP;
    const int score = static_cast<int16_t>(static_cast<uint16_t>(e));
    if ((e >> CACHE_SCORE_BITS << CACHE_SCORE_BITS) == cacheTag(board.hashKey, side) &&
        score != INT16_MIN)
        return score;
    return evaluateAndCache(board, side, ev, ply);
}

void selectNetwork(Evaluator& ev, bool on) {
    ev.network = on;
    const uint32_t id = on ? currentNetwork().id : 0;
    if (ev.cacheNetworkId == id) return;
    ev.cacheNetworkId = id;
    clearEvalCaches(ev);
}

void clearEvalCaches(Evaluator& ev) {
    // A zero pawn entry is the right one for a position without pawns.
    std::memset(ev.pawnCache, 0, sizeof(ev.pawnCache));
    std::memset(ev.evalCache, 0, sizeof(ev.evalCache));
}
