// Firmware updates through the remote simulator, paced at the line rate and answering at once,
// one JSON line each beside the ceiling the protocol allows:
// - the remote's own update: lines per second against stop-and-wait of its line length (line
//   and "\r" out, "OK\r\n" back; goal at least 0.9), beside the whole update's rate, with the
//   process's CPU during the upload (the serial thread does the work; goal under 10 % of a core);
// - the radio props' update: time per chunk against its floor (command and echo on the wire
//   plus the 70 ms pause; goal at least 0.9 of the floor's rate);
// - the remote Pro's blocks: block bytes per second against a 672-byte block without echo
//   (goal at least 0.9).
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "SimProcess.h"
#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "comm/RemoteDevice.h"
#include "comm/RemoteProUploader.h"
#include "comm/RemoteUpdater.h"

using namespace gm;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double bytesPerMs = 11.52;

bool waitFor(const std::function<bool()>& done, int seconds = 600)
{
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string tempDir()
{
    char pattern[] = "/tmp/lw-fwbench-XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "/tmp";
}

// Arrival times (ms) of the first received chunk holding each text, from the transcript.
double arrival(const std::string& transcript, const std::string& text, bool last = false)
{
    std::ifstream in(transcript);
    std::string line;
    double found = -1;
    while (std::getline(in, line)) {
        const size_t mark = line.find(" < ");
        if (mark == std::string::npos || line.find(text, mark) == std::string::npos)
            continue;
        found = std::stod(line.substr(0, mark));
        if (!last)
            break;
    }
    return found;
}

struct Remote {
    lwsim::SimProcess sim;
    std::unique_ptr<RemoteDevice> device;
    std::string dir = tempDir();
    std::string transcript() const { return dir + "/transcript.txt"; }

    bool start(std::vector<std::string> args, int kind, bool inBootloader = false)
    {
        args.insert(args.end(), {"--slaves", "0", "--transcript", transcript()});
        if (!sim.start(lwsim::remoteDeviceProgram(), args))
            return false;
        auto port = AbstractSerial::makePort(sim.port());
        auto config = std::make_shared<FirmwareConfig>();
        config->firmwarePath = dir;
        device = std::make_unique<RemoteDevice>(port, config, kind);
        device->initialize();
        if (inBootloader)
            return waitFor([&] { return device->remoteUpdater->bootMode.load() && device->cmdQueue->isEmpty(); }, 60);
        return waitFor([&] { return !device->getMasterUid().empty() && device->cmdQueue->isEmpty(); }, 60);
    }
};

void remoteLines()
{
    Remote remote;
    if (!remote.start({"--boot"}, RemoteDevice::KIND_CLASSIC, true))
        return;
    // A bootloader answers "minfo" with "BO" and no prompt, so the serial thread is still
    // waiting out that reply's bound (1 s) when boot mode shows: the update starts after it,
    // or its clock would count that wait as the lines' time.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const int count = 600;
    const std::string line = ":10000000" + std::string(32, 'A') + "FF"; // 43 characters, as a hex record
    std::string file;
    for (int i = 0; i < count; ++i)
        file += line + "\r\n";
    std::atomic<int> finished{0};
    const double cpu0 = cpuSeconds();
    const auto t0 = Clock::now();
    remote.device->remoteUpdater->updateRemoteFw(file, "bench.txt", [&](FormatedText, bool failed) {
        finished = failed ? 2 : 1;
    });
    waitFor([&] { return finished.load() != 0; });
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = cpuSeconds() - cpu0;
    const double ceiling = 1000.0 / (double(line.size() + 1 + 4) / bytesPerMs);
    // The goal's measure: the lines as the remote saw them, from the first line's start to the
    // last one's end.
    const double perLine =
        (arrival(remote.transcript(), "\\r", true) - arrival(remote.transcript(), ":10000000")) / (count - 1);
    const double rate = 1000.0 / perLine;
    // The whole update, start to report: with the serial thread's pick-up and the 100 ms before
    // the restart command, which a longer file spreads thinner.
    const double updateRate = count / wall;
    std::printf("{\"bench\":\"remote_update\",\"ok\":%s,\"lines\":%d,\"lines_per_s\":%.1f,\"ceiling_lines_per_s\":%.1f,"
                "\"ratio\":%.3f,\"goal_ratio\":0.9,\"whole_update_lines_per_s\":%.1f,\"whole_update_ratio\":%.3f,"
                "\"cpu_core_fraction\":%.3f,\"goal_cpu\":0.10,\"loadavg\":\"%s\"}\n",
                finished == 1 ? "true" : "false", count, rate, ceiling, rate / ceiling, updateRate, updateRate / ceiling,
                cpu / wall, bench::loadAverage().c_str());
}

void propChunks()
{
    Remote remote;
    std::mt19937 random(1);
    const int chunks = 30;
    std::string image(size_t(192 * chunks), '\0');
    for (char& c : image)
        c = char(random());
    if (!remote.start({}, RemoteDevice::KIND_CLASSIC))
        return;
    std::ofstream(remote.dir + "/zo2_slave-app-v1.bin", std::ios::binary) << image;
    std::atomic<int> finished{0};
    auto& updater = *remote.device->remoteUpdater;
    updater.prepareUpdateSlaveFw([&](FormatedText, bool failed) { finished = failed ? 2 : 1; }, 5, false);
    updater.updateSlaveFromLibrary(nullptr);
    waitFor([&] { return finished.load() != 0; });
    const double first = arrival(remote.transcript(), "ufwcmd 8,");
    const double test = arrival(remote.transcript(), "ufwcmd 5,");
    const double perChunk = (test - first) / chunks;
    // Command out and its echo back (with "\r"), then the 70 ms pause.
    const size_t command = std::string("ufwcmd 8,1A2B3C4D,0x8000,").size() + 256 + 1;
    const double floor = double(command + command + 1) / bytesPerMs + 70.0;
    std::printf("{\"bench\":\"prop_update\",\"ok\":%s,\"chunks\":%d,\"ms_per_chunk\":%.1f,\"floor_ms_per_chunk\":%.1f,"
                "\"ratio\":%.3f,\"goal_ratio\":0.9,\"loadavg\":\"%s\"}\n",
                finished == 1 ? "true" : "false", chunks, perChunk, floor, floor / perChunk, bench::loadAverage().c_str());
}

void proBlocks()
{
    Remote remote;
    if (!remote.start({"--kind", "pro"}, RemoteDevice::KIND_PRO))
        return;
    const int blocks = 40;
    std::mt19937 random(2);
    std::string bytes(size_t(672 * blocks), '\0');
    for (char& c : bytes)
        c = char(random());
    const std::string path = remote.dir + "/bench.fwu";
    std::ofstream(path, std::ios::binary) << bytes;
    auto& uploader = *remote.device->remoteProUploader;
    uploader.updateFirmwareFromFile([](FormatedText, bool) {}, path);
    waitFor([&] { return uploader.waitingForPort.load() || uploader.getPhase() == 0; });
    const double first = arrival(remote.transcript(), "pfwr ");
    const double install = arrival(remote.transcript(), "pufw ");
    const double rate = 672.0 * blocks / ((install - first) / 1000.0);
    RemoteProUploadFile file(path);
    const size_t command = file.getWriteCommand(0).size() + 1;
    const double ceiling = 672.0 / ((double(command) + 8.0) / bytesPerMs / 1000.0);
    std::printf("{\"bench\":\"remote_pro_blocks\",\"ok\":%s,\"blocks\":%d,\"bytes_per_s\":%.0f,\"ceiling_bytes_per_s\":%.0f,"
                "\"ratio\":%.3f,\"goal_ratio\":0.9,\"loadavg\":\"%s\"}\n",
                uploader.waitingForPort.load() ? "true" : "false", blocks, rate, ceiling, rate / ceiling,
                bench::loadAverage().c_str());
}

} // namespace

int main()
{
    remoteLines();
    propChunks();
    proBlocks();
    return 0;
}
