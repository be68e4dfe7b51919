// A scroll in time moves the timeline window's kept pictures (composition, ruler, music row) and
// renders only the columns that come into view; the frame must then be the one a whole render
// gives, pixel for pixel. Frames are drawn through the window and read back.
#include <gtest/gtest.h>

#include <cmath>

#include "TimelineWindowTestSupport.h"
#include "core/Draw.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "support/GlDrawEnvironment.h"

using namespace gm;
using namespace timelinetest;

namespace {

class ScrollShiftGlTest : public TimelineWindowTest {
protected:
    void SetUp() override {
        TimelineWindowTest::SetUp();
        lwtest::useInstalledGlDrawBackend();
        timelineZoom = 0.1f; // 100 px per second
        endMark = 90000;
        // Four lanes in two groups, elements of 1 s with gaps of 0.7 s over 85 s.
        fillShow(*list, 2, 2, 50, 1000, 700);
        for (const TrackRef& lane : list->getTracks(false))
            for (const AbstractElementRef& e : lane->getElements()) e->setSelected(false);
        window->resize();
        frames(2);
        window->getHorizontalBar().setScroll(1500.0f);
        frames(1);
        shot();
    }
    void TearDown() override {
        lwtest::unwindDrawStack();
        TimelineWindowTest::TearDown();
    }

    platform::Surface8u draw() {
        return screen.frame([this] {
            window->draw();
            Draw::flush();
        });
    }
    // The frame once what eases and what is made over several frames has settled.
    platform::Surface8u shot() {
        platform::Surface8u s = draw();
        for (int i = 0; i < 200 && window->pollRender(); ++i) {
            frames(1);
            s = draw();
        }
        return s;
    }
    // The same frame with every part rendered anew.
    platform::Surface8u whole() {
        window->getContents().requestRedraw();
        return shot();
    }
    void scrollBy(float dx) { window->getHorizontalBar().setScroll(scrollX() + dx); }
    // Pixels whose colour differs (alpha aside, as the screen shows them).
    static int differing(const platform::Surface8u& a, const platform::Surface8u& b) {
        if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight()) return -1;
        const size_t channels = a.getRowBytes() / size_t(a.getWidth());
        const uint8_t* p = a.getData();
        const uint8_t* q = b.getData();
        int n = 0;
        for (size_t i = 0, count = size_t(a.getWidth()) * size_t(a.getHeight()); i < count; ++i, p += channels, q += channels)
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ++n;
        return n;
    }
    // The middle of lane i at time t, in window points.
    glm::vec2 at(int i, int t) const {
        const Rectf& r = list->getTracks(false).at(size_t(i))->getRect();
        return {window->getContentRect().x1 + float(t) * timelineZoom, (r.y1 + r.y2) * 0.5f};
    }
    AbstractElementRef element(int lane, int index) const {
        return list->getTracks(false).at(size_t(lane))->getElements().at(size_t(index));
    }

    lwtest::Screen screen{1016, 466};
};

TEST_F(ScrollShiftGlTest, AMovedPictureIsTheWholeRenderAfterScrollsOfEverySizeBothWays) {
    // Small and large steps, steps past a tick label, and steps wider than the window (rendered whole).
    const float steps[] = {1.0f, 7.0f, 120.0f, 333.0f, -5.0f, -64.0f, -250.0f, 2000.0f, -1700.0f, 999.0f};
    for (const float step : steps) {
        SCOPED_TRACE(step);
        const platform::Surface8u before = draw();
        scrollBy(step);
        frames(1);
        const platform::Surface8u moved = shot();
        EXPECT_GT(differing(before, moved), 0);
        EXPECT_EQ(differing(moved, whole()), 0);
    }
}

TEST_F(ScrollShiftGlTest, TheKeptPictureIsMovedNotRenderedAgain) {
    // A change no one announced in view: shown only where the lanes are rendered anew.
    const int t = int(timeAtX(300.0f)) / 1700 * 1700 + 500;
    element(0, t / 1700)->setSelected(true);
    scrollBy(40.0f);
    frames(1);
    const platform::Surface8u moved = shot();
    const glm::vec2 p = at(0, t);
    ASSERT_GT(p.x, 200.0f);
    // Moved with the lanes, the element still shows its red without the selection's white.
    EXPECT_GT(lwtest::pixelAt(moved, int(p.x), int(p.y)).r, 150);
    EXPECT_LT(lwtest::pixelAt(moved, int(p.x), int(p.y)).g, 30);
    const platform::Surface8u rendered = whole();
    EXPECT_GT(lwtest::pixelAt(rendered, int(p.x), int(p.y)).g, 100);
}

TEST_F(ScrollShiftGlTest, ALaneThatChangesWhileTheViewScrollsIsDrawnAnew) {
    for (const float step : {90.0f, -130.0f}) {
        SCOPED_TRACE(step);
        // Both the lane's announced change and the scroll in the same frame.
        const int t = int(timeAtX(500.0f)) / 1700 * 1700 + 500;
        const AbstractElementRef e = element(2, t / 1700);
        e->setSelected(!e->isSelected());
        list->getTracks(false).at(2)->setLookChanged();
        scrollBy(step);
        frames(1);
        const platform::Surface8u moved = shot();
        const glm::vec2 p = at(2, t);
        EXPECT_EQ(lwtest::pixelAt(moved, int(p.x), int(p.y)).g > 100, e->isSelected());
        EXPECT_EQ(differing(moved, whole()), 0);
    }
}

TEST_F(ScrollShiftGlTest, AfterAZoomTheMovedPictureIsTheWholeRender) {
    // Twice: the ruler's labels then carry milliseconds and reach farther beside their ticks.
    window->zoomIn();
    frames(1);
    const platform::Surface8u zoomed = shot();
    EXPECT_EQ(differing(zoomed, whole()), 0);
    window->zoomIn();
    frames(1);
    shot();
    for (const float step : {45.0f, -210.0f, 11.0f, 17.0f, 23.0f, 29.0f, -31.0f, -37.0f}) {
        SCOPED_TRACE(step);
        scrollBy(step);
        frames(1);
        const platform::Surface8u moved = shot();
        EXPECT_EQ(differing(moved, whole()), 0);
    }
}

TEST_F(ScrollShiftGlTest, TheFollowScrollEasesInWholePixelsAndEachStepIsTheWholeRender) {
    playing = true;
    timeCursor = 40000;
    postEvent(EventCode::followCursor);
    frames(1);
    ASSERT_TRUE(window->getHorizontalBar().isAnimating());
    int steps = 0;
    while (window->getHorizontalBar().isAnimating() && steps < 40) {
        const platform::Surface8u moved = draw();
        EXPECT_EQ(scrollX(), std::round(scrollX())) << "step " << steps;
        EXPECT_EQ(differing(moved, whole()), 0) << "step " << steps;
        frames(1);
        ++steps;
    }
    EXPECT_GT(steps, 3);
    // The cursor ends 50 px from the left edge.
    EXPECT_EQ(scrollX(), 40000.0f * timelineZoom - 50.0f);
    playing = false;
}

} // namespace
