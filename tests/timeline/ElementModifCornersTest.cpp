// The corner handles: which element a click on a corner makes, in which colours, with which
// cursor, and that it is then sized and placed like any placement.
#include <gtest/gtest.h>

#include "ElementGestureSupport.h"
#include "core/Cursor.h"
#include "effects/ZoGradientElement.h"
#include "timeline/ElementModifCorners.h"

using namespace gm;
using namespace timelinetest;

namespace {

// The expected colours rely on solid() making a red element. Blue marks the neighbours, and black
// stands for a side with no touching neighbour.
const Color red(1, 0, 0), blue(0, 0, 1), green(0, 1, 0), black(0, 0, 0);

class ElementModifCornersTest : public ElementGestureTest {
protected:
    ElementModifCornersTest() {
        // The zoom has to be set before makeShow lays out the lanes. At 0.1 px per ms an element
        // of 2000 ms is 200 px wide, with room for a handle at each end.
        timelineZoom = 0.1f;
        makeShow({2});
        Cursor::setKind(cursorSystem);
    }
    // The cursor kind is global and outlives the fixture, so it is put back for the tests that
    // follow.
    ~ElementModifCornersTest() override { Cursor::setKind(cursorSystem); }
    std::shared_ptr<ElementModifCorners> corners() const {
        return std::dynamic_pointer_cast<ElementModifCorners>(composition->getManager(ManagerSlot::elementModifCorners));
    }
    // A point inside the start (0) or end (1) handle of the lane's element starting at start.
    glm::vec2 handle(int laneIndex, int start, int corner) const {
        for (const AbstractElementRef& e : lane(laneIndex)->getElements())
            if (e->getStartTime() == start) {
                const Rectf r = e->getRect(lane(laneIndex)->getRect(), lane(laneIndex)->getLeft());
                return {corner == 0 ? r.x1 + 2.0f : r.x2 - 2.0f, r.y1 + 2.0f};
            }
        // ADD_FAILURE marks the test as failed but does not leave the function, so a default point
        // is still returned.
        ADD_FAILURE() << "no element at " << start;
        return {};
    }
};

// The element is only a template whose own times do not matter. A cursor of -2 marks a case in
// which no handle may become active.
struct CornerCase {
    const char* name;
    AbstractElementRef element; // at 2000-4000 on lane 0
    bool neighbour;             // a blue solid at 0-2000 (left) and 4000-6000 (right)
    int gap;                    // ms between the neighbours and the element
    int corner;
    unsigned modifiers;
    int cursor;
    ElementType made; // groupedElement: nothing made
    Color start, end; // of the made element
};

TEST_F(ElementModifCornersTest, EachKindMakesItsTransitionElement) {
    auto gradient = std::make_shared<ZoGradientElement>(green, red);
    // A made gradient runs in time order. At the start corner it goes from the neighbour's colour
    // to the element's own, at the end corner the other way round. A gap of 1 ms is enough for the
    // neighbour to be passed over in favour of black.
    const CornerCase cases[] = {
        {"solid start: gradient from the left neighbour", solid(0, 0), true, 0, 0, 0, cursorConvertGradient,
         gradientElement, blue, red},
        {"solid start with a gap: fade in from black", solid(0, 0), true, 1, 0, 0, cursorConvertGradient,
         gradientElement, black, red},
        {"solid end without neighbour: fade out", solid(0, 0), false, 0, 1, 0, cursorConvertGradient, gradientElement,
         red, black},
        {"solid end into the right neighbour", solid(0, 0), true, 0, 1, 0, cursorConvertGradient, gradientElement, red,
         blue},
        {"solid with Shift: flash", solid(0, 0), false, 0, 0, platform::Mod::Shift, cursorConvertFlash, flashElement, red, red},
        {"gradient start: solid in its start colour", gradient, false, 0, 0, 0, cursorConvertSolid, solidElement,
         green, green},
        {"gradient end: solid in its end colour", gradient, false, 0, 1, 0, cursorConvertSolid, solidElement, red, red},
        {"gradient with Shift: no handle", gradient, false, 0, 0, platform::Mod::Shift, -2, groupedElement, black, black},
    };
    for (const CornerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One fixture serves all cases, so the lanes are emptied first.
        for (const TrackRef& t : list->getTracks(false)) t->editElements().clear();
        // The clone keeps the shared template unchanged, which matters for the gradient that three
        // cases use.
        AbstractElementRef element = c.element->clone();
        element->setTimes(2000, 4000);
        lane(0)->addElement(element, false);
        if (c.neighbour) {
            auto left = std::make_shared<ZoSolidElement>(blue);
            left->setTimes(0, 2000 - c.gap);
            auto right = std::make_shared<ZoSolidElement>(blue);
            right->setTimes(4000 + c.gap, 6000);
            lane(0)->addElement(left, false);
            lane(0)->addElement(right, false);
        }
        // The frame lets the history note this setup. Without it the undo at the end could go back
        // past the elements placed above.
        frame();
        const std::string before = show();
        const glm::vec2 p = handle(0, 2000, c.corner);
        move(p, c.modifiers);
        if (c.cursor == -2) {
            EXPECT_FALSE(corners()->isActive());
            continue;
        }
        ASSERT_TRUE(corners()->isActive());
        EXPECT_EQ(Cursor::getKind(), c.cursor);
        EXPECT_EQ(corners()->getCornerTime(), c.corner == 0 ? 2000 : 4000);
        down(p, c.modifiers);
        up(p, c.modifiers);
        // Sized by the pointer from the corner outward, placed by the next click.
        const int to = c.corner == 0 ? 1500 : 4500;
        move(at(0, to));
        down(at(0, to));
        up(at(0, to));
        AbstractElementRef made;
        for (const AbstractElementRef& e : lane(0)->getElements())
            if (e->getStartTime() == std::min(to, corners()->getCornerTime())) made = e;
        ASSERT_TRUE(made);
        EXPECT_EQ(made->getType(), c.made);
        EXPECT_EQ(made->getDuration(), 500);
        if (c.made != flashElement) {
            EXPECT_EQ(made->getStartColor(), c.start);
            EXPECT_EQ(made->getEndColor(), c.end);
        }
        // A single undo must remove the made element and also restore a neighbour it was placed
        // over.
        undo();
        EXPECT_EQ(show(), before);
    }
}

TEST_F(ElementModifCornersTest, ShiftOnAGradientHandleTurnsTheCursorToTheArrowAndTheClickMakesNothing) {
    auto gradient = std::make_shared<ZoGradientElement>(green, red);
    gradient->setTimes(2000, 4000);
    lane(0)->addElement(gradient, false);
    const glm::vec2 p = handle(0, 2000, 0);
    move(p);
    EXPECT_EQ(Cursor::getKind(), cursorConvertSolid);
    // The pointer does not move between the two cursor checks, so the key press alone has to
    // update the handle.
    keyPress(304, platform::Mod::Shift);
    EXPECT_EQ(Cursor::getKind(), cursorSystem);
    down(p, platform::Mod::Shift);
    up(p, platform::Mod::Shift);
    // Had the click made an element, this second click would place it at 1000. The expected text
    // ends in a bare separator because lane 1 is empty.
    move(at(0, 1000));
    down(at(0, 1000));
    EXPECT_EQ(show(), "2000-4000 | ");
}

TEST_F(ElementModifCornersTest, ShortElementsHaveNoHandlesAndTheEarlierEndHandleWins) {
    // 150 ms at 0.1 px per ms are 15 px, too narrow for handles.
    put(0, 2000, 2150);
    move(handle(0, 2000, 0));
    EXPECT_FALSE(corners()->isActive());
    put(1, 1000, 3000);
    put(1, 3000, 5000);
    const Rectf r = lane(1)->getElements()[0]->getRect(lane(1)->getRect(), lane(1)->getLeft());
    // The point is on the shared edge at 3000, where the first element's end handle meets the
    // second's start handle. The corner time is 3000 for either, so only getCorner() shows which
    // one won.
    move(glm::vec2(r.x2, r.y1 + 1.0f));
    ASSERT_TRUE(corners()->isActive());
    EXPECT_EQ(corners()->getCorner(), 1);
    EXPECT_EQ(corners()->getCornerTime(), 3000);
}

} // namespace
