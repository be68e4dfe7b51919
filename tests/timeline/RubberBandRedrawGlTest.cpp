// The rubber band redraws only the lanes whose selection it changed: the timeline window's
// cached picture of the other lanes stays as it was, and the redrawn lanes match a picture of
// the whole track area drawn anew. Frames are drawn through the window and read back.
#include <gtest/gtest.h>

#include "TimelineWindowTestSupport.h"
#include "core/Draw.h"
#include "platform/KeyCodes.h"
#include "support/GlDrawEnvironment.h"

using namespace gm;
using namespace timelinetest;

namespace {

class RubberBandRedrawGlTest : public TimelineWindowTest {
protected:
    void SetUp() override {
        TimelineWindowTest::SetUp();
        lwtest::useInstalledGlDrawBackend();
        timelineZoom = 0.1f; // 100 px per second
        endMark = 20000;
        // Four lanes in two groups, each with elements at 1-2 s, 3-4 s ... up to 9 s.
        fillShow(*list, 2, 2, 5, 1000, 1000);
        for (const TrackRef& lane : list->getTracks(false))
            for (const AbstractElementRef& e : lane->getElements()) e->setSelected(false);
        window->resize();
        frames(2);
    }
    void TearDown() override {
        lwtest::unwindDrawStack();
        TimelineWindowTest::TearDown();
    }

    // The window's frame once what eases has settled.
    platform::Surface8u shot() {
        platform::Surface8u s = draw();
        for (int i = 0; i < 200 && window->pollRender(); ++i) s = draw();
        return s;
    }
    platform::Surface8u draw() {
        frames(1);
        return screen.frame([this] {
            window->draw();
            Draw::flush();
        });
    }
    const Rectf& laneRect(int i) const { return list->getTracks(false).at(size_t(i))->getRect(); }
    // The middle of lane i at time t, in window points.
    glm::vec2 at(int i, int t) const {
        const Rectf& r = laneRect(i);
        return {window->getContentRect().x1 + float(t) * timelineZoom, (r.y1 + r.y2) * 0.5f};
    }
    static int differingInside(const platform::Surface8u& a, const platform::Surface8u& b, const Rectf& r,
                               bool inside) {
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x) {
                const bool in = r.contains(glm::vec2(float(x) + 0.5f, float(y) + 0.5f));
                if (in != inside) continue;
                const lwtest::Rgba p = lwtest::pixelAt(a, x, y), q = lwtest::pixelAt(b, x, y);
                if (p.r != q.r || p.g != q.g || p.b != q.b) ++n;
            }
        return n;
    }

    lwtest::Screen screen{1016, 466};
};

TEST_F(RubberBandRedrawGlTest, OnlyTheLanesWhoseSelectionChangedAreDrawnAgain) {
    ASSERT_EQ(list->getTrackCount(), 4u);
    // An Alt band, started in lane 3 between its elements at 4-5 s and 6-7 s.
    platform::MouseEvent down = press(at(3, 5500).x, at(3, 5500).y, platform::Mod::Alt);
    window->mouseDown(down);
    frames(1);
    platform::MouseEvent first = drag(at(3, 5800).x, at(3, 5800).y, platform::Mod::Alt);
    window->mouseDrag(first);
    const platform::Surface8u cleared = shot();

    // A change no one announced in lane 0: shown only if that lane is drawn again.
    list->getTracks(false).at(0)->getElements().at(2)->setSelected(true);
    const platform::Surface8u still = shot();
    // The band reaches lane 3's element at 6-7 s.
    platform::MouseEvent further = drag(at(3, 6500).x, at(3, 6500).y, platform::Mod::Alt);
    window->mouseDrag(further);
    const platform::Surface8u banded = shot();
    ASSERT_TRUE(list->getTracks(false).at(3)->getElements().at(3)->isSelected());

    // The element shows the white selection over its red.
    const glm::vec2 reached = at(3, 6500);
    EXPECT_LT(lwtest::pixelAt(cleared, int(reached.x), int(reached.y)).g, 30);
    EXPECT_GT(lwtest::pixelAt(banded, int(reached.x), int(reached.y)).g, 100);
    // Lane 0 kept the picture it had: its silent selection does not show.
    const glm::vec2 silent = at(0, 4500);
    EXPECT_LT(lwtest::pixelAt(banded, int(silent.x), int(silent.y)).g, 30);
    EXPECT_EQ(differingInside(cleared, still, window->getParentRect(), true), 0);
    EXPECT_EQ(differingInside(still, banded, laneRect(0), true), 0);
    EXPECT_GT(differingInside(still, banded, laneRect(3), true), 0);

    // Drawn anew in full, only lane 0 differs from the partly redrawn picture.
    window->getContents().requestRedraw();
    const platform::Surface8u whole = shot();
    EXPECT_GT(lwtest::pixelAt(whole, int(silent.x), int(silent.y)).g, 100);
    EXPECT_EQ(differingInside(whole, banded, laneRect(0), false), 0);

    platform::MouseEvent up = release(at(3, 6500).x, at(3, 6500).y, platform::Mod::Alt);
    window->mouseUp(up);
}

} // namespace
