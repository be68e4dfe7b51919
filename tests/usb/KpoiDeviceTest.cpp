#include "comm/KpoiDevice.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "UsbSimSupport.h"
#include "comm/DeviceText.h"
#include "core/Globals.h"
#include "model/DeviceConfig.h"
#include "model/DeviceHardware.h"
#include "platform/LogCaptureSink.h"
#include "support/KpoiNames.h"

using namespace gm;
using lwtest::UsbSim;
using lwtest::waitFor;

namespace {

struct KpoiFixture {
    explicit KpoiFixture(std::vector<std::string> args, const std::string& id = "KPOI5_160_v0.44_A")
        : sim(lwtest::kpoiSimProgram()), id(id)
    {
        args.insert(args.end(), {"--id", id});
        started = sim.start(args);
        if (started)
            device = std::make_shared<KpoiDevice>(sim.port, id + "\r\n", sim.firmwareConfig);
    }

    // Every worker ends by clearing the busy flag; call once the worker is known to run.
    bool waitIdle() { return waitFor([&] { return !sim.port->mBusy.load() && !device->uploading.load(); }); }
    // An accepted upload holds the progress at 0 or more until its worker ends.
    bool waitUpload()
    {
        return waitFor([&] { return device->uploadProgress.load() == -1 && !sim.port->mBusy.load(); });
    }

    // The device has answered everything it was asked: it answers in order, so once the
    // answer to an identity question asked now is in, nothing earlier is still on its way.
    // Everything it said is dropped. A loaded machine may run the simulator after the
    // application's reply windows; its late answers would otherwise be read as the answers
    // to the next step's questions.
    bool settle()
    {
        auto lock = sim.port->lockExchange();
        if (sim.port->write(probe) != probe.size())
            return false;
        const std::string answer = id + "\r\n";
        std::string heard;
        return waitFor([&] {
            while (sim.port->available() > 0)
                heard += sim.port->read();
            return heard.size() >= answer.size() &&
                   heard.compare(heard.size() - answer.size(), answer.size(), answer) == 0;
        });
    }

    // Runs read on a settled device until shows() holds: a read whose answer came after its
    // window finds too little. asked gets the commands of the last read, taken once the
    // device has read them all.
    bool readUntil(const std::function<void()>& read, const std::function<bool()>& shows,
                   std::vector<std::string>* asked = nullptr)
    {
        return waitFor([&] {
            if (!settle())
                return false;
            const size_t from = sim.commands().size();
            read();
            if (!settle())
                return false;
            const std::vector<std::string> all = sim.commands();
            if (asked)
                *asked = std::vector<std::string>(all.begin() + long(from), all.end() - 1);
            return shows();
        });
    }

    const std::string probe = "v\n";
    UsbSim sim;
    std::string id;
    bool started = false;
    std::shared_ptr<KpoiDevice> device;
};

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

size_t indexOf(const std::vector<std::string>& lines, const std::string& line, size_t from = 0)
{
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i] == line)
            return i;
    return lines.size();
}

} // namespace

TEST(KpoiIdentity, ReadsGenerationLedsFirmwareAndModelFromTheAnswer)
{
    struct Case {
        const char* reply;
        int generation, leds;
        float firmware;
        int model;
    };
    const Case cases[] = {
        {"KPOI5_160_v0.44_A\r\n", 5, 160, 0.44f, 502},
        {"KPOI5 160 v0.44 A\r\n", 5, 160, 0.44f, 502},
        {"KPOI5_80_v0.10_A", 5, 80, 0.10f, 501},
        {"KPOI5_240_v0.10_A", 5, 240, 0.10f, 503},
        {"KPOI4_72_v0.44_B", 4, 72, 0.44f, 72},
        {"KPOI4_136_v0.44_B", 4, 136, 0.44f, 136},
        {"KPOI4_200_v0.44_B", 4, 200, 0.44f, 200},
        {"KPOI3_48_v0.20_C", 3, 48, 0.20f, 48},
        {"KPOI3_80_v0.20_C", 3, 80, 0.20f, 80},
        // A combination the catalogue does not have.
        {"KPOI4_80_v0.44_B", 4, 80, 0.44f, -1},
        // A fifth piece: only the generation is read.
        {"KPOI5_160_v0.44_A\r\nKPOI5\r\n", 5, -1, 0.0f, -1},
        // The fifth character is not a digit.
        {"KPOIX_160_v0.44_A", -1, 160, 0.44f, -1},
        // A third piece of one character leaves nothing to read.
        {"KPOI5_160_v_A", 5, 160, 0.0f, 502},
        {"KPOI", -1, -1, 0.0f, -1},
        {"HW:ZO2;PID:F001", -1, -1, 0.0f, -1},
        {"", -1, -1, 0.0f, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        KpoiDevice device(nullptr, c.reply, nullptr);
        EXPECT_EQ(device.getGeneration(), c.generation);
        EXPECT_EQ(device.getLedCount(), c.leds);
        EXPECT_FLOAT_EQ(device.getFirmwareVersion(), c.firmware);
        EXPECT_EQ(device.getModelCode(), c.model);
    }
}

// The line discovery builds a device from: the first whole identity of an answer, which can
// hold the late answers to earlier tries or end within a line.
TEST(KpoiIdentity, TheWholeIdentityLineOfAnAnswer)
{
    const std::pair<const char*, const char*> cases[] = {
        {"KPOI5_160_v0.44_A\r\n", "KPOI5_160_v0.44_A\r\n"},
        {"KPOI5_160_v0.44_A\r\nKPOI5_160_v0.44_A\r\nKPOI5_160_v0.44_A\r\n", "KPOI5_160_v0.44_A\r\n"},
        // A line cut short, then a whole one.
        {"KPOI5_160\r\nKPOI5_160_v0.44_A\r\n", "KPOI5_160_v0.44_A\r\n"},
        {"60_v0.44_A\r\nKPOI4 72 v0.44 B\n", "KPOI4 72 v0.44 B\n"},
        // No line end yet, five pieces, another device's answer, nothing.
        {"KPOI5_160_v0.44_A", ""},
        {"KPOI5_160_v0.44_A_B\r\n", ""},
        {"HW:ZO2;PID:F001\r\n", ""},
        {"", ""},
    };
    for (const auto& [answer, line] : cases) {
        SCOPED_TRACE(answer);
        EXPECT_EQ(KpoiDevice::wholeIdentityLine(answer), line);
    }
}

TEST(KpoiIdentity, NamesAnUnnamedDeviceAfterItsModel)
{
    KpoiDevice known(nullptr, "KPOI5_160_v0.44_A", nullptr);
    EXPECT_EQ(known.getName(), DeviceConfig::getTypeName(502));
    EXPECT_FALSE(known.getName().empty());
    KpoiDevice unknown(nullptr, "KPOI4_80_v0.44_A", nullptr);
    EXPECT_EQ(unknown.getName(), "not init");
}

TEST(KpoiIdentity, IsOutdatedWhenTheLibraryHoldsNewerFirmwareOfItsGeneration)
{
    auto library = std::make_shared<FirmwareConfig>();
    library->kpoiFirmware = 0.45f;
    library->kpoi5Firmware = 0.30f;
    struct Case {
        const char* reply;
        bool outdated;
    };
    const Case cases[] = {
        {"KPOI4_72_v0.40_A", true},
        {"KPOI4_72_v0.45_A", false},
        {"KPOI4_72_v_A", false}, // firmware not parsed
        {"KPOI5_160_v0.20_A", true},
        {"KPOI5_160_v0.44_A", false},
        {"KPOI3_48_v0.01_A", false}, // generation 3 has no library version
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        KpoiDevice device(nullptr, c.reply, library);
        EXPECT_EQ(device.isFirmwareOutdated(), c.outdated);
    }
}

TEST(KpoiDevice, LoadsBanksMemoryAndNameWhenInitialized)
{
    KpoiFixture f({"--name", "Left poi", "--memory", "4096", "--bank", "1,Fire show,128", "--bank", "3,Water,64"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    const std::vector<std::string> inOrder = {"d", "n", "i"};
    std::vector<std::string> asked;
    EXPECT_TRUE(f.readUntil([&] { f.device->initialize(); },
                            [&] {
                                const std::vector<KpoiBank> banks = f.device->getBanks();
                                return asked == inOrder && f.device->getName() == "Left poi" &&
                                       f.device->getTotalMemory() == 4096 && banks[0].name == "Fire show" &&
                                       banks[2].name == "Water";
                            },
                            &asked));
    EXPECT_TRUE(f.device->isInitialized());
    EXPECT_EQ(f.device->getName(), "Left poi");
    EXPECT_EQ(f.device->getTotalMemory(), 4096);
    const std::vector<KpoiBank> banks = f.device->getBanks();
    EXPECT_EQ(banks[0].name, "Fire show");
    EXPECT_EQ(banks[0].used, 128);
    EXPECT_EQ(banks[1].name, "");
    EXPECT_EQ(banks[2].name, "Water");
    EXPECT_EQ(banks[2].used, 64);
    EXPECT_EQ(asked, inOrder);
}

TEST(KpoiDevice, UploadsTheCachedScriptToTheBankAndConfirmsIt)
{
    KpoiFixture f({"--name", "Left poi"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->initialize();
    ASSERT_TRUE(f.settle());
    lwtest::takeStatusMessages();
    // Three pieces: 1024, 1024 and the rest.
    const std::string script = lwtest::makeScript(2500);
    auto show = lwtest::makeShow(DeviceHardware::HW_KPOI, script);
    f.device->uploadSequence(0, "Fire show", show);
    EXPECT_EQ(f.device->uploadProgress.load(), 0);
    ASSERT_TRUE(f.waitUpload());
    EXPECT_EQ(f.device->uploadProgress.load(), -1);
    EXPECT_EQ(f.sim.stored("bank1.txt"), script);
    EXPECT_EQ(f.device->getBankName(0), "Fire show");
    EXPECT_EQ(f.device->getMessage(), "");

    ASSERT_TRUE(f.settle());
    const std::string received = f.sim.received();
    const std::string header = "w1,Fire show\n";
    const size_t at = received.find(header);
    ASSERT_NE(at, std::string::npos);
    // The script follows the header unchanged, then the bank and memory queries (the memory
    // asked again while its answer is late), then the test's own question.
    EXPECT_EQ(received.substr(at + header.size(), script.size()), script);
    const std::string queries = received.substr(at + header.size() + script.size());
    std::string expected = "d\nn\n";
    while (expected.size() + f.probe.size() < queries.size())
        expected += "n\n";
    EXPECT_EQ(queries, expected + f.probe);

    const std::vector<std::string> messages = lwtest::takeStatusMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Upload finished ", 0), 0u) << messages[0];
    EXPECT_EQ(messages[0].substr(messages[0].size() - 4), " sec");
}

TEST(KpoiDevice, TakesNoFieldSeparatorOrControlCharacterIntoTheHeader)
{
    KpoiFixture f({});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->initialize();
    ASSERT_TRUE(f.settle());
    auto show = lwtest::makeShow(DeviceHardware::HW_KPOI, lwtest::makeScript(200));
    f.device->uploadSequence(1, "Fire,\r\nshow", show);
    ASSERT_TRUE(f.waitUpload());
    EXPECT_TRUE(f.sim.waitForCommand("w2,Fire show")) << f.sim.notes();
    // The name the device lists, read again if its list came after the reply window.
    EXPECT_TRUE(f.readUntil([&] { f.device->loadBanks(); }, [&] { return f.device->getBankName(1) == "Fire show"; }));
    EXPECT_EQ(f.device->getBankName(1), "Fire show") << f.sim.notes();

    f.device->uploadSequence(2, "\t", show);
    ASSERT_TRUE(f.waitUpload());
    EXPECT_TRUE(f.sim.waitForCommand("w3,no_name")) << f.sim.notes();
}

TEST(KpoiDevice, ChecksSpaceInKiBCreditingTheTargetBank)
{
    KpoiFixture f({"--memory", "4096", "--bank", "1,Old,128"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    ASSERT_TRUE(f.readUntil([&] { f.device->initialize(); },
                            [&] { return f.device->getTotalMemory() == 4096 && f.device->getBanks()[0].used == 128; }));
    struct Case {
        int size, bank;
        bool fits;
    };
    const Case cases[] = {
        {4096, 0, true},  // the show in bank 1 is replaced
        {4000, 1, false}, // 3968 free beside it
        {3968, 1, true},
        {0, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " in bank " + std::to_string(c.bank));
        EXPECT_EQ(f.device->isSpaceAvailable(c.size, c.bank), c.fits);
    }
}

TEST(KpoiDevice, RefusesATooLargeShowWithTheBankInTheMessage)
{
    // 1 KiB of memory; a script of 300 KiB needs more pages than that.
    KpoiFixture f({"--memory", "1"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    ASSERT_TRUE(f.readUntil([&] { f.device->initialize(); }, [&] { return f.device->getTotalMemory() == 1; }));
    f.device->waiting = true;
    auto show = lwtest::makeShow(DeviceHardware::HW_KPOI, lwtest::makeScript(300 * 1024));
    f.device->uploadSequence(2, "Big", show);
    EXPECT_EQ(f.device->getMessage(), "Sequence is too large for upload to Bank 3");
    EXPECT_FALSE(f.device->waiting.load());
    EXPECT_EQ(f.device->uploadProgress.load(), -1);
    EXPECT_FALSE(contains(f.sim.commands(), "w3,Big"));
}

TEST(KpoiDevice, AcceptsAnyShowWhenTheMemoryIsUnknown)
{
    // Generation 4 below firmware 0.36 never reports its memory.
    KpoiFixture f({}, "KPOI4_72_v0.35_A");
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    platform::LogCaptureSink::Scope log;
    f.device->initialize();
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.device->getTotalMemory(), -1);
    EXPECT_FALSE(contains(f.sim.commands(), "n"));
    EXPECT_TRUE(f.device->isSpaceAvailable(1 << 30, 0));
    EXPECT_TRUE(log->contains("Memory info not found"));
}

TEST(KpoiDevice, EndsEveryFailedUploadIdleWithItsReasonAndThenUploadsAgain)
{
    struct Case {
        std::vector<std::string> args;
        const char* reason;
        // What the simulator notes once it is idle again, when it is not idle at the report.
        const char* settled;
        // What the device says once it settled after an upload it may still have been taking.
        const char* after;
        // The reason ends with the seconds waited, at least these many.
        int waitedAtLeast;
    };
    // A device that refuses is told apart from one that says nothing.
    const Case cases[] = {
        {{"--refuse-header"}, "header refused", nullptr, nullptr, 0},
        // Its "OK" comes after the application stopped waiting: nothing may follow it, or the
        // device would store it as the show.
        {{"--late-header", "4000"}, "the header got no answer within 3 s", "no payload came",
         "Upload to Bank 1 did not finish: upload again", 0},
        // Silent after the show: its confirmation and its bank list are awaited for a while.
        {{"--no-final-ok"}, "the show got no answer within ", nullptr, nullptr, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason + (" " + c.args[0]));
        KpoiFixture f(c.args);
        ASSERT_TRUE(f.started) << f.sim.sim.error();
        f.device->initialize();
        ASSERT_TRUE(f.settle());
        lwtest::takeStatusMessages();
        const std::string script = lwtest::makeScript(1500);
        auto show = lwtest::makeShow(DeviceHardware::HW_KPOI, script);
        f.device->uploadSequence(0, "Fire show", show);
        ASSERT_TRUE(f.waitUpload());
        // A wait past the confirmation's own, as long as the device kept silent, is told as it was.
        std::string expected = std::string("Upload to Bank 1 failed: ") + c.reason;
        const std::string message = f.device->getMessage();
        if (c.waitedAtLeast > 0 && message.rfind(expected, 0) == 0) {
            EXPECT_GE(std::atoi(message.c_str() + expected.size()), c.waitedAtLeast) << message;
            EXPECT_EQ(message.substr(message.size() - 2), " s");
            expected = message;
        }
        std::vector<std::string> told{expected};
        if (c.after)
            told.push_back(c.after);
        EXPECT_EQ(message, told.back());
        EXPECT_EQ(lwtest::takeStatusMessages(), told);
        EXPECT_EQ(f.device->uploadProgress.load(), -1);
        EXPECT_FALSE(f.sim.port->mBusy.load());
        if (c.settled) {
            ASSERT_TRUE(waitFor([&] { return f.sim.notes().find(c.settled) != std::string::npos; })) << f.sim.notes();
            // After the header only the bank list and memory questions, once it dropped the header.
            const std::string received = f.sim.received();
            const std::string header = "w1,Fire show\n";
            std::string after = received.substr(received.rfind(header) + header.size());
            for (const std::string question : {"d\n", "n\n"})
                for (size_t at; (at = after.find(question)) != std::string::npos;)
                    after.erase(at, question.size());
            EXPECT_EQ(after, "");
            EXPECT_EQ(f.sim.stored("bank1.txt"), "");
        }

        // Again to a device that answered all it was asked, the late header among it.
        ASSERT_TRUE(f.settle());
        f.device->uploadSequence(0, "Fire show", show);
        ASSERT_TRUE(f.waitUpload());
        EXPECT_EQ(f.device->getMessage(), "");
        EXPECT_EQ(f.sim.stored("bank1.txt"), script) << f.sim.notes();
        const std::vector<std::string> messages = lwtest::takeStatusMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind("Upload finished ", 0), 0u) << messages[0];
    }
}

// An upload whose header got no answer in time leaves a device that may answer late and then
// take whatever comes next for the show. Until it has answered and dropped that header, nothing
// goes out to it: the identify blink, play, stop and erase asked meanwhile are not sent, the
// user is told to upload again, and the next upload stores the show whole.
TEST(KpoiDevice, HoldsEverythingElseWhileACutUploadMayStillBecomeTheShow)
{
    KpoiFixture f({"--late-header", "3500"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->initialize();
    ASSERT_TRUE(f.settle());
    lwtest::takeStatusMessages();
    const std::string script = lwtest::makeScript(1500);
    auto show = lwtest::makeShow(DeviceHardware::HW_KPOI, script);
    f.device->uploadSequence(0, "Fire show", show);
    ASSERT_TRUE(waitFor([&] { return f.device->getMessage() == "Upload to Bank 1 failed: the header got no answer within 3 s"; }));
    f.device->identify();
    f.device->playShow();
    f.device->stopShow();
    f.device->eraseBank(1);
    ASSERT_TRUE(f.waitUpload());
    EXPECT_EQ(f.device->getMessage(), "Upload to Bank 1 did not finish: upload again");
    EXPECT_NE(f.sim.notes().find("no payload came"), std::string::npos) << f.sim.notes();
    EXPECT_EQ(f.sim.stored("bank1.txt"), "");
    // After the header only the bank list and memory questions went out, once the device had
    // dropped the header.
    const std::vector<std::string> commands = f.sim.commands();
    const auto header = std::find(commands.begin(), commands.end(), "w1,Fire show");
    ASSERT_NE(header, commands.end());
    for (auto it = header + 1; it != commands.end(); ++it)
        EXPECT_TRUE(*it == "d" || *it == "n") << *it;

    ASSERT_TRUE(f.settle());
    f.device->uploadSequence(0, "Fire show", show);
    ASSERT_TRUE(f.waitUpload());
    EXPECT_EQ(f.sim.stored("bank1.txt"), script) << f.sim.notes();
}

// A device that answers late, or stops reading a while to write its memory, still stores the
// show: the upload waits for it and says so, and the bank shows what the device lists.
TEST(KpoiDevice, AShowStoredAtTheEdgeOfTheDevicesTimingIsReportedFinished)
{
    struct Case {
        std::vector<std::string> args;
        size_t size;
    };
    const Case cases[] = {
        {{"--late-header", "700"}, 1500},
        {{"--late", "800"}, 1500},
        {{"--late-confirm", "1000"}, 1500},
        // Past the confirmation's wait: the device's list tells.
        {{"--late-confirm", "3500"}, 1500},
        // Past the bank list's own window too: the list comes behind the confirmation.
        {{"--late-confirm", "7000"}, 1500},
        {{"--stall-after", "2048,2000"}, 40 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        KpoiFixture f(c.args);
        ASSERT_TRUE(f.started) << f.sim.sim.error();
        f.device->initialize();
        ASSERT_TRUE(f.settle());
        lwtest::takeStatusMessages();
        const std::string script = lwtest::makeScript(c.size);
        f.device->uploadSequence(0, "Fire show", lwtest::makeShow(DeviceHardware::HW_KPOI, script));
        ASSERT_TRUE(f.waitUpload());
        EXPECT_EQ(f.device->getMessage(), "");
        EXPECT_TRUE(f.sim.stored("bank1.txt") == script) << f.sim.stored("bank1.txt").size() << " bytes stored";
        EXPECT_EQ(f.device->getBankName(0), "Fire show");
        const std::vector<std::string> messages = lwtest::takeStatusMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind("Upload finished ", 0), 0u) << messages[0];
    }
}

// A bank that already listed the name cannot tell by its list that an unconfirmed show was stored.
TEST(KpoiDevice, AnUnconfirmedShowIsNotTakenForStoredByANameTheBankHeldBefore)
{
    KpoiFixture f({"--no-final-ok", "--bank", "1,Fire show,2"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    ASSERT_TRUE(f.readUntil([&] { f.device->initialize(); }, [&] { return f.device->getBankName(0) == "Fire show"; }));
    lwtest::takeStatusMessages();
    f.device->uploadSequence(0, "Fire show", lwtest::makeShow(DeviceHardware::HW_KPOI, lwtest::makeScript(1500)));
    ASSERT_TRUE(f.waitUpload());
    EXPECT_EQ(f.device->getMessage(), "Upload to Bank 1 failed: the show got no answer within 3 s");
    EXPECT_EQ(f.device->getBankName(0), "Fire show");
}

// A device that stops reading for longer than any memory write fails the upload, and the rest
// of the show is dropped from the port: it would reach the device once it reads again, as part
// of the show or ahead of the next command.
TEST(KpoiDevice, AShowTheDeviceStopsTakingIsCutOffAndItsRestDropped)
{
    KpoiFixture f({"--stall-after", "2048,6000"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->initialize();
    ASSERT_TRUE(f.settle());
    lwtest::takeStatusMessages();
    const std::string script = lwtest::makeScript(64 * 1024);
    auto show = lwtest::makeShow(DeviceHardware::HW_KPOI, script);
    f.device->uploadSequence(0, "Fire show", show);
    ASSERT_TRUE(f.waitUpload());
    // Nothing went out until the device had answered and gone quiet again.
    EXPECT_EQ(lwtest::takeStatusMessages(), (std::vector<std::string>{"Upload to Bank 1 failed: the port sent nothing for 3 s",
                                                                      "Upload to Bank 1 did not finish: upload again"}));
    EXPECT_EQ(f.device->getMessage(), "Upload to Bank 1 did not finish: upload again");
    EXPECT_EQ(f.device->uploadProgress.load(), -1);
    // Once it reads again the device ends its cut show at the first quiet stretch. A
    // pseudo-terminal keeps up to 4 KiB that no flush reaches; some 20 KiB were dropped.
    ASSERT_TRUE(waitFor([&] { return f.sim.notes().find("stored ") != std::string::npos; })) << f.sim.notes();
    EXPECT_LT(f.sim.stored("bank1.txt").size(), 8192u);

    ASSERT_TRUE(f.settle());
    f.device->uploadSequence(0, "Fire show", show);
    ASSERT_TRUE(f.waitUpload());
    EXPECT_EQ(f.device->getMessage(), "");
    EXPECT_TRUE(f.sim.stored("bank1.txt") == script) << f.sim.stored("bank1.txt").size() << " bytes stored";
}

// Sampled during a 64 KB upload, the progress never claims more than the device has received
// plus the piece on its way: a pseudo-terminal takes some 20 KB before its writes block, and a
// USB adapter holds kilobytes beyond what it reports. The pieces still go out back to back, on a
// link at the line's pace as on one as fast as the port takes them: a pause would end the
// payload early and the device would store a cut show.
TEST(KpoiDevice, ProgressFollowsWhatTheDeviceReceived)
{
    struct Case {
        std::vector<std::string> args;
        bool paced;
    };
    const Case cases[] = {{{}, true}, {{"--no-pacing"}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paced ? "paced" : "no pacing");
        KpoiFixture f(c.args);
        ASSERT_TRUE(f.started) << f.sim.sim.error();
        f.device->initialize();
        ASSERT_TRUE(f.settle());
        lwtest::takeStatusMessages();
        const std::string script = lwtest::makeScript(64 * 1024);
        const size_t before = f.sim.received().size();
        f.device->uploadSequence(0, "Long show", lwtest::makeShow(DeviceHardware::HW_KPOI, script));
        const std::string header = "w1,Long show\n";
        long worst = 0;
        size_t worstReceived = 0;
        bool sawMiddle = false;
        ASSERT_TRUE(waitFor([&] {
            const int progress = f.device->uploadProgress.load();
            if (progress < 0)
                return true;
            // Read after the progress: what the device has can only have grown since.
            const std::string received = f.sim.received().substr(before);
            const size_t at = received.find(header);
            const size_t payload = at == std::string::npos ? 0 : received.size() - at - header.size();
            const long claimed = long(double(progress) / 100.0 * double(script.size()));
            if (claimed - long(payload) > worst) {
                worst = claimed - long(payload);
                worstReceived = payload;
            }
            sawMiddle = sawMiddle || (progress >= 25 && progress <= 75);
            return false;
        }));
        EXPECT_LE(worst, long(KpoiDevice::pieceSize)) << "at " << worstReceived << " bytes received";
        if (c.paced) {
            EXPECT_TRUE(sawMiddle) << "the progress did not move while the show went out";
        }
        ASSERT_TRUE(f.waitUpload());
        EXPECT_EQ(f.device->getMessage(), "");
        EXPECT_TRUE(f.sim.stored("bank1.txt") == script) << f.sim.stored("bank1.txt").size() << " bytes stored";
        const std::vector<std::string> messages = lwtest::takeStatusMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind("Upload finished ", 0), 0u) << messages[0];
    }
}

TEST(KpoiDevice, StopsWritingAtTheFirstFailedWriteWhenUnplugged)
{
    KpoiFixture f({"--unplug-after", "3000"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->initialize();
    ASSERT_TRUE(f.settle());
    lwtest::takeStatusMessages();
    platform::LogCaptureSink::Scope log;
    auto show = lwtest::makeShow(DeviceHardware::HW_KPOI, lwtest::makeScript(200 * 1024));
    f.device->uploadSequence(0, "Fire show", show);
    ASSERT_TRUE(f.waitUpload());
    EXPECT_EQ(f.device->getMessage(), "Upload to Bank 1 failed: device disconnected");
    EXPECT_EQ(f.device->uploadProgress.load(), -1);
    // One failed write, not one per remaining piece.
    EXPECT_EQ(log->count("Failed write data"), 1u) << log->text();
}

TEST(KpoiDevice, ErasesTheBankAndReloadsTheTable)
{
    KpoiFixture f({"--bank", "1,Fire show,12", "--bank", "2,Water,12"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->initialize();
    ASSERT_TRUE(f.settle());
    f.device->eraseBank(0);
    ASSERT_TRUE(f.sim.waitForCommand("e1"));
    ASSERT_TRUE(f.waitIdle());
    // The table as the device lists it, read again if its list came after the reply window.
    EXPECT_TRUE(f.readUntil([&] { f.device->loadBanks(); }, [&] { return f.device->getBankName(1) == "Water"; }));
    EXPECT_EQ(f.device->getBankName(0), "");
    EXPECT_EQ(f.device->getBankName(1), "Water");
    const std::vector<std::string> commands = f.sim.commands();
    const size_t erase = indexOf(commands, "e1");
    EXPECT_EQ(indexOf(commands, "d", erase), erase + 1);

    f.device->eraseBank(4);
    f.device->eraseBank(-1);
    ASSERT_TRUE(f.waitIdle());
    EXPECT_EQ(f.sim.commands().size(), commands.size());
}

TEST(KpoiDevice, FormatsGeneration5UntilTheDeviceConfirms)
{
    KpoiFixture f({"--format-delay", "600", "--bank", "1,Fire show,12"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->initialize();
    platform::LogCaptureSink::Scope log;
    f.device->formatMemory();
    ASSERT_TRUE(f.sim.waitForCommand("e0"));
    ASSERT_TRUE(f.waitIdle());
    EXPECT_TRUE(log->contains("Format kpoi5 is confirmed OK"));
    EXPECT_FALSE(f.device->formatting.load());
    EXPECT_EQ(f.device->getBankName(0), "");
}

TEST(KpoiDevice, LeavesAFormattedGeneration3Or4DeviceUnavailable)
{
    for (const char* id : {"KPOI3_48_v0.20_A", "KPOI4_72_v0.44_A"}) {
        SCOPED_TRACE(id);
        KpoiFixture f({}, id);
        ASSERT_TRUE(f.started) << f.sim.sim.error();
        f.device->formatMemory();
        ASSERT_TRUE(f.sim.waitForCommand("e0"));
        ASSERT_TRUE(waitFor([&] { return f.device->formatting.load(); }));
        EXPECT_TRUE(f.sim.port->mBusy.load());
        const size_t before = f.sim.commands().size();
        f.device->identify();
        f.device->eraseBank(0);
        f.device->uploadSequence(0, "x", lwtest::makeShow(DeviceHardware::HW_KPOI, "*E\n"));
        currentBank = 0;
        f.device->playShow();
        EXPECT_EQ(f.sim.commands().size(), before);
    }
}

TEST(KpoiDevice, PlaysOnlyWhereTheFirmwareCanWithTheScaledBrightness)
{
    struct Case {
        const char* id;
        int bank, level;
        const char* play; // empty: ignored
    };
    const Case cases[] = {
        {"KPOI5_160_v0.10_A", 0, 0, "t1,10000,7"},
        {"KPOI5_160_v0.10_A", 3, 5, "t4,10000,255"},
        {"KPOI4_72_v0.44_A", 1, 3, "t2,10000,63"},
        {"KPOI4_72_v0.43_A", 1, 3, ""},
        {"KPOI3_48_v0.90_A", 1, 3, ""},
        // Bank 5, from the OSC start command: the device has four.
        {"KPOI5_160_v0.10_A", 4, 3, ""},
    };
    timeCursor = 12500;
    startMark = 2500;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " bank " + std::to_string(c.bank));
        KpoiFixture f({}, c.id);
        ASSERT_TRUE(f.started) << f.sim.sim.error();
        currentBank = c.bank;
        brightnessLevel = c.level;
        f.device->playShow();
        const bool plays = c.play[0] != '\0';
        // Two workers started at once run in the order they get the device, and a busy port takes
        // no stop: the play's worker may still be writing when its line arrives.
        if (plays) {
            ASSERT_TRUE(f.sim.waitForCommand(c.play));
            ASSERT_TRUE(f.waitIdle());
        }
        f.device->stopShow();
        if (plays) {
            ASSERT_TRUE(f.sim.waitForCommand("s0"));
            EXPECT_EQ(f.sim.commands(), (std::vector<std::string>{c.play, "s0"}));
        } else {
            ASSERT_TRUE(f.waitIdle());
            // A device of generation 5 still stops.
            const std::vector<std::string> commands = f.sim.commands();
            EXPECT_TRUE(commands.empty() || commands == std::vector<std::string>{"s0"});
            EXPECT_EQ(std::count_if(commands.begin(), commands.end(), [](auto& l) { return l[0] == 't'; }), 0);
        }
    }
    currentBank = 0;
    brightnessLevel = 5;
}

TEST(KpoiDevice, BlinksToIdentifyItself)
{
    KpoiFixture f({});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->identify();
    ASSERT_TRUE(f.sim.waitForCommand("l0x000000"));
    ASSERT_TRUE(waitFor([&] { return f.sim.commands().size() == 4 && !f.sim.port->mBusy.load(); }));
    EXPECT_EQ(f.sim.commands(), (std::vector<std::string>{"l0x0f0f0f", "l0x000000", "l0x0f0f0f", "l0x000000"}));
}

TEST(KpoiDevice, RenamesThroughJAndReadsTheNameBack)
{
    KpoiFixture f({"--name", "Left poi"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    ASSERT_TRUE(f.readUntil([&] { f.device->initialize(); }, [&] { return f.device->getName() == "Left poi"; }));
    const std::string longName = "Right poi with a name of forty letters!!";
    ASSERT_EQ(longName.size(), 40u);
    f.device->setName(longName + "\r\n");
    ASSERT_TRUE(f.sim.waitForCommand("j" + longName.substr(0, 32)));
    ASSERT_TRUE(f.waitIdle());
    // The name read back, again if its answer came after the reply window.
    ASSERT_TRUE(f.readUntil([&] { f.device->loadName(); },
                            [&] { return f.device->getName() == longName.substr(0, 32); }));
    const std::vector<std::string> commands = f.sim.commands();
    const size_t rename = indexOf(commands, "j" + longName.substr(0, 32));
    ASSERT_LT(rename, commands.size());
    EXPECT_EQ(indexOf(commands, "i", rename), rename + 1);

    // A busy device takes no new name and says so.
    f.sim.port->mBusy = true;
    f.device->setName("Later");
    f.sim.port->mBusy = false;
    EXPECT_EQ(f.device->getMessage(), gm::DeviceMessageHolder::renameRefusedText);
    ASSERT_TRUE(f.waitIdle());
    EXPECT_EQ(indexOf(f.sim.commands(), "jLater"), f.sim.commands().size());
}

TEST(KpoiDevice, DoesNotRenameADeviceThatNeverReportedAName)
{
    // Without a memory answer its only line is the refusal of "i": no late answer can be read
    // as a name.
    KpoiFixture f({"--no-name", "--no-memory"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->initialize();
    ASSERT_TRUE(f.settle());
    const size_t before = f.sim.commands().size();
    f.device->setName("New");
    ASSERT_TRUE(f.waitIdle());
    // Only the test's own question followed.
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.sim.commands().size(), before + 1);
}

TEST(KpoiDevice, WindowCallsReturnBeforeASilentDeviceAnswers)
{
    KpoiFixture f({"--silent"}, "KPOI4_72_v0.44_A");
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    currentBank = 0;
    // Each call returns at once; its command reaches the device afterwards.
    struct Step {
        std::function<void()> call;
        const char* command;
    };
    const Step steps[] = {
        {[&] { f.device->eraseBank(1); }, "e2"},
        {[&] { f.device->playShow(); }, "t1"},
        {[&] { f.device->stopShow(); }, "s0"},
        {[&] { f.device->identify(); }, "l0x000000"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        // Busy from the moment it is taken: no second operation slips in before its worker runs.
        // The port is held meanwhile, so that a worker that only writes cannot have ended yet.
        auto held = f.sim.port->lockExchange();
        step.call();
        EXPECT_TRUE(f.sim.port->mBusy.load());
        held.unlock();
        ASSERT_TRUE(waitFor([&] {
            for (const std::string& line : f.sim.commands())
                if (line.rfind(step.command, 0) == 0)
                    return true;
            return false;
        }));
        ASSERT_TRUE(f.waitIdle());
    }
    // Last: a generation 4 format leaves the device busy.
    f.device->formatMemory();
    EXPECT_TRUE(f.sim.waitForCommand("e0"));
}

TEST(KpoiDevice, ReadsTheBankListAndTheMemoryAnswer)
{
    KpoiDevice device(nullptr, "KPOI5_160_v0.44_A", nullptr);
    device.parseBanksReply("1:Fire show\r\n3 Water\r\n5:ignored\r\nx:ignored\r\n4\r\nERR - Bad cmd\r\n");
    std::vector<KpoiBank> banks = device.getBanks();
    EXPECT_EQ(banks[0].name, "Fire show");
    EXPECT_EQ(banks[1].name, "");
    EXPECT_EQ(banks[2].name, "Water");
    EXPECT_EQ(banks[3].name, "");

    platform::LogCaptureSink::Scope log;
    struct Case {
        const char* reply;
        bool read;
        bool warned;
    };
    const Case refused[] = {{"MEM[kB]: ", false, false}, {"", false, false}, {"capacity: 4096,0\r\n", false, true}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.reply);
        log->clear();
        EXPECT_EQ(device.parseMemoryReply(c.reply), c.read);
        EXPECT_EQ(log->contains("Incorrect memory info data"), c.warned);
    }
    EXPECT_EQ(device.getTotalMemory(), -1);

    log->clear();
    ASSERT_TRUE(device.parseMemoryReply("MEM[kB]: 4096,128,x,0\r\n"));
    EXPECT_EQ(device.getTotalMemory(), 4096);
    banks = device.getBanks();
    EXPECT_EQ(banks[0].used, 128);
    // A figure that is no number reads as -1, logged; the others are still read.
    EXPECT_EQ(banks[1].used, -1);
    EXPECT_EQ(banks[2].used, 0);
    EXPECT_EQ(banks[3].used, -1);
    EXPECT_TRUE(log->contains("Incorrect memory data "));
}

// A device whose answers miss their windows: each late answer is dropped before the next
// question (one log line for it) and never taken for that question's answer. The name question
// waits on past its window, and takes its own late answer.
TEST(KpoiDevice, DropsALateAnswerInsteadOfTakingItForTheNextQuestion)
{
    for (const int lateMs : {80, 500}) {
        SCOPED_TRACE(lateMs);
        KpoiFixture f({"--name", "Left poi", "--late", std::to_string(lateMs), "--bank", "1,Fire show,128"});
        ASSERT_TRUE(f.started) << f.sim.sim.error();
        platform::LogCaptureSink::Scope log;
        auto sent = [&](const std::string& text) {
            return waitFor([&] { return lwtest::transcriptBytes(f.sim.transcript(), '>').find(text) != std::string::npos; });
        };
        // Written by the device is not yet readable here: the terminal hands bytes on later on
        // a loaded machine. No question runs between the calls, so nothing else reads them.
        auto waiting = [&](size_t bytes) { return waitFor([&] { return f.sim.port->available() >= bytes; }); };
        // "n" misses its window; its answer is waiting when "i" is asked.
        EXPECT_FALSE(f.device->loadMemory());
        ASSERT_TRUE(sent("MEM[kB]: 4096,128,0,0,0\r\n"));
        ASSERT_TRUE(waiting(25));
        EXPECT_TRUE(f.device->loadName());
        EXPECT_EQ(f.device->getName(), "Left poi");
        EXPECT_EQ(log->count("Dropped 25 bytes left from an earlier exchange before \"i\""), 1u);
        // "n" misses its window again; its answer is waiting when "i" is asked: not a name.
        EXPECT_FALSE(f.device->loadMemory());
        ASSERT_TRUE(sent("MEM[kB]: 4096,128,0,0,0\r\nLeft poi\r\nMEM[kB]: 4096,128,0,0,0\r\n"));
        ASSERT_TRUE(waiting(25));
        EXPECT_TRUE(f.device->loadName());
        EXPECT_EQ(f.device->getName(), "Left poi");
        EXPECT_EQ(log->count("Dropped 25 bytes left from an earlier exchange before \"i\""), 2u);
        EXPECT_FALSE(log->contains("Incorrect memory info data"));
        EXPECT_EQ(f.device->getTotalMemory(), -1);
        ASSERT_TRUE(sent("MEM[kB]: 4096,128,0,0,0\r\nLeft poi\r\nMEM[kB]: 4096,128,0,0,0\r\nLeft poi\r\n"));
        const std::vector<std::string> wire = f.sim.commands();
        EXPECT_EQ(wire, (std::vector<std::string>{"n", "i", "n", "i"}));
    }
}

// A name that comes late, alone or behind the late answers to the other questions of the load,
// is still the device's name: "i" is asked again, a few times, before the model's name stands
// for the device's own.
TEST(KpoiDevice, AsksForItsNameAgainBeforeShowingTheModelsName)
{
    const std::vector<std::vector<std::string>> cases{{"--late-first", "i=900"}, {"--late", "80"}};
    for (const auto& late : cases) {
        SCOPED_TRACE(::testing::PrintToString(late));
        std::vector<std::string> args{"--name", "Left poi", "--bank", "1,Fire show,128"};
        args.insert(args.end(), late.begin(), late.end());
        KpoiFixture f(args);
        ASSERT_TRUE(f.started) << f.sim.sim.error();
        f.device->initialize();
        EXPECT_EQ(f.device->getName(), "Left poi");
        EXPECT_FALSE(f.device->notResponding.load());
    }
}

// Names a device reports are kept no longer than a user can give them: a device name as long as
// a rename sends, a show name as long as a bank can be given.
TEST(KpoiDevice, KeepsReportedNamesAtTheLengthsAUserCanGive)
{
    const std::string name(3000, 'N'), show(3000, 'S');
    KpoiFixture f({"--name", name, "--bank", "2," + show + ",12"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->initialize();
    // The name's answer may miss its window on a loaded machine: asked again until it came.
    EXPECT_TRUE(waitFor([&] { return lwtest::kpoiReportsName(*f.device, name.substr(0, 32)); }))
        << f.device->getName();
    // So may the bank list's: read again until it came.
    const std::string listed = show.substr(0, gm::deviceText::maxBankNameBytes);
    EXPECT_TRUE(f.readUntil([&] { f.device->loadBanks(); }, [&] { return f.device->getBankName(1) == listed; }));
    EXPECT_EQ(f.device->getBankName(1), listed);
    EXPECT_FALSE(f.sim.port->isGone());
}

// A line the device sends in two parts is read whole: the rest of a begun line belongs to the
// answer, not to the next one, where the two together would pass an answer's length and drop
// the device as one that sends without end.
TEST(KpoiDevice, ReadsALineHeldUpHalfwayAsOneAnswer)
{
    const std::string name(3000, 'N');
    KpoiFixture f({"--name", name, "--pause-mid-line", "60"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    platform::LogCaptureSink::Scope log;
    // Two questions in a row, both answered: the rest of the first answer is not taken for the
    // second. An answer that missed its window on a loaded machine finds nothing; asked again.
    bool bothRead = false;
    EXPECT_TRUE(f.readUntil([&] { bothRead = f.device->loadName() && f.device->loadName(); },
                            [&] { return bothRead || log->contains("Not a name"); }));
    EXPECT_FALSE(log->contains("Not a name")) << log->text();
    EXPECT_EQ(f.device->getName(), name.substr(0, 32));
    EXPECT_FALSE(f.sim.port->isGone());
}

// A reader the computer kept waiting past an answer's time finds the whole answer there: it is
// read, and the device is not taken for one that sends without end.
TEST(KpoiDevice, AnAnswerWaitingForALateReaderIsNotAFlood)
{
    KpoiFixture f({"--name", "Left poi"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    auto lock = f.sim.port->lockExchange();
    f.sim.port->write("i\n");
    ASSERT_TRUE(waitFor([&] { return f.sim.port->available() >= 10; }));
    EXPECT_EQ(f.sim.port->readWaiting(4096, std::chrono::milliseconds(0), std::chrono::milliseconds(5)),
              "Left poi\r\n");
    EXPECT_FALSE(f.sim.port->isFlooding());
    EXPECT_FALSE(f.sim.port->isGone());
}

// A device's answer reaches the log escaped: line breaks in it cannot start a record of their own.
TEST(KpoiDevice, LogsDeviceAnswersEscaped)
{
    KpoiFixture f({"--bank", "2,show\r\n|error | forged,12"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    platform::LogCaptureSink::Scope log;
    // Asked again if the list came after its window on a loaded machine.
    EXPECT_TRUE(f.readUntil([&] { f.device->loadBanks(); },
                            [&] { return log->contains("banks: 2:show\\r\\n|error | forged"); }));
    EXPECT_EQ(log->text().find("\n|error | forged"), std::string::npos);
}
