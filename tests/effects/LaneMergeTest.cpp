// The lane merge: a multi-lane group cut into slices at every element edge and at the marks,
// each slice with an element made into grouped elements; installed as mergeGroupTracks.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ComposeTestSupport.h"
#include "core/Globals.h"
#include "effects/CrossfadeElement.h"
#include "effects/GroupedElement.h"
#include "effects/LaneMerge.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoSolidElement.h"
#include "model/DeviceConfig.h"
#include "model/ElementData.h"
#include "model/MergeGroupTracks.h"
#include "model/TrackGroup.h"

using namespace gm;
using lwtest::dots;
using lwtest::kBlue;
using lwtest::kpoiSegment;
using lwtest::kRed;
using lwtest::solid;

namespace {

class LaneMergeTest : public ::testing::Test {
protected:
    LaneMergeTest() : savedStart(startMark), savedEnd(endMark), savedMode(trackViewMode) {
        trackViewMode = 0;
        startMark = 0;
        endMark = 2000;
    }
    ~LaneMergeTest() override {
        startMark = savedStart;
        endMark = savedEnd;
        trackViewMode = savedMode;
        setMergeGroupTracksFunction({});
    }

    // A group with one lane per LED count, each with the Kpoi timing.
    TrackGroupRef makeGroup(const std::vector<int>& leds) {
        std::vector<DeviceSegment> segments;
        for (int n : leds) segments.push_back(kpoiSegment(n));
        TrackGroupRef group = TrackGroup::create(&tracksArea, &timelineView);
        group->setDeviceConfig(DeviceConfig(segments, 136));
        return group;
    }

    // "start-end" of every element of the lane.
    static std::string spans(const Track& lane) {
        std::string text;
        for (const AbstractElementRef& e : lane.getElements())
            text += (text.empty() ? "" : " ") + std::to_string(e->getStartTime()) + "-" + std::to_string(e->getEndTime());
        return text;
    }

    Rectf tracksArea{0, 0, 800, 400};
    Rectf timelineView{0, 0, 800, 400};
    int savedStart;
    int savedEnd;
    int savedMode;
};

} // namespace

TEST_F(LaneMergeTest, SlicesWithAnElementBecomeGroupedElements) {
    TrackGroupRef group = makeGroup({10, 30});
    const AbstractElementRef first = dots(0, 1000, kRed);
    const AbstractElementRef second = dots(500, 1500, kBlue);
    group->getTrack(0)->addElement(first, false);
    group->getTrack(1)->addElement(second, false);

    const TrackRef merged = mergeLanes(*group, kpoiSegment(20), false);
    ASSERT_TRUE(merged);
    // (1500, 2000) has no element and gives none.
    EXPECT_EQ(spans(*merged), "0-500 500-1000 1000-1500");
    EXPECT_EQ(merged->getDeviceSegment().resolution, 20);
    EXPECT_EQ(merged->getDeviceSegment().hardware, group->getTrack(0)->getDeviceSegment().hardware);

    const std::vector<std::pair<AbstractElementRef, AbstractElementRef>> expected = {
        {first, nullptr}, {first, second}, {nullptr, second}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto grouped = std::dynamic_pointer_cast<GroupedElement>(merged->getElements()[i]);
        ASSERT_TRUE(grouped);
        EXPECT_FALSE(grouped->isForExport());
        ASSERT_EQ(grouped->getLayers().size(), 2u);
        EXPECT_EQ(grouped->getLayers()[0].element, expected[i].first);
        EXPECT_EQ(grouped->getLayers()[1].element, expected[i].second);
        // The target's 20 LEDs shared 1 : 3 like the lanes' own counts.
        EXPECT_EQ(grouped->getLayers()[0].segment.resolution, 5);
        EXPECT_EQ(grouped->getLayers()[1].segment.resolution, 15);
        EXPECT_EQ(grouped->getRowCount(), 20);
    }
}

TEST_F(LaneMergeTest, MarksCutSlicesAndAGroupWithoutLanesGivesNothing) {
    startMark = 200;
    endMark = 300;
    TrackGroupRef group = makeGroup({4, 4});
    group->getTrack(0)->addElement(solid(0, 1000, kRed), false);
    const TrackRef merged = mergeLanes(*group, kpoiSegment(8), false);
    ASSERT_TRUE(merged);
    EXPECT_EQ(spans(*merged), "0-200 200-300 300-1000");

    TrackGroupRef empty = TrackGroup::create(&tracksArea, &timelineView);
    empty->clearTracks();
    EXPECT_FALSE(mergeLanes(*empty, kpoiSegment(8), false));
}

TEST_F(LaneMergeTest, InstalledMergeExportsTheGroupOnAWorkerThread) {
    installLaneMerge();
    TrackGroupRef group = makeGroup({2, 1});
    // Lane A: red dots, a crossfade, blue dots; lane B: one solid over everything.
    auto fade = std::make_shared<CrossfadeElement>();
    fade->setTimes(10, 14);
    group->getTrack(0)->addElement(dots(0, 10, kRed), false);
    group->getTrack(0)->addElement(fade, false);
    group->getTrack(0)->addElement(dots(14, 20, kBlue), false);
    group->getTrack(1)->addElement(solid(0, 20, kRed), false);
    startMark = 0;
    endMark = 20;

    const DeviceSegment target = kpoiSegment(3);
    const TrackRef exported = group->getExportTrack(target);
    ASSERT_TRUE(exported);
    EXPECT_EQ(spans(*exported), "0-10 10-14 14-20");
    // The lanes were prepared with their layer segments before the merge.
    const ElementDataRef fadeData = fade->getExportData(kpoiSegment(2));
    ASSERT_TRUE(fadeData);
    EXPECT_EQ(fadeData->surface.getHeight(), 2);

    // The generator's worker takes clones of the merged lane's elements.
    std::vector<AbstractElementRef> clones = exported->cloneElements();
    std::vector<ElementDataRef> onWorker(clones.size());
    std::thread worker([&] {
        for (size_t i = 0; i < clones.size(); ++i) onWorker[i] = clones[i]->getExportData(target);
    });
    worker.join();
    for (size_t i = 0; i < clones.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(onWorker[i]);
        EXPECT_EQ(onWorker[i]->surface, exported->getElements()[i]->getExportData(target)->surface);
        EXPECT_EQ(onWorker[i]->surface.getHeight(), 3);
    }
    // In the crossfade's slice the top band is the crossfade's export, the bottom band red.
    const auto middle = std::static_pointer_cast<GroupedElement>(exported->getElements()[1]);
    ASSERT_TRUE(middle->getExportSurface());
    const platform::Surface8u& s = *middle->getExportSurface();
    ASSERT_EQ(s.getWidth(), fadeData->surface.getWidth());
    for (int x = 0; x < s.getWidth(); ++x) {
        for (int y = 0; y < 2; ++y)
            for (int i = 0; i < 3; ++i) EXPECT_EQ(s.pixel(x, y)[i], fadeData->surface.pixel(x, y)[i]);
        EXPECT_EQ(lwtest::rowText(s, 2).substr(0, 7), "255,0,0");
    }

    // The merge for drawing the group as one lane is kept by the group.
    const TrackRef drawn = group->getMergedTrack();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(group->getMergedTrack(), drawn);
    EXPECT_EQ(drawn->getDeviceSegment().resolution, group->getDeviceConfig().getResolution());
}
