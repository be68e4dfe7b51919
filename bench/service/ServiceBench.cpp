// The service dialog with a Kpoi device, a ZO2 device and four remotes of 16 slaves each (70
// rows), all simulated on pseudo-terminals: the frame that rebuilds tabs, list and pane beside
// an idle frame with the dialog open; idle frames with the dialog open beside frames with it
// closed; and how often the dialog rebuilds in 10 s while no device changes. Run under a
// display (Xvfb) with Mesa's software renderer.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "SimProcess.h"
#include "comm/DeviceList.h"
#include "comm/KpoiDevice.h"
#include "comm/RemoteDevice.h"
#include "comm/Zo2Device.h"
#include "core/AppWindow.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "core/GlobalTextures.h"
#include "draw/GlDrawBackend.h"
#include "platform/GlFbo.h"
#include "platform/GlScoped.h"
#include "platform/Window.h"
#include "service/ServiceDialog.h"
#include "ui/DialogStack.h"

using namespace gm;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int screenWidth = 1200, screenHeight = 800;
constexpr int remotes = 4, slavesPerRemote = 16;
constexpr size_t expectedRows = 2 + remotes * (1 + slavesPerRemote);

class BenchWindow : public AppWindow {
public:
    BenchWindow() { setAppWindow(this); }
    ~BenchWindow() override { setAppWindow(nullptr); }
    void setTitle(const std::string&) override {}
    glm::ivec2 getSize() const override { return {screenWidth, screenHeight}; }
};

} // namespace

int main()
{
    platform::Window glWindow(bench::hiddenWindow("Lumaweave service benchmark"));
    GlDrawBackend::install();
    Draw::init();
    DrawRealtime::init();
    loadGlobalTextures();
    BenchWindow appWindow;

    const fs::path dir = fs::temp_directory_path() / ("lw_service_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    int result = 0;
    {
        lwsim::ExtraPortsFile ports(dir / "ports");
        std::vector<std::unique_ptr<lwsim::SimProcess>> sims;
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
        for (int r = 0; r < remotes && started; ++r)
            started = start(lwsim::remoteDeviceProgram(), {"--no-pacing", "--slaves", std::to_string(slavesPerRemote)},
                            "USB VID:PID=04D8:00DF SER=" + std::to_string(r + 1));
        auto devices = std::make_shared<DeviceList>();
        const auto until = Clock::now() + std::chrono::seconds(120);
        while (started && devices->getServiceHandles().size() != expectedRows && Clock::now() < until) {
            devices->updateDevices();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!started || devices->getServiceHandles().size() != expectedRows) {
            std::fprintf(stderr, "the devices did not come up: %zu rows\n", devices->getServiceHandles().size());
            result = 1;
        } else {
            bench::QuietLog quiet;
            auto dialog = std::make_shared<ServiceDialog>(devices, ServiceDialog::defaultFormat());
            DialogStack::add(dialog);
            platform::FboRef screen = platform::Fbo::create(screenWidth, screenHeight);
            double updateSeconds = 0.0;
            auto frame = [&] {
                devices->updateDevices();
                auto open = DialogStack::getOpenDialogs();
                updateSeconds += bench::seconds([&] { DialogStack::update(open); });
                platform::ScopedFramebuffer bound(screen);
                platform::ScopedViewport viewport(0, 0, screenWidth, screenHeight);
                DrawStack::push({float(screenWidth), float(screenHeight)}, {0.0f, 0.0f});
                Draw::clear(Color(0.0f, 0.0f, 0.0f));
                DialogStack::pollRender(open);
                DialogStack::draw(open);
                Draw::flush();
                DrawStack::pop();
            };
            // Milliseconds per frame over a run; glFinish makes the GPU's share count.
            auto timeRun = [&](int frames, bool rebuild) {
                frame();
                glFinish();
                const auto t0 = Clock::now();
                for (int i = 0; i < frames; ++i) {
                    if (rebuild)
                        dialog->setWindowsContent();
                    frame();
                }
                glFinish();
                return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / frames;
            };

            dialog->open();
            timeRun(5, true); // warm-up: glyph layouts, frame buffers
            std::vector<double> rebuilt, idleOpen, idleClosed, idleUpdate;
            for (int run = 0; run < 7; ++run) {
                dialog->open();
                rebuilt.push_back(timeRun(5, true));
                updateSeconds = 0.0;
                idleOpen.push_back(timeRun(60, false));
                idleUpdate.push_back(updateSeconds * 1000.0 / 61.0);
                dialog->close();
                idleClosed.push_back(timeRun(60, false));
            }
            dialog->open();
            frame();
            const int before = dialog->getRebuildCount();
            const auto tenSeconds = Clock::now() + std::chrono::seconds(10);
            int frames = 0;
            while (Clock::now() < tenSeconds) {
                frame();
                ++frames;
            }
            const int rebuilds = dialog->getRebuildCount() - before;
            dialog->close();

            const double rebuild = bench::median(rebuilt), open = bench::median(idleOpen),
                         closed = bench::median(idleClosed);
            std::printf("service dialog, %zu rows (Kpoi, ZO2, %d remotes of %d slaves), %d x %d points\n",
                        expectedRows, remotes, slavesPerRemote, screenWidth, screenHeight);
            std::printf("frame that rebuilds tabs, list and pane  %8.3f ms  (goal < 16 ms)\n", rebuild);
            std::printf("idle frame, dialog open (reference)      %8.3f ms\n", open);
            std::printf("  of which the dialog's update           %8.3f ms\n", bench::median(idleUpdate));
            std::printf("ratio rebuild / idle open                %8.1f\n", rebuild / open);
            std::printf("idle frame, dialog closed (reference)    %8.3f ms\n", closed);
            std::printf("ratio idle open / idle closed            %8.2f  (goal <= 1.5)\n", open / closed);
            std::printf("rebuilds in 10 s without a device change %8d  (%d frames; goal 0)\n", rebuilds, frames);
            DialogStack::clear();
        }
        devices->stop();
        for (auto& sim : sims)
            sim->stop();
    }
    fs::remove_all(dir);
    releaseGlobalTextures();
    GlDrawBackend::uninstall();
    return result;
}
