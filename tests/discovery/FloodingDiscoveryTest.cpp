// Devices that send without end, against the device list's monitor thread: they are dropped
// with one log line and left alone until unplugged, and the devices plugged beside them are
// found as usual.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "DiscoverySupport.h"
#include "FloodingDevice.h"
#include "comm/KpoiDevice.h"
#include "comm/Zo2Device.h"
#include "platform/LogCaptureSink.h"

using namespace gm;
using lwtest::PluggedSim;
using lwtest::waitFor;

namespace {

constexpr size_t AbstractSerialExcerptBytes = 200;

struct FloodingDiscovery {
    lwtest::ScopedHome home;
    lwtest::TempDir dir;
    lwsim::ExtraPortsFile ports{dir / "ports"};
    platform::LogCaptureSink::Scope log;
};

std::string droppedLine(const std::string& port)
{
    return "Port " + port + " is gone (sends without end)";
}

// No device text reaches the log uncut or unescaped: no record holds more of the flood than an
// excerpt shows, and none starts where a device put a line break.
void expectNoDeviceTextInLog(const platform::LogCaptureSink::Scope& log, const std::string& pattern)
{
    std::string run;
    while (run.size() <= 2 * AbstractSerialExcerptBytes)
        run += pattern;
    const std::string text = log->text();
    EXPECT_EQ(text.find(run), std::string::npos);
    EXPECT_EQ(text.find("\n|error | forged"), std::string::npos) << "a device wrote a log record";
}

} // namespace

// A port that sends without end, before or after it said what it is, does not hold the monitor
// thread: a ZO2 device plugged while it talks is recognised, and the flooding port is dropped
// once, with one log line, and never asked again while it stays plugged.
TEST(FloodingDiscovery, AFloodingPortIsDroppedOnceAndOtherDevicesAreFound)
{
    struct Case {
        const char* name;
        std::string identity, trigger, pattern;
        // The device is made before it floods.
        bool recognised;
        std::string hardwareId = lwtest::usbDeviceId;
        // A remote port is known by its ids alone, without the question.
        size_t questions = 1;
    };
    const Case cases[] = {
        {"endless lines", "", "", "junk\r\n|error | forged\r\n", false},
        {"a line without end", "", "", "x", false},
        {"a line without end after the question", "", "v", "y", false},
        {"a Kpoi whose bank list never ends", "KPOI5_160_v0.44_A\r\n", "d", "1:z", true},
        {"a remote port that sends without end", "", "", "GRP>R:s;DA:X\r\n", false, lwtest::classicRemoteId, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloodingDiscovery d;
        lwsim::FloodingDevice flooder(c.identity, c.trigger, c.pattern);
        d.ports.add({flooder.port(), "flooder", c.hardwareId});
        lwtest::ManualClock clock;
        DeviceList list(clock.clock());
        ASSERT_TRUE(waitFor([&] { return d.log->count(droppedLine(flooder.port())) == 1; }));

        PluggedSim zo2(d.dir.path(), "zo2");
        ASSERT_TRUE(zo2.start(lwtest::zo2SimProgram(), {}));
        const auto plugged = std::chrono::steady_clock::now();
        d.ports.add({zo2.port(), "zo2", lwtest::usbDeviceId});
        ASSERT_TRUE(waitFor([&] {
            // The clock goes on, so that a loaded machine's late answer is asked for again.
            *clock.now = clock.now->load() + 0.05;
            auto zo2s = list.getZo2Devices();
            return zo2s.size() == 1 && zo2s.front()->isInitialized();
        }));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - plugged).count();
        std::printf("[ figure ] %s: ZO2 recognised and initialised %.2f s after it was plugged\n", c.name, seconds);

        // A device made before the flood leaves at the scan after it.
        ASSERT_TRUE(waitFor([&] { return !lwtest::deviceOn(list, flooder.port()); }));
        EXPECT_TRUE(lwtest::deviceOn(list, zo2.port()));
        EXPECT_EQ(flooder.count("v"), c.questions);
        // Later scans, the periodic ones included, leave the flooding port alone.
        for (int scan = 0; scan < 3; ++scan) {
            const int scans = list.getScanCount();
            *clock.now = clock.now->load() + DeviceList::idleScanPeriod + 1;
            ASSERT_TRUE(waitFor([&] { return list.getScanCount() > scans; }));
        }
        EXPECT_NE(list.getLastReport().find("\t\t - device sends without end, left alone until it is unplugged\n"),
                  std::string::npos);
        EXPECT_EQ(flooder.count("v"), c.questions);
        EXPECT_FALSE(lwtest::deviceOn(list, flooder.port()));
        EXPECT_EQ(d.log->count(droppedLine(flooder.port())), 1u);
        EXPECT_EQ(d.log->count(" is gone ("), 1u);
        if (c.recognised) {
            EXPECT_TRUE(d.log->contains("\t\t - device is Kpoi"));
        }
        expectNoDeviceTextInLog(d.log, c.pattern);

        // Unplugged and plugged again, it is asked again, and dropped again.
        d.ports.remove(flooder.port());
        ASSERT_TRUE(waitFor([&] { return list.getLastReport().find(flooder.port()) == std::string::npos; }));
        d.ports.add({flooder.port(), "flooder", c.hardwareId});
        ASSERT_TRUE(waitFor([&] { return d.log->count(droppedLine(flooder.port())) == 2; }));
        // The question may still be on its way to the flooder when its flood was judged.
        ASSERT_TRUE(waitFor([&] { return flooder.count("v") == 2 * c.questions; }));
        list.stop();
    }
}
