/*
 * Runs firmware updates of a remote against a simulated device and checks what the user is told,
 * what goes over the line and which state is left behind. A typical test starts the simulator with
 * its fault options, brings the remote to a known state, calls updateRemoteFw, and waits until one
 * finish callback has come and the command queue is unlocked. It then compares the callback's text
 * and progress, and often the bytes in the simulator's transcript. The device side works on a
 * serial thread, so results are polled with waitFor and collected under a mutex. The
 * RemoteUpdaterUnit tests build an updater without a device and call it directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>

#include "FwSimSupport.h"
#include "comm/RemoteUpdater.h"
#include "comm/ZoFirmware.h"
#include "core/UpdateTexts.h"
#include "platform/LogCaptureSink.h"
#include "../comm/RemoteSimSupport.h"

namespace {

using gm::FormatedText;
using gm::RemoteDevice;
using lwtest::RemoteSim;

using lwtest::address;

// Every finish callback of an update, kept for the test to look at.
struct Finishes {
    // One finish report. The progress is the updater's value at the moment of the call, which
    // can't be read later because it is back at -1 once the update is over.
    struct Call {
        FormatedText text;
        bool failed = false;
        int progress = 0;
    };

    // The returned function keeps a pointer to this object and a reference to the updater, so both
    // must still exist whenever the update may report.
    gm::RemoteUpdater::FinishCallback callback(gm::RemoteUpdater& updater)
    {
        return [this, &updater](FormatedText text, bool failed) {
            std::lock_guard<std::mutex> lock(mutex);
            // Progress is read here, inside the callback, because the tests expect 100 or the
            // failing percentage now and -1 after the queue is unlocked.
            calls.push_back({std::move(text), failed, updater.progress.load()});
        };
    }
    // Takes the lock because a callback may be adding a call from the serial thread while the test
    // polls.
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
    // Returns a copy, so the caller can look at it without holding the lock. With no call
    // recorded, at(0) throws std::out_of_range, so wait for count() first.
    Call first()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.at(0);
    }

    std::mutex mutex;
    std::vector<Call> calls;
};

// The expected texts are built with the gm::utils functions, so a comparison covers the whole
// formatted text and not only the error wording.
FormatedText failed(const std::string& error) { return gm::utils::updateFailedText(error, ""); }

FormatedText succeeded()
{
    return gm::utils::updateSuccessText("The update of the ZO remote has been finished!",
                                        "You can now unplug the ZO remote.");
}

// Fixture with one simulator per test. Tests that loop over cases create their own TempDir and
// RemoteSim in each round instead, so that every case has a fresh transcript and a remote in its
// starting state.
class RemoteUpdateTest : public ::testing::Test {
protected:
    // A remote whose first information load is over, so that its radio address is known.
    std::unique_ptr<RemoteDevice> connect(std::vector<std::string> args, int kind = RemoteDevice::KIND_CLASSIC)
    {
        args.insert(args.end(), {"--slaves", "0"});
        // EXPECT and not ASSERT, since googletest's ASSERT macros return without a value and can't
        // be used in a function that returns the remote.
        EXPECT_TRUE(sim.start(args)) << sim.sim.error();
        auto remote = sim.makeRemote(kind);
        remote->initialize();
        // Both conditions are needed: the address appears in the "rst2boot" request that tests
        // compare, and an empty queue means that no command of the information load is left to mix
        // with the update's bytes.
        EXPECT_TRUE(RemoteSim::waitFor([&] { return remote->getMasterUid() == address && remote->cmdQueue->isEmpty(); }));
        return remote;
    }

    std::filesystem::path transcript() const { return dir.path() / "remote-transcript.txt"; }
    // What the remote received after its information load.
    std::string updateBytes() const
    {
        const std::string bytes = lwtest::receivedBytes(transcript());
        const size_t from = bytes.find("rst2boot");
        // Without a reboot request the update's bytes start after the last "glist" of the
        // information load; 6 is the length of "glist\n". One of the two commands must be in the
        // transcript.
        return from == std::string::npos ? bytes.substr(bytes.rfind("glist\n") + 6) : bytes.substr(from);
    }

    lwtest::TempDir dir;
    // Built from dir's path, so dir has to stay declared before it. The reverse order of
    // destruction also ends the simulator before its directory goes.
    RemoteSim sim{dir.path()};
    Finishes finishes;
};

TEST_F(RemoteUpdateTest, ClassicRemoteTakesEveryLineOnceAndRestarts)
{
    struct Case {
        std::string file;
    };
    // The same three lines whatever the file's line ends.
    const std::vector<std::string> files = {":10000000AA\r\n:10001000BB\r\n:00000001FF\r\n",
                                            ":10000000AA\n:10001000BB\n\n:00000001FF",
                                            ":10000000AA\r:10001000BB\r\n:00000001FF\n\n"};
    // The second file has an empty line and no final line end, the third mixes CR, CRLF and LF.
    // Each has to come out as the same three lines, with empty ones dropped and every line sent
    // with a single CR.
    for (const std::string& file : files) {
        SCOPED_TRACE(::testing::PrintToString(file));
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        ASSERT_TRUE(caseSim.start({"--slaves", "0"}));
        auto remote = caseSim.makeRemote();
        remote->initialize();
        ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->getMasterUid() == address && remote->cmdQueue->isEmpty(); }));

        Finishes done;
        remote->remoteUpdater->updateRemoteFw(file, "remote.txt", done.callback(*remote->remoteUpdater));
        // The queue is locked before updateRemoteFw returns, so no other command can slip in ahead
        // of the update. The lines wait for the remote's reboot, so the lock is still held when
        // this is checked.
        EXPECT_TRUE(remote->cmdQueue->mLocked);
        // Waiting for the callback alone would be too early for the checks below: it still sees
        // progress 100, while the reset to -1 is expected only by the time the queue is unlocked.
        ASSERT_TRUE(RemoteSim::waitFor([&] { return done.count() == 1 && !remote->cmdQueue->mLocked; }));
        const Finishes::Call call = done.first();
        EXPECT_FALSE(call.failed);
        EXPECT_EQ(call.text, succeeded());
        EXPECT_EQ(call.progress, 100);
        EXPECT_EQ(remote->remoteUpdater->progress.load(), -1);
        EXPECT_FALSE(remote->remoteUpdater->bootMode);

        const std::filesystem::path path = caseDir.path() / "remote-transcript.txt";
        // The restart command may still be on the line when the update has ended.
        EXPECT_TRUE(RemoteSim::waitFor([&] { return lwtest::receivedBytes(path).find("=r\n") != std::string::npos; }));
        const std::string bytes = lwtest::receivedBytes(path);
        const std::string update = bytes.substr(bytes.find("rst2boot"));
        // Comparing everything from the reboot request to the end proves that no line was
        // repeated, lost or reordered and that nothing else was sent in between.
        EXPECT_EQ(update, "rst2boot " + address + "\n:10000000AA\r:10001000BB\r:00000001FF\r=r\n");
        // The lines wait for the remote's reboot into its bootloader.
        EXPECT_GE(lwtest::arrivalOf(path, ":10000000AA") - lwtest::arrivalOf(path, "rst2boot"), 2900.0);
    }
}

TEST_F(RemoteUpdateTest, ProgressIsThatOfTheLastConfirmedLine)
{
    struct Case {
        int lines;
        int answered; // lines confirmed before the remote falls silent
        int progress;  // when the failure is reported
    };
    // The percentage is the zero-based index of the last confirmed line times 100, divided by the
    // line count and cut to a whole number. With 2 of 3 lines confirmed that is 1 * 100 / 3 = 33,
    // with 6 of 7 it is 5 * 100 / 7 = 71, and with 1 of 4 it is 0.
    const std::vector<Case> cases = {{3, 2, 33}, {7, 6, 71}, {4, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        ASSERT_TRUE(caseSim.start({"--slaves", "0", "--boot", "--boot-mute-after", std::to_string(c.answered)}));
        auto remote = caseSim.makeRemote();
        // Set by hand because the simulator already starts in its bootloader and initialize() is
        // not called. With the flag set the updater sends its lines without asking for a reboot
        // first.
        remote->remoteUpdater->bootMode = true;
        std::string file;
        for (int i = 0; i < c.lines; ++i)
            file += ":line" + std::to_string(i) + "\n";
        Finishes done;
        remote->remoteUpdater->updateRemoteFw(file, "", done.callback(*remote->remoteUpdater));
        ASSERT_TRUE(RemoteSim::waitFor([&] { return done.count() == 1 && !remote->cmdQueue->mLocked; }));
        EXPECT_TRUE(done.first().failed);
        // A missing answer counts as a failed read; a line that can't be sent has an error text of
        // its own, see WriteFailingMidUpdateEndsItOnce.
        EXPECT_EQ(done.first().text, failed("Error, cannot read data"));
        // When the simulator took each line and answered, should the failure come early.
        EXPECT_EQ(done.first().progress, c.progress)
            << "the simulator's transcript:\n" << lwtest::readFile(caseDir.path() / "remote-transcript.txt");
        // The remote stays in its bootloader for another try.
        EXPECT_TRUE(remote->remoteUpdater->bootMode);
        // -1 stands for no update running, so it has to come back after a failure as well as after
        // a success.
        EXPECT_EQ(remote->remoteUpdater->progress.load(), -1);
    }
}

TEST_F(RemoteUpdateTest, TheLogNamesTheUpdateOnceNotEachPercent)
{
    auto remote = sim.makeRemote();
    platform::LogCaptureSink::Scope log;
    // No update runs here; the progress is set by hand to walk through the states. The first -1
    // logs "initializing...", 0 logs "Uploading FW 0%", 10, 55 and 100 log nothing new, and the
    // last -1 logs "initializing..." again. That makes one upload entry and two of the other.
    for (int progress : {-1, 0, 10, 55, 100, -1}) {
        remote->remoteUpdater->progress = progress;
        remote->update();
    }
    EXPECT_EQ(log->count(" status: Uploading FW"), 1u) << log->text();
    EXPECT_TRUE(log->contains(" status: Uploading FW 0%")) << log->text();
    EXPECT_EQ(log->count(" status: initializing..."), 2u) << log->text();
}

TEST_F(RemoteUpdateTest, RemoteInItsBootloaderGetsNoRebootRequest)
{
    ASSERT_TRUE(sim.start({"--slaves", "0", "--boot"}));
    auto remote = sim.makeRemote();
    remote->initialize();
    // Here the flag is not set by hand: it has to follow from the bootloader's answer to the
    // questions that initialize() sends.
    ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->remoteUpdater->bootMode.load(); }));
    ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->cmdQueue->isEmpty(); }));

    // The lines need not look like hex records. The updater passes on printable text as it is and
    // leaves its meaning to the bootloader.
    remote->remoteUpdater->updateRemoteFw("A1\nB2\n", "f", finishes.callback(*remote->remoteUpdater));
    ASSERT_TRUE(RemoteSim::waitFor([&] { return finishes.count() == 1 && !remote->cmdQueue->mLocked; }));
    EXPECT_FALSE(finishes.first().failed);
    EXPECT_TRUE(RemoteSim::waitFor([&] { return lwtest::receivedBytes(transcript()).find("=r\n") != std::string::npos; }));
    const std::string bytes = lwtest::receivedBytes(transcript());
    EXPECT_EQ(bytes.find("rst2boot"), std::string::npos);
    // The transcript also holds what initialize() sent, so the comparison starts at the first line
    // of the file.
    EXPECT_EQ(bytes.substr(bytes.find("A1")), "A1\rB2\r=r\n");
}

// The bootloader stores every line it gets as a line of the new image; the image it keeps at
// the restart, read from the simulator's transcript.
std::vector<std::string> storedImage(const std::filesystem::path& transcript)
{
    std::vector<std::string> image;
    // Entries marked '#' are the simulator's own notes and not traffic. A note of the form "image
    // ... lines" opens an image and the "image line: " notes after it carry the content, so
    // clearing at each opening leaves just the latest image.
    for (const lwsim::Transcript::Entry& entry : lwsim::Transcript::read(transcript.string())) {
        if (entry.direction != '#')
            continue;
        // Both kinds of note begin with "image ", so the search for " lines" tells the opening
        // note from a content note, which has " line:" there.
        if (entry.bytes.rfind("image ", 0) == 0 && entry.bytes.find(" lines") != std::string::npos)
            image.clear();
        else if (entry.bytes.rfind("image line: ", 0) == 0)
            image.push_back(entry.bytes.substr(12));
    }
    return image;
}

// Whatever the user does with a remote in its bootloader (a click on its row pings it), only
// the update talks to it: the image holds the file's lines and nothing else.
TEST_F(RemoteUpdateTest, RemoteInItsBootloaderTakesNoCommandButItsUpdate)
{
    struct Case {
        const char* name;
        std::vector<std::string> simArgs;
        int kind;
        // The command that ends the update: a classic remote gets "=r", the boot port of a new one
        // gets a plain "r".
        std::string restart;
    };
    const std::vector<Case> cases = {
        {"classic remote", {"--boot"}, RemoteDevice::KIND_CLASSIC, "=r\n"},
        {"new remote on its boot port", {"--kind", "new", "--boot"}, RemoteDevice::KIND_NEW, "r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        std::vector<std::string> args = {"--slaves", "0"};
        args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
        ASSERT_TRUE(caseSim.start(args));
        auto remote = caseSim.makeRemote(c.kind);
        const std::filesystem::path path = caseDir.path() / "remote-transcript.txt";
        if (c.kind == RemoteDevice::KIND_NEW) {
            // As discovery hands over a port that answers "GMCTRL".
            remote->takeBootPort(caseSim.port);
        } else {
            // The bootloader answers the remote's first question.
            remote->initialize();
            ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->remoteUpdater->bootMode.load(); }));
        }
        ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->cmdQueue->isEmpty(); }));
        // Marks the end of the traffic caused by the setup. All later comparisons start here, so
        // that the question which found the bootloader is not counted again.
        const size_t before = lwtest::receivedBytes(path).size();
        EXPECT_EQ(remote->getStatusLine(), "boot mode");

        // One after the other, so that none drops what another queued; each is taken off the
        // queue before the next, and all before the update's turn.
        const std::vector<std::function<void()>> actions = {
            [&] { remote->ping(); },          [&] { remote->standby(); },
            [&] { remote->blackout(); },      [&] { remote->playShow(); },
            [&] { remote->stopShow(); },      [&] { remote->setBrightness(3); },
            [&] { remote->sendDirectCommand("bright 2"); }, [&] { remote->switchOffAll(); },
            [&] { remote->initialize(); },
        };
        // Waiting for an empty queue shows that each command was taken off, but not that it was
        // sent. Whether it reached the line is settled by the byte comparison after the update.
        for (const auto& action : actions) {
            action();
            ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->cmdQueue->isEmpty(); }));
        }
        remote->remoteUpdater->updateRemoteFw(":10000000AA\n:10001000BB\n:00000001FF\n", "remote.txt",
                                              finishes.callback(*remote->remoteUpdater));
        ASSERT_TRUE(RemoteSim::waitFor([&] { return finishes.count() == 1 && !remote->cmdQueue->mLocked; }));
        EXPECT_FALSE(finishes.first().failed);
        EXPECT_EQ(finishes.first().text, succeeded());
        ASSERT_TRUE(RemoteSim::waitFor([&] { return lwtest::receivedBytes(path).find(c.restart, before) != std::string::npos; }));

        // Only the question the classic bootloader answers went out before the lines.
        const std::string sent = lwtest::receivedBytes(path).substr(before);
        const std::string lines = ":10000000AA\r:10001000BB\r:00000001FF\r" + c.restart;
        // Of the nine actions only initialize() may leave a trace, and only on a classic remote,
        // where it asks "minfo" again. Any other command would be stored by the bootloader as a
        // line of the image.
        EXPECT_EQ(sent, (c.kind == RemoteDevice::KIND_CLASSIC ? "minfo\n" : "") + lines);
        EXPECT_TRUE(RemoteSim::waitFor([&] { return !storedImage(path).empty(); }));
        EXPECT_EQ(storedImage(path), std::vector<std::string>({":10000000AA", ":10001000BB", ":00000001FF"}));
        // The finishes belong to the fixture and are shared by both cases. The next case waits for
        // a count of exactly 1, so the old call has to go.
        finishes.calls.clear();
    }
}

TEST_F(RemoteUpdateTest, FaultyFilesAndAnswersFailOnce)
{
    struct Case {
        std::string name;
        std::vector<std::string> simArgs;
        std::string file;
        std::string error;
        bool reboots; // the remote was asked to reboot
    };
    // The first two files are refused before anything is sent, the other two only fail once the
    // remote has rebooted. The literal ":10\x01" "00\n" is split because a hex escape would
    // otherwise take the following zeros as its own digits. An "OK" that ends in a bare LF does
    // not confirm a line and fails just like silence.
    const std::vector<Case> cases = {
        {"line breaks only", {}, "\r\n\n\r\r\n", "Error, firmware file is empty", false},
        {"not printable", {}, ":1000\n:10\x01" "00\n", "Error, firmware file is not valid", false},
        {"OK without CR", {"--boot-ok", "OK\\n"}, "A\nB\n", "Error, cannot read data", true},
        {"silent", {"--boot-mute-after", "0"}, "A\nB\n", "Error, cannot read data", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        std::vector<std::string> args = {"--slaves", "0"};
        args.insert(args.end(), c.simArgs.begin(), c.simArgs.end());
        ASSERT_TRUE(caseSim.start(args));
        auto remote = caseSim.makeRemote();
        remote->initialize();
        ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->getMasterUid() == address && remote->cmdQueue->isEmpty(); }));
        // For a refused file the transcript must keep exactly this size, which proves that not
        // even a reboot request went out.
        const size_t before = lwtest::receivedBytes(caseDir.path() / "remote-transcript.txt").size();

        Finishes done;
        remote->remoteUpdater->updateRemoteFw(c.file, "f", done.callback(*remote->remoteUpdater));
        ASSERT_TRUE(RemoteSim::waitFor([&] { return done.count() == 1 && !remote->cmdQueue->mLocked; }));
        EXPECT_TRUE(done.first().failed);
        EXPECT_EQ(done.first().text, failed(c.error));
        // Disconnecting afterwards reports nothing more.
        remote->notifyDisconnected();
        EXPECT_EQ(done.count(), 1u);
        const std::string bytes = lwtest::receivedBytes(caseDir.path() / "remote-transcript.txt");
        if (!c.reboots) {
            EXPECT_EQ(bytes.size(), before);
            EXPECT_FALSE(remote->remoteUpdater->bootMode);
        } else {
            EXPECT_NE(bytes.find("rst2boot " + address + "\n"), std::string::npos);
        }
        // The queue is free again: a command reaches the remote, in its bootloader only the
        // question the bootloader answers.
        const std::string probe = c.reboots ? "minfo" : "ping";
        // Taken before the probe is queued. "minfo" was already sent during the information load,
        // so a search from the start would find that one and prove nothing about the queue.
        const size_t after = lwtest::receivedBytes(caseDir.path() / "remote-transcript.txt").size();
        remote->cmdQueue->addCommand(probe);
        ASSERT_TRUE(RemoteSim::waitFor([&] {
            return lwtest::receivedBytes(caseDir.path() / "remote-transcript.txt").find(probe + "\n", after) !=
                   std::string::npos;
        }));
    }
}

TEST_F(RemoteUpdateTest, OkArrivingInPiecesStillConfirmsTheLine)
{
    // "OK" and its line end 30 ms apart, well within the line's 0.1 s.
    ASSERT_TRUE(sim.start({"--slaves", "0", "--boot", "--boot-ok-gap", "30"}));
    auto remote = sim.makeRemote();
    remote->remoteUpdater->bootMode = true;
    // An "OK" without its line end does not count as an answer, so the updater has to keep what it
    // has read and go on reading until the rest arrives. All three lines are answered this way.
    remote->remoteUpdater->updateRemoteFw("A\nB\nC\n", "f", finishes.callback(*remote->remoteUpdater));
    ASSERT_TRUE(RemoteSim::waitFor([&] { return finishes.count() == 1 && !remote->cmdQueue->mLocked; }));
    EXPECT_FALSE(finishes.first().failed);
    EXPECT_EQ(finishes.first().text, succeeded());
    EXPECT_TRUE(RemoteSim::waitFor([&] { return lwtest::receivedBytes(transcript()).find("=r\n") != std::string::npos; }));
    const std::string bytes = lwtest::receivedBytes(transcript());
    EXPECT_EQ(bytes.substr(bytes.find("A\r")), "A\rB\rC\r=r\n");
}

TEST_F(RemoteUpdateTest, WriteFailingMidUpdateEndsItOnce)
{
    // The remote stops taking bytes after two lines; the third is larger than the port's
    // buffers, so its write cannot complete: refused (stalled), or the port gone meanwhile.
    const std::string file = "A\nB\n" + std::string(size_t(2) << 20, 'C') + "\n";
    for (const std::string& fault : {std::string("--boot-stall-after"), std::string("--boot-gone-after")}) {
        SCOPED_TRACE(fault);
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        ASSERT_TRUE(caseSim.start({"--slaves", "0", "--boot", fault, "2"}));
        auto remote = caseSim.makeRemote();
        remote->remoteUpdater->bootMode = true;
        Finishes done;
        remote->remoteUpdater->updateRemoteFw(file, "f", done.callback(*remote->remoteUpdater));
        ASSERT_TRUE(RemoteSim::waitFor([&] { return done.count() == 1 && !remote->cmdQueue->mLocked; }));
        EXPECT_TRUE(done.first().failed);
        EXPECT_EQ(done.first().text, failed("Error, cannot write data"));
        // Two of three lines were confirmed and the second has index 1, so 1 * 100 / 3 = 33. The
        // line whose write failed does not count.
        EXPECT_EQ(done.first().progress, 33);
        EXPECT_EQ(remote->remoteUpdater->progress.load(), -1);
        EXPECT_TRUE(remote->remoteUpdater->bootMode);
        remote->notifyDisconnected();
        // A report of the failed write comes from the serial thread: once it has been joined, a
        // second report on its way has arrived.
        remote.reset();
        EXPECT_EQ(done.count(), 1u);
    }
}

TEST_F(RemoteUpdateTest, UnpluggingIsReportedUntilEveryLineIsConfirmed)
{
    // progress 0: unplugged while the remote reboots.
    {
        auto remote = connect({});
        remote->remoteUpdater->updateRemoteFw("A\nB\n", "f", finishes.callback(*remote->remoteUpdater));
        // bootWait is true while the updater waits for the bootloader after its request, so the
        // unplugging falls into the reboot and before the first line.
        ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->remoteUpdater->bootWait.load(); }));
        sim.sim.unplug();
        remote->notifyDisconnected();
        remote->notifyDisconnected();
        // Checked without waiting: the report has to be out when notifyDisconnected returns, and
        // the second call must not add another.
        ASSERT_EQ(finishes.count(), 1u);
        EXPECT_TRUE(finishes.first().failed);
        EXPECT_EQ(finishes.first().text, failed("Error, remote is disconnected"));
        EXPECT_FALSE(remote->cmdQueue->mLocked);
        EXPECT_EQ(remote->remoteUpdater->progress.load(), -1);
    }
    // progress 50: the remote is gone after half the lines; the update fails once, whichever
    // side sees it first.
    {
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        ASSERT_TRUE(caseSim.start({"--slaves", "0", "--boot", "--boot-unplug-after", "2"}));
        auto remote = caseSim.makeRemote();
        remote->remoteUpdater->bootMode = true;
        Finishes done;
        remote->remoteUpdater->updateRemoteFw("A\nB\nC\nD\n", "f", done.callback(*remote->remoteUpdater));
        // The first confirmed line leaves the progress at 0, the second takes it to 1 * 100 / 4 =
        // 25. The condition also holds at -1, when the serial side has noticed the loss and ended
        // the update before this thread looks.
        ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->remoteUpdater->progress.load() != 0; }));
        remote->notifyDisconnected();
        ASSERT_TRUE(RemoteSim::waitFor([&] { return done.count() == 1 && !remote->cmdQueue->mLocked; }));
        remote->notifyDisconnected();
        EXPECT_EQ(done.count(), 1u);
        // The error text is left unchecked, since it depends on whether the serial thread or
        // notifyDisconnected sees the loss first. The failure and its progress are the same either
        // way.
        EXPECT_TRUE(done.first().failed);
        EXPECT_EQ(done.first().progress, 25);
    }
    // progress 100: the remote restarts after the last line; no failure.
    {
        lwtest::TempDir caseDir;
        RemoteSim caseSim(caseDir.path());
        ASSERT_TRUE(caseSim.start({"--slaves", "0", "--boot"}));
        auto remote = caseSim.makeRemote();
        remote->remoteUpdater->bootMode = true;
        Finishes done;
        remote->remoteUpdater->updateRemoteFw("A\nB\n", "f", done.callback(*remote->remoteUpdater));
        ASSERT_TRUE(RemoteSim::waitFor([&] { return done.count() == 1 && !remote->cmdQueue->mLocked; }));
        // The update is already over when the port goes, so the disconnection has nothing to abort
        // and the recorded success must stay the only report.
        caseSim.sim.unplug();
        remote->notifyDisconnected();
        EXPECT_EQ(done.count(), 1u);
        EXPECT_FALSE(done.first().failed);
    }
}

TEST_F(RemoteUpdateTest, NewRemoteIsUpdatedOnItsBootPort)
{
    auto remote = connect({"--kind", "new"}, RemoteDevice::KIND_NEW);
    remote->remoteUpdater->updateRemoteFw("L1\r\nL2\r\n", "new.txt", finishes.callback(*remote->remoteUpdater));
    // The window does not wait for the remote: the request goes out on the serial thread.
    ASSERT_TRUE(sim.sim.waitForNextPort());
    // True from the reboot request until the boot port is handed over. During this time the loss
    // of the old port is expected and must not end the update.
    ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->isUpdatingFirmware(); }));
    EXPECT_EQ(finishes.count(), 0u);
    // Its port going away meanwhile is no failure.
    remote->notifyDisconnected();
    EXPECT_EQ(finishes.count(), 0u);

    // What discovery does with a port that appears: ask it, and hand it to the remote.
    auto bootPort = gm::AbstractSerial::makePort(sim.sim.port());
    ASSERT_TRUE(bootPort);
    // This question goes to the simulator as well, which is why "v\n" stands between the reboot
    // request and the first line in the bytes compared at the end.
    EXPECT_EQ(bootPort->sendCommand("v"), "GMCTRL\r\n");
    remote->takeBootPort(bootPort);
    // Turns false although the lines are still to be sent: it covers the wait for the boot port
    // and not the upload.
    EXPECT_FALSE(remote->isUpdatingFirmware());

    ASSERT_TRUE(RemoteSim::waitFor([&] { return finishes.count() == 1 && !remote->cmdQueue->mLocked; }));
    EXPECT_FALSE(finishes.first().failed);
    EXPECT_EQ(finishes.first().text, succeeded());
    // The remote restarts onto an application port of its own.
    EXPECT_TRUE(sim.sim.waitForNextPort());
    EXPECT_EQ(updateBytes(), "rst2boot " + address + "\nv\nL1\rL2\rr\n");
}

TEST_F(RemoteUpdateTest, BootPortThatNeverComesEndsTheUpdate)
{
    auto remote = connect({"--kind", "new", "--boot-never-back"}, RemoteDevice::KIND_NEW);
    // Fake seconds since the start, so the test need not wait for real ones. Atomic because the
    // test sets them while the serial thread reads them through the clock.
    std::atomic<int64_t> seconds{0};
    const auto start = gm::RemoteUpdater::Clock::now();
    // The serial thread looks at the clock on each idle turn; the reads at 30 s are counted.
    std::atomic<int> readsAt30{0};
    remote->remoteUpdater->clock = [&] {
        const int64_t now = seconds.load();
        if (now == 30)
            ++readsAt30;
        return start + std::chrono::seconds(now);
    };
    remote->remoteUpdater->updateRemoteFw("L1\n", "f", finishes.callback(*remote->remoteUpdater));
    // The clock may only move once the wait for the boot port has begun. It then counts from 0 s,
    // and the values 30 and 31 below lie on either side of the limit.
    ASSERT_TRUE(RemoteSim::waitFor([&] { return remote->isUpdatingFirmware(); }));
    seconds = 30;
    // A second read means the turn of the first one, which saw 30 s, has ended.
    ASSERT_TRUE(RemoteSim::waitFor([&] { return readsAt30.load() >= 2; }));
    // 30 s is still within the limit and 31 s is past it, so the update ends only when more than
    // 30 s have gone by.
    EXPECT_EQ(finishes.count(), 0u);
    EXPECT_TRUE(remote->isUpdatingFirmware());
    seconds = 31;
    ASSERT_TRUE(RemoteSim::waitFor([&] { return finishes.count() == 1 && !remote->cmdQueue->mLocked; }));
    EXPECT_TRUE(finishes.first().failed);
    EXPECT_EQ(finishes.first().text, failed("Error, remote is disconnected"));
    // Discovery may drop the remote now.
    EXPECT_FALSE(remote->isUpdatingFirmware());
    remote->notifyDisconnected();
    EXPECT_EQ(finishes.count(), 1u);
}

TEST(RemoteUpdaterUnit, BootResponseOnlyToMinfo)
{
    auto config = std::make_shared<gm::FirmwareConfig>();
    auto queue = std::make_shared<gm::RemoteCmdQueue>(nullptr, config, std::make_shared<gm::ZoFirmware>(0));
    const std::string uid;
    gm::RemoteUpdater updater(nullptr, queue, config, uid, nullptr, nullptr);
    struct Case {
        std::string command, line;
        bool before, after;
    };
    // Only an answer to "minfo" decides the boot mode: BO, E1, E2 and E4 with CRLF set it,
    // anything else clears it. "BO" with a bare LF is no match, so a flag that was true becomes
    // false. Answers to "glist" leave it as it was. For "minfo" the start value is the opposite of
    // the expected one, so a call that did nothing would fail.
    const std::vector<Case> cases = {
        {"minfo", "BO\r\n", false, true},     {"minfo", "E1\r\n", false, true},
        {"minfo", "E2\r\n", false, true},     {"minfo", "E4\r\n", false, true},
        {"minfo", "E3\r\n", true, false},     {"minfo", "BO\n", true, false},
        {"minfo", "INF>HW:GMM-R1\r\n", true, false}, {"glist", "BO\r\n", false, false},
        {"glist", "INF>x\r\n", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.line);
        updater.bootMode = c.before;
        updater.bootWait = true;
        updater.testBootResponse(c.command, c.line);
        EXPECT_EQ(updater.bootMode.load(), c.after);
        // The wait ends only when a "minfo" answer shows the bootloader. An answer from the still
        // running application clears bootMode but leaves bootWait set, so that the waiting goes
        // on.
        EXPECT_EQ(updater.bootWait.load(), !(c.command == "minfo" && c.after));
    }
}

TEST(RemoteUpdaterUnit, ProgressTextWhileSwitchingAndUploading)
{
    auto config = std::make_shared<gm::FirmwareConfig>();
    auto queue = std::make_shared<gm::RemoteCmdQueue>(nullptr, config, std::make_shared<gm::ZoFirmware>(0));
    const std::string uid;
    gm::RemoteUpdater updater(nullptr, queue, config, uid, nullptr, nullptr);
    updater.bootMode = true; // no reboot request: nothing runs the serial side here
    // The update starts but never moves on, which keeps it at a fixed point. The test can then
    // switch bootWait by hand and look at the text for either state.
    updater.updateRemoteFw("A\n", "fw.txt", [](FormatedText, bool) {});

    FormatedText switching;
    switching.addText("Updating ZO remote...", 2).addSpace(210.0f).addText("Switching to boot mode...", 2);
    updater.bootWait = true;
    EXPECT_EQ(updater.getProgressText(), switching);
    updater.bootWait = false;
    EXPECT_EQ(updater.getProgressText(), gm::utils::updateProgressText("Updating ZO remote...", "fw.txt"));
    // A started update holds both the configuration and the queue.
    // DisconnectionIsReportedOncePerUpdate checks that the abort releases them again.
    EXPECT_TRUE(config->isInUse());
    EXPECT_TRUE(queue->mLocked);
}

TEST(RemoteUpdaterUnit, DisconnectionIsReportedOncePerUpdate)
{
    auto config = std::make_shared<gm::FirmwareConfig>();
    auto queue = std::make_shared<gm::RemoteCmdQueue>(nullptr, config, std::make_shared<gm::ZoFirmware>(0));
    const std::string uid;
    gm::RemoteUpdater updater(nullptr, queue, config, uid, nullptr, nullptr);
    int reports = 0;
    FormatedText last;
    auto count = [&](FormatedText text, bool failed) {
        EXPECT_TRUE(failed);
        last = text;
        ++reports;
    };
    updater.abortOnDisconnect(); // no update
    EXPECT_EQ(reports, 0);
    // The second round shows that an abort leaves the updater ready for another update and that
    // reporting once applies to each update, not to the updater's lifetime. The count is 1 after
    // the first round's two aborts and 2 after the second's.
    for (int update = 1; update <= 2; ++update) {
        updater.bootMode = true;
        updater.updateRemoteFw("A\n", "f", count);
        // The progress has left -1 by the time updateRemoteFw returns, even though no line has
        // been sent, so a disconnection from now on has an update to report.
        EXPECT_EQ(updater.progress.load(), 0);
        updater.abortOnDisconnect();
        updater.abortOnDisconnect();
        EXPECT_EQ(reports, update);
        EXPECT_EQ(last, gm::utils::updateFailedText("Error, remote is disconnected", ""));
        EXPECT_FALSE(config->isInUse());
        EXPECT_FALSE(queue->mLocked);
        EXPECT_EQ(updater.progress.load(), -1);
    }
}

} // namespace
