// Crossfades and grouped elements written to project records and read back through the
// installed record hooks.
#include <gtest/gtest.h>

#include "effects/CrossfadeElement.h"
#include "effects/GroupedElement.h"
#include "effects/ZoDotsElement.h"
#include "project/CrossfadeGroupedRecords.h"
#include "project/ElementRecordHooks.h"
#include "project/ElementRecords.h"

using namespace gm;

namespace {

// Both tests build an element in memory, turn it into a record with ElementRecords::toJson, read
// that against a segment and compare the result with what went in. The fixture fills the hooks
// before each test and empties them afterwards. Segments made here share one set of hardware
// values, so within a test they differ only in LED count.
DeviceSegment kpoiSegment(int leds) {
    DeviceHardware hw;
    hw.scaleOne = 1000.0;
    hw.defaultLimitMicroS = 1000.0;
    hw.ledDensity = 100.0f;
    hw.hwType = DeviceHardware::HW_KPOI;
    return DeviceSegment(LedMap(), leds, hw);
}

class CrossfadeGroupedRecords : public ::testing::Test {
protected:
    void SetUp() override { installCrossfadeGroupedRecords(); }
    // The hooks are static, so without this reset they would stay set for whichever test runs next
    // in the same process.
    void TearDown() override {
        ElementRecordHooks::makeCrossfade = nullptr;
        ElementRecordHooks::describeCrossfade = nullptr;
        ElementRecordHooks::makeGrouped = nullptr;
        ElementRecordHooks::describeGrouped = nullptr;
    }
};

} // namespace

TEST_F(CrossfadeGroupedRecords, CrossfadeKeepsItsLimitAndTimes) {
    auto crossfade = std::make_shared<CrossfadeElement>(321.0f);
    crossfade->setTimes(100, 180);
    const AbstractElementRef back =
        ElementRecords::read(ElementRecords::toJson(crossfade), kpoiSegment(4), ElementReadContext(), "test");
    // The cast gives null if the record came back as another element type, and the assert then
    // stops the test before the pointer is used.
    const auto read = std::dynamic_pointer_cast<CrossfadeElement>(back);
    ASSERT_TRUE(read);
    // 321 is exact in a float, so widening it to double adds no rounding error.
    EXPECT_DOUBLE_EQ(read->getHardLimit(), 321.0);
    EXPECT_EQ(read->getStartTime(), 100);
    EXPECT_EQ(read->getEndTime(), 180);
}

TEST_F(CrossfadeGroupedRecords, GroupedElementKeepsItsLayersAndLayout) {
    auto dots = std::make_shared<ZoDotsElement>(Color(1.0f, 0.0f, 0.0f), 1.0);
    dots->setTimes(0, 12);
    // The second layer has no element on purpose: an empty layer must keep its place and come back
    // empty. The layers hold 2 + 3 = 5 LEDs, matching the segment used for reading and the row
    // count expected below.
    const std::vector<GroupLayer> layers = {{kpoiSegment(2), dots}, {kpoiSegment(3), nullptr}};
    auto grouped = std::make_shared<GroupedElement>(layers, 0, 12, true);
    const AbstractElementRef back =
        ElementRecords::read(ElementRecords::toJson(grouped), kpoiSegment(5), ElementReadContext(), "test");
    const auto read = std::dynamic_pointer_cast<GroupedElement>(back);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->isForExport());
    // This has to be an assert, since the lines below index layers 0 and 1.
    ASSERT_EQ(read->getLayers().size(), 2u);
    EXPECT_EQ(read->getLayers()[0].segment.resolution, 2);
    ASSERT_TRUE(read->getLayers()[0].element);
    EXPECT_TRUE(read->getLayers()[0].element->isSameAs(*dots));
    EXPECT_FALSE(read->getLayers()[1].element);
    EXPECT_EQ(read->getRowCount(), 5);
    // Width and column count are compared with the source element, not with fixed numbers, so only
    // a difference between the two fails.
    EXPECT_EQ(read->getCycleWidth(), grouped->getCycleWidth());
    EXPECT_EQ(read->getGroupColumnCount(), grouped->getGroupColumnCount());
}
