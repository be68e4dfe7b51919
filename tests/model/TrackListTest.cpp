/*
 * Pins down how the track list stacks its groups, answers hit tests, creates groups, draws lanes
 * and resets. Expected positions follow from group height, one-pixel gaps and view height.
 * Commands are posted as events and take effect in the next list.update(). Results are read from
 * the list, the event queue and recorded shapes; the change flags are consumed by reading, so some
 * tests read them once before the step they check.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TrackListTestSupport.h"
#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/Palette.h"

using namespace gm;
using lwtest::countEvents;
using lwtest::listConfig;
using lwtest::TrackListFixture;

namespace {

class TrackListLayoutTest : public TrackListFixture {};

TEST_F(TrackListLayoutTest, EmptyListHasNoHeightAndNoInside) {
    list.relayout();
    EXPECT_EQ(list.getHeight(), 0.0f);
    EXPECT_EQ(tracksArea.y2, tracksArea.y1);
    EXPECT_TRUE(list.isEmpty());
    for (const glm::vec2& p : {glm::vec2(100, 0), glm::vec2(500, 200), glm::vec2(1100, 400)})
        EXPECT_FALSE(list.isInsideTracks(p));
}

TEST_F(TrackListLayoutTest, ShortStackEndsAtTheBottomOfTheView) {
    // The shift is the view height minus 242, but not below 0: 400 gives 158, 243 gives 1, and a
    // stack taller than the view, as with 100, starts at the top.
    struct Case {
        float viewHeight;
        float expectedShift;
    };
    // Three 80 px groups with one-pixel gaps are 242 px high.
    for (const Case& c : std::vector<Case>{{400.0f, 158.0f}, {242.0f, 0.0f}, {243.0f, 1.0f}, {100.0f, 0.0f}}) {
        SCOPED_TRACE(c.viewHeight);
        TrackList local;
        Rectf area{100.0f, 0.0f, 1100.0f, 0.0f};
        Rectf view{100.0f, 0.0f, 1100.0f, c.viewHeight};
        // The list gets the addresses of both rectangles, and relayout() writes the new bottom
        // edge into area, so they must outlive its use of them.
        local.setup(&area, &view);
        for (int i = 0; i < 3; ++i)
            local.addGroup()->setDeviceConfig(listConfig({136}));
        local.relayout();
        EXPECT_EQ(local.getHeight(), 242.0f);
        EXPECT_EQ(area.y2, 242.0f);
        const std::vector<TrackGroupRef>& groups = local.getGroups(true);
        EXPECT_EQ(groups[0]->getBounds().y1, c.expectedShift);
        EXPECT_EQ(groups[1]->getBounds().y1, c.expectedShift + 81.0f);
        EXPECT_EQ(groups[2]->getBounds().y1, c.expectedShift + 162.0f);
        // Whatever the local list queued must not carry over into the next case.
        lwtest::drainEvents();
    }
}

// Lane heights of a two-lane group (100 and 50 LEDs at 100 LEDs/m) and a one-lane group
// (136 LEDs) in each view mode, after the easing has run out.
TEST_F(TrackListLayoutTest, GroupHeightsFollowTheViewMode) {
    TrackGroupRef two = addGroup({100, 50}, "two");
    TrackGroupRef one = addGroup({136}, "one");
    struct Case {
        int mode;
        std::vector<float> twoLanes;
        float oneLane;
    };
    // Mode 0 shares 80 px evenly among a group's lanes and mode 1 shares 40. Mode 2 gives one
    // pixel per LED at this density, and mode 3 splits 80 px by LED count: 100 and 50 LEDs get
    // 53.3 and 26.7 px.
    const std::vector<Case> cases{
        {0, {40.0f, 40.0f}, 80.0f},
        {1, {20.0f, 20.0f}, 40.0f},
        {2, {100.0f, 50.0f}, 136.0f},
        {3, {80.0f * 100.0f / 150.0f, 80.0f * 50.0f / 150.0f}, 80.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        trackViewMode = c.mode;
        // The mode is written directly here, so the event is what tells the list to work out new
        // heights.
        postEvent(EventCode::refreshTrackView);
        for (int frame = 0; frame < 100; ++frame)
            list.update();
        EXPECT_FALSE(list.isAnimating());
        EXPECT_NEAR(two->getTrack(0)->getHeight(), c.twoLanes[0], 0.01f);
        EXPECT_NEAR(two->getTrack(1)->getHeight(), c.twoLanes[1], 0.01f);
        EXPECT_NEAR(one->getTrack(0)->getHeight(), c.oneLane, 0.01f);
        // The 1 is the gap between the groups; lanes of one group touch. Mode 2 gives 100 + 50 + 1
        // + 136 = 287.
        const float total = c.twoLanes[0] + c.twoLanes[1] + 1.0f + c.oneLane;
        EXPECT_NEAR(list.getHeight(), total, 0.02f);
        EXPECT_NEAR(tracksArea.y2 - tracksArea.y1, total, 0.02f);
        // The easing relayouts keep the stack closed: the second group starts below the first.
        EXPECT_NEAR(one->getBounds().y1, two->getBounds().y2 + 1.0f, 0.02f);
    }
}

TEST_F(TrackListLayoutTest, ViewModeKeysToggleBetweenTheirPairs) {
    struct Case {
        int from;
        int code;
        int to;
    };
    // The collapse key leads to mode 1, and from 1 to 0. The proportional key leads to mode 3, and
    // from 3 to 2.
    const std::vector<Case> cases{
        {0, EventCode::toggleCollapsedView, 1},    {1, EventCode::toggleCollapsedView, 0},
        {2, EventCode::toggleCollapsedView, 1},    {3, EventCode::toggleCollapsedView, 1},
        {0, EventCode::toggleProportionalView, 3}, {1, EventCode::toggleProportionalView, 3},
        {3, EventCode::toggleProportionalView, 2}, {2, EventCode::toggleProportionalView, 3},
    };
    TrackGroupRef group = addGroup({136});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " code " + std::to_string(c.code));
        trackViewMode = c.from;
        postEvent(c.code);
        list.update();
        EXPECT_EQ(trackViewMode, c.to);
        // Only the target changes at once; the lane eases toward it.
        const float target = c.to == 1 ? 40.0f : c.to == 2 ? 136.0f : 80.0f;
        EXPECT_EQ(group->getTrack(0)->getTargetHeight(), target);
        // The update must take the key's event out of the queue, or the next frame would toggle
        // again.
        EXPECT_EQ(countEvents(c.code), 0);
    }
}

TEST_F(TrackListLayoutTest, HitTestsFindGroupsLanesAndElements) {
    // Two lanes of 40 px, then a one-lane group of 80 px: stack 161 px, moved down by 239.
    TrackGroupRef first = addGroup({100, 100}, "first");
    TrackGroupRef second = addGroup({136}, "second");
    fill(first->getTrack(1), {{1000, 2000}}, 7);
    EXPECT_EQ(first->getTrack(0)->getRect().y1, 239.0f);
    EXPECT_EQ(second->getTrack(0)->getRect().y1, 320.0f);

    struct Case {
        glm::vec2 point;
        int group;
        int lane;
    };
    // Lane numbers run on through both groups, so the second group's only lane is 2. Outer edges
    // count as inside: (1100, 400) is the bottom right corner of the stack and still hits.
    const std::vector<Case> cases{
        {{150, 239}, 0, 0}, {{150, 279}, 0, 0}, // a shared edge belongs to the first lane
        {{150, 300}, 0, 1}, {{150, 319.5f}, -1, -1}, // the one-pixel gap
        {{1100, 400}, 1, 2}, {{50, 330}, -1, 2}, // left of the lanes: the y still names a lane
        {{150, 100}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
        EXPECT_EQ(list.getGroupIndexAt(c.point), c.group);
        EXPECT_EQ(list.getTrackIndexAtY(c.point), c.lane);
        EXPECT_EQ(list.isInsideTracks(c.point), c.group >= 0);
    }

    // Set by hand to agree with the points used next: (250 - 100) / 0.1 = 1500 ms, inside the
    // element, while x 350 gives 2500 ms, past its end.
    timeUnderMouse = 1500;
    EXPECT_TRUE(list.hasElementAt({250, 300}));
    ASSERT_TRUE(list.getElementAt({250, 300}));
    EXPECT_EQ(lwtest::as(list.getElementAt({250, 300})).tag, 7);
    EXPECT_FALSE(list.getElementAt({250, 250})); // the other lane of the group
    timeUnderMouse = 2500;
    EXPECT_FALSE(list.hasElementAt({350, 300}));

    EXPECT_EQ(list.toLocal({150, 250}), glm::vec2(50, 250));
    // x 150 is 50 px from the lanes' left edge, and 50 / 0.1 = 500 ms.
    EXPECT_EQ(list.timeAt({150, 250}), 500);

    // The header sits on the top-left corner of its group's lanes.
    const glm::vec2 onHeader(first->getHandle()->getRect().x1 + 2.0f, first->getHandle()->getRect().y1 + 2.0f);
    EXPECT_EQ(list.getHandleIndexAt(onHeader), 0);
    EXPECT_EQ(list.getGroupAtHandle(onHeader), first);
    EXPECT_TRUE(list.isOverHandle(onHeader));
}

TEST_F(TrackListLayoutTest, ActiveDeviceConfigFallsBackToType136) {
    addGroup({100}, "a", 80);
    TrackGroupRef b = addGroup({100}, "b", 200);
    // No group is active yet, so the answer is 136 and not 80, the type of the first group.
    EXPECT_EQ(list.getActiveDeviceConfig().getType(), 136);
    list.activateGroup(b, true);
    EXPECT_EQ(list.getActiveDeviceConfig().getType(), 200);
}

class TrackListCreationTest : public TrackListFixture {};

TEST_F(TrackListCreationTest, NewTrackBeforeAnyTypeOpensTheMenu) {
    // No type has been chosen so far, so the command has nothing to repeat: it asks for the menu
    // once and adds no group.
    postEvent(EventCode::newTrack);
    list.update();
    EXPECT_EQ(list.getGroupCount(true), 0u);
    EXPECT_EQ(countEvents(EventCode::openNewTrackMenu), 1);
}

TEST_F(TrackListCreationTest, NewTrackCommandNamesActivatesAndRecordsAStep) {
    int added = 0;
    // The callback stays registered after this test, so it reaches the local counter through a
    // static pointer that the last line sets to null. Otherwise a track added later would write to
    // a dead stack variable.
    static int* addedCounter = nullptr;
    addedCounter = &added;
    trackAddedAction.registerCallback([] {
        if (addedCounter) ++*addedCounter;
    });

    TrackGroupRef first = list.addGroup(DeviceConfig(136));
    EXPECT_EQ(first->getName(), "Kiro Poi 1");
    EXPECT_TRUE(first->isActive());
    EXPECT_TRUE(first->isSelected());
    EXPECT_EQ(countEvents(EventCode::historyChanged), 1);
    EXPECT_EQ(added, 1);
    // checkChanges() reports a change once, while the modified state it leaves behind stays set:
    // the second check is false although nothing was saved.
    EXPECT_TRUE(list.checkChanges());
    EXPECT_TRUE(list.isModified());
    EXPECT_FALSE(list.checkChanges());

    // The type chosen last is the one the shortcut makes.
    postEvent(EventCode::newTrack);
    list.update();
    ASSERT_EQ(list.getGroupCount(true), 2u);
    TrackGroupRef second = list.getGroups(true)[1];
    EXPECT_EQ(second->getName(), "Kiro Poi 2");
    EXPECT_EQ(second->getDeviceConfig().getType(), 136);
    EXPECT_FALSE(first->isSelected());
    EXPECT_TRUE(second->isActive());
    EXPECT_EQ(added, 2);
    addedCounter = nullptr;
}

TEST_F(TrackListCreationTest, AddTrackStartsANewGroupOrExtendsTheLast) {
    // Passing true asks for a new group and false extends the last one. This first call creates a
    // group despite false, because there is none to extend.
    TrackRef a = list.addTrack(false); // no group yet: a new one
    TrackRef b = list.addTrack(false);
    TrackRef c = list.addTrack(true);
    ASSERT_EQ(list.getGroupCount(true), 2u);
    EXPECT_EQ(list.getGroups(true)[0]->getName(), "Track 0");
    EXPECT_EQ(list.getGroups(true)[1]->getName(), "Track 1");
    EXPECT_EQ(list.getGroups(true)[0]->getTrackCount(), 2);
    EXPECT_EQ(list.getTracks(true), (std::vector<TrackRef>{a, b, c}));
    EXPECT_EQ(list.getTrackCount(), 3u);
}

class TrackListDrawTest : public TrackListFixture {};

TEST_F(TrackListDrawTest, LanesAlternateAcrossGroupsAndOutsideTheMarksIsDimmed) {
    TrackGroupRef first = addGroup({100, 100});
    TrackGroupRef second = addGroup({136});
    startMark = 1000; // x 200
    endMark = 5000;   // x 600
    lwtest::ScopedRecordingDraw recorder;
    list.draw();

    const std::vector<TrackRef> lanes = list.getTracks(false);
    std::vector<lwtest::RecordingDraw::Shape> fills;
    std::vector<lwtest::RecordingDraw::Shape> dims;
    for (const auto& shape : recorder->shapes) {
        // Filled shapes are recorded with thickness 0. Among them, alpha 1 covers the background
        // and the lanes, and 0.8 the dimmed strips.
        if (shape.thickness != 0.0f) continue;
        if (shape.colour.a == 1.0f) fills.push_back(shape);
        if (shape.colour.a == 0.8f) dims.push_back(shape);
    }
    // The background first, only where the opaque lanes leave the view uncovered: together they
    // fill the view once.
    size_t k = 0;
    std::vector<Rectf> background;
    while (k < fills.size() && Color(fills[k].colour) == colTimelineBackground) background.push_back(fills[k++].rect);
    std::vector<Rectf> uncovered;
    // Holds the lowest edge covered so far. With the stack at 239-400, the walk finds the strip
    // above it and the one-pixel gap at 319-320.
    float y = timelineView.y1;
    for (const TrackRef& lane : lanes) {
        const Rectf& r = lane->getRect();
        if (r.y1 > y) uncovered.push_back(Rectf(timelineView.x1, y, timelineView.x2, r.y1));
        y = std::max(y, r.y2);
    }
    if (y < timelineView.y2) uncovered.push_back(Rectf(timelineView.x1, y, timelineView.x2, timelineView.y2));
    EXPECT_EQ(background, uncovered);
    ASSERT_GE(fills.size(), k + lanes.size());
    for (size_t i = 0; i < lanes.size(); ++i) {
        EXPECT_EQ(fills[k + i].rect, lanes[i]->getRect());
        // The parity runs on across the group border: lane 2 is the first of its group but gets
        // the even colour as the third lane overall.
        EXPECT_EQ(Color(fills[k + i].colour), i % 2 == 0 ? colLaneEven : colLaneOdd) << i;
    }
    // Three lanes with two strips each, left then right, hence the indices 2 * i and 2 * i + 1
    // below.
    ASSERT_EQ(dims.size(), 6u);
    for (size_t i = 0; i < lanes.size(); ++i) {
        const Rectf& lane = lanes[i]->getRect();
        EXPECT_EQ(dims[2 * i].rect, Rectf(100.0f, lane.y1, 200.0f, lane.y2));
        EXPECT_EQ(dims[2 * i + 1].rect, Rectf(600.0f, lane.y1, 1100.0f, lane.y2));
    }
}

TEST_F(TrackListDrawTest, MarksAtTheEdgesDimOnlyWhatLiesOutside) {
    addGroup({136});
    // 10000 ms lies at x 1100, the right edge, so from there on nothing is dimmed on that side.
    // 500 ms lies at x 150 and leaves one strip, 100 to 150.
    struct Case {
        int start;
        int end;
        size_t dims;
    };
    // startMark 0 sits on the view's left edge: nothing to its left. endMark 0 dims everything.
    for (const Case& c : std::vector<Case>{{0, 0, 1}, {0, 10000, 0}, {0, 20000, 0}, {500, 20000, 1}}) {
        startMark = c.start;
        endMark = c.end;
        lwtest::ScopedRecordingDraw recorder;
        list.draw();
        size_t dims = 0;
        for (const auto& shape : recorder->shapes)
            dims += shape.colour.a == 0.8f ? 1 : 0;
        EXPECT_EQ(dims, c.dims) << c.start << "-" << c.end;
    }
}

class TrackListResetTest : public TrackListFixture {};

TEST_F(TrackListResetTest, ResetEmptiesTheShowAndRegistersItsListenersOnce) {
    addGroup({136});
    list.editFilters().push_back({"view", list.editGroups(true), {}});
    list.setFilter(&list.editFilters().back());
    timeCursor = 500;
    endMark = 9000;
    // If each reset registered the listeners again, the deletion below would be answered three
    // times and queue three historyChanged events.
    for (int i = 0; i < 3; ++i)
        list.reset();
    EXPECT_EQ(list.getGroupCount(true), 0u);
    EXPECT_TRUE(list.getFilters().empty());
    EXPECT_FALSE(list.hasFilter());
    EXPECT_EQ(timeCursor, 0);
    EXPECT_EQ(endMark, 0);
    EXPECT_EQ(list.getNewTrackConfig().getType(), DeviceConfig::TYPE_DEFAULT);
    EXPECT_FALSE(list.checkChanges());

    // One groups-changed run after three resets: one relayout, one undo step.
    TrackGroupRef group = addGroup({136});
    group->setSelected(true);
    lwtest::drainEvents();
    list.deleteSelectedGroups();
    EXPECT_EQ(countEvents(EventCode::historyChanged), 1);
    EXPECT_TRUE(list.checkChanges());
    EXPECT_FALSE(list.checkChanges());
}

TEST_F(TrackListResetTest, ADestroyedListIsNotCalledByTheGlobalActions) {
    const size_t subscribed = trackListChangedAction.size();
    {
        TrackList gone;
        Rectf area{0, 0, 100, 0};
        Rectf view{0, 0, 100, 100};
        gone.setup(&area, &view);
    }
    // The gone list's callback stays registered and is called (it would touch freed memory,
    // caught by AddressSanitizer, if it reached the list); the living list still hears it.
    EXPECT_EQ(trackListChangedAction.size(), subscribed + 1);
    // The first read clears the flag and the second proves it is down, so the final true can only
    // come from invoke().
    list.consumeChanged();
    ASSERT_FALSE(list.consumeChanged());
    trackListChangedAction.invoke();
    EXPECT_TRUE(list.consumeChanged());
}

} // namespace

TEST_F(TrackListResetTest, ChangeChecksStayHeldUntilEveryHolderReleasesThem) {
    addGroup({136});
    // Uses up any change left from adding the group, so the true at the end stems from
    // setEdited().
    list.checkChanges();
    // Only the addresses matter: they tell the holders apart, and the values are not read.
    int drag = 0, keys = 0;
    list.holdChangeChecks(&keys, true);
    list.holdChangeChecks(&drag, true);
    // An edit made during the hold is not lost: the check returns false while keys still holds,
    // and the first one after its release reports the edit.
    list.setEdited(true);
    list.holdChangeChecks(&drag, false);
    list.holdChangeChecks(&drag, false); // a second release of one holder frees nothing more
    EXPECT_FALSE(list.checkChanges());
    list.holdChangeChecks(&keys, false);
    EXPECT_TRUE(list.checkChanges());
}
