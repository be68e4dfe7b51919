// The service dialog with a Kpoi device, a ZO2 device and four remotes of 16 slaves each (70
// rows), all simulated on pseudo-terminals, inside the application's own Gui of a 1200 x 800
// window: the frame that rebuilds tabs, list and pane beside an idle frame with the dialog
// open; idle frames with the dialog open beside the Gui's frames with it closed; and how often
// the dialog rebuilds in 10 s while no device changes. Each frame is updated and drawn as the
// application does it (its update order, the dialog opened and closed by its event codes); the
// measured frames are drawn whole, as if something had changed, since an idle frame with no
// news draws nothing. Prints the medians with the load average. Run under a display (Xvfb) with
// Mesa's software renderer.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "GuiFrame.h"
#include "SimProcess.h"
#include "app/Gui.h"
#include "comm/DeviceList.h"
#include "core/AppWindow.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/GlobalTextures.h"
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
#include "service/ServiceDialog.h"
#include "ui/DialogStack.h"
#include "ui/PictureCache.h"

using namespace gm;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int width = 1200, height = 800;
constexpr int remotes = 4, slavesPerRemote = 16;
// One row for each of the two single devices, and for every remote one row of its own plus its
// slaves: 2 + 4 * (1 + 16) = 70.
constexpr size_t expectedRows = 2 + remotes * (1 + slavesPerRemote);

// Returns the first dialog on the stack that is both a ServiceDialog and visible, or null. One
// that is still on the stack but hidden counts as closed, which is what the close step below
// relies on.
std::shared_ptr<ServiceDialog> openServiceDialog()
{
    for (const auto& dialog : DialogStack::getOpenDialogs())
        if (auto service = std::dynamic_pointer_cast<ServiceDialog>(dialog); service && service->isVisible())
            return service;
    return nullptr;
}

} // namespace

// Returns 1 when a simulator, the device list or the dialog fails to reach the expected state,
// otherwise 0. A missed goal is only printed and leaves the exit code at 0.
int main()
{
    bench::GuiBench gl(width, height, "Lumaweave service benchmark");
    const platform::FboRef& target = gl.target;
    loadGlobalTextures();

    // The process id keeps the port files of benchmarks running at the same time apart.
    const fs::path dir = fs::temp_directory_path() / ("lw_service_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    int result = 0;
    {
        lwsim::ExtraPortsFile ports(dir / "ports");
        std::vector<std::unique_ptr<lwsim::SimProcess>> sims;
        // The simulator joins the list before it is started, so a failed one can still be asked
        // for its error and is stopped with the others at the end. Port names count from the list
        // size after the insertion: "sim1", "sim2" and so on.
        auto start = [&](const std::string& program, const std::vector<std::string>& args, const std::string& id) {
            sims.push_back(std::make_unique<lwsim::SimProcess>());
            if (!sims.back()->start(program, args)) {
                std::fprintf(stderr, "simulator did not start: %s\n", sims.back()->error().c_str());
                return false;
            }
            ports.add({sims.back()->port(), "sim" + std::to_string(sims.size()), id});
            return true;
        };
        bool started = start(LW_SIM_KPOI_PROGRAM, {"--no-pacing"}, "USB VID:PID=1669:1026") &&
                       start(LW_SIM_ZO2_PROGRAM, {"--no-pacing"}, "USB VID:PID=1669:1026");
        // Each remote gets its own serial number, 1 to 4, so that their otherwise equal ids
        // differ. The first failed start ends the loop.
        for (int r = 0; r < remotes && started; ++r)
            started = start(lwsim::remoteDeviceProgram(), {"--no-pacing", "--slaves", std::to_string(slavesPerRemote)},
                            "USB VID:PID=04D8:00DF SER=" + std::to_string(r + 1));
        auto devices = std::make_shared<DeviceList>();
        const auto until = Clock::now() + std::chrono::seconds(120);
        // Polls every 20 ms until exactly 70 rows are present, for at most 120 s. After a failed
        // start the loop is skipped and the check below reports the failure.
        while (started && devices->getServiceHandles().size() != expectedRows && Clock::now() < until) {
            devices->updateDevices();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!started || devices->getServiceHandles().size() != expectedRows) {
            std::fprintf(stderr, "the devices did not come up: %zu rows\n", devices->getServiceHandles().size());
            result = 1;
        } else {
            bench::QuietLog quiet;
            auto trackList = std::make_shared<TrackList>();
            auto waveform = std::make_shared<Waveform>();
            auto history = std::make_shared<History>();
            Gui gui;
            gui.setup(waveform, trackList, devices, history, std::make_shared<Settings>(),
                      std::make_shared<PreviewSettings>(), nullptr, nullptr);
            // Needs the preview's refresh callback, so the Gui has to be set up first.
            TimeControl timeControl;
            timeControl.setup(waveform, devices, gui.getPreview()->getRefreshCallback());
            history->setup(trackList);
            Cursor& cursor = Cursor::getInstance();
            cursor.loadCursors();

            // The application's frame: its update order, its choice of parts, drawn only on
            // request unless drawn whole. Milliseconds of update and draw.
            std::shared_ptr<ServiceDialog> dialog;
            // The update share of the latest frame. Every call of the frame function overwrites
            // it, so it must be read before the next frame runs.
            double lastUpdateMs = 0.0;
            // Runs one frame and returns update plus draw in milliseconds. A rebuild is forced by
            // filling the dialog's content again inside the frame's update callback; without a
            // dialog the request is ignored. The dialog is captured by reference, so the one found
            // by a later opening is used.
            auto frame = [&](bool whole, bool rebuild) {
                const bench::GuiFrameSeconds s = bench::guiFrame(gui, *history, cursor, gl.getWindow(), target, whole, [&] {
                    if (rebuild && dialog)
                        dialog->setWindowsContent();
                    timeControl.update();
                    devices->updateDevices();
                });
                lastUpdateMs = s.update * 1000.0;
                return (s.update + s.draw) * 1000.0;
            };
            // Posts the event and runs two frames before looking for the dialog, since the event
            // is only queued until then. Success stores the dialog for the forced rebuilds;
            // failure leaves the pointer null.
            auto open = [&] {
                postEvent(EventCode::showServiceDialog);
                frame(false, false);
                frame(false, false);
                dialog = openServiceDialog();
                return dialog != nullptr;
            };
            // Leaves the stored dialog pointer as it is, so the closed dialog stays alive until
            // the next opening replaces it. Forced rebuilds therefore belong only between an
            // opening and a closing.
            auto close = [&] {
                postEvent(EventCode::escape);
                frame(false, false);
                frame(false, false);
                return openServiceDialog() == nullptr;
            };

            // Frames with the dialog still closed, whose times are discarded, so that first-time
            // work in the Gui stays out of the samples.
            for (int i = 0; i < 20; ++i)
                frame(true, false);
            if (!open()) {
                std::fprintf(stderr, "the service dialog did not open\n");
                result = 1;
            } else {
                // Warm-up: glyph layouts, frame buffers.
                for (int i = 0; i < 5; ++i)
                    frame(true, true);
                // Seven runs give 7 * 5 = 35 rebuilt frames and 7 * 60 = 420 idle frames of each
                // kind. Taking all three kinds in every run spreads a slow spell of the machine
                // over them instead of loading it onto one.
                std::vector<double> rebuilt, idleOpen, idleClosed, rebuiltUpdate, openUpdate, closedUpdate;
                for (int run = 0; run < 7 && result == 0; ++run) {
                    // The first run finds the dialog still open from the warm-up; later runs must
                    // reopen it because each one ends by closing it.
                    if (!openServiceDialog() && !open())
                        result = 1;
                    for (int i = 0; i < 5; ++i) {
                        rebuilt.push_back(frame(true, true));
                        rebuiltUpdate.push_back(lastUpdateMs);
                    }
                    for (int i = 0; i < 60; ++i) {
                        idleOpen.push_back(frame(true, false));
                        openUpdate.push_back(lastUpdateMs);
                    }
                    if (!close())
                        result = 1;
                    for (int i = 0; i < 60; ++i) {
                        idleClosed.push_back(frame(true, false));
                        closedUpdate.push_back(lastUpdateMs);
                    }
                }
                // The last run left the dialog closed, so it is opened once more for the count.
                // After a failed run no further opening is tried.
                if (result == 0 && open()) {
                    // One more frame before the counter is read, so that work left over from the
                    // opening is less likely to count as a rebuild.
                    frame(false, false);
                    const int before = dialog->getRebuildCount();
                    const auto tenSeconds = Clock::now() + std::chrono::seconds(10);
                    int frames = 0;
                    // Frames follow each other without a pause and are drawn only on request, so
                    // their number depends on the machine; it is printed beside the rebuilds for
                    // that reason.
                    while (Clock::now() < tenSeconds) {
                        frame(false, false);
                        ++frames;
                    }
                    // The counter also holds the rebuilds of opening the dialog, so only its
                    // growth over the ten seconds matters: 12 before and 12 after gives 0, which
                    // meets the goal.
                    const int rebuilds = dialog->getRebuildCount() - before;
                    close();

                    const double rebuild = bench::median(rebuilt), openMs = bench::median(idleOpen),
                                 closed = bench::median(idleClosed);
                    std::printf("service dialog, %zu rows (Kpoi, ZO2, %d remotes of %d slaves), in the Gui of a "
                                "%d x %d window, load average %s\n",
                                expectedRows, remotes, slavesPerRemote, width, height, bench::loadAverage().c_str());
                    // The limit itself is a miss here: 15.9 ms meets the goal, 16.0 ms does not.
                    std::printf("frame that rebuilds tabs, list and pane  %8.3f ms  (goal < 16 ms: %s)\n", rebuild,
                                rebuild < 16.0 ? "met" : "missed");
                    std::printf("  of which the update                    %8.3f ms\n", bench::median(rebuiltUpdate));
                    std::printf("idle frame, dialog open (reference)      %8.3f ms\n", openMs);
                    std::printf("  of which the update                    %8.3f ms\n", bench::median(openUpdate));
                    std::printf("ratio rebuild / idle open                %8.2f\n", rebuild / openMs);
                    std::printf("idle frame of the Gui, dialog closed     %8.3f ms\n", closed);
                    std::printf("  of which the update                    %8.3f ms\n", bench::median(closedUpdate));
                    // Here the limit itself is accepted: 3 ms open against 2 ms closed is 1.5 and
                    // meets the goal.
                    std::printf("ratio idle open / idle closed            %8.2f  (goal <= 1.5: %s)\n", openMs / closed,
                                openMs / closed <= 1.5 ? "met" : "missed");
                    std::printf("rebuilds in 10 s without a device change %8d  (%d frames; goal 0: %s)\n", rebuilds,
                                frames, rebuilds == 0 ? "met" : "missed");
                } else {
                    std::fprintf(stderr, "the service dialog did not open and close by its codes\n");
                    result = 1;
                }
            }
            // The dialog stack is reached through static calls and is not owned by this block, so
            // it is emptied here, after the local reference is dropped, while the Gui, the devices
            // and the window still exist.
            dialog.reset();
            DialogStack::clear();
            Cursor::releaseCursors();
        }
        // Runs after success and failure alike. The device list stops first, while the simulators
        // at the other end of its ports are still running.
        devices->stop();
        for (auto& sim : sims)
            sim->stop();
    }
    // Comes after the block, once the ports file object and the simulators that use the folder are
    // destroyed.
    fs::remove_all(dir);
    // The textures are released while the window object declared at the top of main is still
    // alive.
    releaseGlobalTextures();
    return result;
}
