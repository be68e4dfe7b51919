// The model against the simulated devices: a ZO2 device on USB and a slave behind a remote,
// both keeping the newer parameter set. The test drives frames as the dialog does: take the
// rebuild request, rebuild, update.
#include "config/ConfigParamControl.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ConfigTestSupport.h"
#include "comm/RemoteFactorySettings.h"
#include "comm/RemoteSimSupport.h"
#include "comm/SlaveDevice.h"
#include "comm/SlaveList.h"
#include "comm/UsbFactorySettings.h"
#include "comm/Zo2Device.h"
#include "usb/UsbSimSupport.h"

using gm::ConfigMessageQueue;
using gm::ConfigParamControl;
using lwtest::messageTexts;
using lwtest::waitFor;
using Commands = std::vector<std::string>;

namespace {

struct Frames {
    explicit Frames(std::shared_ptr<ConfigParamControl> model) : model(std::move(model)) {}
    void frame()
    {
        if (model->takeRebuildRequest()) {
            model->reload();
            ++rebuilds;
        }
        model->update();
    }
    // Frames until the next rebuild; false when none comes.
    bool untilRebuild()
    {
        const int before = rebuilds;
        return waitFor([&] {
            frame();
            return rebuilds > before;
        });
    }
    std::shared_ptr<ConfigParamControl> model;
    int rebuilds = 0;
};

Commands after(const Commands& all, size_t from)
{
    return Commands(all.begin() + long(std::min(from, all.size())), all.end());
}

struct UsbDevice {
    explicit UsbDevice(std::vector<std::string> args) : sim(lwtest::zo2SimProgram())
    {
        args.insert(args.begin(), {"--param-set", "newer"});
        started = sim.start(args);
        if (started) {
            device = std::make_shared<gm::Zo2Device>(sim.port, "HW:ZO2;PID:F001;DT:2021020512", sim.firmwareConfig);
            settings = device->getFactorySettings();
        }
    }
    lwtest::UsbSim sim;
    bool started = false;
    std::shared_ptr<gm::Zo2Device> device;
    std::shared_ptr<gm::UsbFactorySettings> settings;
};

} // namespace

TEST(ConfigDevice, EditsOnAZo2DeviceAreWrittenAsExactlyTheChangedLines)
{
    struct Case {
        std::vector<std::string> args;
        const char* verdict;
        int kind;
        const char* keptName;
    };
    const Case cases[] = {
        {{}, "Config is correctly uploaded", ConfigMessageQueue::success, "Staff"},
        // The device answers the write but keeps its old name.
        {{"--drop-write", "ustr"}, "Error, upload failed", ConfigMessageQueue::error, "prop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verdict);
        UsbDevice d(c.args);
        ASSERT_TRUE(d.started) << d.sim.sim.error();
        auto model = std::make_shared<ConfigParamControl>(d.settings);
        Frames frames(model);
        model->loadFromDevice();
        ASSERT_TRUE(frames.untilRebuild());
        EXPECT_EQ(d.sim.commands(), (Commands{"trt", "trp", "clf", "cp"}));
        ASSERT_EQ(model->outputs.size(), 1u);
        ASSERT_EQ(model->outputs[0]->segments.size(), 1u);
        EXPECT_EQ(model->outputs[0]->segments[0]->end, 119);
        EXPECT_EQ(model->deviceName, "prop");
        EXPECT_EQ(model->brightness, 100);

        model->deviceName = "Staff";
        model->brightness = 50;
        model->outputs[0]->segments[0]->end = 59;
        frames.frame();
        frames.frame();
        const size_t before = d.sim.commands().size();
        EXPECT_EQ(before, 4u) << "nothing is sent before applying";
        model->applyChanges();
        ASSERT_TRUE(frames.untilRebuild());
        // The fields are read as soon as the device's values are stored; the verdict follows.
        ASSERT_TRUE(waitFor([&] { return messageTexts(*d.settings->messageQueue).back() == c.verdict; }));
        EXPECT_EQ(after(d.sim.commands(), before),
                  (Commands{"cw ab-pos=0x0000001E", "cw brcfg=0x00001C38", "cw buf-sz=60", "cw ls0-cfg=0x00000238",
                            "cw ls0-sz=60", "cw ls0-vmn.0=60", "cw ls0-vmt.0=59", "cw ustr=Staff", "csf", "cu", "trt",
                            "trp", "clf", "cp"}));
        const auto messages = d.settings->messageQueue->copyMessages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back().text, c.verdict);
        EXPECT_EQ(messages.back().kind, c.kind);
        // What the verifying load read back from the device.
        EXPECT_EQ(d.settings->getParam("ustr", false), c.keptName);
        EXPECT_EQ(d.settings->getParam("ls0-vmt.0", false), "59");
        EXPECT_EQ(model->bufferSize, 60);
    }
}

namespace {

bool oneSlaveLoaded(gm::RemoteDevice& remote)
{
    const auto slaves = remote.slaveList->getSlaves(false);
    return slaves.size() == 1 && slaves[0]->mBanksLoaded && remote.cmdQueue->isEmpty();
}

class ConfigSlaveTest : public ::testing::Test {
protected:
    void SetUp() override { gm::currentConfigPath.clear(); }
    void TearDown() override
    {
        gm::currentConfigPath.clear();
        gm::lastConfigPath.clear();
    }

    void connect(std::vector<std::string> args)
    {
        args.insert(args.end(), {"--group", "--slaves", "1", "--slave-params", "newer"});
        ASSERT_TRUE(sim.start(args)) << sim.sim.error();
        remote = sim.makeRemote();
        remote->initialize();
        ASSERT_TRUE(lwtest::RemoteSim::waitFor([&] { return oneSlaveLoaded(*remote); }));
        settings = remote->slaveList->getSlaves(false)[0]->mFactorySettings;
    }

    // Once the settings hold their parameters, a marker queued behind the load's last reply
    // reaches the simulator only after that reply's callbacks have run.
    bool untilLoadCallbacksRan()
    {
        if (!waitFor([&] { return settings->paramsLoaded.load() && remote->cmdQueue->isEmpty(); }))
            return false;
        remote->cmdQueue->addCommand("gping 0");
        return waitFor([&] {
            const Commands all = sim.commands();
            return std::find(all.begin(), all.end(), "gping 0") != all.end();
        });
    }

    lwtest::TempDir dir;
    lwtest::RemoteSim sim{dir.path()};
    std::unique_ptr<gm::RemoteDevice> remote;
    std::shared_ptr<gm::RemoteFactorySettings> settings;
};

} // namespace

TEST_F(ConfigSlaveTest, EditsOnASlaveAreWrittenThroughTheRemote)
{
    struct Case {
        std::vector<std::string> args;
        const char* verdict;
        const char* keptName;
    };
    const Case cases[] = {
        {{}, "Config is correctly uploaded", "Staff"},
        {{"--slave-drop-write", "ustr"}, "Error, upload failed", "User 5A01C3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verdict);
        TearDown();
        sim.sim.stop();
        remote.reset();
        connect(c.args);
        auto model = std::make_shared<ConfigParamControl>(settings);
        Frames frames(model);
        model->loadFromDevice();
        ASSERT_TRUE(frames.untilRebuild());
        ASSERT_EQ(model->outputs.size(), 1u);
        EXPECT_EQ(model->deviceName, "User 5A01C3");

        model->deviceName = "Staff";
        frames.frame();
        const size_t before = sim.commands().size();
        const int rebuildsBefore = frames.rebuilds;
        model->applyChanges();
        // A slave that did not keep a value is written again a few times before the verdict;
        // the settings' callback follows the verdict.
        ASSERT_TRUE(waitFor([&] {
            frames.frame();
            return messageTexts(*settings->messageQueue).back() == c.verdict && frames.rebuilds > rebuildsBefore;
        }));
        const Commands sent = after(sim.commands(), before);
        ASSERT_GE(sent.size(), 3u);
        EXPECT_EQ(Commands(sent.begin(), sent.begin() + 3), (Commands{"dcmd 1,cw ustr=Staff", "dcmd 1,csf", "dcmd 1,cu"}));
        EXPECT_EQ(settings->getParam("ustr", false), c.keptName);
    }
}

// A frame reads a load's parameters as soon as they are stored; the load's callback comes after
// on the remote's thread and must not read them again over an edit made in between.
TEST_F(ConfigSlaveTest, ALoadsLateCallbackKeepsAnEditMadeAfterTheFieldsWereRead)
{
    connect({});
    auto model = std::make_shared<ConfigParamControl>(settings);
    settings->clearParams();
    model->loadFromDevice();
    ASSERT_TRUE(untilLoadCallbacksRan());
    // The frame that saw the new set before the callback reached the main thread.
    model->reload();
    ASSERT_EQ(model->deviceName, "User 5A01C3");

    model->deviceName = "Staff";
    Frames frames(model);
    frames.frame();
    EXPECT_EQ(frames.rebuilds, 0);
    EXPECT_EQ(model->deviceName, "Staff");
    EXPECT_EQ(settings->getUserString(true), "Staff");
}

TEST_F(ConfigSlaveTest, FileValuesFromTheRemotesThreadAreAppliedOnTheMainThread)
{
    connect({});
    const auto path = dir / "show.fcfg";
    lwtest::writeFile(path, "ustr:Ab\nbuf-sz:64\n");
    auto model = std::make_shared<ConfigParamControl>(settings);
    settings->clearParams();
    model->loadConfigFile(path);
    ASSERT_TRUE(untilLoadCallbacksRan());
    // The load is over and its callback has run on the remote's thread: the file waits for
    // the main thread.
    EXPECT_EQ(settings->getUserString(true), "User 5A01C3");
    Commands texts = messageTexts(*settings->messageQueue);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "fcfg file loaded"), 0);

    EXPECT_TRUE(model->takeRebuildRequest());
    texts = messageTexts(*settings->messageQueue);
    EXPECT_EQ(texts.back(), "fcfg file loaded");
    EXPECT_EQ(settings->getChanges(), (gm::ZoFactorySettings::ParamMap{{"buf-sz", "64"}, {"ustr", "Ab"}}));
}

TEST_F(ConfigSlaveTest, AnAnswerAfterTheDialogClosedChangesNothing)
{
    connect({});
    const auto path = dir / "show.fcfg";
    lwtest::writeFile(path, "ustr:Ab\n");
    auto model = std::make_shared<ConfigParamControl>(settings);
    settings->clearParams();
    // The load that will apply the file is under way when the dialog closes.
    model->loadConfigFile(path);
    const size_t messagesAtClose = settings->messageQueue->size();
    std::weak_ptr<ConfigParamControl> gone = model;
    model.reset();
    EXPECT_TRUE(gone.expired());

    ASSERT_TRUE(untilLoadCallbacksRan());
    EXPECT_TRUE(settings->getChanges().empty());
    Commands texts = messageTexts(*settings->messageQueue);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "fcfg file loaded"), 0);
    EXPECT_GT(texts.size(), messagesAtClose) << "the settings' own load went on";
}

TEST_F(ConfigSlaveTest, ASlaveWithTheOlderSetShowsItsListingAndTakesNoEdits)
{
    sim.sim.stop();
    ASSERT_TRUE(sim.start({"--group", "--slaves", "1", "--slave-params", "older"})) << sim.sim.error();
    remote = sim.makeRemote();
    remote->initialize();
    ASSERT_TRUE(lwtest::RemoteSim::waitFor([&] { return oneSlaveLoaded(*remote); }));
    settings = remote->slaveList->getSlaves(false)[0]->mFactorySettings;

    auto model = std::make_shared<ConfigParamControl>(settings);
    Frames frames(model);
    model->loadFromDevice();
    ASSERT_TRUE(frames.untilRebuild());
    EXPECT_FALSE(settings->hasRequiredParams());
    model->deviceName = "Staff";
    frames.frame();
    EXPECT_TRUE(settings->getChanges().empty());
    EXPECT_EQ(model->listingText.rfind("Stored params: 12\nChanged params: 0\n\nbrcfg:0x00007FFF\n", 0), 0u)
        << model->listingText;
}
