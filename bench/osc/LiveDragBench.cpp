// The live-control dialog with two simulated remotes (one in group mode), paced at the line
// rate: the frames of a colour drag on the wheel, each changed colour sent to both remotes as a
// live program, beside frames in which nothing happens. A frame is the dialog's update and its
// drawing into a 1280 x 800 frame buffer, as in the application's window. Runs alternate
// between the two kinds and medians are compared. Goal on Mesa's software renderer: a drag
// frame under 16 ms. The drag frames' update alone (the page's colour check and the two
// sends, the widgets' updates) is printed too. Run under a display (Xvfb).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "SimProcess.h"
#include "comm/AbstractSerial.h"
#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "comm/RemoteDevice.h"
#include "core/AppWindow.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "draw/GlDrawBackend.h"
#include "live/LiveControlContent.h"
#include "live/LiveControlDialog.h"
#include "model/LiveControlVariables.h"
#include "platform/Gl.h"
#include "platform/GlFbo.h"
#include "platform/GlScoped.h"
#include "platform/MouseEvent.h"
#include "platform/Window.h"
#include "widgets/ColorEdit.h"
#include "widgets/ColorWheel.h"

using namespace gm;
using Clock = std::chrono::steady_clock;

namespace {

// An odd number of runs gives a median that is one of the measured values.
constexpr int runs = 9, framesPerRun = 30;
constexpr int width = 1280, height = 800;

// Stands in for the application's window. Its size equals that of the frame buffer below, so what
// the dialog lays out by the window's size fits the drawing target.
struct BenchWindow : AppWindow {
    void setTitle(const std::string&) override {}
    glm::ivec2 getSize() const override { return {width, height}; }
};

// Polls every 5 ms and gives up after 120 s. The condition is tested before the clock, so one that
// already holds succeeds without a sleep. The steady clock keeps the limit unaffected by changes
// of the system time.
bool waitFor(const std::function<bool()>& done) {
    const auto end = Clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

platform::MouseEvent event(glm::vec2 p, unsigned initiator, unsigned buttons) {
    return platform::MouseEvent(glm::ivec2(int(p.x), int(p.y)), initiator, buttons, 0);
}

} // namespace

int main() {
    // An audio driver already set in the environment wins, because overwrite is 0.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const bench::QuietLog quiet;
    platform::Window glWindow(bench::hiddenWindow("Lumaweave live-control benchmark"));
    BenchWindow appWindow;
    // The global keeps a bare pointer to a local object, so it is set back to null before main
    // returns.
    setAppWindow(&appWindow);
    GlDrawBackend::install();
    Draw::init();
    DrawRealtime::init();

    auto config = std::make_shared<FirmwareConfig>();
    // Declared before the devices and the dialog, so on return the simulators are destroyed after
    // the objects that talk to them.
    lwsim::SimProcess plainSim, groupSim;
    if (!plainSim.start(lwsim::remoteDeviceProgram(), {"--slaves", "2"}) ||
        !groupSim.start(lwsim::remoteDeviceProgram(), {"--group", "--slaves", "2"})) {
        std::fprintf(stderr, "cannot start the remote simulator\n");
        return 1;
    }
    auto deviceList = std::make_shared<DeviceList>();
    std::vector<std::shared_ptr<RemoteDevice>> remotes;
    // Both remotes share one firmware configuration; each gets its own port, named by its
    // simulator.
    for (lwsim::SimProcess* sim : {&plainSim, &groupSim}) {
        auto remote = std::make_shared<RemoteDevice>(AbstractSerial::makePort(sim->port()), config, 0);
        remote->initialize();
        remotes.push_back(remote);
    }
    // An initialized remote may still have commands queued. Waiting for both conditions on both
    // remotes keeps loading traffic out of the measured frames.
    if (!waitFor([&] {
            for (const auto& r : remotes)
                if (!r->isInitialized() || !r->cmdQueue->isEmpty()) return false;
            return true;
        })) {
        std::fprintf(stderr, "the remotes never finished loading\n");
        return 1;
    }
    // The devices join the list only once loaded, so the dialog opens on remotes that are ready.
    for (const auto& r : remotes) deviceList->addDevice(r);

    auto variables = std::make_shared<LiveControlVariables>();
    auto dialog = std::make_shared<LiveControlDialog>(
        deviceList, variables, Dialog::Format().setSize({50, 50}).setMinSize({1000, 650}).setCloseButtonOffset({12, 10}));
    dialog->open();
    platform::FboRef screen = platform::Fbo::create(width, height);
    double updateSeconds = 0.0;
    // The update is timed by itself inside the frame, and its sum is zeroed at the start of each
    // drag run. The scoped objects restore the previous frame buffer and viewport when the frame
    // ends.
    auto frame = [&] {
        updateSeconds += bench::seconds([&] { dialog->update(); });
        platform::ScopedFramebuffer bound(screen);
        platform::ScopedViewport viewport(0, 0, width, height);
        DrawStack::push({float(width), float(height)}, {0.0f, 0.0f});
        dialog->draw();
        Draw::flush();
        DrawStack::pop();
    };
    // The dialog needs frames to settle its layout before the wheel's position is read; the first
    // ones also carry one-time costs.
    for (int i = 0; i < 3; ++i) frame();

    // A reference into the dialog's widgets, valid until dialog.reset() at the end.
    const ColorWheel& wheel = dialog->getContent()->getColorEdit()->getWheel();
    const glm::vec2 c = wheel.getCenter();
    const float r = (wheel.getInnerRadius() + wheel.getOuterRadius()) / 2.0f;
    // Points on the hue ring: each one another colour.
    auto ring = [&](int i) {
        // Steps of 15 degrees: step 23 is at 345 degrees and step 24 is back at 0.
        const float a = float(i % 24) / 24.0f * 6.2831853f;
        return glm::vec2(c.x + r * std::cos(a), c.y + r * std::sin(a));
    };
    // The pointer is moved onto the wheel before the press, as a real mouse would arrive there.
    platform::MouseEvent hover = event(ring(0), 0, 0);
    dialog->mouseMove(hover);
    platform::MouseEvent press = event(ring(0), platform::MouseEvent::Left, platform::MouseEvent::Left);
    dialog->mouseDown(press);
    frame();

    int step = 1;
    // Read after the press and its frame, so the colour set by the press is not counted as a
    // change of the first drag frame.
    Color last = variables->segmentA->color;
    int changedFrames = 0, dragFrames = 0;
    double dragUpdateSeconds = 0.0;
    // Idle frames are the reference and drag frames the subject. The button is held during both,
    // so the ratio shows what moving the pointer adds.
    const bench::Comparison cmp = bench::compareMeasured(
        runs,
        [&] {
            return bench::seconds([&] {
                       for (int i = 0; i < framesPerRun; ++i) frame();
                       // Makes the timed part last until the renderer has finished, not merely
                       // until the commands are issued.
                       glFinish();
                   }) /
                   framesPerRun;
        },
        [&] {
            updateSeconds = 0.0;
            const double s = bench::seconds([&] {
                for (int i = 0; i < framesPerRun; ++i) {
                    platform::MouseEvent d = event(ring(step++), 0, platform::MouseEvent::Left);
                    dialog->mouseDrag(d);
                    frame();
                    ++dragFrames;
                    // Compares with the frame before, not with the start. A count close to
                    // dragFrames shows that the drag really reached the live program; a low one
                    // would mean that the drag figure mostly timed unchanged frames.
                    if (variables->segmentA->color != last) ++changedFrames;
                    last = variables->segmentA->color;
                }
                glFinish();
            }) / framesPerRun;
            // Sums whole runs; the division by dragFrames comes at the print, which gives a mean
            // per frame, while the frame times are medians.
            dragUpdateSeconds += updateSeconds;
            return s;
        });
    // Ends the gesture so that the dialog is not closed in the middle of a drag; the frame after
    // it lets the page handle the release.
    platform::MouseEvent release = event(ring(step), platform::MouseEvent::Left, 0);
    dialog->mouseUp(release);
    frame();

    std::printf("{\"bench\":\"live_drag\",\"remotes\":2,\"idle_frame_ms\":%.3f,\"drag_frame_ms\":%.3f,\"ratio\":%.2f,"
                "\"drag_update_ms\":%.3f,\"drag_frames\":%d,\"colour_changed_frames\":%d,"
                "\"goal_drag_frame_ms\":16,\"loadavg\":\"%s\"}\n",
                cmp.reference * 1e3, cmp.subject * 1e3, cmp.ratio(), dragUpdateSeconds / dragFrames * 1e3,
                dragFrames, changedFrames, bench::loadAverage().c_str());

    // The order matters: the dialog works on the device list, so it goes first, then the list is
    // stopped, and then the last references held here are dropped.
    dialog.reset();
    deviceList->stop();
    remotes.clear();
    setAppWindow(nullptr);
    // The backend is removed while the GL context still exists: glWindow was declared first and is
    // therefore destroyed last.
    GlDrawBackend::uninstall();
    Draw::setBackend(nullptr);
    return 0;
}
