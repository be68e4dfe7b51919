// The running application's frame under the software renderer: the Gui of a 1280 x 800
// window, updated (clock, cursor, panels) and drawn as the application does each frame, idle
// (with the preview's prop turning, and with it stopped) and while a show of 32 groups x 200
// elements plays with the first group previewed. Prints
// p50/p95/p99 of the update and the draw beside an empty frame measured in the same run and
// beside the goals (idle p95 < 4 ms, playing p95 < 16 ms). As in the application, every frame
// is updated and drawn only when something on screen changed (a frame request, a window with
// news, the play cursor moving), only in the parts that changed, into a kept picture that is then
// put on the shown window's screen as the application does it; frames not drawn count their
// update alone. Run under a display (Xvfb).
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "GuiFrame.h"
#include "MixedShow.h"
#include "app/Gui.h"
#include "comm/DeviceList.h"
#include "core/AppWindow.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "core/ShaderCache.h"
#include "draw/GlDrawBackend.h"
#include "effects/ModelHooks.h"
#include "model/History.h"
#include "model/PreviewSettings.h"
#include "model/TimeControl.h"
#include "model/TrackList.h"
#include "platform/App.h"
#include "platform/FrameRequest.h"
#include "platform/GlFbo.h"
#include "platform/GlScoped.h"
#include "platform/Window.h"
#include "preview/Preview.h"
#include "preview/Waveform.h"
#include "project/Settings.h"
#include "ui/PictureCache.h"

using namespace gm;

namespace {

constexpr int width = 1280, height = 800;
constexpr int groups = 32, elementsPerLane = 200;
constexpr int frames = 300;

void buildShow(TrackList& list) {
    for (int g = 0; g < groups; ++g) {
        TrackGroupRef group = list.addGroup(DeviceConfig(136), "group " + std::to_string(g));
        for (const TrackRef& track : group->getTracks()) {
            auto& elements = track->editElements();
            for (int i = 0; i < elementsPerLane; ++i) {
                AbstractElementRef element = bench::makeMixedElement(i + g);
                const int start = i * (bench::kElementMs + bench::kGapMs);
                element->setTimes(start, start + bench::kElementMs);
                elements.push_back(element);
            }
            track->setChanged();
        }
    }
    list.activateGroup(list.getGroups().front(), true);
}

struct Figures {
    std::vector<double> update, draw;
    int presented = 0;
    double drawnShare = 0.0; // of the window's area, summed over the frames drawn
};

// The reference of frames drawn whole whenever anything changed, as before frames were drawn in parts.
bool wholeFrames = false;

double area(const platform::FrameRegion& r) {
    if (r.whole) return 1.0;
    double a = 0.0;
    for (int i = 0; i < r.boxCount; ++i) {
        const platform::FrameBox& b = r.boxes[i];
        a += double(std::min(b.x2, float(width)) - std::max(b.x1, 0.0f)) *
             double(std::min(b.y2, float(height)) - std::max(b.y1, 0.0f));
    }
    return a / double(width * height);
}

// One frame as the application makes it, into the kept window-sized picture, drawn in the parts
// asked for (and in those of the two frames before, as the application's frames linger), then
// put on the screen; the draw waits for the GPU so that its figure is the frame's whole cost.
template <typename Update, typename Changed, typename DrawFrame>
Figures run(platform::Window& window, const platform::FboRef& target, Update&& update, Changed&& changed, DrawFrame&& draw) {
    Figures f;
    platform::takeFrameRequest();
    platform::FrameRegion recent[3];
    for (int i = 0; i < frames + 10; ++i) {
        platform::FrameRegion region;
        const double u = bench::seconds([&] {
            update();
            changed();
            recent[i % 3] = platform::takeFrameRegion();
            if (i < 10 || (wholeFrames && recent[i % 3].requested)) recent[i % 3].addWhole();
            for (const platform::FrameRegion& r : recent) region.add(r);
        });
        const bool present = region.requested;
        f.presented += present && i >= 10 ? 1 : 0;
        if (present && i >= 10) f.drawnShare += area(region);
        const double d = !present ? 0.0 : bench::seconds([&] {
            platform::App::DrawnPixels drawn;
            {
                platform::ScopedFramebuffer bound(target);
                platform::ScopedViewport viewport(0, 0, width, height);
                drawn = platform::App::drawClipped(region, {width, height}, {width, height}, [&] {
                    DrawStack::push(glm::vec2(width, height), {0, 0});
                    Draw::clear(Color(0, 0, 0));
                    draw();
                    Draw::flush();
                    DrawRealtime::flush();
                    DrawStack::pop();
                });
            }
            platform::App::showKept(window, target, drawn);
            glFinish();
        });
        if (i >= 10) { // the first frames build the windows' buffers
            f.update.push_back(u * 1000.0);
            f.draw.push_back(d * 1000.0);
        }
    }
    return f;
}

void print(const char* name, const Figures& f, const Figures& empty, double goal) {
    std::vector<double> total(f.update.size());
    for (size_t i = 0; i < total.size(); ++i)
        total[i] = f.update[i] + f.draw[i];
    std::printf("%s\n  update p50 %6.2f p95 %6.2f p99 %6.2f ms | draw p50 %6.2f p95 %6.2f p99 %6.2f ms\n", name,
                bench::percentile(f.update, 0.5), bench::percentile(f.update, 0.95), bench::percentile(f.update, 0.99),
                bench::percentile(f.draw, 0.5), bench::percentile(f.draw, 0.95), bench::percentile(f.draw, 0.99));
    const double p95 = bench::percentile(total, 0.95);
    std::printf("  frame p95 %6.2f ms = %.2f x the empty frame's p95, %.2f x the goal of %.0f ms (%s); %d of %zu "
                "frames drawn, %.0f %% of the window each on average\n",
                p95, p95 / bench::percentile(empty.draw, 0.95), p95 / goal, goal, p95 < goal ? "met" : "missed",
                f.presented, f.update.size(), f.presented > 0 ? 100.0 * f.drawnShare / f.presented : 0.0);
}

} // namespace

int main() {
    bench::GuiBench gl(width, height, "Lumaweave frame benchmark", true);
    const platform::FboRef& target = gl.target;
    bench::QuietLog quiet;
    {
        auto trackList = std::make_shared<TrackList>();
        auto waveform = std::make_shared<Waveform>();
        auto devices = std::make_shared<DeviceList>();
        auto history = std::make_shared<History>();
        auto previewSettings = std::make_shared<PreviewSettings>();
        Gui gui;
        gui.setup(waveform, trackList, devices, history, std::make_shared<Settings>(), previewSettings, nullptr, nullptr);
        TimeControl timeControl;
        timeControl.setup(waveform, devices, gui.getPreview()->getRefreshCallback());
        buildShow(*trackList);
        history->setup(trackList);
        endMark = elementsPerLane * (bench::kElementMs + bench::kGapMs);
        Cursor& cursor = Cursor::getInstance();
        cursor.loadCursors();

        auto update = [&] {
            timeControl.update();
            cursor.update();
            gui.update();
            history->update();
            eventQueue.dropOrphanCodes();
        };
        auto draw = [&] {
            gui.draw();
            cursor.draw();
        };
        // The application's own choice of parts (Lumaweave3App::requestFrameOnChange).
        int lastCursor = timeCursor;
        auto changed = [&] {
            platform::FrameRegion region;
            gui.pollRender(region);
            if (timeCursor != lastCursor) {
                gui.addCursorRegion(region, lastCursor);
                gui.addCursorRegion(region, timeCursor);
                lastCursor = timeCursor;
            }
            if (region.whole)
                platform::requestFrame();
            else
                for (int i = 0; i < region.boxCount; ++i) platform::requestFrame(region.boxes[i]);
        };
        const Figures empty = run(gl.getWindow(), target, [] {}, [] { platform::requestFrame(); }, [] {});
        // Idle with the preview's prop turning (its default) and with it stopped.
        const Figures idle = run(gl.getWindow(), target, update, changed, draw);
        previewSettings->previewPlay = false;
        const Figures still = run(gl.getWindow(), target, update, changed, draw);
        previewSettings->previewPlay = true;
        // The same stretch of the show each time, from its start: a first pass warms the caches
        // (element textures, the prop's buffers), then in parts and drawn whole each frame as the
        // reference, twice each, and in parts with the prop stopped.
        auto replay = [&](bool whole, bool prop) {
            postEvent(EventCode::stop);
            update();
            wholeFrames = whole;
            previewSettings->previewPlay = prop;
            postEvent(EventCode::play);
            const Figures f = run(gl.getWindow(), target, update, changed, draw);
            wholeFrames = false;
            previewSettings->previewPlay = true;
            return f;
        };
        // Passes in turn, so that what drifts over the run weighs on both alike.
        auto join = [](Figures& into, const Figures& f) {
            into.update.insert(into.update.end(), f.update.begin(), f.update.end());
            into.draw.insert(into.draw.end(), f.draw.begin(), f.draw.end());
            into.presented += f.presented;
            into.drawnShare += f.drawnShare;
        };
        replay(false, true);
        Figures playing, playingWhole;
        for (int pass = 0; pass < 2; ++pass) {
            join(playing, replay(false, true));
            join(playingWhole, replay(true, true));
        }
        const Figures playingStill = replay(false, false);
        std::printf("frame of the %d x %d window, %d groups x %d elements, %d frames each\n", width, height, groups,
                    elementsPerLane, frames);
        std::printf("empty\n  draw p50 %6.2f p95 %6.2f ms (reference)\n", bench::percentile(empty.draw, 0.5),
                    bench::percentile(empty.draw, 0.95));
        print("idle", idle, empty, 4.0);
        print("still", still, empty, 4.0);
        print("playing", playing, empty, 16.0);
        print("playing, whole frames (reference)", playingWhole, empty, 16.0);
        print("playing, prop stopped", playingStill, empty, 16.0);
        gm::playing = false;
    }
    return 0;
}
