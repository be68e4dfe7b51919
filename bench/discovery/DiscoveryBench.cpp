// Device discovery: from a plug (the extra-ports file replaced) to the port's "is open" and to
// the device's initialisation, per device kind; the longest per-frame update while a remote is
// unplugged in the middle of a reply; the monitor thread's idle cost. Printed beside the
// listing period and the recognition's own pauses, the references of the same run.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
#include "comm/SlaveList.h"
#include "comm/Zo2Device.h"
#include "platform/Log.h"
#include "platform/SerialPort.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// Notes when a port's "is open" line is logged.
class OpenedSink : public platform::LogSink {
public:
    // The port name is taken as whatever stands before the marker text, so this depends on the
    // exact wording of the log line. The time is read inside the lock, when the entry reaches the
    // sink.
    void write(const platform::LogEntry& entry, const std::string&) override
    {
        const size_t at = entry.text.find(" is open, baud rate:");
        if (at != std::string::npos) {
            std::lock_guard<std::mutex> lock(mutex);
            opened.push_back({entry.text.substr(0, at), Clock::now()});
        }
    }
    // Entries are searched in the order they were logged, so a port opened twice yields its first
    // opening. `when` is left untouched if the port has no entry, so the caller must check the
    // result before using it.
    bool openedAt(const std::string& port, Clock::time_point& when)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& o : opened)
            if (o.first == port) {
                when = o.second;
                return true;
            }
        return false;
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, Clock::time_point>> opened;
};

// Polls instead of being notified: a time taken after it returns can lag the real event by the 500
// microsecond sleep plus the cost of `done`. The condition is tested before the deadline, so it
// runs at least once.
bool waitFor(const std::function<bool()>& done, int seconds = 60)
{
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

// A remote counts as ready only when its slaves are listed too; with `slaves` 0 its own flag
// decides. The type check above the cast is what makes the static cast valid.
bool initialized(const gm::SerialDeviceRef& device, size_t slaves)
{
    if (device->mType != gm::SerialDevice::TYPE_REMOTE)
        return device->isInitialized();
    auto remote = std::static_pointer_cast<gm::RemoteDevice>(device);
    return remote->initialized.load() && remote->slaveList->getSlaves(false).size() >= slaves;
}

// `slaves` is the count to wait for and matters only for remotes. It must agree with the
// `--slaves` value in `args`, or the wait runs into its timeout.
struct Plug {
    std::string name, program;
    std::vector<std::string> args;
    std::string hardwareId;
    size_t slaves = 0;
};

// Plugs every device at once into a running list; prints each one's times.
void measurePlug(const std::string& title, const std::vector<Plug>& plugs, const fs::path& dir)
{
    lwsim::ExtraPortsFile ports(dir / "ports");
    std::vector<std::unique_ptr<lwsim::SimProcess>> sims;
    // The simulators are started before the clock, so the time to launch their processes is not
    // part of any figure.
    for (const Plug& p : plugs) {
        sims.push_back(std::make_unique<lwsim::SimProcess>());
        if (!sims.back()->start(p.program, p.args)) {
            std::printf("%s: simulator did not start: %s\n", title.c_str(), sims.back()->error().c_str());
            return;
        }
    }
    // Registered before the device list exists, so no opening can be logged unnoticed. The list
    // lives in the inner block and is destroyed before the sink is removed.
    auto sink = std::make_shared<OpenedSink>();
    platform::Log::addSink(sink);
    {
        gm::DeviceList list;
        // The list is running and idle before the plug.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // One start time serves all plugs and is taken before the first port is added, so writing
        // the ports file counts towards the figures.
        const Clock::time_point plugged = Clock::now();
        for (size_t i = 0; i < plugs.size(); ++i)
            ports.add({sims[i]->port(), plugs[i].name, plugs[i].hardwareId});
        // Devices are awaited in order. If the first is ready at 600 ms and the second was ready
        // at 400 ms, the second still reads about 600 ms. The opening times come from the sink and
        // do not depend on this order.
        for (size_t i = 0; i < plugs.size(); ++i) {
            const std::string port = sims[i]->port();
            gm::SerialDeviceRef device;
            const bool found = waitFor([&] {
                for (const auto& d : list.getDevices())
                    if (d->mPort && d->mPort->getPortName() == port && initialized(d, plugs[i].slaves)) {
                        device = d;
                        return true;
                    }
                return false;
            });
            const double readyMs = msSince(plugged);
            Clock::time_point openedTime;
            const bool opened = sink->openedAt(port, openedTime);
            // A figure of -1.0 means the event was not seen, not a measured time.
            std::printf("%-28s %-8s is open %8.1f ms   initialized %8.1f ms%s\n", title.c_str(), plugs[i].name.c_str(),
                        opened ? std::chrono::duration<double, std::milli>(openedTime - plugged).count() : -1.0,
                        found ? readyMs : -1.0, found ? "" : "  (never)");
        }
    }
    platform::Log::removeSink(sink);
}

// A frame loop on this thread calling the per-frame update while the remote is unplugged with
// its serial thread waiting for a reply; the longest update.
void measureUnplug(const std::string& title, const std::vector<std::string>& wait, const fs::path& dir)
{
    lwsim::ExtraPortsFile ports(dir / "ports");
    lwsim::SimProcess sim;
    std::vector<std::string> args = {"--no-pacing", "--slaves", "2"};
    args.insert(args.end(), wait.begin(), wait.end());
    if (!sim.start(lwsim::remoteDeviceProgram(), args)) {
        std::printf("%s: simulator did not start\n", title.c_str());
        return;
    }
    ports.add({sim.port(), "remote", "USB VID:PID=04D8:00DF"});
    gm::DeviceList list;
    waitFor([&] { return list.getDeviceCount() == 1; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // into the reply wait
    // The port leaves the listing first, then the simulator drops its end.
    ports.remove(sim.port());
    sim.unplug();
    double longest = 0.0;
    const Clock::time_point start = Clock::now();
    // The loop gives up after 10 s, so a removal time of about 10000 ms means the device was still
    // listed.
    while (list.getDeviceCount() != 0 && msSince(start) < 10000.0) {
        const Clock::time_point frame = Clock::now();
        list.updateDevices();
        // Only the update itself is timed; the 1 ms sleep that stands in for the rest of a frame
        // is left out.
        longest = std::max(longest, msSince(frame));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::printf("%-28s longest update %6.2f ms (goal under 16 ms); removed after %7.1f ms\n", title.c_str(), longest,
                msSince(start));
}

// User plus system time of the whole process, all threads together. It isolates the monitor thread
// only while the calling thread sleeps.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main()
{
    // Only the sink that notes the opened ports; the console stays quiet.
    platform::Log::removeAllSinks();
    platform::Log::setMinimumLevel(platform::LogLevel::Info);
    const fs::path dir = fs::temp_directory_path() / ("lw-bench-discovery-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Set before any device list is created, so that data stored under this variable lands in the
    // temporary directory, which is deleted at the end.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);

    std::printf("References: one port listing every %d ms; recognition pauses at least 70 ms per probed port\n\n",
                100);
    const std::string usb = "USB VID:PID=1669:1026", classic = "USB VID:PID=04D8:00DF";
    measurePlug("Kpoi", {{"kpoi", LW_SIM_KPOI_PROGRAM, {"--no-pacing"}, usb, 0}}, dir);
    measurePlug("ZO2", {{"zo2", LW_SIM_ZO2_PROGRAM, {"--no-pacing"}, usb, 0}}, dir);
    for (int slaves : {0, 2, 16})
        measurePlug("remote, " + std::to_string(slaves) + " slaves",
                    {{"remote", lwsim::remoteDeviceProgram(), {"--no-pacing", "--slaves", std::to_string(slaves)},
                      classic, size_t(slaves)}},
                    dir);
    // Both carry the same hardware id, so the id alone cannot tell the two kinds apart.
    measurePlug("Kpoi and ZO2 together", {{"kpoi", LW_SIM_KPOI_PROGRAM, {"--no-pacing"}, usb, 0},
                                          {"zo2", LW_SIM_ZO2_PROGRAM, {"--no-pacing"}, usb, 0}},
                dir);
    std::printf("\n");
    measureUnplug("unplug, reply never comes", {"--mute", "ginfo"}, dir);
    measureUnplug("unplug, reply 5 s late", {"--delay", "ginfo=5000"}, dir);

    // Idle: no device; the listing every 100 ms is all the monitor thread does.
    std::printf("\n");
    const int listings = 50;
    std::vector<double> costs;
    for (int i = 0; i < listings; ++i)
        costs.push_back(bench::seconds([] { platform::listSerialPorts(); }));
    std::printf("one port listing: median %.3f ms (%zu ports)\n", bench::median(costs) * 1000.0,
                platform::listSerialPorts().size());
    {
        gm::DeviceList list;
        // Keeps the cost of starting the list out of the idle figure.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const double cpuStart = cpuSeconds();
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double cpu = cpuSeconds() - cpuStart;
        // The measured wall time is the divisor, since the sleep may overrun. For example, 0.02 s
        // of CPU over 10 s prints 0.120 s per minute and 0.200 %.
        const double wall = msSince(start) / 1000.0;
        std::printf("idle monitor thread: %.3f s CPU per minute = %.3f %% of one core (goal under 1 %%)\n",
                    cpu / wall * 60.0, cpu / wall * 100.0);
    }
    // With an error code the removal reports failure instead of throwing, so leftover files cannot
    // fail a finished run.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
