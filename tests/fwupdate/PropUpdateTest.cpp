/*
 * Runs the firmware update of a prop through RemoteUpdater and checks the commands written, the
 * reports made and the image the prop ends up with. The fixture's tests and the case loops talk to
 * a simulated remote: wait until its own start-up commands are through, prepare the update, which
 * turns update mode on and searches for a prop, then start it from the library or a file. Reports
 * can come from the remote's serial thread, so state is read under a mutex and reached by waiting
 * on conditions. The PropUpdateSteps and fuzz tests have no remote and hand replies to
 * updateSlaveFw themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>

#include "FwSimSupport.h"
#include "comm/RemoteUpdater.h"
#include "comm/ZoFirmware.h"
#include "core/UpdateTexts.h"
#include "formats/ByteUtils.h"
#include "../comm/RemoteSimSupport.h"

namespace {

using gm::FormatedText;
using gm::RemoteDevice;
using lwtest::RemoteSim;

using lwtest::address;
using lwtest::uid;
const std::string appDone = "The update of the application has been finished!";
const std::string bootDone = "The upload of the bootloader has been finished!";
// The headline of a report depends on how far the update got: up to the answer to step 10 it is
// this text, afterwards appDone. An update from a chosen file skips step 10 and so keeps this one
// to its end. Failures carry the same headlines, with the reason as the hint.
const std::string prepared = "The update of the firmware has been finished!";
const std::string turnOff = "You can now turn off the ZO device.";

// One call of the finish callback. The flag is separate from the text: a failure that repeating
// cannot cure arrives with a failure text and failed still false, so a test has to check both.
struct Finish {
    FormatedText text;
    bool failed = false;
};

// Bytes that differ from chunk to chunk, so that a chunk at a wrong place shows.
std::string firmwareBytes(size_t size, unsigned seed)
{
    // The output of mt19937 is fixed by the standard, so the same size and seed give the same
    // bytes again. Tests rely on this when they build the expected image a second time instead of
    // keeping it.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = char(random() & 0xff);
    return bytes;
}

// Order of use: addFile, connect, prepare, then a start from the library or a file. The helpers
// count commands from the end of connect and expect a single report for each update, so a test
// that runs a second update has to clear finishes first.
class PropUpdateTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(library()); }

    std::filesystem::path library() const { return dir.path() / "firmware"; }
    std::filesystem::path dumpPath() const { return dir.path() / "image.bin"; }
    std::filesystem::path transcript() const { return dir.path() / "remote-transcript.txt"; }
    void addFile(const std::string& name, const std::string& bytes) { lwtest::writeFile(library() / name, bytes); }

    // A ready remote with the slave simulator's options; the library is the test's folder.
    void connect(std::vector<std::string> args)
    {
        args.insert(args.end(), {"--slaves", "0", "--fw-dump", dumpPath().string()});
        ASSERT_TRUE(sim.start(args)) << sim.sim.error();
        sim.firmwareConfig->firmwarePath = library();
        remote = sim.makeRemote();
        remote->initialize();
        // The uid alone is not enough: start-up commands may still be queued then, and they would
        // later be counted among the update's own.
        ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->getMasterUid() == address && remote->cmdQueue->isEmpty(); }));
        // Everything queued before the marker has been written once the marker has.
        remote->cmdQueue->addCommand("ping");
        ASSERT_TRUE(RemoteSim::waitFor([&] { return sim.commands().back() == "ping"; }));
        // Taken after the marker was written, so it covers the start-up commands and the ping;
        // updateCommands skips that many from the front.
        initialCommands = sim.commands().size();
    }

    gm::RemoteUpdater& updater() { return *remote->remoteUpdater; }
    // The update lost with the unplugged remote is reported once, whichever side saw the port go
    // first, and ends with the remote's queue given back. A report from the serial thread is
    // counted once that thread has been joined.
    void expectReportedLostOnce()
    {
        // Waits for the report before giving any further notice, so the first report must come
        // from what the caller set off, be it a notice or the serial thread.
        ASSERT_TRUE(RemoteSim::waitFor([&] { return finishCount() == 1; }));
        EXPECT_TRUE(finish().failed);
        EXPECT_EQ(finish().text, gm::utils::updateFailedText("Error, remote is disconnected", ""));
        // One more notice after the report, which must not produce a second one.
        remote->notifyDisconnected();
        // The updater and the queue are looked at after the remote is gone, so handles to both are
        // taken first to keep them alive.
        auto updates = remote->remoteUpdater;
        auto queue = remote->cmdQueue;
        // Destroying the remote joins its serial thread. Only then is the count final, since a
        // second report from that thread could otherwise still arrive after the check.
        remote.reset();
        EXPECT_EQ(finishCount(), 1u);
        EXPECT_FALSE(queue->mLocked);
        EXPECT_EQ(updates->progress.load(), -1);
    }

    void prepare(int target)
    {
        // The target picks the family of library files: 5 goes with the zo2_slave names, 2 with
        // zo1_slave, 3 with zo1-twin_slave and 7 with zo1-kpoi_slave. Preparing only turns update
        // mode on and searches; connecting to the prop waits for a start.
        updater().prepareUpdateSlaveFw(
            [this](FormatedText text, bool failed) {
                std::lock_guard<std::mutex> lock(mutex);
                finishes.push_back({std::move(text), failed});
            },
            target, false);
    }
    void startFromLibrary()
    {
        updater().updateSlaveFromLibrary([this] { ++afterBootloader; });
    }

    size_t finishCount()
    {
        // The callback may be adding a report on another thread at this moment, so even the size
        // is read under the lock.
        std::lock_guard<std::mutex> lock(mutex);
        return finishes.size();
    }
    Finish finish()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // With no report yet, at() throws and the test fails, where an index would read past the
        // end.
        return finishes.at(0);
    }
    // Waits for the one report, the queue unlocked and "ufwoff" written.
    Finish waitForEnd()
    {
        // Accepts one or more reports, so a surplus one ends the wait and fails the count below
        // instead of looking like a timeout. The checks are EXPECTs because an ASSERT returns
        // without a value, which does not compile in a function returning a Finish.
        EXPECT_TRUE(RemoteSim::waitFor([&] {
            const auto c = updateCommands();
            return finishCount() >= 1 && !remote->cmdQueue->mLocked && !c.empty() && c.back() == "ufwoff" &&
                   remote->cmdQueue->isEmpty();
        })) << ::testing::PrintToString(updateCommands());
        EXPECT_EQ(finishCount(), 1u);
        // Without a report this gives an empty text with failed false, so the caller's comparison
        // of the text fails too.
        return finishCount() ? finish() : Finish{};
    }
    std::vector<std::string> updateCommands() const
    {
        std::vector<std::string> all = sim.commands();
        // The smaller of the two counts keeps the start iterator inside the list, even if fewer
        // commands are there than were counted at connect.
        return std::vector<std::string>(all.begin() + long(std::min(initialCommands, all.size())), all.end());
    }
    // The update's commands with the chunks' data cut off.
    std::vector<std::string> steps() const
    {
        std::vector<std::string> out;
        for (std::string c : updateCommands()) {
            // Cuts at the last comma: "ufwcmd 8,1A2B3C4D,0x8000,<data>" becomes "ufwcmd
            // 8,1A2B3C4D,0x8000". Base64 has no comma in its alphabet, so the data can never move
            // the cut.
            if (c.rfind("ufwcmd 8,", 0) == 0)
                c = c.substr(0, c.rfind(','));
            out.push_back(c);
        }
        return out;
    }
    // Compares whole steps, not prefixes, so that counting "ufwcmd 1,<uid>" does not pick up
    // "ufwcmd 10,<uid>". A chunk has to be given with its address and without its data.
    size_t countOf(const std::string& command) const
    {
        const auto c = steps();
        return size_t(std::count(c.begin(), c.end(), command));
    }

    // Declared before the simulator because members are initialized in this order and the
    // simulator takes its path; the folder is also removed only after the simulator is gone.
    lwtest::TempDir dir;
    RemoteSim sim{dir.path()};
    std::unique_ptr<RemoteDevice> remote;
    size_t initialCommands = 0;
    std::mutex mutex;
    std::vector<Finish> finishes;
    std::atomic<int> afterBootloader{0};
};

TEST_F(PropUpdateTest, LibraryUpdateOfAZo2Prop)
{
    // 385 bytes make three chunks: two of 192 and a last one of a single byte, at offsets 0, 192
    // (0xc0) and 384 (0x180). This covers both full chunks and a short tail.
    const std::string image = firmwareBytes(385, 1);
    addFile("zo2_slave-app-v20210205.bin", image);
    connect({});
    prepare(5);
    ASSERT_TRUE(RemoteSim::waitFor([&] { return updater().getUid() == uid; }));
    EXPECT_EQ(updater().progress.load(), 0);
    startFromLibrary();

    const Finish end = waitForEnd();
    EXPECT_FALSE(end.failed);
    EXPECT_EQ(end.text, gm::utils::updateSuccessText(appDone, turnOff));
    EXPECT_EQ(updater().progress.load(), -1);
    const std::string u = "," + uid;
    // The whole sequence in order. The search stands there twice: the first one found the uid
    // before the start, and the start queues a search of its own before it connects.
    const std::vector<std::string> want = {"ufwon " + address,  "ufwcmd 0,0",          "ufwcmd 0,0",
                                           "ufwcmd 1" + u,      "ufwcmd 9" + u,        "ufwcmd 10" + u,
                                           "ufwcmd 4" + u,      "ufwcmd 3" + u,        "ufwcmd 8" + u + ",0x8000",
                                           "ufwcmd 8" + u + ",0x80c0", "ufwcmd 8" + u + ",0x8180", "ufwcmd 5" + u,
                                           "ufwcmd 6" + u,      "ufwoff"};
    EXPECT_EQ(steps(), want);
    // The chunks are the file's 192-byte pieces in base64, and the prop holds the file.
    const auto all = updateCommands();
    EXPECT_EQ(all[8].substr(all[8].rfind(',') + 1), gm::utils::base64Encode(image.substr(0, 192), true));
    // Entries 8 and 10 of the list above are the first and the third chunk; the third carries only
    // the byte at offset 384.
    EXPECT_EQ(all[10].substr(all[10].rfind(',') + 1), gm::utils::base64Encode(image.substr(384), true));
    EXPECT_EQ(lwtest::readFile(dumpPath()), image);
    // The radio gets its pause between chunks.
    EXPECT_GE(lwtest::arrivalOf(transcript(), ",0x80c0,") - lwtest::arrivalOf(transcript(), ",0x8000,"), 70.0);
    EXPECT_FALSE(sim.sim.error().size());
}

// A bootloader update takes two rounds, and the updater does not begin the second by itself: it
// calls the function given to updateSlaveFromLibrary and holds update mode until
// updateAfterBootloader is called.
TEST_F(PropUpdateTest, BootloaderReplacedFirstThenTheApplication)
{
    struct Case {
        std::string name;
        int target;
        std::vector<std::string> simArgs;
        std::string bootloaderFile;
        std::string appFile;
    };
    // Either the CPU id 410CC200 or the bootloader value 1000 must lead to the bootloader file
    // first. The file names end in different ways (-v1, 1, -v2, _2), so the lookup has to cope
    // with each of these spellings.
    const std::vector<Case> cases = {
        {"generic id, ZO1", 2, {"--fw-cpu", "410CC200", "--fw-cpu-after", "11000001"}, "zo1_slave-bouper-oldboot-v1.bin",
         "zo1_slave-app-v2.bin"},
        {"generic id, cube", 3, {"--fw-cpu", "410CC200", "--fw-cpu-after", "14000001"},
         "zo1-twin_slave-bouper-oldboot-v1.bin", "zo1-twin_slave-app-v2.bin"},
        {"generic id, KPOI4 chip", 7, {"--fw-cpu", "410CC200", "--fw-cpu-after", "12000001"},
         "zo1-kpoi_slave-bouper-oldboot1.bin", "zo1-kpoi_slave-app_2.bin"},
        {"outdated bootloader", 5, {"--fw-boot", "1000", "--fw-boot-after", "2A24"}, "zo2_slave-bouper-v1.bin",
         "zo2_slave-app-v2.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lwtest::TempDir caseDir;
        PropUpdateTest* self = this;
        (void)self;
        // Each case on its own simulator.
        RemoteSim caseSim(caseDir.path());
        const std::filesystem::path lib = caseDir.path() / "firmware";
        std::filesystem::create_directories(lib);
        // Different sizes and seeds, so the image read back tells which of the two files was
        // written last. Both need two chunks: 192 + 8 and 192 + 108 bytes.
        const std::string bootloader = firmwareBytes(200, 2), app = firmwareBytes(300, 3);
        lwtest::writeFile(lib / c.bootloaderFile, bootloader);
        lwtest::writeFile(lib / c.appFile, app);
        std::vector<std::string> args = {"--slaves", "0", "--fw-dump", (caseDir.path() / "image.bin").string()};
        args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
        ASSERT_TRUE(caseSim.start(args));
        caseSim.firmwareConfig->firmwarePath = lib;
        auto r = caseSim.makeRemote();
        r->initialize();
        ASSERT_TRUE(RemoteSim::waitFor([&] { return r->getMasterUid() == address && r->cmdQueue->isEmpty(); }));

        std::mutex m;
        std::vector<Finish> done;
        std::atomic<int> after{0};
        auto& u = *r->remoteUpdater;
        u.prepareUpdateSlaveFw(
            [&](FormatedText text, bool failed) {
                std::lock_guard<std::mutex> lock(m);
                done.push_back({text, failed});
            },
            c.target, false);
        u.updateSlaveFromLibrary([&] { ++after; });
        ASSERT_TRUE(RemoteSim::waitFor([&] { return after.load() == 1; }));
        // The dump holds what the prop received in this round; the same file is read again below,
        // when the application must have replaced the bootloader.
        EXPECT_EQ(lwtest::readFile(caseDir.path() / "image.bin"), bootloader);
        EXPECT_EQ(u.getProgressText(), gm::utils::updateProgressText("Uploading bootloader...", c.bootloaderFile));
        // The update mode stays on for the second round: checked once the reply chain that ended
        // the bootloader's round has run out.
        ASSERT_TRUE(RemoteSim::waitFor([&] { return r->cmdQueue->isSettled(); }));
        EXPECT_TRUE(r->cmdQueue->mLocked);
        const auto sent = caseSim.commands();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "ufwoff"), 0);
        {
            // The end of the first round is announced through the other callback only; a report
            // here would tell the user that the whole update was over.
            std::lock_guard<std::mutex> lock(m);
            EXPECT_TRUE(done.empty());
        }

        // Starts the second round on the connection still in update mode. Its end gives the single
        // report and unlocks the queue.
        u.updateAfterBootloader();
        ASSERT_TRUE(RemoteSim::waitFor([&] {
            std::lock_guard<std::mutex> lock(m);
            return done.size() == 1 && !r->cmdQueue->mLocked;
        }));
        EXPECT_FALSE(done[0].failed);
        EXPECT_EQ(done[0].text, gm::utils::updateSuccessText(appDone, turnOff));
        EXPECT_EQ(lwtest::readFile(caseDir.path() / "image.bin"), app);
        // Still one: the second round found nothing to replace and did not ask for a third.
        EXPECT_EQ(after.load(), 1);
    }
}

// Neither a wrong device nor a missing file gets better by trying again, so failed must stay false
// while the text still names the failure. A step the prop refuses is reported with failed true
// instead.
TEST_F(PropUpdateTest, FinalFailuresAreNotMarkedForRepetition)
{
    // A ZO1 prop while a ZO2 was chosen, and a library without the file.
    struct Case {
        std::vector<std::string> simArgs;
        bool withFile;
        std::string hint;
    };
    const std::vector<Case> cases = {
        {{"--fw-cpu", "11000001"}, true, "Wrong selected device\nUpload exited with code: 11000001"},
        {{}, false, "ERROR Can't load firmware"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        const std::filesystem::path lib = caseDir.path() / "firmware";
        std::filesystem::create_directories(lib);
        if (c.withFile)
            lwtest::writeFile(lib / "zo2_slave-app-v1.bin", "abc");
        std::vector<std::string> args = {"--slaves", "0"};
        args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
        ASSERT_TRUE(caseSim.start(args));
        caseSim.firmwareConfig->firmwarePath = lib;
        auto r = caseSim.makeRemote();
        r->initialize();
        ASSERT_TRUE(RemoteSim::waitFor([&] { return r->getMasterUid() == address && r->cmdQueue->isEmpty(); }));
        std::atomic<int> count{0};
        Finish last;
        std::mutex m;
        r->remoteUpdater->prepareUpdateSlaveFw(
            [&](FormatedText text, bool failed) {
                std::lock_guard<std::mutex> lock(m);
                last = {text, failed};
                ++count;
            },
            5, false);
        r->remoteUpdater->updateSlaveFromLibrary(nullptr);
        ASSERT_TRUE(RemoteSim::waitFor([&] {
            const auto sent = caseSim.commands();
            // The report, the unlocked queue and the written "ufwoff" are waited for together, as
            // each can become visible at a different moment.
            return count.load() == 1 && !r->cmdQueue->mLocked && sent.back() == "ufwoff";
        }));
        std::lock_guard<std::mutex> lock(m);
        EXPECT_FALSE(last.failed);
        // The wrong device shows at the CPU id, step 9, before the headline changes; the missing
        // file shows only when the application is to be loaded, after step 10.
        const std::string message = c.withFile ? prepared : appDone;
        EXPECT_EQ(last.text, gm::utils::updateFailedText(message, c.hint));
        EXPECT_FALSE(r->remoteUpdater->getProgressText().paragraphs.empty());
    }
}

// Each step of the chain is refused in turn. The updater must repeat the refused step a limited
// number of times, then report once with failed true and leave update mode.
TEST_F(PropUpdateTest, FailingStepIsSentElevenTimes)
{
    struct Case {
        std::string step;
        std::string hint; // before the report
        bool withReport;
    };
    const std::vector<Case> cases = {
        {"1", "Can't connect to: " + uid + " unit ", true}, {"9", "reading CPUID failed", true},
        {"10", "reading bootloader version failed", true},  {"4", "Cant read app address", true},
        {"3", "Reseting bootloader failed", true},          {"5", "Error test FW", true},
        {"6", "Error bad result of test FW", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        const std::filesystem::path lib = caseDir.path() / "firmware";
        std::filesystem::create_directories(lib);
        lwtest::writeFile(lib / "zo2_slave-app-v1.bin", "abc");
        ASSERT_TRUE(caseSim.start({"--slaves", "0", "--fw-refuse", c.step}));
        caseSim.firmwareConfig->firmwarePath = lib;
        auto r = caseSim.makeRemote();
        r->initialize();
        ASSERT_TRUE(RemoteSim::waitFor([&] { return r->getMasterUid() == address && r->cmdQueue->isEmpty(); }));
        std::atomic<int> count{0};
        Finish last;
        std::mutex m;
        r->remoteUpdater->prepareUpdateSlaveFw(
            [&](FormatedText text, bool failed) {
                std::lock_guard<std::mutex> lock(m);
                last = {text, failed};
                ++count;
            },
            5, false);
        r->remoteUpdater->updateSlaveFromLibrary(nullptr);
        ASSERT_TRUE(RemoteSim::waitFor([&] {
            const auto sent = caseSim.commands();
            return count.load() == 1 && !r->cmdQueue->mLocked && sent.back() == "ufwoff";
        }));
        const auto sent = caseSim.commands();
        // The first attempt and ten repeats. The whole command is compared, so step 1 is not
        // counted together with step 10.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "ufwcmd " + c.step + "," + uid), 11);
        std::lock_guard<std::mutex> lock(m);
        EXPECT_TRUE(last.failed);
        // Steps 1, 9 and 10 come before the headline changes; 4, 3, 5 and 6 come after it.
        const std::string message = c.step == "1" || c.step == "9" || c.step == "10" ? prepared : appDone;
        // The code in the text is "0x3" with the step's number appended: step 9 gives 0x39 and
        // step 10 gives 0x310. Step 6 is reported without a code.
        const std::string report = c.withReport ? "\nUpload exited with code: 0x3" + c.step : "";
        EXPECT_EQ(last.text, gm::utils::updateFailedText(message, c.hint + report));
    }
}

// Two ways for an update to stop: a refusal is reported and followed by "ufwoff", while silence
// marks the remote as not responding, with no report and no "ufwoff". In both the queue must be
// unlocked and nothing may come later.
TEST_F(PropUpdateTest, RefusedUpdateModeBadChunkAnswerAndSilence)
{
    struct Case {
        std::string name;
        std::vector<std::string> simArgs;
        bool start;          // the user starts the update after the preparation
        bool report;         // one failure report, then "ufwoff"
        std::string message; // of the report
        std::string hint;
    };
    const std::vector<Case> cases = {
        {"update mode refused", {"--prompt", "ufwon=CMD>Error 3"}, false, true, prepared,
         "Error turn on update mode"},
        // The remote is marked not responding, which takes the wizard off its progress page. The
        // remote's serial loop hands a garbled answer on as no answer.
        {"second chunk's answer without a prompt", {"--fw-bad-chunk", "2"}, true, false, "", ""},
        {"no answer to the CPU id", {"--mute", "ufwcmd 9," + uid}, true, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        const std::filesystem::path lib = caseDir.path() / "firmware";
        std::filesystem::create_directories(lib);
        // Three chunks, so the second one, whose answer is spoilt, is not the last and a wrongly
        // continued upload would show as a third.
        lwtest::writeFile(lib / "zo2_slave-app-v1.bin", firmwareBytes(192 * 3, 10));
        std::vector<std::string> args = {"--slaves", "0"};
        args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
        ASSERT_TRUE(caseSim.start(args));
        caseSim.firmwareConfig->firmwarePath = lib;
        auto r = caseSim.makeRemote();
        r->initialize();
        ASSERT_TRUE(RemoteSim::waitFor([&] { return r->getMasterUid() == address && r->cmdQueue->isEmpty(); }));
        std::atomic<int> count{0};
        Finish last;
        std::mutex m;
        r->remoteUpdater->prepareUpdateSlaveFw(
            [&](FormatedText text, bool failed) {
                std::lock_guard<std::mutex> lock(m);
                last = {text, failed};
                ++count;
            },
            5, false);
        if (c.start)
            r->remoteUpdater->updateSlaveFromLibrary(nullptr);
        // Counts by prefix, since the callers give only the beginning of a command: "ufwcmd 8,"
        // stands for chunks of any address and data.
        auto sentCount = [&](const std::string& prefix) {
            const auto sent = caseSim.commands();
            return std::count_if(sent.begin(), sent.end(),
                                 [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
        };
        if (c.report) {
            ASSERT_TRUE(RemoteSim::waitFor([&] {
                const auto sent = caseSim.commands();
                return count.load() == 1 && !r->cmdQueue->mLocked && sent.back() == "ufwoff";
            }));
            std::lock_guard<std::mutex> lock(m);
            EXPECT_TRUE(last.failed);
            EXPECT_EQ(last.text, gm::utils::updateFailedText(c.message, c.hint));
        } else {
            // On this path no report comes that could be waited for; the not-responding mark
            // together with the unlocked queue is the sign that the update has ended.
            ASSERT_TRUE(RemoteSim::waitFor([&] { return r->notResponding.load() && !r->cmdQueue->mLocked; }));
            EXPECT_EQ(sentCount("ufwoff"), 0);
        }
        EXPECT_EQ(r->remoteUpdater->progress.load(), -1);
        if (c.name == "second chunk's answer without a prompt") {
            // Two means that the second chunk was neither repeated nor followed by the third.
            EXPECT_EQ(sentCount("ufwcmd 8,"), 2);
        }
        // Nothing more comes of the ended update, and the user's commands go through. Once the
        // user's command was written and the queue has settled, every reply of the update has
        // been handled and whatever a handler queued has been written.
        const long steps = sentCount("ufwcmd");
        r->cmdQueue->addCommand("ping");
        ASSERT_TRUE(RemoteSim::waitFor([&] { return sentCount("ping") == 1 && r->cmdQueue->isSettled(); }));
        // Checked again after the queue has settled, so that a late second report, or a first one
        // on the silent path, would be seen.
        EXPECT_EQ(count.load(), c.report ? 1 : 0);
        EXPECT_EQ(sentCount("ufwcmd"), steps);
    }
}

// Here the prop accepts step 6 but answers it with 0x91, where 0x90 counts as success. That is an
// end with failed true, unlike a refused step 6, which has its own hint and no code.
TEST_F(PropUpdateTest, TestResultWithoutSuccessCodeFails)
{
    addFile("zo2_slave-app-v1.bin", firmwareBytes(10, 4));
    connect({"--fw-result", "0x91"});
    prepare(5);
    startFromLibrary();
    const Finish end = waitForEnd();
    EXPECT_TRUE(end.failed);
    // The hint consists of the code line alone, which is why it begins with a line break.
    EXPECT_EQ(end.text, gm::utils::updateFailedText(appDone, "\nUpload exited with code: 0x91"));
}

TEST_F(PropUpdateTest, FileUpdateSkipsTheLibrary)
{
    // Exactly two full chunks: the image read back must have no padding and nothing after the last
    // whole chunk.
    const std::string image = firmwareBytes(192 * 2, 5);
    connect({"--fw-cpu", "410CC200"}); // the generic id: no bootloader step for a chosen file
    prepare(2);
    updater().updateSlaveFromFile(image, "mine.bin");
    const Finish end = waitForEnd();
    EXPECT_FALSE(end.failed);
    EXPECT_EQ(end.text, gm::utils::updateSuccessText(prepared, turnOff));
    // With this CPU id a library update would replace the bootloader first. A chosen file goes
    // from step 9 straight to step 4 and never asks for the bootloader's version.
    EXPECT_EQ(countOf("ufwcmd 10," + uid), 0u);
    EXPECT_EQ(countOf("ufwcmd 4," + uid), 1u);
    EXPECT_EQ(lwtest::readFile(dumpPath()), image);

    // An empty file fails at once, before anything reaches the prop.
    finishes.clear();
    const size_t before = sim.commands().size();
    prepare(2);
    updater().updateSlaveFromFile("", "empty.bin");
    ASSERT_TRUE(RemoteSim::waitFor([&] { return finishCount() == 1 && !remote->cmdQueue->mLocked; }));
    // Here the error itself is the headline and the hint is empty.
    EXPECT_EQ(finish().text, gm::utils::updateFailedText("Error, firmware file is empty", ""));
    ASSERT_TRUE(RemoteSim::waitFor([&] { return sim.commands().back() == "ufwoff"; }));
    const auto sent = sim.commands();
    // Counts from the position noted before the second start, because the first update on this
    // same remote did connect to the prop.
    EXPECT_EQ(std::count(sent.begin() + long(before), sent.end(), "ufwcmd 1," + uid), 0);
}

TEST_F(PropUpdateTest, InvalidUidsKeepSearchingAndTheEndStopsTheSearch)
{
    // Zero, all bits set, and text that is not hexadecimal: each is an answer to the search, but
    // none may be taken as a prop's uid.
    for (const std::string& bad : {std::string("0"), std::string("FFFFFFFF"), std::string("zz")}) {
        SCOPED_TRACE(bad);
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        ASSERT_TRUE(caseSim.start({"--slaves", "0", "--fw-uid", bad}));
        auto r = caseSim.makeRemote();
        r->initialize();
        ASSERT_TRUE(RemoteSim::waitFor([&] { return r->getMasterUid() == address && r->cmdQueue->isEmpty(); }));
        int reports = 0;
        r->remoteUpdater->prepareUpdateSlaveFw([&](FormatedText, bool) { ++reports; }, 5, false);
        auto searches = [&] {
            const auto sent = caseSim.commands();
            return std::count(sent.begin(), sent.end(), "ufwcmd 0,0");
        };
        // Three searches show that the updater goes on by itself after a bad answer. The prop does
        // not count as lost, because none was ever found.
        ASSERT_TRUE(RemoteSim::waitFor([&] { return searches() >= 3; }));
        EXPECT_EQ(r->remoteUpdater->getUid(), "");
        EXPECT_FALSE(r->remoteUpdater->isLost());

        // The wizard's abort: the search in flight ends with it.
        r->remoteUpdater->endOfUpdateSlaveFw();
        ASSERT_TRUE(RemoteSim::waitFor([&] { return caseSim.commands().back() == "ufwoff"; }));
        const auto count = searches();
        // The user's commands go through again. The next search is queued by the reply handler
        // of the last one, after its pause: once the user's command was written and the queue
        // has settled, a search still to come would have been written too.
        r->cmdQueue->addCommand("ping");
        ASSERT_TRUE(RemoteSim::waitFor([&] {
            const auto sent = caseSim.commands();
            return std::count(sent.begin(), sent.end(), "ping") == 1 && r->cmdQueue->isSettled();
        }));
        EXPECT_EQ(searches(), count);
        const auto sent = caseSim.commands();
        // The two last commands must be exactly these, so no search slipped in between leaving
        // update mode and the user's command.
        EXPECT_EQ(std::vector<std::string>(sent.end() - 2, sent.end()), (std::vector<std::string>{"ufwoff", "ping"}));
        EXPECT_FALSE(r->cmdQueue->mLocked);
        // An abort is the user's own act and is not reported as a finished or failed update.
        EXPECT_EQ(reports, 0);
    }
}

// The search running since the preparation and the start both lead to a connection. If each led to
// its own, every later step would be written twice, so single counts at the connection, the reset
// and the first chunk prove one chain.
TEST_F(PropUpdateTest, StartDuringTheFirstSearchMakesOneChain)
{
    addFile("zo2_slave-app-v1.bin", firmwareBytes(192 * 3, 6));
    connect({"--fw-miss", "1"});
    // The start comes while "ufwon" and the first search are still on their way.
    prepare(5);
    startFromLibrary();
    const Finish end = waitForEnd();
    EXPECT_FALSE(end.failed);
    EXPECT_EQ(countOf("ufwcmd 1," + uid), 1u);
    EXPECT_EQ(countOf("ufwcmd 3," + uid), 1u);
    EXPECT_EQ(countOf("ufwcmd 8," + uid + ",0x8000"), 1u);
    // Two chains writing into each other would also leave a wrong image. The expected bytes are
    // made anew from the same size and seed.
    EXPECT_EQ(lwtest::readFile(dumpPath()), firmwareBytes(192 * 3, 6));
}

// Losing the prop while nothing has been started must not lead to an automatic connection once it
// is back; only a new start by the user clears the lost mark.
TEST_F(PropUpdateTest, LostPropStaysLostUntilStartedAgain)
{
    addFile("zo2_slave-app-v1.bin", firmwareBytes(50, 7));
    connect({});
    prepare(5);
    ASSERT_TRUE(RemoteSim::waitFor([&] { return updater().getUid() == uid; }));
    // Held with its uid, the search paused; a search that then finds nothing loses it. The
    // serial thread's own search, resumed by the cleared uid, may find it again at once: only
    // the lost mark is certain here.
    gm::RemoteCmdList gone("ufwcmd 0,0", "ufwcmd 0,0\r\nCMD>Error 2\r\n", false);
    // Hands the updater a made-up reply as the serial loop would: the echo of the search and an
    // error prompt, with no uid line.
    updater().updateSlaveFw(gone);
    EXPECT_TRUE(updater().isLost());
    // Found again: not connected by itself.
    ASSERT_TRUE(RemoteSim::waitFor([&] { return updater().getUid() == uid; }));
    // The search's reply chain has run out: a connection it made would have been written.
    ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->cmdQueue->isSettled(); }));
    EXPECT_TRUE(updater().isLost());
    EXPECT_EQ(countOf("ufwcmd 1," + uid), 0u);
    // Until the user starts again.
    startFromLibrary();
    // The start clears the mark at once, before any reply, and the update then runs to a normal
    // end.
    EXPECT_FALSE(updater().isLost());
    EXPECT_FALSE(waitForEnd().failed);
}

TEST_F(PropUpdateTest, UnpluggedRemoteIsReportedOnceFromTheStart)
{
    // Twenty chunks, with at least 70 ms between them. The port is pulled at the third, so the
    // remaining ones need more than a second (17 x 70 ms) and the update cannot finish first.
    addFile("zo2_slave-app-v1.bin", firmwareBytes(192 * 20, 8));
    connect({});
    prepare(5);
    // While only searching, the search page has its own text: nothing is reported.
    ASSERT_TRUE(RemoteSim::waitFor([&] { return updater().getUid() == uid; }));
    // Only the notice is given, the port is still there, so the update started next can run
    // normally.
    remote->notifyDisconnected();
    EXPECT_EQ(finishCount(), 0u);
    startFromLibrary();
    // 0x8180 is the third chunk, 0x8000 + 2 x 192, so the upload is well under way.
    ASSERT_TRUE(RemoteSim::waitFor([&] { return countOf("ufwcmd 8," + uid + ",0x8180") == 1; }));
    sim.sim.unplug();
    // Two notices in a row, and the helper gives a third; together with what the serial thread
    // sees they must still make one report.
    remote->notifyDisconnected();
    remote->notifyDisconnected();
    expectReportedLostOnce();
}

// The remote's serial thread can see the unplugged port before the device list does: the lost
// update is reported from there, once, and the list's notice after it adds nothing.
TEST_F(PropUpdateTest, UnpluggedRemoteIsReportedWhenOnlyTheSerialThreadSawItGo)
{
    addFile("zo2_slave-app-v1.bin", firmwareBytes(192 * 20, 8));
    connect({});
    prepare(5);
    ASSERT_TRUE(RemoteSim::waitFor([&] { return updater().getUid() == uid; }));
    startFromLibrary();
    ASSERT_TRUE(RemoteSim::waitFor([&] { return countOf("ufwcmd 8," + uid + ",0x8180") == 1; }));
    sim.sim.unplug();
    // No notice is given before this, so the report the helper waits for can only come from the
    // serial thread; the helper's own notice then plays the late device list.
    expectReportedLostOnce();
}

// Plays the remote by hand: the queue has no device behind it, so commands stay in it until the
// test pops them, and each reply is handled before the call returns. That makes the progress after
// every single chunk exact, without waiting.
TEST(PropUpdateSteps, ProgressRisesWithEachConfirmedChunk)
{
    auto config = std::make_shared<gm::FirmwareConfig>();
    auto queue = std::make_shared<gm::RemoteCmdQueue>(nullptr, config, std::make_shared<gm::ZoFirmware>(0));
    const std::string master = "M0";
    gm::RemoteUpdater updater(nullptr, queue, config, master, [](std::string) {}, [] {});
    auto reply = [&](const std::string& command, const std::string& body) {
        // Builds a reply as it comes over the line: the echo of the command, a body line if there
        // is one, then the prompt. Step 4 gives "ufwcmd 4,1A2B3C4D", "UFW>8000" and "CMD>OK", each
        // ended by CR LF.
        const std::string text = command + "\r\n" + (body.empty() ? "" : body + "\r\n") + "CMD>OK\r\n";
        updater.updateSlaveFw(gm::RemoteCmdList(command, text, false));
    };
    // The command the updater queued last.
    auto sent = [&] {
        std::string last;
        // Empties the queue and keeps only the last command, or an empty string if there was none.
        // Commands passed over this way are gone: after the replies to steps 1 and 9 it returns
        // step 4 and drops the queued step 9.
        while (auto cmd = queue->pop())
            last = cmd->mCommand;
        return last;
    };
    int reports = 0;
    // One number holds both kinds of report: 1 is a single success, 100 a single failure, and 101
    // would be one of each.
    updater.prepareUpdateSlaveFw([&](FormatedText, bool failed) { reports += failed ? 100 : 1; }, 5, false);
    EXPECT_EQ(sent(), "ufwon M0");
    updater.updateSlaveFromFile(firmwareBytes(385, 9), "f.bin");
    // The start queues a search itself, although "ufwon" has not been answered yet.
    EXPECT_EQ(sent(), "ufwcmd 0,0");
    reply("ufwcmd 0,0", "UFW>" + uid);
    EXPECT_EQ(sent(), "ufwcmd 1," + uid);
    reply("ufwcmd 1," + uid, "");
    reply("ufwcmd 9," + uid, "UFW>13000001");
    EXPECT_EQ(sent(), "ufwcmd 4," + uid);
    reply("ufwcmd 4," + uid, "UFW>8000");
    reply("ufwcmd 3," + uid, "");
    EXPECT_EQ(updater.progress.load(), 0);
    // Progress counts confirmed chunks, not bytes, and is rounded down: 1 of 3 is 33, 2 of 3 is
    // 66. The addresses begin at the 8000 answered to step 4 and grow by 192 (0xc0).
    const std::vector<std::pair<std::string, int>> chunks = {{"0x8000", 33}, {"0x80c0", 66}, {"0x8180", 100}};
    for (const auto& chunk : chunks) {
        const std::string command = sent();
        ASSERT_EQ(command.substr(0, command.rfind(',')), "ufwcmd 8," + uid + "," + chunk.first);
        // The full command with its data goes back as the echo; the cut above serves only the
        // comparison.
        reply(command, "UFW>0");
        EXPECT_EQ(updater.progress.load(), chunk.second) << chunk.first;
    }
    EXPECT_EQ(sent(), "ufwcmd 5," + uid);
    reply("ufwcmd 5," + uid, "");
    reply("ufwcmd 6," + uid, "UFW>0x90");
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(updater.progress.load(), -1);
    EXPECT_EQ(sent(), "ufwoff");
    // A late answer of the ended update changes nothing.
    reply("ufwcmd 6," + uid, "UFW>0x90");
    EXPECT_EQ(reports, 1);
    // The late answer must not queue a command either, as it would reach a remote that has left
    // update mode.
    EXPECT_TRUE(queue->isEmpty());
}

// The serial loop hands a garbled answer on as no answer, so a test with the simulator cannot
// reach this case. Here the reply goes straight to the updater, which must end the update with a
// report instead of sending the next chunk.
TEST(PropUpdateSteps, ChunkAnswerThatIsNotWellFormedEndsTheUpdate)
{
    auto config = std::make_shared<gm::FirmwareConfig>();
    auto queue = std::make_shared<gm::RemoteCmdQueue>(nullptr, config, std::make_shared<gm::ZoFirmware>(0));
    const std::string master = "M0";
    gm::RemoteUpdater updater(nullptr, queue, config, master, [](std::string) {}, [] {});
    auto answer = [&](const std::string& command, const std::string& text) {
        updater.updateSlaveFw(gm::RemoteCmdList(command, text, false));
    };
    auto sent = [&] {
        std::string last;
        while (auto cmd = queue->pop())
            last = cmd->mCommand;
        return last;
    };
    std::vector<std::pair<FormatedText, bool>> reports;
    updater.prepareUpdateSlaveFw([&](FormatedText text, bool failed) { reports.emplace_back(text, failed); }, 5,
                                 false);
    updater.updateSlaveFromFile(firmwareBytes(192 * 3, 11), "f.bin");
    answer("ufwcmd 0,0", "ufwcmd 0,0\r\nUFW>" + uid + "\r\nCMD>OK\r\n");
    // The usual way to the first chunk. Only steps 9 and 4 need a body line, the CPU id and the
    // application's address; for the others the prompt is enough.
    for (const std::string step : {"ufwcmd 1,", "ufwcmd 9,", "ufwcmd 4,", "ufwcmd 3,"}) {
        const std::string command = sent();
        ASSERT_EQ(command, step + uid);
        answer(command, command + "\r\n" + (step == "ufwcmd 9," ? "UFW>13000001\r\n" : "") +
                            (step == "ufwcmd 4," ? "UFW>8000\r\n" : "") + "CMD>OK\r\n");
    }
    std::string chunk = sent();
    // The first chunk is confirmed properly, so the failure below falls in the middle of an
    // upload.
    answer(chunk, chunk + "\r\nUFW>0\r\nCMD>OK\r\n");
    chunk = sent();
    ASSERT_EQ(chunk.substr(0, chunk.rfind(',')), "ufwcmd 8," + uid + ",0x80c0");
    // Echo and a body line, but no prompt.
    const gm::RemoteCmdList garbled(chunk, chunk + "\r\nUFW>0\r\n", false);
    // Makes sure that the input is the case meant here: neither a valid reply nor silence, since
    // silence would be handled in another way.
    ASSERT_FALSE(garbled.mValid);
    ASSERT_FALSE(garbled.mNoReply);
    updater.updateSlaveFw(garbled);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].second);
    EXPECT_EQ(reports[0].first,
              gm::utils::updateFailedText("The update of the firmware has been finished!", "Error firmware write line"));
    EXPECT_EQ(sent(), "ufwoff");
    EXPECT_FALSE(queue->mLocked);
    EXPECT_EQ(updater.progress.load(), -1);
}

// Feeds random replies, most of them out of place, and checks only what must hold in any state:
// progress stays within -1 to 100, and one preparation never leads to more than one report.
TEST(PropUpdateFuzz, ArbitraryRepliesNeverBreakTheUpdater)
{
    auto config = std::make_shared<gm::FirmwareConfig>();
    auto queue = std::make_shared<gm::RemoteCmdQueue>(nullptr, config, std::make_shared<gm::ZoFirmware>(0));
    const std::string master = "M0";
    int reports = 0;
    gm::RemoteUpdater updater(nullptr, queue, config, master, [](std::string) {}, [] {});
    const std::vector<std::string> commands = {"ufwon M0",           "ufwcmd 1,AB", "ufwcmd 9,AB", "ufwcmd 10,AB",
                                               "ufwcmd 4,AB",        "ufwcmd 6,AB", "ufwcmd 8,AB,0x0,QQ==",
                                               "something else", ""};
    // Includes numbers that are not hexadecimal, negative or without digits, and one of twenty F
    // digits, which is 80 bits and fits no 64-bit integer.
    const std::vector<std::string> pieces = {"UFW>",    "UFW>0x90", "UFW>zz", "UFW>FFFFFFFFFFFFFFFFFFFF", "UFW>0",
                                             "CMD>OK",  "CMD>Error 3", "UFW>12345678", ">", "UFW>-1", "\x01\xff",
                                             "UFW>0x", ""};
    // A fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937 random(42);
    for (int round = 0; round < 300; ++round) {
        // True in rounds 0, 40 and so on up to 280, which makes eight preparations, each with a
        // target from 0 to 8. Most of them come while the state of the one before is still there.
        if (round % 40 == 0)
            updater.prepareUpdateSlaveFw([&](FormatedText, bool) { ++reports; }, int(random() % 9), false);
        const std::string command = commands[random() % commands.size()];
        // One reply in four, on average, lacks the echo of its command.
        std::string reply = random() % 4 ? command + "\r\n" : std::string();
        // Adds none to three lines, so an empty reply, several prompts, or a body after the prompt
        // can come up.
        for (int n = int(random() % 4); n > 0; --n)
            reply += pieces[random() % pieces.size()] + "\r\n";
        updater.updateSlaveFw(gm::RemoteCmdList(command, reply, false));
        EXPECT_GE(updater.progress.load(), -1);
        EXPECT_LE(updater.progress.load(), 100);
    }
    // Eight preparations allow at most eight reports; a ninth would mean that one update had been
    // reported twice.
    EXPECT_LE(reports, 8);
}

} // namespace
