// Idle processor time of the application's Gui with shows of growing size, and with one element
// selected (the preview then loops the selection), beside a bare window that clears and presents
// every frame. Every case runs the application's frame loop in this process at its 60 frames
// per second: update, the parts that changed drawn into the kept picture, copied to the window,
// sleep for the rest of the frame; the figure is the processor time of the whole process (the
// software renderer's threads included) per frame, as a share of one core at 60 frames a second. The cases run in turns, three
// rounds, and the medians are printed beside their references and goals:
//   a show of 200,000 elements, nothing selected, at most 1.2 x the empty show;
//   one element of that show selected, at most 3 x the bare window.
// Run under a display (Xvfb) with Mesa's software renderer; an argument replaces the element
// counts (comma-separated, the last one is the one selected in).
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "GuiFrame.h"
#include "MixedShow.h"
#include "app/Gui.h"
#include "comm/DeviceList.h"
#include "core/EventCodes.h"
#include "core/Globals.h"
#include "model/PreviewSettings.h"
#include "model/TimeControl.h"
#include "model/TrackList.h"
#include "preview/Preview.h"
#include "preview/Waveform.h"
#include "project/Settings.h"

using namespace gm;

namespace {

constexpr int width = 1280, height = 800;
constexpr double kSeconds = 5.0;
constexpr int kRounds = 3;
// 16 groups of the two-lane device.
constexpr int kShowGroups = 16;

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The show as one list of groups; the elements are spread evenly over the 32 lanes.
void buildShow(TrackList& list, int elements) {
    list.clearGroups();
    const int lanes = kShowGroups * 2;
    const int perLane = elements / lanes;
    for (int g = 0; g < kShowGroups; ++g) {
        TrackGroupRef group = list.addGroup(DeviceConfig(bench::kDeviceType), "group " + std::to_string(g));
        int laneIndex = 0;
        for (const TrackRef& track : group->getTracks()) {
            std::vector<AbstractElementRef>& lane = track->getElements();
            lane.reserve(size_t(perLane));
            for (int i = 0; i < perLane; ++i) {
                AbstractElementRef element = bench::makeMixedElement(i + laneIndex + g);
                const int start = i * (bench::kElementMs + bench::kGapMs);
                element->setTimes(start, start + bench::kElementMs);
                lane.push_back(element);
            }
            track->checkNeighbors();
            track->setChanged();
            ++laneIndex;
        }
    }
    list.relayout();
}

struct Case {
    std::string name;
    int elements = 0;  // -1: the bare window
    bool select = false;
    std::vector<double> percent;
};

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes{50000, 100000, 200000};
    if (argc > 1) {
        sizes.clear();
        std::istringstream in(argv[1]);
        std::string part;
        while (std::getline(in, part, ','))
            sizes.push_back(std::atoi(part.c_str()));
    }
    bench::GuiBench gl(width, height, "Lumaweave idle show benchmark");
    const platform::FboRef& target = gl.target;
    bench::QuietLog quiet;

    auto trackList = std::make_shared<TrackList>();
    auto waveform = std::make_shared<Waveform>();
    auto devices = std::make_shared<DeviceList>();
    auto history = std::make_shared<History>();
    auto previewSettings = std::make_shared<PreviewSettings>();
    Gui gui;
    gui.setup(waveform, trackList, devices, history, std::make_shared<Settings>(), previewSettings, nullptr, nullptr);
    TimeControl timeControl;
    timeControl.setup(waveform, devices, gui.getPreview()->getRefreshCallback());
    history->setup(trackList);
    Cursor& cursor = Cursor::getInstance();
    cursor.loadCursors();

    // One frame of the application; bare: only clear and present.
    // A request is drawn again in the two frames after it, as the application's frames linger.
    constexpr int kept = 3;
    platform::FrameRegion recent[kept];
    long frameNumber = 0;
    double drawnShare = 0.0;
    long framesDrawn = 0;
    auto frame = [&](bool bare) {
        platform::FrameRegion region;
        if (bare) {
            region.addWhole();
        } else {
            timeControl.update();
            cursor.update();
            gui.update();
            history->update();
            eventQueue.dropOrphanCodes();
            platform::FrameRegion polled;
            gui.pollRender(polled);
            if (polled.whole)
                platform::requestFrame();
            else
                for (int i = 0; i < polled.boxCount; ++i) platform::requestFrame(polled.boxes[i]);
            recent[frameNumber % kept] = platform::takeFrameRegion();
            for (const platform::FrameRegion& r : recent) region.add(r);
        }
        ++frameNumber;
        if (!region.requested) return;
        ++framesDrawn;
        double share = 1.0;
        if (!region.whole) {
            share = 0.0;
            for (int i = 0; i < region.boxCount; ++i) {
                const platform::FrameBox& b = region.boxes[i];
                share += double(std::min(b.x2, float(width)) - std::max(b.x1, 0.0f)) *
                         double(std::min(b.y2, float(height)) - std::max(b.y1, 0.0f)) / double(width * height);
            }
        }
        drawnShare += share;
        platform::App::DrawnPixels drawn;
        {
            platform::ScopedFramebuffer bound(target);
            platform::ScopedViewport viewport(0, 0, width, height);
            drawn = platform::App::drawClipped(region, {width, height}, {width, height}, [&] {
                if (bare) {
                    glClearColor(0.159f, 0.159f, 0.159f, 1.0f);
                    glClear(GL_COLOR_BUFFER_BIT);
                    return;
                }
                DrawStack::push(glm::vec2(width, height), {0, 0});
                Draw::clear(Color(0, 0, 0));
                gui.draw();
                cursor.draw();
                Draw::flush();
                DrawRealtime::flush();
                DrawStack::pop();
            });
        }
        platform::App::showKept(gl.getWindow(), target, drawn);
        glFinish();
    };
    // The frame loop at 60 frames per second for the time, after a second to settle; percent
    // of one core.
    auto measure = [&](bool bare) {
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::microseconds(16667);
        auto loop = [&](double seconds) {
            const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
            auto next = Clock::now();
            while (Clock::now() < end) {
                frame(bare);
                next += period;
                const auto now = Clock::now();
                if (next > now)
                    std::this_thread::sleep_until(next);
                else
                    next = now;
            }
        };
        loop(1.0);
        drawnShare = 0.0;
        framesDrawn = 0;
        const long first = frameNumber;
        const double c0 = processSeconds();
        const auto t0 = Clock::now();
        loop(kSeconds);
        const double cpu = processSeconds() - c0;
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const long frames = frameNumber - first;
        std::fprintf(stderr, "    %ld frames, %ld drawn, %.1f %% of the window each, %.1f %% of a core over the wall time\n",
                     frames, framesDrawn, framesDrawn > 0 ? 100.0 * drawnShare / double(framesDrawn) : 0.0,
                     100.0 * cpu / wall);
        // Per frame: on a loaded machine the loop gets fewer than 60 frames a second, and the
        // share of a core over the wall time says more about the load than about the frame.
        return frames > 0 ? 60.0 * 100.0 * cpu / double(frames) : 0.0;
    };

    std::vector<Case> cases;
    cases.push_back({"bare window presenting every frame", -1, false, {}});
    cases.push_back({"empty show", 0, false, {}});
    for (int n : sizes)
        cases.push_back({std::to_string(n) + " elements, nothing selected", n, false, {}});
    cases.push_back({std::to_string(sizes.back()) + " elements, one selected (the preview loops it)", sizes.back(),
                     true, {}});

    for (int round = 0; round < kRounds; ++round) {
        for (Case& c : cases) {
            std::fprintf(stderr, "round %d: %s\n", round + 1, c.name.c_str());
            if (c.elements >= 0) {
                buildShow(*trackList, c.elements);
                trackList->deselectAllGroups();
                if (c.select) {
                    // An element in view on the first lane, selected as a click selects it.
                    const TrackRef lane = trackList->getTracks().front();
                    trackList->selectElement(lane->getElement(3));
                    postEvent(EventCode::previewSelection);
                } else {
                    postEvent(EventCode::previewCursor);
                }
            }
            c.percent.push_back(measure(c.elements < 0));
        }
    }
    trackList->clearGroups();

    std::printf("idle processor time per frame, %d x %d, as %% of one core at 60 frames per second, median of %d "
                "runs of %.0f s (load %s)\n",
                width, height, kRounds, kSeconds, bench::loadAverage().c_str());
    const double bare = bench::median(cases[0].percent);
    const double empty = bench::median(cases[1].percent);
    for (const Case& c : cases) {
        const double p = bench::median(c.percent);
        std::printf("  %-58s %6.1f %%  = %5.2f x bare, %5.2f x empty\n", c.name.c_str(), p, p / bare, p / empty);
    }
    const double largest = bench::median(cases[cases.size() - 2].percent);
    const double selected = bench::median(cases.back().percent);
    std::printf("largest show / empty show = %.2f (goal at most 1.2, %s)\n", largest / empty,
                largest / empty <= 1.2 ? "met" : "missed");
    std::printf("one selected / bare window = %.2f (goal at most 3, %s)\n", selected / bare,
                selected / bare <= 3.0 ? "met" : "missed");
    return 0;
}
