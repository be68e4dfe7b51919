/*
 * Opens and imports real archives on the load thread and checks both what reaches the show and
 * what is left on disk. Many tests first save a show in a session of its own, or build an archive
 * with a Python script, and then start the load in a fresh session. The thread and the main thread
 * share a load state under its own mutex and the show under a recursive model mutex; the tests
 * hold the second to stop a load midway and write to the first to cancel it. Nothing is reported
 * until finishLoad has run the completion on the main thread, so results, dialogs and files are
 * checked after it.
 */
#include <fstream>
#include <future>
#include <set>

#include "model/TrackFilter.h"
#include "platform/LogCaptureSink.h"
#include "project/ProjectLockGuard.h"
#include "ProjectTreeTestSupport.h"

using namespace gm;
using namespace projtest;

namespace {

class ProjectTreeLoadTest : public ProjectTreeTestBase {
protected:
    // Runs a python script from a file (no shell quoting to get wrong).
    void runPython(const std::string& script) {
        // Error output is merged into the captured text, so a failing script shows its message.
        // The ASSERT leaves only this helper, and the calling test goes on.
        const fs::path file = scripts.path() / "make.py";
        lwtest::writeFile(file, script);
        std::string output;
        ASSERT_EQ(lwtest::runCommand("python3 '" + file.string() + "' 2>&1", &output), 0) << output;
    }

    // A saved show of three groups with a picture, music, markers and a view.
    fs::path saveSourceShow(const std::string& name, std::string* text = nullptr) {
        // The session ends with this function, so a test that opens the archive starts without any
        // of these groups, pictures or views in its list.
        Session s(appData);
        for (const char* group : {"A", "B", "C"})
            s.addGroup(group, 3);
        writePicture(outside / "src" / "pic.png", 6, 200);
        s.list->getImages().loadImg(outside / "src" / "pic.png");
        lwtest::writeFile(outside / "src" / "song.mp3", "imported music");
        s.music->music = outside / "src" / "song.mp3";
        startMark = 100;
        endMark = 9000;
        markers.push_back({500, 500, false, true});
        TrackFilter view;
        view.name = "A and C";
        // The view leaves out B, so its positions are 0 and 2. The import test relies on that gap
        // when it checks how positions are renumbered.
        view.groups = {s.list->getGroups(true)[0], s.list->getGroups(true)[2]};
        view.indices = {0, 2};
        s.list->editFilters().push_back(view);
        const fs::path target = outside / name;
        s.tree->saveProject(target);
        EXPECT_TRUE(s.finishSaves());
        EXPECT_TRUE(fs::exists(target));
        // Taken from the live show after the save, for comparison with the text of the show once
        // it has been loaded again.
        if (text)
            *text = s.showText();
        return target;
    }

    // A separate folder, because the test with damaged archives requires every file under the
    // other one to lie in its archives folder, and the script would break that rule.
    lwtest::TempDir scripts;
};

} // namespace

// The strongest check here is the text of the whole show, which must be the same before the save
// and after the load. The rest covers what that text does not show: the dialog, the music handed
// to the player and the load state, which must be idle again.
TEST_F(ProjectTreeLoadTest, RoundTripThroughSaveAndOpenOnTheThreads) {
    std::string saved;
    const fs::path archive = saveSourceShow("show.gmp", &saved);
    Session s(appData);
    // Kept to show that opening leaves the path alone: even a completed load must not make the
    // archive the current project by itself.
    const fs::path pathBefore = currentProjectPath;
    ASSERT_TRUE(s.tree->openProject(archive));
    EXPECT_EQ(s.dialogs->captions, std::vector<std::string>{"Loading Project"});
    EXPECT_TRUE(s.dialogs->loadDialogOpen);
    ASSERT_TRUE(s.finishLoad());
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::completed);
    EXPECT_EQ(s.results[0].path, archive);
    EXPECT_FALSE(s.dialogs->loadDialogOpen);
    EXPECT_EQ(s.showText(), saved);
    ASSERT_EQ(s.music->loaded, std::vector<fs::path>{tempDir / "song.mp3"});
    EXPECT_FALSE(s.music->remembered);
    EXPECT_EQ(lwtest::readFile(tempDir / "song.mp3"), "imported music");
    EXPECT_TRUE(s.list->getGroups(true).back()->isActive());
    // The bookkeeping of the current project is the caller's, on a completed result.
    EXPECT_EQ(currentProjectPath, pathBefore);
    EXPECT_EQ(s.tree->getLoadControl()->state, LoadControl::idle);
}

// A document with a higher format number and an unknown member must still load, with one warning
// that carries the number 6.
TEST_F(ProjectTreeLoadTest, HandMadeArchiveOfANewerFormatOpensWithAWarning) {
    writePicture(outside / "p.png", 7, 30);
    const fs::path archive = outside / "hand.gmp";
    // The script is one string made of raw pieces, each ending inside a Python string literal so
    // that a path can be put between them. The picture is recorded under id 4, the id its element
    // uses, so the link has to survive whatever id the store gives the picture.
    runPython(R"PY(
import zipfile
doc = '''{"formatVersion": 6, "appVersion": "9.9", "music": {"filename": "tune.mp3"},
 "images": [{"name": "p.png", "id": 4}], "markers": [{"time": 1200}], "filters": [],
 "solution": {"start": 10, "end": 3000, "repeat": false},
 "trackGroups": [{"name": "Hand", "deviceConfig": {"formatVersion": 3, "type": 136}, "futureMember": 1,
   "tracks": [{"elements": [{"type": 2, "startTime": 0, "endTime": 10, "color": {"r": 1, "g": 0, "b": 0}},
                            {"type": 1, "startTime": 10, "endTime": 20, "id": 4, "scale": 1, "spacing": 0, "lockSizing": false}]}]}]}'''
z = zipfile.ZipFile(")PY" + archive.string() + R"PY(", "w", zipfile.ZIP_DEFLATED)
z.writestr("project.gm3", doc)
z.write(")PY" + (outside / "p.png").string() + R"PY(", "images/p.png")
z.writestr("tune.mp3", b"\x00\x01tune")
z.close()
)PY");
    Session s(appData);
    ASSERT_TRUE(s.tree->openProject(archive));
    ASSERT_TRUE(s.finishLoad());
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::completed) << s.results[0].error;
    EXPECT_EQ(s.dialogs->warnings, std::vector<int>{6});
    const auto& groups = s.list->getGroups(true);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->getName(), "Hand");
    EXPECT_EQ(groups[0]->getTrack(0)->getElements().size(), 2u);
    std::vector<BufferedImage> images;
    s.list->getImages().getImages(images);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].surface->getWidth(), 7);
    EXPECT_EQ(markers.size(), 1u);
    EXPECT_EQ(endMark, 3000);
    // The length 6 is given because the text starts with a zero byte. Without it the string would
    // end there and the comparison would be with an empty one.
    EXPECT_EQ(lwtest::readFile(tempDir / "tune.mp3"), std::string("\x00\x01tune", 6));
}

// Each archive is either refused with a stated reason or opened without the parts that cannot be
// used. In both cases nothing may be written outside the session's temporary folder.
TEST_F(ProjectTreeLoadTest, HostileArchivesAreRefusedAndWriteNothingOutside) {
    const fs::path dir = outside / "archives";
    fs::create_directories(dir);
    // The archives are made whole and then patched. An entry's name starts 30 bytes into its local
    // header and 46 into its central one, so the offsets 22 and 24 from those starts reach the
    // unpacked size, which is set to 0x7fffffff. Cutting a file in half loses the directory at its
    // end. Overwriting 50 stored bytes breaks only that picture's checksum. For the overlap, the
    // last directory record is pointed at the first picture's data.
    runPython(R"PY(
import zipfile, struct
d = ")PY" + dir.string() + R"PY(/"
doc = '{"formatVersion": 5, "music": {}, "images": [], "markers": [], "solution": {"start": 0, "end": 0, "repeat": false}, "trackGroups": [{"name": "Ok", "deviceConfig": {"formatVersion": 3, "type": 136}, "tracks": [{"elements": []}]}]}'
def naming(*pictures):
    records = ", ".join('{"name": "%s", "id": %d}' % (p, i) for i, p in enumerate(pictures))
    return doc.replace('"images": []', '"images": [' + records + ']')
def make(name, entries, method=zipfile.ZIP_DEFLATED):
    z = zipfile.ZipFile(d + name, "w", method)
    for n, data in entries:
        z.writestr(zipfile.ZipInfo(n), data)
    z.close()
make("traversal.gmp", [("project.gm3", naming("ok.png", "../../evil2.txt")), ("../evil1.txt", "x"), ("/tmp/lw-evil-abs.txt", "x"),
     ("images/../../evil2.txt", "x"), ("..\\evil3.txt", "x"), ("C:evil4.txt", "x"), ("sub/evil5.txt", "x"),
     ("images/..", "x"), ("images/ok.png", "x")])
make("huge.gmp", [("project.gm3", naming("big.png")), ("images/big.png", "y" * 1000)])
b = bytearray(open(d + "huge.gmp", "rb").read())
i = b.find(b"images/big.png")
while i >= 0:
    if b[i-30:i-26] == b"PK\x03\x04": struct.pack_into("<I", b, i - 30 + 22, 0x7fffffff)
    if b[i-46:i-42] == b"PK\x01\x02": struct.pack_into("<I", b, i - 46 + 24, 0x7fffffff)
    i = b.find(b"images/big.png", i + 1)
open(d + "huge.gmp", "wb").write(b)
make("truncated.gmp", [("project.gm3", doc), ("images/a.png", bytes(range(256)) * 200)], zipfile.ZIP_STORED)
b = open(d + "truncated.gmp", "rb").read()
open(d + "truncated.gmp", "wb").write(b[: len(b) // 2])
make("corrupt.gmp", [("project.gm3", naming("a.png")), ("images/a.png", bytes(range(256)) * 200)], zipfile.ZIP_STORED)
b = bytearray(open(d + "corrupt.gmp", "rb").read())
j = b.find(b"images/a.png") + 100
b[j:j + 50] = b"z" * 50
open(d + "corrupt.gmp", "wb").write(b)
make("badjson.gmp", [("project.gm3", "{ not json")])
make("missing.gmp", [("images/x.png", "x")])
make("wrongshape.gmp", [("project.gm3", '{"formatVersion": 5, "trackGroups": 7, "music": {}, "images": []}')])
open(d + "notzip.gmp", "wb").write(b"just text, no archive")
import warnings
warnings.simplefilter("ignore")
make("twice.gmp", [("project.gm3", doc), ("project.gm3", "{}")])
make("overlap.gmp", [("project.gm3", doc), ("images/a.png", bytes(5000)), ("images/b.png", bytes(5000))])
b = bytearray(open(d + "overlap.gmp", "rb").read())
z = zipfile.ZipFile(d + "overlap.gmp")
first, last = z.getinfo("images/a.png"), z.getinfo("images/b.png")
cd = b.rfind(b"PK\x01\x02")
struct.pack_into("<I", b, cd + 42, first.header_offset)
struct.pack_into("<I", b, cd + 20, first.compress_size)
open(d + "overlap.gmp", "wb").write(b)
)PY");
    // One archive with what its load must end in. The error is matched as a fragment, so the
    // wording around it may change.
    struct Case {
        std::string file;
        ProjectTree::LoadResult::Outcome outcome;
        std::string error; // a fragment of the reason
    };
    const std::vector<Case> cases{
        {"traversal.gmp", ProjectTree::LoadResult::completed, ""},
        // A picture entry that cannot be extracted is left out; the rest opens.
        {"huge.gmp", ProjectTree::LoadResult::completed, ""},
        {"truncated.gmp", ProjectTree::LoadResult::failed, "not a readable project archive"},
        {"corrupt.gmp", ProjectTree::LoadResult::completed, ""},
        {"badjson.gmp", ProjectTree::LoadResult::failed, "Failed to parse JSON"},
        {"missing.gmp", ProjectTree::LoadResult::failed, "holds no project document"},
        {"wrongshape.gmp", ProjectTree::LoadResult::failed, "trackGroups"},
        {"notzip.gmp", ProjectTree::LoadResult::failed, "not a readable project archive"},
        {"twice.gmp", ProjectTree::LoadResult::failed, "damaged archive: the entry name project.gm3 appears twice"},
        {"overlap.gmp", ProjectTree::LoadResult::failed, "damaged archive: entries overlap"},
    };
    // Each archive gets a session, a log capture and a cleared status list of its own, so a
    // message from one case cannot satisfy the check of the next.
    for (const Case& c : cases) {
        Session s(appData);
        const fs::path pathBefore = currentProjectPath;
        // Set to false so that a load which marked the show as saved would be noticed. That flag,
        // like the project path, is not the load's to change.
        projectSaved = false;
        clearStatusMessages();
        platform::LogCaptureSink::Scope capture;
        ASSERT_TRUE(s.tree->openProject(dir / c.file)) << c.file;
        ASSERT_TRUE(s.finishLoad()) << c.file;
        ASSERT_EQ(s.results.size(), 1u) << c.file;
        const auto& result = s.results[0];
        EXPECT_EQ(result.outcome, c.outcome) << c.file << ": " << result.error;
        EXPECT_NE(result.error.find(c.error), std::string::npos) << c.file << ": " << result.error;
        EXPECT_FALSE(s.dialogs->loadDialogOpen) << c.file;
        EXPECT_EQ(currentProjectPath, pathBefore) << c.file;
        EXPECT_FALSE(projectSaved.load()) << c.file;
        if (c.outcome == ProjectTree::LoadResult::failed) {
            // Exactly one message may reach the user, and it must begin with this prefix: rfind
            // with position 0 looks only at the start of the text.
            const auto texts = statusTexts();
            ASSERT_EQ(texts.size(), 1u) << c.file;
            EXPECT_EQ(texts[0].rfind("Failed to load project: ", 0), 0u) << texts[0];
            EXPECT_TRUE(capture->contains("Failed to load project.")) << c.file;
        } else if (c.file == "traversal.gmp") {
            // Entries the document does not name are never unpacked, whatever their names.
            EXPECT_TRUE(capture->contains("Entries the document does not name, left in the archive: "));
            EXPECT_FALSE(capture->contains("Extracting: ../evil1.txt"));
            EXPECT_TRUE(fs::exists(tempDir / "images" / "ok.png"));
            EXPECT_EQ(s.list->getGroupsSize(true), 1u);
        } else {
            // The log names both the archive and the entry left out. The empty picture folder
            // shows that a picture given up partway leaves no partial file, while the document's
            // one group is still loaded.
            EXPECT_TRUE(capture->contains("Picture left out of " + c.file + ": the entry images/")) << c.file;
            EXPECT_TRUE(fs::is_empty(tempDir / "images")) << c.file;
            EXPECT_EQ(s.list->getGroupsSize(true), 1u) << c.file;
        }
        // Only the session's own temporary folder received anything.
        std::set<std::string> found;
        // Lists every regular file below the outside folder. Only the archives themselves may be
        // there, so any other path means that an entry was unpacked to a place of its own
        // choosing.
        for (const auto& entry : fs::recursive_directory_iterator(outside.path()))
            if (entry.is_regular_file())
                found.insert(fs::relative(entry.path(), outside.path()).generic_string());
        for (const std::string& name : found)
            EXPECT_EQ(name.rfind("archives/", 0), 0u) << c.file << " wrote " << name;
        EXPECT_FALSE(fs::exists("/tmp/lw-evil-abs.txt"));
        // The parent of the temporary folder is where names that climb one level above it would
        // land.
        for (const char* evil : {"evil1.txt", "evil2.txt", "evil3.txt"})
            EXPECT_FALSE(fs::exists(tempDir.parent_path() / evil)) << evil;
    }
}

// The cancel arrives while the thread is held up, so part of the show may already be in place. The
// posted undo is what takes it back.
TEST_F(ProjectTreeLoadTest, CancelledOpenPostsAnUndoAndReportsNoCompletion) {
    const fs::path archive = saveSourceShow("show.gmp");
    Session s(appData);
    {
        // The loading thread stops at its first insertion while the model is held.
        std::unique_lock<std::recursive_mutex> model(s.tree->getTreeMutex());
        // The main thread already owns the model mutex here. It is recursive, so locking it again
        // on this thread cannot block, while the loading thread has to wait.
        ASSERT_TRUE(s.tree->openProject(archive));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The state is shared with the loading thread and may be changed only under this mutex. It
        // is released before the model, so the thread finds the request already made when it gets
        // to go on.
        std::lock_guard<std::mutex> lock(s.tree->getLoadControl()->mutex);
        s.tree->getLoadControl()->state = LoadControl::cancelRequested; // the dialog's "Cancel"
    }
    ASSERT_TRUE(s.finishLoad());
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::cancelled);
    EXPECT_TRUE(consumeEvent(EventCode::undo));
    EXPECT_FALSE(s.dialogs->loadDialogOpen);
    EXPECT_EQ(s.tree->getLoadControl()->state, LoadControl::idle);
}

TEST_F(ProjectTreeLoadTest, CancelStopsTheExtractionAndLeavesNoPartialFile) {
    // 256 MB of zeros in a quarter of a megabyte: the thread is still unpacking it when the
    // cancel comes right after the start.
    const fs::path archive = outside / "large.gmp";
    // The entry is written one megabyte at a time, 256 times, so the script never holds the whole
    // of it in memory. Zeros pack so well that the archive stays small.
    runPython(R"PY(
import zipfile
z = zipfile.ZipFile(")PY" + archive.string() + R"PY(", "w", zipfile.ZIP_DEFLATED)
z.writestr("project.gm3", '{"formatVersion": 5}')
with z.open("large.mp3", "w", force_zip64=True) as f:
    block = bytes(1 << 20)
    for i in range(256):
        f.write(block)
z.close()
)PY");
    Session s(appData);
    ASSERT_TRUE(s.tree->openProject(archive));
    {
        std::lock_guard<std::mutex> lock(s.tree->getLoadControl()->mutex);
        s.tree->getLoadControl()->state = LoadControl::cancelRequested;
    }
    ASSERT_TRUE(s.finishLoad());
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::cancelled);
    EXPECT_TRUE(consumeEvent(EventCode::undo));
    EXPECT_FALSE(fs::exists(tempDir / "large.mp3"));
}

// Here the document names the large file as its music, so the import has to unpack it once the
// music has been chosen.
TEST_F(ProjectTreeLoadTest, CancelStopsTheImportsExtraction) {
    const fs::path archive = outside / "large.gmp";
    runPython(R"PY(
import zipfile
z = zipfile.ZipFile(")PY" + archive.string() + R"PY(", "w", zipfile.ZIP_DEFLATED)
z.writestr("project.gm3", '{"formatVersion": 5, "music": {"filename": "large.mp3"}, "solution": {"end": 0},'
           ' "trackGroups": [{"name": "G", "deviceConfig": {"formatVersion": 3, "type": 136}, "tracks": [{"elements": []}]}]}')
with z.open("large.mp3", "w", force_zip64=True) as f:
    block = bytes(1 << 20)
    for i in range(256):
        f.write(block)
z.close()
)PY");
    Session s(appData);
    ASSERT_TRUE(s.importProject(archive));
    ASSERT_EQ(s.dialogs->importRequests.size(), 1u);
    // The two rows are the music and the group. With both ticked the second stage starts and turns
    // to the large file, and the cancel follows at once.
    s.dialogs->confirm({true, true});
    {
        std::lock_guard<std::mutex> lock(s.tree->getLoadControl()->mutex);
        s.tree->getLoadControl()->state = LoadControl::cancelRequested;
    }
    ASSERT_TRUE(s.finishLoad());
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::cancelled);
    // Unpacked whole, the music would have been copied beside the project's files.
    EXPECT_FALSE(fs::exists(tempDir / "large.mp3"));
}

// Covers a cancel pressed in the gap between the thread's end and the completion on the main
// thread. The thread has already reported that it is finished and will not answer the request, so
// the completion must settle it alone.
TEST_F(ProjectTreeLoadTest, CancelAfterTheThreadEndedStillClosesTheDialog) {
    const fs::path archive = saveSourceShow("show.gmp");
    Session s(appData);
    ASSERT_TRUE(s.tree->openProject(archive));
    // Wait for the thread's own end without running the completion. The lock is let go between
    // looks: the thread takes it for every record it reports.
    const auto finished = [&] {
        std::lock_guard<std::mutex> lock(s.tree->getLoadControl()->mutex);
        return s.tree->getLoadControl()->state == LoadControl::openFinished;
    };
    // The deadline turns a load that never ends into a failed check instead of a test that hangs.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lwtest::hangSeconds);
    while (!finished() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
        std::lock_guard<std::mutex> lock(s.tree->getLoadControl()->mutex);
        // The check and the change are made under one lock, so the state cannot move between them.
        ASSERT_EQ(s.tree->getLoadControl()->state, LoadControl::openFinished);
        s.tree->getLoadControl()->state = LoadControl::cancelRequested;
    }
    ASSERT_TRUE(s.finishLoad());
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::cancelled);
    EXPECT_FALSE(s.dialogs->loadDialogOpen);
}

// Quitting must stop the load and wait for its thread. Two end states are allowed because the
// thread may finish its work just before it sees the cancel.
TEST_F(ProjectTreeLoadTest, QuitCancelsAndJoinsARunningLoad) {
    const fs::path archive = saveSourceShow("show.gmp");
    Session s(appData);
    std::unique_lock<std::recursive_mutex> model(s.tree->getTreeMutex());
    ASSERT_TRUE(s.tree->openProject(archive));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The model must be free before quit is called: quit waits for the loading thread, and that
    // thread may itself be waiting for this mutex.
    model.unlock();
    s.tree->quit();
    std::lock_guard<std::mutex> lock(s.tree->getLoadControl()->mutex);
    // The thread has ended: it answered the cancel (or had just finished).
    EXPECT_TRUE(s.tree->getLoadControl()->state == LoadControl::cancelled ||
                s.tree->getLoadControl()->state == LoadControl::openFinished);
}

TEST_F(ProjectTreeLoadTest, ASecondLoadAndForeignFilesAreRefused) {
    const fs::path archive = saveSourceShow("show.gmp");
    Session s(appData);
    const fs::path pathBefore = currentProjectPath;
    // Both files exist, so they are refused for what they are and not because they are missing. No
    // load may have been started for either.
    lwtest::writeFile(outside / "show.kpp", "{}");
    lwtest::writeFile(outside / "show.zip", "x");
    EXPECT_FALSE(s.tree->openProject(outside / "show.kpp"));
    EXPECT_FALSE(s.tree->openProject(outside / "show.zip"));
    EXPECT_FALSE(s.tree->isLoadRunning());
    {
        // Holding the model keeps the first load from filling the show and ending, so the second
        // open and the import are sure to meet one that is still running.
        std::unique_lock<std::recursive_mutex> model(s.tree->getTreeMutex());
        ASSERT_TRUE(s.tree->openProject(archive));
        EXPECT_FALSE(s.tree->openProject(archive));
        EXPECT_FALSE(s.tree->importProject(archive));
    }
    ASSERT_TRUE(s.finishLoad());
    EXPECT_EQ(s.results.size(), 1u);
    // Three groups and not six: had the second open also gone through, the show would hold each
    // group twice.
    EXPECT_EQ(s.list->getGroupsSize(true), 3u) << "the first load alone filled the show";
    EXPECT_EQ(currentProjectPath, pathBefore);
    EXPECT_TRUE(s.dialogs->importRequests.empty());
}

// The current project holds a picture and a song with the same file names as the imported ones but
// other contents, so a plain copy would overwrite them.
TEST_F(ProjectTreeLoadTest, ImportTakesTheChoiceAndKeepsTheCurrentProjectsFiles) {
    const fs::path archive = saveSourceShow("source.gmp");
    Session s(appData);
    s.addGroup("Mine", 1);
    // The last argument is the pixel value: 10 for this picture against 200 for the imported one.
    // It is what tells the two files apart at the end.
    writePicture(outside / "own" / "pic.png", 6, 10);
    s.list->getImages().loadImg(outside / "own" / "pic.png");
    lwtest::writeFile(tempDir / "song.mp3", "own music");
    s.music->music = tempDir / "song.mp3";
    endMark = 100;

    ASSERT_TRUE(s.importProject(archive));
    ASSERT_EQ(s.dialogs->importRequests.size(), 1u);
    const ImportDialogRequest& request = s.dialogs->importRequests[0];
    EXPECT_EQ(request.title, "Import Project");
    EXPECT_EQ(request.listLabel, "Import options & tracks:");
    EXPECT_EQ(request.confirmText, "Import");
    // The first three rows are the options for audio, markers and views, and the groups follow.
    // The options start unticked and the groups ticked.
    EXPECT_EQ(request.optionRows, 3);
    std::vector<std::string> rows;
    std::vector<bool> ticked;
    for (const auto& row : request.rows) {
        rows.push_back(row.text);
        ticked.push_back(row.ticked);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"Audio: song.mp3", "Markers", "Views", "A", "B", "C"}));
    EXPECT_EQ(ticked, (std::vector<bool>{false, false, false, true, true, true}));
    // Remembered now because the selection and its folder are expected to be gone once the import
    // is over.
    const fs::path importFolder = s.tree->getImportSelection().tmpDir;
    EXPECT_TRUE(fs::is_directory(importFolder));

    // The flags follow the rows: audio yes, markers no, views yes, A yes, B no, C yes.
    s.dialogs->confirm({true, false, true, true, false, true});
    // The loading dialog of the first stage, then the import's own.
    EXPECT_EQ(s.dialogs->captions, (std::vector<std::string>{"Import Project", "Import Project"}));
    ASSERT_TRUE(s.finishLoad());
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].kind, ProjectTree::LoadResult::import);
    EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::completed) << s.results[0].error;

    const auto& groups = s.list->getGroups(true);
    // Mine stays first and A and C are added after it. B was not ticked, so C moves up to position
    // 2.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[1]->getName(), "A");
    EXPECT_EQ(groups[2]->getName(), "C");
    // After the import only the new groups are selected, so the user can act on them at once.
    EXPECT_FALSE(groups[0]->isSelected());
    EXPECT_TRUE(groups[1]->isSelected());
    EXPECT_TRUE(groups[2]->isSelected());
    // The project's own end was 100, so 9000 can only have come from the imported show.
    EXPECT_EQ(endMark, 9000);
    EXPECT_TRUE(markers.empty());
    ASSERT_EQ(s.list->getFilters().size(), 1u);
    // The view was saved with positions 0 and 2, for A and C. With Mine in front and B left out,
    // the same two groups now stand at 1 and 2, and the stored positions must follow them.
    EXPECT_EQ(s.list->getFilters().front().indices, (std::vector<int>{1, 2}));

    // The import folder is gone; the current project's music and picture are untouched and the
    // imported ones live beside them.
    EXPECT_FALSE(fs::exists(importFolder));
    EXPECT_EQ(lwtest::readFile(tempDir / "song.mp3"), "own music");
    // The name song.mp3 is taken by the project's own music, so the imported file gets a numbered
    // name beside it.
    ASSERT_EQ(s.music->loaded, std::vector<fs::path>{tempDir / "song - 01.mp3"});
    EXPECT_EQ(lwtest::readFile(tempDir / "song - 01.mp3"), "imported music");
    std::vector<BufferedImage> images;
    s.list->getImages().getImages(images);
    ASSERT_EQ(images.size(), 2u);
    for (const BufferedImage& image : images) {
        EXPECT_EQ(fs::path(image.name).parent_path(), tempDir / "images");
        EXPECT_TRUE(fs::exists(image.name)) << image.name;
    }
    EXPECT_NE(images[0].name, images[1].name);
    // The project's own picture comes first in the store with the value 10, then the imported one
    // with 200. Reading the files again proves that neither was overwritten on disk.
    EXPECT_EQ(platform::loadImage(images[0].name).pixel(0, 1)[0], 10);
    EXPECT_EQ(platform::loadImage(images[1].name).pixel(0, 1)[0], 200);

    // And a save after the import archives all of it.
    s.tree->saveProject(outside / "merged.gmp");
    ASSERT_TRUE(s.finishSaves());
    EXPECT_TRUE(hasStatus("Saved merged.gmp"));
}

// Four archives that offer nothing to choose: one with empty lists, one without a document, one
// that does not exist and one with two documents. None may open the selection dialog or leave its
// folder behind.
TEST_F(ProjectTreeLoadTest, ImportOfNothingShowsNoDialogAndLeavesNoFolder) {
    const fs::path archive = outside / "empty.gmp";
    runPython(R"PY(
import zipfile
z = zipfile.ZipFile(")PY" + archive.string() + R"PY(", "w")
z.writestr("project.gm3", '{"formatVersion": 5, "trackGroups": [], "music": {}, "images": [], "markers": [], "filters": []}')
z.close()
z = zipfile.ZipFile(")PY" + (outside / "nodoc.gmp").string() + R"PY(", "w")
z.writestr("images/a.png", "x")
z.close()
import warnings
warnings.simplefilter("ignore")
z = zipfile.ZipFile(")PY" + (outside / "twice.gmp").string() + R"PY(", "w")
z.writestr("project.gm3", '{"formatVersion": 5, "trackGroups": [], "markers": [{"time": 5}]}')
z.writestr("project.gm3", '{"formatVersion": 5, "trackGroups": [], "markers": [{"time": 6}]}')
z.close()
)PY");
    Session s(appData);
    platform::LogCaptureSink::Scope capture;
    for (const char* file : {"empty.gmp", "nodoc.gmp", "absent.gmp", "twice.gmp"}) {
        EXPECT_FALSE(s.importProject(outside / file)) << file;
        EXPECT_TRUE(s.dialogs->importRequests.empty()) << file;
        // The folder may never have been made or may have been removed again; both count as clean.
        const fs::path folder = s.tree->getImportSelection().tmpDir;
        EXPECT_TRUE(folder.empty() || !fs::exists(folder)) << file;
    }
    EXPECT_FALSE(s.tree->isLoadRunning());
    EXPECT_TRUE(capture->contains("Not imported: " + (outside / "twice.gmp").string() +
                                  ": damaged archive: the entry name project.gm3 appears twice"));
}

// The name is cut twice: to 1000 bytes when the document is read, and again to under 100 for the
// dialog's row, which ends in three dots. The loaded group keeps the 1000-byte name.
TEST_F(ProjectTreeLoadTest, ImportOfAHugeGroupNameListsItCutShort) {
    // A megabyte of name packs into a few kilobytes of archive.
    const fs::path archive = outside / "huge.gmp";
    runPython(R"PY(
import json, zipfile
group = {"name": "N" * (1 << 20), "deviceConfig": {"formatVersion": 3, "type": 136}, "tracks": [{"elements": []}]}
doc = {"formatVersion": 5, "music": {}, "images": [], "markers": [], "filters": [],
       "solution": {"start": 0, "end": 0, "repeat": False}, "trackGroups": [group]}
z = zipfile.ZipFile(")PY" + archive.string() + R"PY(", "w", zipfile.ZIP_DEFLATED)
z.writestr("project.gm3", json.dumps(doc))
z.close()
)PY");
    EXPECT_LT(fs::file_size(archive), 10000u);
    Session s(appData);
    platform::LogCaptureSink::Scope capture;
    ASSERT_TRUE(s.importProject(archive));
    ASSERT_EQ(s.tree->getImportSelection().items.size(), 1u);
    EXPECT_EQ(s.tree->getImportSelection().items[0].name, std::string(1000, 'N'));
    // The length logged is the original one: 1 << 20 is 1048576.
    EXPECT_TRUE(capture->contains("Name of track group 1 is 1048576 bytes long; cut to 1000"));
    ASSERT_EQ(s.dialogs->importRequests.size(), 1u);
    const std::string row = s.dialogs->importRequests[0].rows.at(0).text;
    // Checked before the subtraction further down, since the size is unsigned and a row shorter
    // than three characters would make it wrap round to a huge count.
    ASSERT_GT(row.size(), 3u);
    EXPECT_LT(row.size(), 100u);
    EXPECT_EQ(row, std::string(row.size() - 3, 'N') + "...");

    // One flag is enough: the document has no music, markers or views, so the group is the only
    // row.
    s.dialogs->confirm({true});
    ASSERT_TRUE(s.finishLoad());
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::completed) << s.results[0].error;
    ASSERT_EQ(s.list->getGroups(true).size(), 1u);
    EXPECT_EQ(s.list->getGroups(true)[0]->getName(), std::string(1000, 'N'));
}

TEST_F(ProjectTreeLoadTest, LockGuardHoldsTheModelOnlyWhileALoadRuns) {
    Session s(appData);
    // Tries the lock from another thread, because the mutex is recursive and a try on the thread
    // that owns it would succeed even while it is held. The lock is given back on the thread that
    // took it, and get waits for the answer.
    auto othersCanLock = [&] {
        return std::async(std::launch::async, [&] {
                   const bool locked = s.tree->getTreeMutex().try_lock();
                   if (locked)
                       s.tree->getTreeMutex().unlock();
                   return locked;
               }).get();
    };
    {
        ProjectLockGuard idle(s.tree);
        EXPECT_FALSE(idle.isLocked());
        EXPECT_TRUE(othersCanLock());
    }
    {
        // The state is set by hand to stand for a running load, so no thread or archive is needed.
        // The block releases the control mutex before the guard is made.
        std::lock_guard<std::mutex> lock(s.tree->getLoadControl()->mutex);
        s.tree->getLoadControl()->state = LoadControl::importReading;
    }
    {
        ProjectLockGuard loading(s.tree);
        EXPECT_TRUE(loading.isLocked());
        EXPECT_FALSE(othersCanLock());
    }
    EXPECT_TRUE(othersCanLock());
    // Puts the state back, so the session does not end with a load that seems to be running.
    s.tree->getLoadControl()->reset();
}

// Each call must make a folder with a new name, remove the one before it, and leave it open to its
// owner alone.
TEST_F(ProjectTreeLoadTest, ImportFoldersAreNewPrivateFoldersEachTime) {
    ImportSelection selection;
    selection.makeTmpDir();
    const fs::path first = selection.tmpDir;
    EXPECT_EQ(first.filename().string().rfind("VUZ-import-", 0), 0u);
    EXPECT_TRUE(fs::is_directory(first / "images"));
    // The mask drops special bits such as the sticky bit. What remains must be read, write and
    // search for the owner and nothing for the group or others.
    EXPECT_EQ(fs::status(first).permissions() & fs::perms::all, fs::perms::owner_all);
    selection.makeTmpDir();
    EXPECT_NE(selection.tmpDir, first);
    EXPECT_FALSE(fs::exists(first)) << "the previous import's folder goes first";
    const fs::path second = selection.tmpDir;
    selection.clear();
    EXPECT_FALSE(fs::exists(second));
}

// A document naming one picture and its music, in an archive that also holds pictures and
// files no record names.
const char* kUnnamedEntries = R"PY(
import sys, zipfile
doc = ('{"formatVersion": 5, "music": {"filename": "song.mp3"}, "images": [{"name": "used.png", "id": 0}],'
       ' "solution": {"start": 0, "end": 0, "repeat": false}, "markers": [], "filters": [],'
       ' "trackGroups": [{"name": "G", "deviceConfig": {"formatVersion": 3, "type": 136},'
       ' "tracks": [{"elements": []}]}]}')
z = zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED)
z.writestr("project.gm3", doc)
z.writestr("song.mp3", b"music")
for i in range(5):
    z.writestr("images/unused%d.png" % i, bytes(1 << 20))
z.writestr("junk.bin", bytes(1 << 20))
# Last, so that whatever would be unpacked besides it is there once it is.
z.write(sys.argv[2], "images/used.png")
z.close()
)PY";

// Checks both ways of loading against the full list of unpacked files, so an extra file fails the
// test just as a missing one does.
TEST_F(ProjectTreeLoadTest, OnlyTheEntriesTheDocumentNamesAreUnpacked) {
    const fs::path archive = outside / "unnamed.gmp";
    writePicture(outside / "used.png", 5, 90);
    lwtest::writeFile(scripts.path() / "make.py", kUnnamedEntries);
    std::string output;
    // This script takes the archive and the picture as arguments, so it is run here directly and
    // not through runPython, which passes none.
    ASSERT_EQ(lwtest::runCommand("python3 '" + (scripts.path() / "make.py").string() + "' '" + archive.string() +
                                     "' '" + (outside / "used.png").string() + "' 2>&1",
                                 &output),
              0)
        << output;
    // Gives the regular files below a folder as relative paths with forward slashes. Folders are
    // left out, so an empty one does not count as something unpacked.
    auto unpacked = [](const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                names.insert(fs::relative(entry.path(), folder).generic_string());
        return names;
    };
    {
        SCOPED_TRACE("open");
        Session s(appData);
        ASSERT_TRUE(s.tree->openProject(archive));
        ASSERT_TRUE(s.finishLoad());
        ASSERT_EQ(s.results.size(), 1u);
        EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::completed) << s.results[0].error;
        EXPECT_EQ(unpacked(tempDir), (std::set<std::string>{"project.gm3", "song.mp3", "images/used.png"}));
        std::vector<BufferedImage> images;
        s.list->getImages().getImages(images);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].surface->getWidth(), 5);
    }
    {
        SCOPED_TRACE("import");
        Session s(appData);
        ASSERT_TRUE(s.importProject(archive));
        // Read before the import is confirmed, while the selection still names its folder.
        const fs::path folder = s.tree->getImportSelection().tmpDir;
        // The import thread waits for the model lock once it has unpacked the entries.
        std::unique_lock<std::recursive_mutex> model(s.tree->getTreeMutex());
        // Audio, then the group: the music is left in the archive like the unnamed entries.
        s.dialogs->confirm({false, true});
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lwtest::hangSeconds);
        // The named picture is the last entry of the archive, so once it exists any other entry
        // unpacked on the way would be there too. The time limit keeps a stuck thread from hanging
        // the test.
        while (!fs::exists(folder / "images" / "used.png") && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Listed while the model is still held: the import cannot finish and its folder cannot be
        // removed before the names have been read.
        const std::set<std::string> seen = unpacked(folder);
        model.unlock();
        ASSERT_TRUE(s.finishLoad());
        ASSERT_EQ(s.results.size(), 1u);
        EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::completed) << s.results[0].error;
        EXPECT_EQ(seen, (std::set<std::string>{"project.gm3", "images/used.png"}));
        std::vector<BufferedImage> images;
        s.list->getImages().getImages(images);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].surface->getWidth(), 5);
        EXPECT_FALSE(fs::exists(tempDir / "song.mp3"));
    }
}

// Calls the tree itself, which returns as soon as reading has started, so the state between the
// start and the selection dialog can be seen. The second half cancels in that same stage.
TEST_F(ProjectTreeLoadTest, ImportReadsTheArchiveBehindTheLoadingDialog) {
    const fs::path archive = saveSourceShow("source.gmp");
    Session s(appData);
    ASSERT_TRUE(s.tree->importProject(archive));
    // The window keeps drawing: the selection comes with a later update.
    EXPECT_TRUE(s.tree->isLoadRunning());
    EXPECT_TRUE(s.dialogs->importRequests.empty());
    EXPECT_TRUE(s.dialogs->loadDialogOpen);
    EXPECT_EQ(s.dialogs->captions, std::vector<std::string>{"Import Project"});
    EXPECT_EQ(s.tree->getLoadControl()->getStatusText(), "Loading project file");
    // Here finishLoad ends only the reading stage: it closes the loading dialog and brings up the
    // selection, which holds the three groups of the source show.
    ASSERT_TRUE(s.finishLoad());
    EXPECT_FALSE(s.dialogs->loadDialogOpen);
    ASSERT_EQ(s.dialogs->importRequests.size(), 1u);
    EXPECT_EQ(s.tree->getImportSelection().items.size(), 3u);
    EXPECT_TRUE(s.results.empty()) << "the first stage is no load of its own";
    EXPECT_EQ(s.tree->getLoadControl()->state, LoadControl::idle);

    // Cancelled while reading: no selection, no folder left, nothing undone.
    drainEvents();
    ASSERT_TRUE(s.tree->importProject(archive));
    {
        // The request is made right after the start, before the main thread has had a chance to
        // run the completion, so no selection can have been offered yet.
        std::lock_guard<std::mutex> lock(s.tree->getLoadControl()->mutex);
        s.tree->getLoadControl()->state = LoadControl::cancelRequested;
    }
    ASSERT_TRUE(s.finishLoad());
    EXPECT_FALSE(s.dialogs->loadDialogOpen);
    // Still the one request from the first half; the cancelled reading must not add another.
    EXPECT_EQ(s.dialogs->importRequests.size(), 1u);
    EXPECT_TRUE(s.tree->getImportSelection().items.empty());
    const fs::path folder = s.tree->getImportSelection().tmpDir;
    EXPECT_TRUE(folder.empty() || !fs::exists(folder));
    // Reading an archive for the selection puts nothing into the show, so an undo posted here
    // would take back some earlier step of the user's.
    EXPECT_FALSE(consumeEvent(EventCode::undo));
    EXPECT_TRUE(s.results.empty());
}
