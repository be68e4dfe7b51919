// The audio file manager's panel during an audio upload into the simulated remote Pro (paced
// at the line rate), drawn into an off-screen application frame 60 times a second: the time of
// a frame with the panel shown beside a frame with it closed (the clear alone), in alternating
// runs, beside the shown panel's frame before the upload, and how many of the shown frames
// rendered the panel again. The panel asks for a render only when the percentage or the
// status changed, so most frames draw its cached picture. Goal: at most 1.2 times the closed
// frame. Run under a display (Xvfb).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "SimProcess.h"
#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "comm/RemoteDevice.h"
#include "comm/RemoteProUploader.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "draw/GlDrawBackend.h"
#include "platform/GlFbo.h"
#include "platform/GlScoped.h"
#include "platform/Window.h"
#include "service/MusicContent.h"
#include "ui/SimpleWindow.h"

using namespace gm;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int screenWidth = 700, screenHeight = 430;
constexpr int framesPerRun = 60;

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main()
{
    platform::Log::removeAllSinks();
    platform::Window glWindow(bench::hiddenWindow("Lumaweave audio manager benchmark"));
    GlDrawBackend::install();
    Draw::init();
    DrawRealtime::init();

    lwsim::SimProcess sim;
    if (!sim.start(lwsim::remoteDeviceProgram(), {"--kind", "pro", "--slaves", "0"})) {
        std::fprintf(stderr, "bench_upload_audio_frames: %s\n", sim.error().c_str());
        return 1;
    }
    auto remote = std::make_shared<RemoteDevice>(AbstractSerial::makePort(sim.port()),
                                                 std::make_shared<FirmwareConfig>(), RemoteDevice::KIND_PRO);
    remote->initialize();
    RemoteProUploader& uploader = *remote->remoteProUploader;
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (!(uploader.fileListLoaded.load() && remote->cmdQueue->isEmpty()) && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    Rectf area(0, 0, float(screenWidth), float(screenHeight));
    SimpleWindow window(area);
    auto panel = std::make_shared<MusicContent>(window.getContentRect(), window.getViewRect(), remote);
    window.addContent(panel);
    panel->resize();

    platform::FboRef screen = platform::Fbo::create(screenWidth, screenHeight);
    int renders = 0;
    auto frame = [&](bool shown) {
        platform::ScopedFramebuffer bound(screen);
        platform::ScopedViewport viewport(0, 0, screenWidth, screenHeight);
        DrawStack::push({float(screenWidth), float(screenHeight)}, {0.0f, 0.0f});
        Draw::clear(Color(0.0f, 0.0f, 0.0f));
        if (shown) {
            window.update();
            renders += window.pollRender() ? 1 : 0;
            window.draw();
        }
        DrawStack::pop();
    };
    // Milliseconds of work per frame over a run, frames started 1/60 s apart.
    auto timeRun = [&](bool shown) {
        double work = 0.0;
        for (int i = 0; i < framesPerRun; ++i) {
            const auto start = Clock::now();
            frame(shown);
            glFinish();
            const auto done = Clock::now();
            work += std::chrono::duration<double, std::milli>(done - start).count();
            std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
        }
        return work / framesPerRun;
    };

    const std::string path = "/tmp/bench_audio_frames_" + std::to_string(::getpid()) + ".mp3";
    std::ofstream(path, std::ios::binary) << std::string(256 * 1024, 'a');
    timeRun(true); // warm-up: glyph layouts, shader variants
    // The panel shown without an upload: the share the upload itself adds.
    std::vector<double> idle;
    for (int run = 0; run < 5; ++run)
        idle.push_back(timeRun(true));
    renders = 0;
    uploader.uploadPath(path);
    std::vector<double> closed, shown;
    int shownFrames = 0;
    while (uploader.isAudioUploading()) {
        closed.push_back(timeRun(false));
        shown.push_back(timeRun(true));
        shownFrames += framesPerRun;
    }
    std::filesystem::remove(path);
    const double bare = median(closed), open = median(shown), still = median(idle);
    std::printf("{\"bench\":\"upload_audio_frames\",\"runs\":%zu,\"closed_ms_per_frame\":%.3f,"
                "\"shown_ms_per_frame\":%.3f,\"ratio\":%.2f,\"goal_ratio\":1.2,\"shown_idle_ms_per_frame\":%.3f,"
                "\"ratio_to_idle\":%.2f,\"shown_frames\":%d,\"panel_renders\":%d,\"status\":\"%s\","
                "\"loadavg\":\"%s\"}\n",
                shown.size(), bare, open, open / bare, still, open / still, shownFrames, renders,
                uploader.getUploadStatus().c_str(), loadAverage().c_str());
    window.getContents().hideAll();
    panel.reset();
    GlDrawBackend::uninstall();
    return 0;
}
