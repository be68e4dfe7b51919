// The audio file manager's frames during an audio upload into the simulated remote Pro (paced
// at the line rate): the Gui of a 1280 x 800 window with the manager open over it, beside the
// frame of the same Gui with the manager closed, measured in turns in the same run while the
// upload goes on. Frames start 1/60 s apart, as the application's do. The closed frames are
// drawn whole, as if something had changed, since a closed frame with no news draws nothing at
// all. The open frames are measured twice: as the application does it, so that one with no
// news draws nothing (the panel asks for a render only when the percentage or the status
// changed), and drawn whole like the closed ones. The goal (at most 1.2) is on the work per
// frame, the mean: the frames that draw are a few in a hundred, so a p95 falls on either side
// of them from run to run. Also prints what one redraw costs and its parts, with the load
// average. Run under a display (Xvfb).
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
#include "GuiFrame.h"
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
#include "service/MusicContent.h"
#include "service/MusicDialog.h"
#include "ui/DialogStack.h"
#include "ui/PictureCache.h"

using namespace gm;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int width = 1280, height = 800;
constexpr int framesPerTurn = 40;

double mean(const std::vector<double>& v)
{
    return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
}

} // namespace

int main()
{
    bench::GuiBench gl(width, height, "Lumaweave audio manager benchmark");
    const platform::FboRef& target = gl.target;
    bench::QuietLog quiet;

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
            const bench::GuiFrameSeconds s = bench::guiFrame(gui, *history, cursor, gl.getWindow(), target, whole, [&] {
                timeControl.update();
                devices->updateDevices();
            });
            drawn += s.drawn ? 1 : 0;
            times.push_back((s.update + s.draw) * 1000.0);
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
            // Where a redraw's time goes: each part alone after a clear, frames back to back.
            std::shared_ptr<MusicDialog> manager;
            for (const auto& dialog : DialogStack::getOpenDialogs())
                if (auto music = std::dynamic_pointer_cast<MusicDialog>(dialog))
                    manager = music;
            auto part = [&](auto&& draw) {
                std::vector<double> times;
                for (int i = 0; i < 30; ++i) {
                    platform::ScopedFramebuffer bound(target);
                    platform::ScopedViewport viewport(0, 0, width, height);
                    glFinish();
                    times.push_back(1000.0 * bench::seconds([&] {
                        DrawStack::push(glm::vec2(width, height), {0, 0});
                        Draw::clear(Color(0, 0, 0));
                        draw();
                        Draw::flush();
                        DrawRealtime::flush();
                        DrawStack::pop();
                        glFinish();
                    }));
                }
                return bench::percentile(times, 0.5);
            };
            const double clearMs = part([] {});
            const double guiMs = part([&] { gui.draw(); });
            const double managerMs = part([&] { manager->draw(); });
            const double dimMs = part([&] {
                Draw::rect(Rectf(0.0f, 0.0f, float(width), float(height)), ColorA(0.0f, 0.0f, 0.0f, 0.5f));
            });
            const double panelMs = part([&] { Draw::rect(manager->getRect(), ColorA(0.159f, 0.159f, 0.159f, 1.0f)); });
            const double contentMs = part([&] { manager->getContent()->draw(); });

            uploader.uploadPath(path);
            std::vector<double> closed, open, openDrawn, openWhole;
            int turns = 0;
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
                for (int i = 0; i < framesPerTurn && uploader.isAudioUploading() && managerOpen(); ++i)
                    frame(openWhole, true);
                for (int i = 0; i < framesPerTurn && uploader.isAudioUploading() && managerOpen(); ++i) {
                    const int before = drawn;
                    frame(open);
                    if (drawn > before)
                        openDrawn.push_back(open.back());
                }
                ++turns;
            }
            std::printf("frame of the %d x %d window at 60 Hz, %d turns of %d frames each during a 256 KiB upload "
                        "(%s), load average %s\n",
                        width, height, turns, framesPerTurn, uploader.getUploadStatus().c_str(),
                        bench::loadAverage().c_str());
            auto row = [](const char* name, const std::vector<double>& v) {
                std::printf("%-40s p50 %6.2f p95 %6.2f mean %6.2f ms (%zu frames)\n", name, bench::percentile(v, 0.5),
                            bench::percentile(v, 0.95), mean(v), v.size());
            };
            row("manager closed, drawn whole (reference)", closed);
            row("manager open, as the application draws", open);
            row("  of which the frames that drew", openDrawn);
            row("manager open, drawn whole", openWhole);
            const double ratio = mean(open) / mean(closed);
            std::printf("ratio open / closed, work per frame      %6.2f (goal at most 1.2: %s)\n", ratio,
                        ratio <= 1.2 ? "met" : "missed");
            std::printf("ratio of whole frames, open / closed p50 %6.2f\n",
                        bench::percentile(openWhole, 0.5) / bench::percentile(closed, 0.5));
            std::printf("a redraw's parts, each after a clear, p50 ms: clear %.2f, Gui with the manager %.2f, the "
                        "manager %.2f (dim over the window %.2f, panel %.2f, panel contents %.2f)\n",
                        clearMs, guiMs, managerMs, dimMs, panelMs, contentMs);
            if (open.empty()) {
                std::printf("the upload ended before the manager's frames were measured\n");
                status = 1;
            }
        }
        DialogStack::clear();
        devices->stop();
    }
    std::filesystem::remove_all(folder);
    return status;
}
