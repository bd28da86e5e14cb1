// The weights of the evaluation: every term as a middlegame and an endgame value packed
// into one int32, blended by the game phase at the node. One record holds them all, so
// that the tuner can read and rewrite them as one list.
#pragma once

#include <cstdint>

// A weight pair: mg * 65536 + eg. Sums of pairs stay pairs, so the incremental score
// adds them as plain integers.
using Score = int32_t;

constexpr Score S(int mg, int eg) {
    return static_cast<Score>(static_cast<uint32_t>(mg) * 65536u + static_cast<uint32_t>(eg));
}
// The endgame half is the low 16 bits read as signed; the middlegame half is the rest,
// rounded so that a negative endgame half's borrow from it is given back.
inline int egOf(Score s) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(s)));
}
inline int mgOf(Score s) {
    return static_cast<int16_t>(static_cast<uint16_t>((static_cast<uint32_t>(s) + 0x8000u) >> 16));
}

// Mobility is counted on squares not held by own pieces and not attacked by enemy pawns.
constexpr int KNIGHT_MOVES = 9, BISHOP_MOVES = 14, ROOK_MOVES = 15, QUEEN_MOVES = 28;

// Every field is an array of Score, so that the record is also a plain list of pairs in
// field order (weightFields names them).
struct EvalWeights {
    Score pieceValue[6];          // pawn, knight, bishop, rook, queen, king (0): PieceType - 1
    Score pieceSquare[6][64];     // by PieceType - 1 and square from white's side (a1 = 0)
    Score passedPawn[8];          // by the pawn's rank counted from its own side (0..7)
    Score passedFreePath[8];      // extra when no piece stands on its way to promotion
    Score passedSupported[1];     // a passed pawn defended by a pawn
    Score passedKingDistance[2];  // per step per rank above the third: own king, enemy king
    Score unstoppablePassed[1];   // outside the enemy king's square, no enemy pieces
    Score passedKeySquare[1];     // pawn ending: the own king on a square that wins it
    Score isolatedPawn[1];
    Score doubledPawn[1];
    Score backwardPawn[1];
    Score connectedPawn[8];  // by rank: defended by a pawn or beside one
    Score knightMobility[KNIGHT_MOVES];
    Score bishopMobility[BISHOP_MOVES];
    Score rookMobility[ROOK_MOVES];
    Score queenMobility[QUEEN_MOVES];
    Score kingShield[2];  // own pawn one, two ranks in front of the king (its file and both sides)
    Score kingStorm[2];   // enemy pawn two, three ranks in front of the king
    Score kingOpenFile[2];    // file at or beside the king without own pawns: half-open, open
    Score kingAttackUnit[4];  // knight, bishop, rook, queen: per square of the king zone attacked
    Score kingSafeCheck[4];   // knight, bishop, rook, queen: units per safe check
    Score kingDanger[1];      // times the square of the attack units, in 64ths
    Score bishopPair[1];
    Score rookFile[2];        // half-open, open
    Score rookSeventh[1];     // on the seventh with the enemy king or pawns to hold there
    Score knightOutpost[1];   // ranks 4-6, defended by a pawn, no enemy pawn can chase it
    Score threatByPawn[1];    // a piece attacked by an enemy pawn
    Score threatByLesser[1];  // a rook or queen attacked by a minor piece, a queen by a rook
    Score hangingPiece[1];    // attacked and not defended
    Score pawnPushThreat[1];  // a piece a pawn would attack after a safe push
    Score bishopPawns[1];     // per bishop, per own pawn on squares of its colour
    Score shieldedMinor[1];   // a knight or bishop right behind an own pawn
    Score tempo[1];           // the side to move
};
static_assert(sizeof(EvalWeights) % sizeof(Score) == 0, "the record is a list of pairs");
constexpr int WEIGHT_COUNT = sizeof(EvalWeights) / sizeof(Score);

// The weights the evaluation reads; eval/weights.cpp gives them their tuned values.
extern EvalWeights evalWeights;

// The record's fields in order, for the tuner that writes eval/weights.cpp: the name, the
// number of pairs, the pairs of one nested array (the count itself for a flat field) and
// the pairs per printed row.
struct WeightField {
    const char* name;
    int count;
    int group;
    int row;
};
inline constexpr WeightField weightFields[] = {
    {"pieceValue", 6, 6, 6},
    {"pieceSquare", 6 * 64, 64, 8},
    {"passedPawn", 8, 8, 8},
    {"passedFreePath", 8, 8, 8},
    {"passedSupported", 1, 1, 1},
    {"passedKingDistance", 2, 2, 2},
    {"unstoppablePassed", 1, 1, 1},
    {"passedKeySquare", 1, 1, 1},
    {"isolatedPawn", 1, 1, 1},
    {"doubledPawn", 1, 1, 1},
    {"backwardPawn", 1, 1, 1},
    {"connectedPawn", 8, 8, 8},
    {"knightMobility", KNIGHT_MOVES, KNIGHT_MOVES, 8},
    {"bishopMobility", BISHOP_MOVES, BISHOP_MOVES, 7},
    {"rookMobility", ROOK_MOVES, ROOK_MOVES, 8},
    {"queenMobility", QUEEN_MOVES, QUEEN_MOVES, 7},
    {"kingShield", 2, 2, 2},
    {"kingStorm", 2, 2, 2},
    {"kingOpenFile", 2, 2, 2},
    {"kingAttackUnit", 4, 4, 4},
    {"kingSafeCheck", 4, 4, 4},
    {"kingDanger", 1, 1, 1},
    {"bishopPair", 1, 1, 1},
    {"rookFile", 2, 2, 2},
    {"rookSeventh", 1, 1, 1},
    {"knightOutpost", 1, 1, 1},
    {"threatByPawn", 1, 1, 1},
    {"threatByLesser", 1, 1, 1},
    {"hangingPiece", 1, 1, 1},
    {"pawnPushThreat", 1, 1, 1},
    {"bishopPawns", 1, 1, 1},
    {"shieldedMinor", 1, 1, 1},
    {"tempo", 1, 1, 1},
};
constexpr int WEIGHT_FIELD_COUNT = sizeof(weightFields) / sizeof(weightFields[0]);
constexpr int countedWeights() {
    int n = 0;
    for (const WeightField& f : weightFields) n += f.count;
    return n;
}
static_assert(countedWeights() == WEIGHT_COUNT, "weightFields lists every field of EvalWeights");

// The record as its list of pairs.
inline Score* weightList(EvalWeights& w) {
    return reinterpret_cast<Score*>(&w);
}
