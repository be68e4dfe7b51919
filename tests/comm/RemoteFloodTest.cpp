// Remotes that report more than a remote can have: the lists stay within the 32 props a remote
// addresses, and the frame never waits for a long parse.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "FloodingDevice.h"
#include "RemoteSimSupport.h"
#include "comm/FirmwareConfig.h"
#include "comm/RemoteDevice.h"
#include "comm/SlaveList.h"
#include "comm/ZoFirmware.h"
#include "platform/LogCaptureSink.h"

using namespace gm;
using lwtest::RemoteSim;

namespace {

class RemoteFloodTest : public ::testing::Test {
protected:
    lwtest::TempDir dir;
    RemoteSim sim{dir.path()};
};

// The uid the simulator gives its n-th slave (from 1).
std::string simSlaveUid(int n)
{
    return "5A0" + std::to_string(n) + "C3";
}

} // namespace

// A "glist" of 1,000 props, past the bytes a reply keeps and yet within what the serial line
// carries in the reply's talking time (a longer list is a flood, dropped by the test below): the
// first 32 become slaves, in order, the rest is dropped with a log line; the frame, which takes
// the remote's information lock, is never held by the parse.
TEST_F(RemoteFloodTest, AListOfMorePropsThanTheMaskAddressesKeepsTheFirst32)
{
    platform::LogCaptureSink::Scope log;
    ASSERT_TRUE(sim.start({"--no-pacing", "--slaves", "1000"})) << sim.sim.error();
    auto remote = sim.makeRemote();
    remote->initialize();
    // The frame's side: every turn takes the information lock, as the per-frame update does.
    double longestWait = 0;
    const bool loaded = RemoteSim::waitFor([&] {
        const auto before = std::chrono::steady_clock::now();
        const size_t count = remote->slaveList->getSlaves(false).size();
        longestWait = std::max(longestWait,
                               std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
        return count == SlaveList::maxSlaves && remote->cmdQueue->isEmpty() && remote->isInitialized();
    });
    ASSERT_TRUE(loaded) << remote->slaveList->getSlaves(false).size();
    std::printf("[ figure ] 1,000-prop glist: the longest wait for the information lock %.3f s\n", longestWait);

    const std::vector<SlaveDeviceRef> slaves = remote->slaveList->getSlaves(false);
    ASSERT_EQ(slaves.size(), SlaveList::maxSlaves);
    for (size_t i = 0; i < slaves.size(); ++i)
        EXPECT_EQ(slaves[i]->getUid(), simSlaveUid(int(i) + 1));
    EXPECT_TRUE(log->contains("COM <<< glist reply cut at "));
    EXPECT_TRUE(log->contains(" slave lines beyond the 32 props a remote addresses dropped"));
    // Only the kept slaves are asked about.
    size_t slaveQuestions = 0;
    for (const std::string& command : sim.commands())
        slaveQuestions += command.rfind("ginfo ", 0) == 0;
    EXPECT_EQ(slaveQuestions, SlaveList::maxSlaves);
    EXPECT_FALSE(sim.port->isGone());

    // A later list keeps the same records and still no more.
    const SlaveDeviceRef first = slaves.front();
    remote->sendDirectCommand("glist");
    ASSERT_TRUE(RemoteSim::waitFor([&] {
        return log->count("COM <<< glist reply cut at ") == 2 && remote->cmdQueue->isEmpty();
    }));
    EXPECT_EQ(remote->slaveList->getSlaves(false).size(), SlaveList::maxSlaves);
    EXPECT_EQ(remote->slaveList->getSlaves(false).front(), first);
}

// A remote that reports new paired props without end: the paired list holds at most the 32 a
// remote can address, the first ones reported, and grows no further.
TEST_F(RemoteFloodTest, ThePairedListHoldsAtMost32Props)
{
    ASSERT_TRUE(sim.start({"--no-pacing", "--status", "pair", "--pairing-new", "500"})) << sim.sim.error();
    auto remote = sim.makeRemote();
    remote->initialize();
    ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->pairing.load(); }));
    std::vector<std::string> first;
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        remote->sendDirectCommand("minfo");
        // Written only once the serial thread is done with the reply before it.
        const std::string marker = "bright " + std::to_string(round);
        remote->sendDirectCommand(marker);
        ASSERT_TRUE(RemoteSim::waitFor([&] {
            const std::vector<std::string> commands = sim.commands();
            return std::find(commands.begin(), commands.end(), marker) != commands.end();
        }));
        const std::vector<std::string> paired = remote->getPairedUids();
        ASSERT_EQ(paired.size(), SlaveList::maxSlaves);
        if (first.empty())
            first = paired;
        EXPECT_EQ(paired, first);
    }
    // The first ones reported, in order.
    const long start = std::stol(first.front().substr(1));
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i], "P" + std::to_string(start + long(i)));
}

// A remote whose reply never ends, with lines or with one line without end, as fast as the port
// takes them or with the pauses of a device at the line rate (and of a busy computer): the
// serial thread gives up on it after its talking limit, drops the port with one log line, and
// collects no more than a reply can hold.
TEST(RemoteFlood, ARemoteWhoseReplyNeverEndsIsDropped)
{
    struct Case {
        const char* name;
        std::string pattern;
        std::chrono::milliseconds pause{0};
    };
    for (const Case& c : {Case{"endless lines", "INF>HW:GMM-R1;NS:1\r\n"}, Case{"a line without end", "GRP>"},
                          Case{"a line every 5 ms", "INF>HW:GMM-R1;NS:1\r\n", std::chrono::milliseconds(5)}}) {
        SCOPED_TRACE(c.name);
        platform::LogCaptureSink::Scope log;
        lwsim::FloodingDevice flooder("", "minfo", c.pattern, c.pause);
        std::shared_ptr<AbstractSerial> port = AbstractSerial::makePort(flooder.port());
        ASSERT_TRUE(port);
        auto remote = std::make_unique<RemoteDevice>(port, std::make_shared<FirmwareConfig>(), RemoteDevice::KIND_CLASSIC);
        remote->initialize();
        const std::string dropped = "Port " + flooder.port() + " is gone (sends without end)";
        ASSERT_TRUE(RemoteSim::waitFor([&] { return log->contains(dropped); }));
        EXPECT_TRUE(port->isFlooding());
        EXPECT_TRUE(port->isGone());
        EXPECT_FALSE(remote->isInitialized());
        // Its serial thread, which saw the reply, ends with the remote.
        remote.reset();
        EXPECT_EQ(log->count(dropped), 1u);
        EXPECT_EQ(log->count(" is gone ("), 1u);
    }
}
