#include "comm/RemoteDevice.h"

#include <gtest/gtest.h>

#include <mutex>

#include "RemoteSimSupport.h"
#include "comm/RemoteFactorySettings.h"
#include "comm/RemoteProUploader.h"
#include "comm/SlaveList.h"
#include "comm/ZoFirmware.h"
#include "core/Actions.h"
#include "platform/LogCaptureSink.h"

using namespace gm;
using lwtest::RemoteSim;
using Commands = std::vector<std::string>;

namespace {

// The replies the direct commands handed to directReplyAction; the action keeps its observers
// for the life of the process, so one is registered for every test.
struct DirectReplies {
    static DirectReplies& get()
    {
        static DirectReplies* replies = [] {
            auto* r = new DirectReplies;
            directReplyAction.registerCallback([r](std::vector<std::string> lines) {
                std::lock_guard<std::mutex> lock(r->mutex);
                r->replies.push_back(std::move(lines));
            });
            return r;
        }();
        return *replies;
    }
    std::vector<std::vector<std::string>> take()
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto out = replies;
        replies.clear();
        return out;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return replies.size();
    }
    std::mutex mutex;
    std::vector<std::vector<std::string>> replies;
};

const std::string uidA = "5A01C3";
const std::string uidB = "5A02C3";

class RemoteDeviceTest : public ::testing::Test {
protected:
    // Starts the simulator, makes the remote and runs its first information load until the
    // queue is empty after `count` commands.
    std::unique_ptr<RemoteDevice> connect(std::vector<std::string> args, size_t count,
                                          int kind = RemoteDevice::KIND_CLASSIC)
    {
        EXPECT_TRUE(sim.start(args)) << sim.sim.error();
        auto remote = sim.makeRemote(kind);
        remote->initialize();
        EXPECT_TRUE(sim.waitForCommands(*remote, count)) << ::testing::PrintToString(sim.commands());
        return remote;
    }

    lwtest::TempDir dir;
    RemoteSim sim{dir.path()};
};

TEST_F(RemoteDeviceTest, ReferenceConversationLoadsRemoteAndSlaves)
{
    auto remote = connect({}, 8);
    const Commands first = {"minfo", "glist", "glist " + uidA, "glist " + uidB, "ginfo " + uidA, "ginfo " + uidB,
                            "dcmd " + uidA + ",sd", "dcmd " + uidB + ",sd"};
    ASSERT_EQ(sim.commands(), first);
    ASSERT_TRUE(RemoteSim::waitFor([&] {
        for (const SlaveDeviceRef& slave : remote->slaveList->getSlaves(false))
            if (!slave->mBanksLoaded)
                return false;
        return true;
    }));

    EXPECT_EQ(remote->getHardwareId(), "GMM-R1");
    EXPECT_EQ(remote->zoFirmware->firmwareDate, 20220115);
    EXPECT_EQ(remote->zoFirmware->kind, RemoteDevice::KIND_CLASSIC);
    EXPECT_EQ(remote->zoFirmware->getMode(), "B");
    EXPECT_EQ(remote->groupSize, 2u);
    EXPECT_EQ(remote->groupMask, 3u);
    EXPECT_EQ(remote->getRemoteStatus(), "idle");
    EXPECT_EQ(remote->getMasterUid(), "M0A1B2");
    EXPECT_TRUE(remote->isInitialized());
    EXPECT_EQ(remote->getStatusLine(), "ready");
    EXPECT_EQ(remote->getDisplayName(), "> Remote control 0");

    const auto slaves = remote->slaveList->getSlaves(false);
    ASSERT_EQ(slaves.size(), 2u);
    for (size_t i = 0; i < slaves.size(); ++i) {
        SlaveDevice& slave = *slaves[i];
        SCOPED_TRACE(slave.getUid());
        EXPECT_EQ(slave.getUid(), i == 0 ? uidA : uidB);
        EXPECT_TRUE(slave.isInRange());
        EXPECT_EQ(slave.getSignalBars(), 4);
        EXPECT_EQ(slave.getSignalText(), "Signal: -50 (-60) dBm");
        EXPECT_FLOAT_EQ(slave.getBatteryLevel(), 0.87f);
        EXPECT_FLOAT_EQ(slave.mTemperature, 25.0f);
        EXPECT_EQ(slave.getHardware(), "ZOS-HW1");
        EXPECT_EQ(slave.getModelCode(), "L060");
        EXPECT_EQ(slave.getName(), "Prop " + std::to_string(i + 1));
        const ZoMainVariables v = slave.getMainVariables();
        EXPECT_EQ(v.firmwareVersion, 20210803);
        EXPECT_EQ(v.banks[0].name, "Fire show");
        EXPECT_EQ(v.banks[0].size, 10240);
        EXPECT_EQ(v.banks[0].second, 55);
        EXPECT_EQ(v.banks[1].name, "");
        EXPECT_EQ(v.banks[2].name, "Rain");
        EXPECT_EQ(v.memoryTotal, 65536);
        EXPECT_EQ(v.memoryFree, 40960);
        EXPECT_EQ(v.memoryOther, 65536 - 40960 - 10240 - 2048);
        EXPECT_EQ(slave.mFactorySettings->getUserString(false), "User " + slave.getUid());
    }

    // A later scan repeats only the first four exchanges.
    remote->initialize();
    ASSERT_TRUE(sim.waitForCommands(*remote, 12));
    Commands again = first;
    again.insert(again.end(), first.begin(), first.begin() + 4);
    EXPECT_EQ(sim.commands(), again);
}

TEST_F(RemoteDeviceTest, VariantsTakeTheirConfigurationPass)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int kind;
        Commands commands;
    };
    const Case cases[] = {
        {"group mode", {"--group"}, RemoteDevice::KIND_CLASSIC,
         {"minfo", "glist", "ginfo 1", "ginfo 2", "dcmd 1,sd", "dcmd 2,sd"}},
        {"remote Pro", {"--kind", "pro", "--fv", "0"}, RemoteDevice::KIND_CLASSIC,
         {"minfo", "pinfo", "pvfw", "glist", "glist " + uidA, "glist " + uidB, "pflist", "ginfo " + uidA,
          "ginfo " + uidB, "dcmd " + uidA + ",sd", "dcmd " + uidB + ",sd"}},
        {"before 20210803", {"--group", "--date", "20200101"}, RemoteDevice::KIND_CLASSIC,
         {"minfo", "glist", "gname 1", "gid 1", "gname 2", "gid 2", "ginfo 1", "ginfo 2", "dcmd 1,fc0",
          "dcmd 1,clf", "dcmd 2,fc0", "dcmd 2,clf"}},
        {"before 20180814", {"--group", "--date", "20180101"}, RemoteDevice::KIND_CLASSIC,
         {"minfo", "glist", "gname 1", "gid 1", "gname 2", "gid 2", "ginfo 1", "ginfo 2",
          "gsfcfg 1,M0A1B2,1,7,3", "gsfcfg 1,M0A1B2,1,11,8", "gsfcfg 2,M0A1B2,1,7,3", "gsfcfg 2,M0A1B2,1,11,8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        ASSERT_TRUE(caseSim.start(c.args));
        auto remote = caseSim.makeRemote(c.kind);
        remote->initialize();
        ASSERT_TRUE(caseSim.waitForCommands(*remote, c.commands.size()));
        EXPECT_EQ(caseSim.commands(), c.commands);
        // The last reply's handler may still run once the queue is empty.
        ASSERT_TRUE(RemoteSim::waitFor([&] {
            for (const SlaveDeviceRef& slave : remote->slaveList->getSlaves(false)) {
                const std::string name = c.name;
                if (name == "before 20210803" && !slave->mFactorySettings->configLoadedInDevice)
                    return false;
                if (name == "before 20180814" && slave->mFactorySettings->getUserString(false).empty())
                    return false;
                if (name.rfind("before", 0) != 0 && !slave->mBanksLoaded)
                    return false;
            }
            return true;
        }));
        EXPECT_EQ(remote->getStatusLine(), "ready");
        const auto slaves = remote->slaveList->getSlaves(false);
        ASSERT_EQ(slaves.size(), 2u);
        if (std::string(c.name) == "group mode") {
            EXPECT_EQ(slaves[1]->getCommandTarget(), "2");
            EXPECT_EQ(slaves[1]->getMainVariables().banks[2].name, "Rain");
        } else if (std::string(c.name) == "remote Pro") {
            EXPECT_EQ(remote->zoFirmware->kind, RemoteDevice::KIND_PRO);
            EXPECT_EQ(remote->zoFirmware->secondChipDate, 20210813);
            EXPECT_TRUE(remote->remoteProUploader->fileListRequested.load());
            EXPECT_EQ(remote->getDisplayName(), "> Remote control Pro 0");
        } else if (std::string(c.name) == "before 20210803") {
            EXPECT_EQ(slaves[0]->getModelCode(), "L060");
            EXPECT_TRUE(slaves[0]->mFactorySettings->configLoadedInDevice);
            // Older remotes report the voltage: 262144 / 65536 = 4 V, not yet a level
            // without the slave's vmax.
            EXPECT_FLOAT_EQ(slaves[0]->mVoltage, 4.0f);
        } else {
            EXPECT_EQ(slaves[0]->mFactorySettings->getUserString(false), "User 5A01C3");
            EXPECT_FLOAT_EQ(slaves[0]->mFactorySettings->getVmax(false), 4.2f);
            EXPECT_NEAR(slaves[0]->getBatteryLevel(), (4.0f - 3.0f) / (4.2f - 3.0f), 1e-4);
        }
    }
}

} // namespace
