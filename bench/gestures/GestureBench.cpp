// The timeline's element gestures on a show of 40 groups x 2 lanes x 250 elements (20,000):
// frame time while a selection is dragged across lanes and while a rubber band is stretched,
// beside frames in which the pointer only hovers, and the cost of one pointer move of a drag
// (the snapping's candidates and the groups' targets) beside one hovering move. A frame is
// what the timeline window does: the composition's update, its drawing into the cached
// picture when it reports a change, and the overlay (drag ghosts, guides, band) every frame.
// Runs alternate between the cases and medians are compared. Run under a display (Xvfb).
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "core/Globals.h"
#include "draw/GlDrawBackend.h"
#include "effects/ZoSolidElement.h"
#include "model/DeviceConfig.h"
#include "model/TrackList.h"
#include "platform/GlFbo.h"
#include "platform/GlScoped.h"
#include "platform/MouseEvent.h"
#include "platform/Window.h"
#include "timeline/Composition.h"

using namespace gm;

namespace {

// The timeline repeats every elementMs + gapMs = 1200 ms, so a lane's 250 elements span 300 s. The
// drag and the band take their starting points from these two constants.
constexpr int screenWidth = 1200, screenHeight = 800;
constexpr int groups = 40, lanesPerGroup = 2, elementsPerLane = 250;
constexpr int elementMs = 1000, gapMs = 200;
constexpr int runs = 7, framesPerRun = 60;
using Clock = std::chrono::steady_clock;

// Coordinates are cut to whole pixels. The runs pass the initiator only for a press or release,
// while buttons holds what is down afterwards: a press is Left, Left, a drag step 0, Left and a
// release Left, 0.
platform::MouseEvent event(float x, float y, unsigned initiator, unsigned buttons) {
    return platform::MouseEvent(glm::ivec2(int(x), int(y)), initiator, buttons, 0);
}

} // namespace

int main() {
    const bench::QuietLog quiet;
    // The GL set-up below needs this window's context. Being declared ahead of the framebuffers,
    // it also outlives them.
    platform::Window glWindow(bench::hiddenWindow("Lumaweave gesture benchmark"));
    GlDrawBackend::install();
    Draw::init();
    DrawRealtime::init();

    // Zoom is in pixels per millisecond: 1200 px / 0.01 shows 120,000 ms, so an element is 10 px
    // wide, a gap 2 px, and about 100 elements of each lane fall in view.
    timelineZoom = 0.01f;
    visibleStartTime = 0;
    visibleEndTime = int(float(screenWidth) / timelineZoom);
    // The list is handed pointers to both rectangles, so they are declared before it and must stay
    // in place while it lives.
    Rectf rect, view(0.0f, 0.0f, float(screenWidth), float(screenHeight));
    auto list = std::make_shared<TrackList>();
    list->setup(&rect, &view);
    list->init();
    for (int g = 0; g < groups; ++g) {
        TrackGroupRef group = list->addGroup();
        // One segment of the stock configuration is repeated to give the group its lanesPerGroup
        // lanes.
        std::vector<DeviceSegment> segments(size_t(lanesPerGroup), DeviceConfig(136).getSegments().front());
        group->setDeviceConfig(DeviceConfig(segments, 136));
        for (const TrackRef& track : group->getTracks())
            for (int i = 0; i < elementsPerLane; ++i) {
                auto e = std::make_shared<ZoSolidElement>(Color(float(i % 7) / 7.0f, 0.5f, 1.0f - float(g) / groups));
                // Element 5, for example, runs from 6000 to 7000 ms and the next starts at 7200.
                e->setTimes(i * (elementMs + gapMs), i * (elementMs + gapMs) + elementMs);
                track->addElement(e, true);
            }
    }
    auto composition = std::make_shared<Composition>(rect, view, list, nullptr);
    composition->show();
    list->relayout();
    list->layout();
    list->checkChanges();
    const std::vector<TrackRef> lanes = list->getTracks(false);
    std::printf("show: %zu lanes, %zu elements; view %d x %d px showing %d s\n", lanes.size(), list->getElementCount(),
                screenWidth, screenHeight, visibleEndTime / 1000);

    // The cache keeps the track area from one frame to the next. The overlay goes only to the
    // second target, so a moving ghost or band leaves the cached picture intact.
    platform::FboRef cache = platform::Fbo::create(screenWidth, screenHeight);
    platform::FboRef screen = platform::Fbo::create(screenWidth, screenHeight);
    // Counts over the whole program and is not reset after the warm-up, so the printed total
    // includes those 30 frames too.
    int renders = 0;
    auto frame = [&] {
        composition->update();
        // Asked after update(), and when it answers no, the frame reuses the cached picture and
        // pays only for the copy and the overlay.
        if (composition->newRender()) {
            ++renders;
            platform::ScopedFramebuffer bound(cache);
            platform::ScopedViewport viewport(0, 0, screenWidth, screenHeight);
            DrawStack::push({float(screenWidth), float(screenHeight)}, {0.0f, 0.0f});
            Draw::clear(Color(0.1f, 0.1f, 0.1f));
            composition->draw();
            // Flushed while the cache is still bound, so that drawing still queued lands there and
            // not in the screen target bound next.
            Draw::flush();
            DrawStack::pop();
        }
        platform::ScopedFramebuffer bound(screen);
        platform::ScopedViewport viewport(0, 0, screenWidth, screenHeight);
        DrawStack::push({float(screenWidth), float(screenHeight)}, {0.0f, 0.0f});
        Draw::clear(Color(0.0f, 0.0f, 0.0f));
        Draw::texture(cache->getColorTexture(), Rectf(0, 0, float(screenWidth), float(screenHeight)));
        composition->drawOverlay();
        Draw::flush();
        DrawStack::pop();
    };

    // Pointer positions of a run: back and forth across the view, over the lanes.
    auto laneY = [&](size_t row) { return (lanes[row]->getRect().y1 + lanes[row]->getRect().y2) / 2.0f; };
    // The first lane whose lower edge lies below the top of the view, or 0 if there is none. The
    // runs index up to 15 lanes beyond it without a check, so at least 16 lanes must remain from
    // here.
    const size_t firstVisible = [&] {
        for (size_t i = 0; i < lanes.size(); ++i)
            if (lanes[i]->getRect().y2 > view.y1) return i;
        return size_t(0);
    }();
    // Steps of 13 px that wrap after 900: i = 69 gives 997 and i = 70 gives 110. A run of 60
    // frames ends at 867, before the wrap.
    auto pathX = [](int i) { return 100.0f + float((i * 13) % 900); };

    // Hovering: moves only.
    auto hoverRun = [&](int frames) {
        double moveSeconds = 0.0;
        const auto start = Clock::now();
        for (int i = 0; i < frames; ++i) {
            platform::MouseEvent m = event(pathX(i), laneY(firstVisible + size_t(i % 8)), 0, 0);
            // Only the handler is inside this timer, but the frame time around it includes the
            // move as well.
            moveSeconds += bench::seconds([&] { composition->mouseMove(m); });
            frame();
        }
        // Waits for the GPU to finish, so that the commands issued by these frames count in their
        // time.
        glFinish();
        // First the mean milliseconds per frame, then the mean per pointer move; the other two
        // runs return the same pair.
        return std::make_pair(std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames,
                              moveSeconds * 1e3 / frames);
    };
    // A drag of one element of each of the first 16 visible lanes (a column of the show).
    auto dragRun = [&](int frames) {
        // Drops whatever an earlier run left selected, so that exactly the 16 elements chosen next
        // are dragged.
        list->deselectAllElements();
        for (size_t i = firstVisible; i < firstVisible + 16; ++i) lanes[i]->getElements()[5]->setSelected(true);
        // The middle of element 5: 5 * 1200 + 500 = 6500 ms, or 65 px from the left edge of the
        // tracks.
        const float grabX = rect.x1 + float(5 * (elementMs + gapMs) + 500) * timelineZoom;
        platform::MouseEvent m = event(grabX, laneY(firstVisible), 0, 0);
        composition->mouseMove(m);
        platform::MouseEvent p = event(grabX, laneY(firstVisible), platform::MouseEvent::Left, platform::MouseEvent::Left);
        composition->mouseDown(p);
        double moveSeconds = 0.0;
        const auto start = Clock::now();
        for (int i = 0; i < frames; ++i) {
            // The row cycles through four lanes, so the selection keeps changing lanes as well as
            // time.
            platform::MouseEvent d = event(pathX(i), laneY(firstVisible + size_t(i % 4)), 0, platform::MouseEvent::Left);
            moveSeconds += bench::seconds([&] { composition->mouseDrag(d); });
            frame();
        }
        glFinish();
        // Read before the drag back and the release, which therefore stay out of the figure.
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
        // Back where it came from, so that every run drags the same show.
        platform::MouseEvent r = event(grabX, laneY(firstVisible), platform::MouseEvent::Left, 0);
        composition->mouseDrag(r);
        composition->mouseUp(r);
        return std::make_pair(ms, moveSeconds * 1e3 / frames);
    };
    // A rubber band from empty space, stretched over the lanes and back.
    auto bandRun = [&](int frames) {
        // The middle of the first gap, 1000 + 100 = 1100 ms or 11 px. The gap is only 2 px wide,
        // and a press on an element would not start a band.
        const float startX = rect.x1 + float(elementMs + gapMs / 2) * timelineZoom;
        const float startY = laneY(firstVisible);
        platform::MouseEvent m = event(startX, startY, 0, 0);
        composition->mouseMove(m);
        platform::MouseEvent p = event(startX, startY, platform::MouseEvent::Left, platform::MouseEvent::Left);
        composition->mouseDown(p);
        double moveSeconds = 0.0;
        const auto start = Clock::now();
        for (int i = 0; i < frames; ++i) {
            // The band's far corner moves down a lane per frame to the sixteenth, then jumps back
            // to the first.
            platform::MouseEvent d = event(pathX(i), laneY(firstVisible + size_t(i % 16)), 0, platform::MouseEvent::Left);
            moveSeconds += bench::seconds([&] { composition->mouseDrag(d); });
            frame();
        }
        glFinish();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
        platform::MouseEvent r = event(startX, startY, platform::MouseEvent::Left, 0);
        composition->mouseUp(r);
        return std::make_pair(ms, moveSeconds * 1e3 / frames);
    };

    // Warm-up: the returned times are dropped, so first-use costs stay out of the medians.
    hoverRun(10);
    dragRun(10);
    bandRun(10);
    std::vector<double> hoverFrame, hoverMove, dragFrame, dragMove, bandFrame, bandMove;
    // Taking the three cases in turn spreads any slow drift of the machine over all of them
    // instead of loading one.
    for (int run = 0; run < runs; ++run) {
        auto h = hoverRun(framesPerRun);
        auto d = dragRun(framesPerRun);
        auto b = bandRun(framesPerRun);
        hoverFrame.push_back(h.first);
        hoverMove.push_back(h.second);
        dragFrame.push_back(d.first);
        dragMove.push_back(d.second);
        bandFrame.push_back(b.first);
        bandMove.push_back(b.second);
    }
    // Frame and move medians are taken separately, so a printed pair need not come from the same
    // run.
    const double hf = bench::median(hoverFrame), hm = bench::median(hoverMove);
    const double df = bench::median(dragFrame), dm = bench::median(dragMove);
    const double bf = bench::median(bandFrame), bm = bench::median(bandMove);
    std::printf("median of %d alternated runs of %d frames\n", runs, framesPerRun);
    std::printf("%-36s %9.3f ms/frame   %9.4f ms/move\n", "no gesture (hovering)", hf, hm);
    // Both ratios are against hovering: 1.00 means the gesture adds nothing to a frame or a move.
    std::printf("%-36s %9.3f ms/frame   %9.4f ms/move   frame ratio %5.2f   move ratio %5.2f\n",
                "drag of 16 elements across lanes", df, dm, df / hf, dm / hm);
    std::printf("%-36s %9.3f ms/frame   %9.4f ms/move   frame ratio %5.2f   move ratio %5.2f\n",
                "rubber band over 16 lanes", bf, bm, bf / hf, bm / hm);
    std::printf("track area re-renders: %d\n", renders);

    // The window lives until main returns, so its context still exists here.
    GlDrawBackend::uninstall();
    return 0;
}
