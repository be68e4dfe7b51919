// Carrying a library tile onto the lanes: the release picks the lanes under the pointer, the
// element placement then stretches the new element to the finishing click, and the whole drop
// is one undo step.
#include <gtest/gtest.h>

#include <functional>

#include "ElementGestureSupport.h"
#include "UiGlTest.h"
#include "core/Actions.h"
#include "core/GeometryUtils.h"
#include "effects/ZoSolidThumbnail.h"
#include "support/GlDrawEnvironment.h"
#include "timeline/ElementFromLib.h"
#include "timeline/ElementPlacement.h"

using namespace gm;
using namespace timelinetest;

namespace {

// Carries a library tile over the composition and checks where it lands. Grabbing the tile makes
// the library manager active; each drag step updates the target lanes and the drop time, and the
// release hands both over to the placement manager, which stays pending until a click sets the
// end. carry() covers the part up to the release and finish() the closing click, so finish() makes
// sense only after a release that found lanes. The lanes are then read back as text, one part per
// lane.
class ElementFromLibTest : public ElementGestureTest {
protected:
    ElementFromLibTest() {
        timelineZoom = 0.1f; // 6 px of snapping = 60 ms
        makeShow({2, 1});    // lanes 0 1 | 2
        tile = std::make_shared<ZoSolidThumbnail>(nullptr);
    }
    std::shared_ptr<ElementFromLib> fromLib() const {
        return std::dynamic_pointer_cast<ElementFromLib>(composition->getManager(ManagerSlot::elementFromLib));
    }
    std::shared_ptr<ElementPlacement> placement() const {
        return std::dynamic_pointer_cast<ElementPlacement>(composition->getManager(ManagerSlot::elementPlacement));
    }
    // The line where lanes 0 and 1 of the first group meet. It is read from the layout on each
    // call, so it follows the lanes when they move.
    float borderY() const { return lane(0)->getRect().y2; }
    float groupTop() const { return list->getGroups(false).front()->getBounds().y1; }
    // A press on the tile, then the drag over the composition to the release point.
    void carry(glm::vec2 release) {
        libraryTileGrabbedAction.invoke(tile);
        // A step 30 px, or 300 ms, to the left of the release: the drop time has to come from the
        // last position and not from where the drag came in.
        dragTo({release.x - 30.0f, release.y});
        dragTo(release);
        up(release);
    }
    // The pointer moves to the end time on the release's height, then clicks.
    void finish(float y, int end) {
        // The move comes first so that the placement stretches to the end time before the click
        // fixes it.
        move(atY(y, end));
        down(atY(y, end));
        up(atY(y, end));
    }

    ThumbnailRef tile;
};

struct DropCase {
    const char* name;
    // A function, so that the height is taken from the layout after the lanes are cleared and a
    // frame has run.
    std::function<float()> y;
    bool outside; // right of the lanes, over the library
    const char* expected;
};

// The height of the release decides. Near the border between two lanes of one group both are
// taken, near the top of a group none, and in the middle of a lane that lane alone.
TEST_F(ElementFromLibTest, TheReleasePicksTheLanesAndTheClickSizesTheElement) {
    ASSERT_FLOAT_EQ(lane(0)->getRect().y2, lane(1)->getRect().y1) << "lanes of a group touch";
    const float laneTwoTop = lane(2)->getRect().y1;
    const DropCase cases[] = {
        {"over the library, right of the lanes", [&] { return borderY(); }, true, " |  | "},
        {"below every lane", [&] { return lane(2)->getRect().y2 + 20.0f; }, false, " |  | "},
        {"2 px above the border of a group's two lanes", [&] { return borderY() - 2.0f; }, false,
         "2000-3500 | 2000-3500 | "},
        {"2 px below the border of a group's two lanes", [&] { return borderY() + 2.0f; }, false,
         "2000-3500 | 2000-3500 | "},
        {"2 px below a group's top", [&] { return groupTop() + 2.0f; }, false, " |  | "},
        {"2 px above the second group's top", [&] { return laneTwoTop - 2.0f; }, false, " |  | "},
        {"the middle of a lane", [&] { return laneTwoTop + (lane(2)->getRect().getHeight()) / 2; }, false,
         " |  | 2000-3500"},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const TrackRef& t : list->getTracks(false)) t->editElements().clear();
        // The end mark is reset together with the lanes, so that no case starts with what the one
        // before left behind.
        endMark = 0;
        frame();
        const float y = c.y();
        // Outside means 10 px right of the view, at a height where a release inside it would hit
        // two lanes.
        const glm::vec2 release = c.outside ? glm::vec2(view.x2 + 10.0f, y) : atY(y, 2000);
        carry(release);
        EXPECT_FALSE(fromLib()->isActive());
        EXPECT_FALSE(fromLib()->getTile()) << "the tile is released";
        // An empty expected show means that the release found no lanes, and then no placement may
        // be pending either.
        const bool dropped = std::string(c.expected) != " |  | ";
        EXPECT_EQ(placement()->isPending(), dropped);
        if (dropped) {
            EXPECT_EQ(fromLib()->getDropTime(), 2000);
            finish(y, 3500);
            EXPECT_FALSE(placement()->isActive());
        }
        EXPECT_EQ(show(), c.expected);
        for (const TrackRef& t : list->getTracks(false))
            for (const AbstractElementRef& e : t->getElements()) EXPECT_TRUE(e->isType(solidElement));
    }
}

// 6 px are 60 ms at this zoom, and the limit itself still snaps: 4060 and 3940 both become 4000,
// while 4070 is 7 px away and stays.
TEST_F(ElementFromLibTest, TheDropTimeSnapsToThePlayCursorWithinSixPixels) {
    timeCursor = 4000;
    const float y = lane(2)->getRect().y1 + 10.0f;
    struct SnapCase {
        int pointer, expectedStart;
    };
    for (const SnapCase& c : {SnapCase{4060, 4000}, SnapCase{3940, 4000}, SnapCase{4070, 4070}}) {
        SCOPED_TRACE(c.pointer);
        lane(2)->editElements().clear();
        endMark = 0;
        frame();
        carry(atY(y, c.pointer));
        // Read before the finishing click: the start is settled by the release.
        EXPECT_EQ(fromLib()->getDropTime(), c.expectedStart);
        finish(y, 6000);
        EXPECT_EQ(spans(lane(2)->getElements()), std::to_string(c.expectedStart) + "-6000");
    }
}

// The filters normally describe the selected element. During the carry they give the drop time and
// a length of 0, and the selection is back in effect after the release.
TEST_F(ElementFromLibTest, WhileCarriedTheFiltersReadTheDropTimeAndNoLength) {
    put(0, 1000, 3000);
    list->selectElement(lane(0)->getElements().front());
    EXPECT_EQ(list->getFilteredStartTime(), 1000);
    EXPECT_EQ(list->getFilteredDuration(), 2000);
    libraryTileGrabbedAction.invoke(tile);
    EXPECT_TRUE(fromLib()->isActive());
    EXPECT_EQ(list->getFilteredStartTime(), 0) << "no drag step yet";
    EXPECT_EQ(list->getFilteredDuration(), 0);
    dragTo(atY(borderY() + 10.0f, 2500));
    EXPECT_EQ(list->getFilteredStartTime(), 2500);
    EXPECT_EQ(list->getFilteredDuration(), 0);
    // 5 px left of the area would be -50 ms, which is held at 0.
    dragTo({rect.x1 - 5.0f, borderY() + 10.0f});
    EXPECT_EQ(list->getFilteredStartTime(), 0) << "a time left of the show start reads 0";
    up({rect.x1 - 5.0f, borderY() + 10.0f});
    EXPECT_FALSE(fromLib()->isActive());
    EXPECT_EQ(list->getFilteredStartTime(), 1000);
    EXPECT_EQ(list->getFilteredDuration(), 2000);
}

TEST_F(ElementFromLibTest, EscapeWhileCarryingChangesNothing) {
    put(1, 5000, 6000);
    frame();
    const std::string before = show();
    const int steps = history.getUndoCount();
    libraryTileGrabbedAction.invoke(tile);
    dragTo(atY(borderY() + 10.0f, 2000));
    platform::KeyEvent escape = key(27);
    composition->keyDown(escape);
    EXPECT_FALSE(escape.isHandled()) << "Escape passes on to the keyboard shortcuts";
    EXPECT_TRUE(fromLib()->isActive());
    // 10 px below the border is far enough from it for lane 1 alone; at 2 px both lanes would be
    // targets.
    EXPECT_EQ(fromLib()->getTargetTracks().size(), 1u);
    EXPECT_EQ(show(), before);
    EXPECT_EQ(history.getUndoCount(), steps);
    // The carry goes on: the release still drops.
    up(atY(borderY() + 10.0f, 2000));
    EXPECT_TRUE(placement()->isPending());
    finish(borderY() + 10.0f, 2500);
    EXPECT_EQ(show(), " | 2000-2500 5000-6000 | ");
}

// The release leaves the lanes and the history untouched. The finishing click then cuts the old
// elements from 3000 back to 2000 and adds the new ones on both lanes, and one undo takes back all
// of it.
TEST_F(ElementFromLibTest, TheDropAndItsPlacementAreOneUndoStep) {
    put(0, 1000, 3000);
    put(1, 1000, 3000);
    frame();
    const std::string before = show();
    const int steps = history.getUndoCount();
    carry(atY(borderY() - 2.0f, 2000));
    EXPECT_EQ(history.getUndoCount(), steps) << "the release alone changes no lane";
    finish(borderY() - 2.0f, 4000);
    const std::string after = show();
    EXPECT_EQ(after, "1000-2000 2000-4000 | 1000-2000 2000-4000 | ");
    EXPECT_EQ(history.getUndoCount(), steps + 1);
    undo();
    EXPECT_EQ(show(), before);
    redo();
    EXPECT_EQ(show(), after);
    for (const TrackRef& t : {lane(0), lane(1)}) EXPECT_TRUE(t->getElements().back()->isType(solidElement));
}

class ElementFromLibGlTest : public ElementFromLibTest {
protected:
    // Runs after the fixture's constructor, so the lanes already exist, and before the test draws
    // anything.
    void SetUp() override { lwtest::useInstalledGlDrawBackend(); }
    // Runs also when an assertion has ended the test body early, so the draw state does not carry
    // over into the next test.
    void TearDown() override { lwtest::unwindDrawStack(); }
};

TEST_F(ElementFromLibGlTest, TheTargetLanesAreOutlinedInWhite) {
    lwtest::Screen screen(1000, 700);
    libraryTileGrabbedAction.invoke(tile);
    // 2 px above the border, so lanes 0 and 1 are both targets and share one outline, the union of
    // their rectangles.
    dragTo(atY(borderY() - 2.0f, 3000));
    const Rectf outline = utils::unionRect(lane(0)->getRect(), lane(1)->getRect());
    platform::Surface8u shot = screen.frame([&] { composition->drawOverlay(); });
    // A one-pixel line on a boundary covers the row or column on either side of it.
    auto lineAt = [&](int x, int y, bool horizontal) {
        // The tolerance of 8 accepts 69 to 85 in a colour channel, far from the black of the
        // background.
        const lwtest::Rgba want{77, 77, 77, 255};
        return horizontal ? lwtest::pixelNear(shot, x, y - 1, want, 8) || lwtest::pixelNear(shot, x, y, want, 8)
                          : lwtest::pixelNear(shot, x - 1, y, want, 8) || lwtest::pixelNear(shot, x, y, want, 8);
    };
    // Half of the visible part: the lanes may reach past the right side of the view, where nothing
    // of the outline can be probed.
    const int midX = int((outline.x1 + std::min(outline.x2, view.x2)) / 2);
    const int midY = int((outline.y1 + outline.y2) / 2);
    EXPECT_TRUE(lineAt(midX, int(outline.y1), true)) << "top";
    EXPECT_TRUE(lineAt(midX, int(outline.y2), true)) << "bottom";
    EXPECT_TRUE(lineAt(int(std::min(outline.x2, view.x2)), midY, false)) << "right, clipped to the view";
    EXPECT_TRUE(lwtest::pixelNear(shot, midX, midY, {0, 0, 0, 255}, 1)) << "not filled";
    // Lane 2 is not a target, so a point 10 px below its top stays black.
    EXPECT_TRUE(lwtest::pixelNear(shot, midX, int(lane(2)->getRect().y1) + 10, {0, 0, 0, 255}, 1));
    // A release below the view finds no lanes, so the carry ends without a drop and the next
    // overlay has no outline to draw.
    up(atY(view.y2 + 40.0f, 3000));
    shot = screen.frame([&] { composition->drawOverlay(); });
    EXPECT_TRUE(lwtest::pixelNear(shot, midX, int(outline.y2), {0, 0, 0, 255}, 1)) << "gone after the release";
}

} // namespace
