// Audio upload into a remote Pro's store through the remote simulator, paced at the line rate
// and answering at once: for 64 KB and 1 MB files, one JSON line each with the payload
// throughput beside the ceiling the protocol allows, and the CPU of the remote's serial thread.
//
// The ceiling: every byte of "mecho 0", "plck m" and each block's "pfwr" line out, and of each
// "CMD>OK" prompt back, at 11.52 bytes/ms. Only "mecho 0" comes back echoed: the echo is off
// from the next command on. A 672-byte block travels as 896
// base64 characters plus its header, so the payload is a little under 0.7 of the wire bytes.
// Goal: at least 0.9 of the ceiling.
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "SimProcess.h"
#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "comm/RemoteDevice.h"
#include "comm/RemoteProUploader.h"
#include "platform/Log.h"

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

double threadCpuSeconds(std::thread& thread)
{
    clockid_t clock;
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0)
        return 0.0;
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace

int main()
{
    platform::Log::removeAllSinks();
    auto config = std::make_shared<FirmwareConfig>();
    const std::string folder = "/tmp/bench_audio_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    for (size_t kilobytes : {size_t(64), size_t(1024)}) {
        lwsim::SimProcess sim;
        if (!sim.start(lwsim::remoteDeviceProgram(), {"--kind", "pro", "--slaves", "0"})) {
            std::fprintf(stderr, "bench_upload_audio: %s\n", sim.error().c_str());
            return 1;
        }
        RemoteDevice remote(AbstractSerial::makePort(sim.port()), config, RemoteDevice::KIND_PRO);
        remote.initialize();
        RemoteProUploader& uploader = *remote.remoteProUploader;
        if (!waitFor([&] { return uploader.fileListLoaded.load() && remote.cmdQueue->isEmpty(); }, 60)) {
            std::fprintf(stderr, "bench_upload_audio: the remote was not listed\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));

        std::string bytes(kilobytes * 1024, '\0');
        uint32_t seed = 0x9e3779b9u;
        for (char& c : bytes) {
            seed = seed * 1664525u + 1013904223u;
            c = char(seed >> 24);
        }
        const std::filesystem::path path = folder + "/bench" + std::to_string(kilobytes) + ".mp3";
        std::ofstream(path, std::ios::binary) << bytes;
        const RemoteProUploadFile file(path);
        // "mecho 0" with its echo and prompt, "plck m" with its prompt.
        double ceilingMs = (8.0 + 9.0 + 8.0 + 7.0 + 8.0) / bytesPerMs;
        for (uint64_t i = 0; i < file.blockCount; ++i)
            ceilingMs += double(file.getWriteCommand(i).size() + 1 + 8) / bytesPerMs;

        const double cpuBefore = threadCpuSeconds(*remote.serialThread);
        const auto begin = Clock::now();
        uploader.uploadPath(path);
        if (!waitFor([&] { return uploader.getUploadStatus() == "Uploading DONE"; })) {
            std::fprintf(stderr, "bench_upload_audio: the upload did not end: %s\n", uploader.getUploadStatus().c_str());
            return 1;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        const double cpu = threadCpuSeconds(*remote.serialThread) - cpuBefore;
        const double throughput = double(bytes.size()) / seconds;
        const double ceiling = double(bytes.size()) / (ceilingMs / 1000.0);
        std::printf("{\"bench\":\"upload_audio\",\"figure\":\"remote_pro_audio\",\"bytes\":%zu,\"blocks\":%llu,"
                    "\"seconds\":%.2f,\"bytes_per_s\":%.0f,\"ceiling_bytes_per_s\":%.0f,\"ratio\":%.3f,"
                    "\"goal_ratio\":0.9,\"serial_thread_cpu_percent\":%.1f,\"loadavg\":\"%s\"}\n",
                    bytes.size(), (unsigned long long)file.blockCount, seconds, throughput, ceiling,
                    throughput / ceiling, 100.0 * cpu / seconds, bench::loadAverage().c_str());
        std::fflush(stdout);
        std::filesystem::remove(path);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
