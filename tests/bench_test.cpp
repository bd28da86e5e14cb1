// The bench signs the default search: switching off any of its techniques changes the
// node count.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "frontend/frontend.h"
#include "search/search.h"
#include "tables/tables.h"

namespace {

// Most techniques show in the bench at depth 7 already. The singular extension and the null
// move's verification act only at nodes at least as deep as their field says, which the
// root's children reach from one ply more.
int depthShowing(const char* field) {
    if (std::strcmp(field, "singularDepth") == 0 || std::strcmp(field, "singularMargin") == 0)
        return selectiveStyle.singularDepth + 1;
    if (std::strcmp(field, "nullVerifyDepth") == 0) return selectiveStyle.nullVerifyDepth + 1;
    return 7;
}

// Every field of the default row that is not 0 is a technique, or a setting of one, that 0
// switches off; with each off in turn the bench must search another tree. A technique that
// no bench position exercises is one the signature cannot guard.
TEST(DeepBench, SwitchingOffAnyDefaultTechniqueChangesTheSignature) {
    initTables();
    std::map<int, int64_t> signature;
    int techniques = 0;
    for (int i = 0; i < styleFieldCount(); ++i) {
        if (styleFieldValue(selectiveStyle, i) == 0) continue;
        const char* name = styleFieldName(i);
        const int depth = depthShowing(name);
        if (signature.count(depth) == 0)
            signature[depth] = runBench(depth, selectiveStyle, nullptr).nodes;
        SearchStyle off = selectiveStyle;
        ASSERT_TRUE(setStyleField(off, name, 0));
        EXPECT_NE(runBench(depth, off, nullptr).nodes, signature[depth])
            << name << "=0 leaves the signature at depth " << depth;
        ++techniques;
    }
    EXPECT_GT(techniques, 0);
}

}  // namespace
