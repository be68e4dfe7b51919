// Click selection and the rubber band, through the composition: each case is a press, a path
// and a release with their modifiers, and the lanes' selection that results.
#include <gtest/gtest.h>

#include "GestureTestSupport.h"
#include "UiGlTest.h"
#include "core/EventCodes.h"
#include "platform/KeyCodes.h"
#include "support/GlDrawEnvironment.h"

using namespace gm;
using namespace timelinetest;

namespace {


// Two groups of two lanes (rows 0-3), each lane 1000-2000 and 5000-7000; 10 px per 100 ms.
class SelectionTest : public GestureTest {
protected:
    // The gaps matter as much as the elements: 2000-5000 is free in all four lanes, and the tests
    // press there to reach empty lane space. Rows count through both groups, so rows 2 and 3
    // belong to group 1.
    SelectionTest() {
        timelineZoom = 0.1f;
        visibleEndTime = 10000;
        makeShow(2, 2, {{1000, 2000}, {5000, 7000}});
    }
    // Press and release at the same point with the same modifiers, with no drag between them, so
    // no band is pulled open.
    void click(int ms, int row, unsigned mods = 0) {
        down(xAt(ms), laneY(row), mods);
        up(xAt(ms), laneY(row), mods);
    }
    // Drags by way of the midpoint, so the band is updated twice before the release. The heights
    // are pixel positions; callers convert rows with laneY().
    void band(int fromMs, float fromY, int toMs, float toY, unsigned mods = 0) {
        down(xAt(fromMs), fromY, mods);
        dragTo(xAt((fromMs + toMs) / 2), (fromY + toY) / 2, mods);
        dragTo(xAt(toMs), toY, mods);
        up(xAt(toMs), toY, mods);
    }
};

struct Click {
    int ms, row;
    unsigned mods;
};

struct ClickCase {
    const char* what;
    std::vector<Click> clicks;
    // One line per row, as lanes() prints it: a star marks a selected element and an exclamation
    // mark the main one.
    const char* lanes;
};

} // namespace

TEST_F(SelectionTest, ClicksSelectAddRemoveAndSelectBlocks) {
    // For a Shift+click the block spans the rows and times of the origin and the clicked element:
    // from 5000-7000 in row 1 to 1000-2000 in row 3 it covers 1000-7000 in rows 1-3, and the
    // clicked element becomes the main one. On empty space the click time closes the block:
    // 1000-4000 over rows 0-1 leaves out the elements starting at 5000, and the origin stays the
    // main element.
    const ClickCase cases[] = {
        {"a click selects one element as the main one",
         {{1500, 0, 0}},
         "0: 1000-2000*! 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"a second click replaces the selection",
         {{1500, 0, 0}, {6000, 2, 0}},
         "0: 1000-2000 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000*!\n3: 1000-2000 5000-7000\n"},
        {"Ctrl+click adds and becomes the main element",
         {{1500, 0, 0}, {6000, 1, platform::Mod::Cmd}},
         "0: 1000-2000* 5000-7000\n1: 1000-2000 5000-7000*!\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"Ctrl+click on a selected element removes it and the main element moves to the nearest",
         {{1500, 0, 0}, {6000, 1, platform::Mod::Cmd}, {6000, 1, platform::Mod::Cmd}},
         "0: 1000-2000*! 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"Ctrl+click on the only selected element leaves nothing selected and no main element",
         {{1500, 0, 0}, {1500, 0, platform::Mod::Cmd}},
         "0: 1000-2000 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"Shift+click selects the block between the origin and the click",
         {{6000, 1, 0}, {1500, 3, platform::Mod::Shift}},
         "0: 1000-2000 5000-7000\n1: 1000-2000* 5000-7000*\n2: 1000-2000* 5000-7000*\n3: 1000-2000*! 5000-7000*\n"},
        {"Shift+click on empty space selects the block too, ends exclusive",
         {{1500, 0, 0}, {4000, 1, platform::Mod::Shift}},
         "0: 1000-2000*! 5000-7000\n1: 1000-2000* 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"a click on empty lane space starts a band and so deselects",
         {{1500, 0, 0}, {3500, 2, 0}},
         "0: 1000-2000 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The selection would otherwise carry over and serve as the origin or the starting set of
        // the next case.
        list->deselectAllElements();
        drainEvents();
        for (const Click& k : c.clicks) click(k.ms, k.row, k.mods);
        EXPECT_EQ(lanes(), c.lanes);
    }
}

// At 3500 row 2 is empty, so the press hits the lane and not an element. Row 2 is the first lane
// of group 1, which becomes the active and the only selected one of the two groups.
TEST_F(SelectionTest, AClickOnEmptySpaceActivatesTheGroupUnderIt) {
    click(3500, 2);
    EXPECT_EQ(list->getActiveGroupIndex(), 1);
    EXPECT_TRUE(list->getGroup(1)->isSelected());
    EXPECT_FALSE(list->getGroup(0)->isSelected());
}

TEST_F(SelectionTest, AnUnselectedElementIsSelectedOnThePressAndASelectedOneOnTheRelease) {
    click(1500, 0);
    click(6000, 1, platform::Mod::Cmd);
    // Discards the events of the two clicks, so the count below covers the next press alone.
    drainEvents();
    // Pressing one of two selected elements keeps both until the release.
    down(xAt(1500), laneY(0));
    // The press is announced even though the number of selected elements has not changed.
    EXPECT_EQ(countEvents(EventCode::previewSelection), 1);
    EXPECT_EQ(list->getSelectedElements().size(), 2u);
    up(xAt(1500), laneY(0));
    // Only the release, with no drag before it, reduces the selection to the element that was
    // pressed.
    EXPECT_EQ(list->getSelectedElements().size(), 1u);
    // A press on an unselected element selects it at once.
    down(xAt(6000), laneY(3));
    EXPECT_TRUE(lane(3)->getElements()[1]->isSelected());
    EXPECT_EQ(list->getSelectedElements().size(), 1u);
    up(xAt(6000), laneY(3));
}

// The compared strings contain the main mark as well. The second click moves it from row 0 to row
// 2, so the first undo has to bring back the main element along with the selection.
TEST_F(SelectionTest, EveryClickSelectionIsOneUndoStep) {
    const std::string before = lanes();
    click(1500, 0);
    const std::string first = lanes();
    click(6000, 2, platform::Mod::Cmd);
    const std::string second = lanes();
    undo();
    EXPECT_EQ(lanes(), first);
    undo();
    EXPECT_EQ(lanes(), before);
    redo();
    redo();
    EXPECT_EQ(lanes(), second);
}

struct BandCase {
    const char* what;
    std::vector<Click> before; // clicks that make the selection of the press
    int fromMs, fromRow, toMs, toRow;
    // Held during the band only; the clicks in before carry modifiers of their own.
    unsigned mods;
    const char* lanes;
};

TEST_F(SelectionTest, TheRubberBandSelectsWhatItMeetsAddsWithShiftAndTogglesWithCtrl) {
    // From 3000 to 5500 the band meets the elements starting at 5000, in rows 0-2. With Ctrl, row
    // 0's was selected at the press and goes off, rows 1 and 2 go on, and row 3 lies outside and
    // stays as it was. The main element is the topmost one the band has selected. Touching is
    // enough: a band from 3000 back to 2000 meets an element ending at 2000, unlike the
    // Shift+click block with its exclusive ends. Alt is needed at 1500 because a plain press there
    // would select the element.
    const BandCase cases[] = {
        {"a plain band replaces the selection", {{1500, 3, 0}}, 3000, 0, 5500, 2, 0,
         "0: 1000-2000 5000-7000*!\n1: 1000-2000 5000-7000*\n2: 1000-2000 5000-7000*\n3: 1000-2000 5000-7000\n"},
        {"Shift adds to the selection of the press", {{1500, 3, 0}}, 3000, 0, 5500, 2, platform::Mod::Shift,
         "0: 1000-2000 5000-7000*!\n1: 1000-2000 5000-7000*\n2: 1000-2000 5000-7000*\n3: 1000-2000* 5000-7000\n"},
        {"Ctrl inverts the selection of the press inside the band", {{6000, 0, 0}, {1500, 3, platform::Mod::Cmd}}, 3000, 0, 5500,
         2, platform::Mod::Cmd, "0: 1000-2000 5000-7000\n1: 1000-2000 5000-7000*!\n2: 1000-2000 5000-7000*\n3: 1000-2000* 5000-7000\n"},
        {"an element only touched at its edge is met", {}, 3000, 1, 2000, 1, 0,
         "0: 1000-2000 5000-7000\n1: 1000-2000*! 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"Alt starts a band on an element", {}, 1500, 0, 1800, 0, platform::Mod::Alt,
         "0: 1000-2000*! 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"a band over nothing leaves nothing selected", {{1500, 3, 0}}, 3000, 0, 4000, 3, 0,
         "0: 1000-2000 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(c.what);
        list->deselectAllElements();
        for (const Click& k : c.before) click(k.ms, k.row, k.mods);
        drainEvents();
        band(c.fromMs, laneY(c.fromRow), c.toMs, laneY(c.toRow), c.mods);
        EXPECT_EQ(lanes(), c.lanes);
        EXPECT_FALSE(area()->isActive());
    }
}

// The band works from the selection at the press, here row 3's 1000-2000, and not from its own
// last result. It meets four elements at 9000 in row 3 and two after shrinking to row 1. Shift
// adds the remembered one, making three, and letting go returns to two.
TEST_F(SelectionTest, TheBandIsRebuiltAsItShrinksAndAsShiftOrCtrlChange) {
    click(1500, 3);
    down(xAt(3000), laneY(0));
    dragTo(xAt(9000), laneY(3));
    EXPECT_EQ(list->getSelectedElements().size(), 4u);
    dragTo(xAt(5500), laneY(1));
    EXPECT_EQ(list->getSelectedElements().size(), 2u) << "shrinking deselects";
    // No pointer move follows: the changed modifiers alone must rebuild the selection, whatever
    // the key code is.
    keyDown(platform::Key::Unknown, platform::Mod::Shift);
    EXPECT_EQ(list->getSelectedElements().size(), 3u) << "Shift adds the selection of the press at once";
    keyDown(platform::Key::Escape, platform::Mod::Shift);
    EXPECT_TRUE(area()->isActive()) << "Escape is taken and ends nothing";
    keyUp(platform::Key::Unknown, 0);
    EXPECT_EQ(list->getSelectedElements().size(), 2u);
    up(xAt(5500), laneY(1));
    EXPECT_FALSE(area()->isActive());
}

// The first band stays in the gap 2000-5000 with nothing selected before it, so the selection does
// not change and the history must stay silent. The second selects four elements, and one undo
// takes all of them back.
TEST_F(SelectionTest, ABandIsOneUndoStepAndAnEmptyBandPostsNoStep) {
    const std::string before = lanes();
    // Earlier history events would spoil the count of zero.
    drainEvents();
    band(3000, laneY(0), 4000, laneY(3));
    EXPECT_EQ(countEvents(EventCode::historyChanged), 0);
    band(3000, laneY(0), 5500, laneY(3));
    const std::string after = lanes();
    undo();
    EXPECT_EQ(lanes(), before);
    redo();
    EXPECT_EQ(lanes(), after);
}

// Adds drawing to the selection fixture. GoogleTest calls SetUp() after the constructor has built
// the show and before the test body, so the backend is chosen by the time the body creates its
// screen.
class SelectionGlTest : public SelectionTest {
protected:
    void SetUp() override { lwtest::useInstalledGlDrawBackend(); }
    void TearDown() override { lwtest::unwindDrawStack(); }
};

// The band is 250 px wide, 2500 ms at 0.1 px per ms, and reaches from 290 to 380 in height. Both
// heights are plain pixels so that the probes can be too: y 330 lies inside, y 290 on the top
// edge, and x 600 to the right of the band. The fill is 0.3 of the outline colour: 122 gives about
// 36 and 203 about 61.
TEST_F(SelectionGlTest, TheBandIsDrawnFilledAndOutlinedInBlue) {
    lwtest::Screen screen(1000, 500);
    down(xAt(3000), 290);
    dragTo(xAt(5500), 380);
    const platform::Surface8u shot = screen.frame([&] { composition->drawOverlay(); });
    // Inside: the blue at 0.3 over black; on the edge: the blue itself; outside: black.
    EXPECT_TRUE(lwtest::pixelNear(shot, 400, 330, {0, 36, 61, 255}, 3));
    EXPECT_TRUE(lwtest::pixelNear(shot, 400, 290, {0, 122, 203, 255}, 3));
    EXPECT_TRUE(lwtest::pixelNear(shot, 600, 330, {0, 0, 0, 255}, 1));
    up(xAt(5500), 380);
    // Drawn again after the release, when the place that was filled before must be black.
    const platform::Surface8u after = screen.frame([&] { composition->drawOverlay(); });
    EXPECT_TRUE(lwtest::pixelNear(after, 400, 330, {0, 0, 0, 255}, 1));
}
