// Placing a new element: copies follow the pointer from the anchor over a range of lanes and
// are inserted by the next press or release; pictures spread over the lanes they cover.
#include <gtest/gtest.h>

#include "ElementGestureSupport.h"
#include "core/EventCodes.h"
#include "effects/ImgElement.h"
#include "timeline/ElementPlacement.h"

using namespace gm;
using namespace timelinetest;

namespace {

// The tests drive the manager the composition itself holds: start() hands an element over, and the
// inherited pointer helpers then supply the moves and presses. Expected strings give lanes 0 to 5
// in order, separated by bars, so an empty field is a lane without elements.
class ElementPlacementTest : public ElementGestureTest {
protected:
    ElementPlacementTest() {
        makeShow({1, 3, 2}); // lanes 0 | 1 2 3 | 4 5
        // The pointer times here are exact; snapping them has tests of its own.
        composition->setManager(ManagerSlot::snapping, nullptr);
    }
    // The cast yields null if the slot holds a manager of another type, and the tests dereference
    // the result without checking it.
    std::shared_ptr<ElementPlacement> placement() const {
        return std::dynamic_pointer_cast<ElementPlacement>(composition->getManager(ManagerSlot::elementPlacement));
    }
    // Begins a placement over the lanes numbered in targets. Without an element of its own the
    // caller gets a solid one. Either way the times are set to anchor-anchor, a zero length, so
    // the length of the placed copies comes from the pointer alone.
    void start(int anchor, const std::vector<int>& targets, AbstractElementRef element = nullptr) {
        std::vector<TrackRef> lanes;
        for (int i : targets) lanes.push_back(lane(i));
        if (!element) element = solid(anchor, anchor);
        element->setTimes(anchor, anchor);
        placement()->addElement(element, lanes, false);
    }
};

struct Step {
    // The value -1 makes the test use a point 40 below the bottom of the view instead of a lane's
    // position.
    int lane; // -1: below every lane
    int time;
};
struct PlaceCase {
    const char* name;
    int anchor;
    std::vector<int> targets;
    std::vector<Step> path;
    bool dragging; // path as drags, finished by the release; else moves, finished by a press
    const char* expected;
};

TEST_F(ElementPlacementTest, CopiesGoFromTheAnchorToThePointerOverTheLaneRange) {
    // The range runs from the lowest to the highest of the targets and the pointer's lane: targets
    // 0 and 3 with the pointer on 5 fill 0-5, with the pointer on 1 they fill 0-3. A pointer
    // before the anchor swaps the ends, so 1000 and 500 give 500-1000. Below the lanes the last
    // lane reached still counts while the time follows on to 2500. Going back from lane 4 to 2
    // drops lanes 3 and 4 again. With anchor and pointer equal nothing is inserted, yet the
    // placement ends.
    const PlaceCase cases[] = {
        {"pointer below the targets", 1000, {0, 3}, {{5, 3000}}, false,
         "1000-3000 | 1000-3000 | 1000-3000 | 1000-3000 | 1000-3000 | 1000-3000"},
        {"pointer between the targets", 1000, {0, 3}, {{1, 500}}, false, "500-1000 | 500-1000 | 500-1000 | 500-1000 |  | "},
        {"pointer leaves the lanes", 1000, {2}, {{4, 2000}, {-1, 2500}}, false, " |  | 1000-2500 | 1000-2500 | 1000-2500 | "},
        {"back over the target only", 1000, {2}, {{4, 2000}, {2, 4000}}, false, " |  | 1000-4000 |  |  | "},
        {"dragged and released", 3000, {1}, {{1, 3500}, {0, 6000}}, true, "3000-6000 | 3000-6000 |  |  |  | "},
        {"anchor equals pointer", 1000, {1}, {{1, 1000}}, false, " |  |  |  |  | "},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.anchor, c.targets);
        // Kept outside the path loop because the finishing press or release has to happen at the
        // last point of the path.
        glm::vec2 p;
        for (const Step& s : c.path) {
            p = s.lane < 0 ? atY(view.y2 + 40.0f, s.time) : at(s.lane, s.time);
            if (c.dragging) dragTo(p); else move(p);
            EXPECT_TRUE(placement()->isActive());
        }
        if (c.dragging) {
            up(p);
        } else {
            // After moves the press is what finishes the placement; the release only completes the
            // click.
            down(p);
            up(p);
        }
        EXPECT_FALSE(placement()->isActive());
        EXPECT_EQ(show(), c.expected);
        // The cases share one show, so the lanes are emptied for the next one, whose expected
        // string assumes no earlier elements.
        for (const TrackRef& t : list->getTracks(false)) t->editElements().clear();
    }
}

// The copies take 2000-3000 in lanes 1 and 2. In lane 1 that cuts 0-5000 into 0-2000 and
// 3000-5000; in lane 2 it covers 2500-2800 completely, so that element disappears. Lane 0 lies
// outside the range and keeps its element unselected.
TEST_F(ElementPlacementTest, PlacedCopiesOverwriteAndAreSelectedWithTheFirstAsMain) {
    put(1, 0, 5000);
    put(2, 2500, 2800);
    put(0, 9000, 9500);
    start(2000, {1});
    move(at(2, 3000));
    EXPECT_EQ(list->getMainElementTrack(), lane(1)); // the lane filter names the first target
    down(at(2, 3000));
    EXPECT_EQ(show(), "9000-9500 | 0-2000 2000-3000 3000-5000 | 2000-3000 |  |  | ");
    EXPECT_EQ(spans(list->getSelectedElements()), "2000-3000 2000-3000");
    // Index 1, because the copy sits between the two remaining halves of the old element.
    EXPECT_EQ(list->getMainElement(), lane(1)->getElements()[1]);
    EXPECT_FALSE(lane(0)->getElements()[0]->isSelected());
    // Two copies become selected, but the selection is announced once for the whole placement.
    EXPECT_EQ(countEvents(int(EventCode::previewSelection)), 1);
    // The mark follows the copies only: lane 0 has an element ending at 9500, and that does not
    // count.
    EXPECT_EQ(endMark, 3000); // raised to the placed copies' end
}

// A click that comes before the first move must not use the placement up. It stays pending with
// nothing inserted, and the later move and press complete the same placement from its anchor,
// giving 1000-2000. This differs from the case where a move to the anchor's own time comes first:
// there the press ends it.
TEST_F(ElementPlacementTest, APressBeforeAnyMoveKeepsThePlacementPending) {
    start(1000, {0});
    down(at(0, 1000));
    up(at(0, 1000));
    EXPECT_TRUE(placement()->isPending());
    EXPECT_EQ(show(), " |  |  |  |  | ");
    move(at(0, 2000));
    down(at(0, 2000));
    EXPECT_EQ(show(), "1000-2000 |  |  |  |  | ");
}

TEST_F(ElementPlacementTest, EscapeCancelsAndPassesTheKeyOn) {
    put(0, 0, 4000);
    start(1000, {0});
    move(at(0, 3000));
    // The event is built here and given to the manager directly, so that its handled flag can be
    // read afterwards.
    KeyEvent esc = key(27);
    placement()->keyDown(esc);
    EXPECT_FALSE(esc.isHandled());
    EXPECT_FALSE(placement()->isActive());
    // With the placement cancelled this is an ordinary press. A placement still alive would have
    // cut 1000-3000 out of the element.
    down(at(0, 3000));
    EXPECT_EQ(show(), "0-4000 |  |  |  |  | ");
}

// One undo has to take back the copies in four lanes together with the split of 0-5000 in lane 1,
// and it must stop at the element put there beforehand. Targets 1 and 4 also show that the range
// fills the lanes between them across the group border.
TEST_F(ElementPlacementTest, EveryPlacementIsOneUndoStep) {
    put(1, 0, 5000);
    frame();
    const std::string before = show();
    start(2000, {1, 4});
    move(at(4, 3000));
    down(at(4, 3000));
    up(at(4, 3000));
    const std::string placed = show();
    EXPECT_EQ(placed, " | 0-2000 2000-3000 3000-5000 | 2000-3000 | 2000-3000 | 2000-3000 | ");
    undo();
    EXPECT_EQ(show(), before);
    redo();
    EXPECT_EQ(show(), placed);
    undo();
    EXPECT_EQ(show(), before);
}

// Twenty placements in a row go round the six lanes at times 1000 apart and 500 long, so none
// overwrites another and the count must reach 20. A filter added per placement would show in the
// count at the end.
TEST_F(ElementPlacementTest, TheLaneFilterIsRegisteredOnce) {
    EXPECT_EQ(placement()->getLaneFilterCount(), 1);
    for (int i = 0; i < 20; ++i) {
        start(i * 1000, {i % 6});
        move(at(i % 6, i * 1000 + 500));
        down(at(i % 6, i * 1000 + 500));
        up(at(i % 6, i * 1000 + 500));
    }
    EXPECT_EQ(placement()->getLaneFilterCount(), 1);
    EXPECT_EQ(list->getElementCount(), 20u);
    // Idle: the lanes pass through the filter unchanged.
    list->deselectAllElements();
    // The last placement, i = 19, targeted lane 1. A filter that still named its target would
    // report that lane instead of lane 5.
    list->selectElement(lane(5)->getElements().back());
    EXPECT_EQ(list->getMainElementTrack(), lane(5));
}

// Lanes of 0.5 m, 1 m and 0.5 m.
class ImageSpreadTest : public ElementGestureTest {
protected:
    // A lane's length in metres is its resolution divided by its LED density: 50 / 100 = 0.5 and
    // 100 / 100 = 1. Only group 1, lanes 1-3, gets these segments; lane 0 keeps its own.
    ImageSpreadTest() {
        makeShow({1, 3, 2});
        DeviceSegment base = DeviceConfig(136).getSegments().front();
        std::vector<DeviceSegment> segments(3, base);
        segments[0].resolution = segments[2].resolution = 50;
        segments[1].resolution = 100;
        for (DeviceSegment& s : segments) s.hardware.ledDensity = 100.0f;
        list->getGroups(false)[1]->setDeviceConfig(DeviceConfig(segments, 136));
        relayout();
    }
    std::shared_ptr<ImgElement> image() {
        auto img = std::make_shared<ImgElement>();
        img->setTemplate(false);
        return img;
    }
    std::shared_ptr<ElementPlacement> placement() const {
        return std::dynamic_pointer_cast<ElementPlacement>(composition->getManager(ManagerSlot::elementPlacement));
    }
};

TEST_F(ImageSpreadTest, EachLaneShowsItsShareOfThePicture) {
    const std::vector<TrackRef> lanes{lane(1), lane(2), lane(3)};
    const float expected[3][2] = {{0.0f, -3.0f}, {-0.5f, -0.5f}, {-3.0f, 0.0f}};
    for (int i = 0; i < 3; ++i) {
        auto img = image();
        ElementPlacement::spreadImageOverTracks(*img, lanes[size_t(i)], lanes, false);
        EXPECT_FLOAT_EQ(img->getOffsetTop(), expected[i][0]) << i;
        EXPECT_FLOAT_EQ(img->getOffsetBottom(), expected[i][1]) << i;
        EXPECT_DOUBLE_EQ(img->getRepeatV(), 1.0);
        EXPECT_FALSE(img->getLockSizing());
    }
}

TEST_F(ImageSpreadTest, ALibraryPictureSpreadsPerGroupAndShiftSpreadsOverTheWholeRange) {
    auto img = image();
    img->setTimes(1000, 1000);
    placement()->addElement(img, {lane(0)}, true);
    move(at(3, 2000));
    // Per group: lane 0 is a group of its own and keeps the whole picture; lanes 1-3 share it.
    auto copy = [&](int i) { return std::dynamic_pointer_cast<ImgElement>(placement()->editedElements()[size_t(i)]); };
    EXPECT_FLOAT_EQ(copy(0)->getOffsetTop(), 0.0f);
    EXPECT_FLOAT_EQ(copy(0)->getOffsetBottom(), 0.0f);
    EXPECT_FLOAT_EQ(copy(2)->getOffsetTop(), -0.5f);
    EXPECT_FLOAT_EQ(copy(3)->getOffsetTop(), -3.0f);
    EXPECT_FALSE(copy(2)->getLockSizing());
    // Shift: one picture over lanes 0-3 (lane 0 is 136 LEDs at its own density), sizes locked.
    keyPress(304, 8);
    const DeviceSegment& s0 = lane(0)->getDeviceSegment();
    // Lane 0's length is computed from its segment because its density is not set here. Below it
    // lie the 2 m of lanes 1-3, and above lane 1 lies this length, divided by that lane's 0.5 m.
    const double own0 = double(s0.resolution) / double(s0.hardware.ledDensity);
    EXPECT_FLOAT_EQ(copy(0)->getOffsetBottom(), float(-2.0 / own0));
    EXPECT_FLOAT_EQ(copy(1)->getOffsetTop(), float(-own0 / 0.5));
    EXPECT_TRUE(copy(1)->getLockSizing());
    down(at(3, 2000), 8);
    EXPECT_EQ(show(), "1000-2000 | 1000-2000 | 1000-2000 | 1000-2000 |  | ");
}

} // namespace
