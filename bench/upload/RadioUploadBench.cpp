// Radio show upload through the remote simulator, paced at the line rate and answering at
// once. For 1 KB and 64 KB of data with 128-, 384- and 480-byte blocks, and with the classic
// remote's 100 ms pause after every command, one JSON line each: the payload throughput beside
// the ceiling the protocol allows for that form, and the process's CPU during the upload.
//
// The ceiling: every byte of every exchange of the upload (command out; echo, answer lines and
// prompt back) at 11.52 bytes/ms, an exchange never shorter than its pause after write, plus
// the 100 ms the close waits (and the remote Pro's 100 ms after the close). The hex text
// doubles the data and the echo doubles the command, so a data block moves a little over four
// bytes on the wire for each byte of the show. Goal: at least 0.85 of the ceiling.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "SimProcess.h"
#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "comm/RemoteDevice.h"
#include "comm/RemoteUploader.h"
#include "comm/SlaveList.h"
#include "model/DataCache.h"

using namespace gm;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double bytesPerMs = 11.52;

class ImageCache : public DataCache {
public:
    explicit ImageCache(std::string image) : DataCache(DeviceSegment(), 0), image(std::move(image)) {}
    int getBinarySize() const override { return int(image.size()); }
    std::string getBinary() const override { return image; }
    bool isEmpty() const override { return image.empty(); }
    std::string image;
};

bool waitFor(const std::function<bool()>& done, int seconds = 300)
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
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The exchanges in the transcript from line `from` on: bytes out and back of each.
std::vector<std::pair<long, long>> exchanges(const std::string& path, size_t from)
{
    std::ifstream in(path);
    std::string line;
    std::vector<std::pair<long, long>> out;
    bool answering = true;
    for (size_t index = 0; std::getline(in, line); ++index) {
        if (index < from)
            continue;
        const size_t mark = line.find(' ', line.find_first_not_of(' '));
        if (mark == std::string::npos || line.size() < mark + 3)
            continue;
        const char direction = line[mark + 1];
        if (direction != '<' && direction != '>')
            continue;
        long bytes = 0;
        const std::string text = line.substr(mark + 3);
        for (size_t i = 0; i < text.size(); ++i, ++bytes)
            if (text[i] == '\\')
                i += text[i + 1] == 'x' ? 3 : 1;
        if (direction == '<' && answering)
            out.emplace_back(0, 0);
        answering = direction == '>';
        if (out.empty())
            continue;
        (direction == '<' ? out.back().first : out.back().second) += bytes;
    }
    return out;
}

size_t lineCount(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    size_t count = 0;
    while (std::getline(in, line))
        ++count;
    return count;
}

struct Form {
    const char* name;
    const char* kind;
    int kindCode;
    const char* date;
    int block;
    int pauseMs;
};

} // namespace

int main()
{
    platform::Log::removeAllSinks();
    auto config = std::make_shared<FirmwareConfig>();
    const Form forms[] = {
        {"128_byte_blocks", "new", RemoteDevice::KIND_NEW, "20210601", 128, 0},
        {"384_byte_blocks", "new", RemoteDevice::KIND_NEW, "20220115", 384, 0},
        {"480_byte_blocks", "pro", RemoteDevice::KIND_PRO, "20220115", 480, 0},
        {"classic_100ms_pause", "classic", RemoteDevice::KIND_CLASSIC, "20220115", 480, 100},
    };
    for (const Form& form : forms) {
        for (int kilobytes : {1, 64}) {
            lwsim::SimProcess sim;
            const std::string transcript = "/tmp/bench_upload_" + std::to_string(::getpid()) + ".txt";
            if (!sim.start(lwsim::remoteDeviceProgram(), {"--kind", form.kind, "--date", form.date, "--model", "F010",
                                                          "--slaves", "1", "--memory", "1048576,1000000",
                                                          "--transcript", transcript})) {
                std::fprintf(stderr, "bench_upload: %s\n", sim.error().c_str());
                return 1;
            }
            RemoteDevice remote(AbstractSerial::makePort(sim.port()), config, form.kindCode);
            bool loaded = false;
            for (int pass = 0; pass < 3 && !loaded; ++pass) {
                remote.initialize();
                if (!waitFor([&] { return remote.isInitialized() && remote.cmdQueue->isEmpty(); })) {
                    std::fprintf(stderr, "bench_upload: the remote was not initialized\n");
                    return 1;
                }
                loaded = waitFor(
                    [&] {
                        auto all = remote.slaveList->getSlaves(false);
                        return all.size() == 1 && all[0]->mBanksLoaded && remote.cmdQueue->isEmpty();
                    },
                    2);
            }
            if (!loaded) {
                for (const auto& s : remote.slaveList->getSlaves(false))
                    std::fprintf(stderr, "slave %s %s %d model %s\n", s->getUid().c_str(), s->getStatus().c_str(),
                                 int(s->mBanksLoaded), s->getModelCode().c_str());
                std::fprintf(stderr, "bench_upload: the slave's banks were not loaded\n");
                return 1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const SlaveDeviceRef slave = remote.slaveList->getSlaves(false).at(0);

            std::string image(size_t(kilobytes) * 1024, '\0');
            uint32_t seed = 0x9e3779b9u;
            for (char& c : image) {
                seed = seed * 1664525u + 1013904223u;
                c = char(seed >> 24);
            }
            const auto data = std::make_shared<ImageCache>(image);
            const size_t from = lineCount(transcript);
            const double cpuBefore = cpuSeconds();
            const auto begin = Clock::now();
            remote.remoteUploader->uploadKpoiSequence(slave, 0, "Bench", data);
            if (!waitFor([&] { return !remote.remoteUploader->uploading.load(); })) {
                std::fprintf(stderr, "bench_upload: the upload did not end\n");
                return 1;
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
            const double cpu = cpuSeconds() - cpuBefore;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));

            double ceilingMs = 100.0 + (form.kindCode == RemoteDevice::KIND_PRO ? 100.0 : 0.0);
            const auto traffic = exchanges(transcript, from);
            for (const auto& exchange : traffic)
                ceilingMs += std::max(double(exchange.first + exchange.second) / bytesPerMs, double(form.pauseMs));
            std::remove(transcript.c_str());
            const double throughput = double(image.size()) / seconds;
            const double ceiling = double(image.size()) / (ceilingMs / 1000.0);
            const bool stored = slave->getMainVariables().banks[0].name == "Bench";
            std::printf("{\"bench\":\"upload\",\"figure\":\"radio_%s\",\"bytes\":%zu,\"block\":%d,\"stored\":%s,"
                        "\"exchanges\":%zu,\"seconds\":%.2f,\"bytes_per_s\":%.0f,\"ceiling_bytes_per_s\":%.0f,"
                        "\"ratio\":%.3f,\"goal_ratio\":0.85,\"cpu_percent\":%.1f,\"loadavg\":\"%s\"}\n",
                        form.name, image.size(), form.block, stored ? "true" : "false", traffic.size(), seconds,
                        throughput, ceiling, throughput / ceiling, 100.0 * cpu / seconds, bench::loadAverage().c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
