// The preview's frame costs under the software renderer. A club trail rebuild at 400 x 400
// (60 steps joined into few passes) is printed beside the same rebuild in 60 single passes,
// beside one single pass (the step a running preview takes per frame) and beside the goal of
// 33 ms. One animated frame of 16 poi spans is printed beside one frame of a single span. Run
// under a display (Xvfb).
#include <cstdio>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "core/Globals.h"
#include "draw/GlDrawBackend.h"
#include "effects/ZoRainbowElement.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "platform/AppSettings.h"
#include "platform/GlFbo.h"
#include "platform/GlScoped.h"
#include "platform/Window.h"
#include "preview/FboLedClub.h"
#include "preview/Visualization.h"

using namespace gm;

namespace {

constexpr int side = 400;

// Runs the drawing into a frame buffer of the monitor's size and waits for the GPU.
template <typename F>
double timed(const platform::FboRef& target, F&& draw) {
    return bench::seconds([&] {
        platform::ScopedFramebuffer bound(target);
        platform::ScopedViewport viewport(0, 0, side, side);
        DrawStack::push(glm::vec2(side, side), {0, 0});
        draw();
        DrawStack::pop();
        glFinish();
    });
}

} // namespace

int main() {
    platform::AppSettings settings;
    settings.size = {64, 64};
    settings.hidden = true;
    settings.vsync = false;
    settings.title = "Lumaweave preview benchmark";
    platform::Window window(settings);
    GlDrawBackend::install();
    Draw::init();
    DrawRealtime::init();
    bench::QuietLog quiet;

    auto trackList = std::make_shared<TrackList>();
    auto preview = std::make_shared<PreviewSettings>();
    auto element = std::make_shared<ZoRainbowElement>();
    element->setTimes(0, 600000);
    const DeviceConfig config(136);
    const DeviceSegment segment = config.getMergedSegment();
    const std::vector<ElementSpan> spans{{0, 600000, element}};
    platform::FboRef target = platform::Fbo::create(side, side);

    Rectf rect(0, 0, side, side);
    float rotation = 10.0f;
    FboLedClub club(rect, &rotation, trackList, preview);
    playing = true; // the renderer's update must not take the frames for scrubbing

    const int samples = 7;
    auto rebuildWith = [&](bool singlePasses) {
        return [&, singlePasses] {
            club.setRebuildInSingleSteps(singlePasses);
            return timed(target, [&] {
                club.update();
                rotation += 1.0f / 60.0f;
                club.setRefresh();
                club.draw(spans, config, segment, true);
            });
        };
    };
    auto singlePasses = rebuildWith(true);
    auto joined = rebuildWith(false);
    // One frame of a running preview: one step.
    auto step = [&] {
        club.setRebuildInSingleSteps(false);
        return timed(target, [&] {
            club.update();
            rotation += 1.0f / 60.0f;
            club.draw(spans, config, segment, true);
        });
    };
    singlePasses(); // programs and buffers are made on first use
    joined();
    step();
    const bench::Comparison c = bench::compareMeasured(samples, singlePasses, joined);
    const bench::Comparison s1 = bench::compareMeasured(samples, step, joined);
    const int passes = club.getPassCount();
    std::printf("club trail rebuild %dx%d: %.2f ms in %d pass%s; in 60 single passes: %.2f ms, ratio %.3f; "
                "one single pass: %.2f ms, ratio %.2f; goal <= 33 ms: %s\n",
                side, side, c.subject * 1000.0, passes, passes == 1 ? "" : "es", c.reference * 1000.0, c.ratio(),
                s1.reference * 1000.0, s1.ratio(), c.subject <= 0.033 ? "met" : "missed");

    // 16 props' spans in one animated frame against one.
    std::vector<ElementSpan> many;
    for (int i = 0; i < 16; ++i)
        many.push_back({i * 100, 600000, element});
    auto frameOf = [&](const std::vector<ElementSpan>& list) {
        return [&, list] {
            return timed(target, [&] {
                for (const ElementSpan& s : list)
                    visualization::drawPoiRing(element->getTexture(), rect, config.getResolution(), 140,
                                               float(element->getScaleMicroS(segment)),
                                               float(element->getEffectiveSpacing(segment)),
                                               float(element->getEffectivePatternWidth(segment)), 12.3f,
                                               float(s.start) / 428.57f, float(s.end) / 428.57f, true,
                                               config.getPoiGeometry(), true, true, true);
            });
        };
    };
    auto one = frameOf({spans[0]});
    auto sixteen = frameOf(many);
    one();
    sixteen();
    const bench::Comparison f = bench::compareMeasured(samples, one, sixteen);
    std::printf("animated frame of 16 props %dx%d: %.2f ms; one prop: %.2f ms; ratio %.2f\n", side, side,
                f.subject * 1000.0, f.reference * 1000.0, f.ratio());
    playing = false;
    GlDrawBackend::uninstall();
    return 0;
}
