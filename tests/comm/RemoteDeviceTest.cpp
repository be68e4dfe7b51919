#include "comm/RemoteDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iterator>
#include <mutex>

#include "RemoteSimSupport.h"
#include "comm/RemoteFactorySettings.h"
#include "comm/RemoteProUploader.h"
#include "comm/RemoteUpdater.h"
#include "comm/SlaveList.h"
#include "comm/ZoFirmware.h"
#include "comm/RemoteUploader.h"
#include "core/Actions.h"
#include "core/ConfigMessageQueue.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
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

// The first load of a remote with one slave is over: its banks are in and nothing is queued.
bool oneSlaveLoaded(RemoteDevice& remote)
{
    const auto slaves = remote.slaveList->getSlaves(false);
    return slaves.size() == 1 && slaves[0]->mBanksLoaded && remote.cmdQueue->isEmpty();
}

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
    EXPECT_EQ(remote->describeMinfo(), utils::threadLogPrefix() + "minfo: loaded GMM-R1 20220115 2 3 idle 3.300000");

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
        // A remote Pro's bank links follow its file list whenever that is answered.
        auto withoutLinks = [&] {
            Commands all = caseSim.commands();
            const auto links = std::find(all.begin(), all.end(), "pslist");
            if (links != all.end() && std::find(all.begin(), links, "pflist") != links)
                all.erase(links);
            return all;
        };
        ASSERT_TRUE(RemoteSim::waitFor([&] { return withoutLinks().size() >= c.commands.size() && remote->cmdQueue->isEmpty(); }));
        EXPECT_EQ(withoutLinks(), c.commands);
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
            EXPECT_TRUE(remote->remoteProUploader->fileListLoaded.load());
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

// In group mode, remotes from 20180814 up to 20210803 read their slaves' factory values one
// by one: the parameter list is asked once, and once the slave has answered it the next scan
// reads each missing value with "cr"; a scan after that asks for nothing of it again.
TEST_F(RemoteDeviceTest, GroupModeReadsTheSlavesFactoryValuesOnce)
{
    struct Case {
        const char* date;
        const char* model;
        Commands reads;
    };
    const Case cases[] = {
        {"20180814", "L060", {"dcmd 1,cr vmin", "dcmd 1,cr vmax", "dcmd 1,cr ustr"}},
        {"20200101", "F010", {"dcmd 1,cr vmin", "dcmd 1,cr vmax", "dcmd 1,cr ustr", "dcmd 1,cr buf-sz"}},
        {"20210802", "L060", {"dcmd 1,cr vmin", "dcmd 1,cr vmax", "dcmd 1,cr ustr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        ASSERT_TRUE(caseSim.start({"--group", "--date", c.date, "--slaves", "1", "--model", c.model}));
        auto remote = caseSim.makeRemote();
        auto count = [&](const std::string& command) {
            const Commands all = caseSim.commands();
            return std::count(all.begin(), all.end(), command);
        };
        remote->initialize();
        ASSERT_TRUE(RemoteSim::waitFor([&] {
            const auto slaves = remote->slaveList->getSlaves(false);
            return slaves.size() == 1 && slaves[0]->mFactorySettings->configLoadedInDevice && remote->cmdQueue->isEmpty();
        }));
        SlaveDeviceRef slave = remote->slaveList->getSlaves(false)[0];
        RemoteFactorySettings& settings = *slave->mFactorySettings;
        const bool zo2 = std::string(c.model) == "F010";

        // The next scans read the values the list made readable, and the slave is complete.
        remote->initialize();
        ASSERT_TRUE(RemoteSim::waitFor([&] {
            if (!remote->cmdQueue->isEmpty())
                return false;
            if (!settings.isValid(zo2))
                remote->initialize();
            return settings.isValid(zo2);
        })) << ::testing::PrintToString(caseSim.commands());
        for (const std::string& read : c.reads)
            EXPECT_EQ(count(read), 1) << read;
        EXPECT_EQ(count("dcmd 1,fc0"), 1);
        EXPECT_EQ(count("dcmd 1,clf"), 1);
        EXPECT_EQ(settings.getUserString(false), "User 5A01C3");
        EXPECT_FLOAT_EQ(settings.getVmin(false), 3.0f);
        EXPECT_FLOAT_EQ(settings.getVmax(false), 4.2f);
        // The older list reports 4 V.
        EXPECT_NEAR(slave->getBatteryLevel(), (4.0f - 3.0f) / (4.2f - 3.0f), 1e-4);
        if (zo2) {
            EXPECT_EQ(settings.getBufferSize(false), 512);
        }

        // Nothing more is asked of the slave's settings. The pass runs in the list's reply
        // handler: a command given once the first marker has arrived is queued behind all it
        // asked for.
        const size_t before = caseSim.commands().size();
        remote->initialize();
        ASSERT_TRUE(caseSim.waitForCommands(*remote, before + 2));
        for (const std::string marker : {"bright 1", "bright 2"}) {
            remote->sendDirectCommand(marker);
            ASSERT_TRUE(RemoteSim::waitFor([&] { return count(marker) == 1; }));
        }
        const Commands all = caseSim.commands();
        for (size_t i = before; i < all.size(); ++i)
            EXPECT_EQ(all[i].find(",c"), std::string::npos) << all[i];
        EXPECT_EQ(count("dcmd 1,fc0"), 1);
    }
}

// The reader's rules, seen through a direct command's reply lines.
TEST_F(RemoteDeviceTest, ReaderRulesAgainstFaultModes)
{
    const std::string longCommand = "lprog 0," + std::string(200, 'a');
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string command;
        Commands lines;
        const char* logged;
    };
    const Case cases[] = {
        {"stray lines and a stray prompt before the echo", {"--stray"}, "bright 3", {"bright 3", "CMD>OK"}, nullptr},
        {"shortened echo", {"--short-echo"}, "bright 3", {"3", "CMD>OK"}, nullptr},
        {"a long echo in pieces", {"--pieces", "3", "--piece-gap", "40"}, longCommand, {longCommand, "CMD>OK"},
         nullptr},
        {"echo in the wrong case", {"--upper-echo"}, "bright 3", {}, "COM <<< bright 3 NOT RESPONDING!"},
        {"HFT prompt", {"--prompt", "bright=HFT>OK"}, "bright 3", {"bright 3", "HFT>OK"}, nullptr},
        // A reply that ends without a prompt was cut off: no handler takes it for an answer, but
        // the direct command's observers hear that none came.
        {"no prompt: the reply ends with the read budget", {"--prompt", "bright=INF>garbage"}, "bright 3", {},
         "COM <<< bright 3 malformed reply: bright 3\\r\\nINF>garbage\\r\\n"},
        {"a prompt of an unknown kind", {"--prompt", "bright=XYZ>OK"}, "bright 3", {},
         "COM <<< bright 3 malformed reply: "},
        // The wait is counted in idle polls of 10 ms, which a loaded machine stretches: the reply
        // comes far beyond the budget of 100 polls.
        {"late reply", {"--delay-once", "bright=5000"}, "bright 3", {}, "COM <<< bright 3 NOT RESPONDING!"},
    };
    DirectReplies& replies = DirectReplies::get();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        ASSERT_TRUE(caseSim.start(c.args));
        platform::LogCaptureSink::Scope log;
        replies.take();
        auto remote = caseSim.makeRemote();
        remote->sendDirectCommand(c.command);
        ASSERT_TRUE(RemoteSim::waitFor([&] { return replies.count() == 1; }));
        EXPECT_EQ(replies.take().front(), c.lines);
        if (c.logged) {
            EXPECT_TRUE(log->contains(c.logged)) << log->text();
        }
    }
}

TEST_F(RemoteDeviceTest, RecordWithoutEchoKeepsItsFirstLine)
{
    ASSERT_TRUE(sim.start({"--no-echo", "bright"}));
    auto remote = sim.makeRemote();
    std::mutex mutex;
    std::vector<RemoteCmdList> seen;
    RemoteCmd cmd("bright 3");
    cmd.mNoEcho = true;
    cmd.setCallback([&](RemoteCmdList reply) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(reply);
    });
    remote->cmdQueue->add(cmd);
    ASSERT_TRUE(RemoteSim::waitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !seen.empty();
    }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(seen[0].mValid);
    EXPECT_TRUE(seen[0].mOk);
    EXPECT_EQ(seen[0].mReply, "CMD>OK\r\n");
}

TEST_F(RemoteDeviceTest, Error1IsRetriedFirstAndGivenUpAfterTheCap)
{
    ASSERT_TRUE(sim.start({"--prompt", "bright=CMD>Error 1"}));
    platform::LogCaptureSink::Scope log;
    auto remote = sim.makeRemote();
    RemoteCmd cmd("bright 3");
    cmd.mRetryOnError1 = true;
    remote->cmdQueue->add(cmd);
    remote->cmdQueue->addCommand("gmute 1");
    ASSERT_TRUE(sim.waitForCommands(*remote, 7));
    EXPECT_EQ(sim.commands(), Commands({"bright 3", "bright 3", "bright 3", "bright 3", "bright 3", "bright 3",
                                        "gmute 1"}));
    EXPECT_TRUE(log->contains("COM <<< bright 3 dropped after 5 retries on Error 1"));
}

TEST_F(RemoteDeviceTest, FollowUpIsTriedTwentyTimes)
{
    ASSERT_TRUE(sim.start({"--prompt", "gping=CMD>Error 2"}));
    auto remote = sim.makeRemote();
    RemoteCmd cmd("bright 3");
    cmd.mFollowUp = "gping 0";
    remote->cmdQueue->add(cmd);
    remote->cmdQueue->addCommand("gmute 1");
    ASSERT_TRUE(sim.waitForCommands(*remote, 22));
    Commands expected = {"bright 3"};
    expected.insert(expected.end(), 20, "gping 0");
    expected.push_back("gmute 1");
    EXPECT_EQ(sim.commands(), expected);
}

TEST_F(RemoteDeviceTest, MinfoWithoutReplyTurnsOffUntilALaterReply)
{
    // Far beyond the reader's wait of 100 idle polls, which a loaded machine stretches.
    ASSERT_TRUE(sim.start({"--delay-once", "minfo=5000"}));
    platform::LogCaptureSink::Scope log;
    auto remote = sim.makeRemote();
    remote->initialize();
    ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->notResponding.load(); }));
    EXPECT_EQ(remote->getStatusLine(), "turned off");
    EXPECT_TRUE(log->contains("COM <<< minfo NOT RESPONDING!"));
    // The late answer is out before the next scan asks, so that the next minfo's answer is its own.
    ASSERT_TRUE(RemoteSim::waitFor([&] { return sim.replies().find("CMD>OK") != std::string::npos; }));
    // The next scan's minfo is answered; the state ends only after the handler's pause.
    remote->initialize();
    ASSERT_TRUE(RemoteSim::waitFor([&] { return sim.commands().size() >= 2; }));
    EXPECT_EQ(remote->getStatusLine(), "turned off");
    ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->getStatusLine() == "ready"; }));
    EXPECT_FALSE(remote->notResponding);
}

TEST_F(RemoteDeviceTest, DestroyedRemoteWritesNothingFurther)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool followUp;
        size_t writtenBeforeDrop;
    };
    const Case cases[] = {
        {"during a reply wait", {"--mute", "bright"}, false, 1},
        {"during a follow-up run", {"--prompt", "gping=CMD>Error 2"}, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        ASSERT_TRUE(caseSim.start(c.args));
        auto remote = caseSim.makeRemote();
        RemoteCmd cmd("bright 3");
        if (c.followUp)
            cmd.mFollowUp = "gping 0";
        remote->cmdQueue->add(cmd);
        remote->cmdQueue->addCommand("gmute 1");
        ASSERT_TRUE(RemoteSim::waitFor([&] { return caseSim.commands().size() >= c.writtenBeforeDrop; }));
        remote.reset();
        const Commands atDrop = caseSim.commands();
        EXPECT_LE(atDrop.size(), c.writtenBeforeDrop + 1);
        // The serial thread has been joined, but what it wrote last may still be on the line: a
        // marker written after it reaches the simulator behind everything it wrote.
        caseSim.port->write("ping\n");
        ASSERT_TRUE(RemoteSim::waitFor([&] {
            const Commands now = caseSim.commands();
            return !now.empty() && now.back() == "ping";
        }));
        const Commands all = caseSim.commands();
        EXPECT_EQ(Commands(all.begin(), all.end() - 1), atDrop);
        EXPECT_EQ(std::count(all.begin(), all.end(), "gmute 1"), 0);
    }
}

TEST_F(RemoteDeviceTest, DirectCommandsAcceptPrintableAsciiOnly)
{
    ASSERT_TRUE(sim.start({}));
    platform::LogCaptureSink::Scope log;
    auto remote = sim.makeRemote();
    const std::string refused[] = {"bright 3\r\nmset ureset,1", "bright 3\ndcmd 0,fDe", "bright\t3",
                                   std::string("bright \x01"), "bright \xc3\xa9", std::string(257, 'a'), ""};
    for (const std::string& text : refused) {
        remote->sendDirectCommand(text);
        EXPECT_TRUE(remote->cmdQueue->isEmpty()) << text;
    }
    EXPECT_EQ(log->count("Direct command refused"), std::size(refused));
    DirectReplies::get().take();
    remote->sendDirectCommand("bright 3");
    remote->sendDirectCommand(std::string(256, 'b'));
    ASSERT_TRUE(sim.waitForCommands(*remote, 2));
    EXPECT_EQ(sim.commands(), Commands({"bright 3", std::string(256, 'b')}));
    ASSERT_TRUE(RemoteSim::waitFor([&] { return DirectReplies::get().count() == 2; }));
    const auto replies = DirectReplies::get().take();
    EXPECT_EQ(replies[0], Commands({"bright 3", "CMD>OK"}));
    EXPECT_EQ(replies[1], Commands({std::string(256, 'b'), "CMD>Error 3"}));
}

TEST_F(RemoteDeviceTest, SlaveLinesWithUnsafeUidsAreDropped)
{
    platform::LogCaptureSink::Scope log;
    auto remote = connect({"--slaves", "1", "--slave", "AB,CD", "--slave", "EF GH"}, 5);
    const Commands expected = {"minfo", "glist", "glist 5A01C3", "ginfo 5A01C3", "dcmd 5A01C3,sd"};
    EXPECT_EQ(sim.commands(), expected);
    const auto slaves = remote->slaveList->getSlaves(false);
    ASSERT_EQ(slaves.size(), 1u);
    EXPECT_EQ(slaves[0]->getUid(), "5A01C3");
    EXPECT_EQ(log->count("Slave line dropped, bad uid"), 2u);
    remote->groupRemove("AB,CD");
    EXPECT_TRUE(remote->cmdQueue->isEmpty());
}

TEST_F(RemoteDeviceTest, PairingCollectsEachNewUidOnce)
{
    auto remote = connect({"--status", "pair"}, 1);
    ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->pairing.load(); }));
    EXPECT_EQ(remote->getStatusLine(), "initializing...");
    remote->sendDirectCommand("glist");
    remote->sendDirectCommand("glist");
    ASSERT_TRUE(sim.waitForCommands(*remote, 3));
    // Both answers have been handled once the queue has settled.
    ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->cmdQueue->isSettled(); }));
    EXPECT_EQ(remote->getPairedUids(), Commands({uidA, uidB}));
    // While pairing, no glist of its own.
    EXPECT_EQ(sim.commands(), Commands({"minfo", "glist", "glist"}));
}

} // namespace

namespace {

// Every command operation, by firmware date and group mode. "T" stands for the group target:
// the decimal "SB" mask (3 from the simulator) in group mode, else "0".
TEST_F(RemoteDeviceTest, CommandTextsByDateAndMode)
{
    timeCursor = 7000;
    startMark = 2000;
    currentBank = 2;
    brightnessLevel = 3;
    struct Op {
        const char* name;
        std::function<void(RemoteDevice&)> run;
        // By date: from 20210803, from 20180814, before 20180814.
        Commands newest, newer, older;
    };
    const std::vector<Op> ops = {
        {"playShow", [](RemoteDevice& r) { r.playShow(); }, {"splay T,2,o5000,b3"}, {"splay T,2,o5000,b3"},
         {"sstart 3,2,0,5000"}},
        {"stopShow", [](RemoteDevice& r) { r.stopShow(); }, {"sstop T"}, {"sstop T"}, {"sstop 3"}},
        {"playBank", [](RemoteDevice& r) { r.playBank(1, 4); }, {"splay T,1,o0,b4"}, {"splay T,1,o0,b4"},
         {"splay T,1,o0,b4"}},
        {"playBank 4", [](RemoteDevice& r) { r.playBank(4, 4); }, {"lstop T", "sstop T"}, {"lstop T", "sstop T"},
         {"lstop T", "sstop T"}},
        {"setLiveBrightness", [](RemoteDevice& r) { r.setLiveBrightness(7); }, {"lprog T,b7"}, {"lprog T,b7"},
         {"lprog T,b7"}},
        {"sendLiveProgram", [](RemoteDevice& r) { r.sendLiveProgram("c1"); }, {"lprog T,c1"}, {"lprog T,c1"},
         {"lprog T,c1"}},
        {"ping", [](RemoteDevice& r) { r.ping(); }, {"gping T"}, {"gping T"}, {"lstop T", "gping T"}},
        {"setBrightness", [](RemoteDevice& r) { r.setBrightness(3); }, {"bright 3"}, {"bright 3"}, {"bright 3"}},
        {"blackout", [](RemoteDevice& r) { r.blackout(); }, {"gmute 1"}, {"gmute 1"}, {"gmute 3,1"}},
        {"standby", [](RemoteDevice& r) { r.standby(); }, {"lstop 0", "gmute 0"}, {"lstop 0", "gmute 0"},
         {"lstop 0", "gmute 0"}},
        {"userReset", [](RemoteDevice& r) { r.userReset(); }, {"mset ureset,1", "moff"}, {"mset ureset,1", "moff"},
         {"mset ureset,1", "moff"}},
        {"direct", [](RemoteDevice& r) { r.sendDirectCommand("gping 9"); }, {"gping 9"}, {"gping 9"}, {"gping 9"}},
        {"groupAdd", [](RemoteDevice& r) { r.groupAdd(true); }, {"gadd b1", "minfo"}, {"gadd 1", "minfo"},
         {"gadd 1", "minfo"}},
        {"groupStop", [](RemoteDevice& r) { r.groupStop(); }, {"gstop", "minfo"}, {"gstop", "minfo"},
         {"gstop", "minfo"}},
        {"groupRemove", [](RemoteDevice& r) { r.groupRemove("AB12"); }, {"grem AB12", "minfo"},
         {"grem AB12", "minfo"}, {"grem AB12", "minfo"}},
        {"switchOffAll", [](RemoteDevice& r) { r.switchOffAll(); }, {"goff T"}, {"goff T"}, {"goff T"}},
    };
    // 20180814 stands for every date before 20210803 as well.
    const char* dates[] = {"20210803", "20180814", "20180813"};
    for (const char* date : dates) {
        for (bool group : {false, true}) {
            SCOPED_TRACE(std::string(date) + (group ? " group" : ""));
            lwtest::TempDir caseDir;
            RemoteSim caseSim(caseDir.path());
            std::vector<std::string> args = {"--date", date};
            if (group)
                args.push_back("--group");
            ASSERT_TRUE(caseSim.start(args));
            auto remote = caseSim.makeRemote();
            // The remote's state as its minfo would set it.
            remote->zoFirmware->firmwareDate = std::atoi(date);
            remote->zoFirmware->setMode(group ? "G" : "B");
            remote->groupMask = 3;
            const int d = std::atoi(date);
            for (const Op& op : ops) {
                SCOPED_TRACE(op.name);
                Commands expected = d >= 20210803 ? op.newest : d >= 20180814 ? op.newer : op.older;
                for (std::string& text : expected) {
                    const size_t at = text.find('T');
                    if (at != std::string::npos && text.rfind("gstop", 0) != 0)
                        text.replace(at, 1, group ? "3" : "0");
                }
                const size_t before = caseSim.commands().size();
                op.run(*remote);
                ASSERT_TRUE(caseSim.waitForCommands(*remote, before + expected.size()));
                const Commands all = caseSim.commands();
                EXPECT_EQ(Commands(all.begin() + long(before), all.begin() + long(before + expected.size())),
                          expected);
                // The information load a group command sets off (minfo, then glist, then each
                // slave's questions, every one queued by the previous reply's handler) ends
                // before the next one; switching off, with its long pause after the reply,
                // comes last.
                if (std::string(op.name).rfind("group", 0) != 0)
                    continue;
                ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->cmdQueue->isSettled(); }));
                remote->zoFirmware->firmwareDate = d;
                remote->zoFirmware->setMode(group ? "G" : "B");
                remote->groupMask = 3;
            }
        }
    }
}

TEST_F(RemoteDeviceTest, ShowCommandsClearStalePollsButKeepRenames)
{
    ASSERT_TRUE(sim.start({"--mute-once", "bright"}));
    auto remote = sim.makeRemote();
    platform::LogCaptureSink::Scope log;
    remote->zoFirmware->firmwareDate = 20220115;
    remote->setBrightness(9);
    ASSERT_TRUE(RemoteSim::waitFor([&] { return sim.commands().size() >= 1; }));
    for (int i = 0; i < 5; ++i)
        remote->cmdQueue->addCommand("sstop " + std::to_string(i));
    RemoteCmd rename("gname 5A01C3,Juggler");
    rename.mKeepOnClear = true;
    remote->cmdQueue->add(rename);
    remote->ping();
    ASSERT_TRUE(sim.waitForCommands(*remote, 3));
    EXPECT_EQ(sim.commands(), Commands({"bright 9", "gping 0", "gname 5A01C3,Juggler"}));
    EXPECT_EQ(log->count("Queue cleared for gping 0, dropped: sstop "), 5u);

    // While an upload holds the queue, a user action is refused with a message.
    {
        std::lock_guard<std::mutex> lock(statusMessagesMutex);
        statusMessages.clear();
    }
    remote->remoteUploader->uploading = true;
    remote->cmdQueue->mLocked = true;
    remote->ping();
    remote->remoteUploader->uploading = false;
    remote->cmdQueue->mLocked = false;
    EXPECT_TRUE(remote->cmdQueue->isEmpty());
    std::lock_guard<std::mutex> lock(statusMessagesMutex);
    ASSERT_EQ(statusMessages.size(), 1u);
    EXPECT_EQ(statusMessages[0].text, "Remote is busy with an upload, ping not sent");
}

TEST_F(RemoteDeviceTest, ShowBeforeTheStartMarkStartsAtZero)
{
    ASSERT_TRUE(sim.start({}));
    auto remote = sim.makeRemote();
    remote->zoFirmware->firmwareDate = 20220115;
    timeCursor = 1000;
    startMark = 3000;
    currentBank = 0;
    brightnessLevel = 5;
    remote->playShow();
    ASSERT_TRUE(sim.waitForCommands(*remote, 1));
    EXPECT_EQ(sim.commands(), Commands({"splay 0,0,o0,b5"}));
}

} // namespace

namespace {

TEST_F(RemoteDeviceTest, SlaveFactorySettingsLoadAndApplyThroughTheRemote)
{
    auto remote = connect({"--group", "--slaves", "1", "--prompt-once", "dcmd 1,cw vmax=4.5=CMD>Error 5"}, 4);
    ASSERT_TRUE(RemoteSim::waitFor([&] { return oneSlaveLoaded(*remote); }));
    std::shared_ptr<RemoteFactorySettings> settings = remote->slaveList->getSlaves(false)[0]->mFactorySettings;
    std::atomic<int> finished{0};
    const size_t before = sim.commands().size();
    settings->loadConfiguration([&] { ++finished; });
    ASSERT_TRUE(RemoteSim::waitFor([&] { return finished == 1; }));
    Commands all = sim.commands();
    EXPECT_EQ(Commands(all.begin() + long(before), all.end()),
              Commands({"dcmd 1,trt", "dcmd 1,trp", "dcmd 1,fc0", "dcmd 1,clf", "dcmd 1,cp", "dcmd 1,cp"}));
    EXPECT_EQ(settings->expectedParamCount, 4);
    EXPECT_EQ(settings->getParam("vmax", true), "4.2");
    EXPECT_EQ(settings->getUserString(true), "User 5A01C3");

    // One write answered with an error is written again; the reload verifies the result.
    settings->setParam("vmax", "4.5");
    const size_t beforeApply = sim.commands().size();
    settings->applyChanges([&] { ++finished; });
    ASSERT_TRUE(RemoteSim::waitFor([&] { return finished == 2; }));
    all = sim.commands();
    EXPECT_EQ(Commands(all.begin() + long(beforeApply), all.end()),
              Commands({"dcmd 1,cw vmax=4.5", "dcmd 1,cw vmax=4.5", "dcmd 1,csf", "dcmd 1,cu", "dcmd 1,trt",
                        "dcmd 1,trp", "dcmd 1,fc0", "dcmd 1,clf", "dcmd 1,cp", "dcmd 1,cp"}));
    std::vector<std::string> texts;
    for (const auto& message : settings->messageQueue->copyMessages())
        texts.push_back(message.text);
    const Commands expectedTexts = {"Loading configuration from device", "Product date: 3.8.2021",
                                    "Config loaded in device, lines: 4", "Loading parameters ",
                                    "Configuration loaded", "Applying 0 %", "Applying 100 %",
                                    "Loading configuration from device", "Product date: 3.8.2021",
                                    "Config loaded in device, lines: 4", "Loading parameters ",
                                    "Configuration loaded", "Config is correctly uploaded"};
    EXPECT_EQ(texts, expectedTexts);
    EXPECT_EQ(settings->getParam("vmax", false), "4.5");
}

} // namespace

namespace {

// The prompt ends the read, whatever its kind: a line the remote sends after it belongs to no
// reply and is dropped as a stray before the next command's echo. A reader that went on
// would take it into this reply and judge the reply cut off.
TEST_F(RemoteDeviceTest, EveryJudgedPromptEndsTheRead)
{
    const char* prompts[] = {"CMD>OK", "CFG>AAEC", "HFT>busy"};
    DirectReplies& replies = DirectReplies::get();
    for (const char* prompt : prompts) {
        SCOPED_TRACE(prompt);
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        ASSERT_TRUE(caseSim.start({"--prompt", std::string("bright=") + prompt, "--trailer", "bright=INF>late"}));
        replies.take();
        auto remote = caseSim.makeRemote();
        remote->sendDirectCommand("bright 3");
        remote->sendDirectCommand("gmute 1");
        ASSERT_TRUE(RemoteSim::waitFor([&] { return replies.count() == 2; }));
        EXPECT_EQ(replies.take(), std::vector<Commands>({{"bright 3", prompt}, {"gmute 1", "CMD>OK"}}));
    }
}

TEST_F(RemoteDeviceTest, ACutOffListLeavesTheSlavesAsTheyWere)
{
    ASSERT_TRUE(sim.start({"--prompt", "glist="}));
    platform::LogCaptureSink::Scope log;
    auto remote = sim.makeRemote();
    // The slaves an earlier list reported.
    std::vector<RemoteCmdLine> lines = {RemoteCmdLine("GRP>R:s;DA:" + uidA + ";LA:0;FL:IG---+"),
                                        RemoteCmdLine("GRP>R:s;DA:" + uidB + ";LA:1;FL:IG---+")};
    remote->slaveList->updateSlaves(lines);
    remote->initialize();
    ASSERT_TRUE(RemoteSim::waitFor([&] { return log->contains("COM <<< glist malformed reply: "); }));
    EXPECT_EQ(sim.commands(), Commands({"minfo", "glist"}));
    EXPECT_EQ(remote->slaveList->getSlaves(false).size(), 2u);
    EXPECT_FALSE(remote->isInitialized());
    EXPECT_TRUE(remote->cmdQueue->isEmpty());
}

// The settings' replies ask for a call also without an answer: a cut-off one still moves the
// sequence on, down its failure branch.
TEST_F(RemoteDeviceTest, ACutOffSettingsReplyTakesTheFailureBranch)
{
    auto remote = connect({"--group", "--slaves", "1", "--prompt-once", "dcmd 1,clf="}, 4);
    ASSERT_TRUE(RemoteSim::waitFor([&] { return oneSlaveLoaded(*remote); }));
    platform::LogCaptureSink::Scope log;
    std::shared_ptr<RemoteFactorySettings> settings = remote->slaveList->getSlaves(false)[0]->mFactorySettings;
    std::atomic<int> finished{0};
    const size_t before = sim.commands().size();
    settings->loadConfiguration([&] { ++finished; });
    ASSERT_TRUE(RemoteSim::waitFor([&] { return finished == 1; }));
    const Commands all = sim.commands();
    EXPECT_EQ(Commands(all.begin() + long(before), all.end()),
              Commands({"dcmd 1,trt", "dcmd 1,trp", "dcmd 1,fc0", "dcmd 1,clf", "dcmd 1,cld", "dcmd 1,cp",
                        "dcmd 1,cp"}));
    EXPECT_TRUE(log->contains("COM <<< dcmd 1,clf malformed reply: "));
    EXPECT_TRUE(settings->configLoadedInDevice);
    EXPECT_EQ(settings->getParam("vmax", true), "4.2");
}

// Settings commands do not ask to be sent again on "Error 1": the answer is a failure that
// takes the sequence's own failure branch, so a remote that answers nothing else ends the
// sequence as failed and leaves the queue free.
TEST_F(RemoteDeviceTest, SettingsSequencesAnsweredError1ForEverEndAsFailed)
{
    struct Case {
        const char* name;
        std::vector<std::string> faults;
        bool apply;
        const char* lastMessage;
        const char* repeated;
        long repeats;
    };
    const Case cases[] = {
        {"load", {"--prompt", "dcmd 1,clf=CMD>Error 1", "--prompt", "dcmd 1,cld=CMD>Error 1"}, false,
         "Loading configuration failed", "dcmd 1,cld", 1},
        // Ten failed writes read the device back; the verification fails and the apply is made
        // again, five times, before it is given up.
        {"apply", {"--prompt", "dcmd 1,cw vmax=4.5=CMD>Error 1"}, true, "Error, upload failed", "dcmd 1,cw vmax=4.5",
         60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        std::vector<std::string> args = {"--group", "--slaves", "1"};
        args.insert(args.end(), c.faults.begin(), c.faults.end());
        ASSERT_TRUE(caseSim.start(args));
        auto remote = caseSim.makeRemote();
        remote->initialize();
        ASSERT_TRUE(RemoteSim::waitFor([&] { return oneSlaveLoaded(*remote); }));
        std::shared_ptr<RemoteFactorySettings> settings = remote->slaveList->getSlaves(false)[0]->mFactorySettings;
        std::atomic<int> finished{0};
        auto lastMessage = [&] {
            const auto messages = settings->messageQueue->copyMessages();
            return messages.empty() ? std::string() : messages.back().text;
        };
        if (c.apply) {
            settings->loadConfiguration([&] { ++finished; });
            ASSERT_TRUE(RemoteSim::waitFor([&] { return finished == 1; }));
            settings->setParam("vmax", "4.5");
            settings->applyChanges([&] { ++finished; });
        } else {
            settings->loadConfiguration([&] { ++finished; });
        }
        ASSERT_TRUE(RemoteSim::waitFor([&] { return lastMessage() == c.lastMessage; }, 120)) << lastMessage();
        ASSERT_TRUE(caseSim.waitForCommands(*remote, 0));
        const Commands all = caseSim.commands();
        EXPECT_EQ(std::count(all.begin(), all.end(), c.repeated), c.repeats);
        EXPECT_EQ(settings->messageQueue->copyMessages().back().kind, ConfigMessageQueue::error);
        if (!c.apply) {
            EXPECT_EQ(finished, 1);
            EXPECT_FALSE(settings->configLoadedInDevice);
            EXPECT_TRUE(settings->getParam("vmax", true).empty());
        }
        // Nothing of the sequence is left behind: the next command goes out at once.
        const size_t before = all.size();
        remote->sendDirectCommand("bright 3");
        ASSERT_TRUE(caseSim.waitForCommands(*remote, before + 1));
        EXPECT_EQ(caseSim.commands().back(), "bright 3");
    }
}

// A remote rebooted into its boot loader comes back on a new port, which takes over from the
// old one: the update's lines go there, and a command queued meanwhile goes nowhere, since the
// boot loader would take it for a line of the image.
TEST_F(RemoteDeviceTest, ABootPortTakesOverFromTheOldOne)
{
    ASSERT_TRUE(sim.start({"--mute", "bright"}));
    lwtest::TempDir bootDir;
    RemoteSim boot(bootDir.path());
    ASSERT_TRUE(boot.start({"--boot"}));
    auto remote = sim.makeRemote();
    // A long reply wait on the old port holds the next command in the queue.
    remote->cmdQueue->addWithCallbackAlways("bright 3", [](RemoteCmdList) {}, 300);
    ASSERT_TRUE(RemoteSim::waitFor([&] { return sim.commands().size() == 1; }));
    remote->remoteUpdater->beginPortWait();
    EXPECT_TRUE(remote->isUpdatingFirmware());
    remote->cmdQueue->addCommand("gmute 1");
    remote->takeBootPort(boot.port);
    EXPECT_EQ(std::atomic_load(&remote->cmdQueue->mSerial), boot.port);
    EXPECT_FALSE(remote->isUpdatingFirmware());
    EXPECT_TRUE(remote->remoteUpdater->bootMode);
    EXPECT_EQ(remote->getStatusLine(), "boot mode");
    ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->cmdQueue->isEmpty(); }));
    std::atomic<int> finished{0};
    remote->remoteUpdater->updateRemoteFw("L1\nL2\n", "f", [&](FormatedText, bool failed) {
        if (!failed)
            ++finished;
    });
    ASSERT_TRUE(RemoteSim::waitFor([&] { return finished == 1; }));
    ASSERT_TRUE(RemoteSim::waitFor([&] { return boot.commands().size() == 1; }));
    EXPECT_EQ(boot.commands(), Commands({"L1\rL2\r=r"}));
    EXPECT_EQ(sim.commands(), Commands({"bright 3"}));
}

// Only a remote Pro's own update lets its port vanish; none runs here.
TEST_F(RemoteDeviceTest, NoRemoteWaitsForAPortWhileNoUpdateRuns)
{
    ASSERT_TRUE(sim.start({}));
    for (int kind : {RemoteDevice::KIND_CLASSIC, RemoteDevice::KIND_NEW, RemoteDevice::KIND_PRO}) {
        auto remote = sim.makeRemote(kind);
        EXPECT_FALSE(remote->isWaitingForPort()) << kind;
        EXPECT_FALSE(remote->reconnectPort(sim.sim.port())) << kind;
    }
}

// The slave commands of the service dialog, in both addressing modes; the target is the uid,
// or in group mode the slot's bit. The model family chooses the format and memory commands.
TEST_F(RemoteDeviceTest, SlaveCommandsAddressTheSlaveOpenedInTheDialog)
{
    struct Case {
        bool group;
        const char* model;
        const char* format;
        const char* freeMemory;
    };
    const Case cases[] = {
        {false, "V010", ",ff!", ",fsi"},
        {true, "F010", ",fDe", ",fse"},
    };
    for (const Case& c : cases) {
        const bool group = c.group;
        SCOPED_TRACE(c.model);
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        std::vector<std::string> args = {"--slave", "5A03C3", "--model", c.model};
        if (group)
            args.push_back("--group");
        ASSERT_TRUE(caseSim.start(args));
        auto remote = caseSim.makeRemote();
        remote->initialize();
        ASSERT_TRUE(RemoteSim::waitFor([&] {
            auto slaves = remote->slaveList->getSlaves(false);
            return slaves.size() == 3 && slaves[2]->mBanksLoaded && remote->cmdQueue->isEmpty();
        }));
        const auto slaves = remote->slaveList->getSlaves(false);
        const std::string t1 = group ? "2" : uidB;
        const std::string t2 = group ? "4" : "5A03C3";
        size_t seen = caseSim.commands().size();
        auto sent = [&](size_t count) {
            EXPECT_TRUE(caseSim.waitForCommands(*remote, seen + count));
            const Commands all = caseSim.commands();
            const Commands out(all.begin() + long(seen), all.end());
            seen = all.size();
            return out;
        };

        // With no slave opened, nothing is sent.
        remote->pingSlave();
        remote->switchOffSlave();
        EXPECT_TRUE(remote->cmdQueue->isEmpty());

        slaves[1]->mOpenedInDialog = true;
        remote->pingSlave();
        EXPECT_EQ(sent(1), Commands({"gping " + t1}));
        remote->switchOffSlave();
        EXPECT_EQ(sent(1), Commands({"goff " + t1}));

        // Formatting empties the slave's memory and reads its banks and memory again.
        ASSERT_EQ(slaves[2]->getMainVariables().banks[0].name, "Fire show");
        remote->formatSlaveMemory(slaves[2]);
        EXPECT_EQ(sent(3), Commands({"dcmd " + t2 + c.format, "dcmd " + t2 + ",sd", "dcmd " + t2 + c.freeMemory}));
        ASSERT_TRUE(RemoteSim::waitFor([&] { return slaves[2]->mBanksLoaded; }));
        EXPECT_EQ(slaves[2]->getMainVariables().banks[0].name, "");
        EXPECT_EQ(slaves[2]->getMainVariables().banks[2].name, "");

        // Switching all off shows every slave out of range at once; an out-of-range slave is not
        // formatted.
        remote->switchOffAll();
        for (const SlaveDeviceRef& slave : slaves) {
            EXPECT_FALSE(slave->isInRange());
            EXPECT_TRUE(slave->mRefresh);
        }
        EXPECT_EQ(sent(1), Commands({"goff " + std::string(group ? "7" : "0")}));
        remote->formatSlaveMemory(slaves[0]);
        EXPECT_TRUE(remote->cmdQueue->isEmpty());
    }
}

// A fresh group add starts from an empty list and pairs; while pairing, the information load
// asks for no list. In group mode the pairing after the first answer is a group pairing.
TEST_F(RemoteDeviceTest, GroupAddPairsFromAnEmptyList)
{
    for (bool group : {false, true}) {
        SCOPED_TRACE(group ? "group" : "uids");
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        std::vector<std::string> args;
        if (group)
            args.push_back("--group");
        ASSERT_TRUE(caseSim.start(args));
        auto remote = caseSim.makeRemote();
        remote->initialize();
        ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->slaveList->getSlaves(false).size() == 2; }));
        // The information load has run to its end: its last answer handled, nothing left queued.
        ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->cmdQueue->isSettled(); }));
        const size_t before = caseSim.commands().size();

        remote->groupAdd(true);
        EXPECT_TRUE(remote->pairing);
        EXPECT_TRUE(remote->slaveList->getSlaves(false).empty());
        ASSERT_TRUE(caseSim.waitForCommands(*remote, before + 2));
        // The answer to minfo is handled once the queue is empty; its pairing type follows the mode.
        ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->broadcastPairing == !group; }));
        remote->groupAdd(false);
        // Once the last answer has been handled, whatever it queued has been written.
        ASSERT_TRUE(RemoteSim::waitFor(
            [&] { return caseSim.commands().size() >= before + 4 && remote->cmdQueue->isSettled(); }));
        const Commands all = caseSim.commands();
        EXPECT_EQ(Commands(all.begin() + long(before), all.end()),
                  Commands({"gadd b1", "minfo", std::string("gadd ") + (group ? "g0" : "b0"), "minfo"}));
        EXPECT_TRUE(remote->pairing);
        EXPECT_TRUE(remote->slaveList->getSlaves(false).empty());
    }
}

// The product date is written and read back; the parameters are not loaded for it.
TEST_F(RemoteDeviceTest, AProductDateWriteReadsTheDateBackOnly)
{
    auto remote = connect({"--group", "--slaves", "1"}, 4);
    ASSERT_TRUE(RemoteSim::waitFor([&] { return oneSlaveLoaded(*remote); }));
    std::shared_ptr<RemoteFactorySettings> settings = remote->slaveList->getSlaves(false)[0]->mFactorySettings;
    const size_t before = sim.commands().size();
    settings->writeProductDate(2024, 3, 5);
    ASSERT_TRUE(RemoteSim::waitFor([&] {
        const auto messages = settings->messageQueue->copyMessages();
        return !messages.empty() && messages.back().text == "Product date: 5.3.2024";
    }));
    // Once the last answer has been handled, whatever it queued has been written.
    ASSERT_TRUE(RemoteSim::waitFor([&] { return sim.commands().size() >= before + 4 && remote->cmdQueue->isSettled(); }));
    const Commands all = sim.commands();
    EXPECT_EQ(Commands(all.begin() + long(before), all.end()),
              Commands({"dcmd 1,tst", "dcmd 1,tsp 0x18030500 0xe7fcfaff", "dcmd 1,trt", "dcmd 1,trp"}));
    EXPECT_EQ(settings->getProductDateText(), "Product date:    5.3.2024");
    EXPECT_EQ(settings->getRunTimeText(), "Run time:    0 days 3 h 25 min");
    EXPECT_FALSE(settings->writingProductDate);
}

// A show command clears the polls queued before it, but not the steps of a settings sequence:
// each step queues the next, so a lost one would leave the sequence unfinished for ever.
TEST_F(RemoteDeviceTest, SettingsSequencesSurviveAShowCommandsClearing)
{
    auto remote = connect({"--group", "--slaves", "1", "--delay", "bright=500"}, 4);
    ASSERT_TRUE(RemoteSim::waitFor([&] { return oneSlaveLoaded(*remote); }));
    std::shared_ptr<RemoteFactorySettings> settings = remote->slaveList->getSlaves(false)[0]->mFactorySettings;
    platform::LogCaptureSink::Scope log;
    const size_t before = sim.commands().size();
    // A slow answer holds the sequence's first steps in the queue while the ping clears it.
    auto whileBusy = [&](const std::function<void()>& start) {
        const size_t written = sim.commands().size();
        remote->setBrightness(3);
        ASSERT_TRUE(RemoteSim::waitFor([&] { return sim.commands().size() == written + 1; }));
        start();
        remote->ping();
    };
    std::atomic<int> finished{0};
    whileBusy([&] { settings->loadConfiguration([&] { ++finished; }); });
    ASSERT_TRUE(RemoteSim::waitFor([&] { return finished == 1; }));
    whileBusy([&] { settings->writeProductDate(2024, 3, 5); });
    ASSERT_TRUE(RemoteSim::waitFor([&] {
        const auto messages = settings->messageQueue->copyMessages();
        return !messages.empty() && messages.back().text == "Product date: 5.3.2024";
    }));
    const Commands all = sim.commands();
    EXPECT_EQ(Commands(all.begin() + long(before), all.end()),
              Commands({"bright 3", "gping 1", "dcmd 1,trt", "dcmd 1,trp", "dcmd 1,fc0", "dcmd 1,clf", "dcmd 1,cp",
                        "dcmd 1,cp", "bright 3", "gping 1", "dcmd 1,tst", "dcmd 1,tsp 0x18030500 0xe7fcfaff",
                        "dcmd 1,trt", "dcmd 1,trp"}));
    EXPECT_FALSE(log->contains("dropped: dcmd"));
    EXPECT_EQ(settings->getParam("vmax", true), "4.2");
}

// The last record of an upload hands the remote back: the port's and the uploader's busy
// flags and the queue's lock end with it, answered or not.
TEST_F(RemoteDeviceTest, ARecordThatReleasesTheRemoteClearsEveryBusyFlag)
{
    for (bool answered : {true, false}) {
        SCOPED_TRACE(answered ? "answered" : "no reply");
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        ASSERT_TRUE(caseSim.start(answered ? std::vector<std::string>{} : std::vector<std::string>{"--mute", "glist"}));
        auto remote = caseSim.makeRemote();
        caseSim.port->mBusy = true;
        remote->remoteUploader->uploading = true;
        remote->cmdQueue->mLocked = true;
        RemoteCmd cmd("glist");
        cmd.mReleaseBusy = true;
        remote->cmdQueue->append(cmd);
        ASSERT_TRUE(RemoteSim::waitFor([&] { return !remote->cmdQueue->mLocked; }));
        EXPECT_FALSE(caseSim.port->mBusy);
        EXPECT_FALSE(remote->remoteUploader->uploading);
        EXPECT_EQ(caseSim.commands(), Commands({"glist"}));
    }
}

} // namespace

// A remote whose answers come after the reader's wait: an answer left in the input is dropped
// before the next command, even under the same echo, so the remote stays not responding
// instead of flipping to ready on the answer to the question before. The reader's wait is
// counted in idle polls and stretches on a loaded machine, so the remote is held still while
// it is asked: its answers come only after the wait, whatever the load.
TEST_F(RemoteDeviceTest, LateReplyIsNotTheAnswerToTheNextCommand)
{
    ASSERT_TRUE(sim.start({}));
    platform::LogCaptureSink::Scope log;
    auto remote = sim.makeRemote();
    const pid_t device = sim.sim.pid();
    struct Resume {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{device};
    kill(device, SIGSTOP);
    remote->initialize();
    ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->notResponding.load(); }));
    // The late answer is waiting when the next scan asks again.
    kill(device, SIGCONT);
    ASSERT_TRUE(RemoteSim::waitFor([&] { return sim.replies().find("CMD>OK") != std::string::npos; }));
    kill(device, SIGSTOP);
    remote->initialize();
    ASSERT_TRUE(RemoteSim::waitFor([&] { return log->count("COM <<< minfo NOT RESPONDING!") == 2; }));
    EXPECT_TRUE(log->contains("Dropped the late answer to \"minfo\" before \"minfo\": minfo"));
    EXPECT_FALSE(remote->initialized.load());
    EXPECT_TRUE(remote->notResponding.load());
    EXPECT_EQ(remote->getStatusLine(), "turned off");
    kill(device, SIGCONT);
    EXPECT_TRUE(RemoteSim::waitFor([&] { return sim.commands().size() == 2; }));
    EXPECT_EQ(sim.commands(), (std::vector<std::string>{"minfo", "minfo"}));
}

// The states a remote's status line went through, each once in a row.
struct StatusHistory {
    RemoteDevice& remote;
    std::vector<std::string> shown;

    // Notes the state shown now; false, so that it can ride in a wait's condition.
    bool watch()
    {
        const std::string status = remote.getStatusLine();
        if (shown.empty() || shown.back() != status)
            shown.push_back(status);
        return false;
    }
    // The state was shown, and nothing else after it.
    void expectSteadyAfter(const std::string& state) const
    {
        const auto at = std::find(shown.begin(), shown.end(), state);
        ASSERT_NE(at, shown.end()) << ::testing::PrintToString(shown);
        EXPECT_EQ(shown.end() - at, 1) << ::testing::PrintToString(shown);
    }
};

// A remote that answers every command late, asked again at every scan: each answer comes after
// the reader gave up and waits in the input when the next scan asks. None takes another's reply,
// and the remote shows one steady state from its first missed reply on. The remote is held
// still while it is asked, so that its answers are late whatever the load.
TEST_F(RemoteDeviceTest, ARemoteAnsweringLateShowsOneSteadyState)
{
    ASSERT_TRUE(sim.start({"--slaves", "1"}));
    platform::LogCaptureSink::Scope log;
    auto remote = sim.makeRemote();
    const pid_t device = sim.sim.pid();
    struct Resume {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{device};
    StatusHistory history{*remote, {}};
    auto watch = [&] { return history.watch(); };
    auto answers = [&] {
        const std::string replies = sim.replies();
        size_t n = 0;
        for (size_t at = replies.find("CMD>OK"); at != std::string::npos; at = replies.find("CMD>OK", at + 1))
            ++n;
        return n;
    };
    for (size_t scan = 1; scan <= 4; ++scan) {
        kill(device, SIGSTOP);
        remote->initialize();
        ASSERT_TRUE(RemoteSim::waitFor(
            [&] { return watch() || (log->count("COM <<< minfo NOT RESPONDING!") == scan && remote->cmdQueue->isSettled()); }));
        kill(device, SIGCONT);
        ASSERT_TRUE(RemoteSim::waitFor([&] { return watch() || answers() == scan; }));
    }
    history.watch();
    history.expectSteadyAfter("turned off");
    EXPECT_FALSE(remote->initialized.load());
    EXPECT_EQ(log->count("Dropped the late answer to \"minfo\" before \"minfo\""), 3u) << log->text();
    EXPECT_EQ(sim.commands(), std::vector<std::string>(4, "minfo"));
}

// The worst case of a late remote, the same on any machine: each reply comes only when the next
// command does. Each scan's command finds the reply to the one before in its own window, knows it
// by the echo of a command still owed its reply, and drops it: no command takes another's reply,
// and the remote shows one steady state.
TEST_F(RemoteDeviceTest, ARemoteAnsweringOnlyTheCommandBeforeShowsOneSteadyState)
{
    ASSERT_TRUE(sim.start({"--slaves", "1", "--answer-on-next"}));
    platform::LogCaptureSink::Scope log;
    auto remote = sim.makeRemote();
    StatusHistory history{*remote, {}};
    auto watch = [&] { return history.watch(); };
    for (size_t scan = 1; scan <= 4; ++scan) {
        remote->initialize();
        ASSERT_TRUE(RemoteSim::waitFor(
            [&] { return watch() || (log->count("COM <<< minfo NOT RESPONDING!") == scan && remote->cmdQueue->isSettled()); }));
    }
    history.watch();
    history.expectSteadyAfter("turned off");
    EXPECT_FALSE(remote->initialized.load());
    EXPECT_EQ(log->count("Dropped the late answer to \"minfo\" before \"minfo\""), 3u) << log->text();
    EXPECT_EQ(sim.commands(), std::vector<std::string>(4, "minfo"));
}

// A remote that answers "Error 1" to everything gives no information: it is shown as not
// responding, not as initialising for ever.
TEST_F(RemoteDeviceTest, RemoteAnsweringError1ToEverythingIsNotResponding)
{
    ASSERT_TRUE(sim.start({"--prompt", "*=CMD>Error 1"}));
    platform::LogCaptureSink::Scope log;
    auto remote = sim.makeRemote();
    EXPECT_EQ(remote->getStatusLine(), "initializing...");
    remote->initialize();
    ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->getStatusLine() == "turned off"; }));
    EXPECT_TRUE(log->contains("COM <<< minfo gave no information: Error 1"));
    EXPECT_FALSE(remote->initialized.load());
    EXPECT_EQ(sim.commands(), (std::vector<std::string>{"minfo"}));
}
