// What the element gestures draw while they run, read back from the frame: the copies of a
// placement over the lanes they span, the outlined elements of an edge drag, and the copies,
// entered-lane highlight and time-edge lines of a vertical resize.
#include <gtest/gtest.h>

#include <algorithm>

#include "ElementGestureSupport.h"
#include "TimelineWindowTestSupport.h"
#include "UiGlTest.h"
#include "core/Draw.h"
#include "core/Palette.h"
#include "platform/KeyCodes.h"
#include "support/GlDrawEnvironment.h"
#include "timeline/ElementPlacement.h"
#include "timeline/ElementResizing.h"
#include "timeline/ElementVerticalResizing.h"

using namespace gm;
using namespace timelinetest;

namespace {

using lwtest::Rgba;

// c over what lies below at alpha a, as the blending rounds it.
Rgba over(const Color& c, float a, const Rgba& below) {
    auto mix = [a](float top, int bottom) { return int(std::lround(top * 255.0f * a + float(bottom) * (1.0f - a))); };
    return {mix(c.r, below.r), mix(c.g, below.g), mix(c.b, below.b), 255};
}

class GestureOverlayGlTest : public ElementGestureTest {
protected:
    GestureOverlayGlTest() {
        timelineZoom = 0.1f; // 100 px per second
        makeShow({1, 3, 2}); // lanes 0 | 1 2 3 | 4 5
        endMark = 20000;     // no dimming past the end mark in the area looked at
        // Times here are exact; snapping has tests of its own.
        composition->setManager(ManagerSlot::snapping, nullptr);
        frame();
    }
    void SetUp() override { lwtest::useInstalledGlDrawBackend(); }
    void TearDown() override { lwtest::unwindDrawStack(); }

    std::shared_ptr<ElementPlacement> placement() const {
        return std::dynamic_pointer_cast<ElementPlacement>(composition->getManager(ManagerSlot::elementPlacement));
    }

    // The window's frame: the lanes with the edited elements, then the overlays.
    platform::Surface8u shot() {
        // The eased colours settle.
        for (int i = 0; i < 60; ++i) composition->update();
        platform::Surface8u s = screen.frame([this] {
            composition->draw();
            Draw::flush();
            composition->drawOverlay();
            Draw::flush();
        });
        return s;
    }

    int x(int ms) const { return int(rect.x1 + float(ms) * timelineZoom); }
    int midY(int laneIndex) const { return int((lane(laneIndex)->getRect().y1 + lane(laneIndex)->getRect().y2) / 2.0f); }
    int top(int laneIndex) const { return int(lane(laneIndex)->getRect().y1); }
    int bottom(int laneIndex) const { return int(lane(laneIndex)->getRect().y2); }

    lwtest::Screen screen{1016, 700};
};

// A pixel at a one-pixel line drawn at x: the line may fall on either column beside x.
::testing::AssertionResult lineNear(const platform::Surface8u& s, int x, int y, Rgba want) {
    if (lwtest::pixelNear(s, x - 1, y, want, 3)) return ::testing::AssertionSuccess();
    return lwtest::pixelNear(s, x, y, want, 3);
}

TEST_F(GestureOverlayGlTest, PlacementCopiesSpanFromTheAnchorToThePointerOverTheLaneRange) {
    put(1, 1000, 3000); // an element drawn as the lanes draw it, for its colour
    const platform::Surface8u idle = shot();
    const Rgba own = lwtest::pixelAt(idle, x(2000), midY(1));
    EXPECT_TRUE(lwtest::pixelNear(idle, x(2000), midY(1), {255, 0, 0, 255}, 1)) << "a red solid";

    placement()->addElement(solid(5000, 5000), {lane(1)}, false);
    move(at(3, 7000));
    ASSERT_TRUE(placement()->isActive());
    const platform::Surface8u placing = shot();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const bool covered = i >= 1 && i <= 3; // from the target lane 1 to the pointer's lane 3
        for (int t : {5000, 6000, 6990}) {
            const int px = t == 5000 ? x(t) + 1 : x(t);
            const Rgba below = lwtest::pixelAt(idle, px, midY(i));
            const Rgba want = covered ? over(Color(float(own.r) / 255.0f, float(own.g) / 255.0f, float(own.b) / 255.0f),
                                             0.8f, below)
                                      : below;
            EXPECT_TRUE(lwtest::pixelNear(placing, px, midY(i), want, 3)) << "at " << t << " ms";
        }
        // Before the anchor and past the pointer the lanes are as they were.
        for (int px : {x(5000) - 2, x(7000) + 2})
            EXPECT_TRUE(lwtest::pixelNear(placing, px, midY(i), lwtest::pixelAt(idle, px, midY(i)), 1));
    }
    // The copies reach the top of the first lane and the bottom of the last.
    EXPECT_FALSE(lwtest::pixelNear(placing, x(6000), top(1) + 1, lwtest::pixelAt(idle, x(6000), top(1) + 1), 3));
    EXPECT_FALSE(
        lwtest::pixelNear(placing, x(6000), bottom(3) - 2, lwtest::pixelAt(idle, x(6000), bottom(3) - 2), 3));

    // Escape: nothing placed, nothing left drawn.
    keyPress(27);
    const platform::Surface8u cancelled = shot();
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(lwtest::pixelNear(cancelled, x(6000), midY(i), lwtest::pixelAt(idle, x(6000), midY(i)), 1)) << i;
}

TEST_F(GestureOverlayGlTest, AnEdgeDragDrawsTheElementAtItsNewLengthWithAWhiteOutlineInside) {
    put(1, 1000, 3000);
    const platform::Surface8u idle = shot();
    move(at(1, 3000));
    down(at(1, 3000));
    dragTo(at(1, 3500));
    dragTo(at(1, 4000));
    auto resizing = std::dynamic_pointer_cast<ElementResizing>(composition->getManager(ManagerSlot::elementResizing));
    ASSERT_TRUE(resizing->isActive());
    ASSERT_EQ(resizing->editedElements().size(), 1u);
    const Rectf r = resizing->editedElements()[0]->getRect(lane(1)->getRect(), lane(1)->getLeft());
    EXPECT_EQ(int(r.x1), x(1000));
    EXPECT_EQ(int(r.x2), x(4000));
    const platform::Surface8u frame = shot();
    const Rgba white{255, 255, 255, 255};
    const int x1 = int(r.x1), x2 = int(r.x2) - 1, y1 = int(r.y1), y2 = int(r.y2) - 1;
    const int my = (y1 + y2) / 2, mx = (x1 + x2) / 2;
    // One pixel of white along each side, inside the rectangle.
    EXPECT_TRUE(lwtest::pixelNear(frame, x1, my, white, 3)) << "left side";
    EXPECT_TRUE(lwtest::pixelNear(frame, x2, my, white, 3)) << "right side";
    EXPECT_TRUE(lwtest::pixelNear(frame, mx, y1, white, 3)) << "top side";
    EXPECT_TRUE(lwtest::pixelNear(frame, mx, y2, white, 3)) << "bottom side";
    // Within it the element at full alpha, also over the time it grew into.
    for (int t : {2000, 3500, 3950})
        EXPECT_TRUE(lwtest::pixelNear(frame, x(t), my, {255, 0, 0, 255}, 1)) << t << " ms";
    EXPECT_TRUE(lwtest::pixelNear(frame, x1 + 1, my, {255, 0, 0, 255}, 1)) << "the outline is one pixel";
    // Outside it the lanes as they were.
    for (int px : {x1 - 2, x2 + 2})
        EXPECT_TRUE(lwtest::pixelNear(frame, px, my, lwtest::pixelAt(idle, px, my), 1));
    EXPECT_TRUE(lwtest::pixelNear(frame, mx, midY(2), lwtest::pixelAt(idle, mx, midY(2)), 1));
    up(at(1, 4000));
    const platform::Surface8u done = shot();
    EXPECT_TRUE(lwtest::pixelNear(done, x(3500), my, {255, 0, 0, 255}, 1)) << "back on its lane, longer";
}

TEST_F(GestureOverlayGlTest, AVerticalResizeDrawsCopiesTheEnteredLaneAndMagentaTimeEdges) {
    put(1, 1000, 3000);
    for (const AbstractElementRef& e : lane(1)->getElements()) list->selectElement(e);
    frame();
    const platform::Surface8u idle = shot();
    const glm::vec2 grip = atY(float(bottom(1)) - 2.0f, 2000);
    move(grip);
    down(grip);
    const glm::vec2 pointer = atY(float(top(4) + 10), 2000); // 10 px into lane 4
    dragTo(pointer);
    auto vertical = std::dynamic_pointer_cast<ElementVerticalResizing>(
        composition->getManager(ManagerSlot::elementVerticalResizing));
    ASSERT_TRUE(vertical->isActive());
    const platform::Surface8u frame = shot();
    const Rgba white{255, 255, 255, 255};
    const Rgba red{255, 0, 0, 255};
    const Color magenta(1.0f, 0.0f, 0.8f);
    // The selection itself and a copy in every lane passed, each outlined in white.
    for (int i : {1, 2, 3}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(lwtest::pixelNear(frame, x(2000), midY(i), red, 1));
        EXPECT_TRUE(lwtest::pixelNear(frame, x(1000), midY(i), white, 3)) << "left side";
        EXPECT_TRUE(lwtest::pixelNear(frame, x(2000), top(i), white, 3)) << "top side";
        // The end's time-edge line lies over the right side.
        EXPECT_TRUE(lwtest::pixelNear(frame, x(3000) - 1, midY(i), over(magenta, 0.5f, white), 3)) << "right side";
    }
    // The lane being entered: white at 0.3 from its top down to the pointer, none below it.
    const Color whiteC(1, 1, 1);
    EXPECT_TRUE(lwtest::pixelNear(frame, x(2000), top(4) + 5, over(whiteC, 0.3f, lwtest::pixelAt(idle, x(2000), top(4) + 5)), 3));
    EXPECT_TRUE(lwtest::pixelNear(frame, x(2000), top(4) + 20, lwtest::pixelAt(idle, x(2000), top(4) + 20), 1));
    EXPECT_TRUE(lwtest::pixelNear(frame, x(3000) + 3, top(4) + 5, lwtest::pixelAt(idle, x(3000) + 3, top(4) + 5), 1));
    EXPECT_TRUE(lwtest::pixelNear(frame, x(2000), midY(5), lwtest::pixelAt(idle, x(2000), midY(5)), 1)) << "lane 5";
    // Without a cascade both time edges stay put: magenta at 0.5, from the view's top to 50 px
    // below its bottom.
    for (int t : {1000, 3000}) {
        SCOPED_TRACE(t);
        for (int y : {int(view.y1) + 2, 100, int(view.y2) + 49}) {
            const int px = x(t) - 1;
            EXPECT_TRUE(lineNear(frame, x(t), y, over(magenta, 0.5f, lwtest::pixelAt(idle, px, y)))) << "y " << y;
        }
        EXPECT_TRUE(lwtest::pixelNear(frame, x(t), int(view.y2) + 60, lwtest::pixelAt(idle, x(t), int(view.y2) + 60), 1))
            << "the line ends 51 px below the view";
    }
    up(pointer);
    const platform::Surface8u done = shot();
    EXPECT_TRUE(lwtest::pixelNear(done, x(2000), 100, lwtest::pixelAt(idle, x(2000), 100), 1));
    EXPECT_TRUE(lwtest::pixelNear(done, x(1000), 100, lwtest::pixelAt(idle, x(1000), 100), 1)) << "no lines once released";
}

// Through the timeline window, with the snapping manager in place: the ruler's mouse line
// shows where a dragged edge is and turns magenta while the edge has snapped.
class ResizeSnapGlTest : public TimelineWindowTest {};

TEST_F(ResizeSnapGlTest, TheMouseLineMarksTheDraggedEdgeAndTurnsMagentaWhenItSnaps) {
    timelineZoom = 0.1f;
    endMark = 20000;
    fillShow(*list, 1, 2, 0, 0, 0);
    list->getTracks(false)[0]->addElement(solid(1000, 3000), false);
    list->getTracks(false)[1]->addElement(solid(4000, 5000), false);
    list->deselectAllElements();
    window->resize();
    frames(2);
    const Rectf laneRect = list->getTracks(false)[0]->getRect();
    const float y = (laneRect.y1 + laneRect.y2) / 2.0f;
    auto xAt = [this](int ms) { return content().x1 + float(ms) * timelineZoom; };
    auto send = [this](platform::MouseEvent e, void (TimelineWindow::*op)(platform::MouseEvent&)) {
        (window.get()->*op)(e);
    };
    send(mouse(xAt(3000), y), &TimelineWindow::mouseMove);
    send(press(xAt(3000), y), &TimelineWindow::mouseDown);
    send(drag(xAt(3500), y), &TimelineWindow::mouseDrag);
    lwtest::Screen screen(1016, 466);
    struct SnapCase {
        const char* name;
        int pointer; // ms
        int edge;    // where the end lands
        Rgba line;   // the mouse line over the ruler's black top
    };
    const SnapCase cases[] = {
        {"free", 3700, 3700, {77, 77, 77, 255}},
        {"3 px before the other lane's start: snapped", 3970, 4000, {128, 0, 102, 255}},
        {"free again", 3600, 3600, {77, 77, 77, 255}},
    };
    for (const SnapCase& c : cases) {
        SCOPED_TRACE(c.name);
        send(drag(xAt(c.pointer), y), &TimelineWindow::mouseDrag);
        frames(40); // the line's colour eases
        const platform::Surface8u frame = screen.frame([&] {
            window->draw();
            Draw::flush();
            window->drawOverlay();
            Draw::flush();
        });
        EXPECT_EQ(timeUnderMouse, c.edge);
        EXPECT_TRUE(lineNear(frame, int(xAt(c.edge)), 8, c.line));
        EXPECT_TRUE(lwtest::pixelNear(frame, int(xAt(c.edge)) + 3, 8, {0, 0, 0, 255}, 1));
    }
    send(release(xAt(3600), y), &TimelineWindow::mouseUp);
    EXPECT_EQ(spans(list->getTracks(false)[0]->getElements()), "1000-3600");
}

// Pasted copies follow the pointer row by row; rows past the last lane hang below it, where
// the window's music row lies: they are drawn only inside the composition.
class PasteGhostGlTest : public TimelineWindowTest {};

TEST_F(PasteGhostGlTest, RowsPastedBelowTheLastLaneLeaveTheMusicRowAsItWas) {
    timelineZoom = 0.1f;
    endMark = 20000;
    fillShow(*list, 1, 3, 0, 0, 0);
    for (const TrackRef& lane : list->getTracks(false)) lane->addElement(solid(1000, 3000), true);
    list->selectElement(list->getTracks(false)[0]->getElements().front());
    window->resize();
    frames(2);
    const Rectf last = list->getTracks(false)[2]->getRect();
    const Rectf music = window->getMusicRect();
    ASSERT_LT(last.y2, music.y1 + 2.0f) << "the last lane ends above the music row";
    auto xAt = [this](int ms) { return content().x1 + float(ms) * timelineZoom; };
    lwtest::Screen screen(1016, 466);
    auto shot = [&] {
        return screen.frame([&] {
            window->draw();
            Draw::flush();
            window->drawOverlay();
            Draw::flush();
        });
    };
    const platform::Surface8u idle = shot();

    auto keyPress = [this](int code, unsigned mods) {
        platform::KeyEvent down = key(code, mods);
        window->keyDown(down);
        platform::KeyEvent up = key(code, mods);
        window->keyUp(up);
    };
    const float y = (last.y1 + last.y2) / 2.0f;
    keyPress('c', platform::Mod::Cmd);
    platform::MouseEvent to = mouse(xAt(6000), y);
    window->mouseMove(to);
    keyPress('v', platform::Mod::Cmd);
    platform::MouseEvent again = mouse(xAt(6000), y);
    window->mouseMove(again);
    frames(2);
    ASSERT_TRUE(window->getComposition()->isEditing()) << "the paste follows the pointer";
    const platform::Surface8u pasting = shot();

    // The first row floats over the lanes, where they are empty.
    int covered = 0;
    for (int py = int(list->getTracks(false)[0]->getRect().y1); py < int(last.y2); ++py)
        if (!lwtest::pixelNear(pasting, int(xAt(6000)), py, lwtest::pixelAt(idle, int(xAt(6000)), py), 8)) ++covered;
    EXPECT_GT(covered, 30) << "the pasted copies are drawn over the lanes";
    // The two rows below it would cover the music row's top.
    for (int py = int(music.y1) + 1; py < int(music.y1) + 40; py += 4)
        for (int t : {5200, 6000, 6800})
            EXPECT_TRUE(lwtest::pixelNear(pasting, int(xAt(t)), py, lwtest::pixelAt(idle, int(xAt(t)), py), 1))
                << t << " ms, y " << py;
    platform::KeyEvent escape = key(27);
    window->keyDown(escape);
}

} // namespace
