// The store's commands on a simulated remote Pro: what goes over the wire, in which order, and
// what the listing and the status line show afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>

#include "comm/RemoteProUploader.h"
#include "core/Globals.h"
#include "core/UpdateTexts.h"
#include "platform/LogCaptureSink.h"
#include "platform/ScriptedDialogs.h"
#include "../comm/RemoteSimSupport.h"

namespace {

using gm::RemoteDevice;
using lwtest::RemoteSim;
using Commands = std::vector<std::string>;

// The same size and seed always give the same bytes, so a test can build the expected content
// again instead of keeping it.
std::string bytesOf(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = char(random() & 0xff);
    return bytes;
}

// The write commands python's zlib and base64 give for the bytes under the name.
Commands pythonWriteCommands(const std::filesystem::path& dir, const std::string& bytes, const std::string& name)
{
    // The bytes go through a file because they are arbitrary binary and could not be passed as a
    // command argument.
    const std::filesystem::path data = dir / "python-data.bin";
    lwtest::writeFile(data, bytes);
    const std::filesystem::path script = dir / "write.py";
    // Adding 671 before dividing rounds up: 672 bytes give 1343 // 672 = 1 block and 673 give 1344
    // // 672 = 2. Each printed line holds the name, block index, block count, CRC of the raw block
    // and its base64 text.
    lwtest::writeFile(script, "import zlib,base64,sys\n"
                              "d=open(sys.argv[1],'rb').read()\n"
                              "n=(len(d)+671)//672\n"
                              "for i in range(n):\n"
                              " b=d[i*672:(i+1)*672]\n"
                              " print('pfwr %s,%d,%d,%d,%s'%(sys.argv[2],i,n,zlib.crc32(b)&0xffffffff,"
                              "base64.b64encode(b).decode()))\n");
    std::string text;
    EXPECT_EQ(lwtest::runCommand("python3 '" + script.string() + "' '" + data.string() + "' '" + name + "'", &text),
              0);
    Commands out;
    size_t from = 0;
    // Takes the text up to each newline and continues after it; output after the last newline
    // would be dropped.
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        out.push_back(text.substr(from, end - from));
    return out;
}

Commands concat(Commands a, const Commands& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A remote Pro on the simulator with a store, listed once as the remote lists it when found.
struct ProStore {
    // Starts the simulator with the caller's arguments, lets the remote do its own first listing
    // and then records how many commands that took. Tests start from a settled store with an empty
    // queue.
    explicit ProStore(std::vector<std::string> args) : sim(dir.path())
    {
        // The directory is made before the start, since its path is passed to the simulator.
        std::filesystem::create_directories(storeDir());
        args.insert(args.end(), {"--kind", "pro", "--slaves", "0", "--store-dir", storeDir().string()});
        EXPECT_TRUE(sim.start(args)) << sim.sim.error();
        remote = sim.makeRemote(RemoteDevice::KIND_PRO);
        remote->initialize();
        // "pslist" closes the listing, so one of them together with an empty queue means the whole
        // listing was sent. The flush after it makes sure the answer was handled too.
        EXPECT_TRUE(RemoteSim::waitFor([&] {
            const auto all = sim.commands();
            return std::count(all.begin(), all.end(), "pslist") == 1 && remote->cmdQueue->isEmpty();
        }));
        EXPECT_TRUE(flush());
        // Everything up to here, the first marker included, is left out of commands().
        initial = sim.commands().size();
        dialogs = std::make_shared<platform::ScriptedDialogs>();
        platform::Dialogs::install(dialogs);
    }
    ~ProStore()
    {
        // The dialogs were installed through a static call and would outlast this object. The
        // remote goes next, while the simulator it talks to still exists.
        platform::Dialogs::install(nullptr);
        remote.reset();
    }

    // Writes a marker command and waits until its answer was handled, and with it everything
    // queued before it.
    bool flush()
    {
        // The flag is shared with the callback, which may still run after the wait has timed out
        // and this function has returned.
        auto handled = std::make_shared<std::atomic<bool>>(false);
        gm::RemoteCmd marker("gping 0");
        marker.setCallbackAlways([handled](gm::RemoteCmdList) { *handled = true; });
        remote->cmdQueue->append(marker);
        // The marker is queued last, so its answer comes after those of the earlier commands. This
        // also lets a test show that nothing was sent: had anything been queued, it would have
        // arrived before the marker.
        return RemoteSim::waitFor([&] { return handled->load() && remote->cmdQueue->isEmpty(); });
    }
    // The commands since the store was first listed, without the markers.
    Commands commands() const
    {
        const auto all = sim.commands();
        Commands out;
        // The clamp keeps the start inside the list, and an empty result follows if nothing new
        // has arrived.
        for (size_t i = std::min(initial, all.size()); i < all.size(); ++i)
            if (all[i] != "gping 0")
                out.push_back(all[i]);
        return out;
    }
    // Waits for the listing's last command to have been answered and handled.
    bool waitForListing(size_t pslists)
    {
        // Counts only the "pslist" commands after initial. Seeing the command arrive does not mean
        // its answer was processed, hence the flush. With pslists 0 the count holds at once and
        // only the flush is left.
        return RemoteSim::waitFor([&] {
                   const auto c = commands();
                   return size_t(std::count(c.begin(), c.end(), "pslist")) >= pslists;
               }) &&
               flush();
    }

    gm::RemoteProUploader& uploader() { return *remote->remoteProUploader; }
    gm::RemoteProFileSystem& files() { return uploader().fileSystem; }
    std::filesystem::path storeDir() const { return dir.path() / "store"; }
    std::string storeIndex() const { return lwtest::readFile(storeDir() / "index.txt"); }
    std::string storeLinks() const { return lwtest::readFile(storeDir() / "links.txt"); }

    // The order of these members matters: sim is built from the path of dir, so dir has to come
    // first, and members are destroyed in reverse order.
    lwtest::TempDir dir;
    RemoteSim sim;
    std::unique_ptr<RemoteDevice> remote;
    std::shared_ptr<platform::ScriptedDialogs> dialogs;
    size_t initial = 0;
};

// The files are deliberately out of name order, so a test can tell the order of the store's index
// from the sorted order of the listing. c.mp3 has banks 1 and 3, a.mp3 has bank 2, and bank 4 is
// free.
const std::vector<std::string> threeFiles = {"--store-file", "c.mp3=300", "--store-file", "a.mp3=100",
                                             "--store-file", "b.wav=200", "--store-link", "1=c.mp3",
                                             "--store-link", "3=c.mp3", "--store-link", "2=a.mp3"};

TEST(RemoteProStoreCommands, TheRemoteIsListedOnceWhenFoundAndAgainOnRequest)
{
    ProStore pro(threeFiles);
    // Reads the simulator's full record, because commands() leaves out the first listing, which is
    // the subject here.
    const auto all = pro.sim.commands();
    EXPECT_EQ(std::count(all.begin(), all.end(), "pflist"), 1);
    EXPECT_TRUE(pro.uploader().fileListLoaded.load());
    // Only the two mp3 files show until the filter is switched off; b.wav was loaded all the same.
    EXPECT_EQ(pro.files().getFileNames(), (Commands{"a.mp3", "c.mp3"}));
    pro.files().audioOnly = false;
    EXPECT_EQ(pro.files().getFileNames(), (Commands{"a.mp3", "b.wav", "c.mp3"}));
    EXPECT_EQ(pro.files().getFile("b.wav").getSizeText(), "200");
    EXPECT_EQ(pro.files().getFile("c.mp3").getBanksText(), "1,3");
    EXPECT_EQ(pro.files().getBankFiles(), (Commands{"c.mp3", "a.mp3", "c.mp3", ""}));
    EXPECT_EQ(pro.files().getSelectedName(), "a.mp3");

    pro.uploader().loadFileList();
    ASSERT_TRUE(pro.waitForListing(1));
    EXPECT_EQ(pro.commands(), (Commands{"pflist", "pslist"}));
}

TEST(RemoteProStoreCommands, EraseSendsTheSelectedNameAndRelists)
{
    ProStore pro(threeFiles);
    // With the filter on, b.wav would be hidden and getSelectedName would not report it.
    pro.files().audioOnly = false;
    // setSelected does not clear other marks, so the default selection is taken off first.
    // Otherwise a.mp3 would still be the first marked file and would be erased.
    pro.files().setSelected("a.mp3", false);
    pro.files().setSelected("b.wav", true);
    pro.uploader().eraseFile();
    ASSERT_TRUE(pro.waitForListing(1));
    EXPECT_EQ(pro.commands(), (Commands{"pfrem b.wav", "pflist", "pslist"}));
    // The index keeps the order in which the files were given, without the erased one.
    EXPECT_EQ(pro.storeIndex(), "c.mp3\t300\na.mp3\t100\n");
    EXPECT_EQ(pro.files().getSelectedName(), "c.mp3"); // the one that followed it

    pro.files().setSelected("c.mp3", false);
    pro.uploader().eraseFile(); // nothing selected: nothing sent
    // The marker's answer shows that the queue was worked off, so the count of 3 cannot be merely
    // too early.
    ASSERT_TRUE(pro.flush());
    EXPECT_EQ(pro.commands().size(), 3u);
}

TEST(RemoteProStoreCommands, FormatEmptiesTheStoreAndTheSelection)
{
    ProStore pro(threeFiles);
    pro.uploader().formatMemory();
    ASSERT_TRUE(pro.waitForListing(1));
    EXPECT_EQ(pro.commands(), (Commands{"pfmt", "pflist", "pslist"}));
    EXPECT_TRUE(pro.files().getFiles().empty());
    EXPECT_EQ(pro.files().getSelectedName(), "");
    // The bank list keeps its four slots, now empty, after the links are gone.
    EXPECT_EQ(pro.files().getBankFiles(), Commands(4));
    EXPECT_EQ(pro.storeIndex(), "");
    EXPECT_EQ(pro.storeLinks(), "");
}

TEST(RemoteProStoreCommands, LinkAndUnlink)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string status;
        Commands banks;
    };
    // Both cases link a.mp3, the default selection, to the free bank 4. The refused one also
    // relists, so the slot stays empty as on the remote while the status line gives the reason.
    const std::vector<Case> cases = {
        // An answer after 2 s is still in time: a link waits 400 polls.
        {"linked", {"--delay", "psset=2000"}, "", {"c.mp3", "a.mp3", "c.mp3", "a.mp3"}},
        {"refused", {"--prompt", "psset=CMD>Error 5"}, "The audio file is corrupted", {"c.mp3", "a.mp3", "c.mp3", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProStore pro(concat(threeFiles, c.args));
        pro.uploader().mapFile(4);
        ASSERT_TRUE(pro.waitForListing(1));
        // A link changes no files, so only the bank list is fetched again and "pflist" is absent.
        EXPECT_EQ(pro.commands(), (Commands{"psset 4,a.mp3", "pslist"}));
        EXPECT_EQ(pro.uploader().getUploadStatus(), c.status);
        EXPECT_EQ(pro.files().getBankFiles(), c.banks);
    }
    ProStore pro(threeFiles);
    // Unlinking uses the same command with the bank number alone. Bank 2 becomes free, and a.mp3
    // itself stays in the store.
    pro.uploader().unlinkFile(2);
    ASSERT_TRUE(pro.waitForListing(1));
    EXPECT_EQ(pro.commands(), (Commands{"psset 2", "pslist"}));
    EXPECT_EQ(pro.files().getBankFiles(), (Commands{"c.mp3", "", "c.mp3", ""}));
    EXPECT_EQ(pro.storeLinks(), "1 c.mp3\n3 c.mp3\n");
}

TEST(RemoteProStoreCommands, UploadsInBlocksOfExactly672Bytes)
{
    struct Case {
        size_t size;
        size_t blocks;
    };
    // The two sizes lie on either side of the block limit: 672 bytes fill one block, and 673 need
    // a second one holding a single byte.
    for (const Case& c : {Case{672, 1}, Case{673, 2}}) {
        SCOPED_TRACE(c.size);
        ProStore pro(threeFiles);
        // Opened after the first listing, so the log checks below concern the upload and not the
        // start.
        platform::LogCaptureSink::Scope log;
        const std::string bytes = bytesOf(c.size, unsigned(c.size));
        const auto music = pro.dir.path() / "music";
        std::filesystem::create_directories(music);
        lwtest::writeFile(music / "new.mp3", bytes);
        // The dialog should open here, while the picked file lies one directory deeper. The two
        // paths checked at the end can thus be told apart.
        gm::musicDir = pro.dir.path();
        pro.dialogs->queueAnswer(music / "new.mp3");

        // The serial thread is held on the answer to the last block, so that the step
        // before the end can be seen.
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
        std::atomic<int> prompts{0};
        // Waits inside the callback and so holds back the handling of later answers. The counter
        // passes the awaited number once, so the later prompts of the unlock and the relisting are
        // not held.
        pro.remote->cmdQueue->callbackListenLines = [&](const std::string& line) {
            // "mecho 0", "plck m", then one answer per block.
            if (line.rfind("CMD>", 0) == 0 && ++prompts == int(c.blocks) + 2) {
                std::unique_lock<std::mutex> lock(mutex);
                released.wait(lock, [&] { return release; });
            }
        };
        pro.uploader().uploadFile();
        ASSERT_TRUE(RemoteSim::waitFor([&] { return prompts.load() == int(c.blocks) + 2; }));
        EXPECT_TRUE(pro.remote->cmdQueue->mLocked);
        EXPECT_TRUE(pro.uploader().isAudioUploading());
        // Counts the blocks finished before the held one: with two blocks 100 / 2 * 1 = 50, with
        // one block 0. At 0 the status line is still empty.
        const int percent = int(100.0f / float(c.blocks) * float(c.blocks - 1));
        EXPECT_EQ(pro.uploader().getUploadPercent(), percent);
        EXPECT_EQ(pro.uploader().getUploadStatus(), c.blocks == 1 ? "" : "Uploading 50%");
        {
            // The flag is set under the mutex, so the waiting thread cannot miss the change
            // between testing it and going to sleep.
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        released.notify_all();
        ASSERT_TRUE(pro.waitForListing(1));
        // The listener refers to locals of this loop pass and must be removed before they go out
        // of scope.
        pro.remote->cmdQueue->disableListenLines();

        // The block commands come from a separate implementation of CRC and base64, so an error in
        // the uploader's own encoding cannot hide in the expected value.
        const Commands want = concat(concat({"mecho 0", "plck m"}, pythonWriteCommands(pro.dir.path(), bytes, "new.mp3")),
                                     {"pulck", "mecho 1", "pflist", "pslist"});
        EXPECT_EQ(pro.commands(), want);
        // The six others are "mecho 0", "plck m", "pulck", "mecho 1", "pflist" and "pslist".
        EXPECT_EQ(pro.commands().size(), 6 + c.blocks);
        // The echo switch is echoed as the remote's echo stood when it arrived: "mecho 0" still
        // echoed, "mecho 1" not yet. Waiting for an echo that never comes costs a whole wait.
        EXPECT_FALSE(log->contains("NOT RESPONDING")) << log->text();
        EXPECT_FALSE(log->contains("malformed reply")) << log->text();
        EXPECT_EQ(pro.uploader().getUploadStatus(), "Uploading DONE");
        EXPECT_EQ(pro.uploader().getUploadPercent(), 0);
        EXPECT_FALSE(pro.remote->cmdQueue->mLocked);
        EXPECT_EQ(pro.files().getSelectedName(), "new.mp3");
        EXPECT_EQ(pro.files().getFile("new.mp3").size, int(c.size));
        EXPECT_EQ(lwtest::readFile(pro.storeDir() / "file-new.mp3"), bytes);
        // Choosing a file moves the music directory to the one that holds it, while the request
        // below still shows the directory as it was before.
        EXPECT_EQ(gm::musicDir, music);
        ASSERT_EQ(pro.dialogs->requests().size(), 1u);
        EXPECT_EQ(pro.dialogs->requests()[0].startPath, pro.dir.path());
        EXPECT_EQ(pro.dialogs->requests()[0].extensions, Commands{"mp3"});
    }
}

TEST(RemoteProStoreCommands, ARefusedOrUnansweredBlockEndsTheUpload)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Commands sentBlocks; // block numbers written
    };
    // Block numbers count from 0, so both cases fail on the second of the three blocks, after one
    // was accepted.
    const std::vector<Case> cases = {
        {"refused", {"--store-refuse-block", "1"}, {"0", "1"}},
        {"unplugged", {"--store-unplug-block", "1"}, {"0", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProStore pro(concat(threeFiles, c.args));
        const auto file = pro.dir.path() / "three.mp3";
        lwtest::writeFile(file, bytesOf(3 * 672, 3));
        pro.uploader().uploadPath(file);
        ASSERT_TRUE(RemoteSim::waitFor([&] { return pro.uploader().getUploadStatus() == "Uploading ERROR"; }));
        // A failed upload must release the lock as well, or every later store command would be
        // refused.
        EXPECT_FALSE(pro.remote->cmdQueue->mLocked);
        EXPECT_EQ(pro.uploader().getUploadPercent(), 0);
        EXPECT_FALSE(pro.uploader().isAudioUploading());
        // An unplugged remote answers no listing, so only the state on this side can be checked.
        if (std::string(c.name) == "unplugged")
            continue;
        ASSERT_TRUE(pro.waitForListing(1));
        Commands written;
        // Cuts each command at its first comma, which turns "pfwr three.mp3,0,3,..." into "pfwr
        // three.mp3", and keeps only the verb. The payloads do not matter here, only how many
        // blocks went out.
        for (const std::string& command : pro.commands())
            written.push_back(command.substr(0, command.find(',')) == "pfwr three.mp3" ? "pfwr" : command);
        // The third block is not sent after the refusal, but the unlock and "mecho 1" still are,
        // and the listing follows.
        EXPECT_EQ(written, (Commands{"mecho 0", "plck m", "pfwr", "pfwr", "pulck", "mecho 1", "pflist", "pslist"}));
        // The block that was accepted leaves no partial file in the index.
        EXPECT_EQ(pro.storeIndex(), "c.mp3\t300\na.mp3\t100\nb.wav\t200\n");
        EXPECT_EQ(pro.files().getFile("three.mp3").size, 0);
    }
}

TEST(RemoteProStoreCommands, NamesWithBlanksAndLettersAreStoredWithUnderscores)
{
    ProStore pro(threeFiles);
    // The two-byte letters, the blanks and the comma each become one underscore, so ", \xc4\x8d"
    // turns into three.
    const auto file = pro.dir.path() / "Mój song, \xc4\x8d.mp3";
    lwtest::writeFile(file, bytesOf(100, 7));
    pro.uploader().uploadPath(file);
    ASSERT_TRUE(pro.waitForListing(1));
    EXPECT_EQ(pro.uploader().getUploadStatus(), "Uploading DONE");
    // Names sort by byte value, which puts the capital M before the small letters.
    EXPECT_EQ(pro.files().getFileNames(), (Commands{"M_j_song___.mp3", "a.mp3", "c.mp3"}));
    EXPECT_EQ(pro.files().getSelectedName(), "M_j_song___.mp3");
    EXPECT_EQ(lwtest::readFile(pro.storeDir() / "file-M_j_song___.mp3"), bytesOf(100, 7));
}

TEST(RemoteProStoreCommands, ListCommandsAreRefusedWhileTheLockIsHeld)
{
    ProStore pro(threeFiles);
    // Takes the lock by hand, as a running upload would hold it, without any transfer in progress.
    pro.remote->cmdQueue->mLocked = true;
    pro.uploader().fileList();
    pro.uploader().bankList();
    pro.uploader().eraseFile();
    pro.uploader().formatMemory();
    pro.uploader().mapFile(1);
    pro.uploader().unlinkFile(1);
    pro.uploader().uploadFile();
    // The marker is appended to the queue directly and passes in spite of the lock, so the empty
    // command list is conclusive.
    ASSERT_TRUE(pro.flush());
    EXPECT_TRUE(pro.commands().empty());
    // The upload says why, and does not ask for a file it could not send.
    EXPECT_EQ(pro.uploader().getUploadStatus(), "Upload refused: the remote is busy");
    EXPECT_TRUE(pro.dialogs->requests().empty());
    // A refused call must not release a lock it did not take.
    EXPECT_TRUE(pro.remote->cmdQueue->mLocked);
}

TEST(RemoteProStoreCommands, AnUploadRunningRefusesAnotherUploadAndAFirmwareUpdate)
{
    ProStore pro(threeFiles);
    const auto first = pro.dir.path() / "first.mp3";
    const auto second = pro.dir.path() / "second.mp3";
    lwtest::writeFile(first, bytesOf(5 * 672, 1));
    lwtest::writeFile(second, bytesOf(100, 2));
    // Held on the first block's answer, so that the upload surely runs meanwhile.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> prompts{0};
    pro.remote->cmdQueue->callbackListenLines = [&](const std::string& line) {
        // The third prompt answers the first block, after those for "mecho 0" and "plck m". Four
        // of the five blocks are still to come.
        if (line.rfind("CMD>", 0) == 0 && ++prompts == 3) {
            std::unique_lock<std::mutex> lock(mutex);
            released.wait(lock, [&] { return release; });
        }
    };
    pro.uploader().uploadPath(first);
    ASSERT_TRUE(RemoteSim::waitFor([&] { return prompts.load() == 3; }));

    // The refusal is immediate and overwrites the status line, but leaves the running transfer
    // alone.
    pro.uploader().uploadPath(second);
    EXPECT_EQ(pro.uploader().getUploadStatus(), "Upload refused: the remote is busy");
    pro.uploader().uploadFile();
    EXPECT_TRUE(pro.dialogs->requests().empty());
    std::vector<std::pair<gm::FormatedText, bool>> reports;
    // Both update calls report before they return, so the vector can be checked right after them
    // although the serial thread is still held.
    pro.uploader().updateFirmware([&](gm::FormatedText text, bool failed) { reports.emplace_back(text, failed); });
    // x.fwu is not created by this test; the report is about the busy device and not about the
    // file.
    pro.uploader().updateFirmwareFromFile(
        [&](gm::FormatedText text, bool failed) { reports.emplace_back(text, failed); }, pro.dir.path() / "x.fwu");
    ASSERT_EQ(reports.size(), 2u);
    for (const auto& report : reports) {
        EXPECT_TRUE(report.second);
        EXPECT_EQ(report.first, gm::utils::updateFailedText("Error, device is busy", ""));
    }
    // The refused updates leave the phase at 0.
    EXPECT_EQ(pro.uploader().getPhase(), 0);
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    released.notify_all();
    ASSERT_TRUE(pro.waitForListing(1));
    pro.remote->cmdQueue->disableListenLines();
    // The first upload went through whole; nothing of the second was sent.
    EXPECT_EQ(pro.uploader().getUploadStatus(), "Uploading DONE");
    EXPECT_EQ(lwtest::readFile(pro.storeDir() / "file-first.mp3"), bytesOf(5 * 672, 1));
    for (const std::string& command : pro.commands()) {
        EXPECT_EQ(command.find("second"), std::string::npos);
        EXPECT_NE(command, "plck f");
    }
}

TEST(RemoteProStoreCommands, AFileAboveTheCapIsRefusedUnread)
{
    ProStore pro(threeFiles);
    const auto sparse = pro.dir.path() / "huge.mp3";
    {
        // resize_file needs an existing file, so an empty one is created first.
        std::FILE* out = std::fopen(sparse.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fclose(out);
    }
    // Sets the length one byte above the cap without writing any content.
    std::filesystem::resize_file(sparse, gm::RemoteProUploadFile::maxFileSize + 1);
    pro.uploader().uploadPath(sparse);
    EXPECT_EQ(pro.uploader().getUploadStatus(), "Upload refused: the file is larger than 16 MB");
    EXPECT_FALSE(pro.remote->cmdQueue->mLocked);
    const auto exact = pro.dir.path() / "exact.mp3";
    std::filesystem::copy_file(sparse, exact);
    std::filesystem::resize_file(exact, gm::RemoteProUploadFile::maxFileSize);
    // The cap is inclusive. Building the upload file is enough to see this, so 16 MB need not go
    // over the wire.
    EXPECT_FALSE(gm::RemoteProUploadFile(exact).tooLarge);
    ASSERT_TRUE(pro.flush());
    EXPECT_TRUE(pro.commands().empty());
}

TEST(RemoteProStoreCommands, DeviceNamesThatWouldShiftACommandAreListedButNotSent)
{
    // Four characters longer than the limit, so the name is refused for its length alone.
    const std::string longName = std::string(gm::RemoteProFileSystem::maxNameLength, 'n') + ".mp3";
    // The doubled backslashes pass the escapes to the simulator as text instead of raw bytes. The
    // repeated lines must not raise the number of names above five.
    ProStore pro({"--store-file", "a,b.mp3=10", "--store-file", "x y.mp3=10", "--store-file", "ctl\\x01.mp3=10",
                  "--store-file", longName + "=10", "--store-file", "caf\\xc3\\xa9.mp3=10", "--store-duplicate-lines"});
    const Commands names = pro.files().getFileNames();
    ASSERT_EQ(names.size(), 5u) << ::testing::PrintToString(names);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Marks exactly one file per round. Names erased in earlier rounds are still in this copy,
        // and setSelected ignores them.
        for (const std::string& other : names)
            pro.files().setSelected(other, other == name);
        pro.uploader().mapFile(1);
        pro.uploader().eraseFile();
        // A name that can be sent brings two relistings, one after the link and one after the
        // erase; a refused name brings none.
        ASSERT_TRUE(pro.waitForListing(gm::RemoteProFileSystem::isCommandSafeName(name) ? 2 : 0));
        const Commands sent = pro.commands();
        if (gm::RemoteProFileSystem::isCommandSafeName(name)) {
            // Both commands are queued before either is answered, so "pfrem" goes out ahead of the
            // link's "pslist".
            EXPECT_EQ(sent, (Commands{"psset 1," + name, "pfrem " + name, "pslist", "pflist", "pslist"}));
        } else {
            EXPECT_TRUE(sent.empty()) << ::testing::PrintToString(sent);
            EXPECT_EQ(pro.uploader().getUploadStatus(), "The file name cannot be sent to the remote");
        }
        // Moves the starting point, so that waitForListing(1) waits for the new listing and does
        // not count the earlier ones. It is moved again after the listing for the next name.
        pro.initial = pro.sim.commands().size();
        pro.uploader().fileList();
        ASSERT_TRUE(pro.waitForListing(1));
        pro.initial = pro.sim.commands().size();
    }
}

TEST(RemoteProStoreCommands, AnUnansweredListingKeepsTheLastOne)
{
    ProStore pro(threeFiles);
    // Moves the selection off the default first file, so the check below can tell a kept selection
    // from one made anew.
    pro.files().setSelected("a.mp3", false);
    pro.files().setSelected("c.mp3", true);
    pro.sim.sim.unplug();
    pro.uploader().fileList();
    // The links were set before, so four empty slots show that the unanswered listing has run its
    // course. The bank links are cleared without an answer, whereas files and selection stay.
    ASSERT_TRUE(RemoteSim::waitFor([&] { return pro.files().getBankFiles() == Commands(4); }));
    EXPECT_EQ(pro.uploader().getUploadStatus(), "Listing the files failed");
    EXPECT_EQ(pro.files().getFileNames(), (Commands{"a.mp3", "c.mp3"}));
    EXPECT_EQ(pro.files().getSelectedName(), "c.mp3");
    // An answer without files empties it.
    std::string reply = "pflist\r\nCMD>OK\r\n";
    // This reply has the echo and the prompt but no "LST>" line. It counts as an answer, unlike
    // silence, and so the store becomes empty.
    pro.files().setFileList(gm::RemoteCmdList("pflist", reply, false));
    EXPECT_TRUE(pro.files().getFiles().empty());
}

} // namespace
