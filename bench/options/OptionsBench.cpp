// The option panels on a show of 40 groups x 2 lanes x 100 solid elements (8,000): the frames
// of a colour drag over the solid panel's wheel while 100, 1,000 and 5,000 elements are
// selected, beside frames in which the pointer rests on the wheel (nothing applies), and the
// change check of the mouse-up; the same for a number key. A frame is the options window's
// update and its drawing. Runs alternate between the cases and medians are compared. Goal on
// Mesa's software renderer: an applying frame <= 16 ms at 1,000 selected elements, cost linear
// in the selection. Run under a display (Xvfb).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "core/Actions.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "draw/GlDrawBackend.h"
#include "effects/ZoSolidElement.h"
#include "model/DeviceConfig.h"
#include "model/TrackList.h"
#include "options/OptionsWindow.h"
#include "options/ZoSolidOptions.h"
#include "platform/GlFbo.h"
#include "platform/GlScoped.h"
#include "platform/MouseEvent.h"
#include "platform/Window.h"
#include "preview/Waveform.h"
#include "widgets/ColorEdit.h"
#include "widgets/ColorWheel.h"

using namespace gm;

namespace {

// Three selection sizes are measured on this show, so the largest, 5,000, must stay within groups
// * lanesPerGroup * elementsPerLane (40 * 2 * 100 = 8,000): select() indexes the element list
// without a bounds check.
constexpr int groups = 40, lanesPerGroup = 2, elementsPerLane = 100;
constexpr int runs = 7, framesPerRun = 30;

// The initiator is the button that caused the event, buttons are those held at that moment. A drag
// therefore passes 0 and Left, a release Left and 0, a hover 0 and 0. Coordinates are cut to whole
// pixels.
platform::MouseEvent event(glm::vec2 p, unsigned initiator, unsigned buttons) {
    return platform::MouseEvent(glm::ivec2(int(p.x), int(p.y)), initiator, buttons, 0);
}

} // namespace

int main() {
    // The last argument 0 keeps a driver that the environment already names. The call has to come
    // before SDL starts, because SDL reads the variable then.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const bench::QuietLog quiet;
    platform::Window glWindow(bench::hiddenWindow("Lumaweave options benchmark"));
    GlDrawBackend::install();
    Draw::init();
    DrawRealtime::init();

    Rectf area(0, 0, 1000, 600), view(0, 0, 1000, 600);
    auto list = std::make_shared<TrackList>();
    list->setup(&area, &view);
    list->init();
    for (int g = 0; g < groups; ++g) {
        TrackGroupRef group = list->addGroup();
        // One segment of the 136 configuration is repeated, one copy per lane.
        std::vector<DeviceSegment> segments(size_t(lanesPerGroup), DeviceConfig(136).getSegments().front());
        group->setDeviceConfig(DeviceConfig(segments, 136));
        for (const TrackRef& track : group->getTracks())
            for (int i = 0; i < elementsPerLane; ++i) {
                auto e = std::make_shared<ZoSolidElement>(Color(1.0f, 0.0f, 0.0f));
                // Elements last 1,000 and start every 1,200, so neighbours in a lane never
                // overlap: element 1 covers 1200 to 2200, element 2 starts at 2400.
                e->setTimes(i * 1200, i * 1200 + 1000);
                track->addElement(e, true);
            }
    }
    list->deselectAllElements();
    list->checkChanges();
    // Lanes are appended one after another, so a selection of the first n entries fills whole
    // lanes: 1,000 elements are ten lanes of 100.
    std::vector<AbstractElementRef> all;
    for (const TrackRef& lane : list->getTracks(false))
        for (const AbstractElementRef& e : lane->getElements()) all.push_back(e);

    Rectf optionsRect(0, 0, 250, 800);
    auto waveform = std::make_shared<Waveform>();
    auto window = std::make_shared<OptionsWindow>(optionsRect, list, nullptr, waveform);
    window->showOptions(solidElement);
    auto panel = window->getPanelAs<ZoSolidOptions>(solidElement);
    platform::FboRef screen = platform::Fbo::create(250, 800);
    double updateSeconds = 0.0;
    // Only update() is added to updateSeconds; the drawing shows up solely in the timer around the
    // whole frame. The sum grows with every call, so a reader of it has to zero it first.
    auto frame = [&] {
        updateSeconds += bench::seconds([&] { window->update(); });
        platform::ScopedFramebuffer bound(screen);
        platform::ScopedViewport viewport(0, 0, 250, 800);
        DrawStack::push({250.0f, 800.0f}, {0.0f, 0.0f});
        window->draw();
        Draw::flush();
        DrawStack::pop();
    };
    // The flags are set again after selectElement(), so that exactly the first count elements are
    // selected whatever that call does to the others. The change check and two frames then let the
    // panel take up the new selection outside the timed part.
    auto select = [&](int count) {
        list->deselectAllElements();
        for (int i = 0; i < count; ++i) all[size_t(i)]->setSelected(true);
        list->selectElement(all[0]);
        for (int i = 0; i < count; ++i) all[size_t(i)]->setSelected(true);
        list->checkChanges();
        frame();
        frame();
    };
    // The wheel's centre and radii are read once below, so a frame runs first to give the panel
    // its layout.
    frame();
    const ColorWheel& wheel = panel->getColorEdit()->getWheel();
    const glm::vec2 c = wheel.getCenter();
    // Halfway between the two radii, a point cut to whole pixels still lies on the ring.
    const float r = (wheel.getInnerRadius() + wheel.getOuterRadius()) / 2.0f;
    // Points on the hue ring: each one another colour.
    auto ring = [&](int i) {
        // 24 points, 15 degrees apart: i = 6 gives 90 degrees, i = 30 wraps to the same point.
        // Neighbouring indices always differ, so each drag event moves the pointer.
        const float a = float(i % 24) / 24.0f * 6.2831853f;
        return glm::vec2(c.x + r * std::cos(a), c.y + r * std::sin(a));
    };
    auto seconds = [](auto&& work) { return bench::seconds(work); };

    int applied = 0;
    // Calls with false add nothing. The callback holds a reference to the local counter, which is
    // set back to 0 for each selection size.
    elementEditedAction.registerCallback([&applied](bool on) { applied += on ? 1 : 0; });
    // Every colour of the ring once, so that no measured frame paints a new preview look.
    select(100);
    {
        platform::MouseEvent m = event(ring(0), 0, 0);
        window->mouseMove(m);
        platform::MouseEvent p = event(ring(0), platform::MouseEvent::Left, platform::MouseEvent::Left);
        window->mouseDown(p);
        // 48 steps go round the ring twice.
        for (int i = 0; i < 48; ++i) {
            platform::MouseEvent d = event(ring(i), 0, platform::MouseEvent::Left);
            window->mouseDrag(d);
            frame();
        }
        platform::MouseEvent u = event(ring(0), platform::MouseEvent::Left, 0);
        window->mouseUp(u);
        list->checkChanges();
    }

    std::printf("show: %zu elements in %d groups; frames per run %d, runs %d\n", all.size(), groups, framesPerRun, runs);
    std::printf("%10s %14s %14s %12s %14s %14s %10s\n", "selected", "idle frame ms", "drag frame ms", "ratio",
                "mouse-up ms", "digit key ms", "applied");
    double perElement[3] = {0, 0, 0};
    const int counts[3] = {100, 1000, 5000};
    for (int k = 0; k < 3; ++k) {
        select(counts[k]);
        // Reset after select(), so that nothing the selecting triggers is counted as an applied
        // frame.
        applied = 0;
        platform::MouseEvent hover = event(ring(0), 0, 0);
        window->mouseMove(hover);
        platform::MouseEvent press = event(ring(0), platform::MouseEvent::Left, platform::MouseEvent::Left);
        window->mouseDown(press);
        // The press itself can change the colour; this frame absorbs that before timing starts.
        frame();
        // The press was at ring(0), so the first drag goes to ring(1) and is a real move.
        int step = 1;
        double dragUpdate = 0.0;
        // The first callable is the reference (idle), the second the subject (drag); both return
        // seconds per frame. The button stays down through both, so they differ in the drag events
        // alone.
        const bench::Comparison cmp = bench::compareMeasured(
            runs,
            [&] {
                return seconds([&] {
                    for (int i = 0; i < framesPerRun; ++i) frame();
                    // Drawing commands may still be queued when the calls return; waiting inside
                    // the timed part charges them to the frames that issued them.
                    glFinish();
                }) / framesPerRun;
            },
            [&] {
                // Drops the update time that the idle frames added in between.
                updateSeconds = 0.0;
                const double s = seconds([&] {
                    for (int i = 0; i < framesPerRun; ++i) {
                        // step runs on across runs, so the first drag of a run also differs from
                        // the last one of the run before.
                        platform::MouseEvent d = event(ring(step++), 0, platform::MouseEvent::Left);
                        window->mouseDrag(d);
                        frame();
                    }
                    glFinish();
                }) / framesPerRun;
                dragUpdate += updateSeconds / framesPerRun;
                return s;
            });
        platform::MouseEvent release = event(ring(step), platform::MouseEvent::Left, 0);
        window->mouseUp(release);
        // Timed once per selection size, directly after the release with no frame between, so this
        // figure is a single sample and not a median.
        const double check = seconds([&] { list->checkChanges(); });
        // Copied before the number keys, whose edits could raise the same counter.
        const int appliedFrames = applied;
        // A number key, then the frame in which the panel reloads, then the key-up check.
        std::vector<double> keys;
        for (int i = 0; i < runs; ++i)
            keys.push_back(seconds([&] {
                // The values go 2, 3, 4, 2 and so on, so consecutive keys differ and each one has
                // something new to apply.
                numberKeyAction.invoke(double(2 + i % 3));
                frame();
                list->checkChanges();
                glFinish();
            }));
        std::printf("%10d %14.3f %14.3f %12.2f %14.3f %14.3f %10d\n", counts[k], cmp.reference * 1e3,
                    cmp.subject * 1e3, cmp.ratio(), check * 1e3, bench::median(keys) * 1e3, appliedFrames);
        // Subtracting the idle frame leaves the cost of applying. With 5 ms against 3 ms at 1,000
        // elements it is 2 us each; three similar results mean linear cost. Noise can push a small
        // difference below zero.
        perElement[k] = (cmp.subject - cmp.reference) / counts[k];
        // A mean over the runs, whereas the frame times above are medians, so the two need not add
        // up exactly.
        std::printf("%10s of which the panels' update (the applying): %.3f ms\n", "", dragUpdate / runs * 1e3);
    }
    std::printf("applying cost per selected element (drag - idle): %.2f, %.2f, %.2f us at 100, 1000, 5000\n",
                perElement[0] * 1e6, perElement[1] * 1e6, perElement[2] * 1e6);
    // The goal is printed for the reader and not checked: the exit code is 0 either way.
    std::printf("goal: an applying frame <= 16 ms at 1,000 selected elements, cost linear in the selection\n");
    return 0;
}
