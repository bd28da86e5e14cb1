// The search styles: the selective row every search uses by default and the classic row.
#include <cmath>
#include <cstring>

#include "search.h"

// Every field is named in both rows, so that a field added to the record cannot shift the
// values after it (and GCC's -Wextra names a row that leaves one out).
// clang-format off
constexpr SearchStyle SELECTIVE_ROW = {
    .name = "selective",
    .selectiveNodes = 1,
    .classicEvaluation = 0,
    // null move: R = 3 + depth / 3 + (static - beta) / 200, only at static >= beta, verified
    // from depth 12
    .nullReduction = 3, .nullDepthStep = 3, .nullEvalStep = 200,
    .nullNeedsStaticBeta = 1, .nullVerifyDepth = 12,
    .transpositionCutoff = 3,  // from the children's entries, from depth 3
    .checkExtension = 1, .mateDistance = 1,
    .pvHashMoveOnly = 1, .anyDepthHashMove = 1,
    .tableStatic = 1,
    .reverseFutilityDepth = 7, .reverseFutilityMargin = 80,  // to depth 7, 80 a ply
    .razorDepth = 3, .razorMargin = 250,                     // at depths 2 and 3, 250 a ply
    .futilityDepth = 6, .futilityBase = 100, .futilityMargin = 90,  // 100 + 90 a ply
    .lateMovePruningDepth = 7,
    .lmrDepth = 3, .lmrDivisor = 225,  // from depth 3: ln d * ln n / 2.25
    .history = 1,
    .continuationHistory = 1,
    // exchange pruning to depth 7: quiet -60 a ply, captures -25 d^2
    .seeQuietDepth = 7, .seeQuietMargin = 60, .seeCaptureMargin = 25,
    .quiescenceSee = 1,
    .aspirationWindow = 25,
    .iirDepth = 0,  // no internal iterative reduction: it lost its match
    .hashAge = 1,
    .timeByStability = 0,  // measured no better than the plain budget
    .lazyOrdering = 1,
    .dropQuiets = 1,
    .singularDepth = 8, .singularMargin = 2,  // from depth 8, margin 2 a ply
    .lmrLosingCaptures = 1,
    .cutNodeReduction = 1,
    .lmrAfterHashCapture = 1,
    .correctionHistory = 1,
    .probcutDepth = 0, .probcutMargin = 0,  // no ProbCut: from depth 5 at 150 it did not pass
    .checkExtensionSee = 0,
    .evalNetwork = 1,
};

// The plain search: full width to the depth, one null move reduced by four plies everywhere,
// the material and square-table evaluation.
constexpr SearchStyle CLASSIC_ROW = {
    .name = "classic",
    .selectiveNodes = 0,
    .classicEvaluation = 1,
    .nullReduction = 4, .nullDepthStep = 0, .nullEvalStep = 0,
    .nullNeedsStaticBeta = 0, .nullVerifyDepth = 0,
    .transpositionCutoff = 1,  // from the children's entries, at every depth
    .checkExtension = 0, .mateDistance = 0,
    .pvHashMoveOnly = 0, .anyDepthHashMove = 0,
    .tableStatic = 0,
    .reverseFutilityDepth = 0, .reverseFutilityMargin = 0,
    .razorDepth = 0, .razorMargin = 0,
    .futilityDepth = 0, .futilityBase = 0, .futilityMargin = 0,
    .lateMovePruningDepth = 0,
    .lmrDepth = 0, .lmrDivisor = 225,  // no reductions, the usual divisor once they are on
    .history = 0,
    .continuationHistory = 0,
    .seeQuietDepth = 0, .seeQuietMargin = 0, .seeCaptureMargin = 0,
    .quiescenceSee = 0,
    .aspirationWindow = 0,
    .iirDepth = 0,
    .hashAge = 0,
    .timeByStability = 0,
    .lazyOrdering = 0,
    .dropQuiets = 0,
    .singularDepth = 0, .singularMargin = 0,
    .lmrLosingCaptures = 0,
    .cutNodeReduction = 0,
    .lmrAfterHashCapture = 0,
    .correctionHistory = 0,
    .probcutDepth = 0, .probcutMargin = 0,
    .checkExtensionSee = 0,
    .evalNetwork = 0,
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
#define STYLE_FIELD(field) {#field, &SearchStyle::field},
#include "style_fields.def"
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

int styleFieldCount() {
    return static_cast<int>(sizeof styleFields / sizeof *styleFields);
}

const char* styleFieldName(int index) {
    return styleFields[index].name;
}

int styleFieldValue(const SearchStyle& row, int index) {
    return row.*styleFields[index].field;
}
