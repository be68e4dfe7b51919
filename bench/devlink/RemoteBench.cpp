// A radio remote against the remote simulator, paced at the line rate. One JSON line per
// figure, each beside the time its bytes need on the wire:
//  - 1,000 "bright 3", one after the other: commands per second and p50/p95 latency from
//    queueing to the reply callback (the serial loop's two 10 ms sleeps per exchange are its
//    specified overhead: about 45 commands per second at best), then the same 1,000 queued at
//    once;
//  - construction to initialized and to every bank loaded, with 0, 2 and 16 slaves;
//  - the serial thread's CPU time per idle minute (measured over 10 s).
#include <pthread.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "SimProcess.h"
#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "comm/RemoteDevice.h"
#include "comm/SlaveList.h"

using namespace gm;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double bytesPerMs = 11.52;

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[size_t(p * double(values.size() - 1) + 0.5)];
}

double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

bool waitFor(const std::function<bool()>& done)
{
    const auto end = Clock::now() + std::chrono::seconds(120);
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

double threadCpuSeconds(std::thread& thread)
{
    clockid_t clock;
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0)
        return -1;
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

bool start(lwsim::SimProcess& sim, const std::vector<std::string>& args)
{
    if (!sim.start(lwsim::remoteDeviceProgram(), args)) {
        std::fprintf(stderr, "bench_remote: %s\n", sim.error().c_str());
        return false;
    }
    return true;
}

} // namespace

int main()
{
    platform::Log::removeAllSinks();
    auto config = std::make_shared<FirmwareConfig>();
    {
        lwsim::SimProcess sim;
        if (!start(sim, {"--slaves", "0"}))
            return 1;
        RemoteDevice remote(AbstractSerial::makePort(sim.port()), config, 0);
        std::vector<double> latencies;
        const auto begin = Clock::now();
        for (int i = 0; i < 1000; ++i) {
            std::atomic<bool> answered{false};
            RemoteCmd cmd("bright 3");
            cmd.setDoneCallback([&] { answered = true; });
            const auto queued = Clock::now();
            remote.cmdQueue->add(cmd);
            if (!waitFor([&] { return answered.load(); }))
                return 1;
            latencies.push_back(ms(Clock::now() - queued));
        }
        const double total = ms(Clock::now() - begin);
        // "bright 3\n" out, "bright 3\r\nCMD>OK\r\n" back.
        const double wire = (9 + 18) / bytesPerMs;
        std::printf("{\"bench\":\"remote\",\"figure\":\"bright_commands\",\"count\":1000,\"per_s\":%.1f,"
                    "\"p50_ms\":%.2f,\"p95_ms\":%.2f,\"wire_ms\":%.2f,\"goal_per_s\":45,\"loadavg\":\"%s\"}\n",
                    1000.0 / (total / 1000.0), percentile(latencies, 0.5), percentile(latencies, 0.95),
                    wire, bench::loadAverage().c_str());

        // The same 1,000 queued at once: the loop never finds its queue empty, so only its two
        // sleeps and the wire stand between two exchanges.
        std::atomic<int> answered{0};
        const auto queuedAll = Clock::now();
        for (int i = 0; i < 1000; ++i) {
            RemoteCmd cmd("bright 3");
            cmd.setDoneCallback([&] { ++answered; });
            remote.cmdQueue->add(cmd);
        }
        if (!waitFor([&] { return answered == 1000; }))
            return 1;
        const double queuedTotal = ms(Clock::now() - queuedAll);
        std::printf("{\"bench\":\"remote\",\"figure\":\"bright_commands_queued_at_once\",\"count\":1000,"
                    "\"per_s\":%.1f,\"ms_per_exchange\":%.2f,\"wire_ms\":%.2f,\"goal_per_s\":45,\"loadavg\":\"%s\"}\n",
                    1000.0 / (queuedTotal / 1000.0), queuedTotal / 1000.0, wire, bench::loadAverage().c_str());
    }
    for (int slaves : {0, 2, 16}) {
        lwsim::SimProcess sim;
        const std::string transcript = "/tmp/bench_remote_" + std::to_string(::getpid()) + ".txt";
        if (!start(sim, {"--slaves", std::to_string(slaves), "--transcript", transcript}))
            return 1;
        const auto begin = Clock::now();
        RemoteDevice remote(AbstractSerial::makePort(sim.port()), config, 0);
        remote.initialize();
        if (!waitFor([&] { return remote.isInitialized(); }))
            return 1;
        const double initialized = ms(Clock::now() - begin);
        if (!waitFor([&] {
                auto all = remote.slaveList->getSlaves(false);
                if (int(all.size()) != slaves)
                    return false;
                for (const auto& slave : all)
                    if (!slave->mBanksLoaded)
                        return false;
                return remote.cmdQueue->isEmpty();
            }))
            return 1;
        const double banks = ms(Clock::now() - begin);
        // Every byte both ways, from the transcript's escaped text (an escape counts as one).
        std::ifstream in(transcript);
        std::string line;
        long bytes = 0;
        while (std::getline(in, line)) {
            const size_t mark = line.find(' ', line.find_first_not_of(' '));
            if (mark == std::string::npos || line.size() < mark + 3 || (line[mark + 1] != '<' && line[mark + 1] != '>'))
                continue;
            const std::string text = line.substr(mark + 3);
            for (size_t i = 0; i < text.size(); ++i, ++bytes)
                if (text[i] == '\\')
                    i += text[i + 1] == 'x' ? 3 : 1;
        }
        std::remove(transcript.c_str());
        std::printf("{\"bench\":\"remote\",\"figure\":\"first_load\",\"slaves\":%d,\"initialized_ms\":%.0f,"
                    "\"banks_loaded_ms\":%.0f,\"wire_ms\":%.0f,\"loadavg\":\"%s\"}\n",
                    slaves, initialized, banks, double(bytes) / bytesPerMs, bench::loadAverage().c_str());
    }
    {
        lwsim::SimProcess sim;
        if (!start(sim, {"--slaves", "0"}))
            return 1;
        RemoteDevice remote(AbstractSerial::makePort(sim.port()), config, 0);
        const double before = threadCpuSeconds(*remote.serialThread);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        const double cpu = threadCpuSeconds(*remote.serialThread) - before;
        std::printf("{\"bench\":\"remote\",\"figure\":\"idle_cpu\",\"cpu_ms_per_idle_minute\":%.1f,"
                    "\"loadavg\":\"%s\"}\n",
                    cpu * 6.0 * 1000.0, bench::loadAverage().c_str());
    }
    return 0;
}
