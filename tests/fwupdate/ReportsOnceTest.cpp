// Every firmware update ends with exactly one call of its finish callback, whatever ends it,
// and gives the remote back: the queue's lock released, the library no longer held. The
// exceptions are the ones the wizard sees otherwise: a prop update whose remote stops answering
// (the remote is marked not responding) reports nothing, and a replaced bootloader keeps the
// lock while it waits for the user to go on.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <random>

#include "FwSimSupport.h"
#include "comm/RemoteProUploader.h"
#include "comm/RemoteUpdater.h"
#include "../comm/RemoteSimSupport.h"

namespace {

using gm::FormatedText;
using gm::RemoteDevice;
using lwtest::RemoteSim;

using lwtest::uid;

// mt19937 gives the same sequence for the same seed on every platform, so a failing row can be
// repeated with the very same bytes. The numbers passed as seeds have no other meaning than to
// make the files differ.
std::string randomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = char(random() & 0xff);
    return bytes;
}

// One update on one simulated remote.
struct Rig {
    // The library directory has to exist before a row writes its firmware files into it.
    explicit Rig(int kind) : sim(dir.path()), kind(kind) { std::filesystem::create_directories(library()); }

    // Returns false when the simulator doesn't start or the remote never finishes its start-up
    // exchange. With inBootloader the remote is put in boot mode by hand and initialize() is left
    // out, so no uid is known in those rows.
    bool start(std::vector<std::string> args, bool inBootloader)
    {
        const char* model = kind == RemoteDevice::KIND_PRO ? "pro" : kind == RemoteDevice::KIND_NEW ? "new" : "classic";
        // Appended behind the row's own arguments. The link path stays the same while the port
        // behind it changes, which is what lets a row reconnect after a restart.
        args.insert(args.end(), {"--kind", model, "--slaves", "0", "--link", linkPath().string()});
        if (!sim.start(args))
            return false;
        // Reopened under the link, which follows the restarts; a port has one owner at a time.
        sim.port.reset();
        sim.port = gm::AbstractSerial::makePort(linkPath().string());
        sim.firmwareConfig->firmwarePath = library();
        remote = sim.makeRemote(kind);
        if (inBootloader) {
            remote->remoteUpdater->bootMode = true;
            return true;
        }
        remote->initialize();
        // An empty queue as well as a known uid: otherwise commands left from the start-up could
        // still run when the row begins its update.
        return RemoteSim::waitFor([&] { return !remote->getMasterUid().empty() && remote->cmdQueue->isEmpty(); });
    }

    gm::RemoteUpdater::FinishCallback callback()
    {
        // Captures the rig itself, so the rig can't be moved or copied once an update has started.
        // The result passed in is ignored, since only the number of calls matters here.
        return [this](FormatedText, bool) { ++reports; };
    }
    gm::RemoteUpdater& updater() { return *remote->remoteUpdater; }
    gm::RemoteProUploader& uploader() { return *remote->remoteProUploader; }
    std::filesystem::path library() const { return dir.path() / "firmware"; }
    std::filesystem::path linkPath() const { return dir.path() / "port"; }
    size_t count(const std::string& prefix) const
    {
        size_t n = 0;
        // rfind with position 0 can match only at the start, so this is a prefix test. The comma
        // in "ufwcmd 8," keeps a command such as "ufwcmd 80,1" out of the count.
        for (const std::string& c : sim.commands())
            n += c.rfind(prefix, 0) == 0;
        return n;
    }

    // Declared first because sim is constructed from its path; being destroyed last, it also
    // outlasts the simulator and the remote that use files in it.
    lwtest::TempDir dir;
    RemoteSim sim;
    int kind;
    // The injected clocks' seconds; outlives the remote, whose threads read them.
    std::atomic<int> seconds{0};
    std::unique_ptr<RemoteDevice> remote;
    std::atomic<int> reports{0};
    std::atomic<int> afterBootloader{0};
};

// One way for an update to end. The table gives the fields by position, so a new field must be
// added to every row or go at the end.
struct Row {
    std::string name;
    int kind;
    std::vector<std::string> simArgs;
    bool inBootloader; // a classic remote found in its bootloader
    std::function<void(Rig&)> run; // starts the update and does the fault's part
    int reports;                   // finish callbacks in all
    bool lockedAtEnd;
    std::function<bool(Rig&)> ended; // the update is over; by default, reported and unlocked
};

void remoteLines(Rig& rig, const std::string& text)
{
    rig.updater().updateRemoteFw(text, "remote.txt", rig.callback());
}

// Writes a 576-byte app file, then prepares and starts the update. The finish callback goes in
// with the preparation; the callback given to the second call is counted apart, in
// afterBootloader, so a row can tell the two endings from each other.
void propFromLibrary(Rig& rig, int target)
{
    lwtest::writeFile(rig.library() / "zo2_slave-app-v1.bin", randomBytes(192 * 3, 1));
    rig.updater().prepareUpdateSlaveFw(rig.callback(), target, false);
    rig.updater().updateSlaveFromLibrary([&rig] { ++rig.afterBootloader; });
}

// The extension is part of the case: rows pass .fwu, .ghex and, for the unknown file, .bin.
void proFile(Rig& rig, const std::string& name, const std::string& bytes)
{
    const std::filesystem::path path = rig.dir.path() / name;
    lwtest::writeFile(path, bytes);
    rig.uploader().updateFirmwareFromFile(rig.callback(), path);
}

// The restart after the install, as discovery sees it.
void proReconnects(Rig& rig)
{
    // The order matters: the uploader must already be waiting before the port is offered to it,
    // and the simulator must have opened its next port before the link can be used. A failed
    // ASSERT leaves just this helper; the row still goes on to the wait in the test's loop.
    ASSERT_TRUE(RemoteSim::waitFor([&] { return rig.uploader().waitingForPort.load(); }));
    ASSERT_TRUE(rig.sim.sim.waitForNextPort());
    ASSERT_TRUE(rig.remote->isWaitingForPort());
    ASSERT_TRUE(rig.remote->reconnectPort(rig.linkPath().string()));
}

TEST(FirmwareUpdates, EveryUpdateReportsOnceAndGivesTheRemoteBack)
{
    const int classic = RemoteDevice::KIND_CLASSIC, newRemote = RemoteDevice::KIND_NEW, pro = RemoteDevice::KIND_PRO;
    const std::string hex = ":020000040000FA\r\n:10000000AABBCCDD\r\n:00000001FF\r\n";
    const std::vector<Row> rows = {
        // The remote's own update.
        {"remote: success", classic, {"--boot"}, true, [](Rig& r) { remoteLines(r, "A\nB\nC\n"); }, 1, false, {}},
        {"remote: empty file", classic, {"--boot"}, true, [](Rig& r) { remoteLines(r, "\r\n"); }, 1, false, {}},
        {"remote: no OK", classic, {"--boot", "--boot-mute-after", "1"}, true,
         [](Rig& r) { remoteLines(r, "A\nB\nC\n"); }, 1, false, {}},
        {"remote: write refused", classic, {"--boot", "--boot-stall-after", "1"}, true,
         [](Rig& r) { remoteLines(r, "A\n" + std::string(size_t(2) << 20, 'B') + "\n"); }, 1, false, {}},
        {"remote: unplugged mid-lines", classic, {"--boot", "--boot-unplug-after", "2"}, true,
         [](Rig& r) {
             remoteLines(r, "A\nB\nC\nD\n");
             // Mid-lines, or already ended by its own write to the port that hung up.
             ASSERT_TRUE(RemoteSim::waitFor([&] { return r.updater().progress.load() > 0 || r.reports.load() > 0; }));
             r.remote->notifyDisconnected();
             // The repeated notice finds the update already ended and must not add a second
             // report. Other rows do the same.
             r.remote->notifyDisconnected();
         },
         1, false, {}},
        {"new remote: boot port never back", newRemote, {"--boot-never-back"}, false,
         [](Rig& r) {
             // Taken once and captured by value, so the updater's time stands still at this point
             // until the row moves seconds.
             const auto start = gm::RemoteUpdater::Clock::now();
             r.updater().clock = [&r, start] { return start + std::chrono::seconds(r.seconds.load()); };
             remoteLines(r, "A\n");
             ASSERT_TRUE(RemoteSim::waitFor([&] { return r.remote->isUpdatingFirmware(); }));
             r.remote->notifyDisconnected();
             // Moves the updater's clock from 0 to 31 seconds at once, so the wait for the boot
             // port runs out without the test sitting through it.
             r.seconds = 31;
             ASSERT_TRUE(RemoteSim::waitFor([&] { return r.reports.load() == 1; }));
             // A disconnect after the timeout's report; the total must stay 1.
             r.remote->notifyDisconnected();
         },
         1, false, [](Rig& r) { return r.reports.load() == 1 && !r.remote->cmdQueue->mLocked; }},
        // The radio props' update.
        {"props: success", classic, {}, false, [](Rig& r) { propFromLibrary(r, 5); }, 1, false, {}},
        {"props: update mode refused", classic, {"--prompt", "ufwon=CMD>Error 3"}, false,
         [](Rig& r) { propFromLibrary(r, 5); }, 1, false, {}},
        {"props: a step refused for good", classic, {"--fw-refuse", "4"}, false, [](Rig& r) { propFromLibrary(r, 5); },
         1, false, {}},
        {"props: another kind of prop", classic, {"--fw-cpu", "11000001"}, false,
         [](Rig& r) { propFromLibrary(r, 5); }, 1, false, {}},
        {"props: test result without 0x90", classic, {"--fw-result", "0x91"}, false,
         [](Rig& r) { propFromLibrary(r, 5); }, 1, false, {}},
        {"props: remote unplugged mid-chunks", classic, {}, false,
         [](Rig& r) {
             propFromLibrary(r, 5);
             // Two of these commands in the simulator's log show that the transfer is under way,
             // so the unplugging can't fall before it.
             ASSERT_TRUE(RemoteSim::waitFor([&] { return r.count("ufwcmd 8,") >= 2; }));
             r.sim.sim.unplug();
             r.remote->notifyDisconnected();
             r.remote->notifyDisconnected();
         },
         1, false, {}},
        {"props: remote silent", classic, {"--mute", "ufwcmd 4," + uid}, false, [](Rig& r) { propFromLibrary(r, 5); },
         0, false, [](Rig& r) { return r.remote->notResponding.load() && !r.remote->cmdQueue->mLocked; }},
        {"props: bootloader replaced", classic, {"--fw-boot", "1000"}, false,
         [](Rig& r) {
             // Lies in the library beside the app file that propFromLibrary adds. The row ends at
             // afterBootloader == 1 with no finish callback and the lock still held.
             lwtest::writeFile(r.library() / "zo2_slave-bouper-v1.bin", randomBytes(100, 2));
             propFromLibrary(r, 5);
         },
         0, true, [](Rig& r) { return r.afterBootloader.load() == 1; }},
        // The remote Pro's update.
        {"pro: success", pro, {}, false,
         [](Rig& r) {
             proFile(r, "f.fwu", randomBytes(800, 3));
             proReconnects(r);
         },
         1, false, {}},
        {"pro: unknown file", pro, {}, false, [](Rig& r) { proFile(r, "f.bin", "x"); }, 1, false, {}},
        {"pro: hex line refused", pro, {"--pro-fail", ":"}, false, [&hex](Rig& r) { proFile(r, "f.ghex", hex); }, 1,
         false, {}},
        {"pro: block refused", pro, {"--pro-fail", "pfwr"}, false,
         [](Rig& r) { proFile(r, "f.fwu", randomBytes(800, 4)); }, 1, false, {}},
        {"pro: refused after the restart", pro, {"--pro-fail", "pvfw"}, false,
         [](Rig& r) {
             proFile(r, "f.fwu", randomBytes(800, 5));
             proReconnects(r);
         },
         1, false, {}},
        {"pro: port never back", pro, {"--pro-never-back"}, false,
         [](Rig& r) {
             const auto start = gm::RemoteProUploader::Clock::now();
             r.uploader().clock = [&r, start] { return start + std::chrono::seconds(r.seconds.load()); };
             proFile(r, "f.fwu", randomBytes(800, 6));
             ASSERT_TRUE(RemoteSim::waitFor([&] { return r.uploader().waitingForPort.load(); }));
             EXPECT_TRUE(r.remote->isWaitingForPort());
             r.seconds = 31;
             // Same call as two lines up with nothing changed but the clock: true at 0 seconds,
             // false at 31. Discovery therefore stops offering a port to an uploader that has
             // given up.
             EXPECT_FALSE(r.remote->isWaitingForPort());
             r.remote->notifyDisconnected();
         },
         1, false, {}},
        {"pro: unplugged mid-transfer", pro, {}, false,
         [](Rig& r) {
             // 20160 bytes instead of the 800 of the other rows, to leave time to unplug while the
             // percentage is still climbing.
             proFile(r, "f.fwu", randomBytes(672 * 30, 7));
             ASSERT_TRUE(RemoteSim::waitFor([&] { return r.uploader().percent.load() > 10; }));
             r.sim.sim.unplug();
             r.remote->notifyDisconnected();
             r.remote->notifyDisconnected();
         },
         1, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh directory, simulator and remote for each row, so no lock, file or count carries
        // over.
        Rig rig(row.kind);
        ASSERT_TRUE(rig.start(row.simArgs, row.inBootloader)) << rig.sim.sim.error();
        row.run(rig);
        // Asks for at least one report, not exactly one: a double report then gets through to the
        // final count and shows there as 2 instead of as a timeout here.
        const auto ended = row.ended ? row.ended : [](Rig& r) {
            return r.reports.load() >= 1 && !r.remote->cmdQueue->mLocked;
        };
        // A failed ASSERT ends the whole test, so the rows after it don't run.
        ASSERT_TRUE(RemoteSim::waitFor([&] { return ended(rig); }));
        EXPECT_EQ(rig.remote->cmdQueue->mLocked.load(), row.lockedAtEnd);
        if (!row.lockedAtEnd) {
            // -1 means no update is running. Both updaters are checked in each unlocked row,
            // whichever of them did the work.
            EXPECT_EQ(rig.updater().progress.load(), -1);
            EXPECT_EQ(rig.uploader().percent.load(), -1);
            EXPECT_FALSE(rig.sim.firmwareConfig->isInUse());
        }
        // Every report comes from the remote's serial thread: once it has been joined, a second
        // report on its way has arrived.
        rig.remote.reset();
        // Has to come after the reset, and the checks above before it, since updater() and
        // uploader() dereference the remote. Rows that expect 0 rely on this too: a late report
        // would be counted by now.
        EXPECT_EQ(rig.reports.load(), row.reports);
    }
}

} // namespace
