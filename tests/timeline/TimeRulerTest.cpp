// The time ruler through the window's event path: ticks and labels per zoom, the marks and
// markers by keys and mouse, seeking, and what reaches the screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TimelineWindowTestSupport.h"
#include "core/EventCodes.h"
#include "core/Cursor.h"
#include "core/Palette.h"
#include "core/TimeUtils.h"

using namespace gm;
using namespace timelinetest;
using platform::Mod::Alt;
using platform::Mod::Cmd;
using platform::Mod::Shift;

namespace {

// The fixture feeds the window the platform events that mouse and keyboard would cause and then
// reads the show globals. At the default zoom of 0.01 px per ms and without scrolling, one pixel
// is 100 ms, so a press at x 420 means 42000. The y value picks the part of the ruler: the tests
// press at 10 to seek, at about 20 for the markers and at 30 for the marks.
class TimeRulerTest : public TimelineWindowTest {
protected:
    // A press and release at a point the pointer moved to first, as the application delivers it.
    void click(float x, float y, unsigned modifiers = 0) {
        platform::MouseEvent m = mouse(x, y, modifiers);
        window->mouseMove(m);
        platform::MouseEvent p = press(x, y, modifiers);
        window->mouseDown(p);
        platform::MouseEvent r = release(x, y, modifiers);
        window->mouseUp(r);
    }
    // Leaves the button down, so that a test can look at the state in the middle of a drag;
    // releaseAt ends it.
    void pressAt(float x, float y, unsigned modifiers = 0) {
        platform::MouseEvent m = mouse(x, y, modifiers);
        window->mouseMove(m);
        platform::MouseEvent p = press(x, y, modifiers);
        window->mouseDown(p);
    }
    void dragTo(float x, float y) {
        platform::MouseEvent d = drag(x, y);
        window->mouseDrag(d);
    }
    void releaseAt(float x, float y, unsigned modifiers = 0) {
        platform::MouseEvent r = release(x, y, modifiers);
        window->mouseUp(r);
    }
    // Returns whether the window took the key. No key-up is sent, so the key counts as held until
    // keyUp, and a second call before that stands for a repeat.
    bool typeKey(int code, unsigned modifiers = 0) {
        platform::KeyEvent down = key(code, modifiers);
        window->keyDown(down);
        return down.isHandled();
    }
    void keyUp(int code) {
        platform::KeyEvent up = key(code);
        window->keyUp(up);
    }
    std::vector<int> markerTimes() const {
        std::vector<int> times;
        for (const Marker& m : markers) times.push_back(m.time);
        return times;
    }
    // In the order of the marker list, not in the order of the clicks.
    std::vector<int> selectedMarkers() const {
        std::vector<int> times;
        for (const Marker& m : markers)
            if (m.selected) times.push_back(m.time);
        return times;
    }
    const std::shared_ptr<TimeRuler>& ruler() { return window->getTimeRuler(); }
};

// A zoom and scroll position (in pixels) with the major interval and minor step expected for it,
// both in ms.
struct TickCase {
    float zoom;
    float scroll;
    int interval, step;
    std::vector<std::string> firstLabels;
};

} // namespace

// A major interval has to be at least 120 px wide. At zoom 0.01, 10 s would take only 100 px, so
// 20 s with 200 px is expected; at 2.4, 50 ms takes exactly 120 px and is enough.
TEST_F(TimeRulerTest, TicksAndLabelsFollowTheZoom) {
    const TickCase cases[] = {
        {0.01f, 0, 20000, 1000, {"00:00", "00:20", "00:40"}},
        {1.5f, 0, 100, 10, {"00:00.000", "00:00.100", "00:00.200"}},
        {0.1f, 0, 2000, 100, {"00:00", "00:02", "00:04"}},
        {0.05f, 0, 5000, 1000, {"00:00", "00:05", "00:10"}},
        {20.8f, 0, 10, 1, {"00:00.000", "00:00.010", "00:00.020"}},
        {0.0008f, 0, 300000, 60000, {"00:00", "05:00", "10:00"}},
        // Scrolled: the first tick is the last one at or before the left edge.
        {2.4f, 65230 * 2.4f, 50, 10, {"01:05.200", "01:05.250", "01:05.300"}},
        {0.01f, 1234, 20000, 1000, {"02:00", "02:20", "02:40"}},
    };
    for (const TickCase& c : cases) {
        SCOPED_TRACE(c.zoom);
        setZoom(c.zoom);
        // 50 minutes puts the end mark to the right of each view; the widest one, at zoom 0.0008,
        // shows 1016 / 0.0008 = 1270000 ms.
        endMark = 3000000;
        window->resize();
        window->getHorizontalBar().setScroll(c.scroll);
        frames(1);
        lwtest::Screen screen(1016, 466);
        screen.frame([&] { window->draw(); });
        // The ticks are those of the last draw, so the frame above has to come first.
        const std::vector<TimeRuler::Tick>& ticks = ruler()->getLastTicks();
        ASSERT_GE(ticks.size(), 3u);
        EXPECT_EQ(TimeRuler::majorTickInterval(c.zoom), c.interval);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(ticks[i].label, c.firstLabels[i]) << i;
        for (size_t i = 1; i < ticks.size(); ++i) EXPECT_EQ(ticks[i].time - ticks[i - 1].time, c.interval);
        EXPECT_GE(utils::msToPixels(c.interval), 120.0f);
        // The content's left edge is negative once scrolled. 1234 px at zoom 0.01 put 123400 ms at
        // the left edge, and the first tick is then 120000.
        const int left = utils::pixelsToMs(-content().x1);
        EXPECT_LE(ticks.front().time, left);
        EXPECT_GT(ticks.front().time + c.interval, left);
        // The last tick may lie up to one interval before the right edge but no further, or the
        // end of the ruler would be bare.
        EXPECT_GE(ticks.back().time + c.interval, left + utils::pixelsToMs(1016));
        // The major tick takes the place of one step: 20000 / 1000 is 20 steps, which leaves 19
        // minor ticks.
        const size_t minorPerMajor = size_t(c.interval / c.step - 1);
        EXPECT_EQ(ruler()->getLastMinorTicks().size(), ticks.size() * minorPerMajor);
        EXPECT_NEAR(ticks[1].x - ticks[0].x, utils::msToPixels(c.interval), 0.01f);
    }
}

TEST_F(TimeRulerTest, TheRulerReachesTheScreen) {
    endMark = 30000;
    musicLength = 0;
    window->resize();
    frames(1);
    lwtest::Screen screen(1016, 466);
    const platform::Surface8u frame = screen.frame([&] { window->draw(); });
    EXPECT_TRUE(lwtest::pixelNear(frame, 510, 5, {0, 0, 0, 255}));
    EXPECT_TRUE(lwtest::pixelNear(frame, 510, 27, lwtest::toRgba(ColorA(colBlue, 1.0f)), 2));
    // The loop range along the bottom of the mark band, 0 to the end mark at x 300.
    EXPECT_TRUE(lwtest::pixelNear(frame, 150, 33, {255, 0, 204, 255}, 2));
    // x 350 is 35 s, past the end mark at 30 s, so the colour of the loop range must have stopped.
    EXPECT_TRUE(lwtest::pixelNear(frame, 350, 33, lwtest::toRgba(ColorA(colBlue, 1.0f)), 2));
    // A major tick at 20 s (x 200) crosses the band in white; between ticks the band stays blue.
    bool tickWhite = false;
    // A thin line can fall on either side of x 200, so one bright column out of three is enough.
    for (int x = 199; x <= 201; ++x) tickWhite = tickWhite || lwtest::pixelAt(frame, x, 27).r > 200;
    EXPECT_TRUE(tickWhite);
    // The music row without music.
    EXPECT_TRUE(lwtest::pixelNear(frame, 600, 440, lwtest::toRgba(ColorA(0.066f, 0.152f, 0.136f, 1.0f)), 2));
}

TEST_F(TimeRulerTest, TheCursorAndMouseLineAreDrawnInTheOverlay) {
    endMark = 100000;
    timeCursor = 50000;
    window->resize();
    frames(1);
    platform::MouseEvent m = mouse(250, 200);
    window->mouseMove(m);
    frames(1);
    lwtest::Screen screen(1016, 466);
    // The overlay goes into the same frame after the window, since it lies on top of it.
    const platform::Surface8u frame = screen.frame([&] {
        window->draw();
        window->drawOverlay();
    });
    EXPECT_TRUE(lwtest::pixelNear(frame, 500, 6, lwtest::toRgba(ColorA(colBlue, 1.0f)), 3));
    bool cursorLine = false, mouseLine = false;
    for (int x = 499; x <= 501; ++x) cursorLine = cursorLine || lwtest::pixelAt(frame, x, 300).g > 100;
    for (int x = 249; x <= 251; ++x) mouseLine = mouseLine || lwtest::pixelAt(frame, x, 300).g > 60;
    EXPECT_TRUE(cursorLine);
    EXPECT_TRUE(mouseLine);
    // A column with neither line in it, to show that the thresholds above do not simply pass for
    // the background.
    EXPECT_LT(lwtest::pixelAt(frame, 400, 300).g, 60);
}

// A press adds a marker only if the key was up before and no marker has that time yet. The press
// at 15000 without a key-up adds nothing, the one after the key-up does, and the last one, at
// 12000, finds its marker already there.
TEST_F(TimeRulerTest, MAddsOneMarkerAtTheCursorPerPressAndShowsMarkers) {
    timeCursor = 12000;
    markersVisible = false;
    EXPECT_TRUE(typeKey('m'));
    EXPECT_TRUE(markersVisible);
    EXPECT_EQ(markerTimes(), (std::vector<int>{12000}));
    // Held: no key-up between the presses.
    timeCursor = 15000;
    typeKey('m');
    EXPECT_EQ(markerTimes(), (std::vector<int>{12000}));
    keyUp('m');
    typeKey('m');
    keyUp('m');
    timeCursor = 12000;
    typeKey('m');
    keyUp('m');
    EXPECT_EQ(markerTimes(), (std::vector<int>{12000, 15000}));
}

// The mark being set takes the cursor's time but stops at the other mark, which does not move, and
// at 0.
TEST_F(TimeRulerTest, OAndISetTheMarksAtTheCursorWithinOrder) {
    struct Case {
        int key, cursor, start, end;
        int wantStart, wantEnd;
    };
    const Case cases[] = {
        {'o', 40000, 10000, 20000, 10000, 40000},
        {'o', 5000, 10000, 20000, 10000, 10000},  // before the start: end = start
        {'i', 15000, 10000, 20000, 15000, 20000},
        {'i', 25000, 10000, 20000, 20000, 20000}, // after the end: start = end
        {'i', -300, 10000, 20000, 0, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        timeCursor = c.cursor;
        startMark = c.start;
        endMark = c.end;
        EXPECT_TRUE(typeKey(c.key));
        // Without the key-up the next case with the same key would be a repeat and not a new
        // press.
        keyUp(c.key);
        EXPECT_EQ(startMark, c.wantStart);
        EXPECT_EQ(endMark, c.wantEnd);
    }
}

// Nine combinations of key and modifiers have to come back unhandled. The checks after the loops
// cover them all at once, since nothing in between puts the values back.
TEST_F(TimeRulerTest, WithCtrlOrAltTheMarkKeysBelongToTheShortcuts) {
    timeCursor = 30000;
    startMark = 10000;
    endMark = 20000;
    for (unsigned modifiers : {Cmd, Alt, Cmd | Shift}) {
        for (int code : {'m', 'o', 'i'}) {
            SCOPED_TRACE(std::string(1, char(code)) + " " + std::to_string(modifiers));
            EXPECT_FALSE(typeKey(code, modifiers)) << "left for the application's shortcuts";
            keyUp(code);
        }
    }
    EXPECT_TRUE(markers.empty());
    EXPECT_EQ(startMark, 10000);
    EXPECT_EQ(endMark, 20000);
}

// Posting only queues a code; the frame that follows is what lets it be acted on.
TEST_F(TimeRulerTest, TheMarkerCodesAddDeleteAndHide) {
    timeCursor = 7000;
    postEvent(EventCode::addMarker);
    frames(1);
    EXPECT_EQ(markerTimes(), (std::vector<int>{7000}));
    markers[0].selected = true;
    postEvent(EventCode::deleteMarkers);
    frames(1);
    EXPECT_TRUE(markers.empty());
    postEvent(EventCode::toggleMarkers);
    frames(1);
    EXPECT_FALSE(markersVisible);
}

TEST_F(TimeRulerTest, AClickOnTheRulerSeeksAndADragKeepsSeeking) {
    endMark = 100000;
    window->resize();
    pressAt(420, 10);
    EXPECT_EQ(timeCursor, 42000);
    EXPECT_EQ(seeks, (std::vector<int>{42000}));
    EXPECT_EQ(countEvents(EventCode::previewCursor), 1);
    // While the cursor is dragged it must not be a snap target, or it would be caught at its own
    // place.
    EXPECT_FALSE(snapToCursor);
    EXPECT_TRUE(window->getComposition()->isEditingInTime()) << "a cursor drag counts as editing in time";
    // The pointer is now far below the band where the press was, and the drag still goes on.
    dragTo(300, 200);
    EXPECT_EQ(timeCursor, 30000);
    releaseAt(300, 200);
    EXPECT_TRUE(snapToCursor);
    // This would give 10000 if the release had not ended the drag.
    dragTo(100, 200);
    EXPECT_EQ(timeCursor, 30000) << "the drag ended";
    EXPECT_EQ(seeks, (std::vector<int>{42000, 30000}));
}

TEST_F(TimeRulerTest, TheMarksDragWithinTheirOrder) {
    startMark = 10000;
    endMark = 30000;
    window->resize();
    pressAt(300, 30);
    EXPECT_TRUE(endMarkDragging);
    EXPECT_FALSE(snapToEndMark);
    dragTo(450, 30);
    EXPECT_EQ(endMark, 45000);
    // 5000 lies before the start mark at 10000. The move is refused as a whole: the end mark keeps
    // 45000 and does not stop at the start mark.
    dragTo(50, 30);
    EXPECT_EQ(endMark, 45000) << "never before the start mark";
    dragTo(200, 30);
    EXPECT_EQ(endMark, 20000);
    releaseAt(200, 30);
    EXPECT_FALSE(endMarkDragging);
    EXPECT_TRUE(snapToEndMark);

    pressAt(100, 30);
    EXPECT_FALSE(snapToStartMark);
    // The end mark is at 20000 by now, so 25000 is refused in the same way.
    dragTo(250, 30);
    EXPECT_EQ(startMark, 10000) << "only up to one below the end mark";
    dragTo(150, 30);
    EXPECT_EQ(startMark, 15000);
    releaseAt(150, 30);
    EXPECT_TRUE(snapToStartMark);
    EXPECT_TRUE(seeks.empty()) << "mark drags do not seek";
}

TEST_F(TimeRulerTest, MarkerClicksSelectAndThePlainClickSeeksThroughTheClock) {
    markers = {{10000, 10000, false, true}, {20000, 20000, false, true}, {30000, 30000, false, true},
               {40000, 40000, false, true}};
    // Puts elements into the list, since with an empty show the check of the element selection
    // below would have nothing to test.
    fillShow(*list, 1, 1, 3, 1000, 1000);
    // One pixel beside the marker at x 200: the cursor goes to the marker's own time, 20000, and
    // not to the 20100 under the pointer.
    click(201, 21);
    EXPECT_EQ(selectedMarkers(), (std::vector<int>{20000}));
    EXPECT_EQ(timeCursor, 20000);
    EXPECT_EQ(seeks, (std::vector<int>{20000}));
    EXPECT_TRUE(list->getSelectedElements().empty()) << "a marker click clears the element selection";

    // Shift selects the range from the marker clicked before, 20000, up to this one. Cmd then
    // flips single markers: 10000 comes in and 30000 goes out.
    click(400, 20, Shift);
    EXPECT_EQ(selectedMarkers(), (std::vector<int>{20000, 30000, 40000}));
    click(100, 20, Cmd);
    EXPECT_EQ(selectedMarkers(), (std::vector<int>{10000, 20000, 30000, 40000}));
    click(300, 20, Cmd);
    EXPECT_EQ(selectedMarkers(), (std::vector<int>{10000, 20000, 40000}));
    // A plain click on one of several selected leaves it alone selected at the release.
    click(400, 20);
    EXPECT_EQ(selectedMarkers(), (std::vector<int>{40000}));
    EXPECT_EQ(seeks, (std::vector<int>{20000})) << "a click on a selected marker does not seek";

    click(400, 20, Alt);
    EXPECT_TRUE(selectedMarkers().empty());
}

// No marker was clicked before, so the range begins at the first one; 30000, beyond the click,
// stays out.
TEST_F(TimeRulerTest, AShiftClickWithoutAnchorSelectsFromTheFirstMarker) {
    markers = {{10000, 10000, false, true}, {20000, 20000, false, true}, {30000, 30000, false, true}};
    click(200, 20, Shift);
    EXPECT_EQ(selectedMarkers(), (std::vector<int>{10000, 20000}));
}

TEST_F(TimeRulerTest, WithMarkersHiddenAClickOnAMarkerSeeks) {
    markers = {{20000, 20000, false, true}};
    markersVisible = false;
    // x 203 is 20300. The hidden marker at 20000 does not take the click, so the cursor gets the
    // exact time under the pointer.
    click(203, 20);
    EXPECT_TRUE(selectedMarkers().empty());
    EXPECT_EQ(timeCursor, 20300);
}

TEST_F(TimeRulerTest, DraggedMarkersBeforeZeroGoAndMarkersLandingTogetherMerge) {
    markers = {{5000, 5000, false, true}, {10000, 10000, false, true}, {20000, 20000, false, true}};
    click(50, 20);
    click(200, 20, Cmd);
    ASSERT_EQ(selectedMarkers(), (std::vector<int>{5000, 20000}));
    // A plain press on a selected marker keeps the whole selection, so that both markers move.
    pressAt(200, 20);
    EXPECT_FALSE(markers[0].snappable) << "moving markers are no snap targets";
    EXPECT_TRUE(markers[1].snappable);
    dragTo(150, 20);
    EXPECT_TRUE(ruler()->isDragging());
    // The way counts from the press: 200 to 100 px is -10000 ms, which takes 5000 to -5000 and
    // 20000 to 10000. The list still holds all three markers; only the release removes the one
    // before zero and joins the two at 10000.
    dragTo(100, 20);
    EXPECT_EQ(markerTimes(), (std::vector<int>{-5000, 10000, 10000}));
    releaseAt(100, 20);
    EXPECT_EQ(markerTimes(), (std::vector<int>{10000}));
    for (const Marker& m : markers) EXPECT_TRUE(m.snappable);
}

TEST_F(TimeRulerTest, TheMouseLineEasesToTheSnapColourAndTheMarkHandlesShowTheResizeCursor) {
    snapGuideColorAction(ColorA(1.0f, 0.0f, 0.8f, 0.5f));
    frames(1);
    const ColorA first = ruler()->getMouseLineColor();
    EXPECT_NEAR(first.g, 1.0f - 0.3f, 1e-4f) << "0.3 of the way per frame";
    frames(30);
    // Easing alone would leave 0.7 to the power of 31, about 0.00002, so the exact 0 requires that
    // the colour ends on its target.
    EXPECT_EQ(ruler()->getMouseLineColor().g, 0.0f);
    EXPECT_EQ(ruler()->getMouseLineColor().a, 0.5f);

    endMark = 30000;
    platform::MouseEvent overHandle = mouse(300, 30);
    window->mouseMove(overHandle);
    EXPECT_EQ(Cursor::getKind(), int(cursorResizeHorizontal));
    platform::MouseEvent away = mouse(320, 30);
    window->mouseMove(away);
    EXPECT_EQ(Cursor::getKind(), int(cursorSystem));

    // The cursor head lights up under the mouse.
    timeCursor = 40000;
    platform::MouseEvent overCursor = mouse(400, 10);
    window->mouseMove(overCursor);
    EXPECT_NE(ruler()->getCursorHeadColor(), colBlue);
}

TEST_F(TimeRulerTest, AnEmptyViewShowsTheHintAndAShowDoesNot) {
    lwtest::Screen screen(1016, 466);
    // Counts the pixels of the hint's area that differ from the background, sampled at (5, 60), so
    // that the check does not depend on the wording or the font.
    auto hintPixels = [&] {
        frames(1);
        const platform::Surface8u frame = screen.frame([&] { window->draw(); });
        const lwtest::Rgba background = lwtest::pixelAt(frame, 5, 60);
        int differing = 0;
        for (int y = 200; y < 236; ++y)
            for (int x = 380; x < 636; ++x) differing += lwtest::pixelAt(frame, x, y) == background ? 0 : 1;
        return differing;
    };
    EXPECT_GT(hintPixels(), 50);
    list->addGroup();
    window->getComposition()->requestRedraw();
    EXPECT_EQ(hintPixels(), 0) << "a group without lanes hides the hint";
}
