// Lanes full of elements that paint whole columns are drawn as one row of pixels stretched over
// the lane. Read back, every pixel of such a lane equals what the lane colour and the elements
// drawn one by one over the whole lane height give, for thin and wide elements of every kind
// that qualifies.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TimelineTestSupport.h"
#include "UiGlTest.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/Palette.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "model/PreviewCache.h"
#include "support/GlDrawEnvironment.h"

using namespace gm;
using namespace timelinetest;

namespace {

AbstractElementRef kindOf(int i) {
    const Color c(float(i % 7) / 6.0f, float(i % 5) / 4.0f, float(i % 3) / 2.0f);
    switch (i % 6) {
    case 0: return std::make_shared<ZoSolidElement>(c);
    case 1: return std::make_shared<ZoGradientElement>(c, Color(1.0f) - c);
    case 2: return std::make_shared<ZoFlashElement>(c, Color(0.0f), 40, 100);
    case 3: return std::make_shared<ZoRainbowElement>(c, 1000);
    case 4: return std::make_shared<ZoDotsElement>(c, 0.0);
    default: return std::make_shared<ZoPulseElement>(c, 30);
    }
}

class LaneRowsGlTest : public lwtest::UiGlTest {
protected:
    void SetUp() override {
        lwtest::UiGlTest::SetUp();
        lwtest::useInstalledGlDrawBackend();
        resetTimelineGlobals();
        list = std::make_shared<TrackList>();
        list->setup(&area, &view);
    }
    void TearDown() override {
        lwtest::unwindDrawStack();
        list.reset();
        PreviewCache::get().releaseAll();
        resetTimelineGlobals();
        lwtest::UiGlTest::TearDown();
    }

    // A lane of count elements of the given length (ms) each followed by a gap (ms).
    TrackRef lane(int count, int length, int gap, int seed) {
        TrackRef track = list->addGroup(DeviceConfig(136), "g" + std::to_string(seed))->getFirstTrack();
        for (int i = 0; i < count; ++i) {
            AbstractElementRef e = kindOf(i + seed);
            e->setTimes(i * (length + gap), i * (length + gap) + length);
            track->addElement(e, false);
            e->setSelected(false);
        }
        list->relayout();
        return track;
    }

    // The track list's frame, once every preview is made.
    platform::Surface8u drawn() {
        platform::Surface8u s = screen.frame([this] { list->draw(); });
        for (int i = 0; i < 100 && list->consumeChanged(); ++i) s = screen.frame([this] { list->draw(); });
        return s;
    }
    // The lane as its colour and its elements drawn one by one at full height.
    platform::Surface8u plain(const TrackRef& track, size_t index) {
        return screen.frame([&] {
            Draw::rect(track->getRect(), ColorA(index % 2 == 0 ? colLaneEven : colLaneOdd, 1.0f));
            PreviewCache::get().beginFrame();
            track->drawElements();
            PreviewCache::get().endFrame();
            Draw::flush();
            DrawRealtime::flush();
        });
    }
    // Pixels of the lane right of its group's header that differ.
    static int differing(const platform::Surface8u& a, const platform::Surface8u& b, const Rectf& r) {
        int n = 0;
        for (int y = int(r.y1); y < int(r.y2); ++y)
            for (int x = int(r.x1) + headerWidth; x < int(r.x2); ++x) {
                const lwtest::Rgba p = lwtest::pixelAt(a, x, y), q = lwtest::pixelAt(b, x, y);
                if (p.r != q.r || p.g != q.g || p.b != q.b) ++n;
            }
        return n;
    }

    static constexpr int headerWidth = 100;
    Rectf area{0.0f, 0.0f, 1000.0f, 0.0f};
    Rectf view{0.0f, 0.0f, 1000.0f, 500.0f};
    std::shared_ptr<TrackList> list;
    lwtest::Screen screen{1000, 500};
};

TEST_F(LaneRowsGlTest, ALaneDrawnAsARowEqualsItsElementsDrawnOneByOne) {
    struct Case {
        const char* what;
        float zoom;
        int count, length, gap;
    };
    const Case cases[] = {
        {"thin elements of about 4 px with 1 px gaps", 0.0086f, 230, 450, 120},
        {"elements a few dozen pixels wide", 0.05f, 40, 400, 100},
        {"elements at fractional pixel edges", 0.0317f, 60, 333, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list = std::make_shared<TrackList>();
        list->setup(&area, &view);
        timelineZoom = c.zoom;
        visibleStartTime = 0;
        visibleEndTime = int(1000.0f / c.zoom);
        endMark = visibleEndTime;
        const TrackRef track = lane(c.count, c.length, c.gap, 0);
        const platform::Surface8u rows = drawn();
        const platform::Surface8u reference = plain(track, 0);
        const Rectf& r = track->getRect();
        ASSERT_GT(r.getHeight(), 10.0f);
        EXPECT_EQ(differing(rows, reference, r), 0);
    }
}

} // namespace
