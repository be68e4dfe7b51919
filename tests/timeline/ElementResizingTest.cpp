// Moving element edges with the mouse: end and start edges with the selection, junctions of
// touching elements, Alt scaling, the double-click fit, Escape, and one undo step per gesture.
#include <gtest/gtest.h>

#include "ElementGestureSupport.h"
#include "core/Marker.h"
#include "timeline/ElementResizing.h"

using namespace gm;
using namespace timelinetest;

namespace {

// 0.1 px per ms: 1000 ms are 100 px, grips need 200 ms.
class ElementResizingTest : public ElementGestureTest {
protected:
    // At this zoom the shortest element with grips, 200 ms, is 20 px wide.
    ElementResizingTest() {
        timelineZoom = 0.1f;
        makeShow({1, 3, 2}); // lanes 0 | 1 2 3 | 4 5
    }
    std::shared_ptr<ElementResizing> resizing() const {
        return std::dynamic_pointer_cast<ElementResizing>(composition->getManager(ManagerSlot::elementResizing));
    }
    // Empties the lanes and the selection but leaves the undo history alone. Cases that run one
    // after another therefore rely on their own gesture being the newest step when they undo.
    void clearShow() {
        for (const TrackRef& t : list->getTracks(false)) t->editElements().clear();
        list->deselectAllElements();
    }
};

struct Span {
    int lane, start, end;
    bool selected;
};
struct ResizeCase {
    const char* name;
    std::vector<Span> elements;
    // 0 for none, 16 for Alt; held from the press through both drags to the release.
    unsigned modifiers;
    int lane, from, to; // grab on lane at time from, drag to time to
    const char* expected;
};

TEST_F(ElementResizingTest, EdgesAndJunctionsFollowThePointer) {
    // In a selected run the dragged end acts on the run as a whole: pulled from 3000 to 1500, it
    // removes 2000-3000 and cuts the first element to 1500. Pulled past the start, 1000-3000 to
    // 500, the fixed edge becomes the end and leaves 500-1000. Several selected ends move by the
    // same distance, so +500 turns lane 2's 2000 into 2500. Alt stretches the common range 0-3000
    // to 0-4000: 1000 becomes 1333 and 2000 becomes 2666, with the fractions cut off.
    const ResizeCase cases[] = {
        {"end edge to the right", {{1, 1000, 3000, false}}, 0, 1, 3000, 4000, " | 1000-4000 |  |  |  | "},
        {"start edge to the left", {{1, 2000, 4000, false}}, 0, 1, 2000, 1000, " | 1000-4000 |  |  |  | "},
        {"junction of unselected neighbours", {{1, 1000, 3000, false}, {1, 3000, 5000, false}}, 0, 1, 3000, 3500,
         " | 1000-3500 3500-5000 |  |  |  | "},
        {"end of a run shrinks over its elements", {{1, 1000, 2000, true}, {1, 2000, 3000, true}}, 0, 1, 3000, 1500,
         " | 1000-1500 |  |  |  | "},
        {"end of a run grows its last element", {{1, 1000, 2000, true}, {1, 2000, 3000, true}}, 0, 1, 3000, 3600,
         " | 1000-2000 2000-3600 |  |  |  | "},
        {"end dragged before the run's start", {{1, 1000, 3000, true}}, 0, 1, 3000, 500, " | 500-1000 |  |  |  | "},
        {"every selected end follows",
         {{0, 1000, 3000, true}, {2, 0, 2000, true}, {4, 500, 3000, true}, {5, 500, 3000, false}}, 0, 0, 3000, 3500,
         "1000-3500 |  | 0-2500 |  | 500-3500 | 500-3000"},
        {"a junction leaves a lone selected element alone",
         {{1, 1000, 3000, false}, {1, 3000, 5000, false}, {3, 1000, 2000, true}}, 0, 1, 3000, 2500,
         " | 1000-2500 2500-5000 |  | 1000-2000 |  | "},
        {"Alt scales within the common range", {{1, 0, 1000, true}, {1, 2000, 3000, true}}, 16, 1, 3000, 4000,
         " | 0-1333 2666-4000 |  |  |  | "},
        {"the release trims the neighbour", {{1, 1000, 2000, false}, {1, 3000, 5000, false}}, 0, 1, 2000, 4000,
         " | 1000-4000 4000-5000 |  |  |  | "},
        {"the release removes a covered neighbour", {{1, 1000, 2000, false}, {1, 2500, 3000, false}}, 0, 1, 2000, 4000,
         " | 1000-4000 |  |  |  | "},
    };
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearShow();
        for (const Span& s : c.elements) {
            put(s.lane, s.start, s.end);
            // Elements are found by their start, which is unique within a lane in these cases. The
            // flag is set for unselected ones too, so the case does not depend on what put()
            // leaves.
            for (const AbstractElementRef& e : lane(s.lane)->getElements())
                if (e->getStartTime() == s.start) e->setSelected(s.selected);
        }
        frame();
        const std::string before = show();
        move(at(c.lane, c.from) + glm::vec2(2.0f, 0.0f)); // within the grip, not on the edge
        EXPECT_TRUE(resizing()->isOverEdge());
        down(at(c.lane, c.from), c.modifiers);
        EXPECT_TRUE(resizing()->isActive());
        // The stop halfway checks that the result depends on the last pointer position and not on
        // the steps taken to it.
        dragTo(at(c.lane, (c.from + c.to) / 2), c.modifiers);
        dragTo(at(c.lane, c.to), c.modifiers);
        up(at(c.lane, c.to), c.modifiers);
        EXPECT_FALSE(resizing()->isActive());
        EXPECT_EQ(show(), c.expected);
        // Trimmed or removed neighbours have to come back in the same single step as the moved
        // edge.
        undo();
        EXPECT_EQ(show(), before);
        redo();
        EXPECT_EQ(show(), c.expected);
    }
}

// Lane 2's element is selected first, so without the change of selection on the press its end at
// 3000 would be dragged along. The last check shows it still at 1000-3000.
TEST_F(ElementResizingTest, GrabbingAnUnselectedEdgeSelectsThatElementAlone) {
    put(1, 1000, 3000);
    put(2, 1000, 3000);
    lane(2)->getElements()[0]->setSelected(true);
    move(at(1, 3000));
    down(at(1, 3000));
    EXPECT_TRUE(lane(1)->getElements()[0]->isSelected());
    EXPECT_TRUE(lane(1)->getElements()[0]->isMain());
    EXPECT_FALSE(lane(2)->getElements()[0]->isSelected());
    dragTo(at(1, 3500));
    // Taken out of the lane while dragging; the track list reports the edited element.
    EXPECT_TRUE(lane(1)->getElements().empty());
    // 3500 - 1000: the duration follows the drag although the lane itself is empty at this moment.
    EXPECT_EQ(list->getFilteredDuration(), 2500);
    up(at(1, 3500));
    EXPECT_EQ(show(), " | 1000-3500 | 1000-3000 |  |  | ");
}

// 150 ms are 15 px, under the 20 px that grips need, so neither hovering nor pressing exactly on
// the end starts a resize.
TEST_F(ElementResizingTest, ShortElementsHaveNoGrips) {
    put(1, 1000, 1150); // 15 px
    move(at(1, 1150));
    EXPECT_FALSE(resizing()->isOverEdge());
    down(at(1, 1150));
    EXPECT_FALSE(resizing()->isActive());
}

// The shared edge at 2000 is dragged to 4500, beyond the end of its right neighbour and into the
// third element. Escape must restore all three while the button is still down, and the release
// that follows must not apply the drag after all.
TEST_F(ElementResizingTest, EscapePutsEverythingBack) {
    put(1, 1000, 2000);
    put(1, 2000, 3000);
    put(1, 3500, 5000);
    frame();
    const std::string before = show();
    move(at(1, 2000));
    down(at(1, 2000));
    dragTo(at(1, 4500));
    keyPress(27);
    EXPECT_FALSE(resizing()->isActive());
    EXPECT_EQ(show(), before);
    up(at(1, 4500));
    EXPECT_EQ(show(), before);
}

// A double click moves the edge to the nearest boundary on its open side. From 2000 that is the
// next element's start at 3500, or the marker at 2500 if there is one; the start edge at 3500 goes
// back to 2000, where the previous element ends.
TEST_F(ElementResizingTest, DoubleClickFitsToTheNextBoundary) {
    struct FitCase {
        const char* name;
        std::vector<int> markerTimes;
        int end; // end mark
        int grab;
        const char* expected;
    };
    const FitCase cases[] = {
        {"to the next element", {}, 0, 2000, " | 1000-3500 3500-5000 |  |  |  | "},
        {"to a marker first", {2500}, 0, 2000, " | 1000-2500 3500-5000 |  |  |  | "},
        {"start edge back to the neighbour", {}, 0, 3500, " | 1000-2000 2000-5000 |  |  |  | "},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        clearShow();
        // The marker at 2500 from the second case would otherwise lie between 3500 and 2000, in
        // the way of the third case's start edge.
        markers.clear();
        for (int t : c.markerTimes) markers.push_back(Marker{t, t, false, true});
        endMark = c.end;
        put(1, 1000, 2000);
        put(1, 3500, 5000);
        frame();
        const std::string before = show();
        move(at(1, c.grab));
        doubleClick(at(1, c.grab));
        frame();
        EXPECT_EQ(show(), c.expected);
        undo();
        EXPECT_EQ(show(), before);
    }
}

} // namespace
