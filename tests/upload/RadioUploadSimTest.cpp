// Radio uploads through the remote simulator: the slave side stores what it is sent, maps the
// bank and answers the bank list, so what the tests compare is what a prop would hold.
#include <gtest/gtest.h>

#include "UploadTestSupport.h"
#include "comm/AbstractSerial.h"
#include "comm/DeviceHandleKinds.h"
#include "comm/DeviceList.h"
#include "comm/RemoteDevice.h"
#include "comm/RemoteUploader.h"
#include "comm/SlaveList.h"
#include "comm/ZoFirmware.h"
#include "platform/LogCaptureSink.h"
#include "support/StoppedProcess.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <map>
#include <mutex>

using namespace gm;
using lwtest::RemoteSim;
using Commands = std::vector<std::string>;

namespace {

// Radio commands to the first slave carry this address, and the simulator puts it at the front of
// the names of the files it dumps. The older commands use the slave's number, 1, instead.
const std::string uidA = "5A01C3";
const std::string uidB = "5A02C3";

// Drives a RemoteDevice against a simulator process and compares up to three views of one upload:
// the commands the simulator received, the bytes it stored, and what the application holds about
// the slave. ShowFixture is a base so that a test can pass itself to the helpers that build shows.
class RadioUploadSimTest : public ::testing::Test, public lwtest::ShowFixture {
protected:
    // args set what the simulator plays, kind what the application takes the remote for. The two
    // have to agree: a test with "--kind new" also passes KIND_NEW.
    std::unique_ptr<RemoteDevice> connect(RemoteSim& remoteSim, std::vector<std::string> args,
                                          int kind = RemoteDevice::KIND_CLASSIC)
    {
        return lwtest::connectRemote(remoteSim, std::move(args), dir.path(), kind);
    }

    // Both conditions are needed. Commands can still wait in the queue when uploading has dropped,
    // and a test that compared the command list or the banks then would see them incomplete.
    static bool waitForEnd(RemoteDevice& remote)
    {
        return RemoteSim::waitFor([&] { return !remote.remoteUploader->uploading && remote.cmdQueue->isEmpty(); });
    }

    // The list is copied once, so both iterators belong to the same snapshot while the simulator
    // may still be adding to it. If from lies beyond the end, min turns the result into an empty
    // list instead of an iterator out of range.
    static Commands since(const RemoteSim& remoteSim, size_t from)
    {
        const Commands all = remoteSim.commands();
        return Commands(all.begin() + long(std::min(from, all.size())), all.end());
    }

    // An upload occupies the command queue, the serial port and the slave. Whichever way it ends,
    // they have to be free again, or the next upload on this remote could not run. A progress of
    // -1 means that no upload is shown.
    static void expectReleased(RemoteDevice& remote, SlaveDevice& slave)
    {
        EXPECT_FALSE(remote.remoteUploader->uploading);
        EXPECT_FALSE(remote.cmdQueue->mLocked);
        // The port pointer is loaded atomically because it is shared with other threads.
        EXPECT_FALSE(std::atomic_load(&remote.cmdQueue->mSerial)->mBusy);
        EXPECT_FALSE(slave.mUploading);
        EXPECT_EQ(slave.mProgress, -1);
    }

    std::string dumped(const std::string& name) const { return lwtest::readFile(dir.path() / name); }

    // Declared before sim, whose initialiser uses its path. Members are destroyed in reverse, so
    // the simulator is gone before its directory is removed.
    lwtest::TempDir dir;
    RemoteSim sim{dir.path()};
};

// A new remote takes 384 bytes a block, which is 768 characters of hex. Bank 2 starts out with
// "Old show" under the key A3F0, so the test also follows how a show is replaced.
TEST_F(RadioUploadSimTest, KpoiImageReachesAZo2SlaveInBlocksOf384)
{
    const DataCacheRef data = lwtest::kpoiImage(*this, 60, 8);
    ASSERT_TRUE(data && !data->isEmpty());
    const std::string image = data->getBinary();
    auto remote = connect(sim,
                          {"--kind", "new", "--date", "20210801", "--model", "F010", "--slaves", "1", "--bank",
                           "2=A3F0 512 7[Old show]"},
                          RemoteDevice::KIND_NEW);
    const SlaveDeviceRef slave = remote->slaveList->getSlaves(false).at(0);
    // The application counts banks from 0 and the simulator's options and the "b2" of the commands
    // from 1, so banks[1] is bank 2.
    ASSERT_EQ(slave->getMainVariables().banks[1].key, "A3F0");
    // Connecting has already sent commands. The count marks where those of the upload begin.
    const size_t before = sim.commands().size();
    platform::LogCaptureSink::Scope capture;

    {
        // Unanswered, the upload is surely still under way.
        lwtest::StoppedProcess held(sim.sim.pid());
        ASSERT_TRUE(held.stopped());
        remote->remoteUploader->uploadKpoiSequence(slave, 1, "Juggle", data);
        EXPECT_TRUE(remote->remoteUploader->uploading);
    }
    ASSERT_TRUE(waitForEnd(*remote));

    const std::string hex = RemoteUploader::toHex(image);
    // The first four bytes of the image, read as a little-endian number: hex beginning 01020304
    // gives 04030201. The same stamp later becomes the key of the bank.
    const std::string stamp = hex.substr(6, 2) + hex.substr(4, 2) + hex.substr(2, 2) + hex.substr(0, 2);
    // The opening command carries stamp, kind, bank, size in bytes and name. An image is sent as
    // kind "e", a QSF show as "i", and the last letter of the final command follows suit: "fse" or
    // "fsi".
    Commands expected = {"hswr " + uidA + "," + stamp + ",e,b2," + std::to_string(image.size()) + ",Juggle"};
    // Offsets count bytes, while the hex text has two characters for each, so offset 384 starts at
    // character 768. The last block may be shorter; substr stops at the end of the text.
    for (size_t offset = 0; offset < image.size(); offset += 384)
        expected.push_back("hswr " + uidA + ",o" + std::to_string(offset) + "," + hex.substr(2 * offset, 768));
    // Counted before the closing commands are added, so only the opening command has to be taken
    // off.
    const size_t blocks = expected.size() - 1;
    // The old show is erased by its key, and only after the close of the new one. In between, the
    // slave holds both.
    expected.insert(expected.end(), {"hswr " + uidA + ",h", "dcmd " + uidA + ",fd A3F0", "dcmd " + uidA + ",sd",
                                     "dcmd " + uidA + ",fse"});
    EXPECT_EQ(since(sim, before), expected);
    EXPECT_EQ(dumped(uidA + "-b2.bin"), image);

    // The close waits 100 ms behind the last data answer.
    const auto timed = lwtest::timedCommands(dir.path() / "remote-transcript.txt");
    // Starts at 1 because each close is measured against the command before it. The times are in
    // milliseconds.
    for (size_t i = 1; i < timed.size(); ++i)
        if (timed[i].second == "hswr " + uidA + ",h") {
            EXPECT_GE(timed[i].first - timed[i - 1].first, 100.0);
        }

    const ZoMainVariables v = slave->getMainVariables();
    // Name and key must both be new. A leftover A3F0 would make the next upload erase a show that
    // is already gone.
    EXPECT_EQ(v.banks[1].name, "Juggle");
    EXPECT_EQ(v.banks[1].key, stamp);
    EXPECT_EQ(slave->mMessage.text, "");
    expectReleased(*remote, *slave);
    EXPECT_TRUE(capture->contains("UPLOAD QSF STATISTICS"));
    EXPECT_TRUE(capture->contains("\t\t Num. of blocks: " + std::to_string(blocks) + "\n"));
    EXPECT_TRUE(capture->contains("\t\t Total: " + std::to_string(image.size()) + " byte"));
    // Taking the texts also empties the list. Exactly one is expected, so neither progress nor an
    // intermediate state may reach the status bar as a text of its own.
    const auto texts = lwtest::takeStatusTexts();
    ASSERT_EQ(texts.size(), 1u);
    // The duration in the middle varies from run to run, so only the beginning and the unit at the
    // end are compared.
    EXPECT_EQ(texts[0].rfind("Upload finished ", 0), 0u) << texts[0];
    EXPECT_EQ(texts[0].substr(texts[0].size() - 4), " sec");
}

TEST_F(RadioUploadSimTest, QsfShowReachesAZo1SlaveThroughAClassicRemote)
{
    const DataCacheRef data = lwtest::qsfShow(*this, "Fire", 40);
    const QsfCommandList qsf = data->getQsfData();
    auto remote = connect(sim, {"--slaves", "1"});
    const SlaveDeviceRef slave = remote->slaveList->getSlaves(false).at(0);
    const size_t before = sim.commands().size();

    remote->remoteUploader->uploadQsfSequence(slave, 3, data);
    ASSERT_TRUE(waitForEnd(*remote));

    const Commands sent = since(sim, before);
    // Checked first, because the lines below index into the list.
    ASSERT_GE(sent.size(), 4u);
    const std::string head = "hswr " + uidA + ",";
    // The 8 characters after the head are the stamp, which is skipped here. The size is 12 bytes
    // for each command, since a command consists of three 32-bit words, and bank index 3 is sent
    // as "b4".
    EXPECT_EQ(sent[0].substr(head.size() + 8), ",i,b4," + std::to_string(12 * qsf.commands.size()) + "," + qsf.name);
    // A remote dated after 20210720 that is not a new remote takes 480 bytes a block.
    EXPECT_EQ(sent[1], head + "o0," + qsf.toHex().substr(0, 960));
    EXPECT_EQ(sent.back(), "dcmd " + uidA + ",fsi");
    // The slave's file is compared with the full show, so a lost, doubled or misplaced block after
    // the first would show here.
    EXPECT_EQ(dumped(uidA + "-b4.bin"), lwtest::bytesOfHex(qsf.toHex()));
    EXPECT_EQ(slave->getMainVariables().banks[3].name, qsf.name);
    expectReleased(*remote, *slave);
    const auto texts = lwtest::takeStatusTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Upload finished ", 0), 0u) << texts[0];
}

// Firmware of 20180813 is the last day before the newer form begins at 20180814. The older form
// addresses the slave by number, counts banks from 0 and sends text blocks, and nearly every step
// is followed by "loprc".
TEST_F(RadioUploadSimTest, OlderSlaveTakesTheLdsSequence)
{
    const DataCacheRef data = lwtest::qsfShow(*this, "Old", 20);
    const QsfCommandList qsf = data->getQsfData();
    auto remote = connect(sim, {"--date", "20180101", "--group", "--slave-dt", "20180813120000", "--slaves", "1"});
    const SlaveDeviceRef slave = remote->slaveList->getSlaves(false).at(0);
    ASSERT_EQ(slave->getMainVariables().firmwareVersion, 20180813);
    const size_t before = sim.commands().size();
    // Holds each progress value once for as long as it lasts, so the order of the changes can be
    // checked afterwards.
    std::vector<int> progress;

    {
        lwtest::StoppedProcess held(sim.sim.pid());
        ASSERT_TRUE(held.stopped());
        remote->remoteUploader->uploadQsfSequence(slave, 2, data);
        EXPECT_TRUE(remote->remoteUploader->uploading);
    }
    ASSERT_TRUE(RemoteSim::waitFor([&] {
        const int p = slave->mProgress;
        if (progress.empty() || progress.back() != p)
            progress.push_back(p);
        return !remote->remoteUploader->uploading && remote->cmdQueue->isEmpty();
    }));

    // The bank is cleared before the first write and made valid by "ldsupdate" after the last. The
    // closing "slist" reads the banks back, and that is where the name checked below comes from.
    Commands expected = {"ldson 1", "ldsclear 1,2", "loprc 1"};
    for (unsigned long i = 0; i < qsf.getBlockCount(); ++i)
        expected.insert(expected.end(), {"ldswrite 1," + qsf.getBlockText(i, 2), "loprc 1"});
    expected.insert(expected.end(), {"ldsupdate 1,2,-1", "loprc 1", "ldsoff 1", "loprc 1", "slist 1"});
    EXPECT_EQ(since(sim, before), expected);
    // The records as the older slave keeps them: the bank digit in the show's first byte.
    QsfCommandList stored = qsf;
    // The character '2', 0x32, goes into the low byte of the first word; the OR leaves the other
    // three bytes as they are.
    stored.commands[0].words[0] |= uint32_t('2');
    EXPECT_EQ(dumped(uidA + "-lds2.bin"), lwtest::bytesOfHex(stored.toHex()));
    // The older form keeps at most 12 characters of a name.
    EXPECT_EQ(slave->getMainVariables().banks[2].name, qsf.name.substr(0, 12));
    EXPECT_EQ(slave->mMessage.text, "");
    EXPECT_EQ(progress.back(), -1);
    // Progress may only rise while the upload runs. The -1 at the end, and one at the front if the
    // first poll came early, mean "no upload" and are left out: of -1, 0, 40, 80, -1 only 0, 40,
    // 80 are compared.
    EXPECT_TRUE(std::is_sorted(progress.begin() + (progress.front() == -1 ? 1 : 0), progress.end() - 1)) <<
        ::testing::PrintToString(progress);
    expectReleased(*remote, *slave);
}

// The newer form names the slave by its address, counts the bank from 1 and erases the show by its
// key. The older one uses the slave's number and the bank index from 0, so index 2 is sent as 3 in
// the first case and index 0 stays 0 in the second.
TEST_F(RadioUploadSimTest, BankEraseInBothFirmwareForms)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        unsigned bank;
        Commands commands;
    };
    const Case cases[] = {
        {"dated 20180814 or later", {"--slaves", "1"}, 2,
         {"dcmd " + uidA + ",sm 3 0", "dcmd " + uidA + ",fd B7", "dcmd " + uidA + ",sd", "dcmd " + uidA + ",fsi"}},
        {"older", {"--date", "20180101", "--group", "--slave-dt", "20180813120000", "--slaves", "1"}, 0,
         {"ldson 1", "ldsclear 1,0", "loprc 1", "ldsoff 1", "slist 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The firmware dates are start options of the simulator, so each case needs a process and
        // a directory of its own.
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        auto remote = connect(caseSim, c.args);
        const SlaveDeviceRef slave = remote->slaveList->getSlaves(false).at(0);
        // The bank has to hold a show at first; otherwise the empty name at the end would prove
        // nothing.
        ASSERT_FALSE(slave->getMainVariables().banks[c.bank].name.empty());
        // eraseBank is given only a bank. It works on the slaves that are selected.
        slave->mSelected = true;
        const size_t before = caseSim.commands().size();

        {
            lwtest::StoppedProcess held(caseSim.sim.pid());
            ASSERT_TRUE(held.stopped());
            remote->remoteUploader->eraseBank(c.bank);
            // The flag is set within the call itself, before the remote has answered anything.
            // With the simulator held still, this cannot be missed.
            EXPECT_TRUE(slave->mBusy);
        }
        // The count of commands keeps the wait from ending before they have all arrived, the other
        // two conditions keep it from ending before their answers are dealt with.
        ASSERT_TRUE(RemoteSim::waitFor([&] {
            return caseSim.commands().size() >= before + c.commands.size() && remote->cmdQueue->isEmpty() &&
                   !slave->mBusy;
        }));
        EXPECT_EQ(since(caseSim, before), c.commands);
        EXPECT_EQ(slave->getMainVariables().banks[c.bank].name, "");
        EXPECT_EQ(slave->mMessage.text, "");
    }
}

// The erase of an older slave ends with "slist" also behind a remote of today; its answer is
// read in the slave's form, so the banks it keeps stay listed and a bank it did not erase is
// reported.
TEST_F(RadioUploadSimTest, OlderSlaveBehindANewerRemoteReadsItsOwnListAfterAnErase)
{
    struct Case {
        const char* name;
        std::vector<std::string> fault;
        std::string bank0, message;
    };
    // In the second case the simulator answers "ldsclear" with an error. The bank then keeps its
    // show, and the message names it as bank 1 although the index is 0.
    const Case cases[] = {
        {"erased", {}, "", ""},
        {"refused", {"--prompt", "ldsclear=CMD>Error 4"}, "Fire show", "Bank 1 not erased"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        std::vector<std::string> args = {"--date", "20220115", "--slave-dt", "20180813120000", "--slaves", "1"};
        args.insert(args.end(), c.fault.begin(), c.fault.end());
        auto remote = connect(caseSim, args);
        const SlaveDeviceRef slave = remote->slaveList->getSlaves(false).at(0);
        ASSERT_EQ(slave->getMainVariables().firmwareVersion, 20180813);
        ASSERT_EQ(slave->getMainVariables().banks[0].name, "Fire show");
        slave->mSelected = true;
        const size_t before = caseSim.commands().size();

        remote->remoteUploader->eraseBank(0);
        ASSERT_TRUE(RemoteSim::waitFor([&] {
            // Five commands, as in the older form of the erase: on, clear, loprc, off and slist.
            return caseSim.commands().size() >= before + 5 && remote->cmdQueue->isEmpty() && !slave->mBusy;
        }));
        const Commands sent = since(caseSim, before);
        // Behind this remote "slist" carries the slave's address, not its number. The order of the
        // other commands is not the point here, so only this one is looked for.
        EXPECT_NE(std::find(sent.begin(), sent.end(), "slist " + uidA), sent.end());
        const ZoMainVariables v = slave->getMainVariables();
        EXPECT_EQ(v.banks[0].name, c.bank0);
        // A bank the erase did not touch. If the answer were read in the wrong form, this name
        // would be lost or garbled even though the erase itself went well.
        EXPECT_EQ(v.banks[2].name, "Rain");
        EXPECT_EQ(slave->mMessage.text, c.message);
    }
}

TEST_F(RadioUploadSimTest, EveryFaultEndsWithAMessageAndTheNextUploadRuns)
{
    // Each case: the simulator's fault, the slave's message after the first upload (empty:
    // the upload gets through in spite of it), and whether the older form is used.
    struct Case {
        const char* fault;
        std::string message;
        bool legacy = false;
    };
    // A missing "r" is made up for by asking again. The next three leave the upload without a
    // usable place to write to and share one message, while silence and a refusal in the older
    // form have their own.
    const Case cases[] = {
        {"--upload-no-r", ""},
        {"--upload-r-beyond", "ERROR: Can't map bank"},
        {"--upload-same-offset", "ERROR: Can't map bank"},
        {"--upload-no-room", "ERROR: Can't map bank"},
        {"--upload-silent-after", "ERROR: Can't load banks"},
        {"--upload-lds-error1", "Upload to Bank 2 of Prop 1 did not finish: the remote refused it: Error 1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        std::vector<std::string> args = {c.fault};
        // This option takes a value, which has to follow it directly; the others stand alone.
        if (std::string(c.fault) == "--upload-silent-after")
            args.push_back("2");
        if (c.legacy)
            args.insert(args.end(), {"--date", "20180101", "--group", "--slave-dt", "20180813120000"});
        auto remote = connect(caseSim, args);
        const auto slaves = remote->slaveList->getSlaves(false);
        // No "--slaves" option is given, so the simulator offers two: the first takes the faulty
        // upload, the second the one that follows.
        ASSERT_EQ(slaves.size(), 2u);
        const DataCacheRef data = lwtest::qsfShow(*this, "Faulty", 20);
        // Connecting may have left texts behind. They are dropped so that the count below covers
        // this upload only.
        lwtest::takeStatusTexts();

        remote->remoteUploader->uploadQsfSequence(slaves[0], 1, data);
        ASSERT_TRUE(waitForEnd(*remote));
        EXPECT_EQ(slaves[0]->mMessage.text, c.message);
        expectReleased(*remote, *slaves[0]);
        const auto texts = lwtest::takeStatusTexts();
        // One upload gives one text, whether it ends well or badly. On failure the status bar
        // repeats the slave's message word for word.
        ASSERT_EQ(texts.size(), 1u);
        if (c.message.empty())
            EXPECT_EQ(texts[0].rfind("Upload finished ", 0), 0u) << texts[0];
        else
            EXPECT_EQ(texts[0], c.message);

        // The same remote takes the next upload to the end.
        remote->remoteUploader->uploadQsfSequence(slaves[1], 1, data);
        ASSERT_TRUE(waitForEnd(*remote));
        EXPECT_EQ(slaves[1]->mMessage.text, "");
        // The older form cuts names to 12 characters; the 100 is longer than the name used here
        // and leaves it whole.
        EXPECT_EQ(slaves[1]->getMainVariables().banks[1].name, data->getQsfData().name.substr(0, c.legacy ? 12 : 100));
        expectReleased(*remote, *slaves[1]);
    }
}

TEST_F(RadioUploadSimTest, ASlaveThatStopsAnsweringShowsSoFromTheFirstRetryUntilItAnswersAgain)
{
    const DataCacheRef data = lwtest::qsfShow(*this, "Quiet", 40);
    const std::string hex = data->getQsfData().toHex();
    // This date is after 20210720, so a classic remote gets 480 bytes a block. Two blocks are then
    // 4 * 480 = 1920 characters of hex, and a longer show makes the second block a full one that
    // is not the last.
    const int block = RemoteUploader::blockSizeFor(RemoteDevice::KIND_CLASSIC, 20220115);
    ASSERT_GT(hex.size(), size_t(4 * block)) << "the show must take more than two blocks";
    // Bytes are doubled to characters of hex and set against the whole text, and the cast drops
    // the fraction. With 2400 characters, offset 480 gives 960 * (100 / 2400) = 40.
    auto percentAt = [&](int offset) { return int(float(2 * offset) * (100.0f / float(hex.size()))); };
    const std::string check = "hswr " + uidA + ",s";
    // The full command, because it serves both as the simulator's option for what to leave
    // unanswered and for an exact comparison with the echoed lines.
    const std::string secondBlock =
        "hswr " + uidA + ",o" + std::to_string(block) + "," + hex.substr(2 * size_t(block), 2 * size_t(block));

    // Each case: the remote's silence, and the offset whose share the row keeps meanwhile. The
    // first check the slave answers is the first retry after the silence; the second block's
    // first answered send is the first command after an answer came again. A check the remote
    // answers late is held still until its window ended: its reply, when it comes, is known as the
    // late one and the retry's own reply is the retry's.
    struct Case {
        const char* what;
        std::vector<std::string> faults;
        // The first block is already answered when the second goes unheard, so its share stays. In
        // the other case the first block itself is still in doubt, and the row stays at 0.
        int offsetKept;
        bool holdFirstCheck;
    };
    const Case cases[] = {
        {"the second data block unanswered once", {"--mute-once", secondBlock}, block, false},
        {"the check after a block without offset answered late once", {"--upload-no-r"}, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What the row and the banks page read the moment the remote echoed each command.
        struct Seen {
            int status;
            int progress;
            std::string message;
        };
        // The callback fills the map while the test waits on another thread, so both take this
        // lock.
        std::mutex seenMutex;
        std::map<std::string, Seen> seen;
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        // Held by a shared pointer because the handle below needs one.
        std::shared_ptr<RemoteDevice> remote = connect(caseSim, c.faults);
        const SlaveDeviceRef slave = remote->slaveList->getSlaves(false).at(0);
        SlaveHandle handle(remote, slave);
        // Taken off before what it refers to goes, also when an assertion ends the case early.
        struct Unhook {
            RemoteCmdQueue& queue;
            // An empty function rather than none, so the queue can go on calling it for lines it
            // reads later.
            ~Unhook() { queue.callbackListenLines = [](const std::string&) {}; }
        } unhook{*remote->cmdQueue};
        const pid_t device = caseSim.sim.pid();
        // A stopped process must not stay stopped when an assertion leaves the case early. This
        // object is younger than the simulator and so is destroyed before it; continuing a process
        // that already runs changes nothing.
        struct Resume {
            pid_t pid;
            ~Resume() { kill(pid, SIGCONT); }
        } resume{device};
        std::atomic<bool> held{false};
        // Needs no atomic, unlike held: only the callback uses it.
        bool firstBlockEchoed = false;
        remote->cmdQueue->callbackListenLines = [&](const std::string& line) {
            // Lines come with their line ending, which would defeat the exact comparisons below.
            const std::string bare = line.substr(0, line.find_first_of("\r\n"));
            std::lock_guard<std::mutex> lock(seenMutex);
            // The first block's reply is read whole before its check goes out.
            firstBlockEchoed = firstBlockEchoed || bare.rfind("hswr " + uidA + ",o0,", 0) == 0;
            // The prompt after the first block's echo ends that block's reply. Stopping the
            // simulator here means that the check which follows meets a silent remote; stopping it
            // earlier would leave the block itself unanswered.
            if (c.holdFirstCheck && firstBlockEchoed && !held && bare.rfind("CMD>", 0) == 0) {
                held = true;
                kill(device, SIGSTOP);
            }
            // Only the first sighting is kept. A later repeat of the same command would otherwise
            // overwrite the state that is being tested.
            if ((bare == check || bare == secondBlock) && !seen.count(bare))
                seen[bare] = {handle.getStatusCode(), handle.getProgress(), handle.takeMessage()};
        };
        lwtest::takeStatusTexts();

        remote->remoteUploader->uploadQsfSequence(slave, 1, data);
        if (c.holdFirstCheck) {
            // The simulator may go on only once the warning is up, which proves that the window of
            // the first check has passed. Its answer to that check then arrives late, as the case
            // requires.
            ASSERT_TRUE(RemoteSim::waitFor([&] { return held && handle.getStatusCode() == DeviceHandle::statusMessage; }));
            kill(device, SIGCONT);
        }
        ASSERT_TRUE(waitForEnd(*remote));

        std::lock_guard<std::mutex> lock(seenMutex);
        ASSERT_EQ(seen.count(check), 1u);
        EXPECT_EQ(seen[check].status, DeviceHandle::statusMessage);
        // Silence must not move the progress, neither back to 0 nor on to a block that has not
        // been confirmed.
        EXPECT_EQ(seen[check].progress, percentAt(c.offsetKept));
        EXPECT_EQ(seen[check].message, DeviceHandle::notRespondingText);
        ASSERT_EQ(seen.count(secondBlock), 1u);
        // A number here instead of statusMessage shows that the warning was withdrawn before the
        // next block went out.
        EXPECT_EQ(seen[secondBlock].status, percentAt(block));
        EXPECT_EQ(seen[secondBlock].message, "");
        // The show got through: nothing is left to warn of.
        EXPECT_EQ(slave->getMainVariables().banks[1].name, data->getQsfData().name);
        EXPECT_EQ(handle.takeMessage(), "");
        EXPECT_EQ(handle.getStatusCode(), DeviceHandle::statusReady);
        const auto texts = lwtest::takeStatusTexts();
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind("Upload finished ", 0), 0u) << texts[0];
    }
}

// An upload counts as stored only when its bank lists the name that was sent: a bank that kept
// the show it held before reports the upload failed, in both forms of the upload.
TEST_F(RadioUploadSimTest, AnUploadIsStoredOnlyWhenItsBankListsTheNameSent)
{
    const DataCacheRef data = lwtest::qsfShow(*this, "Tide", 20);
    const std::string name = data->getQsfData().name;
    // The name is compared with bank lists below, so the test first makes sure that building the
    // show did not change it.
    ASSERT_EQ(name, "Tide");
    // Bank 1 holds "Fire show" under the key uidA; the erase of it after the close is refused.
    const std::string keepOld = "dcmd " + uidA + ",fd " + uidA + "=CMD>Error 4";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        // This decides the outcome: the upload counts as successful exactly when it equals the
        // name sent. In the third case a failed erase of the old show therefore does no harm,
        // because the bank already lists the new one.
        std::string listed; // what bank 1 lists after the upload
    };
    const Case cases[] = {
        {"show dropped, old show erased", {"--upload-close-unmapped"}, ""},
        {"show dropped, old show kept", {"--upload-close-unmapped", "--prompt", keepOld}, "Fire show"},
        {"show stored, old show not erased", {"--prompt", keepOld}, name},
        {"older form, bank neither cleared nor updated",
         {"--slave-dt", "20180813120000", "--prompt", "ldsclear=CMD>Error 4", "--prompt", "ldsupdate=CMD>Error 4"},
         "Fire show"},
        {"older form, show stored", {"--slave-dt", "20180813120000"}, name},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        std::vector<std::string> args = {"--slaves", "1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto remote = connect(caseSim, args);
        const SlaveDeviceRef slave = remote->slaveList->getSlaves(false).at(0);
        // The bank must start with another show, or a bank that was never written could not be
        // told from one that kept its content.
        ASSERT_EQ(slave->getMainVariables().banks[0].name, "Fire show");
        lwtest::takeStatusTexts();

        remote->remoteUploader->uploadQsfSequence(slave, 0, data);
        ASSERT_TRUE(waitForEnd(*remote));

        EXPECT_EQ(slave->getMainVariables().banks[0].name, c.listed);
        const auto texts = lwtest::takeStatusTexts();
        ASSERT_EQ(texts.size(), 1u) << ::testing::PrintToString(texts);
        if (c.listed == name) {
            EXPECT_EQ(slave->mMessage.text, "");
            EXPECT_EQ(texts[0].rfind("Upload finished ", 0), 0u) << texts[0];
        } else {
            // The message counts banks from 1, so index 0 is reported as bank 1. The slave and the
            // status bar get the same text.
            const std::string failed = "Sequence \"" + name + "\" not uploaded to bank: 1";
            EXPECT_EQ(slave->mMessage.text, failed);
            EXPECT_EQ(texts[0], failed);
        }
        expectReleased(*remote, *slave);
    }
}

// A remote that falls silent right after the show's only data block: the close went out, and the
// prop may file the show whole. The upload's end says that this is not known, and the prop's
// banks, read again once the remote answers, tell the outcome.
TEST_F(RadioUploadSimTest, AnUploadWhoseCloseGotNoAnswerIsToldOnceThePropsBanksAreRead)
{
    const DataCacheRef data = lwtest::qsfShow(*this, "Solo", 4);
    // With 480 bytes a block, one block holds 40 commands of 12 bytes. Since there is no second
    // block, the next command after the answered one belongs to the end of the upload.
    const int block = RemoteUploader::blockSizeFor(RemoteDevice::KIND_CLASSIC, 20220115);
    ASSERT_LE(data->getQsfData().toHex().size(), size_t(2 * block)) << "the show must take one block";
    std::shared_ptr<RemoteDevice> remote = connect(sim, {"--slaves", "1"});
    const SlaveDeviceRef slave = remote->slaveList->getSlaves(false).at(0);
    SlaveHandle handle(remote, slave);
    const pid_t device = sim.sim.pid();
    struct Resume {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{device};
    // Held still once the only block is answered: the close goes out to a remote that says nothing.
    std::atomic<bool> blockEchoed{false}, held{false};
    struct Unhook {
        RemoteCmdQueue& queue;
        ~Unhook() { queue.callbackListenLines = [](const std::string&) {}; }
    } unhook{*remote->cmdQueue};
    remote->cmdQueue->callbackListenLines = [&](const std::string& line) {
        blockEchoed = blockEchoed || line.rfind("hswr " + uidA + ",o0,", 0) == 0;
        // The same hold as in the test of the late check: the block's reply is let through to its
        // prompt, then the simulator is stopped. Only beginnings are compared here, so the line
        // ending can stay.
        if (blockEchoed && !held && line.rfind("CMD>", 0) == 0) {
            held = true;
            kill(device, SIGSTOP);
        }
    };
    lwtest::takeStatusTexts();

    remote->remoteUploader->uploadQsfSequence(slave, 1, data);
    // Nothing comes back from the remote any more, so only the watchdog can end the upload, and it
    // runs inside update(). Without that call this loop would wait in vain.
    ASSERT_TRUE(RemoteSim::waitFor([&] {
        remote->update();
        return !remote->remoteUploader->uploading;
    }));
    // Neither success nor failure may be claimed at this point: the close has been sent, and the
    // simulator will still read it when it runs again.
    const std::string unknown = "Upload to Bank 2 of Prop 1: not known whether it was stored, the remote stopped "
                                "answering; its banks are read again when it answers";
    EXPECT_EQ(lwtest::takeStatusTexts(), std::vector<std::string>{unknown});
    EXPECT_EQ(handle.takeMessage(), unknown);

    kill(device, SIGCONT);
    // The banks are read again without a call to update(); it is enough that the remote answers.
    ASSERT_TRUE(RemoteSim::waitFor([&] { return slave->getMainVariables().banks[1].name == data->getQsfData().name; }));
    EXPECT_EQ(lwtest::takeStatusTexts(),
              std::vector<std::string>{"Upload to Bank 2 of Prop 1 finished: the prop lists the show"});
    // Once the outcome is known, the row no longer shows the doubt.
    EXPECT_EQ(handle.takeMessage(), "");
}

// A remote that falls silent in the middle of an upload: the watchdog ends the upload, and the
// row and the status bar say that the remote stopped answering and whose upload did not finish.
TEST_F(RadioUploadSimTest, ARemoteThatStopsAnsweringMidUploadIsReportedWithTheProp)
{
    const DataCacheRef data = lwtest::qsfShow(*this, "Silent", 100);
    const int block = RemoteUploader::blockSizeFor(RemoteDevice::KIND_CLASSIC, 20220115);
    // With 480 bytes a block this is more than 3840 characters of hex. The third block is then not
    // the last one, and the silence falls among the data and not at the close, where the outcome
    // would be open.
    ASSERT_GT(data->getQsfData().toHex().size(), size_t(2 * 4 * block)) << "the show must take more than three blocks";
    // The init and two data blocks are answered; nothing after them.
    std::shared_ptr<RemoteDevice> remote = connect(sim, {"--slaves", "1", "--silent-after", "hswr=3"});
    const SlaveDeviceRef slave = remote->slaveList->getSlaves(false).at(0);
    // The messages below contain this name, so it is checked before the upload starts.
    ASSERT_EQ(slave->getName(), "Prop 1");
    SlaveHandle handle(remote, slave);
    platform::LogCaptureSink::Scope capture;
    lwtest::takeStatusTexts();

    remote->remoteUploader->uploadQsfSequence(slave, 1, data);
    // The watchdog runs in the remote's per-frame update.
    ASSERT_TRUE(RemoteSim::waitFor([&] {
        remote->update();
        return !remote->remoteUploader->uploading;
    }));

    // Unlike a silent close, this is a definite failure, because data was still missing. Bank
    // index 1 is reported as bank 2.
    const std::string text = "Upload to Bank 2 of Prop 1 did not finish: the remote stopped answering";
    EXPECT_EQ(lwtest::takeStatusTexts(), std::vector<std::string>{text});
    EXPECT_EQ(handle.getStatusCode(), DeviceHandle::statusMessage);
    EXPECT_EQ(handle.takeMessage(), text);
    // The watchdog has to give back the queue, the port and the slave just as a regular end does.
    expectReleased(*remote, *slave);
    // The log keeps the watchdog's account.
    EXPECT_TRUE(capture->contains("Radio upload: " + uidA + " not answering"));
    EXPECT_TRUE(capture->contains("WATCHDOG quit uploading  Upload phase: "));
    EXPECT_TRUE(capture->contains("UPLOAD QSF STATISTICS"));
    // It fell silent mid-upload: a third data block went out.
    const Commands sent = sim.commands();
    // Two blocks of 480 bytes put the third at offset 960. The comma ends the number, so a longer
    // offset such as 9600 would not match.
    const std::string block3 = "hswr " + uidA + ",o" + std::to_string(2 * block) + ",";
    EXPECT_NE(std::find_if(sent.begin(), sent.end(), [&](const std::string& c) { return c.rfind(block3, 0) == 0; }),
              sent.end());
}

TEST_F(RadioUploadSimTest, RadioUploadsRunOneAfterAnotherAcrossRemotes)
{
    lwtest::TempDir otherDir;
    RemoteSim otherSim(otherDir.path());
    // Both simulators are listed in the same file, so the device list finds either port while the
    // other is in use.
    lwsim::ExtraPortsFile ports(otherDir.path() / "ports");
    DeviceList devices;
    std::shared_ptr<RemoteDevice> first = connect(sim, lwtest::listedIn(ports, {"--slaves", "1"}));
    std::shared_ptr<RemoteDevice> second =
        connect(otherSim, lwtest::listedIn(ports, {"--slaves", "1", "--kind", "new"}), RemoteDevice::KIND_NEW);
    devices.addDevice(first);
    devices.addDevice(second);
    const DataCacheRef data = lwtest::qsfShow(*this, "Both", 20);
    const SlaveDeviceRef firstSlave = first->slaveList->getSlaves(false).at(0);
    const SlaveDeviceRef secondSlave = second->slaveList->getSlaves(false).at(0);
    EXPECT_FALSE(devices.isAnyRemoteUploading());

    {
        // Holding the first simulator keeps its upload from finishing before the question below is
        // asked.
        lwtest::StoppedProcess held(sim.sim.pid());
        ASSERT_TRUE(held.stopped());
        first->remoteUploader->uploadQsfSequence(firstSlave, 0, data);
        EXPECT_TRUE(devices.isAnyRemoteUploading());
    }
    // The second remote's upload is handed over only once no remote uploads.
    ASSERT_TRUE(RemoteSim::waitFor([&] { return !devices.isAnyRemoteUploading(); }));
    EXPECT_EQ(firstSlave->getMainVariables().banks[0].name, data->getQsfData().name);
    const size_t secondBefore = otherSim.commands().size();
    {
        lwtest::StoppedProcess held(otherSim.sim.pid());
        ASSERT_TRUE(held.stopped());
        second->remoteUploader->uploadQsfSequence(secondSlave, 0, data);
        EXPECT_TRUE(devices.isAnyRemoteUploading());
        // The flag belongs to one remote. The list's answer comes from the second remote alone,
        // while the first stays free.
        EXPECT_FALSE(first->remoteUploader->uploading);
    }
    ASSERT_TRUE(waitForEnd(*second));
    EXPECT_EQ(secondSlave->getMainVariables().banks[0].name, data->getQsfData().name);
    EXPECT_GT(otherSim.commands().size(), secondBefore);
    EXPECT_FALSE(devices.isAnyRemoteUploading());
}

// A remote that vanishes while it uploads must not leave the list reporting an upload, because the
// other remotes would then wait for an end that never comes.
TEST_F(RadioUploadSimTest, UnpluggingTheRemoteEndsItsUploadAndFreesTheOthers)
{
    lwtest::TempDir otherDir;
    RemoteSim otherSim(otherDir.path());
    lwsim::ExtraPortsFile ports(otherDir.path() / "ports");
    DeviceList devices;
    std::shared_ptr<RemoteDevice> gone = connect(sim, lwtest::listedIn(ports, {"--slaves", "1"}));
    std::shared_ptr<RemoteDevice> other = connect(otherSim, lwtest::listedIn(ports, {"--slaves", "1"}));
    devices.addDevice(gone);
    devices.addDevice(other);
    // Long enough for the upload to be still running when the plug is pulled.
    const DataCacheRef big = lwtest::qsfShow(*this, "Long show", 300);
    const SlaveDeviceRef slave = gone->slaveList->getSlaves(false).at(0);

    gone->remoteUploader->uploadQsfSequence(slave, 1, big);
    // A progress above 0 means that data is already on its way, so the disconnection hits the
    // middle of the transfer and not its opening.
    ASSERT_TRUE(RemoteSim::waitFor([&] { return slave->mProgress > 0; }));
    lwtest::takeStatusTexts();
    sim.sim.unplug();
    // What the device list does when the port is gone, unless its monitor has done it already:
    // tell the remote, then drop it.
    gone->notifyDisconnected();
    // Asked straight after the call and without waiting: notifyDisconnected has to finish the
    // upload before it returns.
    EXPECT_FALSE(devices.isAnyRemoteUploading());
    EXPECT_EQ(slave->mMessage.text, "ERROR: Remote disconnected");
    EXPECT_FALSE(slave->mUploading);
    EXPECT_EQ(slave->mProgress, -1);
    EXPECT_EQ(lwtest::takeStatusTexts(), std::vector<std::string>{"ERROR: Remote disconnected"});
    devices.removeDevice(gone);
    // Gives up the test's own reference too, so the second upload runs without the list or the
    // test holding on to the lost remote.
    gone.reset();

    const DataCacheRef data = lwtest::qsfShow(*this, "Next", 10);
    const SlaveDeviceRef otherSlave = other->slaveList->getSlaves(false).at(0);
    other->remoteUploader->uploadQsfSequence(otherSlave, 1, data);
    // The other remote has to complete a full upload, which shows that nothing of the broken one
    // still blocks it.
    ASSERT_TRUE(waitForEnd(*other));
    EXPECT_EQ(otherSlave->getMainVariables().banks[1].name, data->getQsfData().name);
    EXPECT_EQ(otherSlave->mMessage.text, "");
}

} // namespace
