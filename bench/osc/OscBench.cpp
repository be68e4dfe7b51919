// The OSC receiver's main-thread cost, with real datagrams on the loopback interface. One JSON
// line per figure:
//  - one frame's share of datagrams (ReceiverUdp::maxDatagramsPerFrame) taken, decoded,
//    dispatched and logged by OscReceiver::update, beside a bare recvfrom of the same
//    datagrams on a plain socket (goal: the frame's share under 2 ms);
//  - a flood of 10,000 datagrams a second for 5 s from another thread while the main thread
//    runs a 60 Hz frame loop of updates: the longest update (goal: the frame under 16 ms; the
//    drawing is not part of this program) and the resident memory before and after (goal: flat).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "core/ConfigMessageQueue.h"
#include "core/EventQueue.h"
#include "osc/OscReceiver.h"

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

namespace {

long residentKilobytes()
{
    std::ifstream in("/proc/self/statm");
    long size = 0, resident = 0;
    in >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void putPadded(Bytes& out, const std::string& text)
{
    out.insert(out.end(), text.begin(), text.end());
    do
        out.push_back(0);
    while (out.size() % 4 != 0);
}

// The messages a show controller sends most: a ping, a brightness, a start written inline.
std::vector<Bytes> sampleDatagrams()
{
    std::vector<Bytes> out;
    Bytes ping;
    putPadded(ping, "/glimra/ping");
    putPadded(ping, ",");
    out.push_back(ping);
    Bytes brightness;
    putPadded(brightness, "/glimra/brightness");
    putPadded(brightness, ",i");
    for (uint8_t b : {0, 0, 0, 3})
        brightness.push_back(b);
    out.push_back(brightness);
    Bytes inlineStart;
    putPadded(inlineStart, "/glimra/start/2/time/2000/brightness/1");
    putPadded(inlineStart, ",");
    out.push_back(inlineStart);
    return out;
}

struct Sender {
    Sender()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
    }
    ~Sender() { close(fd); }
    void send(uint16_t port, const Bytes& bytes) const
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    }
    int fd;
};

uint16_t freePort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t n = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

} // namespace

int main()
{
    bench::QuietLog quiet;
    const auto datagrams = sampleDatagrams();
    const size_t share = gm::ReceiverUdp::maxDatagramsPerFrame;
    Sender sender;

    auto osc = std::make_shared<gm::OscReceiver>();
    osc->localPort = freePort();
    osc->setOscOn();
    if (!osc->receiver) {
        std::printf("{\"error\": \"OSC could not bind\"}\n");
        return 1;
    }
    const uint16_t port = uint16_t(osc->localPort);

    // The reference: a plain socket that only takes the bytes.
    const int plain = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(plain, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t n = sizeof(a);
    getsockname(plain, reinterpret_cast<sockaddr*>(&a), &n);
    const uint16_t plainPort = ntohs(a.sin_port);

    auto fill = [&](uint16_t to) {
        for (size_t i = 0; i < share; ++i)
            sender.send(to, datagrams[i % datagrams.size()]);
    };
    const bench::Comparison frame = bench::compareMeasured(
        41,
        [&] {
            fill(plainPort);
            std::vector<uint8_t> buffer(65536);
            return bench::seconds([&] {
                for (size_t i = 0; i < share; ++i)
                    recv(plain, buffer.data(), buffer.size(), MSG_DONTWAIT);
            });
        },
        [&] {
            fill(port);
            const double s = bench::seconds([&] { osc->update(); });
            gm::eventQueue = gm::EventQueue();
            return s;
        });
    close(plain);
    std::printf("{\"figure\": \"frame share of datagrams\", \"datagrams\": %zu, \"handled ms\": %.4f, "
                "\"bare receive ms\": %.4f, \"ratio\": %.1f, \"per datagram us\": %.2f, \"goal ms\": 2, "
                "\"load\": \"%s\"}\n",
                share, frame.subject * 1e3, frame.reference * 1e3, frame.ratio(), frame.subject * 1e6 / double(share),
                bench::loadAverage().c_str());

    // The flood.
    const long memoryBefore = residentKilobytes();
    std::atomic<bool> done {false};
    std::atomic<long> sent {0};
    std::thread flood([&] {
        const auto start = Clock::now();
        for (long i = 0; !done; ++i) {
            const auto due = start + std::chrono::microseconds(i * 100); // 10,000 a second
            std::this_thread::sleep_until(due);
            sender.send(port, datagrams[size_t(i) % datagrams.size()]);
            ++sent;
        }
    });
    double longest = 0.0;
    long frames = 0;
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end) {
        const auto frameStart = Clock::now();
        longest = std::max(longest, bench::seconds([&] { osc->update(); }));
        gm::eventQueue = gm::EventQueue();
        ++frames;
        std::this_thread::sleep_until(frameStart + std::chrono::microseconds(16667));
    }
    done = true;
    flood.join();
    const long memoryAfter = residentKilobytes();
    std::printf("{\"figure\": \"flood of 10000 datagrams a second for 5 s\", \"sent\": %ld, \"frames\": %ld, "
                "\"longest update ms\": %.3f, \"goal frame ms\": 16, \"log lines\": %zu, "
                "\"resident KiB before\": %ld, \"resident KiB after\": %ld, \"load\": \"%s\"}\n",
                sent.load(), frames, longest * 1e3, osc->messageLog->size(), memoryBefore, memoryAfter,
                bench::loadAverage().c_str());
    return 0;
}
