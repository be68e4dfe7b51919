// The serial transport against the line device simulator on a pseudo-terminal, paced at the
// line rate (11.52 bytes/ms). One JSON line per figure, each beside a reference measured in
// the same run:
//  - reading a 4 KB reply line by line with readLine (goal: at least 0.98 of the line rate),
//    with the reading thread's CPU time; references: a bare reader that takes whatever the
//    port has, and the one-byte-per-call readLine with 10 us sleeps it replaced;
//  - a sendCommand round trip with a one-line answer, beside the bytes' time on the wire;
//  - a readLine on a silent port, beside the 10 ms it stands for and the one-byte readLine.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "SimProcess.h"
#include "comm/AbstractSerial.h"
#include "platform/SerialPort.h"

using namespace gm;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double lineRate = 11520.0; // bytes per second at 115200 baud, 10 bits a byte
constexpr long replyBytes = 4096;

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The readLine this transport had: one byte per system call, 10 us after each, at most 1,000
// reads. On a port of its own, so that no buffer of the transport helps it.
std::string oneByteReadLine(platform::SerialPort& port)
{
    std::string text;
    char byte;
    for (int i = 0; i < 1000; ++i) {
        if (port.read(&byte, 1) == 1)
            text += byte;
        std::this_thread::sleep_for(std::chrono::microseconds(10));
        if (!text.empty() && text.back() == '\n')
            break;
    }
    return text;
}

// The least any reader must do: wait for bytes and take all of them in one call.
std::string bareRead(platform::SerialPort& port)
{
    char buffer[4096];
    port.waitReadable(std::chrono::milliseconds(100));
    return std::string(buffer, port.read(buffer, sizeof buffer));
}

struct ReadFigure {
    double bytesPerSecond = 0.0;
    double cpuSeconds = 0.0;
};

// Asks for the bulk reply and reads it with readOnce until its closing "OK\r\n"; the rate runs
// from the first byte to the last, so the command's own trip does not count.
template <typename W, typename R>
ReadFigure readBulk(W&& write, R&& readOnce)
{
    write("!sim bulk " + std::to_string(replyBytes) + "\n");
    std::string text;
    Clock::time_point first;
    const double cpuBefore = threadCpuSeconds();
    size_t firstSize = 0;
    while (text.size() < 4 || text.compare(text.size() - 4, 4, "OK\r\n") != 0) {
        const std::string piece = readOnce();
        if (!piece.empty() && text.empty()) {
            first = Clock::now();
            firstSize = piece.size();
        }
        text += piece;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - first).count();
    ReadFigure figure;
    figure.bytesPerSecond = double(text.size() - firstSize) / seconds;
    figure.cpuSeconds = threadCpuSeconds() - cpuBefore;
    return figure;
}

} // namespace

int main()
{
    bench::QuietLog quiet;
    const std::string load = bench::loadAverage();
    lwsim::SimProcess sim;
    if (!sim.start(lwsim::lineDeviceProgram(), {"--answer", "v=OK\\r\\n"})) {
        std::fprintf(stderr, "bench_devlink: %s\n", sim.error().c_str());
        return 1;
    }
    std::shared_ptr<AbstractSerial> port = AbstractSerial::makePort(sim.port());
    platform::SerialPort raw;
    raw.setPortName(sim.port());
    raw.setBaudRate(115200);
    raw.open();
    if (!port)
        return 1;
    auto writeTransport = [&](const std::string& text) { port->write(text); };
    auto writeRaw = [&](const std::string& text) { raw.write(text.data(), text.size()); };
    const int rounds = 5;

    // 1. A paced 4 KB reply.
    std::vector<double> subjectRate, subjectCpu, bareRate, oldRate, oldCpu;
    for (int i = 0; i < rounds; ++i) {
        ReadFigure subject = readBulk(writeTransport, [&] { return port->readLine(); });
        subjectRate.push_back(subject.bytesPerSecond);
        subjectCpu.push_back(subject.cpuSeconds);
        ReadFigure bare = readBulk(writeRaw, [&] { return bareRead(raw); });
        bareRate.push_back(bare.bytesPerSecond);
        ReadFigure old = readBulk(writeRaw, [&] { return oneByteReadLine(raw); });
        oldRate.push_back(old.bytesPerSecond);
        oldCpu.push_back(old.cpuSeconds);
    }
    const double rate = bench::median(subjectRate);
    std::printf("{\"bench\":\"devlink\",\"figure\":\"paced_reply_read\",\"bytes\":%ld,\"readline_bytes_per_s\":%.0f,"
                "\"ratio_to_line_rate\":%.4f,\"goal_ratio\":0.98,\"line_rate_bytes_per_s\":%.0f,"
                "\"readline_cpu_s\":%.4f,\"reference_bare_reader_bytes_per_s\":%.0f,"
                "\"reference_one_byte_readline_bytes_per_s\":%.0f,\"reference_one_byte_readline_cpu_s\":%.4f,"
                "\"rounds\":%d,\"loadavg\":\"%s\"}\n",
                replyBytes, rate, rate / lineRate, lineRate, bench::median(subjectCpu), bench::median(bareRate),
                bench::median(oldRate), bench::median(oldCpu), rounds, load.c_str());

    // 2. sendCommand with a one-line answer.
    std::vector<double> roundTrips;
    for (int i = 0; i < 20; ++i)
        roundTrips.push_back(bench::seconds([&] { port->sendCommand("v"); }));
    const double wireMs = (2.0 + 4.0) / lineRate * 1000.0;
    std::printf("{\"bench\":\"devlink\",\"figure\":\"send_command_round_trip\",\"median_ms\":%.3f,"
                "\"reference_wire_ms\":%.3f,\"fixed_pause_after_write_ms\":10,\"rounds\":20,\"loadavg\":\"%s\"}\n",
                bench::median(roundTrips) * 1000.0, wireMs, load.c_str());

    // 3. readLine on a silent port.
    std::vector<double> silent, oldSilent;
    for (int i = 0; i < 20; ++i) {
        silent.push_back(bench::seconds([&] { port->readLine(); }));
        oldSilent.push_back(bench::seconds([&] { oneByteReadLine(raw); }));
    }
    std::printf("{\"bench\":\"devlink\",\"figure\":\"silent_readline\",\"median_ms\":%.3f,\"reference_ms\":10,"
                "\"reference_one_byte_readline_ms\":%.3f,\"rounds\":20,\"loadavg\":\"%s\"}\n",
                bench::median(silent) * 1000.0, bench::median(oldSilent) * 1000.0, load.c_str());
    return 0;
}
