/*
 * Drives the factory settings of a ZO2 device against a simulated one and compares the exact
 * commands sent, the parameters kept and the log texts shown. A fixture starts the simulator,
 * builds a device on its port and takes the settings object from that device. Loading and applying
 * report their end through a callback, so the tests wait for it before they read results, while a
 * date write has no callback and is awaited by its effects. Applying changes ends with a full
 * reload, and that reload decides the verdict.
 */
#include "comm/UsbFactorySettings.h"

#include <gtest/gtest.h>

#include <atomic>

#include "UsbSimSupport.h"
#include "comm/Zo2Device.h"
#include "core/ConfigMessageQueue.h"

using namespace gm;
using lwtest::UsbSim;
using lwtest::waitFor;

namespace {

// When the simulator did not start, device and settings stay null, so the tests assert started
// before they touch them. Members are destroyed in reverse order, which lets go of settings and
// device before the simulator they talk to.
struct SettingsFixture {
    explicit SettingsFixture(std::vector<std::string> args) : sim(lwtest::zo2SimProgram())
    {
        started = sim.start(args);
        if (started) {
            device = std::make_shared<Zo2Device>(sim.port, "HW:ZO2;PID:F001;DT:2021020512", sim.firmwareConfig);
            settings = device->getFactorySettings();
        }
    }

    std::vector<std::string> messages()
    {
        std::vector<std::string> texts;
        for (const ConfigMessageQueue::Message& m : settings->messageQueue->copyMessages())
            texts.push_back(m.text);
        return texts;
    }

    // Runs an operation whose callback ends it; false when the callback never came.
    bool runToCallback(const std::function<void(std::function<void()>)>& operation)
    {
        // The callback holds its own reference to the flag, so one that comes after the wait gave
        // up still writes to living memory.
        auto done = std::make_shared<std::atomic<bool>>(false);
        operation([done] { *done = true; });
        return waitFor([&] { return done->load(); });
    }

    UsbSim sim;
    bool started = false;
    std::shared_ptr<Zo2Device> device;
    std::shared_ptr<UsbFactorySettings> settings;
};

} // namespace

TEST(UsbFactorySettings, LoadsRunTimeDateAndEveryParameter)
{
    SettingsFixture f({});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    ASSERT_TRUE(f.runToCallback([&](std::function<void()> done) { f.settings->loadConfiguration(done); }));
    EXPECT_EQ(f.sim.commands(), (std::vector<std::string>{"trt", "trp", "clf", "cp"}));
    EXPECT_TRUE(f.settings->paramsLoaded.load());
    EXPECT_EQ(f.settings->getParam("ab-pos", true), "1");
    // The bytes 46 30 30 31 are the ASCII codes of F001, the PID in the identity the device was
    // built with.
    EXPECT_EQ(f.settings->getParam("pid", false), "0x46303031");
    EXPECT_EQ(f.settings->getProductDateText(), "Product date:    5.3.2024");
    EXPECT_EQ(f.messages(), (std::vector<std::string>{"Product date: 5.3.2024", "Loading configuration from device",
                                                     "Configuration loaded"}));
}

TEST(UsbFactorySettings, ReadsOneParameterOnlyFromAConfiguredDevice)
{
    SettingsFixture f({"--clf-partial", "--param", "buf-sz=4096"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.settings->loadParamList();
    EXPECT_TRUE(f.settings->configLoadedInDevice);
    f.settings->loadParam("buf-sz");
    f.settings->loadParam("nothing");
    EXPECT_EQ(f.settings->getParam("buf-sz", false), "4096");
    EXPECT_FALSE(f.settings->hasParam("nothing"));
    EXPECT_EQ(f.sim.commands(), (std::vector<std::string>{"clf", "cld", "cr buf-sz", "cr nothing"}));

    // Neither clf nor cld finds a configuration here, so loadParam returns without sending its cr
    // question.
    SettingsFixture none({"--no-config"});
    ASSERT_TRUE(none.started) << none.sim.sim.error();
    none.settings->loadParamList();
    none.settings->loadParam("buf-sz");
    EXPECT_FALSE(none.settings->configLoadedInDevice);
    EXPECT_EQ(none.sim.commands(), (std::vector<std::string>{"clf", "cld"}));
}

TEST(UsbFactorySettings, AppliesChangesInPlaceAndVerifiesThemByReloading)
{
    struct Case {
        std::vector<std::string> args;
        const char* verdict;
    };
    const Case cases[] = {
        {{}, "Config is correctly uploaded"},
        // The device keeps the old value of one parameter.
        {{"--drop-write", "brcfg"}, "Error, upload failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verdict);
        SettingsFixture f(c.args);
        ASSERT_TRUE(f.started) << f.sim.sim.error();
        ASSERT_TRUE(f.runToCallback([&](std::function<void()> done) { f.settings->loadConfiguration(done); }));
        f.settings->setParam("ab-pos", "2");
        f.settings->setParam("brcfg", "3");
        const size_t before = f.sim.commands().size();
        ASSERT_TRUE(f.runToCallback([&](std::function<void()> done) { f.settings->applyChanges(done); }));
        const std::vector<std::string> commands = f.sim.commands();
        // The commands of the initial load are skipped. What remains is one cw per changed
        // parameter, csf and cu, then the four questions of a full load.
        EXPECT_EQ(std::vector<std::string>(commands.begin() + long(before), commands.end()),
                  (std::vector<std::string>{"cw ab-pos=2", "cw brcfg=3", "csf", "cu", "trt", "trp", "clf", "cp"}));
        std::vector<std::string> messages = f.messages();
        // The progress line counted up in place of itself.
        const std::vector<std::string> tail(messages.end() - 5, messages.end());
        EXPECT_EQ(tail, (std::vector<std::string>{"Applying 100 %", "Product date: 5.3.2024",
                                                  "Loading configuration from device", "Configuration loaded",
                                                  c.verdict}));
        EXPECT_TRUE(f.settings->appliedParams.empty());
    }
}

TEST(UsbFactorySettings, AppliesNothingWithoutChanges)
{
    SettingsFixture f({});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    ASSERT_TRUE(f.runToCallback([&](std::function<void()> done) { f.settings->loadConfiguration(done); }));
    const size_t before = f.sim.commands().size();
    // No callback comes when there is nothing to apply, so runToCallback would just run into its
    // time limit here.
    bool called = false;
    f.settings->applyChanges([&] { called = true; });
    EXPECT_EQ(f.messages().back(), "No changes to apply");
    EXPECT_FALSE(called);
    EXPECT_EQ(f.sim.commands().size(), before);
}

TEST(UsbFactorySettings, WritesTheProductDateWithItsCheckWordAndReadsItBack)
{
    SettingsFixture f({});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.settings->writeProductDate(2025, 11, 30);
    ASSERT_TRUE(f.sim.waitForCommand("trt"));
    ASSERT_TRUE(waitFor([&] { return f.settings->getProductDateText() == "Product date:    30.11.2025"; }));
    // The year less 2000, the month and the day take one byte each: 25, 11 and 30 are 19, 0b and
    // 1e in hexadecimal, followed by 00. The second word is the bitwise complement of the first,
    // so 19 becomes e6 and 0b becomes f4.
    EXPECT_EQ(f.sim.commands(), (std::vector<std::string>{"tst", "tsp 0x190b1e00 0xe6f4e1ff", "trp", "trt"}));
}
