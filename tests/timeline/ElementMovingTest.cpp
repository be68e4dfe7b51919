// Dragging elements with the mouse across lanes and in time, the clipboard, and the arrow keys,
// through the composition: each gesture as its modifiers, its start, its path and its release,
// and the lanes that result; each gesture is one undo step that undoes and redoes exactly.
#include <gtest/gtest.h>

#include "GestureTestSupport.h"
#include "UiGlTest.h"
#include "core/EventCodes.h"
#include "core/Focusable.h"
#include "platform/KeyCodes.h"
#include "support/GlDrawEnvironment.h"

using namespace gm;
using namespace timelinetest;

namespace {

constexpr unsigned shiftKey = platform::Mod::Shift;
// The case names below say Ctrl for this modifier.
constexpr unsigned cmdKey = platform::Mod::Cmd;
constexpr unsigned altKey = platform::Mod::Alt;

// Two groups of two lanes (rows 0-3), each lane 1000-2000 and 5000-7000; 10 px per 100 ms.
class MovingTest : public GestureTest {
protected:
    MovingTest() {
        timelineZoom = 0.1f;
        visibleEndTime = 10000;
        makeShow(2, 2, {{1000, 2000}, {5000, 7000}});
        // The end mark is itself a snap time, so it is put far beyond the last element end at
        // 7000, away from the times the gestures use.
        endMark = 20000;
        // The history starts over from the filled show, so an undo in a test cannot reach back
        // into its construction.
        history.reset();
    }
    // Press and release fall on the same point, so this selects without dragging. With Ctrl it
    // adds to the selection.
    void click(int ms, int row, unsigned mods = 0) {
        down(xAt(ms), laneY(row), mods);
        up(xAt(ms), laneY(row), mods);
    }
    // One undo step back to before, and redo forward to after, exactly.
    void expectOneUndoStep(const std::string& before, const std::string& after) {
        undo();
        EXPECT_EQ(times(), before) << "undo";
        redo();
        EXPECT_EQ(times(), after) << "redo";
    }
};

// A fresh show for one case of a table.
class MovingRig : public MovingTest {
public:
    // TestBody is pure virtual in the gtest base class. The empty body makes the fixture a
    // concrete class that a test can create as a local object, and the using lines open its
    // protected helpers to that test.
    void TestBody() override {}
    using MovingTest::click;
    using MovingTest::down;
    using MovingTest::dragTo;
    using MovingTest::expectOneUndoStep;
    using MovingTest::keyDown;
    using MovingTest::keyUp;
    using MovingTest::keys;
    using MovingTest::lanes;
    using MovingTest::laneY;
    using MovingTest::moving;
    using MovingTest::times;
    using MovingTest::up;
    using MovingTest::xAt;
};

// The time is turned into an x position by the test, while y is already in pixels so that a path
// can leave the lanes.
struct Point {
    int ms;
    float y;
};

// The expected lanes have one line per row, in which * follows a selected element and ! the main
// one.
struct MoveCase {
    const char* what;
    std::vector<std::pair<int, int>> select; // (ms, row) clicked, the first plain, the rest with Ctrl
    unsigned mods;
    int grabMs, grabRow;
    std::vector<Point> path;
    bool waited; // past the 0.3 s of the dead zone
    const char* lanes;
};

} // namespace

TEST_F(MovingTest, DragsMoveCopyAndLockTheirElementsAcrossLanes) {
    auto lanePoint = [this](int ms, int row) { return Point{ms, laneY(row)}; };
    // The time moves by pointer minus grab point. Dragging from 1500 to 3500 adds 2000, so
    // 1000-2000 lands at 3000-4000. Dropped at 200 it would lie at -300 to 700 and is cut to
    // 0-700. At 6000 it becomes 5500-6500 and leaves 5000-5500 and 6500-7000 of the element
    // beneath. In the case with two rows, both go down by two: row 0 reaches row 2, but row 2
    // would need a row 4 and is lost, and what remains carries no main mark.
    const MoveCase cases[] = {
        {"a plain drag moves to the lane and time under the pointer", {{1500, 0}}, 0, 1500, 0,
         {lanePoint(2500, 1), lanePoint(3500, 1)}, true,
         "0: 5000-7000\n1: 1000-2000 3000-4000*! 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"within 10 px and 0.3 s the time stays while the row follows", {{1500, 0}}, 0, 1500, 0,
         {Point{1560, laneY(0) + 5.0f}}, false,
         "0: 1000-2000*! 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"Shift keeps the grab time", {{1500, 0}}, shiftKey, 1500, 0, {lanePoint(2500, 2), lanePoint(3500, 2)}, true,
         "0: 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000*! 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"Ctrl copies: the source stays, deselected", {{1500, 0}}, cmdKey, 1500, 0, {lanePoint(3500, 0)}, true,
         "0: 1000-2000 3000-4000*! 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"dropped partly before 0 it starts at 0 and is shorter", {{1500, 0}}, 0, 1500, 0, {lanePoint(200, 0)}, true,
         "0: 0-700*! 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"dropped inside another element it splits it", {{1500, 0}}, 0, 1500, 0, {lanePoint(6000, 0)}, true,
         "0: 5000-5500 5500-6500*! 6500-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"rows keep their distance; a row beyond the last lane leaves the show", {{1500, 0}, {1500, 2}}, 0, 1500, 0,
         {lanePoint(1500, 2)}, true,
         "0: 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000* 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"far above the view the rows float and a drop places nothing", {{1500, 0}}, 0, 1500, 0,
         {Point{1500, -40.0f}}, true,
         "0: 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own rig, whose constructor also sets the global zoom and end mark
        // again, so nothing carries over from the case before.
        MovingRig r;
        for (size_t i = 0; i < c.select.size(); ++i) r.click(c.select[i].first, c.select[i].second, i ? cmdKey : 0);
        // Taken after the selecting clicks, so that the undo is measured against the state just
        // before the drag.
        const std::string before = r.times();
        r.down(r.xAt(c.grabMs), r.laneY(c.grabRow), c.mods);
        // The dead zone depends on the test clock. Without this second the drag would keep its
        // time as long as the pointer stays within 10 px.
        if (c.waited) clockNow += 1.0;
        for (const Point& p : c.path) r.dragTo(r.xAt(p.ms), p.y, c.mods);
        EXPECT_TRUE(r.moving()->isActive());
        const Point last = c.path.back();
        // The release comes at the last point of the path, so it ends the drag without a further
        // move.
        r.up(r.xAt(last.ms), last.y, c.mods);
        EXPECT_FALSE(r.moving()->isActive());
        EXPECT_EQ(r.lanes(), c.lanes);
        r.expectOneUndoStep(before, r.times());
    }
}

TEST_F(MovingTest, EscapeReturnsADragAndDiscardsACopy) {
    click(1500, 0);
    const std::string before = lanes();
    // Both passes use the same show, so the plain drag has to be fully taken back before the
    // copying drag starts from it.
    for (unsigned mods : {0u, cmdKey}) {
        SCOPED_TRACE(mods);
        down(xAt(1500), laneY(0), mods);
        clockNow += 1.0;
        dragTo(xAt(2500), laneY(1), mods);
        dragTo(xAt(3500), laneY(2), mods);
        // Escape comes while the button is still down. The release that follows must find no drag
        // to finish and place nothing.
        keyDown(platform::Key::Escape, mods);
        EXPECT_FALSE(moving()->isActive());
        up(xAt(3500), laneY(2), mods);
        EXPECT_EQ(lanes(), before);
    }
}

TEST_F(MovingTest, WhileDraggingTheTrackListReportsTheDraggedStartAndDuration) {
    click(5500, 1);
    down(xAt(5500), laneY(1));
    clockNow += 1.0;
    dragTo(xAt(6000), laneY(1));
    dragTo(xAt(6500), laneY(1));
    // The pointer moved from 5500 to 6500, so the dragged start is 5000 + 1000 = 6000. The list
    // reports this position although the element still holds its old times.
    EXPECT_EQ(list->getFilteredStartTime(), 6000);
    EXPECT_EQ(list->getFilteredDuration(), 2000);
    ASSERT_TRUE(list->getMainElement());
    EXPECT_EQ(list->getMainElement()->getStartTime(), 5000) << "the dragged element, not yet moved";
    up(xAt(6500), laneY(1));
    // After the drop the same value comes from the element itself, so the reported start does not
    // jump at the release.
    EXPECT_EQ(list->getFilteredStartTime(), 6000);
}

TEST_F(MovingTest, CopyAndPasteFollowThePointerUntilAClickDropsThem) {
    click(1500, 0);
    keyDown('c', cmdKey);
    keyUp('c', cmdKey);
    const std::string before = times();
    // Pointer away from the copied element: its centre comes under the pointer.
    move(xAt(3500), laneY(1));
    // The paste starts a move with no button held. The copy follows plain mouse moves until a
    // click places it.
    keyDown('v', cmdKey);
    keyUp('v', cmdKey);
    EXPECT_TRUE(moving()->isActive());
    EXPECT_TRUE(list->getSelectedElements().empty()) << "a paste deselects";
    move(xAt(8500), laneY(2));
    // The copy is 1000 ms long and centred on the pointer, so a click at 8500 gives 8000-9000.
    down(xAt(8500), laneY(2));
    up(xAt(8500), laneY(2));
    EXPECT_EQ(lanes(), "0: 1000-2000 5000-7000\n1: 1000-2000 5000-7000\n"
                       "2: 1000-2000 5000-7000 8000-9000*!\n3: 1000-2000 5000-7000\n");
    expectOneUndoStep(before, times());
    // Pointer on the copied element's place: the copy lands exactly over its source; the
    // clipboard can be pasted again.
    move(xAt(1200), laneY(0));
    // Centred on 1200 the copy would lie at 700-1700. Because the pointer is over the source's own
    // place, it keeps 1000-2000 instead, and the lane ends up with one element there, not two.
    keyDown('v', cmdKey);
    down(xAt(1200), laneY(0));
    up(xAt(1200), laneY(0));
    EXPECT_EQ(spans(lane(0)->getElements()), "1000-2000 5000-7000");
    EXPECT_TRUE(lane(0)->getElements()[0]->isMain());
}

TEST_F(MovingTest, CutRemovesAndPastesLaterAsItsOwnStep) {
    click(5500, 3);
    const std::string before = times();
    keyDown('x', cmdKey);
    keyUp('x', cmdKey);
    EXPECT_EQ(spans(lane(3)->getElements()), "1000-2000");
    const std::string cut = times();
    // The cut is undone and redone at once, which shows that it is a step of its own before any
    // paste. The element is gone again when the paste below begins.
    expectOneUndoStep(before, cut);
    // From the Edit menu's code: the paste follows the pointer, Escape discards it.
    move(xAt(8000), laneY(0));
    // The event is only queued here, and the frame delivers it. That is why frame() must run
    // before the move is checked.
    postEvent(EventCode::pasteElements);
    frame();
    EXPECT_TRUE(moving()->isActive());
    keyDown(platform::Key::Escape);
    EXPECT_FALSE(moving()->isActive());
    // The discarded paste leaves the lanes as the cut left them. The element does not return to
    // its old place.
    EXPECT_EQ(times(), cut);
}

TEST_F(MovingTest, DuplicateReplacesTheClipboardAndCopyOfNothingEmptiesIt) {
    click(1500, 1);
    keyDown('d', cmdKey);
    EXPECT_TRUE(moving()->isActive());
    // The clipboard keeps an entry for lanes without a copied element too, so its size tells the
    // number of lanes, not of elements.
    EXPECT_EQ(moving()->getClipboard().size(), 4u) << "one entry per lane of the view";
    keyDown(platform::Key::Escape);
    list->deselectAllElements();
    // Copying with nothing selected replaces the earlier content with an empty clipboard, so the
    // paste that follows has nothing to move and must not start.
    postEvent(EventCode::copyElements);
    frame();
    EXPECT_TRUE(moving()->getClipboard().empty());
    keyDown('v', cmdKey);
    EXPECT_FALSE(moving()->isActive());
}

class MovingGlTest : public MovingTest {
protected:
    void SetUp() override { lwtest::useInstalledGlDrawBackend(); }
    void TearDown() override { lwtest::unwindDrawStack(); }
};

TEST_F(MovingGlTest, TheGuidesMarkTheDraggedSpanAndTurnMagentaWhenSnapped) {
    lwtest::Screen screen(1000, 500);
    click(5500, 0);
    down(xAt(5500), laneY(0));
    clockNow += 1.0;
    dragTo(xAt(8000), laneY(0));
    // The drag is 8100 - 5500 = 2600 ms, which puts the guides at 7600 and 9600, or x = 760 and
    // 960 at 0.1 px per ms.
    dragTo(xAt(8100), laneY(0)); // span 7600-9600: nothing within 6 px
    // Several frames pass before the picture is taken, so that the guides are compared in a
    // settled state.
    for (int i = 0; i < 40; ++i) frame();
    platform::Surface8u shot = screen.frame([&] { composition->drawOverlay(); });
    // A one-pixel line at x covers the column on either side of the boundary.
    auto lineAt = [&](int x, int y, lwtest::Rgba want) {
        return lwtest::pixelNear(shot, x - 1, y, want, 8) || lwtest::pixelNear(shot, x, y, want, 8);
    };
    // Normal guides: white at 0.3 over black, from the view's top to 50 px below its bottom.
    EXPECT_TRUE(lineAt(760, 100, {77, 77, 77, 255}));
    EXPECT_TRUE(lineAt(960, 480, {77, 77, 77, 255}));
    // Halfway between the guides the picture stays black, so only the borders of the span are
    // drawn and not its area.
    EXPECT_TRUE(lwtest::pixelNear(shot, 860, 100, {0, 0, 0, 255}, 1));
    // The element edge 5000 of the other lanes catches the start.
    dragTo(xAt(5540), laneY(0)); // start 5040, 4 px from 5000 on the other lanes
    for (int i = 0; i < 40; ++i) frame();
    shot = screen.frame([&] { composition->drawOverlay(); });
    // The start at 5040 is pulled to 5000, x = 500, and the end goes with it from 7040 to 7000, x
    // = 700.
    EXPECT_TRUE(lineAt(500, 100, {128, 0, 102, 255})) << "snapped start: magenta at 0.5";
    EXPECT_TRUE(lineAt(700, 100, {128, 0, 102, 255})) << "the end lies on the other lanes' ends: snapped too";
    up(xAt(5540), laneY(0));
}

// One key press with the modifiers held during it. The tests send the release with the same
// modifiers.
struct KeyStep {
    int code;
    unsigned mods;
};

struct WalkCase {
    const char* what;
    std::vector<KeyStep> keys;
    int cursor;
    const char* lanes;
};

TEST_F(MovingTest, ArrowKeysWalkTheCursorAndTheSelection) {
    using namespace platform;
    // The arrows step the cursor through the snap times of the show, here 0, 1000, 2000, 5000 and
    // 7000. Three times Right thus ends at 5000, and Left from there returns to 2000, where the
    // element ending at that time is selected. Alt+Right moves by a pixel, and at 0.1 px per ms
    // one pixel is 10 ms, hence 1010.
    const WalkCase cases[] = {
        {"Down selects the first lane, Right the next snap time and the element there",
         {{Key::Down, 0}, {Key::Right, 0}}, 1000,
         "0: 1000-2000*! 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"Right goes on to the element's end, then to the next element",
         {{Key::Down, 0}, {Key::Right, 0}, {Key::Right, 0}, {Key::Right, 0}}, 5000,
         "0: 1000-2000 5000-7000*!\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"Left steps back", {{Key::Down, 0}, {Key::Right, 0}, {Key::Right, 0}, {Key::Right, 0}, {Key::Left, 0}}, 2000,
         "0: 1000-2000*! 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"Up with no lane selected takes the last lane", {{Key::Up, 0}, {Key::Right, 0}}, 1000,
         "0: 1000-2000 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000*! 5000-7000\n"},
        {"Shift+Down extends the block from the origin",
         {{Key::Down, 0}, {Key::Right, 0}, {Key::Down, shiftKey}, {Key::Down, shiftKey}}, 1000,
         "0: 1000-2000* 5000-7000\n1: 1000-2000* 5000-7000\n2: 1000-2000*! 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"Alt+Right nudges the cursor by one pixel", {{Key::Down, 0}, {Key::Right, 0}, {Key::Right, altKey}}, 1010,
         "0: 1000-2000*! 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"Alt+Down is the zoom's: the selection stays", {{Key::Down, 0}, {Key::Right, 0}, {Key::Down, altKey}}, 1000,
         "0: 1000-2000*! 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        MovingRig r;
        for (const KeyStep& k : c.keys) {
            r.keyDown(k.code, k.mods);
            r.keyUp(k.code, k.mods);
        }
        // The cursor is a global that the rig's keys have moved, while the lanes are the rig's
        // own.
        EXPECT_EQ(timeCursor, c.cursor);
        EXPECT_EQ(r.lanes(), c.lanes);
    }
}

TEST_F(MovingTest, ArrowKeysDoNothingWhileAWidgetHasTheFocusAndAltUpDownPostsNothing) {
    // Building the show may have queued events, so the queue is emptied before any are counted.
    drainEvents();
    // Any id other than -1 counts as a focused widget. The value is global and has to be set back
    // at once, or the later key presses would be ignored as well.
    Focusable::focusedId = 7;
    keyDown(platform::Key::Down);
    Focusable::focusedId = -1;
    EXPECT_EQ(list->getSelectedTrackIndex(), -1);
    EXPECT_EQ(countEvents(EventCode::scrollToSelection), 0);
    keyDown(platform::Key::Up, altKey);
    EXPECT_EQ(countEvents(EventCode::scrollToSelection), 0);
    // The plain key shows that the event is posted when the selection does move, so the zero
    // counts above mean something.
    keyDown(platform::Key::Up);
    EXPECT_EQ(countEvents(EventCode::scrollToSelection), 1);
}

// The cursor is part of the input here, because Ctrl+Shift with Left or Right depends on whether
// it stands on an edge of the element.
struct EditCase {
    const char* what;
    int selectMs, selectRow;
    int cursor;
    std::vector<KeyStep> keys;
    const char* lanes;
};

TEST_F(MovingTest, CtrlArrowsEditTheMainElementAsOneUndoStepWhenCtrlIsReleased) {
    using namespace platform;
    // A lifted element is out of the lanes, so passing row 2 on the way from row 3 to row 1 leaves
    // row 2 unchanged. Ctrl+Right moves the start from 1000 to the next snap time 2000 and keeps
    // the length, giving 2000-3000. With Ctrl+Shift+Right the start jumps over the end at 2000 to
    // 5000. The old end then becomes the start, and the element covers 2000-5000.
    const EditCase cases[] = {
        {"Ctrl+Up twice carries the element two lanes up", 5500, 3, 5500, {{Key::Up, cmdKey}, {Key::Up, cmdKey}},
         "0: 1000-2000 5000-7000\n1: 1000-2000 5000-7000*!\n2: 1000-2000 5000-7000\n3: 1000-2000\n"},
        {"Alt+Up while lifted leaves the lane alone", 5500, 3, 5500, {{Key::Up, cmdKey}, {Key::Up, cmdKey | altKey}},
         "0: 1000-2000 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000*!\n3: 1000-2000\n"},
        {"Ctrl+Shift+Down twice spreads copies below; the lowest is the main one", 1500, 0, 1500,
         {{Key::Down, cmdKey | shiftKey}, {Key::Down, cmdKey | shiftKey}},
         "0: 1000-2000* 5000-7000\n1: 1000-2000* 5000-7000\n2: 1000-2000*! 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"Ctrl+Right with a gap moves the element to the next snap time", 1500, 0, 1500, {{Key::Right, cmdKey}},
         "0: 2000-3000*! 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"Ctrl+Left snaps the start onto the start mark", 1500, 0, 1500, {{Key::Left, cmdKey}},
         "0: 0-1000*! 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"Ctrl+Shift+Right with the cursor on the start moves the start past the end", 1500, 0, 1000,
         {{Key::Right, cmdKey | shiftKey}},
         "0: 2000-5000*! 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
        {"Ctrl+Shift+Left with the cursor elsewhere moves the start back", 1500, 0, 1500,
         {{Key::Left, cmdKey | shiftKey}},
         "0: 0-2000*! 5000-7000\n1: 1000-2000 5000-7000\n2: 1000-2000 5000-7000\n3: 1000-2000 5000-7000\n"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        MovingRig r;
        r.click(c.selectMs, c.selectRow);
        // The cursor is set after the click, so that a click which moves it cannot change the
        // case.
        timeCursor = c.cursor;
        const std::string before = r.times();
        for (const KeyStep& k : c.keys) {
            r.keyDown(k.code, k.mods);
            // The arrow key goes up with Ctrl still in the modifiers, so the edit stays open and
            // the next key continues it.
            r.keyUp(k.code, k.mods);
            EXPECT_TRUE(r.keys()->isActive()) << "lifted while Ctrl is held";
        }
        // This stands for the release of Ctrl. No modifiers are left, which is what ends the edit
        // and places the element, so the key code does not matter.
        r.keyUp(Key::Unknown, 0);
        EXPECT_FALSE(r.keys()->isActive());
        EXPECT_EQ(r.lanes(), c.lanes);
        r.expectOneUndoStep(before, r.times());
    }
}

TEST_F(MovingTest, CtrlLeftExchangesTheSlotsOfTouchingNeighbours) {
    // The default elements have gaps between them, and a swap needs two that touch. The lane is
    // refilled with one of 3000 ms and one of 1000 ms.
    lane(0)->editElements().clear();
    lane(0)->addElement(solid(1000, 4000), false);
    lane(0)->addElement(solid(4000, 5000), false);
    click(4500, 0);
    const std::string before = times();
    // The main element takes the slot 1000-4000 and its neighbour takes 4000-5000. The slots keep
    // their times and the elements take on new lengths, so the spans read as before and only the
    // main mark shows the exchange.
    keyDown(platform::Key::Left, cmdKey);
    EXPECT_FALSE(keys()->isActive()) << "a swap happens in place";
    keyUp(platform::Key::Unknown, 0);
    EXPECT_EQ(spans(lane(0)->getElements()), "1000-4000 4000-5000");
    EXPECT_TRUE(lane(0)->getElements()[0]->isMain()) << "the moved element took the earlier, longer slot";
    // The cursor goes along to the new start of the moved element.
    EXPECT_EQ(timeCursor, 1000);
    expectOneUndoStep(before, times());
}

TEST_F(MovingTest, AMousePressPutsALiftedElementBack) {
    click(5500, 3);
    keyDown(platform::Key::Up, cmdKey);
    ASSERT_TRUE(keys()->isActive());
    // The element leaves its lane as soon as it is lifted, not when it is placed.
    EXPECT_EQ(spans(lane(3)->getElements()), "1000-2000");
    // The press comes with Ctrl still held and over an empty place, so it is the press itself that
    // ends the edit, not a released key.
    down(xAt(3500), laneY(0), cmdKey);
    EXPECT_FALSE(keys()->isActive());
    up(xAt(3500), laneY(0), cmdKey);
    // The element is placed in lane 2, where Ctrl+Up had carried it, and not in lane 3 where it
    // came from. It takes the place of the equal 5000-7000 there, so the spans of lane 2 look the
    // same and lane 3 stays one element short.
    EXPECT_EQ(spans(lane(2)->getElements()), "1000-2000 5000-7000");
    EXPECT_EQ(spans(lane(3)->getElements()), "1000-2000");
}
