/*
 * Checks how a FrameRegion condenses requested boxes into a short list. Contained or heavily
 * overlapping boxes merge, others stay separate, and a list grown past its limit joins a close
 * pair. The table test adds boxes one by one and compares the result regardless of order; the
 * other test covers the whole-window request, which replaces the list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/FrameRequest.h"

using platform::FrameBox;
using platform::FrameRegion;

namespace {

bool sameBox(const FrameBox& a, const FrameBox& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// Looks in the used part of the box array only, at any position, so the cases don't depend on
// merge order.
bool holds(const FrameRegion& r, const FrameBox& b) {
    for (int i = 0; i < r.boxCount; ++i)
        if (sameBox(r.boxes[i], b)) return true;
    return false;
}

struct RegionCase {
    std::string what;
    std::vector<FrameBox> added;
    // Every box the region must hold after the additions, and nothing else.
    std::vector<FrameBox> expected;
};

} // namespace

TEST(FrameRegionTest, KeepsBoxesApartAndJoinsOnlyWhatCostsLittle) {
    // A preview window, a tool strip and play cursor columns lingering from earlier frames.
    const FrameBox preview{400, 29, 1280, 444}, tools{244, 445, 1280, 472};
    const FrameBox col1{500, 472, 516, 776}, col2{530, 472, 546, 776}, col3{560, 472, 576, 776};
    // In the second case the bounds cover 100 x 150 = 15000 pixels, exactly what the two boxes
    // cover together. In the third they would cover 800000 instead of 111200, so the boxes stay
    // apart.
    const std::vector<RegionCase> cases = {
        {"a box inside another disappears", {{0, 0, 100, 100}, {10, 10, 20, 20}}, {{0, 0, 100, 100}}},
        {"boxes that overlap much become their bounds", {{0, 0, 100, 100}, {0, 50, 100, 150}}, {{0, 0, 100, 150}}},
        {"a column and a window it crosses stay apart", {{0, 0, 1000, 100}, {500, 0, 516, 800}},
         {{0, 0, 1000, 100}, {500, 0, 516, 800}}},
        {"empty boxes are no request", {{5, 5, 5, 10}}, {}},
        {"past the limit the columns join each other, not the far windows",
         {preview, tools, col1, col2, col3},
         {preview, tools, {500, 472, 546, 776}, col3}},
        {"the nearest two join",
         {preview, col1, tools, col2, col3, {580, 472, 596, 776}},
         {preview, tools, {500, 472, 546, 776}, {560, 472, 596, 776}}},
    };
    for (const RegionCase& c : cases) {
        FrameRegion region;
        for (const FrameBox& b : c.added) region.add(b);
        EXPECT_EQ(region.requested, !c.expected.empty()) << c.what;
        EXPECT_FALSE(region.whole) << c.what;
        // With the count equal and the expected boxes distinct, finding each of them below proves
        // there are no others.
        ASSERT_EQ(region.boxCount, int(c.expected.size())) << c.what;
        for (const FrameBox& b : c.expected) EXPECT_TRUE(holds(region, b)) << c.what;
    }
}

TEST(FrameRegionTest, TheWholeWindowAbsorbsEveryBox) {
    FrameRegion region;
    region.add(FrameBox{0, 0, 10, 10});
    region.addWhole();
    region.add(FrameBox{20, 20, 30, 30});
    EXPECT_TRUE(region.requested);
    EXPECT_TRUE(region.whole);
    EXPECT_EQ(region.boxCount, 0);

    FrameRegion joined;
    joined.add(FrameBox{0, 0, 10, 10});
    // The added region has no boxes left, so its whole flag has to carry over by itself.
    joined.add(region);
    EXPECT_TRUE(joined.whole);
}
