// Snapping: which target catches an edited time, within 6 px and not beyond, in the order of
// the categories (cursor, marks and the show start, markers, element edges) and, within one,
// the nearest in whole pixels with the earlier on a tie.
#include <gtest/gtest.h>

#include "GestureTestSupport.h"

using namespace gm;
using namespace timelinetest;

namespace {

class SnappingTest : public GestureTest {
protected:
    SnappingTest() {
        // 8 px per second exactly, so that 6 px is 48 ms and every distance is exact.
        timelineZoom = 0.125f;
        makeShow(1, 2, {{1000, 2000}, {2081, 3000}, {5000, 7000}});
    }
};

struct SnapCase {
    const char* what;
    int cursor, startMark, endMark;
    std::vector<int> markerTimes;
    bool markersShown;
    int mouse;
    int expected;
};

} // namespace

TEST_F(SnappingTest, AnEditedTimeTakesTheFirstCategoryThatCatchesAndTheNearestTargetInIt) {
    const SnapCase cases[] = {
        {"element edge 6.0 px away catches", 40000, 0, 60000, {}, true, 5048, 5000},
        {"element edge 6.125 px away does not", 40000, 0, 60000, {}, true, 5049, 5049},
        {"nearest edge on the other side", 40000, 0, 60000, {}, true, 6990, 7000},
        {"the cursor wins over a nearer element edge", 5040, 0, 60000, {}, true, 5010, 5040},
        {"a marker wins over a nearer element edge", 40000, 0, 60000, {5030}, true, 5010, 5030},
        {"hidden markers do not catch", 40000, 0, 60000, {5030}, false, 5010, 5000},
        {"the start mark before the markers", 40000, 5040, 60000, {5000}, true, 5020, 5040},
        {"the show start", 40000, 3000, 60000, {}, true, 30, 0},
        {"tie in whole pixels: the earlier edge although the later is nearer", 40000, 0, 60000, {}, true, 2041, 2000},
        {"nothing within reach", 40000, 0, 60000, {}, true, 4000, 4000},
    };
    for (const SnapCase& c : cases) {
        SCOPED_TRACE(c.what);
        timeCursor = c.cursor;
        startMark = c.startMark;
        endMark = c.endMark;
        markers.clear();
        for (int t : c.markerTimes) markers.push_back(Marker{t, t, false, true});
        markersVisible = c.markersShown;
        timeUnderMouse = c.mouse;
        snapping()->snapTime(0);
        EXPECT_EQ(timeUnderMouse, c.expected);
    }
}

TEST_F(SnappingTest, OnlyVisibleElementsOffertheirEdges) {
    timeCursor = 40000;
    endMark = 60000;
    visibleEndTime = 4000;
    timeUnderMouse = 5010;
    EXPECT_FALSE(snapping()->snapTime(0));
    EXPECT_EQ(timeUnderMouse, 5010);
}

TEST_F(SnappingTest, SwitchedOffTargetsDoNotCatchTheirOwnDrag) {
    timeCursor = 20000;
    startMark = 20000;
    endMark = 60000;
    snapToCursor = snapToStartMark = false;
    timeUnderMouse = 20010;
    EXPECT_FALSE(snapping()->snapTime(0));
    snapToStartMark = true;
    EXPECT_TRUE(snapping()->snapTime(0));
    EXPECT_EQ(timeUnderMouse, 20000);
}

TEST_F(SnappingTest, HoveringSticksToTheMarksAndAnnouncesNoGuide) {
    startMark = 0;
    endMark = 30000;
    composition->show();
    // 4 px right of the end mark: caught.
    move(xAt(30000) + 4, laneY(0));
    EXPECT_EQ(timeUnderMouse, 30000);
    EXPECT_FALSE(ruler->isSnapGuide(30000));
    // 7 px right: not caught; element edges never catch a plain hover.
    move(xAt(30000) + 7, laneY(0));
    EXPECT_EQ(timeUnderMouse, 30056);
    // Over an element's edge the resize grip takes the hover and snaps; without it the hover
    // is plain.
    composition->setManager(ManagerSlot::elementResizing, nullptr);
    move(xAt(5000) + 2, laneY(0));
    EXPECT_EQ(timeUnderMouse, 5016);
}

TEST_F(SnappingTest, ADraggedSpanSnapsItsStartAndReportsAnEndThatLandsOnAnEdgeToo) {
    endMark = 60000;
    timeCursor = 50000;
    markers.push_back(Marker{10000, 10000, false, true});
    lane(1)->addElement(solid(12000, 13000), false);
    // Grab the element 5000-7000 of lane 0 at 5504 (a whole pixel): its span is -504..+1496
    // around the pointer. The first drag event starts the drag, the next ones snap.
    down(xAt(5504), laneY(0));
    clockNow += 1.0;
    dragTo(xAt(9000), laneY(0));
    dragTo(xAt(10512), laneY(0));
    EXPECT_EQ(timeUnderMouse, 10504) << "the start 10008 is caught by the marker";
    EXPECT_EQ(moving()->getMoveTime(), 10504);
    EXPECT_TRUE(ruler->isSnapGuide(10000));
    EXPECT_TRUE(ruler->isSnapGuide(12000)) << "the end lies exactly on an element edge";
    EXPECT_EQ(moving()->getStartGuideColour().getTarget(), ElementMouseMoving::snappedColour);
    EXPECT_EQ(moving()->getEndGuideColour().getTarget(), ElementMouseMoving::snappedColour);
    // Markers hidden: the end is caught by the element edge instead, and the start lying
    // exactly on the hidden marker still counts as snapped.
    markersVisible = false;
    dragTo(xAt(10512), laneY(0));
    EXPECT_EQ(timeUnderMouse, 10504);
    EXPECT_TRUE(ruler->isSnapGuide(10000));
    EXPECT_TRUE(ruler->isSnapGuide(12000));
    // Beyond 6 px of everything: no guide, normal colours.
    dragTo(xAt(11000), laneY(0));
    EXPECT_EQ(timeUnderMouse, 11000);
    EXPECT_FALSE(ruler->isSnapGuide(10000));
    EXPECT_EQ(moving()->getStartGuideColour().getTarget(), ElementMouseMoving::normalColour);
    markersVisible = true;
    dragTo(xAt(10512), laneY(0));
    up(xAt(10512), laneY(0));
    EXPECT_EQ(spans(lane(0)->getElements()), "1000-2000 2081-3000 10000-12000");
    EXPECT_FALSE(ruler->isSnapGuide(10000)) << "the drop clears the guides";
}

TEST_F(SnappingTest, ACopyDragSnapsBackOntoItsOrigin) {
    endMark = 60000;
    timeCursor = 50000;
    // Lane 1 holds the same spans: empty it so that only the copy's origin can catch.
    lane(1)->selectAll();
    lane(1)->deleteSelected();
    down(xAt(5504), laneY(0), platform::Mod::Cmd);
    clockNow += 1.0;
    dragTo(xAt(9000), laneY(0), platform::Mod::Cmd);
    EXPECT_EQ(moving()->getSnapTimes(), (std::vector<int>{5000, 7000}));
    dragTo(xAt(5536), laneY(0), platform::Mod::Cmd);
    EXPECT_EQ(timeUnderMouse, 5504) << "the copy's start sits on the origin's start";
    dragTo(xAt(7528), laneY(0), platform::Mod::Cmd);
    EXPECT_EQ(timeUnderMouse, 7504) << "its start on the origin's end";
    up(xAt(7528), laneY(0), platform::Mod::Cmd);
    EXPECT_EQ(spans(lane(0)->getElements()), "1000-2000 2081-3000 5000-7000 7000-9000");
}
