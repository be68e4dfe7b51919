// OSC messages through the device list to simulated remotes on pseudo-terminals: what each
// remote receives, and what its direct replies write to the OSC log.
#include "../comm/RemoteSimSupport.h"
#include "OscWire.h"
#include "comm/DeviceList.h"
#include "comm/SlaveList.h"
#include "core/ConfigMessageQueue.h"
#include "core/Globals.h"
#include "osc/OscReceiver.h"

#include <gtest/gtest.h>

using namespace lwtest;
using Commands = std::vector<std::string>;

namespace {

class OscRemoteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list's clock stands still: no periodic scan asks the remotes for their information
        // in the middle of what a test counts.
        deviceList = std::make_shared<gm::DeviceList>([] { return 0.0; });
        osc = std::make_shared<gm::OscReceiver>();
        osc->localPort = freeUdpPort();
        osc->setOscOn();
        ASSERT_TRUE(gm::oscEnabled);
    }
    void TearDown() override
    {
        osc->setOscOff();
        deviceList->stop();
    }
    void deliver(const Bytes& bytes)
    {
        ASSERT_TRUE(peer.send(uint16_t(osc->localPort), bytes));
        osc->update();
    }
    std::vector<std::string> logLines()
    {
        std::vector<std::string> out;
        for (const auto& m : osc->messageLog->copyMessages())
            out.push_back(std::to_string(m.kind) + " " + m.text);
        return out;
    }

    ScopedHome home;
    // Remotes are handed over with their ports listed here, before the list looks for ports.
    TempDir portsDir;
    lwsim::ExtraPortsFile ports{portsDir.path() / "ports"};
    std::shared_ptr<gm::DeviceList> deviceList;
    std::shared_ptr<gm::OscReceiver> osc;
    UdpPeer peer;
};

} // namespace

TEST_F(OscRemoteTest, DeviceActionsReachEveryRemote)
{
    SimRemote plain(ports, {});
    SimRemote grouped(ports, {"--group"});
    SimRemote::handTo(*deviceList, {&plain, &grouped});

    deliver(OscOut("/glimra/ping").bytes());
    EXPECT_EQ(plain.since(1), Commands({"gping 0"}));
    // In group mode the remote names its group's members.
    const Commands groupPing = grouped.since(1);
    ASSERT_EQ(groupPing.size(), 1u);
    EXPECT_EQ(groupPing[0].rfind("gping ", 0), 0u);
    EXPECT_NE(groupPing[0], "gping 0");
    deliver(OscOut("/glimra/brightness").i(3).bytes());
    EXPECT_EQ(plain.since(2), Commands({"gping 0", "bright 2"}));
    EXPECT_EQ(grouped.since(2), Commands({groupPing[0], "bright 2"}));
    deliver(OscOut("/glimra/blackout").bytes());
    EXPECT_EQ(plain.since(3), Commands({"gping 0", "bright 2", "gmute 1"}));
    // Standby replaces whatever a remote still has queued: each blackout must be out first.
    EXPECT_EQ(grouped.since(3), Commands({groupPing[0], "bright 2", "gmute 1"}));
    deliver(OscOut("/glimra/standby").bytes());
    EXPECT_EQ(plain.since(5), Commands({"gping 0", "bright 2", "gmute 1", "lstop 0", "gmute 0"}));
    deliver(OscOut("/glimra/direct").s("minfo").bytes());
    EXPECT_EQ(plain.since(6).back(), "minfo");
    EXPECT_EQ(grouped.since(6), Commands({groupPing[0], "bright 2", "gmute 1", "lstop 0", "gmute 0", "minfo"}));
}

TEST_F(OscRemoteTest, DirectRepliesSilenceAndRefusedTexts)
{
    SimRemote answering(ports, {});
    SimRemote::handTo(*deviceList, {&answering});
    deliver(OscOut("/glimra/direct").s("minfo").bytes());
    ASSERT_TRUE(RemoteSim::waitFor([&] { return logLines().back().rfind("0 CMD>", 0) == 0; }));
    const auto lines = logLines();
    // The message, then the reply's lines in their order: the echo first, the prompt last.
    const auto message = std::find(lines.begin(), lines.end(), "0 >>> /glimra/direct args(1)   STRING : minfo ");
    ASSERT_NE(message, lines.end());
    ASSERT_GT(lines.end() - message, 2);
    EXPECT_EQ(*(message + 1), "0 minfo");
    EXPECT_EQ(lines.back(), "0 CMD>OK");

    // A refused text reaches no remote.
    const size_t before = answering.sim.commands().size();
    deliver(OscOut("/glimra/direct").s("bright 1\rgmute 1").bytes());
    EXPECT_EQ(logLines().back(), "2 Direct command refused: printable ASCII only, at most 256 characters");
    deliver(OscOut("/glimra/direct").s("gping 0").bytes());
    EXPECT_EQ(answering.since(before - answering.before + 1).back(), "gping 0");
    EXPECT_EQ(answering.sim.commands().size(), before + 1);
}

TEST_F(OscRemoteTest, SilentRemoteReportsNotResponding)
{
    SimRemote silent(ports, {"--mute", "lstat"});
    SimRemote::handTo(*deviceList, {&silent});
    deliver(OscOut("/glimra/direct").s("lstat").bytes());
    ASSERT_TRUE(RemoteSim::waitFor([&] { return logLines().back() == "2 Not responding "; }));
}
