// Lanes full of elements that paint whole columns are drawn as one row of pixels stretched over
// the lane. Read back, every pixel of such a lane equals what the lane colour and the elements
// drawn one by one over the whole lane height give, for thin and wide elements of every kind
// that qualifies.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "TimelineTestSupport.h"
#include "UiGlTest.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/GlobalTextures.h"
#include "core/Globals.h"
#include "core/Palette.h"
#include "effects/ImgElement.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "model/ImageBuffer.h"
#include "model/ImageFingerprint.h"
#include "model/PreviewCache.h"
#include "support/GlDrawEnvironment.h"
#include "support/TestSupport.h"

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
            // Under LED columns, which a flush draws before the quads it holds.
            Draw::flush();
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

// The rows are kept from one frame to the next while nothing they show changes, and drawn again
// after each kind of change: a frame that changed nothing queues none of the elements, and after
// every change the lane shows what its elements drawn one by one show.
TEST_F(LaneRowsGlTest, KeptRowsAreDrawnAgainAfterEveryChangeToWhatTheyShow) {
    timelineZoom = 0.05f;
    visibleStartTime = 0;
    visibleEndTime = int(1000.0f / timelineZoom);
    endMark = visibleEndTime;
    const TrackRef track = lane(40, 400, 100, 0);
    // Elements right of the group's header, where the lane is compared.
    const auto shown = [&](int index) { return track->getElements()[size_t(index)]; };
    const auto flash = [&] { return std::dynamic_pointer_cast<ZoFlashElement>(shown(8)); };
    const auto quadsOfAFrame = [&] {
        Draw::resetStats();
        screen.frame([this] { list->draw(); });
        return Draw::getStats().quads;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool settles = false; // previews are made anew: frames until they all are
    };
    const Case cases[] = {
        // As the options do: the list is told, and the timeline takes the change before it draws.
        {"a colour edited, the list told", [&] {
             flash()->setColorA(Color(0.1f, 0.9f, 0.4f));
             list->setChanged();
             list->consumeChanged();
         }},
        {"a colour edited, its lane told", [&] {
             flash()->setColorA(Color(0.8f, 0.2f, 0.7f));
             track->setChanged();
             list->consumeChanged();
         }},
        {"a colour edited, nothing told yet", [&] {
             flash()->setColorA(Color(0.3f, 0.3f, 0.9f));
             list->setChanged();
         }},
        {"an element moved", [&] { shown(10)->moveTo(shown(10)->getStartTime() + 50); }},
        {"an element taken out", [&] { track->editElements().erase(track->editElements().begin() + 12); }},
        {"zoomed in", [&] { timelineZoom = 0.06f; }},
        {"scrolled", [&] {
             area.x1 -= 37.0f;
             visibleStartTime = int(37.0f / timelineZoom);
         }},
        {"the previews let go", [] { PreviewCache::get().releaseAll(); }, true},
    };
    const platform::Surface8u first = drawn();
    ASSERT_EQ(differing(first, plain(track, 0), track->getRect()), 0);
    EXPECT_LT(quadsOfAFrame(), 20u) << "a frame that changed nothing drew the elements again";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // The first frame after the change shows it.
        const platform::Surface8u rows = c.settles ? drawn() : screen.frame([this] { list->draw(); });
        EXPECT_EQ(differing(rows, plain(track, 0), track->getRect()), 0);
        // Once the change is taken, the rows are kept again.
        drawn();
        EXPECT_LT(quadsOfAFrame(), 20u);
    }
}

// The row drawing holds only for elements whose every column is one colour. A locked element
// draws its lock icon over its preview, LED columns come from the realtime shader, and a
// picture has rows of its own: a lane holding any of them among many plain elements is drawn
// element by element, and shows each as it is.
TEST_F(LaneRowsGlTest, ALaneWithAnElementOfRowsOfItsOwnIsDrawnElementByElement) {
    loadGlobalTextures();
    lwtest::TempDir temp;
    const std::filesystem::path savedTempDir = tempDir;
    tempDir = temp.path();
    const int savedRealtime = realtimePreview;
    ImageBuffer store;
    platform::Surface8u rows(20, 20, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            rows.setPixel(x, y, y < 10 ? 230 : 20, 40, y < 10 ? 20 : 230);
    const int pictureId = store.addImage((temp.path() / "rows.png").string(),
                                         std::make_shared<platform::Surface8u>(rows), nullptr,
                                         computeImageFingerprint(rows));
    struct Case {
        const char* what;
        int realtime; // realtimePreview
        std::function<AbstractElementRef()> odd; // none: the plain elements alone
    };
    const Case cases[] = {
        {"a locked flash", 0,
         [] {
             auto e = std::make_shared<ZoFlashElement>(Color(0.9f, 0.1f, 0.1f), Color(0.0f), 40, 100);
             e->setLockSizing(true);
             return e;
         }},
        {"a locked rainbow", 0,
         [] {
             auto e = std::make_shared<ZoRainbowElement>(Color(0.2f, 0.8f, 0.3f), 1000);
             e->setLockSizing(true);
             return e;
         }},
        {"LED columns for every element", 1, nullptr},
        {"a picture", 0,
         [&] { return std::make_shared<ImgElement>(pictureId, false, &store, 1.0f, 0.0f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list = std::make_shared<TrackList>();
        list->setup(&area, &view);
        realtimePreview = c.realtime;
        timelineZoom = 0.05f;
        visibleStartTime = 0;
        visibleEndTime = int(1000.0f / timelineZoom);
        endMark = visibleEndTime;
        const TrackRef track = lane(20, 400, 100, 0);
        if (c.odd) {
            // About 100 px wide, right of the plain elements.
            AbstractElementRef odd = c.odd();
            odd->setTimes(10000, 12000);
            track->addElement(odd, false);
            odd->setSelected(false);
            list->relayout();
        }
        const platform::Surface8u drawnRows = drawn();
        const platform::Surface8u reference = plain(track, 0);
        EXPECT_EQ(differing(drawnRows, reference, track->getRect()), 0);
    }
    realtimePreview = savedRealtime;
    tempDir = savedTempDir;
    list.reset();
    PreviewCache::get().releaseAll();
    releaseGlobalTextures();
}

} // namespace
