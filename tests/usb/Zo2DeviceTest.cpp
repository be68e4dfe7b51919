/*
 * Checks a ZO2 device object against a simulator: how it reads replies, which commands it writes
 * in what order, and how uploads end. Parsing and block cutting are tested through calls that need
 * no port. The other tests build a fixture, usually call initialize to load name, settings and
 * banks, start an operation and wait for its worker before they read results. The transcript shows
 * what went over the wire, the simulator's store what arrived, and the messages what the user is
 * told. Bank arguments count from 0, whereas commands, stored files and messages count from 1.
 */
#include "comm/Zo2Device.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Transcript.h"
#include "UsbSimSupport.h"
#include "comm/DeviceText.h"
#include "comm/ShowNames.h"
#include "comm/UsbFactorySettings.h"
#include "core/ConfigMessageQueue.h"
#include "core/Globals.h"
#include "model/DeviceHardware.h"
#include "platform/LogCaptureSink.h"

using namespace gm;
using lwtest::UsbSim;
using lwtest::waitFor;

namespace {

// The same identity goes to the simulator and, with a closing OK, to the device, so both agree on
// the firmware date that selects the upload format. The device stays null when the simulator did
// not start.
struct Zo2Fixture {
    explicit Zo2Fixture(std::vector<std::string> args, const std::string& id = "HW:ZO2;PID:F001;DT:2021020512")
        : sim(lwtest::zo2SimProgram())
    {
        args.insert(args.end(), {"--id", id});
        started = sim.start(args);
        if (started)
            device = std::make_shared<Zo2Device>(sim.port, id + "\r\nOK\r\n", sim.firmwareConfig);
    }

    // Call once the worker is known to run (its command was seen).
    bool waitIdle() { return waitFor([&] { return !sim.port->mBusy.load(); }); }
    bool waitUpload()
    {
        // All three must hold: progress back at -1, the uploading flag cleared and the port
        // released. A test that went on earlier could read messages or stored files while the
        // worker still changes them.
        return waitFor([&] { return device->progress.load() == -1 && !device->uploading.load() && !sim.port->mBusy.load(); });
    }
    // The commands from the first line that begins with from.
    std::vector<std::string> commandsFrom(const std::string& from)
    {
        std::vector<std::string> all = sim.commands();
        // Matches a prefix, so "fw e " finds an announcement whatever its stamp. Without a match
        // the result is empty, which also serves to show that a command was not sent.
        auto at = std::find_if(all.begin(), all.end(), [&](const std::string& l) { return l.rfind(from, 0) == 0; });
        return std::vector<std::string>(at, all.end());
    }

    UsbSim sim;
    bool started = false;
    std::shared_ptr<Zo2Device> device;
};

// A binary frame has the byte 7F after "fW ", where an announcement has the letter e.
bool isFrame(const std::string& line)
{
    return line.rfind("fW \x7F", 0) == 0;
}

} // namespace

// Ten digits after DT: are cut to the eight of the date, so 2021020512 gives version 20210205.
// Reading the identity needs neither port nor firmware library, hence the null arguments.
TEST(Zo2Identity, ReadsTheFirmwareDateFromTheAnswer)
{
    struct Case {
        const char* reply;
        const char* text;
        int version;
    };
    const Case cases[] = {
        {"HW:ZO2;PID:F001;DT:2021020512\r\nOK\r\n", "20210205", 20210205},
        // Eight characters stay as they are and report no version.
        {"HW:ZO2;PID:F001;DT:20210205", "20210205", -1},
        {"HW:ZO2;PID:F001;DT", "", -1},
        {"", "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        Zo2Device device(nullptr, c.reply, nullptr);
        EXPECT_EQ(device.mainVariables->firmwareText, c.text);
        EXPECT_EQ(device.getFirmwareVersion(), c.version);
    }
    // Outdated means strictly older than the library: 20210205 is outdated against 20210206 but
    // not against itself. The unknown version -1 is smaller still, yet does not count as outdated.
    auto library = std::make_shared<FirmwareConfig>();
    library->zo2firmware = 20210206;
    EXPECT_TRUE(Zo2Device(nullptr, "HW:ZO2;PID:F001;DT:2021020512", library).isFirmwareOutdated());
    library->zo2firmware = 20210205;
    EXPECT_FALSE(Zo2Device(nullptr, "HW:ZO2;PID:F001;DT:2021020512", library).isFirmwareOutdated());
    EXPECT_FALSE(Zo2Device(nullptr, "HW:ZO2;PID:F001;DT:20210205", library).isFirmwareOutdated());
}

// The number before the colon counts from 1, so 2 fills banks[1]. A size that is no number reads
// as 0, and the two bytes of a UTF-8 letter become one question mark. A rejected line returns
// false and leaves name and key of all four banks empty.
TEST(Zo2Device, ReadsBankLines)
{
    struct Case {
        const char* line;
        int bank; // -1: ignored
        const char* key;
        int size;
        const char* name;
    };
    const Case cases[] = {
        {"2: 7 15360 3 [Fire show]", 1, "7", 15360, "Fire show"},
        {"1:7 100 1 [Show]", 0, "7", 100, "Show"},
        {"4:9 x 1 [M\xC3\xBCller]", 3, "9", 0, "M?ller"},
        {"5:7 100 1[x]", -1, "", 0, ""},
        {"1:7 100[x]", -1, "", 0, ""},
        {"1:7 100 1 [a:b]", -1, "", 0, ""},
        {"1:7 100 1", -1, "", 0, ""},
        {"x:7 100 1 [x]", -1, "", 0, ""},
        {"", -1, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<ZoBank> banks(4);
        EXPECT_EQ(Zo2Device::parseBankLine(c.line, banks), c.bank >= 0);
        for (int i = 0; i < 4; ++i) {
            const ZoBank& bank = banks[size_t(i)];
            if (i == c.bank) {
                EXPECT_EQ(bank.key, c.key);
                EXPECT_EQ(bank.size, c.size);
                EXPECT_EQ(bank.name, c.name);
            } else {
                EXPECT_EQ(bank.name, "");
                EXPECT_EQ(bank.key, "");
            }
        }
    }
}

// A complete clf answer makes cld unnecessary, a partial one is followed by it, and the three cr
// questions are asked once some configuration was found. In the same way fse is left out when the
// device has no memory to report.
TEST(Zo2Device, InitializesNameSettingsAndBanksInOrder)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> commands;
    };
    const Case cases[] = {
        {{}, {"trn", "clf", "cr buf-sz", "cr ustr", "cr pid", "sd", "fsem", "fse"}},
        // "clf" gave lines without a final OK: the defaults are asked.
        {{"--clf-partial"}, {"trn", "clf", "cld", "cr buf-sz", "cr ustr", "cr pid", "sd", "fsem", "fse"}},
        // No configuration at all: no parameter is asked; no memory: no free memory either.
        {{"--no-config", "--no-memory"}, {"trn", "clf", "cld", "sd", "fsem"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands.size());
        Zo2Fixture f(c.args);
        ASSERT_TRUE(f.started) << f.sim.sim.error();
        f.device->initialize();
        EXPECT_TRUE(f.device->isInitialized());
        EXPECT_EQ(f.sim.commands(), c.commands);
        EXPECT_EQ(f.device->getName(), "ZO2");
    }
    Zo2Fixture f({"--bank", "2,7,Fire show,1200", "--memory", "5000", "--name", "M\xC3\xBCller", "--param", "buf-sz=4096"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->initialize();
    EXPECT_EQ(f.device->getName(), "M?ller");
    EXPECT_EQ(f.device->mainVariables->productId, "F001");
    EXPECT_EQ(f.device->getFactorySettings()->getParam("buf-sz", false), "4096");
    EXPECT_EQ(f.device->getBankName(1), "Fire show");
    EXPECT_EQ(f.device->getBanks()[1].key, "7");
    EXPECT_EQ(f.device->mainVariables->memoryTotal, 5000);
    // The stored show takes 1200 of the 5000, which leaves 3800.
    EXPECT_EQ(f.device->mainVariables->memoryFree, 3800);
}

TEST(Zo2Device, ErasesFormatsAndRenamesOnItsWorker)
{
    Zo2Fixture f({"--bank", "2,7,Fire show,1200", "--bank", "3,8,Water,10"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->initialize();

    f.device->eraseBank(1);
    // Seeing the command first matters: the port is also idle before the worker has begun, so
    // waitIdle alone could return too early.
    ASSERT_TRUE(f.sim.waitForCommand("fd 7"));
    ASSERT_TRUE(f.waitIdle());
    // The bank is number 2 on the wire, and 7 is the key its bank line gave. The last three
    // commands read banks and memory again, which is how the erased name disappears.
    EXPECT_EQ(f.commandsFrom("sm 2"), (std::vector<std::string>{"sm 2 0", "fd 7", "sd", "fsem", "fse"}));
    EXPECT_EQ(f.device->getBankName(1), "");
    EXPECT_EQ(f.device->getBankName(2), "Water");

    // Nothing to erase in a bank without a key.
    const size_t before = f.sim.commands().size();
    f.device->eraseBank(0);
    // Index 4 lies beyond the four banks and is ignored like the bank without a key.
    f.device->eraseBank(4);

    f.device->formatMemory();
    ASSERT_TRUE(f.sim.waitForCommand("fDe"));
    ASSERT_TRUE(f.waitIdle());
    // The four new commands are fDe, sd, fsem and fse, so the two erase calls above sent nothing.
    EXPECT_EQ(f.sim.commands().size(), before + 4);
    EXPECT_EQ(f.commandsFrom("fDe"), (std::vector<std::string>{"fDe", "sd", "fsem", "fse"}));
    EXPECT_EQ(f.device->getBankName(2), "");

    // The text has 39 characters and is cut to 32, here ending in a space that is kept. The cut
    // also takes off the exclamation mark and the newline; a newline inside the name would end the
    // tsn command early.
    const std::string longName = "A ZO2 device with forty letters in name";
    f.device->setName(longName + "!\n");
    ASSERT_TRUE(f.sim.waitForCommand("tsn " + longName.substr(0, 32)));
    ASSERT_TRUE(waitFor([&] { return f.device->getName() == longName.substr(0, 32); }));
    EXPECT_EQ(f.commandsFrom("tsn"), (std::vector<std::string>{"tsn " + longName.substr(0, 32), "trn"}));

    // A busy device takes no new name and says so.
    ASSERT_TRUE(f.waitIdle());
    // Setting the flag by hand stands for an exchange in progress. It has to be cleared again, or
    // the waitIdle below would time out.
    f.sim.port->mBusy = true;
    f.device->setName("Later");
    f.sim.port->mBusy = false;
    EXPECT_EQ(f.device->getMessage(), gm::DeviceMessageHolder::renameRefusedText);
    ASSERT_TRUE(f.waitIdle());
    // These are the tsn and trn of the first rename; the refused one added nothing.
    EXPECT_EQ(f.commandsFrom("tsn").size(), 2u);
}

TEST(Zo2Device, PlaysTheCurrentBankFromTheCursor)
{
    Zo2Fixture f({});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    // The offset sent is the cursor less the start mark, 12500 - 2500 = 10000, and b5 carries the
    // brightness level. These are globals shared with other code, so the test sets those it relies
    // on.
    timeCursor = 12500;
    startMark = 2500;
    brightnessLevel = 5;
    currentBank = 0;
    f.device->playShow();
    ASSERT_TRUE(f.sim.waitForCommand("s1 o10000 b5"));
    f.device->stopShow();
    ASSERT_TRUE(f.sim.waitForCommand("s0"));
    f.device->identify();
    ASSERT_TRUE(f.sim.waitForCommand("p"));
    // Bank 5, from the OSC start command, does not exist on the device.
    currentBank = 4;
    f.device->playShow();
    currentBank = 0;
    f.device->stopShow();
    // An s0 is already in the transcript, so waiting for that command would return at once; the
    // count of four waits for the second one. A start sent for bank 5 would show up between p and
    // this last s0.
    ASSERT_TRUE(waitFor([&] { return f.sim.commands().size() == 4; }));
    EXPECT_EQ(f.sim.commands(), (std::vector<std::string>{"s1 o10000 b5", "s0", "p", "s0"}));
}

// A frame is "fW ", the byte 7F, the data length in two bytes with the high one first, the data, a
// newline, the checksum and a newline. Here the data bytes add up to 1 + 2 + 3 = 6. The length of
// 12 is given because the literal contains a zero byte, which would otherwise end the string.
TEST(Zo2Device, FramesBinaryBlocksWithTheirChecksum)
{
    EXPECT_EQ(Zo2Device::makeBinaryBlock(std::string("\x01\x02\x03", 3)),
              std::string("fW \x7F\x00\x03\x01\x02\x03\x0A\x06\x0A", 12));
    struct Case {
        size_t bytes;
        std::vector<size_t> data;
    };
    // Nine bytes around the data leave room for 1015 in a frame of 1024. So 2031 bytes make two
    // full blocks and one with a single byte, and an empty image makes no block.
    const Case cases[] = {{1015, {1015}}, {2030, {1015, 1015}}, {2031, {1015, 1015, 1}}, {0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::string image;
        // The pattern runs through zero bytes and newlines, so cutting that treated the image as
        // text would show.
        for (size_t i = 0; i < c.bytes; ++i)
            image += char(i * 7);
        const std::vector<std::string> blocks = Zo2Device::makeBinaryBlocks(image);
        ASSERT_EQ(blocks.size(), c.data.size());
        std::string joined;
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].size(), c.data[i] + 9);
            EXPECT_LE(blocks[i].size(), 1024u);
            // For 1015 the length bytes are 03 and F7, that is 3 * 256 + 247. The cast to uint8_t
            // keeps F7 from turning negative where char is signed.
            EXPECT_EQ(size_t(uint8_t(blocks[i][4])) << 8 | uint8_t(blocks[i][5]), c.data[i]);
            joined += blocks[i].substr(6, c.data[i]);
        }
        EXPECT_EQ(joined, image);
    }
    // The stamp is the first four bytes read as a little-endian number and written in eight
    // hexadecimal digits. A fifth byte has no effect, and a shorter image is filled up with zeros.
    EXPECT_EQ(Zo2Device::stampText(std::string("\x01\x02\x03\x04\x05", 5)), "04030201");
    EXPECT_EQ(Zo2Device::stampText(std::string("\xAB", 1)), "000000ab");
}

TEST(Zo2Device, CutsHexadecimalAndScriptBlocks)
{
    // Two digits per byte turn 600 bytes into 1200 digits. With "fw " and the newline, 1020 digits
    // fill a block of 1024 bytes, and the remaining 180 go into the second.
    const std::string hex = Zo2Device::toHex(std::string(600, '\x5A'));
    ASSERT_EQ(hex.size(), 1200u);
    const std::vector<std::string> blocks = Zo2Device::makeHexBlocks(hex);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], "fw " + hex.substr(0, 1020) + "\n");
    EXPECT_EQ(blocks[1], "fw " + hex.substr(1020) + "\n");
    EXPECT_EQ(Zo2Device::toHex(std::string("\x00\xff\x10", 3)), "00ff10");

    // Script blocks end at line ends: two short lines share a block, and the c without a newline
    // is left out. The two lines of 601 bytes below get a block each instead of being split to
    // fill one.
    EXPECT_EQ(Zo2Device::makeTextBlocks("a\nb\nc"), std::vector<std::string>{"a\nb\n"});
    const std::string line(600, 'x');
    EXPECT_EQ(Zo2Device::makeTextBlocks(line + "\n" + line + "\n"),
              (std::vector<std::string>{line + "\n", line + "\n"}));
    // The colon becomes a space, giving two in a row, and the line end is dropped. parseBankLine
    // rejects a name with a colon, so a show stored under one could not be read back into its
    // bank.
    EXPECT_EQ(zo2ShowName("Fire: show\r\n"), "Fire  show");
}

TEST(Zo2Device, UploadsTheImageInOrderAndConfirmsIt)
{
    Zo2Fixture f({"--bank", "2,7,Old show,1200"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->initialize();
    lwtest::takeStatusMessages();
    auto show = lwtest::makeShow(DeviceHardware::HW_ZO2_HOOP, lwtest::makeScript(6000));
    const std::string image = show->getBinary();
    // An image above 1015 bytes needs at least two frames, without which their order would not be
    // tested.
    ASSERT_GT(image.size(), 1015u);
    f.device->uploadSequence(1, "Fire: show", show);
    ASSERT_TRUE(f.waitUpload());
    EXPECT_EQ(f.sim.stored("bank2.bin"), image);
    EXPECT_EQ(f.device->getBankName(1), "Fire  show");
    EXPECT_EQ(f.device->getMessage(), "");

    // The frames follow the announcement whole and in order; a frame may hold newlines, so the
    // lines are compared with the frames taken out.
    std::string frames;
    for (const std::string& block : Zo2Device::makeBinaryBlocks(image))
        frames += block;
    std::string received = f.sim.received();
    const std::string announcement =
        "fW e " + Zo2Device::stampText(image) + " b2 " + std::to_string(image.size()) + " Fire  show\n";
    // Announcement and frames are searched as one string, so the test fails if anything was
    // written between them.
    const size_t at = received.find(announcement + frames);
    ASSERT_NE(at, std::string::npos);
    received.erase(at + announcement.size(), frames.size());
    // Starting at sm 2 0 skips what initialize sent. The old show is erased and the banks are read
    // again before the announcement, and they are read once more after the last frame.
    const std::vector<std::string> lines = lwtest::splitAt(received.substr(received.find("sm 2 0")), '\n');
    EXPECT_EQ(lines, (std::vector<std::string>{"sm 2 0", "fd 7", "sd", "fsem", "fse",
                                               announcement.substr(0, announcement.size() - 1), "sd", "fsem",
                                               "fse"}));

    const std::vector<std::string> messages = lwtest::takeStatusMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("Upload finished ", 0), 0u) << messages[0];
}

TEST(Zo2Device, UploadsOlderFirmwareAsHexadecimalText)
{
    // The first date is one day before 20200520, from which binary frames are used. The second has
    // that very date but only eight characters, so its version is -1 and the upload falls back to
    // text.
    for (const char* id : {"HW:ZO2;PID:F001;DT:2020051912", "HW:ZO2;PID:F001;DT:20200520"}) {
        SCOPED_TRACE(id);
        Zo2Fixture f({}, id);
        ASSERT_TRUE(f.started) << f.sim.sim.error();
        f.device->initialize();
        auto show = lwtest::makeShow(DeviceHardware::HW_ZO2_HOOP, lwtest::makeScript(3000));
        const std::string image = show->getBinary();
        f.device->uploadSequence(0, "Old firmware", show);
        ASSERT_TRUE(f.waitUpload());
        EXPECT_EQ(f.sim.stored("bank1.bin"), image);
        EXPECT_EQ(f.device->getBankName(0), "Old firmware");
        const std::string hex = Zo2Device::toHex(image);
        const std::string stamp = Zo2Device::stampText(image);
        // The announced size counts hexadecimal digits, twice the bytes of the image, and no bank
        // is named. The sm command after the last block ties the bank number to the stamp.
        std::vector<std::string> expected = {"fw e " + stamp + " " + std::to_string(hex.size()) + " Old firmware"};
        for (const std::string& block : Zo2Device::makeHexBlocks(hex))
            expected.push_back(block.substr(0, block.size() - 1));
        expected.insert(expected.end(), {"sm 1 " + stamp, "sd", "fsem", "fse"});
        EXPECT_EQ(f.commandsFrom("fw e "), expected);
    }
}

TEST(Zo2Device, EndsEveryFailedUploadIdleWithItsReasonAndThenUploadsAgain)
{
    struct Case {
        std::vector<std::string> args;
        const char* reason; // empty: the upload goes through
        bool again;         // the fault strikes once: a second upload goes through
    };
    // A device that refuses is told apart from one that said nothing in time.
    const Case cases[] = {
        {{"--refuse-announce"}, "announcement refused", true},
        // A second past the window: a loaded machine may look for the answer late.
        {{"--late-announce", "2000"}, "the announcement got no answer within 1 s", false},
        {{"--mute-block", "2"}, "block 2 got no answer within 1 s", true},
        {{"--bad-checksum", "1"}, "block 1 refused", true},
        // Within the reply budget a late confirmation is still a confirmation.
        {{"--late-announce", "300"}, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Zo2Fixture f(c.args);
        ASSERT_TRUE(f.started) << f.sim.sim.error();
        f.device->initialize();
        lwtest::takeStatusMessages();
        auto show = lwtest::makeShow(DeviceHardware::HW_ZO2_HOOP, lwtest::makeScript(6000));
        f.device->uploadSequence(0, "Fire show", show);
        ASSERT_TRUE(f.waitUpload());
        // A case without a reason goes straight to the success checks. The others first prove the
        // failure and, where the fault strikes once, upload again and pass the same checks.
        if (c.reason[0] != '\0') {
            const std::string expected = std::string("Upload to Bank 1 failed: ") + c.reason;
            EXPECT_EQ(f.device->getMessage(), expected);
            // Taking the messages also empties the list, so the single one expected further down
            // belongs to the second upload.
            EXPECT_EQ(lwtest::takeStatusMessages(), std::vector<std::string>{expected});
            EXPECT_FALSE(f.sim.port->mBusy.load());
            // The 2000 ms delay is not used up by the first upload, so a retry would fail the same
            // way.
            if (!c.again)
                continue;
            f.device->uploadSequence(0, "Fire show", show);
            ASSERT_TRUE(f.waitUpload());
        }
        // The text of an earlier failure must be gone once an upload has succeeded.
        EXPECT_EQ(f.device->getMessage(), "");
        EXPECT_EQ(f.sim.stored("bank1.bin"), show->getBinary());
        const std::vector<std::string> messages = lwtest::takeStatusMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].rfind("Upload finished ", 0), 0u) << messages[0];
    }
}

// "Upload finished" times the transfer up to its last acknowledgement: it spans at least the
// acknowledgements the device sent, and it ends before the pause and the bank reload after them
// (the device's first bank question comes 550 ms after the last acknowledgement).
TEST(Zo2Device, TimesTheUploadToItsLastAcknowledgement)
{
    Zo2Fixture f({"--bank", "1,7,Old show,100"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->initialize();
    ASSERT_EQ(f.device->getBankName(0), "Old show");
    lwtest::takeStatusMessages();
    auto show = lwtest::makeShow(DeviceHardware::HW_ZO2_HOOP, lwtest::makeScript(20000));
    // More than three blocks of data give at least four frames, so there are several
    // acknowledgements between which time can pass.
    ASSERT_GT(show->getBinarySize(), 3 * int(Zo2Device::binaryBlockData));
    f.device->uploadSequence(0, "New show", show);
    ASSERT_TRUE(f.waitUpload());
    const std::vector<std::string> messages = lwtest::takeStatusMessages();
    ASSERT_EQ(messages.size(), 1u);
    const std::string prefix = "Upload finished ";
    ASSERT_EQ(messages[0].rfind(prefix, 0), 0u) << messages[0];
    const double reported = std::stod(messages[0].substr(prefix.size()));

    // The simulator's times, in ms: the erase that begins the upload, the acknowledgements
    // after the announcement's own, and the bank question after them.
    double erase = -1, firstAck = -1, lastAck = -1, reload = -1;
    bool announced = false;
    int oks = 0;
    std::string in, out;
    for (const lwsim::Transcript::Entry& e : lwsim::Transcript::read(f.sim.transcript().string())) {
        // An entry may hold part of a line or several lines. Bytes therefore gather per direction
        // until a newline comes, and a line takes the time of the entry that completed it.
        std::string& text = e.direction == '<' ? in : out;
        if (e.direction == '#')
            continue;
        text += e.bytes;
        for (size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1)) {
            const std::string line = text.substr(0, end + 1);
            if (e.direction == '<') {
                if (line == "sm 1 0\n" && erase < 0)
                    erase = e.ms;
                if (line.rfind("fW e ", 0) == 0)
                    announced = true;
                // An sd also follows initialize and the erase of the old show; the first one after
                // the announcement marks the bank reload.
                if (line == "sd\n" && announced && reload < 0)
                    reload = e.ms;
            } else if (announced && reload < 0 && line == "OK\r\n" && ++oks >= 2) {
                // The first OK after the announcement is its own answer, so firstAck is taken from
                // the second, which answers the first frame.
                if (firstAck < 0)
                    firstAck = e.ms;
                lastAck = e.ms;
            }
        }
    }
    ASSERT_GE(erase, 0);
    ASSERT_GT(lastAck, firstAck);
    ASSERT_GT(reload, lastAck);
    // The 0.005 s absorbs rounding to hundredths. With acknowledgements from 1200 to 1700 ms the
    // report must be at least 0.495; with the erase at 1000 ms and the reload at 2250 ms it must
    // stay below 1.255.
    EXPECT_GE(reported + 0.005, (lastAck - firstAck) / 1000.0);
    EXPECT_LT(reported - 0.005, (reload - erase) / 1000.0);
}

// The old show is erased before the new one is announced, so after a refusal the bank is empty and
// the old name does not come back. No frame may follow a refused announcement.
TEST(Zo2Device, ReportsARefusedAnnouncementAsAnErasedBank)
{
    Zo2Fixture f({"--refuse-announce", "--bank", "1,7,Old show,100"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->initialize();
    auto show = lwtest::makeShow(DeviceHardware::HW_ZO2_HOOP, lwtest::makeScript(3000));
    f.device->uploadSequence(0, "New show", show);
    ASSERT_TRUE(f.waitUpload());
    EXPECT_EQ(f.device->getMessage(), "Upload to Bank 1 failed: announcement refused");
    EXPECT_EQ(f.device->getBankName(0), "");
    for (const std::string& line : f.sim.commands())
        EXPECT_FALSE(isFrame(line));
}

TEST(Zo2Device, StopsAtTheFirstFailedWriteWhenUnplugged)
{
    Zo2Fixture f({"--unplug-after", "2500"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->initialize();
    // The capture begins after initialize, so what that logs while it loads the banks does not
    // count against the checks below.
    platform::LogCaptureSink::Scope log;
    auto show = lwtest::makeShow(DeviceHardware::HW_ZO2_HOOP, lwtest::makeScript(40000));
    ASSERT_GT(show->getBinarySize(), 5000);
    f.device->uploadSequence(0, "Fire show", show);
    ASSERT_TRUE(f.waitUpload());
    EXPECT_EQ(f.device->getMessage(), "Upload to Bank 1 failed: device disconnected");
    // Found gone while waiting for an answer, or at the first write that failed; never a
    // write per remaining block, nor the bank reload.
    EXPECT_LE(log->count("Failed write data"), 1u) << log->text();
    EXPECT_FALSE(log->contains("Bank sizes:"));
}

// The refusal comes within the call itself, so nothing is awaited. The waiting flag is set
// beforehand to show that a refusal clears it, and the old name still in place shows that the size
// is checked before the bank is erased.
TEST(Zo2Device, RefusesATooLargeShowAndKeepsTheBank)
{
    Zo2Fixture f({"--memory", "100", "--bank", "1,7,Old show,50"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->initialize();
    f.device->waiting = true;
    auto show = lwtest::makeShow(DeviceHardware::HW_ZO2_HOOP, lwtest::makeScript(3000));
    f.device->uploadSequence(0, "Big", show);
    EXPECT_EQ(f.device->getMessage(), "Sequence is too large for upload to Bank 1");
    EXPECT_FALSE(f.device->waiting.load());
    EXPECT_EQ(f.device->progress.load(), -1);
    EXPECT_EQ(f.device->getBankName(0), "Old show");
}

TEST(Zo2Device, WindowCallsReturnBeforeASilentDeviceAnswers)
{
    Zo2Fixture f({"--silent"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    // Without initialize the banks have no keys, and eraseBank sends nothing for a bank without
    // one, so a key is put in by hand.
    f.device->mainVariables->banks[1].key = "7";
    currentBank = 0;
    struct Step {
        std::function<void()> call;
        const char* command;
    };
    const Step steps[] = {
        {[&] { f.device->setName("New name"); }, "tsn New name"},
        {[&] { f.device->eraseBank(1); }, "fd 7"},
        {[&] { f.device->formatMemory(); }, "fDe"},
        {[&] { f.device->playShow(); }, "s1 o"},
        {[&] { f.device->stopShow(); }, "s0"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command);
        step.call();
        ASSERT_TRUE(waitFor([&] {
            // Comparing the beginning is enough, and needed for "s1 o", whose offset comes from
            // globals that another test may have set.
            for (const std::string& line : f.sim.commands())
                if (line.rfind(step.command, 0) == 0)
                    return true;
            return false;
        }));
        // Every exchange waits for its answer up to about a second; the next starts after.
        ASSERT_TRUE(f.waitIdle());
    }
}

// The digits 2020052000 are cut to 20200520, one day after the latest date that still gets
// hexadecimal text. Index 3 is stored as bank 4, and the last check makes sure the text form was
// not tried first.
TEST(Zo2Device, TakesBinaryFramesFromTheFirstFirmwareThatKnowsThem)
{
    Zo2Fixture f({}, "HW:ZO2;PID:F001;DT:2020052000");
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    auto show = lwtest::makeShow(DeviceHardware::HW_ZO2_HOOP, lwtest::makeScript(500));
    f.device->uploadSequence(3, "Edge", show);
    ASSERT_TRUE(f.waitUpload());
    EXPECT_EQ(f.sim.stored("bank4.bin"), show->getBinary());
    EXPECT_FALSE(f.commandsFrom("fW e ").empty());
    EXPECT_TRUE(f.commandsFrom("fw e ").empty());
}

// A device that answers 1.2 s late, beyond the one-second reply budget: each answer comes in
// the window of the next question and is dropped there, so no question takes another's
// answer; the device is reported as not responding. A loaded machine stretches the budget's
// idle polls, and an answer that comes within them is the question's own: whatever the
// timing, every value shown is its own question's answer or none.
TEST(Zo2Device, DropsAnswersThatComeInTheNextQuestionsWindow)
{
    Zo2Fixture f({"--name", "Zed", "--late", "1200", "--param", "buf-sz=4096"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    platform::LogCaptureSink::Scope log;
    // A recognition that heard nothing in its window: its answer arrives in "trn"'s window.
    const bool versionLate = f.sim.port->sendCommand("v").empty();
    f.device->initialize();
    EXPECT_TRUE(f.device->isInitialized());
    const std::string name = f.device->getName();
    EXPECT_TRUE(name == "" || name == "Zed") << name;
    const std::string user = f.device->getFactorySettings()->getUserString(false);
    EXPECT_TRUE(user == "" || user == "prop") << user;
    // A buffer size of -1 means that no value was received.
    const int buffer = f.device->getFactorySettings()->getBufferSize(false);
    EXPECT_TRUE(buffer == -1 || buffer == 4096) << buffer;
    for (const ZoBank& bank : f.device->getBanks())
        EXPECT_EQ(bank.name, "");
    // On a loaded machine the answer to v may still come within its window. Then there is no late
    // answer to drop, and the log is not checked.
    if (versionLate) {
        EXPECT_TRUE(log->contains("Dropped the late answer to \"v\" before \"trn\": HW:ZO2;PID:F001;DT:2021020512"));
    }
    // Not responding only when no question was answered in its window.
    if (f.device->notResponding.load()) {
        EXPECT_TRUE(name.empty() && user.empty() && buffer == -1);
    }
    // The wire: every question went out once, in order. A loaded simulator may not have read
    // the last ones yet.
    const std::vector<std::string> last{"sd", "fsem"};
    std::vector<std::string> wire;
    EXPECT_TRUE(waitFor([&] {
        wire = f.sim.commands();
        // Three commands at the front and two at the end make five. What lies between depends on
        // which answers came in time, so it is not compared.
        return wire.size() >= 5 && std::vector<std::string>(wire.end() - 2, wire.end()) == last;
    })) << ::testing::PrintToString(wire);
    ASSERT_GE(wire.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(wire.begin(), wire.begin() + 3), (std::vector<std::string>{"v", "trn", "clf"}));
    // Proves that the simulator did answer trn. Without it an empty name could also mean that no
    // reply was ever sent.
    EXPECT_TRUE(waitFor([&] {
        return lwtest::transcriptBytes(f.sim.transcript(), '>').find("Zed\r\nOK\r\n") != std::string::npos;
    }));
}

// Erase Chip on a device that does not answer says so, in its message, the status bar and its
// message log; so does the configurator's load.
TEST(Zo2Device, ReportsAnEraseAndALoadThatGotNoAnswer)
{
    Zo2Fixture f({"--silent"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    lwtest::takeStatusMessages();
    f.device->formatMemory();
    ASSERT_TRUE(f.sim.waitForCommand("fDe"));
    // The command is on the wire before its reply window is over, so seeing fDe is not enough; the
    // message appears once the wait for an answer has failed.
    ASSERT_TRUE(waitFor([&] { return !f.device->getMessage().empty(); }));
    EXPECT_EQ(f.device->getMessage(), Zo2Device::eraseNotAnsweredText);
    EXPECT_TRUE(f.device->notResponding.load());
    const std::vector<std::string> posted = lwtest::takeStatusMessages();
    EXPECT_NE(std::find(posted.begin(), posted.end(), Zo2Device::eraseNotAnsweredText), posted.end());
    auto settings = f.device->getFactorySettings();
    // An empty queue yields a default message, so a missing log line shows up as a failed
    // comparison instead of a call to back() on an empty list.
    auto lastLog = [&] {
        const auto lines = settings->messageQueue->copyMessages();
        return lines.empty() ? ConfigMessageQueue::Message{} : lines.back();
    };
    EXPECT_EQ(lastLog().text, Zo2Device::eraseNotAnsweredText);
    EXPECT_EQ(lastLog().kind, ConfigMessageQueue::error);

    bool loaded = false;
    // The callback comes after a failed load as well, so the wait ends and the last log line tells
    // the outcome.
    settings->loadConfiguration([&] { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    EXPECT_EQ(lastLog().text, "Loading configuration failed");
    EXPECT_EQ(lastLog().kind, ConfigMessageQueue::error);
}

// Names a device reports are kept no longer than a user can give them: a device name as long as
// a rename sends, a show name as long as a bank can be given.
TEST(Zo2Device, KeepsReportedNamesAtTheLengthsAUserCanGive)
{
    const std::string name(3000, 'N'), show(3000, 'S');
    Zo2Fixture f({"--name", name, "--bank", "2,K7," + show + ",100"});
    ASSERT_TRUE(f.started) << f.sim.sim.error();
    f.device->initialize();
    // The reported 3000 bytes are cut to 32, the same limit the rename test finds in its tsn
    // command.
    EXPECT_EQ(f.device->getName(), name.substr(0, 32));
    EXPECT_EQ(f.device->getBanks()[1].name, show.substr(0, gm::deviceText::maxBankNameBytes));
    // An overlong reply must not make the port count as lost.
    EXPECT_FALSE(f.sim.port->isGone());
}
