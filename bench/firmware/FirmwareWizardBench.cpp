// The firmware wizard's frame under the software renderer: the Gui of a 1280 x 800 window with
// the wizard open on page 7 while a ZO2 prop is updated through the remote simulator (paced at
// the line rate; the page text is rebuilt every frame and the progress redraws it), beside the
// idle frame of the same Gui with the wizard closed, measured in turns in the same run. Each
// frame is updated and drawn as the application does it; the idle frames are drawn whole, as
// if something had changed, since an idle frame with no news draws nothing. Prints p50 and
// p95 of update plus draw, the ratio of page 7 to idle (goal at most 1.2) and page 7's p95
// against 16 ms, with the load average. Run under a display (Xvfb).
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "GuiFrame.h"
#include "SimProcess.h"
#include "app/Gui.h"
#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "comm/RemoteDevice.h"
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
#include "firmware/UpdateFwManager.h"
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
constexpr int framesPerTurn = 40, turns = 6;

} // namespace

int main()
{
    bench::GuiBench gl(width, height, "Lumaweave firmware wizard benchmark");
    const platform::FboRef& target = gl.target;
    bench::QuietLog quiet;

    char pattern[] = "/tmp/lw-fwwizard-bench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) {
        std::printf("cannot make a temporary folder\n");
        return 1;
    }
    const std::string folder = dir;
    // A 64 KiB image: some 340 chunks of 192 bytes, 70 ms apart, far longer than the frames
    // measured.
    std::mt19937 random(5);
    std::string image(64 * 1024, '\0');
    for (char& c : image)
        c = char(random() & 0xff);
    std::ofstream(folder + "/zo2_slave-app-v20210205.bin", std::ios::binary) << image;

    lwsim::ExtraPortsFile ports(folder + "/ports");
    lwsim::SimProcess remote;
    if (!remote.start(lwsim::remoteDeviceProgram(), {"--slaves", "0"})) {
        std::printf("cannot start the remote simulator: %s\n", remote.error().c_str());
        return 1;
    }
    ports.add({remote.port(), "remote", "USB VID:PID=04D8:00DF"});
    int status = 0;
    {
        auto trackList = std::make_shared<TrackList>();
        auto waveform = std::make_shared<Waveform>();
        auto devices = std::make_shared<DeviceList>();
        devices->getFirmwareConfig()->firmwarePath = folder;
        auto history = std::make_shared<History>();
        auto previewSettings = std::make_shared<PreviewSettings>();
        auto manager = std::make_shared<UpdateFwManager>(devices);
        Gui gui;
        gui.setup(waveform, trackList, devices, history, std::make_shared<Settings>(), previewSettings, nullptr,
                  nullptr, nullptr, nullptr, manager);
        TimeControl timeControl;
        timeControl.setup(waveform, devices, gui.getPreview()->getRefreshCallback());
        history->setup(trackList);
        Cursor& cursor = Cursor::getInstance();
        cursor.loadCursors();

        // The application's frame: its update order, its choice of parts, drawn only on request.
        auto frame = [&](std::vector<double>& times, bool whole = false) {
            const bench::GuiFrameSeconds s = bench::guiFrame(gui, *history, cursor, gl.getWindow(), target, whole, [&] {
                timeControl.update();
                devices->updateDevices();
                manager->update();
            });
            times.push_back((s.update + s.draw) * 1000.0);
        };
        std::vector<double> warm;
        for (int i = 0; i < 20; ++i)
            frame(warm);

        // The wizard on the ZO2 prop: the remote found, the prop answering, the update started.
        manager->selectZoMenu();
        manager->selectZo2();
        postEvent(EventCode::showFirmwareUpdate);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (manager->state != 5 && std::chrono::steady_clock::now() < until)
            frame(warm);
        if (manager->state != 5) {
            std::printf("the prop was not found\n");
            status = 1;
        } else {
            manager->updateFromLibrary();
            for (int i = 0; i < 20; ++i)
                frame(warm);
            std::vector<double> idle, wizard;
            int wizardFrames = 0;
            auto dialogOpen = [&] {
                for (const auto& dialog : DialogStack::getOpenDialogs())
                    if (dialog->isVisible())
                        return true;
                return false;
            };
            for (int turn = 0; turn < turns && manager->state == 7; ++turn) {
                // Closed: escape shuts the dialog; on page 7 the update goes on.
                postEvent(EventCode::escape);
                frame(warm);
                frame(warm);
                for (int i = 0; i < framesPerTurn; ++i)
                    frame(idle, true);
                postEvent(EventCode::showFirmwareUpdate);
                frame(warm);
                frame(warm);
                for (int i = 0; i < framesPerTurn && manager->state == 7 && dialogOpen(); ++i, ++wizardFrames)
                    frame(wizard);
            }
            const double idle50 = bench::percentile(idle, 0.5), idle95 = bench::percentile(idle, 0.95);
            const double page50 = bench::percentile(wizard, 0.5), page95 = bench::percentile(wizard, 0.95);
            std::printf("frame of the %d x %d window, %d turns of %d frames, load average %s\n", width, height,
                        turns, framesPerTurn, bench::loadAverage().c_str());
            std::printf("idle, wizard closed (reference)  p50 %6.2f p95 %6.2f ms (%zu frames)\n", idle50, idle95,
                        idle.size());
            std::printf("wizard on page 7, prop updating  p50 %6.2f p95 %6.2f ms (%d frames, progress %d %%)\n",
                        page50, page95, wizardFrames, manager->getProgress());
            std::printf("ratio page 7 / idle             p50 %6.2f p95 %6.2f (goal at most 1.2: %s)\n",
                        page50 / idle50, page95 / idle95, page95 / idle95 <= 1.2 ? "met" : "missed");
            std::printf("page 7 p95 against 16 ms         %6.2f (%s)\n", page95 / 16.0, page95 < 16.0 ? "met" : "missed");
            if (wizard.empty()) {
                std::printf("the update ended before the wizard's frames were measured\n");
                status = 1;
            }
        }
        manager->abort();
        DialogStack::clear();
        devices->stop();
    }
    std::filesystem::remove_all(folder);
    return status;
}
