/*
 * Checks how a track group sizes and stacks its lanes, keeps them in step with the device
 * configuration, and drops cached data when something that affects it changes. The fixture lends
 * the rectangles that groups are built on and puts global state back after each test. Most tests
 * build a group from a list of LED counts, change it through the group or through one of its
 * lanes, and then read the result from both sides. The change tests depend on call order:
 * commitChanges() and consumeChanged() use up what they report, so a first call clears the traces
 * of construction before the real check.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "LaneTestSupport.h"
#include "core/Globals.h"
#include "model/DeviceConfig.h"
#include "model/MergeGroupTracks.h"
#include "model/TrackGroup.h"
#include "platform/LogCaptureSink.h"

using namespace gm;
using lwtest::as;
using lwtest::LaneTestElement;
using lwtest::spans;

namespace {

// The hardware values are fixed, so two calls with the same LED count and density give equal
// segments. The lane-adding test relies on that when it compares a stored segment with a newly
// made one. Density counts where a lane's height comes from its physical length.
DeviceSegment makeSegment(int leds, float density = 100.0f) {
    DeviceHardware hw;
    hw.scaleOne = 1000.0;
    hw.defaultLimitMicroS = 1000.0;
    hw.ledDensity = density;
    hw.hwType = DeviceHardware::HW_KPOI;
    return DeviceSegment(LedMap(), leds, hw);
}

// Builds one segment for each entry, in order, so entry i describes lane i of a group that takes
// this configuration. All segments share one density.
DeviceConfig makeConfig(const std::vector<int>& leds, float density = 100.0f) {
    std::vector<DeviceSegment> segments;
    for (int n : leds)
        segments.push_back(makeSegment(n, density));
    return DeviceConfig(segments, 136);
}

// Pins the view mode to 0, so that tests which don't set it can rely on fixed heights: 80 for a
// single lane and 40 for each lane when there are several.
class TrackGroupTest : public ::testing::Test {
protected:
    // The old mode is saved in the initializer list, before the body overwrites the global. Saving
    // it in the body after the assignment would store 0 and lose the caller's mode.
    TrackGroupTest() : savedMode(trackViewMode) { trackViewMode = 0; }
    ~TrackGroupTest() override {
        trackViewMode = savedMode;
        // The installed function may capture a test's local variables by reference. Those are gone
        // once the test body ends, so it must not stay installed for the next test.
        setMergeGroupTracksFunction({});
    }

    // The rectangles go in by address. They are fixture members, so they outlive a group held in a
    // local variable of a test.
    TrackGroupRef makeGroup(const std::vector<int>& leds) {
        TrackGroupRef group = TrackGroup::create(&tracksArea, &timelineView);
        group->setDeviceConfig(makeConfig(leds));
        return group;
    }

    std::vector<float> laneHeights(const TrackGroup& group) {
        std::vector<float> heights;
        for (const TrackRef& track : group.getTracks())
            heights.push_back(track->getHeight());
        return heights;
    }

    int savedMode;
    // The lanes' left and right edges come from this area, and its top is added to a group's y:
    // with y at 100 the first lane starts at 50 + 100 = 150.
    Rectf tracksArea{200.0f, 50.0f, 1200.0f, 800.0f};
    Rectf timelineView{200.0f, 30.0f, 1200.0f, 800.0f};
};

} // namespace

// Runs each layout rule through a new group and compares every lane's height as well as the
// group's total.
TEST_F(TrackGroupTest, LaneHeightsFollowTheViewMode) {
    struct Case {
        int mode;
        std::vector<int> leds;
        float density;
        std::vector<float> heights;
    };
    // Worked examples: in mode 2, 36 LEDs at 60 per metre are 0.6 m, so 60, and 12 LEDs give 20.
    // In mode 3, three lanes have 3 * 40 = 120 to share, so 30 of 60 LEDs get 60, 10 get 20 and 20
    // get 40.
    const std::vector<Case> cases = {
        {0, {136}, 100.0f, {80.0f}},
        {0, {68, 68}, 100.0f, {40.0f, 40.0f}},
        {0, {10, 10, 10}, 100.0f, {40.0f, 40.0f, 40.0f}},
        {1, {136}, 100.0f, {40.0f}},
        {1, {68, 68}, 100.0f, {20.0f, 20.0f}},
        {1, {10, 10, 10}, 100.0f, {20.0f, 20.0f, 20.0f}},
        // The strip length in centimetres, at least 20.
        {2, {36, 12}, 60.0f, {60.0f, 20.0f}},
        {2, {200}, 100.0f, {200.0f}},
        // A segment without a density would be infinitely long; it gets the minimum.
        {2, {36}, 0.0f, {20.0f}},
        // The group's mode-0 height shared out by LED count, at least 20.
        {3, {36, 12}, 100.0f, {60.0f, 20.0f}},
        {3, {200}, 100.0f, {80.0f}},
        {3, {30, 10, 20}, 100.0f, {60.0f, 20.0f, 40.0f}},
        // No LEDs at all: nothing to share out, the mode-0 heights stay.
        {3, {0, 0}, 100.0f, {40.0f, 40.0f}},
    };
    for (const Case& c : cases) {
        // The mode has to be set before the lanes are made, because the heights are read straight
        // afterwards with no further layout call.
        trackViewMode = c.mode;
        TrackGroupRef group = TrackGroup::create(&tracksArea, &timelineView);
        group->setDeviceConfig(makeConfig(c.leds, c.density));
        const std::vector<float> heights = laneHeights(*group);
        // A fatal check, since the loop below indexes the expected heights with the actual lane
        // count.
        ASSERT_EQ(heights.size(), c.heights.size()) << "mode " << c.mode;
        for (size_t i = 0; i < heights.size(); ++i)
            EXPECT_NEAR(heights[i], c.heights[i], 1e-3) << "mode " << c.mode << " lane " << i;
        // The group adds no space of its own between or around the lanes: for {60, 20} its height
        // is 80.
        EXPECT_NEAR(group->getHeight(), [&] {
            float sum = 0.0f;
            for (float h : c.heights) sum += h;
            return sum;
        }(), 1e-3);
    }
}

// An animated layout leaves the heights alone at first and lets update() move them. The single
// lane goes from 80 in mode 0 to 40 in mode 1.
TEST_F(TrackGroupTest, AnimatedLayoutEasesTheLanesToTheirNewHeights) {
    TrackGroupRef group = makeGroup({136});
    trackViewMode = 1;
    group->layoutTracks(true);
    EXPECT_EQ(group->getFirstTrack()->getHeight(), 80.0f);
    EXPECT_TRUE(group->isAnimating());
    // The limit of 100 frames keeps the test from hanging if the animation never settles.
    for (int i = 0; i < 100 && group->isAnimating(); ++i)
        group->update();
    EXPECT_FALSE(group->isAnimating());
    // An exact comparison: the easing has to end on the target itself, not merely close to it.
    EXPECT_EQ(group->getFirstTrack()->getHeight(), 40.0f);
}

// Two lanes of 40 start at 150, so they meet at 190 and end at 230. The group's bounds cover both,
// and the header sits at their upper left corner.
TEST_F(TrackGroupTest, StacksTheLanesAndPlacesTheHeaderAtTheirCorner) {
    TrackGroupRef group = makeGroup({36, 12});
    group->setY(100.0f);
    EXPECT_EQ(group->getTrack(0)->getRect(), Rectf(200.0f, 150.0f, 1200.0f, 190.0f));
    EXPECT_EQ(group->getTrack(1)->getRect(), Rectf(200.0f, 190.0f, 1200.0f, 230.0f));
    EXPECT_EQ(group->getBounds(), Rectf(200.0f, 150.0f, 1200.0f, 230.0f));
    EXPECT_EQ(group->getHandle()->getRect().getUpperLeft(), glm::vec2(200.0f, 150.0f));
    // The lower right corner still belongs to the group; one unit further down does not.
    EXPECT_TRUE(group->contains({1200.0f, 230.0f}));
    EXPECT_FALSE(group->contains({1200.0f, 231.0f}));

    // Moving the group takes lanes, bounds and header along together. The second lane's left edge
    // goes from 200 to 150 and its top from 190 to 200.
    group->offset({-50.0f, 10.0f});
    EXPECT_EQ(group->getTrack(1)->getRect(), Rectf(150.0f, 200.0f, 1150.0f, 240.0f));
    EXPECT_EQ(group->getBounds(), Rectf(150.0f, 160.0f, 1150.0f, 240.0f));
    EXPECT_EQ(group->getHandle()->getRect().getUpperLeft(), glm::vec2(150.0f, 160.0f));
}

// Setting a configuration adds or removes lanes until there is one per segment. Added lanes start
// with copies of the elements already there, and removed ones lose their link to the group.
TEST_F(TrackGroupTest, LanesFollowTheDeviceConfiguration) {
    TrackGroupRef group = makeGroup({136});
    group->getFirstTrack()->addElement(LaneTestElement::make(0, 1000, 1), false);
    group->getFirstTrack()->addElement(LaneTestElement::make(2000, 3000, 2), false);

    group->setDeviceConfig(makeConfig({30, 20, 10}));
    ASSERT_EQ(group->getTrackCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const TrackRef lane = group->getTrack(i);
        // Gives 30, 20 and 10 for lanes 0 to 2, the LED counts in configuration order.
        EXPECT_EQ(lane->getDeviceSegment().resolution, 30 - 10 * i);
        EXPECT_EQ(spans(lane->getElements()), "0-1000 2000-3000") << "lane " << i;
        EXPECT_EQ(lane->getGroup(), group.get());
    }
    // The new lanes hold copies, not the first lane's elements.
    for (int i = 1; i < 3; ++i)
        for (size_t k = 0; k < 2; ++k)
            EXPECT_NE(group->getTrack(i)->getElements()[k], group->getTrack(0)->getElements()[k]);
    // The elements that stayed in the first lane are told about its new segment too; the last LED
    // count they received is 30.
    EXPECT_EQ(as(group->getTrack(0)->getElements()[0]).segmentChanges.back(), 30);
    // The header shows the sum over all segments: 30 + 20 + 10 = 60.
    EXPECT_EQ(group->getHandle()->getDeviceLabel(), "60");

    // Holding a reference keeps the third lane alive after the group drops it, so its cleared
    // group pointer can be checked.
    const TrackRef removed = group->getTrack(2);
    group->setDeviceConfig(makeConfig({72}));
    EXPECT_EQ(group->getTrackCount(), 1);
    EXPECT_EQ(group->getFirstTrack()->getDeviceSegment().resolution, 72);
    EXPECT_FALSE(group->getSecondTrack());
    EXPECT_EQ(removed->getGroup(), nullptr);
}

// A new group has a configuration with one segment but no lane. The first added lane fits that
// segment, so the configuration stays as it was even though the lane brings 48 LEDs. The second
// lane has no segment to match, so its own is appended.
TEST_F(TrackGroupTest, AddingALaneExtendsTheConfigurationOnlyWhenItIsShort) {
    TrackGroupRef group = TrackGroup::create(&tracksArea, &timelineView);
    const DeviceConfig before = group->getDeviceConfig();
    ASSERT_EQ(before.getSegmentCount(), 1);
    auto first = std::make_shared<Track>(&tracksArea, &timelineView, 0.0f);
    first->setDeviceSegment(makeSegment(48));
    group->addTrack(first);
    EXPECT_EQ(group->getDeviceConfig(), before);

    auto second = std::make_shared<Track>(&tracksArea, &timelineView, 0.0f);
    second->setDeviceSegment(makeSegment(24));
    group->addTrack(second);
    ASSERT_EQ(group->getDeviceConfig().getSegmentCount(), 2);
    EXPECT_EQ(group->getDeviceConfig().getSegments()[1], makeSegment(24));
    EXPECT_EQ(group->getSecondTrack(), second);

    // Clearing must also reset each lane's back pointer, because the caller may still hold the
    // lane.
    group->clearTracks();
    EXPECT_EQ(group->getTrackCount(), 0);
    EXPECT_FALSE(group->getFirstTrack());
    EXPECT_EQ(first->getGroup(), nullptr);
}

// The clone takes over name, configuration, selection and contents, but gets its own lanes,
// elements and header. Being active is not copied, so cloning doesn't leave two active groups.
TEST_F(TrackGroupTest, ACloneSharesNoLaneAndNoElementWithItsOriginal) {
    TrackGroupRef group = makeGroup({36, 12});
    group->setName("Left poi");
    group->getTrack(0)->addElement(LaneTestElement::make(0, 1000, 1), false);
    group->getTrack(1)->addElement(LaneTestElement::make(500, 1500, 2), false);
    group->activate();

    const TrackGroupRef copy = group->clone();
    EXPECT_EQ(copy->getName(), "Left poi");
    EXPECT_EQ(copy->getHandle()->getDisplayedName(), "Left poi");
    EXPECT_NE(copy->getHandle(), group->getHandle());
    EXPECT_EQ(copy->getDeviceConfig(), group->getDeviceConfig());
    EXPECT_TRUE(copy->isSelected());
    EXPECT_FALSE(copy->isActive());
    ASSERT_EQ(copy->getTrackCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(copy->getTrack(i), group->getTrack(i));
        EXPECT_EQ(copy->getTrack(i)->getGroup(), copy.get());
        EXPECT_EQ(spans(copy->getTrack(i)->getElements()), spans(group->getTrack(i)->getElements()));
        // Equal spans alone would also hold if both groups pointed at the same element, so the
        // references are compared as well.
        EXPECT_NE(copy->getTrack(i)->getElements()[0], group->getTrack(i)->getElements()[0]);
    }

    // Editing the copy leaves the original alone.
    copy->getTrack(0)->addElement(LaneTestElement::make(0, 2000, 3), false);
    copy->setName("Right poi");
    EXPECT_EQ(spans(group->getTrack(0)->getElements()), "0-1000");
    EXPECT_EQ(group->getName(), "Left poi");
}

// A lane has a single group pointer, so adding it to a second group has to remove it from the
// first. Otherwise two groups would list a lane that names just one of them.
TEST_F(TrackGroupTest, ALaneIsNeverHeldByTwoGroups) {
    TrackGroupRef a = makeGroup({36, 12});
    TrackGroupRef b = makeGroup({72});
    const TrackRef lane = a->getTrack(1);
    lane->addElement(LaneTestElement::make(0, 1000), false);

    // Taking a lane into another group takes it out of the first.
    b->addTrack(lane);
    EXPECT_EQ(a->getTrackCount(), 1);
    EXPECT_NE(a->getTrack(0), lane);
    EXPECT_EQ(b->getTrackCount(), 2);
    EXPECT_EQ(b->getSecondTrack(), lane);
    EXPECT_EQ(lane->getGroup(), b.get());

    // The same lane twice in one group is refused.
    b->addTrack(lane);
    EXPECT_EQ(b->getTrackCount(), 2);

    // A lane outlives its group without pointing at it.
    const TrackRef kept = a->getTrack(0);
    // Destroying the group must clear the pointer in a lane that someone else still holds, and
    // that lane can then join another group.
    a.reset();
    EXPECT_EQ(kept->getGroup(), nullptr);
    b->addTrack(kept);
    EXPECT_EQ(b->getTrackCount(), 3);
}

// commitChanges() reports a difference once, then returns false until the next one. Its result and
// the fate of the caches are separate matters: a selection counts as a change but leaves the
// generated data in place.
TEST_F(TrackGroupTest, RenamingDropsTheCachesAndSelectingDoesNot) {
    TrackGroupRef group = makeGroup({136});
    group->commitChanges();
    EXPECT_FALSE(group->commitChanges());

    DataCache::addToList(group->getDataCaches(), makeSegment(136), 0);
    group->setName("Staff");
    EXPECT_TRUE(group->commitChanges());
    EXPECT_TRUE(group->getDataCaches().empty());
    EXPECT_FALSE(group->commitChanges());

    DataCache::addToList(group->getDataCaches(), makeSegment(136), 0);
    group->setSelected(true);
    EXPECT_TRUE(group->commitChanges());
    EXPECT_EQ(group->getDataCaches().size(), 1u);
    EXPECT_FALSE(group->commitChanges());

    // A configuration edited in place is noticed; the caches stay (the upload checks segments).
    group->getDeviceConfig().setLedDensity(30.0f);
    EXPECT_TRUE(group->commitChanges());
    EXPECT_EQ(group->getDataCaches().size(), 1u);

    // An element edit drops them.
    group->getFirstTrack()->addElement(LaneTestElement::make(0, 100), false);
    EXPECT_TRUE(group->commitChanges());
    EXPECT_TRUE(group->getDataCaches().empty());
}

// A lane's own commitChanges() can run before the group's, so the lane keeps a mark that the next
// update() of the group acts on and clears. Without a mark, update() leaves the caches alone.
TEST_F(TrackGroupTest, TheFrameUpdateDropsTheCachesAfterALaneChanged) {
    TrackGroupRef group = makeGroup({36, 12});
    group->commitChanges();
    DataCache::addToList(group->getDataCaches(), makeSegment(136), 0);
    group->update();
    EXPECT_EQ(group->getDataCaches().size(), 1u);

    group->getTrack(1)->addElement(LaneTestElement::make(0, 100), false);
    group->getTrack(1)->commitChanges(); // the track list's check marks the lane
    group->update();
    EXPECT_TRUE(group->getDataCaches().empty());
    EXPECT_FALSE(group->getTrack(1)->hasElementsChanged());
}

// The group's commit has to clear the lane's mark along with the caches. If the mark stayed, the
// next update() would throw away data generated from the current elements.
TEST_F(TrackGroupTest, ACacheBuiltAfterTheCommitSurvivesTheNextFrameUpdate) {
    TrackGroupRef group = makeGroup({36, 12});
    group->commitChanges();
    DataCache::addToList(group->getDataCaches(), makeSegment(136), 0);

    // The commit drops the old data once; an upload that generates right after it (before
    // the next frame) keeps what it generated.
    group->getTrack(1)->addElement(LaneTestElement::make(0, 100), false);
    EXPECT_TRUE(group->commitChanges());
    EXPECT_TRUE(group->getDataCaches().empty());
    const DataCacheRef fresh = DataCache::addToList(group->getDataCaches(), makeSegment(136), 0);
    group->update();
    ASSERT_EQ(group->getDataCaches().size(), 1u);
    EXPECT_EQ(group->getDataCaches().front(), fresh);

    // The next change drops it again.
    group->getTrack(0)->addElement(LaneTestElement::make(0, 100), false);
    EXPECT_TRUE(group->commitChanges());
    EXPECT_TRUE(group->getDataCaches().empty());
}

// A new group asks for one redraw. After that the request comes back when the name or a lane
// changes, and reading it clears it.
TEST_F(TrackGroupTest, RedrawRequestsComeFromTheHeaderTheNameAndTheLanes) {
    TrackGroupRef group = makeGroup({36, 12});
    EXPECT_TRUE(group->consumeChanged());
    EXPECT_FALSE(group->consumeChanged());
    group->setName("Hoop");
    EXPECT_TRUE(group->consumeChanged());
    EXPECT_FALSE(group->consumeChanged());
    group->getTrack(1)->setChanged();
    EXPECT_TRUE(group->consumeChanged());
    // Every lane's flag is consumed in one call.
    group->getTrack(0)->setChanged();
    group->getTrack(1)->setChanged();
    // Stopping at the first lane that reports a change would leave the second flag set, and the
    // next call would ask for a needless redraw.
    EXPECT_TRUE(group->consumeChanged());
    EXPECT_FALSE(group->consumeChanged());
}

// Activating a group also selects it and marks its lanes. clearActiveTrack() takes back the active
// state and the lane's selection but leaves the group selected, while setSelected(false) clears
// all of it.
TEST_F(TrackGroupTest, SelectionFlagsReachTheLanes) {
    TrackGroupRef group = makeGroup({36, 12});
    group->getTrack(0)->addElement(LaneTestElement::make(0, 100), false);
    group->activate();
    group->getTrack(1)->select();
    EXPECT_TRUE(group->isActive());
    EXPECT_TRUE(group->getTrack(0)->isGroupSelected());

    group->clearActiveTrack();
    EXPECT_FALSE(group->isActive());
    EXPECT_TRUE(group->isSelected());
    EXPECT_FALSE(group->getTrack(1)->isSelected());

    group->activate();
    group->getTrack(1)->select();
    group->setSelected(false);
    EXPECT_FALSE(group->isActive());
    EXPECT_FALSE(group->getTrack(1)->isSelected());
    EXPECT_FALSE(group->getTrack(0)->isGroupSelected());

    // These two go down to the elements, unlike setSelected().
    group->selectAll();
    EXPECT_TRUE(group->isSelected());
    EXPECT_TRUE(group->getTrack(0)->getElement(0)->isSelected());
    group->deselectAll();
    EXPECT_FALSE(group->isSelected());
    EXPECT_FALSE(group->getTrack(0)->getElement(0)->isSelected());
    EXPECT_FALSE(group->getTrack(0)->isGroupSelected());
}

// A group with one lane needs no merge and hands out the lane itself. With several lanes the
// installed function builds the result, which is cached for display and requested again for an
// export.
TEST_F(TrackGroupTest, ExportAndMergedLanes) {
    TrackGroupRef single = makeGroup({136});
    single->getFirstTrack()->addElement(LaneTestElement::make(0, 100), false);
    const DeviceSegment target = makeSegment(48);
    EXPECT_EQ(single->getExportTrack(target), single->getFirstTrack());
    // Asking for an export track prepares the elements for the target's 48 LEDs.
    EXPECT_EQ(as(single->getFirstTrack()->getElement(0)).exports, std::vector<int>{48});
    EXPECT_EQ(single->getMergedTrack(), single->getFirstTrack());

    TrackGroupRef pair = makeGroup({36, 12});
    {
        // The scope takes in the log output of the call that has no merge function to use.
        platform::LogCaptureSink::Scope capture;
        EXPECT_FALSE(pair->getMergedTrack()) << "no merge installed";
    }

    int merges = 0;
    std::vector<bool> forExport;
    // The lambda counts its calls and records what each was for, so the checks below can tell a
    // cached result from a new merge.
    setMergeGroupTracksFunction([&](const TrackGroup& group, const DeviceSegment& segment, bool exporting) {
        ++merges;
        forExport.push_back(exporting);
        auto merged = std::make_shared<Track>();
        DeviceSegment s = segment;
        merged->setDeviceSegment(s);
        merged->addElement(LaneTestElement::make(0, 100 * group.getTrackCount()), false);
        return merged;
    });
    const TrackRef merged = pair->getMergedTrack();
    ASSERT_TRUE(merged);
    // The merged lane spans the whole device: 36 + 12 = 48 LEDs.
    EXPECT_EQ(merged->getDeviceSegment().resolution, 48);
    EXPECT_EQ(pair->getMergedTrack(), merged) << "cached";
    EXPECT_EQ(merges, 1);

    const TrackRef exported = pair->getExportTrack(target);
    EXPECT_EQ(as(exported->getElement(0)).exports, std::vector<int>{48});
    // The display merge isn't reused for the export; the function runs a second time with the
    // export flag set.
    EXPECT_EQ(forExport, (std::vector<bool>{false, true}));

    // A lane change drops the cached merge at the next commit.
    pair->commitChanges();
    pair->getTrack(0)->addElement(LaneTestElement::make(0, 100), false);
    pair->commitChanges();
    EXPECT_NE(pair->getMergedTrack(), merged);
    // One merge for display, one for the export and one after the lane change.
    EXPECT_EQ(merges, 3);

    // A group without lanes has nothing to merge, even with the function installed.
    TrackGroupRef empty = TrackGroup::create(&tracksArea, &timelineView);
    EXPECT_FALSE(empty->getMergedTrack());
}
