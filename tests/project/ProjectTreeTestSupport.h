/*
 * Drives a gm::ProjectTree frame by frame from the test thread, with real list, history and
 * preview objects and recording doubles for music and dialogs. A Session sets the process-wide
 * folders and project state first, then builds the tree on top; its helpers call tree->update()
 * until a save or load has ended, and its destructor quits the tree before the folder goes.
 * Because the folders, event queue and status messages are shared by the whole process, two
 * Sessions must not be alive together. The archive helpers run python3, so the zip files tests
 * read and check do not depend on the program's own zip code.
 */
#pragma once
// A running project tree as the application has one: its own temporary folder and data folder,
// a show model with its history, a music player stand-in and dialogs that record what they were
// asked and answer as scripted.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "effects/ZoSolidElement.h"
#include "model/History.h"
#include "model/PreviewSettings.h"
#include "model/ProjectMusic.h"
#include "model/TrackList.h"
#include "platform/Files.h"
#include "platform/ImageIo.h"
#include "project/ProjectDialogs.h"
#include "project/ProjectTree.h"
#include "support/TestSupport.h"

namespace projtest {

namespace fs = std::filesystem;

// Holds a music path as the player would; loadMusic records what the project handed over.
class TestMusic : public gm::ProjectMusic {
public:
    // Each path is kept in order in loaded, while music holds the latest one. remembered is
    // sticky: after one call with rememberFolder true, later calls with false do not clear it.
    void loadMusic(const fs::path& path, bool rememberFolder) override {
        loaded.push_back(path);
        remembered = remembered || rememberFolder;
        music = path;
    }
    // Judged by the path alone, so a test needs no real music file on disk.
    bool hasMusic() const override { return !music.empty(); }
    fs::path getMusicPath() const override { return music; }
    std::string getMusicName() const override { return music.filename().string(); }

    fs::path music;
    std::vector<fs::path> loaded;
    bool remembered = false;
};

// Nothing is answered on its own: callbacks are stored, and the test plays the user by calling
// confirm or confirmAction when it is ready. Not calling them stands for a dialog left open.
class TestDialogs : public gm::ProjectDialogs {
public:
    void showLoadDialog(std::shared_ptr<gm::LoadControl>, const std::string& caption) override {
        captions.push_back(caption);
        loadDialogOpen = true;
    }
    void closeLoadDialog() override { loadDialogOpen = false; }
    // A second request replaces the stored callback but is appended to importRequests, so confirm
    // belongs to the last entry there.
    void showImportDialog(const gm::ImportDialogRequest& request,
                          std::function<void(const std::vector<bool>&)> onConfirm) override {
        importRequests.push_back(request);
        confirm = std::move(onConfirm);
    }
    void showNewerVersionWarning(int formatVersion) override { warnings.push_back(formatVersion); }
    void showConfirm(const std::string& text, const std::string& actionLabel,
                     std::function<void()> action) override {
        confirmations.push_back({text, actionLabel});
        confirmAction = std::move(action);
    }

    std::vector<std::string> captions;
    bool loadDialogOpen = false;
    std::vector<gm::ImportDialogRequest> importRequests;
    // Empty until showImportDialog has run; calling it earlier throws std::bad_function_call.
    std::function<void(const std::vector<bool>&)> confirm;
    std::vector<int> warnings;
    std::vector<std::pair<std::string, std::string>> confirmations; // (text, action label)
    std::function<void()> confirmAction;
};

inline void clearStatusMessages() {
    std::lock_guard<std::mutex> lock(gm::statusMessagesMutex);
    gm::statusMessages.clear();
}

// Copies the texts under the lock, so the caller can inspect them while other threads go on
// posting messages.
inline std::vector<std::string> statusTexts() {
    std::lock_guard<std::mutex> lock(gm::statusMessagesMutex);
    std::vector<std::string> texts;
    for (const auto& message : gm::statusMessages)
        texts.push_back(message.text);
    return texts;
}

// Matches the whole text, not a part of it. statusTexts takes the mutex, which is not recursive,
// so the caller must not hold it.
inline bool hasStatus(const std::string& text) {
    for (const std::string& t : statusTexts())
        if (t == text)
            return true;
    return false;
}

// The || chain stops at the first event it consumes and the loop starts over, so repeated events
// go too. It ends when one pass finds none of the four codes; events with other codes are left
// alone.
inline void drainEvents() {
    while (gm::consumeEvent(gm::EventCode::undo) || gm::consumeEvent(gm::EventCode::refreshTrackView) ||
           gm::consumeEvent(gm::EventCode::reloadLibrary) || gm::consumeEvent(gm::EventCode::historyChanged)) {
    }
}

// The picture is three pixels high and only its middle row is painted. Green is x * 10 cut to
// eight bits, so x = 25 gives 250 and x = 26 wraps to 4; the red argument tells pictures apart.
inline void writePicture(const fs::path& path, int width, uint8_t red) {
    fs::create_directories(path.parent_path());
    platform::Surface8u surface(width, 3, false);
    for (int x = 0; x < width; ++x)
        surface.setPixel(x, 1, red, uint8_t(x * 10), 40);
    platform::saveImage(surface, path);
}

// The script is wrapped in single quotes for the shell, so it must not contain one itself. Error
// output is merged into the result, which lets a failing script show its traceback in the test
// message.
inline std::string python(const std::string& script) {
    std::string output;
    EXPECT_EQ(lwtest::runCommand("python3 -c '" + script + "' 2>&1", &output), 0) << output;
    return output;
}

// An entry of an archive made by writeArchiveWithEntries.
struct ArchiveEntry {
    // May hold slashes, but no tab or line break: the list handed to python is split at those.
    std::string name;
    std::string bytes;
    bool damaged = false; // a byte of its stored data flipped: the checksum no longer holds
    bool deflated = false;
};

// A zip archive made by python's zipfile: the document as "project.gm3", then the entries, each
// dated 2024-01-01; scratch takes the files python reads.
inline void writeArchiveWithEntries(const fs::path& archive, const fs::path& scratch, const std::string& document,
                                    const std::vector<ArchiveEntry>& entries) {
    fs::create_directories(scratch);
    // One line per entry with four tab-separated columns: name in the archive, file to read,
    // damaged flag, deflated flag.
    std::string list;
    lwtest::writeFile(scratch / "project.gm3", document);
    list += "project.gm3\t" + (scratch / "project.gm3").string() + "\t0\t0\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        // The source files are numbered instead of named after the entry, so names with slashes or
        // the same name twice cause no clash in scratch.
        const fs::path file = scratch / ("entry" + std::to_string(i));
        lwtest::writeFile(file, entries[i].bytes);
        list += entries[i].name + "\t" + file.string() + "\t" + (entries[i].damaged ? "1" : "0") + "\t" +
                (entries[i].deflated ? "1" : "0") + "\n";
    }
    lwtest::writeFile(scratch / "list.txt", list);
    // Damage is done after the archive is closed, so the recorded checksum still belongs to the
    // good bytes. The stored data starts behind the 30 fixed bytes of the local header, the name
    // and the extra field; with 10 stored bytes the one at index 10 // 2 = 5 is flipped. A damaged
    // entry therefore needs at least one byte.
    lwtest::writeFile(scratch / "make.py", R"PY(
import sys, zipfile
out, listing = sys.argv[1], sys.argv[2]
damaged = []
with zipfile.ZipFile(out, "w") as z:
    for line in open(listing, encoding="utf-8").read().splitlines():
        name, path, bad, deflated = line.split("\t")
        info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED if deflated == "1" else zipfile.ZIP_STORED
        z.writestr(info, open(path, "rb").read())
        if bad == "1":
            damaged.append(name)
data = bytearray(open(out, "rb").read())
with zipfile.ZipFile(out) as z:
    for name in damaged:
        info = z.getinfo(name)
        start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
        data[start + info.compress_size // 2] ^= 0x55
open(out, "wb").write(bytes(data))
)PY");
    std::string output;
    EXPECT_EQ(lwtest::runCommand("python3 '" + (scratch / "make.py").string() + "' '" + archive.string() + "' '" +
                                     (scratch / "list.txt").string() + "' 2>&1",
                                 &output),
              0)
        << output;
}

// An archive's entry as python's zipfile finds it stored: checksum, sizes, method and every
// stored byte in hex; "missing" when the archive has no such entry.
inline std::string storedEntry(const fs::path& archive, const std::string& entry) {
    std::string output;
    // The name and extra lengths are read from the local header, at offsets 26 and 28, because the
    // central directory's extra field may have another length. A 12-byte name without extra data
    // puts the bytes at header offset + 42. The exit status is not checked: a python error ends up
    // in the returned text, where a comparison will show it.
    lwtest::runCommand("python3 -c '\n"
                       "import sys, zipfile\n"
                       "z = zipfile.ZipFile(sys.argv[1])\n"
                       "if sys.argv[2] not in z.namelist():\n"
                       "    print(\"missing\")\n"
                       "    sys.exit()\n"
                       "i = z.getinfo(sys.argv[2])\n"
                       "data = open(sys.argv[1], \"rb\").read()\n"
                       "at = i.header_offset\n"
                       "start = at + 30 + int.from_bytes(data[at + 26:at + 28], \"little\") + "
                       "int.from_bytes(data[at + 28:at + 30], \"little\")\n"
                       "print(i.CRC, i.file_size, i.compress_size, i.compress_type, "
                       "data[start:start + i.compress_size].hex())\n"
                       "' '" + archive.string() + "' '" + entry + "' 2>&1",
                       &output);
    return output;
}

// A show archive whose one group, "Many", lists 200,000 empty lanes.
inline void writeManyLanesArchive(const fs::path& archive) {
    std::string output;
    // A fatal assertion leaves only this helper; the calling test goes on unless it checks for the
    // failure itself.
    ASSERT_EQ(lwtest::runCommand("python3 '" LW_FIXTURE_DIR "/many_lanes.py' '" + archive.string() + "' 2>&1", &output),
              0)
        << output;
}

// One run of the application's project side. Sessions follow one another within a test; each
// points the process-wide folders at its own.
struct Session {
    // The order matters: the project path is built from the temporary folder, the history is set
    // up with the list, and the tree takes both. The callbacks capture this, so a Session must
    // stay where it was created.
    explicit Session(const fs::path& appData) {
        gm::tempDir = platform::makeTempDir("VUZ");
        fs::create_directories(gm::tempDir / "images");
        // Kept apart from the global, so the destructor deletes this session's folder even if
        // gm::tempDir has changed meanwhile.
        ownTempDir = gm::tempDir;
        gm::appDataDir = appData;
        gm::currentProjectPath = gm::tempDir / "newProject.gmp";
        gm::resetProjectState();
        gm::projectSaved = true;
        drainEvents();
        list->setup(&area, &view);
        history->setup(list);
        tree = std::make_shared<gm::ProjectTree>(list, music, preview, history);
        tree->setDialogs(dialogs);
        // The tree's time stands still until the test changes clock, which makes time-dependent
        // behaviour repeatable. The timeout in runUntil uses the real steady clock instead.
        tree->setClock([this] { return clock; });
        tree->setLoadFinishedCallback([this](const gm::ProjectTree::LoadResult& r) { results.push_back(r); });
    }
    ~Session() {
        // The tree is stopped and released before its folder is deleted, so it cannot be working
        // in a folder that is vanishing.
        tree->quit();
        tree.reset();
        // With an error code, a failed removal does not throw out of the destructor, which would
        // end the test program.
        std::error_code ec;
        fs::remove_all(ownTempDir, ec);
        gm::tempDir.clear();
        drainEvents();
    }

    // Frames until done() or about ten seconds.
    bool runUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lwtest::hangSeconds);
        // At least one frame runs even when done() already holds, and done() is asked after the
        // frame. The short sleep leaves background work time to advance between frames.
        do {
            tree->update();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
    // One more frame follows the end of the save, so whatever the tree leaves for the next update
    // has happened too. The comma operator drops that call's result and yields true; after a
    // timeout the extra frame is skipped.
    bool finishSaves() {
        return runUntil([this] { return !tree->isSaving(); }) && (tree->update(), true);
    }
    // True means the load has ended, not that it succeeded; the outcome is in results.
    bool finishLoad() {
        return runUntil([this] { return !tree->isLoadRunning(); });
    }
    // The import's first stage run to its end; true when it offered the selection dialog.
    bool importProject(const fs::path& path) {
        // Requests of earlier imports stay in the list, so the count before is compared. With one
        // already there, only a second entry makes this true.
        const size_t asked = dialogs->importRequests.size();
        return tree->importProject(path) && finishLoad() && dialogs->importRequests.size() > asked;
    }
    // One edit the way the shell records it.
    void edit(const std::function<void()>& change) {
        // The change must be complete before the history notes it, and the history's update comes
        // last.
        change();
        history->noteChanges();
        history->update();
    }
    // Puts the elements on the group's first track with gaps between them: number 2 runs from 2000
    // to 2500, number 3 from 3000. The red part repeats every ten elements. This does not go
    // through edit(); wrap the call in it when the history should take note.
    gm::TrackGroupRef addGroup(const std::string& name, int elements) {
        gm::TrackGroupRef group = list->addGroup(gm::DeviceConfig(136), name);
        for (int i = 0; i < elements; ++i) {
            auto solid = std::make_shared<gm::ZoSolidElement>(gm::Color(0.1f * float(i % 10), 0.5f, 1.0f));
            solid->setTimes(i * 1000, i * 1000 + 500);
            group->getTrack(0)->editElements().push_back(solid);
        }
        return group;
    }
    // The show as the document writer sees it: groups, views, pictures by name, marks.
    std::string showText() {
        // The text is meant for comparing two states of a show. The marks come from globals, so
        // take it while this session is the current one.
        gm::ProjectData data = tree->getProjectData();
        gm::ProjectDocument& document = tree->getDocument();
        std::string text = document.trackGroupsToJson(data).serialize() + document.filtersToJson(data).serialize() +
                           document.imagesToJson(data).serialize() + document.markersToJson(data).serialize();
        return text + " marks " + std::to_string(gm::startMark) + "-" + std::to_string(gm::endMark);
    }

    // The members below get their values in this order before the constructor body runs, which is
    // why the body can already use list, history and music.
    fs::path ownTempDir;
    double clock = 1000.0;
    gm::Rectf area{0, 0, 800, 400};
    gm::Rectf view{0, 0, 800, 400};
    std::shared_ptr<gm::TrackList> list = std::make_shared<gm::TrackList>();
    std::shared_ptr<gm::History> history = std::make_shared<gm::History>();
    std::shared_ptr<TestMusic> music = std::make_shared<TestMusic>();
    std::shared_ptr<gm::PreviewSettings> preview = std::make_shared<gm::PreviewSettings>();
    std::shared_ptr<TestDialogs> dialogs = std::make_shared<TestDialogs>();
    std::shared_ptr<gm::ProjectTree> tree;
    std::vector<gm::ProjectTree::LoadResult> results;
};

// Clears the process-wide state that a Session leaves behind, so that one test's messages, paths
// and autosave time do not reach the next.
class ProjectTreeTestBase : public ::testing::Test {
protected:
    void SetUp() override { clearStatusMessages(); }
    void TearDown() override {
        clearStatusMessages();
        gm::resetProjectState();
        gm::appDataDir.clear();
        gm::currentProjectPath.clear();
        // A negative time stands for no autosave yet.
        gm::lastAutosaveTime = -1.0;
    }

    // Must be declared before appData, whose initialiser asks it for the home folder.
    lwtest::ScopedHome home;
    lwtest::TempDir outside;
    fs::path appData = home.home() / "Lumaweave3";
};

} // namespace projtest
