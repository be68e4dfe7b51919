/*
 * Runs firmware updates of a remote Pro against a simulator process and compares the report, the
 * percentage and the exact commands that reached the simulator. ProRemote starts the simulator,
 * opens its port and lets the start-up traffic finish, so that its command list holds only what
 * the update sent. A test then writes a firmware file, starts the uploader with the callback of
 * Reports, plays the reconnection when a Cypress file was installed, and waits for the report and
 * an unlocked queue. Reports can arrive on the serial thread while the test thread polls, so what
 * both share is locked or atomic. The last two tests work without a simulator.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>

#include "FwSimSupport.h"
#include "comm/RemoteProUploader.h"
#include "comm/ZoFirmware.h"
#include "core/UpdateTexts.h"
#include "platform/LogCaptureSink.h"
#include "support/StoppedProcess.h"
#include "../comm/RemoteSimSupport.h"

namespace {

using gm::FormatedText;
using gm::RemoteDevice;
using lwtest::RemoteSim;

using lwtest::address;
const std::string done = "The update of the ZO remote Pro has been finished!";
const std::string ready = "Device is ready to use.";

// The standard fixes the sequence of mt19937 for a given seed, so a size and a seed name the same
// content on every run and a failure can be repeated.
std::string bytesOf(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = char(random() & 0xff);
    return bytes;
}

// The write commands python's zlib and base64 give for the file.
std::vector<std::string> pythonWriteCommands(const std::filesystem::path& file, const std::string& name)
{
    // The count is rounded up: 1500 bytes give (1500 + 671) // 672 = 3 blocks of 672, 672 and 156
    // bytes. The checksum is taken over the raw block, before base64. Computing the lines outside
    // the uploader keeps its own encoder from confirming itself.
    const std::string script = "import zlib,base64,sys\n"
                               "d=open(sys.argv[1],'rb').read()\n"
                               "n=(len(d)+671)//672\n"
                               "for i in range(n):\n"
                               " b=d[i*672:(i+1)*672]\n"
                               " print('pfwr %s,%d,%d,%d,%s'%(sys.argv[2],i,n,zlib.crc32(b)&0xffffffff,"
                               "base64.b64encode(b).decode()))\n";
    const std::filesystem::path scriptPath = file.parent_path() / "write.py";
    lwtest::writeFile(scriptPath, script);
    std::vector<std::string> out;
    // The single quotes keep a path with a blank in it, such as "two two.fwu", one argument.
    const std::string command = "python3 '" + scriptPath.string() + "' '" + file.string() + "' '" + name + "'";
    // When the script can't be run the result stays empty, which the callers notice because they
    // assert the number of blocks first.
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        std::string text;
        char buffer[4096];
        size_t n;
        // The output is collected whole before it is split, because a read can end in the middle
        // of a line: the base64 of a full block alone takes 896 characters.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        ::pclose(pipe);
        // Only text that ends in a newline becomes an entry; print ends each command with one, so
        // the last command is kept too.
        size_t from = 0;
        for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
            out.push_back(text.substr(from, end - from));
    }
    return out;
}

// Keeps each report instead of only the latest, so that a second report of the same update shows
// as a count of 2.
struct Reports {
    gm::RemoteProUploader::FinishCallback callback()
    {
        return [this](FormatedText text, bool failed) {
            std::lock_guard<std::mutex> lock(mutex);
            calls.emplace_back(std::move(text), failed);
        };
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.size();
    }
    // Returns a copy made under the lock, so the caller can compare it while further reports
    // arrive. It throws when there is no report yet, so check count() before.
    std::pair<FormatedText, bool> first()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls.at(0);
    }
    std::mutex mutex;
    std::vector<std::pair<FormatedText, bool>> calls;
};

// A remote Pro on the simulator, its port opened under a link that follows the restarts.
struct ProRemote {
    // A constructor can't use the ASSERT macros, since they return a value-less result from the
    // function, so failures here are only recorded and the construction goes on.
    explicit ProRemote(std::vector<std::string> args) : sim(dir.path())
    {
        std::filesystem::create_directories(library());
        args.insert(args.end(), {"--kind", "pro", "--slaves", "0", "--pro-store", store().string(), "--link",
                                 linkPath().string()});
        EXPECT_TRUE(sim.start(args)) << sim.sim.error();
        // Reopened under the link, which follows the restarts; a port has one owner at a time.
        sim.port.reset();
        sim.port = gm::AbstractSerial::makePort(linkPath().string());
        // Set before the remote is made. The folder starts empty, and a library test puts its
        // files there before it calls updateFirmware().
        sim.firmwareConfig->firmwarePath = library();
        remote = sim.makeRemote(RemoteDevice::KIND_PRO);
        remote->initialize();
        EXPECT_TRUE(RemoteSim::waitFor([&] { return remote->getMasterUid() == address && remote->cmdQueue->isEmpty(); }));
        // The store's listing ends with the bank links, asked for once the file list came.
        EXPECT_TRUE(RemoteSim::waitFor([&] {
            const auto all = sim.commands();
            return std::count(all.begin(), all.end(), "pslist") == 1 && remote->cmdQueue->isEmpty();
        }));
        // Everything queued before the marker has been written once the marker has.
        EXPECT_TRUE(flush());
        // What the remote asked for during start-up ends here; commands() skips that many entries.
        // Taken any earlier, a late start-up command would count as part of the update.
        initial = sim.commands().size();
    }

    // Writes a marker command and waits until the remote received it and the queue settled: every
    // reply before it has been handled and whatever its handler queued has been written.
    bool flush()
    {
        const auto before = sim.commands();
        // Counted before the new marker is queued, so that one from an earlier flush is not taken
        // for it: with one "ping" already in the list, the wait is for the second.
        const long markers = std::count(before.begin(), before.end(), "ping");
        remote->cmdQueue->addCommand("ping");
        return RemoteSim::waitFor([&] {
            const auto all = sim.commands();
            return std::count(all.begin(), all.end(), "ping") > markers && remote->cmdQueue->isSettled();
        });
    }

    std::filesystem::path library() const { return dir.path() / "firmware"; }
    std::filesystem::path store() const { return dir.path() / "store.bin"; }
    // The remote is opened under this name, and after a restart it has to come back under the same
    // one: PortWaitEndsAfterThirtySeconds shows the terminal's own name being turned down.
    std::filesystem::path linkPath() const { return dir.path() / "remote-pro-port"; }
    gm::RemoteProUploader& uploader() { return *remote->remoteProUploader; }
    // What the simulator received since start-up, in order. Markers are left out, so a test can
    // flush as often as it needs without changing the list it expects.
    std::vector<std::string> commands() const
    {
        const auto all = sim.commands();
        std::vector<std::string> out;
        for (size_t i = std::min(initial, all.size()); i < all.size(); ++i)
            if (all[i] != "ping")
                out.push_back(all[i]);
        return out;
    }
    // The restart after the install, as discovery sees it: the port vanishes and comes back.
    bool reconnect()
    {
        if (!sim.sim.waitForNextPort())
            return false;
        // Once the wait for the port is over a reconnection is refused, so this tells a remote
        // that has given up from one that turns the port down.
        if (!remote->isWaitingForPort())
            return false;
        return remote->reconnectPort(linkPath().string());
    }
    // The report, the queue unlocked, and everything the update queued written.
    bool waitForEnd()
    {
        // The count is tested with >= so that a double report fails the test's own check and not
        // this wait. The marker is queued only after the queue was seen unlocked, because && skips
        // flush() when the wait fails.
        return RemoteSim::waitFor([&] { return reports.count() >= 1 && !remote->cmdQueue->mLocked; }) && flush();
    }
    // A command of the user reaches the remote after the update.
    bool userCommandGoesThrough() { return flush(); }

    // The order of the members matters: sim is built from the path of dir, and destruction runs
    // backwards, so the remote goes before the simulator and the folder goes last.
    lwtest::TempDir dir;
    RemoteSim sim;
    std::unique_ptr<RemoteDevice> remote;
    size_t initial = 0;
    Reports reports;
};

// hexLines is what has to be sent for this text: both kinds of line end are cut off and the empty
// line is dropped.
const std::string hexText = ":020000040000FA\r\n:10000000AABBCCDD\r\n\r\n:00000001FF\n";
const std::vector<std::string> hexLines = {":020000040000FA", ":10000000AABBCCDD", ":00000001FF"};

// The library update does the Nordic chip first and then the Cypress chip. The whole command list
// is compared, so an extra, missing or swapped command fails the test.
TEST(RemoteProUpdate, BothChipsFromTheLibrary)
{
    ProRemote pro({});
    platform::LogCaptureSink::Scope log;
    // Makes three blocks, the last one short with 156 bytes.
    const std::string cypress = bytesOf(1500, 1);
    lwtest::writeFile(pro.library() / "brindel-app-v3.ghex", hexText);
    lwtest::writeFile(pro.library() / "zoremotepro_7.fwu", cypress);

    {
        // Unanswered, the update has surely not moved on.
        lwtest::StoppedProcess held(pro.sim.sim.pid());
        ASSERT_TRUE(held.stopped());
        // With the simulator held no reply can come, so the locked queue, the library in use and
        // the 0 percent must all be set by this call itself. The simulator has to run again after
        // the block, or the waits below would time out.
        pro.uploader().updateFirmware(pro.reports.callback());
        EXPECT_TRUE(pro.remote->cmdQueue->mLocked);
        EXPECT_TRUE(pro.sim.firmwareConfig->isInUse());
        EXPECT_EQ(pro.uploader().percent.load(), 0);
    }
    ASSERT_TRUE(RemoteSim::waitFor([&] { return pro.uploader().waitingForPort.load(); }));
    // The install fills the last tenth of the scale: 100 of 200 gives 90 + 10 * 100 / 200 = 95.
    EXPECT_EQ(pro.uploader().percent.load(), 95); // "UFW>T:200;W:100"
    EXPECT_EQ(pro.uploader().getUpdateStatus(), "Resetting device...");
    ASSERT_TRUE(pro.reconnect());
    ASSERT_TRUE(pro.waitForEnd());
    ASSERT_EQ(pro.reports.count(), 1u);
    EXPECT_FALSE(pro.reports.first().second);
    EXPECT_EQ(pro.reports.first().first, gm::utils::updateSuccessText(done, ready));
    // The percentage goes back to -1 when an update ends; the failure cases check the same.
    EXPECT_EQ(pro.uploader().percent.load(), -1);
    EXPECT_FALSE(pro.sim.firmwareConfig->isInUse());

    // "=s" is used twice: before the hex lines it is repeated until the bootloader answers, and
    // after "=t" it fetches the verification code.
    std::vector<std::string> want = {"plck f", "rst2boot " + address, "=s"};
    want.insert(want.end(), hexLines.begin(), hexLines.end());
    // The lock is given back after the Nordic chip and taken again for the Cypress chip, after
    // "mecho 0".
    want.insert(want.end(), {"=t", "=s", "=r", "pulck", "mecho 0", "plck f"});
    const auto blocks = pythonWriteCommands(pro.library() / "zoremotepro_7.fwu", "zoremotepro_7.fwu");
    ASSERT_EQ(blocks.size(), 3u);
    want.insert(want.end(), blocks.begin(), blocks.end());
    // "pufw" starts the install and the restart; the three commands after it are sent only once
    // the port is back.
    want.insert(want.end(), {"pufw zoremotepro_7.fwu", "pinfo", "pvfw", "pfrem zoremotepro_7.fwu"});
    EXPECT_EQ(pro.commands(), want);
    // Equal content shows that the simulator got each block in its place and the short last one
    // without padding.
    EXPECT_EQ(lwtest::readFile(pro.store()), cypress);
    const auto transcript = pro.dir.path() / "remote-transcript.txt";
    // The bootloader is given time before the first "=s". Only the lower bound is checked, so a
    // slow machine can't fail this. "rst2boot" is looked up without a line end because the address
    // follows it.
    EXPECT_GE(lwtest::arrivalOf(transcript, "=s\n") - lwtest::arrivalOf(transcript, "rst2boot"), 1900.0);
    // "mecho 0" arrives while the remote still echoes, so its echo is awaited and comes.
    EXPECT_FALSE(log->contains("mecho 0 NOT RESPONDING")) << log->text();
    EXPECT_TRUE(pro.userCommandGoesThrough());
}

// The extension picks the chip, so each file here updates one chip only. Files that can't be used
// are refused before a command is sent.
TEST(RemoteProUpdate, OneChipFromAChosenFile)
{
    struct Case {
        std::string name;
        std::string fileName;
        std::string content;
        std::vector<std::string> wantStart; // the first commands; empty: refused
        // The number of "pfwr" commands. Zero also marks the Nordic case, which has no restart to
        // play.
        size_t blocks;
    };
    // 672 and 673 bytes lie on both sides of the block limit: the second needs a further block for
    // a single byte. The extension is compared with its case, and a hex file with no usable record
    // is refused like an empty one.
    const std::vector<Case> cases = {
        {"nordic", "mine.ghex", hexText, {"plck f", "rst2boot " + address, "=s", hexLines[0]}, 0},
        {"cypress, one block", "one.fwu", bytesOf(672, 2), {"mecho 0", "plck f"}, 1},
        {"cypress, two blocks", "two two.fwu", bytesOf(673, 3), {"mecho 0", "plck f"}, 2},
        {"case of the extension", "mine.GHEX", hexText, {}, 0},
        {"no extension", "mine", hexText, {}, 0},
        {"empty cypress file", "empty.fwu", "", {}, 0},
        {"lines without a record", "bad.ghex", ":1000\r\nhello\r\n", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProRemote pro({});
        platform::LogCaptureSink::Scope log;
        const std::filesystem::path path = pro.dir.path() / c.fileName;
        lwtest::writeFile(path, c.content);
        pro.uploader().updateFirmwareFromFile(pro.reports.callback(), path);
        if (c.wantStart.empty()) {
            // No wait is needed: a refusal is reported before updateFirmwareFromFile() returns.
            ASSERT_EQ(pro.reports.count(), 1u);
            EXPECT_EQ(pro.reports.first().first, gm::utils::updateFailedText("Error, firmware file", ""));
            EXPECT_TRUE(pro.reports.first().second);
            EXPECT_FALSE(pro.remote->cmdQueue->mLocked);
            // Without the flush the empty list would prove little, as a command could still be on
            // its way.
            ASSERT_TRUE(pro.flush());
            EXPECT_TRUE(pro.commands().empty());
            continue;
        }
        if (c.blocks > 0) {
            ASSERT_TRUE(RemoteSim::waitFor([&] { return pro.uploader().waitingForPort.load(); }));
            EXPECT_EQ(pro.uploader().percent.load(), 95);
            ASSERT_TRUE(pro.reconnect());
        }
        ASSERT_TRUE(pro.waitForEnd());
        EXPECT_EQ(pro.reports.count(), 1u);
        EXPECT_EQ(pro.reports.first().first, gm::utils::updateSuccessText(done, ready));
        const auto sent = pro.commands();
        // Checked first because an iterator moved past the end of a shorter list would be
        // undefined behaviour.
        ASSERT_GE(sent.size(), c.wantStart.size());
        EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + long(c.wantStart.size())), c.wantStart);
        if (c.blocks > 0) {
            // The name on the device can differ from the file's: "two two.fwu" is written as
            // "two_two.fwu".
            const std::string name = gm::RemoteProUploadFile::storedName(path);
            const auto blocks = pythonWriteCommands(path, name);
            ASSERT_EQ(blocks.size(), c.blocks);
            // The blocks follow the two starting commands, so with two blocks they are entries 2
            // and 3 and "pufw" is entry 4.
            EXPECT_EQ(std::vector<std::string>(sent.begin() + 2, sent.begin() + 2 + long(c.blocks)), blocks);
            EXPECT_EQ(sent[2 + c.blocks], "pufw " + name);
            EXPECT_EQ(lwtest::readFile(pro.store()), c.content);
            EXPECT_FALSE(log->contains("mecho 0 NOT RESPONDING")) << log->text();
        } else {
            EXPECT_EQ(std::count(sent.begin(), sent.end(), hexLines[1]), 1);
            EXPECT_EQ(sent.back(), "pulck");
        }
        EXPECT_TRUE(pro.userCommandGoesThrough());
    }
}

// Makes the simulator fail at one step per case and checks the one report, the return to the idle
// state and the commands that clean up.
TEST(RemoteProUpdate, EveryFailureIsReportedOnceAndFreesTheRemote)
{
    struct Case {
        std::string name;
        std::vector<std::string> simArgs;
        std::string file; // ".ghex" or ".fwu"
        // Passed to updateFailedText separately, so it matters which part holds the command: the
        // verification code case has it in the message and the code in the hint.
        std::string message, hint;
        bool nordicReset;      // the chip gets "=r" after the failure
        bool restarts = false; // the failure comes after the install's restart
    };
    // A refused and an unanswered block end in the same report. When "=r" itself is refused it is
    // not sent again, so that case cleans up with "pulck" and "mecho 1" like the Cypress ones.
    const std::vector<Case> cases = {
        {"hex line refused", {"--pro-fail", ":"}, "f.ghex", "Error write data", "", true},
        {"=t refused", {"--pro-fail", "=t"}, "f.ghex", "Error verifying data", "command: \"=t\"", true},
        {"verification code", {"--pro-verify", "91 00"}, "f.ghex", "Error verifying data, command: \"=s\"",
         "code: \"91 00\"", true},
        {"bootloader never ready", {"--pro-refuse-s", "100"}, "f.ghex", "Error verifying data", "command: \"=s\"",
         true},
        {"=r refused", {"--pro-fail", "=r"}, "f.ghex", "Error reset nordic chip", "command: \"=r\"", false},
        {"block refused", {"--pro-fail", "pfwr"}, "f.fwu", "Error write file", "command: \"pfwr\"", false},
        {"block unanswered", {"--pro-silent", "pfwr"}, "f.fwu", "Error write file", "command: \"pfwr\"", false},
        {"install refused", {"--pro-fail", "pufw"}, "f.fwu", "Error update device", "command: \"pufw\"", false},
        {"verification without a line", {"--pro-verify", ""}, "f.ghex", "Error verifying data", "command: \"=s\"",
         true},
        {"pinfo refused", {"--pro-fail", "pinfo"}, "f.fwu", "Error validatin firmware", "command: \"pinfo\"", false,
         true},
        {"pvfw refused", {"--pro-fail", "pvfw"}, "f.fwu", "Error validatin firmware", "command: \"pvfw\"", false,
         true},
        {"pfrem refused", {"--pro-fail", "pfrem"}, "f.fwu", "Error erasing file from cache", "command: \"pfrem\"",
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProRemote pro(c.simArgs);
        const std::filesystem::path path = pro.dir.path() / c.file;
        // 800 bytes make two blocks, of 672 and 128 bytes.
        lwtest::writeFile(path, c.file == "f.ghex" ? hexText : bytesOf(800, 4));
        pro.uploader().updateFirmwareFromFile(pro.reports.callback(), path);
        if (c.restarts) {
            ASSERT_TRUE(RemoteSim::waitFor([&] { return pro.uploader().waitingForPort.load(); }));
            ASSERT_TRUE(pro.reconnect());
        }
        // Every report comes from a reply's handler: all have run once the end was flushed.
        ASSERT_TRUE(pro.waitForEnd());
        ASSERT_EQ(pro.reports.count(), 1u);
        EXPECT_TRUE(pro.reports.first().second);
        EXPECT_EQ(pro.reports.first().first, gm::utils::updateFailedText(c.message, c.hint));
        EXPECT_EQ(pro.uploader().percent.load(), -1);
        // Phase 0 means that no update is running and the next one can start.
        EXPECT_EQ(pro.uploader().getPhase(), 0);
        const auto sent = pro.commands();
        if (c.nordicReset) {
            // The size is unsigned, so with fewer than two commands the subtraction below would
            // wrap around to a huge index.
            ASSERT_GE(sent.size(), 2u);
            EXPECT_EQ(sent[sent.size() - 2], "=r");
            EXPECT_EQ(sent.back(), "pulck");
        } else {
            ASSERT_GE(sent.size(), 2u);
            EXPECT_EQ(sent[sent.size() - 2], "pulck");
            EXPECT_EQ(sent.back(), "mecho 1");
        }
        // Every "=s" is a try for the bootloader here, since the update never gets as far as the
        // verification.
        if (c.name == "bootloader never ready") {
            EXPECT_EQ(std::count(sent.begin(), sent.end(), "=s"), gm::RemoteProUploader::maxBootTries);
        }
        EXPECT_TRUE(pro.userCommandGoesThrough());
    }
}

TEST(RemoteProUpdate, LibraryUpdateTriesTheBootloaderAWhile)
{
    struct Case {
        int refusals;
        bool succeeds;
    };
    // Three refusals have to stay below maxBootTries, and 100 stand for "never" only while
    // maxBootTries is not above 100. Change the numbers along with that constant.
    for (const Case& c : {Case{3, true}, Case{100, false}}) {
        SCOPED_TRACE(c.refusals);
        ProRemote pro({"--pro-refuse-s", std::to_string(c.refusals)});
        lwtest::writeFile(pro.library() / "brindel-app-v3.ghex", hexText);
        lwtest::writeFile(pro.library() / "zoremotepro_7.fwu", bytesOf(700, 9));
        pro.uploader().updateFirmware(pro.reports.callback());
        // The failing case has no restart to wait for, because the Cypress part is never begun.
        if (c.succeeds) {
            ASSERT_TRUE(RemoteSim::waitFor([&] { return pro.uploader().waitingForPort.load(); }));
            ASSERT_TRUE(pro.reconnect());
        }
        ASSERT_TRUE(pro.waitForEnd());
        ASSERT_EQ(pro.reports.count(), 1u);
        const auto sent = pro.commands();
        if (c.succeeds) {
            EXPECT_FALSE(pro.reports.first().second);
            EXPECT_EQ(pro.reports.first().first, gm::utils::updateSuccessText(done, ready));
            // Three refused tries, the one answered, then the lines and the verification.
            const std::vector<std::string> start = {"plck f", "rst2boot " + address, "=s", "=s", "=s", "=s",
                                                    hexLines[0]};
            ASSERT_GE(sent.size(), start.size());
            EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + long(start.size())), start);
            // Three refused, one answered, and one for the verification after "=t".
            EXPECT_EQ(std::count(sent.begin(), sent.end(), "=s"), 5);
        } else {
            EXPECT_TRUE(pro.reports.first().second);
            EXPECT_EQ(pro.reports.first().first, gm::utils::updateFailedText("Error verifying data", "command: \"=s\""));
            EXPECT_EQ(std::count(sent.begin(), sent.end(), "=s"), gm::RemoteProUploader::maxBootTries);
            // The Cypress chip is never touched; the Nordic chip is restarted.
            EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& s) { return s.rfind("pfwr", 0) == 0; }),
                      0);
            ASSERT_GE(sent.size(), 2u);
            EXPECT_EQ(sent[sent.size() - 2], "=r");
            EXPECT_EQ(sent.back(), "pulck");
        }
        EXPECT_TRUE(pro.userCommandGoesThrough());
    }
}

// The Cypress file is checked before the Nordic chip is started, so a library that lacks it leaves
// both chips as they were, even with a usable Nordic file.
TEST(RemoteProUpdate, LibraryWithoutCypressFileFailsBeforeAnythingIsSent)
{
    struct Case {
        std::string name;
        bool withCypress;
        std::string cypress;
        std::string message;
    };
    const std::vector<Case> cases = {{"missing", false, "", "Error, Cypress firmware not found"},
                                     {"empty", true, "", "Error, Cypress firmware file is empty"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProRemote pro({});
        lwtest::writeFile(pro.library() / "brindel-app-v3.ghex", hexText);
        if (c.withCypress)
            lwtest::writeFile(pro.library() / "zoremotepro_7.fwu", c.cypress);
        pro.uploader().updateFirmware(pro.reports.callback());
        // As with a refused file, the report has come by the time the call returns.
        ASSERT_EQ(pro.reports.count(), 1u);
        EXPECT_EQ(pro.reports.first().first, gm::utils::updateFailedText(c.message, ""));
        EXPECT_FALSE(pro.remote->cmdQueue->mLocked);
        ASSERT_TRUE(pro.flush());
        EXPECT_TRUE(pro.commands().empty());
    }
}

TEST(RemoteProUpdate, InstallProgressLines)
{
    // T 0, no T and a T that is no number leave the percentage; the rest stays within 90-100.
    ProRemote pro({"--pro-ufw", "T:0;W:5", "--pro-ufw", "W:3", "--pro-ufw", "T:zz;W:1", "--pro-ufw", "T:100;W:150"});
    const std::filesystem::path path = pro.dir.path() / "f.fwu";
    lwtest::writeFile(path, bytesOf(100, 5));
    pro.uploader().updateFirmwareFromFile(pro.reports.callback(), path);
    ASSERT_TRUE(RemoteSim::waitFor([&] { return pro.uploader().waitingForPort.load(); }));
    EXPECT_EQ(pro.uploader().percent.load(), 100);

    // The same without the usable line: the percentage stays at 90, where the install began.
    ProRemote unusable({"--pro-ufw", "T:0;W:5", "--pro-ufw", "W:3", "--pro-ufw", "T:zz;W:1"});
    const std::filesystem::path other = unusable.dir.path() / "f.fwu";
    lwtest::writeFile(other, bytesOf(100, 5));
    unusable.uploader().updateFirmwareFromFile(unusable.reports.callback(), other);
    ASSERT_TRUE(RemoteSim::waitFor([&] { return unusable.uploader().waitingForPort.load(); }));
    EXPECT_EQ(unusable.uploader().percent.load(), 90);
}

TEST(RemoteProUpdate, PortWaitEndsAfterThirtySeconds)
{
    // Never back, back under another name, or back under its own name too late: the remote is
    // let go after the wait, once, and a port that comes afterwards is not taken back.
    enum class Back { never, otherName, sameNameLate };
    for (Back back : {Back::never, Back::otherName, Back::sameNameLate}) {
        SCOPED_TRACE(int(back));
        std::vector<std::string> args;
        if (back == Back::never)
            args.push_back("--pro-never-back");
        ProRemote pro(args);
        // Atomic because the clock can be read on another thread than the one that moves it.
        std::atomic<int> seconds{0};
        const auto start = gm::RemoteProUploader::Clock::now();
        // The time stands still until the test moves it, so the limit is checked to the second
        // without waiting for it. It has to be in place before the update starts.
        pro.uploader().clock = [&] { return start + std::chrono::seconds(seconds.load()); };
        const std::filesystem::path path = pro.dir.path() / "f.fwu";
        lwtest::writeFile(path, bytesOf(100, 6));
        pro.uploader().updateFirmwareFromFile(pro.reports.callback(), path);
        ASSERT_TRUE(RemoteSim::waitFor([&] { return pro.uploader().waitingForPort.load(); }));
        EXPECT_TRUE(pro.remote->isWaitingForPort()); // first check
        if (back == Back::otherName) {
            ASSERT_TRUE(pro.sim.sim.waitForNextPort());
            // The pseudo-terminal's own name, not the one the remote was opened under.
            EXPECT_FALSE(pro.remote->reconnectPort(pro.sim.sim.port()));
        }
        // The limit itself still counts as waiting: 30 seconds go on, 31 end it.
        seconds = 30;
        EXPECT_TRUE(pro.remote->isWaitingForPort());
        EXPECT_EQ(pro.reports.count(), 0u);
        seconds = 31;
        // Asking is also what ends the wait: after this call the report is there and the queue is
        // unlocked. The second call below must not report again.
        EXPECT_FALSE(pro.remote->isWaitingForPort());
        ASSERT_EQ(pro.reports.count(), 1u);
        EXPECT_EQ(pro.reports.first().first, gm::utils::updateFailedText("Error, connection lost", ""));
        EXPECT_FALSE(pro.remote->cmdQueue->mLocked);
        EXPECT_FALSE(pro.remote->isWaitingForPort());
        if (back == Back::sameNameLate) {
            ASSERT_TRUE(pro.sim.sim.waitForNextPort());
            EXPECT_FALSE(pro.remote->reconnectPort(pro.linkPath().string()));
            // The remote's port stays closed, so a marker reaches no one; once the serial thread
            // is done with it, a "pinfo" queued by a reconnection would have been written and
            // answered before it.
            pro.remote->cmdQueue->addCommand("ping");
            ASSERT_TRUE(RemoteSim::waitFor([&] { return pro.remote->cmdQueue->isSettled(); }));
            const auto sent = pro.commands();
            EXPECT_EQ(std::count(sent.begin(), sent.end(), "pinfo"), 0);
        }
        // A disconnection noticed after the remote was let go must not add a second report.
        pro.remote->notifyDisconnected();
        EXPECT_EQ(pro.reports.count(), 1u);
    }
}

TEST(RemoteProUpdate, UnpluggedDuringTheTransferIsReported)
{
    ProRemote pro({});
    const std::filesystem::path path = pro.dir.path() / "f.fwu";
    // 40 full blocks, so the transfer is still under way when it has passed 10 percent.
    lwtest::writeFile(path, bytesOf(672 * 40, 7));
    pro.uploader().updateFirmwareFromFile(pro.reports.callback(), path);
    ASSERT_TRUE(RemoteSim::waitFor([&] { return pro.uploader().percent.load() > 10; }));
    pro.sim.sim.unplug();
    pro.remote->notifyDisconnected();
    // The second notice finds no update running and has to stay silent.
    pro.remote->notifyDisconnected();
    ASSERT_EQ(pro.reports.count(), 1u);
    EXPECT_EQ(pro.reports.first().first, gm::utils::updateFailedText("Error, remote is disconnected", ""));
    EXPECT_FALSE(pro.remote->cmdQueue->mLocked);
    // A report of the block in flight comes from the serial thread: once it has been joined, a
    // second report on its way has arrived.
    pro.remote.reset();
    EXPECT_EQ(pro.reports.count(), 1u);
}

// In "pfwr name,index,count,checksum,data" a blank or a comma inside the name would shift the
// fields, so such characters become "_".
TEST(RemoteProUploadFile, StoredNameKeepsTheFieldsOfTheWriteCommand)
{
    // The two bytes of the last name's accented letter give a single "_", so the replacement goes
    // by character and not by byte.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain.fwu", "plain.fwu"},
        {"two words.fwu", "two_words.fwu"},
        {"a,b.fwu", "a_b.fwu"},
        {"tab\there.fwu", "tab_here.fwu"},
        {"caf\xc3\xa9.fwu", "caf_.fwu"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gm::RemoteProUploadFile::storedName("/some dir/" + c.first), c.second) << c.first;
}

// Feeds the uploader replies directly, without a port or a serial thread, so plain counters are
// enough. The seed is fixed, so a failing round can be repeated.
TEST(RemoteProUploaderFuzz, ArbitraryRepliesEndOnceAndNeverStall)
{
    lwtest::TempDir dir;
    const std::filesystem::path ghex = dir.path() / "f.ghex";
    const std::filesystem::path fwu = dir.path() / "f.fwu";
    lwtest::writeFile(ghex, hexText);
    lwtest::writeFile(fwu, bytesOf(2000, 8));
    auto config = std::make_shared<gm::FirmwareConfig>();
    auto queue = std::make_shared<gm::RemoteCmdQueue>(nullptr, config, std::make_shared<gm::ZoFirmware>(2));
    const std::string master = "M0";
    gm::RemoteProUploader uploader(queue, nullptr, config, master);
    // Proper commands, an empty one and an unknown one, mostly out of step with what the uploader
    // last asked for. The 3 in "pfwr" fits the file: 2000 bytes make three blocks.
    const std::vector<std::string> commands = {"plck f", "=s", ":1000", "=t", "=r", "pfwr f.fwu,0,3,1,AA==",
                                               "pufw f.fwu", "pinfo", "pvfw", "pfrem f.fwu", "mecho 0", "", "x"};
    const std::vector<std::string> pieces = {"CMD>OK", "CMD>Error 5", "90 00", "91", "UFW>T:0;W:1", "UFW>T:zz",
                                             "", ">", "\x01", "CMD>"};
    std::mt19937 random(7);
    int reports = 0, starts = 0;
    for (int round = 0; round < 400; ++round) {
        // A new update starts only when the last one has ended. Each start may bring one report at
        // most, which is what the comparison of reports and starts below checks.
        if (uploader.getPhase() == 0) {
            ++starts;
            uploader.updateFirmwareFromFile([&](FormatedText, bool) { ++reports; }, random() % 2 ? ghex : fwu);
        }
        const std::string command = commands[random() % commands.size()];
        // Four replies in five begin with the echo of the command; then come none to three pieces.
        // noEcho is drawn apart from this, so the flag and the reply can contradict each other.
        std::string reply = random() % 5 ? command + "\r\n" : std::string();
        for (int n = int(random() % 4); n > 0; --n)
            reply += pieces[random() % pieces.size()] + "\r\n";
        const bool noEcho = random() % 2;
        uploader.updateControl(gm::RemoteCmdList(command, reply, noEcho));
        // Nothing takes commands out of this queue, so what the uploader added is dropped after
        // each round.
        queue->clear();
        const int p = uploader.percent.load();
        EXPECT_TRUE(p >= -1 && p <= 100) << p;
        EXPECT_LE(reports, starts);
    }
}

} // namespace
