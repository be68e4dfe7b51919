/*
 * Checks scroll bars alone and inside a scrollable window. A bar works out its thumb from the
 * content and view rectangles and a scroll offset; the window decides which bars show, passes
 * mouse and wheel events to them and moves the selected panel. Wheel turns and button presses set
 * a target that update approaches frame by frame, while setScroll, track clicks and drags act at
 * once. The bar tests need no drawing, whereas the window tests run on the GL fixture.
 */
#include <cmath>
#include <memory>
#include <vector>

#include "TestWidgets.h"
#include "UiGlTest.h"
#include "core/Cursor.h"
#include "ui/ScrollableWindow.h"

using namespace gm;
using namespace lwtest;

namespace {

// The inputs come first, then the expected results. The last three values are checked only when
// the bar is shown.
struct ThumbCase {
    float view, content, offset;
    bool shown;
    float track, thumb, travel, position;
};

} // namespace

TEST(ScrollBarTest, ThumbFollowsContentAndViewLengths) {
    // The track is the view less two buttons of 16: 300 - 32 = 268. The thumb takes the visible
    // share of it, 268 * 300 / 600 = 134, and the travel is what remains, 134. The position is the
    // scrolled share of the travel: 150 of 300 gives 67.
    const ThumbCase cases[] = {
        {300, 600, 150, true, 268, 134, 134, 67},
        {300, 600, 0, true, 268, 134, 134, 0},
        {300, 600, 300, true, 268, 134, 134, 134},
        // A long panel: the thumb keeps at least the bar's thickness.
        {300, 10000, 0, true, 268, 16, 252, 0},
        {300, 10000, 9700, true, 268, 16, 252, 252},
        // A short track shrinks the thumb toward 2 points instead.
        {56, 200, 0, true, 24, 12.5f, 11.5f, 0},
        // Three thicknesses do not fit: no bar.
        {47, 200, 0, false, 15, 0, 0, 0},
        // An offset beyond the end is pulled back at once.
        {300, 400, 250, true, 268, 201, 67, 67},
    };
    for (const ThumbCase& c : cases) {
        // The bar is given pointers to these three locals, so they are declared before it and
        // outlive it.
        Rectf content(0, 0, 100, c.content), view(0, 0, 100, c.view);
        glm::vec2 scroll(0, c.offset);
        ScrollBar bar;
        bar.vertical = true;
        // setup turns this off again when the view is too short, as at 47, which is less than 3 *
        // 16 = 48.
        bar.shown = true;
        bar.setup(&content, &view, &scroll);
        SCOPED_TRACE(testing::Message() << "view " << c.view << " content " << c.content << " offset " << c.offset);
        EXPECT_EQ(bar.shown, c.shown);
        EXPECT_FLOAT_EQ(bar.getTrackLength(), c.track);
        if (!c.shown) continue;
        EXPECT_FLOAT_EQ(bar.getThumbLength(), c.thumb);
        EXPECT_FLOAT_EQ(bar.getThumbTravel(), c.travel);
        EXPECT_FLOAT_EQ(bar.getThumbPosition(), c.position);
        // The track begins after the back button, which takes the first 16 points.
        EXPECT_FLOAT_EQ(bar.getThumbRect().y1, 16 + c.position);
        EXPECT_FLOAT_EQ(bar.getThumbRect().getHeight(), c.thumb);
        // The largest offset is content less view: with 400 and 300, an offset of 250 comes back
        // as 100.
        EXPECT_FLOAT_EQ(bar.getScroll(), std::min(c.offset, c.content - c.view));
    }
}

TEST(ScrollBarTest, HorizontalBarLiesBelowTheView) {
    Rectf content(0, 0, 600, 100), view(10, 20, 310, 120);
    glm::vec2 scroll(150, 0);
    // The vertical flag is left at its default, which is horizontal.
    ScrollBar bar;
    bar.shown = true;
    bar.setup(&content, &view, &scroll);
    EXPECT_EQ(bar.getBarRect(), Rectf(10, 120, 310, 136));
    EXPECT_EQ(bar.getBackButtonRect(), Rectf(10, 120, 26, 136));
    EXPECT_EQ(bar.getForwardButtonRect(), Rectf(294, 120, 310, 136));
    // The same numbers as for a vertical bar of 300 over 600: the track begins at 10 + 16 = 26,
    // and the thumb lies 67 further on and is 134 long.
    EXPECT_EQ(bar.getThumbRect(), Rectf(26 + 67, 120, 26 + 67 + 134, 136));
}

// One row of the wheel rule: the two settings of the bar, the modifiers held, and whether the turn
// is accepted.
struct WheelCase {
    bool plain, shift;
    unsigned modifiers;
    bool accepted;
};

// A plain bar takes the wheel when no modifier is held, a shift bar when Shift is held and nothing
// else. A bar with both settings still takes Shift turns, and one with neither takes none.
TEST(ScrollBarTest, WheelRule) {
    using platform::Mod::Alt;
    using platform::Mod::Cmd;
    using platform::Mod::Shift;
    const WheelCase cases[] = {
        {true, false, 0, true},
        {true, false, Alt, false},
        {true, false, Cmd, false},
        {true, false, Shift, false}, // shift belongs to the other axis
        {true, true, Shift, true},
        {false, true, Shift, true},
        {false, true, Shift | Alt, false},
        {false, true, 0, false},
        {false, false, 0, false},
        {false, false, Shift, false},
    };
    for (const WheelCase& c : cases) {
        ScrollBar bar;
        bar.plainWheel = c.plain;
        bar.shiftWheel = c.shift;
        EXPECT_EQ(bar.acceptsWheel(mouseAt(0, 0, platform::MouseEvent::None, c.modifiers, 1)), c.accepted)
            << "plain " << c.plain << " shift " << c.shift << " modifiers " << c.modifiers;
    }
}

namespace {

class ScrollWindowTest : public UiGlTest {
protected:
    void SetUp() override {
        UiGlTest::SetUp();
        // A resize cursor left over from another test would keep presses away from the bars, so
        // the shared kind is reset to the arrow.
        Cursor::setKind(-1);
    }
    // The panel is built on the window's own content and view rectangles, so the window must
    // outlive it. Adding it selects it and updates the bars and the view at once, with no call to
    // update.
    std::shared_ptr<Content> addPanel(ScrollableWindow& window, float w, float h) {
        auto panel = std::make_shared<Content>(window.getContentRect(), window.getViewRect());
        panel->setSize(w, h);
        window.addContent(panel);
        return panel;
    }
};

} // namespace

TEST_F(ScrollWindowTest, TallPanelNeedsBothBars) {
    Rectf area(0, 0, 200, 300);
    ScrollableWindow window(area);
    // The height of 600 exceeds 300, so the vertical bar takes 16 of the width. That leaves 184
    // for a panel 200 wide, which brings in the horizontal bar and cuts the height to 284.
    addPanel(window, 200, 600);
    EXPECT_TRUE(window.getVerticalBar().shown);
    EXPECT_TRUE(window.getHorizontalBar().shown); // 200 > 184 once the vertical bar takes its room
    EXPECT_EQ(window.getViewRect(), Rectf(0, 0, 184, 284));
    // The frame buffer is made by the first render, at the view's size.
    Screen screen(200, 300);
    screen.frame([&] { window.draw(); });
    ASSERT_TRUE(window.getFbo());
    EXPECT_EQ(window.getFbo()->getSize(), glm::ivec2(184, 284));

    // A panel that fits needs none; its view is the whole area.
    Rectf other(0, 0, 200, 300);
    ScrollableWindow roomy(other);
    addPanel(roomy, 150, 250);
    EXPECT_FALSE(roomy.getVerticalBar().shown);
    EXPECT_FALSE(roomy.getHorizontalBar().shown);
    EXPECT_EQ(roomy.getViewRect(), other);

    // Reserved room is taken all the same.
    roomy.getVerticalBar().reserved = true;
    roomy.updateContentRect();
    EXPECT_EQ(roomy.getViewRect(), Rectf(0, 0, 184, 300));

    // A thinner format gives the view more room.
    ScrollBar::Format thin;
    thin.thickness = 12;
    window.setScrollBarFormat(thin);
    window.updateContentRect();
    EXPECT_EQ(window.getViewRect(), Rectf(0, 0, 188, 288));
    EXPECT_EQ(window.getVerticalBar().getBarRect(), Rectf(188, 0, 200, 288));
}

TEST_F(ScrollWindowTest, WheelOverTheViewEasesTowardItsTarget) {
    Rectf area(0, 0, 200, 300);
    ScrollableWindow window(area);
    window.setWheelScrollsVertical();
    // A width of 184 is just what the vertical bar leaves of 200, so no horizontal bar appears and
    // the view keeps its full height of 300.
    auto panel = addPanel(window, 184, 600);
    ScrollBar& bar = window.getVerticalBar();
    bar.setScroll(250);
    window.update();
    EXPECT_EQ(window.getContentRect().y1, -250);

    MouseEvent wheel = mouseAt(50, 50, platform::MouseEvent::None, 0, 1.0f);
    window.mouseWheel(wheel);
    EXPECT_FALSE(wheel.isHandled()); // bars never take the event
    // One turn is a step of 100, and a positive increment scrolls toward the start: 250 - 100 =
    // 150.
    EXPECT_EQ(bar.getTarget(), 150);
    std::vector<float> offsets;
    // The frame limit ends the loop even if the easing never settles.
    for (int frame = 0; frame < 30 && bar.isAnimating(); ++frame) {
        window.update();
        offsets.push_back(bar.getScroll());
    }
    ASSERT_GE(offsets.size(), 3u);
    // Each update covers 40 percent of the remaining way: of 100 that is 40, giving 210, then 24
    // of the remaining 60, giving 186, then 14.4 of 36, giving 171.6. At the end the offset lands
    // exactly on the target.
    EXPECT_FLOAT_EQ(offsets[0], 210);
    EXPECT_FLOAT_EQ(offsets[1], 186);
    EXPECT_FLOAT_EQ(offsets[2], 171.6f);
    EXPECT_EQ(offsets.back(), 150);
    EXPECT_FALSE(bar.isAnimating());
    for (size_t i = 1; i < offsets.size(); ++i) EXPECT_LT(offsets[i], offsets[i - 1]);
    // The eased offset reaches the panel one frame later.
    window.update();
    EXPECT_EQ(window.getContentRect().y1, -150);
    EXPECT_EQ(panel->getScrollOffset(), glm::vec2(0, 150));

    // With alt held the view ignores the wheel; over the bar itself any wheel scrolls.
    MouseEvent altWheel = mouseAt(50, 50, platform::MouseEvent::None, platform::Mod::Alt, 1.0f);
    window.mouseWheel(altWheel);
    EXPECT_FALSE(bar.isAnimating());
    // x = 190 is on the bar, which spans 184 to 200.
    MouseEvent overBar = mouseAt(190, 150, platform::MouseEvent::None, platform::Mod::Alt, -1.0f);
    window.mouseWheel(overBar);
    EXPECT_EQ(bar.getTarget(), 250);
}

// Each wheel turn moves the view one step, however many frames passed between two turns: a slow
// frame hands on turns before the easing of the one before has settled.
TEST_F(ScrollWindowTest, WheelTurnsAddUpWhateverTheFramesBetweenThem) {
    for (const int framesBetween : {0, 1, 3, 30}) {
        SCOPED_TRACE(framesBetween);
        Rectf area(0, 0, 200, 300);
        ScrollableWindow window(area);
        window.setWheelScrollsVertical();
        // The range is 900 - 300 = 600, so two steps of 100 do not meet the end.
        addPanel(window, 184, 900);
        ScrollBar& bar = window.getVerticalBar();
        for (int turn = 0; turn < 2; ++turn) {
            MouseEvent wheel = mouseAt(50, 50, platform::MouseEvent::None, 0, -1.0f);
            window.mouseWheel(wheel);
            for (int frame = 0; frame < framesBetween; ++frame) window.update();
        }
        // The second turn adds to the target, not to the offset reached so far. After one frame
        // the offset is 40, and counting from there would give 140 instead of 200.
        EXPECT_EQ(bar.getTarget(), 200);
        for (int frame = 0; frame < 60 && bar.isAnimating(); ++frame) window.update();
        EXPECT_EQ(bar.getScroll(), 200);
    }
    // Turns beyond the end stop there, and a turn back counts from the end.
    Rectf area(0, 0, 200, 300);
    ScrollableWindow window(area);
    window.setWheelScrollsVertical();
    addPanel(window, 184, 450);
    ScrollBar& bar = window.getVerticalBar();
    // The end is at 450 - 300 = 150, so the targets run 100, 150, 150 and then 50. If the excess
    // were remembered, the turn back would seem to do nothing.
    for (const float increment : {-1.0f, -1.0f, -1.0f, 1.0f}) {
        MouseEvent wheel = mouseAt(50, 50, platform::MouseEvent::None, 0, increment);
        window.mouseWheel(wheel);
    }
    EXPECT_EQ(bar.getTarget(), 50);
}

TEST_F(ScrollWindowTest, WheelOverAComponentThatTakesItScrollsTheWindowToo) {
    Rectf area(0, 0, 200, 300);
    ScrollableWindow window(area);
    window.setWheelScrollsVertical();
    auto panel = addPanel(window, 184, 600);
    auto dropDown = std::make_shared<TestBox>(window.getContentRect(), window.getViewRect(), glm::vec2(10, 10),
                                              glm::vec2(100, 20));
    panel->addChild(dropDown);
    // The box was added after the panel was laid out; without this pass the wheel would not be
    // sure to find it under the mouse.
    panel->resize();
    MouseEvent wheel = mouseAt(20, 20, platform::MouseEvent::None, 0, -1.0f);
    window.mouseWheel(wheel);
    // The box gets the turn first, and the bar moves even though the box took it.
    EXPECT_EQ(dropDown->wheels, 1);
    EXPECT_TRUE(window.getVerticalBar().isAnimating());
    EXPECT_EQ(window.getVerticalBar().getTarget(), 100);

    // A wheel turn another window already took moves nothing.
    ScrollBar& bar = window.getVerticalBar();
    // Setting the offset directly also stops the running ease, so any movement seen below would
    // come from the taken event.
    bar.setScroll(0);
    MouseEvent taken = mouseAt(20, 20, platform::MouseEvent::None, 0, -1.0f);
    taken.setHandled();
    window.mouseWheel(taken);
    EXPECT_FALSE(bar.isAnimating());
    EXPECT_EQ(dropDown->wheels, 1);
}

TEST_F(ScrollWindowTest, HeldForwardButtonKeepsStepping) {
    Rectf area(0, 0, 200, 300);
    ScrollableWindow window(area);
    addPanel(window, 184, 550); // C - V = 250
    ScrollBar& bar = window.getVerticalBar();
    const Rectf forward = bar.getForwardButtonRect();
    // The press sets the first target at once, so the list below starts with 100 before any
    // update.
    MouseEvent press = pressAt(int(forward.x1) + 4, int(forward.y1) + 4);
    window.mouseDown(press);
    EXPECT_EQ(bar.getForwardButtonColor(), ScrollBar::Format().pressedColor);
    std::vector<float> targets{bar.getTarget()};
    for (int frame = 0; frame < 100 && bar.isAnimating(); ++frame) {
        window.update();
        // While the button is held, update moves the target on by another 100, and the last step
        // is cut to the end of the range at 250.
        if (bar.getTarget() != targets.back()) targets.push_back(bar.getTarget());
        // The third target is the end itself. Releasing here shows that the release does not cut
        // short the step already under way.
        if (targets.size() == 3) {
            MouseEvent release = mouseAt(int(forward.x1) + 4, int(forward.y1) + 4, platform::MouseEvent::Left);
            window.mouseUp(release);
        }
    }
    EXPECT_EQ(targets, (std::vector<float>{100, 200, 250}));
    EXPECT_EQ(bar.getScroll(), 250); // the running step finished after the release
    EXPECT_FALSE(bar.isAnimating());
}

TEST_F(ScrollWindowTest, TrackClickCentresTheThumbAndDragFollowsTheMouse) {
    Rectf area(0, 0, 200, 300);
    ScrollableWindow window(area);
    addPanel(window, 184, 600);
    ScrollBar& bar = window.getVerticalBar();
    // Below the thumb: the thumb's centre lands on the click at once, the offset follows.
    MouseEvent click = pressAt(190, 200);
    window.mouseDown(click);
    EXPECT_FALSE(bar.isAnimating());
    // The track begins at 16 and half the thumb is 67, so the centre lands on 200 at position 200
    // - 16 - 67 = 117.
    EXPECT_FLOAT_EQ(bar.getThumbPosition(), 117);
    EXPECT_FLOAT_EQ((bar.getThumbRect().y1 + bar.getThumbRect().y2) / 2, 200);
    // The travel of 134 stands for a range of 600 - 300 = 300, so each point of thumb movement is
    // 300 / 134 points of content.
    EXPECT_FLOAT_EQ(bar.getScroll(), 117.0f * 300.0f / 134.0f);
    const float clicked = bar.getScroll();
    MouseEvent up = mouseAt(190, 150, platform::MouseEvent::Left);
    window.mouseUp(up);

    // A splitter's resize cursor keeps the press for the splitter.
    Cursor::setKind(0);
    // This point is on the track above the thumb, where a press would scroll if the cursor were
    // the arrow.
    MouseEvent overSplitter = pressAt(190, 20);
    window.mouseDown(overSplitter);
    EXPECT_FALSE(bar.isAnimating());
    EXPECT_FLOAT_EQ(bar.getScroll(), clicked);
    Cursor::setKind(-1);

    // Read after the click, since the thumb has moved; the hover and the grab below both aim 5
    // points below its top.
    const Rectf thumb = bar.getThumbRect();
    MouseEvent hover = mouseAt(190, int(thumb.y1) + 5);
    window.mouseMove(hover);
    EXPECT_EQ(bar.getThumbColor(), ScrollBar::Format().hoverColor);
    EXPECT_EQ(bar.getBackButtonColor(), ScrollBar::Format().normalColor);
    EXPECT_FALSE(hover.isHandled());
    MouseEvent grab = pressAt(190, int(thumb.y1) + 5);
    window.mouseDown(grab);
    EXPECT_TRUE(bar.isDragging());
    // Far beyond the window: the drag goes on outside the bar, and the thumb stops at the end of
    // its travel.
    MouseEvent drag = mouseAt(190, int(thumb.y1) + 5 + 1000, platform::MouseEvent::Left);
    window.mouseDrag(drag);
    EXPECT_FLOAT_EQ(bar.getThumbPosition(), bar.getThumbTravel()); // stopped at the end
    EXPECT_FLOAT_EQ(bar.getScroll(), 300);
    // The release is nowhere near the thumb, and it must end the drag all the same.
    MouseEvent release = mouseAt(190, 0, platform::MouseEvent::Left);
    window.mouseUp(release);
    EXPECT_FALSE(bar.isDragging());
}

TEST_F(ScrollWindowTest, EveryPanelKeepsItsOwnOffset) {
    Rectf area(0, 0, 200, 300);
    ScrollableWindow window(area);
    auto first = addPanel(window, 184, 600);
    window.getVerticalBar().setScroll(120);
    // Brings the panel in line with the offset just set before another panel is selected.
    window.update();
    auto second = addPanel(window, 184, 900);
    // The newly added panel is selected and starts at its own offset of zero, not at the 120 of
    // the first.
    EXPECT_EQ(window.getScrollOffset(), glm::vec2(0));
    window.getVerticalBar().setScroll(40);
    window.update();
    // Selecting restores the saved offset and moves the content rectangle at once; no update is
    // needed in between.
    window.selectContent(0);
    EXPECT_EQ(window.getScrollOffset(), glm::vec2(0, 120));
    EXPECT_EQ(window.getContentRect().y1, -120);
    window.selectContent(1);
    EXPECT_EQ(window.getScrollOffset(), glm::vec2(0, 40));

    // A reset request brings the panel back to the top-left.
    second->requestScrollReset();
    window.update();
    EXPECT_EQ(window.getScrollOffset(), glm::vec2(0));
    // The update that carries out the request also clears it, so the user can scroll away again
    // afterwards.
    EXPECT_FALSE(second->isScrollResetRequested());
}

TEST_F(ScrollWindowTest, ShrinkingPanelIsPulledBackWithoutEasing) {
    Rectf area(0, 0, 200, 300);
    ScrollableWindow window(area);
    auto panel = addPanel(window, 184, 600);
    window.getVerticalBar().setScroll(300);
    window.update();
    panel->setSize(184, 400);
    window.update();
    // The range is now 400 - 300 = 100, so the old offset of 300 no longer exists and is cut to
    // 100 within the same update.
    EXPECT_EQ(window.getScrollOffset().y, 100);
    EXPECT_FALSE(window.getVerticalBar().isAnimating());
    panel->setSize(150, 250); // fits entirely
    window.update();
    EXPECT_EQ(window.getScrollOffset().y, 0);
    EXPECT_FALSE(window.getVerticalBar().shown);
}

TEST_F(ScrollWindowTest, CollapsedWindowDrawsNothingAndIgnoresEvents) {
    Screen screen(220, 320);
    Rectf area(0, 0, 200, 300);
    ScrollableWindow window(area);
    auto panel = addPanel(window, 184, 600);
    auto box = std::make_shared<TestBox>(window.getContentRect(), window.getViewRect(), glm::vec2(0),
                                         glm::vec2(50, 50));
    panel->addChild(box);
    // A height of 1.5 counts as collapsed.
    window.setRect(Rectf(0, 0, 200, 1.5f));
    EXPECT_TRUE(window.isCollapsed());
    // The point is inside the remaining strip and over the box, so it is the collapsed state that
    // stops the press.
    MouseEvent press = pressAt(10, 1);
    window.mouseDown(press);
    EXPECT_EQ(box->presses, 0);
    const auto shot = screen.frame([&] { window.draw(); }, Color(1, 1, 1));
    // The background was cleared to white, so any drawing by the window would show at this pixel.
    EXPECT_TRUE(pixelNear(shot, 10, 0, {255, 255, 255, 255}));

    // Growing back is enough to lay out the panel and its box again: the next press arrives
    // without a resize or an update.
    window.setRect(Rectf(0, 0, 200, 300));
    EXPECT_FALSE(window.isCollapsed());
    MouseEvent again = pressAt(10, 10);
    window.mouseDown(again);
    EXPECT_EQ(box->presses, 1);
}

TEST_F(ScrollWindowTest, DrawsTheScrolledPanelAndTheBars) {
    Screen screen(100, 100);
    Rectf area(0, 0, 100, 100);
    ScrollableWindow window(area);
    // A width of 84 leaves exactly 16 for the vertical bar, so no horizontal bar covers the
    // bottom.
    auto panel = addPanel(window, 84, 300);
    panel->setBackgroundColor(ColorA(0.2f, 0.2f, 0.2f, 1));
    Rectf& lay = window.getContentRect();
    Rectf& clip = window.getViewRect();
    panel->addChild(std::make_shared<TestBox>(lay, clip, glm::vec2(0, 100), glm::vec2(84, 10), ColorA(1, 0, 0, 1)));
    panel->resize();
    // The order matters: the offset is set first, update then moves the panel, and only after that
    // does the frame show the box at y = 100 in the top rows.
    window.getVerticalBar().setScroll(100);
    window.update();
    const auto shot = screen.frame([&] { window.draw(); });
    EXPECT_TRUE(pixelNear(shot, 40, 5, {255, 0, 0, 255}));  // the box scrolled to the top
    EXPECT_TRUE(pixelNear(shot, 40, 15, toRgba(ColorA(0.2f, 0.2f, 0.2f, 1))));
    const ScrollBar& bar = window.getVerticalBar();
    const Rgba track = toRgba(ColorA(ScrollBar::Format().trackColor, 1));
    const Rgba normal = toRgba(ColorA(ScrollBar::Format().normalColor, 1));
    // So close to the thumb's inset edge either colour is accepted; the two checks below settle
    // the middle and the border.
    EXPECT_TRUE(pixelNear(shot, 85, 50, track) || pixelNear(shot, 85, 50, normal));
    // The track is 100 - 32 = 68 and the thumb a third of it, about 22.7. Scrolled 100 of 200 it
    // sits halfway, so its middle is at about y = 50.
    const int thumbMiddle = int((bar.getThumbRect().y1 + bar.getThumbRect().y2) / 2);
    EXPECT_TRUE(pixelNear(shot, 92, thumbMiddle, normal));
    EXPECT_TRUE(pixelNear(shot, 84, thumbMiddle, track)); // the thumb is inset by 2 across the bar
}
