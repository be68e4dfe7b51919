// The timeline window: layout, scrolling and zooming with the wheel, the navigation codes,
// auto-scroll at the edges and while playing, and the view following undo.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "TimelineWindowTestSupport.h"
#include "core/EventCodes.h"
#include "core/ExtendedMouseEvent.h"
#include "core/TimeUtils.h"
#include "model/TimeControl.h"

using namespace gm;
using namespace timelinetest;
using platform::Mod::Alt;
using platform::Mod::Cmd;
using platform::Mod::Shift;

namespace {

// A manager in the middle of a drag that records the positions it is handed.
class DragRecorder : public TrackEventManager {
public:
    explicit DragRecorder(std::shared_ptr<TrackList> list) : TrackEventManager(std::move(list)) {}
    // The base handler is not called, so a replayed drag edits nothing and just adds one entry to
    // each vector. The two stay aligned by index, so back() of both describes the same call.
    void mouseDrag(MouseEvent& e) override {
        positions.push_back(utils::getEventPos(e));
        plain.push_back(utils::isPlainMouseEvent(e));
    }
    std::vector<glm::vec2> positions;
    std::vector<bool> plain;
};

} // namespace

TEST_F(TimelineWindowTest, LaysOutRulerCompositionAndMusicRow) {
    EXPECT_EQ(window->getAreaRect(), Rectf(0, 0, 1000, 450));
    EXPECT_EQ(window->getRulerRect(), Rectf(0, 0, 1000, 35));
    EXPECT_EQ(window->getCompositionRect(), Rectf(0, 36, 1000, 399));
    EXPECT_EQ(window->getMusicRect(), Rectf(0, 400, 1000, 450));

    // Little height: the composition keeps 80 px and the music row leaves the window.
    window->setRect(Rectf(0, 0, 1016, 150));
    // The area is 150 - 16 = 134 px high. A 50 px music row held at the bottom would start at 84
    // and leave the composition under 50 px, so the minimum wins: 36 + 80 = 116, with the row one
    // pixel below.
    EXPECT_EQ(window->getCompositionRect(), Rectf(0, 36, 1000, 116));
    EXPECT_EQ(window->getMusicRect().y1, 117.0f);

    // These two heights sit on either side of the limit: 15 collapses the window, 16 is the first
    // that does not.
    window->setRect(Rectf(0, 0, 1016, 15));
    EXPECT_TRUE(window->isCollapsed());
    window->setRect(Rectf(0, 0, 1016, 16));
    EXPECT_FALSE(window->isCollapsed());
}

TEST_F(TimelineWindowTest, PublishesTheVisibleRangeEveryFrame) {
    endMark = 600000;
    frames(1);
    // Scroll is in pixels and the zoom is 0.01 px per ms, so 2500 px is 250000 ms and the 1000 px
    // area spans 100000 ms. The end mark lies at 6000 px, which keeps this scroll within reach.
    window->getHorizontalBar().setScroll(2500);
    frames(2);
    EXPECT_EQ(visibleStartTime, 250000);
    EXPECT_EQ(visibleEndTime, 250000 + 100000);
}

struct WheelZoomCase {
    float x;
    unsigned modifiers;
    // Applied one after another to the same zoom, so each step starts from the result of the
    // previous one.
    std::vector<float> increments;
};

TEST_F(TimelineWindowTest, WheelZoomKeepsTheTimeUnderThePointer) {
    const WheelZoomCase cases[] = {
        {500, Alt, {1, 1, 2, -1, -2, 0.5f, 1}},
        {37, Cmd, {3, 3, 3, -2, -2}},
        {987, Alt, {-1, -1, 4, 0.25f, 0.25f}},
        {250, Cmd | Shift, {2, -1, 1, 1}},
    };
    for (const WheelZoomCase& c : cases) {
        SCOPED_TRACE(c.x);
        timelineZoom = 0.01f;
        endMark = 900000;
        window->resize();
        // Starting at 3000 leaves room to keep the anchor without hitting either end. In the x 987
        // case the anchor is 398700 ms; at that case's lowest zoom, 0.0036, it lies at about 1435
        // px, so the view still starts near 448.
        window->getHorizontalBar().setScroll(3000);
        frames(1);
        // The pointer only moved here: no drag went before.
        platform::MouseEvent move = mouse(c.x, 200);
        window->mouseMove(move);
        // Taken once before the steps, so drift that builds up over a whole sequence fails too,
        // not just an error in a single step.
        const double before = timeAtX(c.x);
        for (float increment : c.increments) {
            const float zoom = timelineZoom;
            platform::MouseEvent e = wheel(c.x, 200, increment, c.modifiers);
            window->mouseWheel(e);
            frames(1);
            // An increment of 1 multiplies the zoom by 1.4 and -2 by 0.2, with 20.8 as the
            // ceiling. The tolerance scales with the zoom because the stored value is a float.
            EXPECT_NEAR(timelineZoom, std::min(20.8, (increment * 0.4 + 1.0) * zoom), 1e-6 * zoom);
            EXPECT_NEAR(timeAtX(c.x), before, 1.0);
            EXPECT_NEAR(timeUnderMouse, before, 1.0);
        }
    }
}

TEST_F(TimelineWindowTest, PlainWheelScrollsTimeEverywhereAndShiftWheelTheTracksOverTheComposition) {
    endMark = 600000;
    fillShow(*list, 12, 1, 0, 0, 0);
    window->resize();
    frames(1);
    // Without tracks overflowing the composition there would be nothing to scroll, and the
    // vertical checks below would mean little.
    ASSERT_TRUE(window->getVerticalBar().shown);
    // One height each in the ruler, the composition and the music row.
    for (float y : {10.0f, 200.0f, 430.0f}) {
        SCOPED_TRACE(y);
        window->getHorizontalBar().setScroll(1000);
        platform::MouseEvent e = wheel(500, y, -2);
        window->mouseWheel(e);
        frames(30);
        // A plain wheel moves 100 px per unit against the sign of the increment: 1000 + 2 * 100 =
        // 1200.
        EXPECT_FLOAT_EQ(scrollX(), 1200.0f);
    }
    platform::MouseEvent overRuler = wheel(500, 10, -2, Shift);
    window->mouseWheel(overRuler);
    frames(30);
    EXPECT_FLOAT_EQ(window->getScrollOffset().y, 0.0f);
    platform::MouseEvent overTracks = wheel(500, 200, -2, Shift);
    window->mouseWheel(overTracks);
    frames(30);
    // Track scrolling is 40 px per unit, so -2 gives 80. The horizontal position must still be the
    // 1200 left by the loop.
    EXPECT_FLOAT_EQ(window->getScrollOffset().y, 80.0f);
    EXPECT_FLOAT_EQ(scrollX(), 1200.0f);
}

TEST_F(TimelineWindowTest, ZoomCodesCentreAnOffScreenCursorAndMoveAVisibleOne40Percent) {
    endMark = 600000;
    window->resize();
    timeCursor = 300000; // x 3000 at 0.01: off-screen
    postEvent(EventCode::zoomIn);
    frames(1);
    EXPECT_FLOAT_EQ(timelineZoom, 0.018f);
    // Zooming in multiplies by 1.8. The cursor then lies at 5400 px, and a scroll of 4900 puts it
    // at x 500, the middle of the area.
    EXPECT_NEAR(scrollX(), 300000 * 0.018f - 500.0f, 0.01f);

    // Visible at x 200 of the area.
    timelineZoom = 0.01f;
    window->resize();
    window->getHorizontalBar().setScroll(2800);
    frames(1);
    postEvent(EventCode::zoomOut);
    frames(1);
    const float c = 300000 * 0.006f, a = 200.0f;
    EXPECT_FLOAT_EQ(timelineZoom, 0.006f);
    // The scroll blends 40% of the centred position with 60% of the one that would hold the cursor
    // still: 1300 * 0.4 + 1600 * 0.6 = 1480. The cursor lands at x 320, which is 40% of the way
    // from 200 to 500.
    EXPECT_NEAR(scrollX(), (c - 500.0f) * 0.4f + (c - a) * 0.6f, 0.01f);
}

TEST_F(TimelineWindowTest, ZoomingOutStopsWhereTheShowFitsButNeverRaisesALowerZoom) {
    endMark = 60000;
    window->resize();
    // Twenty unbounded steps of 0.6 would shrink the zoom more than 27000 times, so the loop is
    // certain to run into the lower limit.
    for (int i = 0; i < 20; ++i) window->zoomOut();
    const float fit = window->getComposition()->getMinZoom();
    EXPECT_FLOAT_EQ(timelineZoom, fit);
    // A zoom already below the limit must survive zoomOut unchanged; clamping it up to the limit
    // would enlarge the view on a zoom-out.
    timelineZoom = fit / 4;
    window->zoomOut();
    EXPECT_FLOAT_EQ(timelineZoom, fit / 4);
    window->zoomIn();
    EXPECT_FLOAT_EQ(timelineZoom, fit / 4 * 1.8f);
}

TEST_F(TimelineWindowTest, GoToStartTwiceFirstSeeksThenScrollsToTheBeginning) {
    endMark = 600000;
    // Centring the end mark needs a scroll of 5500, so the content must reach at least 6500 px.
    // The music gives 9000 px at this zoom.
    musicLength = 900000; // room to scroll past the end mark
    startMark = 200000;
    timeCursor = 250000;
    window->resize();
    window->getHorizontalBar().setScroll(4000);
    postEvent(EventCode::goToStart);
    frames(40);
    EXPECT_EQ(timeCursor, 200000);
    EXPECT_EQ(seeks, (std::vector<int>{200000}));
    EXPECT_FLOAT_EQ(scrollX(), 2000.0f - 500.0f);
    postEvent(EventCode::goToStart);
    frames(40);
    EXPECT_FLOAT_EQ(scrollX(), 0.0f);
    // The second press finds the cursor already on the start mark, so it scrolls without another
    // seek.
    EXPECT_EQ(seeks.size(), 1u);

    postEvent(EventCode::goToEnd);
    frames(40);
    EXPECT_EQ(timeCursor, 600000);
    EXPECT_FLOAT_EQ(scrollX(), 6000.0f - 500.0f);
    postEvent(EventCode::goToEnd);
    frames(40);
    EXPECT_FLOAT_EQ(scrollX(), content().getWidth() - 1000.0f);
}

TEST_F(TimelineWindowTest, PagingWhileStoppedSeeksToTheMiddleOfTheNewPageAndWhilePlayingOnlyScrolls) {
    endMark = 600000;
    startMark = 1000;
    window->resize();
    window->getHorizontalBar().setScroll(500);
    postEvent(EventCode::pageRight);
    frames(1);
    // The seek lands after a single frame, while the scroll is given 40 more to arrive. The new
    // page starts at 1500 px, so its middle is 2000 px, or 200000 ms.
    EXPECT_EQ(timeCursor, utils::pixelsToMs(1500.0f + 500.0f));
    EXPECT_EQ(seeks, (std::vector<int>{timeCursor}));
    frames(40);
    EXPECT_FLOAT_EQ(scrollX(), 1500.0f);

    playing = true;
    const int cursor = timeCursor;
    postEvent(EventCode::pageLeft);
    frames(40);
    EXPECT_FLOAT_EQ(scrollX(), 500.0f);
    EXPECT_EQ(timeCursor, cursor);

    playing = false;
    window->getHorizontalBar().setScroll(0);
    postEvent(EventCode::pageLeft);
    frames(1);
    // The page left of scroll 0 has its middle at -500 px, or -50000 ms, which is raised to the
    // start mark. A target clamped to scroll 0 first would have given 50000 instead.
    EXPECT_EQ(timeCursor, 1000) << "held inside the marks";
}

TEST_F(TimelineWindowTest, PlayingPastTheViewScrollsToFollowTheCursor) {
    TimeControl clock([this] { return now; });
    endMark = 600000;
    window->resize();
    frames(2);
    postEvent(EventCode::play);
    clock.update();
    for (int frame = 0; frame < 800; ++frame) {
        // The clock reads now in seconds, so 800 frames make 200 s. That is 2.5 px a frame and
        // about two view widths in all, enough to leave the first page.
        now += 1.0 / 4; // a quarter second a frame
        clock.update();
        frames(1);
        // The cursor may trail the left edge by up to 500 ms, so a scroll that overshoots it fails
        // at the frame where it happens.
        ASSERT_LE(visibleStartTime - 500, timeCursor) << frame;
        if (timeCursor > visibleEndTime) {
            // The clock posts the follow code at once; the view catches up within a few frames.
            frames(15);
            EXPECT_GE(visibleEndTime, timeCursor);
        }
    }
    EXPECT_GT(timeCursor, 190000);
    EXPECT_GT(scrollX(), 1000.0f);
    EXPECT_LE(visibleStartTime, timeCursor);
    EXPECT_GE(visibleEndTime, timeCursor);
}

TEST_F(TimelineWindowTest, ADragBeyondTheRightEdgeScrollsEveryFrameUntilRelease) {
    endMark = 600000;
    window->resize();
    auto recorder = std::make_shared<DragRecorder>(list);
    window->getComposition()->setManager(ManagerSlot::elementMouseMoving, recorder);
    // The recorder stands in for a drag in progress, so the window has a manager to hand the drags
    // to.
    recorder->setActive(true);
    platform::MouseEvent d = drag(1030, 200);
    window->mouseDrag(d);
    EXPECT_TRUE(window->isAutoScrollRight());
    EXPECT_FALSE(window->isAutoScrollDown());
    // The right scroll zone begins 10 px inside the 1000 px area, and the step is the pointer's
    // depth into it, here 40. The pointer is at mid-height, so the vertical step is zero.
    EXPECT_EQ(window->getAutoScrollStep(), glm::vec2(1030 - 990, 0));
    frames(10);
    EXPECT_GT(scrollX(), 100.0f);
    // Each frame replays the drag: clamped into the composition, with the true position kept.
    ASSERT_GE(recorder->positions.size(), 10u);
    EXPECT_EQ(recorder->positions.back(), glm::vec2(1030, 200));
    EXPECT_FALSE(recorder->plain.back());
    const float scrolled = scrollX();
    platform::MouseEvent up = release(1030, 200);
    window->mouseUp(up);
    frames(10);
    EXPECT_FALSE(window->isAutoScrolling());
    // Movement already under way may still finish after the release, but by no more than one 40 px
    // step.
    EXPECT_NEAR(scrollX(), scrolled, 40.0f);
}

TEST_F(TimelineWindowTest, AHeaderDragScrollsTracksButNotTime) {
    endMark = 600000;
    fillShow(*list, 12, 1, 0, 0, 0);
    window->resize();
    auto recorder = std::make_shared<DragRecorder>(list);
    window->getComposition()->setManager(ManagerSlot::trackHandleMoving, recorder);
    recorder->setActive(true);
    // This point lies past both the right edge and the bottom of the composition at 399, so the
    // slot holding the active manager decides that just the vertical direction scrolls.
    platform::MouseEvent d = drag(1030, 420);
    window->mouseDrag(d);
    EXPECT_TRUE(window->isAutoScrollDown());
    EXPECT_FALSE(window->isAutoScrollRight());
    frames(5);
    EXPECT_GT(window->getScrollOffset().y, 0.0f);
    EXPECT_FLOAT_EQ(scrollX(), 0.0f);
}

TEST_F(TimelineWindowTest, AddingAGroupScrollsTheTracksDownToIt) {
    fillShow(*list, 10, 1, 0, 0, 0);
    window->resize();
    frames(1);
    list->addGroup(DeviceConfig(136));
    frames(40);
    // The expected offset is the largest possible one, content height minus visible height, which
    // brings the bottom of the content into view.
    EXPECT_FLOAT_EQ(window->getScrollOffset().y, content().getHeight() - window->getCompositionRect().getHeight());
    EXPECT_GT(window->getScrollOffset().y, 0.0f);
}

TEST_F(TimelineWindowTest, AfterAnUndoTheViewScrollsToTheMainElementAndItsLane) {
    endMark = 600000;
    fillShow(*list, 10, 1, 0, 0, 0);
    window->resize();
    frames(2);
    history->setup(list);
    // Both targets start out of view: the ninth track is far down the list, and 400000 ms lies at
    // 4000 px while the view covers the first 1000.
    const TrackRef lane = list->getTracks(false)[8];
    AbstractElementRef element = solid(400000, 410000);
    lane->addElement(element, false);
    list->selectElement(element);
    list->setEdited(true);
    history->update();
    // A second step that leaves the selection elsewhere; the undo returns to the first.
    list->deselectAllElements();
    list->getTracks(false)[0]->addElement(solid(1000, 2000), false);
    list->setEdited(true);
    history->update();
    // The request is carried out by the history update that follows, and the frames after that let
    // the view travel to the restored selection.
    history->requestUndo();
    history->update();
    frames(60);
    EXPECT_LE(visibleStartTime, 400000);
    EXPECT_GE(visibleEndTime, 400000);
    const TrackRef restored = list->getMainElementTrack();
    ASSERT_TRUE(restored);
    // The lane must fit entirely between the composition's top and bottom, with half a pixel
    // allowed for a scroll that has not fully settled.
    EXPECT_GE(restored->getRect().y1, window->getCompositionRect().y1 - 0.5f);
    EXPECT_LE(restored->getRect().y2, window->getCompositionRect().y2 + 0.5f);
}
