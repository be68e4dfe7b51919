// Dragging the top or bottom edge of the selection across lanes: copies into the lanes passed,
// the cascade in time, pictures spread with Shift, the double-click fill, Escape, undo.
#include <gtest/gtest.h>

#include "ElementGestureSupport.h"
#include "effects/ImgElement.h"
#include "timeline/ElementVerticalResizing.h"

using namespace gm;
using namespace timelinetest;

namespace {


// Each test hovers an edge of the selection, presses, drags and releases or cancels, then compares
// the whole show as text. The hover comes first because it determines the zone that the press then
// acts on.
class ElementVerticalResizingTest : public ElementGestureTest {
protected:
    ElementVerticalResizingTest() {
        // At 0.1 px per ms, a sideways shift of 600 ms is 60 px, which is how the time shifts
        // below relate to pixel thresholds.
        timelineZoom = 0.1f;
        makeShow({1, 3, 2}); // lanes 0 | 1 2 3 | 4 5
    }
    std::shared_ptr<ElementVerticalResizing> vertical() const {
        return std::dynamic_pointer_cast<ElementVerticalResizing>(
            composition->getManager(ManagerSlot::elementVerticalResizing));
    }
    void select(int laneIndex) {
        // Nothing is deselected first, so calls for two lanes add up to one selection spanning
        // both.
        for (const AbstractElementRef& e : lane(laneIndex)->getElements()) e->setSelected(true);
    }
    // On the lane's top (zone 1) or bottom (zone 2) edge at time t.
    glm::vec2 edge(int laneIndex, int zone, int t) const {
        const Rectf& r = lane(laneIndex)->getRect();
        // Two pixels inside the lane, so the point still belongs to this lane and not to its
        // neighbour.
        return atY(zone == 1 ? r.y1 + 2.0f : r.y2 - 2.0f, t);
    }
    void clearShow() {
        for (const TrackRef& t : list->getTracks(false)) t->editElements().clear();
    }
};

struct VerticalCase {
    const char* name;
    int lane, start, end, zone;
    int toLane; // -1: 100 px below the last lane
    // Milliseconds the pointer moves sideways from the grab point; the copies share this shift
    // between them.
    int timeShift;
    unsigned modifiers;
    // The six lanes from top to bottom, joined by " | "; an empty lane leaves nothing between its
    // separators.
    const char* expected;
};

TEST_F(ElementVerticalResizingTest, TheSelectionIsCopiedIntoTheLanesPassed) {
    // The lane under the pointer gets no copy until the pointer has passed it: from lane 1 to lane
    // 5, copies land in 2, 3 and 4. A cascade divides the shift by the number of copies, so 600 ms
    // over three gives steps of 200 ms and starts at 1200, 1400 and 1600. Shifts of 15 px, or of
    // 40 px with Shift held, leave the times alone.
    const VerticalCase cases[] = {
        {"into the next lane: no copy yet", 2, 1000, 3000, 2, 3, 0, 0, " |  | 1000-3000 |  |  | "},
        {"into the second lane below", 2, 1000, 3000, 2, 4, 0, 0, " |  | 1000-3000 | 1000-3000 |  | "},
        {"far below the lanes", 2, 1000, 3000, 2, -1, 0, 0,
         " |  | 1000-3000 | 1000-3000 | 1000-3000 | 1000-3000"},
        {"the top edge upward", 4, 1000, 3000, 1, 1, 0, 0, " |  | 1000-3000 | 1000-3000 | 1000-3000 | "},
        {"a small sideways move keeps the times", 1, 1000, 3000, 2, 4, 150, 0,
         " | 1000-3000 | 1000-3000 | 1000-3000 |  | "},
        {"a cascade over three copies", 1, 1000, 2000, 2, 5, 600, 0,
         " | 1000-2000 | 1200-2200 | 1400-2400 | 1600-2600 | "},
        {"Shift needs 50 px for a cascade", 1, 1000, 2000, 2, 5, 400, platform::Mod::Shift,
         " | 1000-2000 | 1000-2000 | 1000-2000 | 1000-2000 | "},
    };
    for (const VerticalCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearShow();
        put(c.lane, c.start, c.end);
        select(c.lane);
        frame();
        const std::string before = show();
        // The middle of the element keeps the pointer far from its start and end, where a press
        // would resize it in time instead.
        const int grabTime = (c.start + c.end) / 2;
        move(edge(c.lane, c.zone, grabTime), c.modifiers);
        ASSERT_EQ(vertical()->getZone(), c.zone);
        down(edge(c.lane, c.zone, grabTime), c.modifiers);
        ASSERT_TRUE(vertical()->isActive());
        const glm::vec2 to = c.toLane < 0 ? atY(lane(5)->getRect().y2 + 100.0f, grabTime + c.timeShift)
                                          : at(c.toLane, grabTime + c.timeShift);
        dragTo(to, c.modifiers);
        if (c.toLane < 0) {
            // The target lane is not clamped to the last one, 5, yet the copies still end there.
            EXPECT_EQ(vertical()->getTargetLane(), 8);
        }
        up(to, c.modifiers);
        EXPECT_FALSE(vertical()->isActive());
        EXPECT_EQ(show(), c.expected);
        // One undo must remove all copies and keep the element put there beforehand, so the
        // gesture has to be a single step.
        undo();
        EXPECT_EQ(show(), before);
        redo();
        EXPECT_EQ(show(), c.expected);
    }
}

TEST_F(ElementVerticalResizingTest, TwoEdgesUnderThePointerGiveNoZone) {
    put(1, 1000, 3000);
    put(2, 1000, 3000);
    select(1);
    select(2);
    // The bottom of lane 1 and the top of lane 2 lie within the hot zone together.
    const float y = (lane(1)->getRect().y2 + lane(2)->getRect().y1) * 0.5f;
    move(atY(y, 2000));
    // Zone 0 means neither top nor bottom: with both lanes selected, the pointer could mean either
    // edge, so none is chosen.
    EXPECT_EQ(vertical()->getZone(), 0);
}

TEST_F(ElementVerticalResizingTest, EscapePutsTheSelectionBack) {
    put(1, 1000, 3000);
    // A second element in the lane checks that the whole selection is lifted and restored, not
    // just the element under the pointer.
    put(1, 4000, 5000);
    select(1);
    frame();
    const std::string before = show();
    move(edge(1, 2, 2000));
    down(edge(1, 2, 2000));
    dragTo(at(5, 2800));
    EXPECT_TRUE(lane(1)->getElements().empty()); // lifted for the gesture
    keyPress(27);
    EXPECT_FALSE(vertical()->isActive());
    EXPECT_EQ(show(), before);
    // The button is still down after Escape; its release must not complete the cancelled gesture.
    up(at(5, 2800));
    EXPECT_EQ(show(), before);
}

TEST_F(ElementVerticalResizingTest, DoubleClickFillsTheFreeLanesUpToAConflict) {
    put(1, 1000, 3000);
    put(3, 2000, 4000); // starts inside the element: lane 3 is taken
    select(1);
    frame();
    const std::string before = show();
    move(edge(1, 2, 1500));
    doubleClick(edge(1, 2, 1500));
    frame();
    // Lane 2 is filled, but lane 3 overlaps the element from 2000 to 3000 and stops the fill, so
    // lanes 4 and 5 stay empty although they are free.
    EXPECT_EQ(show(), " | 1000-3000 | 1000-3000 | 2000-4000 |  | ");
    EXPECT_FALSE(vertical()->isActive());
    undo();
    EXPECT_EQ(show(), before);
}

TEST_F(ElementVerticalResizingTest, ShiftSpreadsAPictureOverTheLanes) {
    DeviceSegment base = DeviceConfig(136).getSegments().front();
    std::vector<DeviceSegment> segments(3, base);
    segments[0].resolution = segments[2].resolution = 50;
    segments[1].resolution = 100;
    // Equal density leaves resolution as the only difference, so the three lanes count as 50, 100
    // and 50.
    for (DeviceSegment& s : segments) s.hardware.ledDensity = 100.0f;
    list->getGroups(false)[1]->setDeviceConfig(DeviceConfig(segments, 136));
    relayout();
    auto image = std::make_shared<ImgElement>();
    image->setTemplate(false);
    image->setTimes(1000, 3000);
    lane(1)->addElement(image, false);
    select(1);
    move(edge(1, 2, 2000), platform::Mod::Shift);
    down(edge(1, 2, 2000), platform::Mod::Shift);
    dragTo(at(4, 2000), platform::Mod::Shift);
    up(at(4, 2000), platform::Mod::Shift);
    // Offsets are measured in the lane's own resolution, and negative ones reach beyond its edge.
    // The picture spans 200 in all: lane 1 has 150 below it, 150 / 50 = 3; lane 2 has 50 on either
    // side, 50 / 100 = 0.5; lane 3 mirrors lane 1.
    const float tops[3] = {0.0f, -0.5f, -3.0f}, bottoms[3] = {-3.0f, -0.5f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(lane(1 + i)->getElements().size(), 1u);
        auto img = std::dynamic_pointer_cast<ImgElement>(lane(1 + i)->getElements()[0]);
        ASSERT_TRUE(img);
        EXPECT_FLOAT_EQ(img->getOffsetTop(), tops[i]);
        EXPECT_FLOAT_EQ(img->getOffsetBottom(), bottoms[i]);
    }
    // Lane 4 was only entered, so it gets no piece and does not count towards the spread.
    EXPECT_TRUE(lane(4)->getElements().empty());
}

} // namespace
