// The timeline's frame costs at show size. A show of 40 groups x 2 lanes x 250 elements
// (20,000 elements) is printed beside a show of 200 elements laid out so that both put about the
// same elements in view (20 lanes x 10): a full re-render of the composition, a frame while
// scrolling, and the culling of the visible elements alone. Ratios near 1 say the cost follows
// the visible elements, not the total. Run under a display (Xvfb).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "core/Globals.h"
#include "draw/GlDrawBackend.h"
#include "effects/ZoSolidElement.h"
#include "model/History.h"
#include "model/TrackList.h"
#include "platform/GlFbo.h"
#include "platform/GlScoped.h"
#include "platform/Window.h"
#include "preview/Waveform.h"
#include "timeline/TimelineWindow.h"

using namespace gm;

namespace {

// The composition is 912 - 16 - 36 - 51 = 809 px high: 20 lanes of the two-lane groups.
constexpr int width = 1616, height = 912;
constexpr int length = 2000, gap = 2000;

struct Show {
    Rectf rect{0, 0, float(width), float(height)};
    std::shared_ptr<TrackList> list = std::make_shared<TrackList>();
    std::shared_ptr<Waveform> waveform = std::make_shared<Waveform>();
    std::shared_ptr<History> history = std::make_shared<History>();
    std::unique_ptr<TimelineWindow> window;
    int elements = 0;

    Show(int groups, int perLane) {
        window = std::make_unique<TimelineWindow>(rect, list, waveform, history);
        for (int g = 0; g < groups; ++g) {
            TrackGroupRef group = list->addGroup();
            const DeviceSegment segment = DeviceConfig(136).getSegments().front();
            group->setDeviceConfig(DeviceConfig(std::vector<DeviceSegment>{segment, segment}, 136));
            group->setName("Prop " + std::to_string(g + 1));
            for (const TrackRef& lane : group->getTracks())
                for (int i = 0; i < perLane; ++i) {
                    auto e = std::make_shared<ZoSolidElement>(Color(float(i % 7) / 7.0f, 0.5f, float(g % 5) / 5.0f));
                    e->setTimes(i * (length + gap), i * (length + gap) + length);
                    lane->addElement(e, false);
                    ++elements;
                }
        }
        list->deselectAllElements();
        list->relayout();
        window->resize();
        window->update();
    }
};

// One frame of the window into the screen's frame buffer, waiting for the GPU.
double frame(Show& show, const platform::FboRef& screen, bool rerender) {
    return bench::seconds([&] {
        platform::ScopedFramebuffer bound(screen);
        platform::ScopedViewport viewport(0, 0, width, height);
        DrawStack::push(glm::vec2(width, height), {0, 0});
        if (rerender) show.window->getComposition()->requestRedraw();
        show.window->update();
        show.window->draw();
        show.window->drawOverlay();
        Draw::flush();
        DrawStack::pop();
        glFinish();
    });
}

void print(const char* what, const bench::Comparison& c) {
    std::printf("%-34s 200-element show %8.3f ms   20,000-element show %8.3f ms   ratio %.2f\n", what,
                c.reference * 1000.0, c.subject * 1000.0, c.ratio());
}

} // namespace

int main() {
    platform::Window window(bench::hiddenWindow("Lumaweave timeline benchmark"));
    GlDrawBackend::install();
    Draw::init();
    DrawRealtime::init();
    bench::QuietLog quiet;

    bench::Comparison rerender, scrolling, culling;
    int elementsSmall = 0, elementsBig = 0, visibleSmall = 0, visibleBig = 0;
    size_t sink = 0;
    {
        bench::QuietStdout quietPlayer; // the music player lists its outputs now and then
        // 40 s in 1,600 px: 10 elements (and the start of an eleventh) of each of 20 lanes in view.
        timelineZoom = 0.04f;
        Show small(10, 10);
        Show big(40, 250);
        elementsSmall = small.elements;
        elementsBig = big.elements;
        platform::FboRef screen = platform::Fbo::create(width, height);
        const int samples = 15;

        // Warm-up: every element in view builds its picture once.
        for (int i = 0; i < 3; ++i) {
            frame(small, screen, true);
            frame(big, screen, true);
        }
        visibleSmall = int(small.list->getVisibleElements().size());
        visibleBig = int(big.list->getVisibleElements().size());

        rerender = bench::compareMeasured(
            samples, [&] { return frame(small, screen, true); }, [&] { return frame(big, screen, true); });

        // Scrolling back and forth over the first 400 px: each frame moves the view, which
        // re-renders the composition and the ruler.
        int stepSmall = 0, stepBig = 0;
        auto scrolled = [&](Show& show, int& step) {
            show.window->getHorizontalBar().setScroll(float((step++ % 9) * 50));
            return frame(show, screen, false);
        };
        scrolling = bench::compareMeasured(
            samples, [&] { return scrolled(small, stepSmall); }, [&] { return scrolled(big, stepBig); });

        culling = bench::compare(
            samples, 200, [&] { sink += small.list->getVisibleElements().size(); },
            [&] { sink += big.list->getVisibleElements().size(); });
    }

    std::printf("Shows: %d elements (%d in view) and %d elements (%d in view), %d x %d px\n", elementsSmall,
                visibleSmall, elementsBig, visibleBig, width, height);
    print("full composition re-render", rerender);
    print("frame while scrolling", scrolling);
    print("culling of the visible elements", culling);
    std::printf("Total elements ratio %.0f; a cost that followed the total would show ratios near it.\n",
                double(elementsBig) / double(elementsSmall));
    return sink == 0 ? 1 : 0;
}
