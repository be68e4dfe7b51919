// The audio file manager's frames during an audio upload into the simulated remote Pro (paced
// at the line rate): the Gui of a 1280 x 800 window with the manager open over it, beside the
// frame of the same Gui with the manager closed, measured in turns in the same run while the
// upload goes on. Frames start 1/60 s apart, as the application's do. The frames with the
// manager open are updated and drawn as the application does it, so that one with no news draws
// nothing; the closed frames are drawn whole, as if something had changed, since a closed frame
// with no news would draw nothing at all. The panel asks for a render only when the percentage
// or the status changed. Prints p50, p95 and mean of update plus draw, how many open frames drew,
// and the ratios of open to closed (goal at most 1.2 on p95), with the load average. Run under a
// display (Xvfb).
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "SimProcess.h"
#include "app/Gui.h"
#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "comm/RemoteDevice.h"
#include "comm/RemoteProUploader.h"
#include "core/AppWindow.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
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
#include "service/MusicDialog.h"
#include "ui/DialogStack.h"
#include "ui/PictureCache.h"

using namespace gm;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int width = 1280, height = 800;
constexpr int framesPerTurn = 40;

class BenchWindow : public AppWindow {
public:
    void setTitle(const std::string&) override {}
    glm::ivec2 getSize() const override { return {width, height}; }
};

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[size_t(p * double(v.size() - 1) + 0.5)];
}

double mean(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace

int main()
{
    platform::AppSettings settings;
    settings.size = {width, height};
    settings.hidden = true;
    settings.vsync = false;
    settings.title = "Lumaweave audio manager benchmark";
    platform::Window window(settings);
    GlDrawBackend::install();
    Draw::init();
    DrawRealtime::init();
    installModelHooks();
    bench::QuietLog quiet;
    BenchWindow appWindow;
    setAppWindow(&appWindow);
    platform::FboRef target = platform::Fbo::create(width, height);

    char pattern[] = "/tmp/lw-audio-frames-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) {
        std::printf("cannot make a temporary folder\n");
        return 1;
    }
    const std::string folder = dir;
    // 256 KiB: some 390 blocks, each some 80 ms on the line, far longer than the turns need.
    const std::string path = folder + "/bench.mp3";
    std::ofstream(path, std::ios::binary) << std::string(256 * 1024, 'a');

    lwsim::ExtraPortsFile ports(folder + "/ports");
    lwsim::SimProcess sim;
    if (!sim.start(lwsim::remoteDeviceProgram(), {"--kind", "pro", "--slaves", "0"})) {
        std::printf("cannot start the remote simulator: %s\n", sim.error().c_str());
        return 1;
    }
    ports.add({sim.port(), "remote pro", "USB VID:PID=04B4:0102"});
    int status = 0;
    {
        auto trackList = std::make_shared<TrackList>();
        auto waveform = std::make_shared<Waveform>();
        auto devices = std::make_shared<DeviceList>();
        auto history = std::make_shared<History>();
        auto previewSettings = std::make_shared<PreviewSettings>();
        Gui gui;
        gui.setup(waveform, trackList, devices, history, std::make_shared<Settings>(), previewSettings, nullptr,
                  nullptr);
        TimeControl timeControl;
        timeControl.setup(waveform, devices, gui.getPreview()->getRefreshCallback());
        history->setup(trackList);
        Cursor& cursor = Cursor::getInstance();
        cursor.loadCursors();

        int drawn = 0;
        // The application's frame: its update order, its choice of parts, drawn only on request;
        // started 1/60 s after the last one.
        auto frame = [&](std::vector<double>& times, bool whole = false) {
            const auto start = Clock::now();
            const double u = bench::seconds([&] {
                timeControl.update();
                devices->updateDevices();
                cursor.update();
                gui.update();
                history->update();
                eventQueue.dropOrphanCodes();
                platform::FrameRegion region;
                gui.pollRender(region);
                if (region.whole || whole)
                    platform::requestFrame();
                else
                    for (int i = 0; i < region.boxCount; ++i)
                        platform::requestFrame(region.boxes[i]);
            });
            const platform::FrameRegion region = platform::takeFrameRegion();
            drawn += region.requested ? 1 : 0;
            const double d = !region.requested ? 0.0 : bench::seconds([&] {
                {
                    platform::ScopedFramebuffer bound(target);
                    platform::ScopedViewport viewport(0, 0, width, height);
                    platform::App::drawClipped(region, {width, height}, {width, height}, [&] {
                        DrawStack::push(glm::vec2(width, height), {0, 0});
                        Draw::clear(Color(0, 0, 0));
                        gui.draw();
                        cursor.draw();
                        Draw::flush();
                        DrawRealtime::flush();
                        DrawStack::pop();
                    });
                }
                platform::ScopedFramebuffer read(target, GL_READ_FRAMEBUFFER);
                platform::ScopedFramebuffer write(GLuint(0), GL_DRAW_FRAMEBUFFER);
                glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                glFinish();
            });
            times.push_back((u + d) * 1000.0);
            std::this_thread::sleep_until(start + std::chrono::microseconds(16667));
        };
        std::vector<double> warm;
        // The remote found and listed, and picked in the service dialog.
        devices->setOpenedDialog();
        std::shared_ptr<RemoteDevice> remote;
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < until) {
            frame(warm);
            const auto remotes = devices->getRemotes();
            if (remotes.size() == 1 && remotes[0]->remoteProUploader->fileListLoaded && remotes[0]->cmdQueue->isEmpty()) {
                remote = remotes[0];
                break;
            }
        }
        if (remote)
            for (const DeviceHandleRef& handle : devices->getServiceHandles())
                if (handle->isMasterHandle())
                    handle->setOpenedInDialog();
        auto managerOpen = [&] {
            for (const auto& dialog : DialogStack::getOpenDialogs())
                if (std::dynamic_pointer_cast<MusicDialog>(dialog) && dialog->isVisible())
                    return true;
            return false;
        };
        if (!remote || !devices->getDialogHandle()) {
            std::printf("the remote Pro was not found\n");
            status = 1;
        } else {
            postEvent(EventCode::showMusicDialog);
            for (int i = 0; i < 20; ++i)
                frame(warm);
            if (!managerOpen()) {
                std::printf("the audio file manager did not open\n");
                status = 1;
            }
        }
        if (status == 0) {
            RemoteProUploader& uploader = *remote->remoteProUploader;
            uploader.uploadPath(path);
            std::vector<double> closed, open;
            int turns = 0, openDrawn = 0;
            while (uploader.isAudioUploading()) {
                // Closed: escape shuts the manager; the upload goes on.
                postEvent(EventCode::escape);
                frame(warm);
                frame(warm);
                for (int i = 0; i < framesPerTurn; ++i)
                    frame(closed, true);
                postEvent(EventCode::showMusicDialog);
                frame(warm);
                frame(warm);
                const int before = drawn;
                for (int i = 0; i < framesPerTurn && uploader.isAudioUploading() && managerOpen(); ++i)
                    frame(open);
                openDrawn += drawn - before;
                ++turns;
            }
            const double closed50 = percentile(closed, 0.5), closed95 = percentile(closed, 0.95);
            const double open50 = percentile(open, 0.5), open95 = percentile(open, 0.95);
            std::printf("frame of the %d x %d window at 60 Hz, %d turns of %d frames during a 256 KiB upload "
                        "(%s), load average %s\n",
                        width, height, turns, framesPerTurn, uploader.getUploadStatus().c_str(),
                        loadAverage().c_str());
            std::printf("manager closed (reference)  p50 %6.2f p95 %6.2f mean %6.2f ms (%zu frames)\n", closed50,
                        closed95, mean(closed), closed.size());
            std::printf("manager open, uploading     p50 %6.2f p95 %6.2f mean %6.2f ms (%zu frames, %d drawn)\n",
                        open50, open95, mean(open), open.size(), openDrawn);
            std::printf("ratio open / closed         p50 %6.2f p95 %6.2f mean %6.2f (goal at most 1.2 on p95: %s)\n",
                        open50 / closed50, open95 / closed95, mean(open) / mean(closed),
                        open95 / closed95 <= 1.2 ? "met" : "missed");
            if (open.empty()) {
                std::printf("the upload ended before the manager's frames were measured\n");
                status = 1;
            }
        }
        DialogStack::clear();
        devices->stop();
    }
    Cursor::releaseCursors();
    PictureCache::release();
    ShaderCache::release();
    setAppWindow(nullptr);
    GlDrawBackend::uninstall();
    std::filesystem::remove_all(folder);
    return status;
}
