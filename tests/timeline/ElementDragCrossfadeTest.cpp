// Crossfades made with Shift on an element edge: the crossfade follows the drag from the edge
// and is placed on the release; groups of first-generation devices offer no grips.
#include <gtest/gtest.h>

#include "ElementGestureSupport.h"
#include "core/Cursor.h"
#include "timeline/ElementDragCrossfade.h"
#include "timeline/ElementPlacement.h"
#include "timeline/ElementResizing.h"

using namespace gm;
using namespace timelinetest;

namespace {

// Drives the crossfade manager with simulated pointer and key events and reads the result back
// from the lanes. A test lays elements on a lane, moves to an edge with Shift held, which makes
// the manager active, then presses, drags and releases. The outcome is compared as time spans
// together with a letter for the kind of each element. Moving to the edge has to come before the
// press, since the grip is found by the hover.
constexpr unsigned shift = 8;

class ElementDragCrossfadeTest : public ElementGestureTest {
protected:
    ElementDragCrossfadeTest() {
        // At 0.1 px per ms, 10 px stand for 100 ms.
        timelineZoom = 0.1f;
        // The cursor kind is shared by the whole process, so it is set to a known value here and
        // put back in the destructor.
        Cursor::setKind(cursorSystem);
    }
    ~ElementDragCrossfadeTest() override { Cursor::setKind(cursorSystem); }
    std::shared_ptr<ElementDragCrossfade> crossfade() const {
        return std::dynamic_pointer_cast<ElementDragCrossfade>(composition->getManager(ManagerSlot::elementDragCrossfade));
    }
    // The kinds of a lane's elements: c for crossfade, s for anything else.
    std::string kinds(int i) const {
        std::string text;
        for (const AbstractElementRef& e : lane(i)->getElements()) text += e->isType(crossfadeElement) ? 'c' : 's';
        return text;
    }
};

// All times are in ms: the drag starts at edge and is released at to. The expected texts describe
// lane 1 after the release.
struct CrossfadeCase {
    const char* name;
    std::vector<std::pair<int, int>> elements; // on lane 1
    int edge, to;
    const char* expected;
    const char* expectedKinds;
};

// The crossfade runs from the edge to the release and overwrites what lies there. A neighbour from
// 4000 to 6000 keeps 5500-6000, one that ends at 5000 disappears, and a drag to the left across a
// gap cuts the element before it at 3000.
TEST_F(ElementDragCrossfadeTest, AShiftDragFromAnEdgePlacesACrossfade) {
    makeShow({1, 3, 2});
    const CrossfadeCase cases[] = {
        {"right edge onto the next element", {{2000, 4000}, {4000, 6000}}, 4000, 5500, "2000-4000 4000-5500 5500-6000", "scs"},
        {"right edge over a short neighbour", {{2000, 4000}, {4000, 5000}}, 4000, 5500, "2000-4000 4000-5500", "sc"},
        {"left edge into the gap", {{1000, 3500}, {4000, 6000}}, 4000, 3000, "1000-3000 3000-4000 4000-6000", "scs"},
    };
    for (const CrossfadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const TrackRef& t : list->getTracks(false)) t->editElements().clear();
        for (const auto& [s, e] : c.elements) put(1, s, e);
        frame();
        const std::string before = show();
        // 3 px beside the edge, which is 30 ms at this zoom: the grip is wider than the edge
        // itself.
        move(at(1, c.edge) + glm::vec2(3.0f, 0.0f), shift);
        EXPECT_TRUE(crossfade()->isActive());
        EXPECT_EQ(Cursor::getKind(), cursorDragCrossfade);
        down(at(1, c.edge) + glm::vec2(3.0f, 0.0f), shift);
        // A stop halfway, at 4750 in the first case, so that the crossfade has to follow more than
        // one drag step.
        dragTo(at(1, (c.edge + c.to) / 2), shift);
        dragTo(at(1, c.to), shift);
        up(at(1, c.to), shift);
        EXPECT_FALSE(crossfade()->isActive());
        EXPECT_EQ(spans(lane(1)->getElements()), c.expected);
        EXPECT_EQ(kinds(1), c.expectedKinds);
        EXPECT_EQ(spans(lane(0)->getElements()) + spans(lane(2)->getElements()), "");
        // A single undo has to bring back the trimmed or removed neighbour along with taking the
        // crossfade away.
        undo();
        EXPECT_EQ(show(), before);
        redo();
        EXPECT_EQ(spans(lane(1)->getElements()), c.expected);
        EXPECT_EQ(kinds(1), c.expectedKinds);
    }
}

TEST_F(ElementDragCrossfadeTest, ShiftSwitchesBetweenTheResizeAndTheCrossfadeCursor) {
    makeShow({2});
    put(0, 2000, 4000);
    move(at(0, 4000));
    EXPECT_EQ(Cursor::getKind(), cursorResizeHorizontal);
    EXPECT_TRUE(crossfade()->isOverEdge());
    // The pointer stays where it is, so the cursor has to change on the key event alone.
    keyPress(304, shift);
    EXPECT_EQ(Cursor::getKind(), cursorDragCrossfade);
    keyRelease(304);
    EXPECT_EQ(Cursor::getKind(), cursorResizeHorizontal);
}

TEST_F(ElementDragCrossfadeTest, APressWithoutMovingPlacesOnTheNextClick) {
    makeShow({2});
    put(0, 2000, 4000);
    move(at(0, 4000), shift);
    down(at(0, 4000), shift);
    up(at(0, 4000), shift);
    // The release on the spot of the press places nothing, but the crossfade stays pending; the
    // click at 4800 ends it there, without Shift.
    EXPECT_EQ(show(), "2000-4000 | ");
    move(at(0, 4800));
    down(at(0, 4800));
    up(at(0, 4800));
    EXPECT_EQ(show(), "2000-4000 4000-4800 | ");
}

TEST_F(ElementDragCrossfadeTest, GroupsBelowAFirstGenerationGroupStillOfferGrips) {
    // A ZO1 group first, then a group of two lanes and one of one lane.
    list->addGroup(DeviceConfig(1), "zo1");
    makeShow({2, 1});
    ASSERT_TRUE(list->getGroups(false)[0]->getDeviceConfig().isZo1());
    // The lane count of the first group. Lanes first and first + 1 belong to the second group and
    // first + 2 is the single lane of the third, so the loop below tries a lane in each of the
    // two.
    const int first = int(list->getGroups(false)[0]->getTracks().size());
    put(0, 2000, 4000);
    put(first + 1, 2000, 4000);
    put(first + 2, 2000, 4000);
    move(at(0, 4000), shift);
    EXPECT_FALSE(crossfade()->isActive());
    for (int i : {first + 1, first + 2}) {
        SCOPED_TRACE(i);
        move(at(i, 4000), shift);
        EXPECT_TRUE(crossfade()->isActive());
        down(at(i, 4000), shift);
        dragTo(at(i, 5000), shift);
        up(at(i, 5000), shift);
        EXPECT_EQ(kinds(i), "sc");
    }
    EXPECT_EQ(kinds(0), "s");
}

TEST_F(ElementDragCrossfadeTest, ShortElementsOfferNoGrip) {
    makeShow({2});
    // 150 ms are 15 px at this zoom, too short for a grip even with Shift held.
    put(0, 2000, 2150);
    move(at(0, 2150), shift);
    EXPECT_FALSE(crossfade()->isActive());
    EXPECT_FALSE(crossfade()->isOverEdge());
}

} // namespace
