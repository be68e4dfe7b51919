// Show names that a device cannot store or list as they are: every kind of device gets the
// name in the form it stores and lists, finds it in its bank list after the upload and ends
// the upload as a success.
#include <gtest/gtest.h>

#include "UploadTestSupport.h"
#include "UsbSimSupport.h"
#include "comm/KpoiDevice.h"
#include "comm/RemoteUploader.h"
#include "comm/ShowNames.h"
#include "comm/SlaveList.h"
#include "comm/Zo2Device.h"
#include "model/DeviceHardware.h"

using namespace gm;
using lwtest::RemoteSim;

namespace {

// UID that the simulated slave is expected to answer to. The radio tests build both the command
// heads ("hswr 5A01C3,") and the dump file names ("5A01C3-b2.bin") from it.
const std::string showUid = "5A01C3";
// 17 bytes of text and 60 of filler make 77. The first 12 bytes are "A long show ", so a cut to 12
// leaves a trailing space that must survive.
const std::string longName = "A long show name " + std::string(60, 'z');

// The names of the table: each holds what one kind of device cannot take as it is.
const std::vector<std::pair<const char*, std::string>> names = {
    {"comma", "Fire, water"},
    {"semicolon", "Act 1; finale"},
    {"colon", "Intro: dawn"},
    {"brackets", "Set [B]"},
    {"control characters", "Tab\there\x01\x7f"},
    {"non-ASCII", "Sh\xc3\xb6w \xe6\x97\xa5\xe6\x9c\xac"},
    {"77 bytes", longName},
};

// A text shorter than the head is simply unequal: compare() clamps the length to the text, so no
// size check is needed first.
bool startsWith(const std::string& text, const std::string& head)
{
    return text.compare(0, head.size(), head) == 0;
}

// One upload ended as a success: "Upload finished ... sec" and no other status text.
void expectFinished(const std::vector<std::string>& texts)
{
    // The fatal check guards texts[0] below. It leaves only this helper, so the calling loop still
    // goes on to its next name.
    ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
    EXPECT_TRUE(startsWith(texts[0], "Upload finished ")) << texts[0];
}

// Matches the whole command, so one with a cut name or with extra text after it does not count as
// sent.
bool sent(const std::vector<std::string>& commands, const std::string& command)
{
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

// Deriving from ShowFixture lets a test pass itself to qsfShow() and kpoiImage(), which build
// their track groups through it.
class ShowNameUploadTest : public ::testing::Test, public lwtest::ShowFixture {
protected:
    // The lowered upload flag alone is not enough: the queue must be empty too, because the tests
    // then read the complete command traffic and the slave's bank list.
    static bool waitForEnd(RemoteDevice& remote)
    {
        return RemoteSim::waitFor([&] { return !remote.remoteUploader->uploading && remote.cmdQueue->isEmpty(); });
    }

    // The simulated slaves write the shows they store here. Each test gets its own directory, and
    // it outlives the simulator, which is a local of the test body.
    lwtest::TempDir dir;
};

} // namespace

// Pins the exact forms without any simulator. The upload tests below take their expected names
// from these same functions, so a wrong replacement rule would show up here and not there.
TEST(ShowNames, EachDeviceKindGetsTheFormItStoresAndLists)
{
    struct Case {
        std::string name, kpoi, zo2, slave, legacy;
    };
    // Replacement goes by character, not by byte: the three bytes e6 97 a5 become a single "?". A
    // replaced comma keeps the space after it, hence two spaces in "Fire  water". In the 257-byte
    // row the Kpoi form drops the whole two-byte character and ends at 255, while the ZO2 and
    // slave forms turn it into "?" first and so keep 256 bytes. The literal "a\xff" "b" is split
    // because the b would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"Fire, water", "Fire  water", "Fire, water", "Fire  water", "Fire, water"},
        {"Act 1; finale", "Act 1; finale", "Act 1; finale", "Act 1; finale", "Act 1  final"},
        {"Intro: dawn", "Intro: dawn", "Intro  dawn", "Intro  dawn", "Intro: dawn"},
        {"Set [B]", "Set [B]", "Set (B)", "Set (B)", "Set (B)"},
        {"Say \"hi\"", "Say \"hi\"", "Say \"hi\"", "Say \"hi\"", "Say 'hi'"},
        {"Tab\there\x01\x7f\r\n", "Tabhere", "Tabhere", "Tabhere", "Tabhere"},
        {"Sh\xc3\xb6w \xe6\x97\xa5", "Sh\xc3\xb6w \xe6\x97\xa5", "Sh?w ?", "Sh?w ?", "Sh?w ?"},
        // A byte that begins no character is one character too.
        {"a\xff" "b", "a\xff" "b", "a?b", "a?b", "a?b"},
        {longName, longName, longName, longName, "A long show "},
        // Cut to what a device's bank list is read to, never inside a character.
        {std::string(255, 'x') + "\xc3\xb6", std::string(255, 'x'), std::string(255, 'x') + "?",
         std::string(255, 'x') + "?", "xxxxxxxxxxxx"},
        {"", "no_name", "no_name", "no_name", "no_name"},
        {"\t\r\n", "no_name", "no_name", "no_name", "no_name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.name));
        EXPECT_EQ(kpoiShowName(c.name), c.kpoi);
        EXPECT_EQ(zo2ShowName(c.name), c.zo2);
        EXPECT_EQ(slaveShowName(c.name), c.slave);
        EXPECT_EQ(legacySlaveShowName(c.name), c.legacy);
    }
}

TEST_F(ShowNameUploadTest, KpoiListsEveryNameItWasSent)
{
    const std::string id = "KPOI5_160_v0.44_A";
    lwtest::UsbSim sim(lwtest::kpoiSimProgram());
    ASSERT_TRUE(sim.start({"--id", id})) << sim.sim.error();
    auto device = std::make_shared<KpoiDevice>(sim.port, id + "\r\n", sim.firmwareConfig);
    device->initialize();
    auto show = lwtest::makeShow(DeviceHardware::HW_KPOI, lwtest::makeScript(1500));
    for (const auto& [what, name] : names) {
        SCOPED_TRACE(what);
        // Empties the collected status texts, so that expectFinished() counts only those of this
        // upload.
        lwtest::takeStatusMessages();
        device->uploadSequence(1, name, show);
        // Waits for the progress to be back at -1 and for the port to be released before the
        // traffic and the bank name are read.
        ASSERT_TRUE(lwtest::waitFor([&] { return device->uploadProgress.load() == -1 && !sim.port->mBusy.load(); }));
        const std::string stored = kpoiShowName(name);
        // Bank indexes count from 0 in the code and from 1 in the command, so index 1 goes out as
        // "w2".
        EXPECT_TRUE(sent(sim.commands(), "w2," + stored)) << sim.notes();
        EXPECT_EQ(device->getBankName(1), stored);
        EXPECT_EQ(device->getMessage(), "");
        expectFinished(lwtest::takeStatusMessages());
    }
}

TEST_F(ShowNameUploadTest, Zo2OnUsbListsEveryNameItWasSent)
{
    const std::string id = "HW:ZO2;PID:F001;DT:2021020512";
    lwtest::UsbSim sim(lwtest::zo2SimProgram());
    ASSERT_TRUE(sim.start({"--id", id})) << sim.sim.error();
    auto device = std::make_shared<Zo2Device>(sim.port, id + "\r\nOK\r\n", sim.firmwareConfig);
    device->initialize();
    auto show = lwtest::makeShow(DeviceHardware::HW_ZO2_HOOP, lwtest::makeScript(3000));
    // One image serves the whole loop: only the name changes between uploads, so the stamp and
    // size expected in the command stay the same.
    const std::string image = show->getBinary();
    for (const auto& [what, name] : names) {
        SCOPED_TRACE(what);
        lwtest::takeStatusMessages();
        device->uploadSequence(1, name, show);
        ASSERT_TRUE(lwtest::waitFor(
            [&] { return device->progress.load() == -1 && !device->uploading.load() && !sim.port->mBusy.load(); }));
        const std::string stored = zo2ShowName(name);
        // The name comes last in the command, after the stamp, bank and byte count, and may itself
        // contain spaces.
        EXPECT_TRUE(sent(sim.commands(), "fW e " + Zo2Device::stampText(image) + " b2 " +
                                             std::to_string(image.size()) + " " + stored))
            << sim.notes();
        EXPECT_EQ(device->getBankName(1), stored);
        EXPECT_EQ(device->getMessage(), "");
        expectFinished(lwtest::takeStatusMessages());
    }
}

TEST_F(ShowNameUploadTest, Zo2SlaveListsEveryNameItWasSent)
{
    RemoteSim sim(dir.path());
    auto remote = lwtest::connectRemote(sim, {"--kind", "new", "--date", "20210801", "--model", "F010", "--slaves", "1"},
                                        dir.path(), RemoteDevice::KIND_NEW);
    const SlaveDeviceRef slave = remote->slaveList->getSlaves(false).at(0);
    // Eight elements 300 ms apart, with the end mark at 8 * 300 + 300 = 2700 ms. The image is made
    // once, since the name travels only in the command.
    const DataCacheRef data = lwtest::kpoiImage(*this, 60, 8);
    const std::string image = data->getBinary();
    for (const auto& [what, name] : names) {
        SCOPED_TRACE(what);
        lwtest::takeStatusTexts();
        // Must be read before the upload starts: it is the index of the first command this upload
        // sends, as the list also holds the traffic of connecting and of earlier names.
        const size_t before = sim.commands().size();
        remote->remoteUploader->uploadKpoiSequence(slave, 1, name, data);
        ASSERT_TRUE(waitForEnd(*remote));
        const std::string stored = slaveShowName(name);
        const std::vector<std::string> commands = sim.commands();
        ASSERT_GT(commands.size(), before);
        EXPECT_TRUE(startsWith(commands[before], "hswr " + showUid + ","));
        // Checks that the command ends with the stored name. The size test comes first because the
        // unsigned subtraction would otherwise wrap and compare() would throw.
        EXPECT_TRUE(commands[before].size() >= stored.size() &&
                    commands[before].compare(commands[before].size() - stored.size(), stored.size(), stored) == 0)
            << commands[before];
        EXPECT_EQ(slave->getMainVariables().banks[1].name, stored);
        EXPECT_EQ(slave->mMessage.text, "");
        EXPECT_EQ(lwtest::readFile(dir.path() / (showUid + "-b2.bin")), image);
        expectFinished(lwtest::takeStatusTexts());
    }
}

TEST_F(ShowNameUploadTest, Zo1SlaveListsEveryNameItWasSent)
{
    RemoteSim sim(dir.path());
    auto remote = lwtest::connectRemote(sim, {"--slaves", "1"}, dir.path());
    const SlaveDeviceRef slave = remote->slaveList->getSlaves(false).at(0);
    for (const auto& [what, name] : names) {
        SCOPED_TRACE(what);
        // Compiled anew for each name, because a QSF show carries its name inside the data, unlike
        // the Kpoi image.
        const DataCacheRef data = lwtest::qsfShow(*this, name, 12);
        const QsfCommandList qsf = data->getQsfData();
        lwtest::takeStatusTexts();
        const size_t before = sim.commands().size();
        remote->remoteUploader->uploadQsfSequence(slave, 1, data);
        ASSERT_TRUE(waitForEnd(*remote));
        // Starts from the name in the compiled show rather than the table's, since the compiled
        // one is what the uploader is given.
        const std::string stored = slaveShowName(qsf.name);
        const std::vector<std::string> commands = sim.commands();
        ASSERT_GT(commands.size(), before);
        EXPECT_TRUE(startsWith(commands[before], "hswr " + showUid + ",")) << commands[before];
        // Taking the text after the last comma works because the slave form has no commas; one
        // left in the name would cut the result short and fail the comparison.
        EXPECT_EQ(commands[before].substr(commands[before].rfind(',') + 1), stored);
        EXPECT_EQ(slave->getMainVariables().banks[1].name, stored);
        EXPECT_EQ(slave->mMessage.text, "");
        // The name record holds the name the slave lists; the rest of the show is as compiled.
        QsfCommandList sentShow = qsf;
        sentShow.rename(stored);
        const std::string bytes = lwtest::readFile(dir.path() / (showUid + "-b2.bin"));
        EXPECT_EQ(bytes, lwtest::bytesOfHex(sentShow.toHex()));
        // The name record is bytes 12 to 23, zero-padded or cut: "Fire  water" is 11 bytes and
        // gets one zero, while the 77-byte name keeps only "A long show ".
        EXPECT_EQ(bytes.substr(12, 12), (stored + std::string(12, '\0')).substr(0, 12));
        expectFinished(lwtest::takeStatusTexts());
    }
}

// An older slave behind a remote of today: the "lds" upload ends with the "slist" list, read
// in its own form. Its success is reported as any other's: no message on the row, "Upload
// finished".
TEST_F(ShowNameUploadTest, OlderSlaveBehindANewerRemoteListsEveryNameItWasSent)
{
    RemoteSim sim(dir.path());
    auto remote = lwtest::connectRemote(sim, {"--date", "20220115", "--slave-dt", "20180813120000", "--slaves", "1"},
                                        dir.path());
    const SlaveDeviceRef slave = remote->slaveList->getSlaves(false).at(0);
    // Makes sure the slave really reports the old firmware, the first eight digits of --slave-dt,
    // before anything is concluded about the "lds" path.
    ASSERT_EQ(slave->getMainVariables().firmwareVersion, 20180813);
    for (const auto& [what, name] : names) {
        SCOPED_TRACE(what);
        const DataCacheRef data = lwtest::qsfShow(*this, name, 12);
        lwtest::takeStatusTexts();
        const size_t before = sim.commands().size();
        remote->remoteUploader->uploadQsfSequence(slave, 1, data);
        ASSERT_TRUE(waitForEnd(*remote));
        const std::vector<std::string> commands = sim.commands();
        ASSERT_GT(commands.size(), before);
        EXPECT_EQ(commands[before], "ldson " + showUid);
        EXPECT_EQ(commands.back(), "slist " + showUid);
        // The name record holds the name the slave lists; the rest of the show is as compiled.
        const std::string stored = legacySlaveShowName(data->getQsfData().name);
        // Works on a copy, so the show in the cache entry stays as it was compiled.
        QsfCommandList sentShow = data->getQsfData();
        sentShow.rename(stored);
        // Besides the name, the stored show differs in its first word, where the character code of
        // '1' (0x31) is ORed into the low byte. It is the digit that also appears in the dump name
        // "lds1".
        sentShow.commands[0].words[0] |= uint32_t('1');
        EXPECT_EQ(lwtest::readFile(dir.path() / (showUid + "-lds1.bin")), lwtest::bytesOfHex(sentShow.toHex()));
        EXPECT_EQ(slave->getMainVariables().banks[1].name, stored);
        EXPECT_EQ(slave->mMessage.text, "");
        EXPECT_FALSE(slave->mUploading);
        expectFinished(lwtest::takeStatusTexts());
    }
}
