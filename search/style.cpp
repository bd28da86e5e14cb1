// The search styles: the selective row every search uses by default and the classic row.
#include <cmath>
#include <cstring>

#include "search.h"

// clang-format off
constexpr SearchStyle SELECTIVE_ROW = {
    "selective",
    1,            // selective nodes
    0,            // classicEvaluation
    3, 3, 200,    // null move: R = 3 + depth / 3 + (static - beta) / 200
    1, 12,        // null move only at static >= beta, verified from depth 12
    3,            // transposition cut-off from the children's entries, from depth 3
    1, 1,         // check extension, mate-distance pruning
    1, 1,         // table at PV nodes for ordering only, moves of shallower entries
    1,            // the table's bound as the static score
    7, 80,        // reverse futility to depth 7, 80 a ply
    3, 250,       // razoring at depths 2 and 3, 250 a ply
    6, 100, 90,   // futility to depth 6: 100 + 90 a ply
    7,            // late-move pruning to depth 7
    3, 225,       // reductions from depth 3: ln d * ln n / 2.25
    1,            // history
    1,            // counter-move and follow-up history
    7, 60, 25,    // exchange pruning to depth 7: quiet -60 a ply, captures -25 d^2
    1,            // exchange pruning in the capture search
    25,           // aspiration half-window
    0,            // no internal iterative reduction: it lost its match
    1,            // table age
    0,            // time by stability
    1,            // lazy ordering
    1,            // quiet moves pruned together
    8, 2,         // singular extension from depth 8, margin 2 a ply
    1,            // losing captures reduced
    1,            // a ply more reduction at expected cut-nodes
    1,            // a ply more for quiet moves where the table move captures
    1,            // static score corrected by pawn structure
    0, 150,       // no ProbCut (beta + 150 when switched on)
    0,            // every check extended
};

constexpr SearchStyle CLASSIC_ROW = {
    "classic",
    0,
    1,
    4, 0, 0,
    0, 0,
    1,
    0, 0,
    0, 0,
    0,
    0, 0,
    0, 0,
    0, 0, 0,
    0,
    0, 225,
    0,
    0,
    0, 0, 0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0, 0,
    0,
    0,
    0,
    0,
    0, 0,
    0,
};
// clang-format on

const SearchStyle selectiveStyle = SELECTIVE_ROW;
const SearchStyle classicStyle = CLASSIC_ROW;

namespace {

struct StyleField {
    const char* name;
    int SearchStyle::*field;
};
constexpr StyleField styleFields[] = {
    {"selectiveNodes", &SearchStyle::selectiveNodes},
    {"classicEvaluation", &SearchStyle::classicEvaluation},
    {"nullReduction", &SearchStyle::nullReduction},
    {"nullDepthStep", &SearchStyle::nullDepthStep},
    {"nullEvalStep", &SearchStyle::nullEvalStep},
    {"nullNeedsStaticBeta", &SearchStyle::nullNeedsStaticBeta},
    {"nullVerifyDepth", &SearchStyle::nullVerifyDepth},
    {"transpositionCutoff", &SearchStyle::transpositionCutoff},
    {"checkExtension", &SearchStyle::checkExtension},
    {"mateDistance", &SearchStyle::mateDistance},
    {"pvHashMoveOnly", &SearchStyle::pvHashMoveOnly},
    {"anyDepthHashMove", &SearchStyle::anyDepthHashMove},
    {"tableStatic", &SearchStyle::tableStatic},
    {"reverseFutilityDepth", &SearchStyle::reverseFutilityDepth},
    {"reverseFutilityMargin", &SearchStyle::reverseFutilityMargin},
    {"razorDepth", &SearchStyle::razorDepth},
    {"razorMargin", &SearchStyle::razorMargin},
    {"futilityDepth", &SearchStyle::futilityDepth},
    {"futilityBase", &SearchStyle::futilityBase},
    {"futilityMargin", &SearchStyle::futilityMargin},
    {"lateMovePruningDepth", &SearchStyle::lateMovePruningDepth},
    {"lmrDepth", &SearchStyle::lmrDepth},
    {"lmrDivisor", &SearchStyle::lmrDivisor},
    {"history", &SearchStyle::history},
    {"continuationHistory", &SearchStyle::continuationHistory},
    {"seeQuietDepth", &SearchStyle::seeQuietDepth},
    {"seeQuietMargin", &SearchStyle::seeQuietMargin},
    {"seeCaptureMargin", &SearchStyle::seeCaptureMargin},
    {"quiescenceSee", &SearchStyle::quiescenceSee},
    {"aspirationWindow", &SearchStyle::aspirationWindow},
    {"iirDepth", &SearchStyle::iirDepth},
    {"hashAge", &SearchStyle::hashAge},
    {"timeByStability", &SearchStyle::timeByStability},
    {"lazyOrdering", &SearchStyle::lazyOrdering},
    {"dropQuiets", &SearchStyle::dropQuiets},
    {"singularDepth", &SearchStyle::singularDepth},
    {"singularMargin", &SearchStyle::singularMargin},
    {"lmrLosingCaptures", &SearchStyle::lmrLosingCaptures},
    {"cutNodeReduction", &SearchStyle::cutNodeReduction},
    {"lmrAfterHashCapture", &SearchStyle::lmrAfterHashCapture},
    {"correctionHistory", &SearchStyle::correctionHistory},
    {"probcutDepth", &SearchStyle::probcutDepth},
    {"probcutMargin", &SearchStyle::probcutMargin},
    {"checkExtensionSee", &SearchStyle::checkExtensionSee},
};

}  // namespace

void buildReductionTable(SharedSearch& shared) {
    const int divisor = shared.style.lmrDivisor > 0 ? shared.style.lmrDivisor : 1;
    for (int d = 0; d < 64; ++d)
        for (int n = 0; n < 64; ++n) {
            const double r = d == 0 || n == 0 ? 0 : std::log(d) * std::log(n) * 100 / divisor;
            shared.lateMoveReduction[d][n] = static_cast<int8_t>(r);
        }
}

bool setStyleField(SearchStyle& style, const char* name, int value) {
    for (const StyleField& f : styleFields)
        if (std::strcmp(f.name, name) == 0) {
            style.*f.field = value;
            return true;
        }
    return false;
}
