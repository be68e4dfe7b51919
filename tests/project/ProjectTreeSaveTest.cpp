/*
 * These tests save shows through the project tree and read the results back with outside tools,
 * checking archive contents, file locking, autosave naming, pruning and timing, and the plain
 * document export. A typical test builds a Session, adds groups either directly or as recorded
 * edits, starts a save, waits in finishSaves() and then compares the file, the status texts and
 * the saved flags. Saves go on after saveProject() returns, so results on disk may be checked only
 * after that wait. Several tests take the target's save lock themselves to hold a save at a known
 * point, and must release it before waiting for the save to finish.
 */
#include <ctime>
#include <set>

#include "platform/Dialogs.h"
#include "platform/LogCaptureSink.h"
#include "project/ProjectArchive.h"
#include "project/ProjectLockGuard.h"
#include "ProjectTreeTestSupport.h"

using namespace gm;
using namespace projtest;

namespace {

class ProjectTreeSaveTest : public ProjectTreeTestBase {};

// Takes a calendar year and a month from 1 to 12, where std::tm counts years from 1900 and months
// from 0, so 2024 and 5 become 124 and 4. The result is a moment in the machine's own time zone.
std::time_t localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // A negative value makes mktime work out whether daylight saving applies; leaving it at 0
    // would shift summer times by an hour in zones that use it.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Group names of each archive's document, one line per archive, read by one python run.
std::string groupNames(const std::vector<fs::path>& archives) {
    // Builds the inside of a Python list such as "a", "b". The paths go in unescaped, so they must
    // hold no quotes or backslashes.
    std::string list;
    for (const fs::path& archive : archives)
        list += (list.empty() ? "\"" : ", \"") + archive.string() + "\"";
    // Lines come out in the order of the argument and each ends in a newline, which is why the
    // expected strings do too.
    return python("import zipfile,json\nfor a in [" + list +
                  "]: d=json.loads(zipfile.ZipFile(a).read(\"project.gm3\")); "
                  "print(\",\".join(g[\"name\"] for g in d[\"trackGroups\"]))");
}

// The vector type is spelled out to pick the overload above, since a bare braced path could also
// initialise this function's own parameter.
std::string groupNames(const fs::path& archive) { return groupNames(std::vector<fs::path>{archive}); }

} // namespace

TEST_F(ProjectTreeSaveTest, SaveWritesAnArchiveOutsideToolsReadAndReportsOnTheMainThread) {
    Session s(appData);
    s.addGroup("Poi", 3);
    writePicture(outside / "pic.png", 4, 200);
    s.list->getImages().loadImg(outside / "pic.png");
    lwtest::writeFile(outside / "song.mp3", std::string(5000, 'm'));
    s.music->music = outside / "song.mp3";
    // Cleared first so that the true seen after the save can only have been set by it.
    projectSaved = false;
    const fs::path target = outside / "show.gmp";
    s.tree->saveProject(target);
    // Checked before finishSaves(), so the first message has to be shown by saveProject() itself.
    // The later check expects a single text again: the result replaces this one.
    EXPECT_EQ(statusTexts(), std::vector<std::string>{"Saving..."});
    ASSERT_TRUE(s.finishSaves());
    EXPECT_EQ(statusTexts(), std::vector<std::string>{"Saved show.gmp"});
    EXPECT_TRUE(projectSaved.load());
    EXPECT_FALSE(projectIsNew.load());
    // testzip() gives None when every entry matches its checksum. The names are sorted so that the
    // order of entries in the archive does not matter, and the music must come back with all of
    // its 5000 bytes.
    EXPECT_EQ(python("import zipfile; z=zipfile.ZipFile(\"" + target.string() +
                     "\"); print(z.testzip(), sorted(z.namelist()), len(z.read(\"song.mp3\")))"),
              "None ['images/pic.png', 'project.gm3', 'song.mp3'] 5000\n");
    std::string output;
    EXPECT_EQ(lwtest::runCommand("unzip -t '" + target.string() + "'", &output), 0) << output;
    // Nothing of the save is left beside the target.
    std::vector<std::string> left;
    // Directory order is unspecified, hence the comparison as sets.
    for (const auto& entry : fs::directory_iterator(outside.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(std::set<std::string>(left.begin(), left.end()),
              (std::set<std::string>{"pic.png", "song.mp3", "show.gmp"}));
}

TEST_F(ProjectTreeSaveTest, ConcurrentSavesEachArchiveTheirOwnSnapshot) {
    Session s(appData);
    fs::create_directories(outside / "a");
    fs::create_directories(outside / "b");
    // Files of one name in two folders, a third save to the same file, and an autosave, all
    // running at once.
    s.addGroup("One", 20);
    // Each save starts after one more group was added and before the earlier saves are waited for,
    // so the group names in a file tell which moment it captured. The autosave, for example, must
    // hold One, Two and Three but not Four.
    s.tree->saveProject(outside / "a" / "show.gmp");
    s.addGroup("Two", 20);
    s.tree->saveProject(outside / "b" / "show.gmp");
    s.addGroup("Three", 20);
    s.tree->autosave();
    s.edit([&] { s.addGroup("Four", 20); });
    s.tree->saveProject(outside / "a" / "other.gmp");
    ASSERT_TRUE(s.finishSaves());
    const auto autosaves = ProjectTree::listAutosaves(ProjectTree::autosaveFolder());
    ASSERT_EQ(autosaves.size(), 1u);
    EXPECT_EQ(groupNames({outside / "a" / "show.gmp", outside / "b" / "show.gmp", outside / "a" / "other.gmp",
                          autosaves[0]}),
              "One\nOne,Two\nOne,Two,Three,Four\nOne,Two,Three\n");
}

TEST_F(ProjectTreeSaveTest, SaveOfAFileStillBeingWrittenIsSkippedUnlessSomethingChanged) {
    Session s(appData);
    s.addGroup("Poi", 1);
    // The group above was added outside edit(), so it does not count as an unsaved change. That is
    // what lets the first save below be skipped.
    const fs::path target = outside / "show.gmp";
    s.tree->lockSavePath(target); // as a save still copying onto the file
    s.tree->saveProject(target);
    EXPECT_TRUE(statusTexts().empty());
    EXPECT_FALSE(s.tree->isSaving());

    s.edit([&] { s.addGroup("More", 1); });
    ASSERT_EQ(s.history->getUnsavedChangeCount(), 1);
    s.tree->saveProject(target);
    EXPECT_EQ(statusTexts(), std::vector<std::string>{"Saving..."});
    // The count drops as soon as the save is started, while the file itself is still held up by
    // the lock.
    EXPECT_EQ(s.history->getUnsavedChangeCount(), 0);
    // The save has asked for the file's lock, which the test holds.
    ASSERT_TRUE(s.runUntil([&] { return s.tree->savePathUsers(target) == 2; }));
    EXPECT_TRUE(s.tree->isSaving()) << "the save waits for the file's lock";
    EXPECT_FALSE(fs::exists(target));
    s.tree->unlockSavePath(target);
    ASSERT_TRUE(s.finishSaves());
    EXPECT_EQ(groupNames(target), "Poi,More\n");
}

// An edit made while a save writes the file is not in the file: the show stays unsaved until
// it is saved again.
TEST_F(ProjectTreeSaveTest, AnEditWhileTheFileIsWrittenLeavesTheShowUnsaved) {
    Session s(appData);
    s.edit([&] { s.addGroup("Poi", 1); });
    const fs::path target = outside / "show.gmp";
    s.tree->lockSavePath(target); // holds the save at the file's lock
    s.tree->saveProject(target);
    // Two users are the test and the waiting save. Once both are counted, the save is known to
    // have started and to be stuck at the lock, so the edit below falls in the middle of it.
    ASSERT_TRUE(s.runUntil([&] { return s.tree->savePathUsers(target) == 2; }));
    s.edit([&] { s.addGroup("More", 1); });
    s.tree->unlockSavePath(target);
    ASSERT_TRUE(s.finishSaves());
    EXPECT_TRUE(hasStatus("Saved show.gmp"));
    EXPECT_EQ(groupNames(target), "Poi\n");
    // The save succeeded and said so, yet its snapshot lacks "More", so the flag must not claim
    // that the show on screen is on disk.
    EXPECT_FALSE(projectSaved.load());

    s.tree->saveProject(target);
    ASSERT_TRUE(s.finishSaves());
    EXPECT_EQ(groupNames(target), "Poi,More\n");
    EXPECT_TRUE(projectSaved.load());
}

TEST_F(ProjectTreeSaveTest, SaveOfAFileStillBeingWrittenIsKeptAfterAnUndoOrARedo) {
    // A save ends with syncing the file: Ctrl+Z, Ctrl+S right after one can come while it still
    // holds the file, and an undo or a redo records no unsaved change.
    struct Case {
        const char* name;
        bool undoBefore;      // before the first save
        const char* after;    // between the two saves: "undo", "redo" or nothing
        const char* saved;    // by the first save
        const char* resaved;  // by both
    };
    // In the "undo" row both groups are saved, the undo drops "More", and the second save must
    // write "Poi" alone. In the "redo" row an undo comes before the first save, so that file holds
    // "Poi" and the redo brings "More" back. In the last row nothing changes and the second save
    // has nothing to do.
    for (const Case& c : {Case{"undo", false, "undo", "Poi,More\n", "Poi\n"},
                          Case{"redo", true, "redo", "Poi\n", "Poi,More\n"},
                          Case{"neither", false, "", "Poi,More\n", "Poi,More\n"}}) {
        SCOPED_TRACE(c.name);
        Session s(appData);
        s.edit([&] { s.addGroup("Poi", 1); });
        s.edit([&] { s.addGroup("More", 1); });
        auto step = [&](bool undo) {
            (undo ? s.history->requestUndo() : s.history->requestRedo());
            s.history->update();
        };
        if (c.undoBefore) step(true);
        // A file name for each case keeps one round from finding the archive of another.
        const fs::path target = outside / (std::string(c.name) + ".gmp");
        s.tree->saveProject(target);
        ASSERT_TRUE(s.finishSaves());
        ASSERT_EQ(groupNames(target), c.saved);
        // Removes the first save's message, so the texts checked below come from the second save
        // only.
        clearStatusMessages();

        s.tree->lockSavePath(target); // as the save above still syncing its file
        if (std::string(c.after) == "undo") step(true);
        if (std::string(c.after) == "redo") step(false);
        // The count is zero in all three cases, so it cannot tell a changed show from an unchanged
        // one; the decision to save has to rest on something else.
        ASSERT_EQ(s.history->getUnsavedChangeCount(), 0);
        s.tree->saveProject(target);
        const bool shownChanged = c.after[0] != '\0';
        EXPECT_EQ(statusTexts(), shownChanged ? std::vector<std::string>{"Saving..."} : std::vector<std::string>{})
            << "a save only of another show";
        s.tree->unlockSavePath(target);
        ASSERT_TRUE(s.finishSaves());
        EXPECT_EQ(groupNames(target), c.resaved);
    }
}

TEST_F(ProjectTreeSaveTest, UnreadableMusicFailsTheSaveAndKeepsThePreviousFile) {
    Session s(appData);
    s.addGroup("Poi", 1);
    lwtest::writeFile(outside / "song.mp3", "music");
    s.music->music = outside / "song.mp3";
    const fs::path target = outside / "show.gmp";
    lwtest::writeFile(target, "the previous save");
    s.edit([&] { s.addGroup("More", 1); });
    projectSaved = false;
    // Holding the lock keeps the save from getting through before the music is removed. The
    // snapshot carries only the path of the music, and the file is expected to be read after the
    // lock is gained.
    s.tree->lockSavePath(target);
    s.tree->saveProject(target); // snapshot taken while the music is there
    fs::remove(outside / "song.mp3");
    // The capture has to begin before the lock is released, because the failure may be logged at
    // any time after that.
    platform::LogCaptureSink::Scope capture;
    s.tree->unlockSavePath(target);
    ASSERT_TRUE(s.finishSaves());
    EXPECT_EQ(lwtest::readFile(target), "the previous save");
    EXPECT_FALSE(projectSaved.load());
    const std::vector<std::string> texts = statusTexts();
    ASSERT_EQ(texts.size(), 1u); // "Saving..." replaced
    // rfind with position 0 matches only at the start, so the message may go on with a reason
    // after the file name.
    EXPECT_EQ(texts[0].rfind("File not saved: show.gmp", 0), 0u) << texts[0];
    EXPECT_TRUE(capture->contains("File not saved"));
}

TEST_F(ProjectTreeSaveTest, ArchiveWithAnUnreadableSourceNeverReplacesTheTarget) {
    Session s(appData);
    struct Case {
        const char* what;
        // Changes a copy of the project data so that one source file cannot be read. The data then
        // goes straight to ProjectArchive::write(), with no save thread or lock involved.
        std::function<void(ProjectData&)> spoil;
    };
    const std::vector<Case> cases{
        {"music gone", [&](ProjectData& d) {
             d.musicPath = outside / "gone.mp3";
             d.musicName = "gone.mp3";
         }},
        {"picture outside the temporary folder gone", [&](ProjectData& d) {
             BufferedImage image;
             image.name = (outside / "elsewhere" / "pic.png").string();
             // The picture has pixels in memory, but its name points to a file in a folder that
             // does not exist. The write must still fail, and must not create that folder to put
             // the picture there.
             image.surface = std::make_shared<platform::Surface8u>(2, 2, false);
             d.images = {image};
         }},
    };
    for (const Case& c : cases) {
        const fs::path target = outside / "keep.gmp";
        // Written anew for each case, so the check for "previous" does not lean on the case
        // before.
        lwtest::writeFile(target, "previous");
        ProjectData data = s.tree->getProjectData();
        c.spoil(data);
        std::string error;
        EXPECT_FALSE(ProjectArchive::write(target, data, s.tree->getDocument().projectToJson(data), &error)) << c.what;
        EXPECT_NE(error.find("can't read"), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(lwtest::readFile(target), "previous") << c.what;
        EXPECT_FALSE(fs::exists(outside / "elsewhere")) << c.what;
    }
}

TEST_F(ProjectTreeSaveTest, AutosaveNamesAndLabels) {
    const std::time_t when = localTime(2024, 5, 3, 14, 22, 7);
    struct Case {
        fs::path project;
        std::string name;
    };
    // Only the file name of the project counts, not its folder. An autosave prefix already in the
    // name is replaced rather than stacked, so saving a restored autosave gives "-show.gmp" once,
    // and an empty path falls back to newProject.
    for (const Case& c : std::vector<Case>{
             {"/x/show.gmp", "Autosave-2024.05.03-14.22-07-show.gmp"},
             {"/autosave/Autosave-2023.01.02-03.04-05-show.gmp", "Autosave-2024.05.03-14.22-07-show.gmp"},
             {"/tmp/VUZabc/newProject.gmp", "Autosave-2024.05.03-14.22-07-newProject.gmp"},
             {"", "Autosave-2024.05.03-14.22-07-newProject.gmp"}}) {
        EXPECT_EQ(ProjectTree::autosaveFileName(when, c.project), c.name) << c.project;
    }
    EXPECT_EQ(ProjectTree::autosaveLabel("/a/Autosave-2024.05.03-14.22-07-show.gmp"),
              "14:22:07   2024.05.03   show");
    // Only the last extension is cut off, so a dot within the show's name survives.
    EXPECT_EQ(ProjectTree::autosaveLabel("/a/Autosave-2024.05.03-14.22-07-my.show.gmp"),
              "14:22:07   2024.05.03   my.show");
    EXPECT_EQ(ProjectTree::autosaveLabel("/a/Autosave-short.gmp"), "");
    EXPECT_TRUE(ProjectTree::isAutosaveName("/a/Autosave-x"));
    // The folder carries the prefix but the file name starts with a small letter: the test looks
    // at the file name alone and minds the case.
    EXPECT_FALSE(ProjectTree::isAutosaveName("/Autosave-dir/autosave-x"));
}

TEST_F(ProjectTreeSaveTest, AutosaveKeepsTheNineNewestAndListsNewestFirst) {
    Session s(appData);
    s.addGroup("Poi", 1);
    currentProjectPath = outside / "Autosave-2001.01.01-00.00-00-show.gmp"; // a restored autosave
    const fs::path folder = appData / "autosave";
    fs::create_directories(folder);
    std::vector<std::string> old;
    for (int i = 0; i < 11; ++i) {
        // Days are padded to two digits, from 01 for i = 0 to 11 for i = 10, so that sorting by
        // name is sorting by date.
        old.push_back("Autosave-2000.01." + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + "-10.00-00-x.gmp");
        lwtest::writeFile(folder / old.back(), "old");
    }
    lwtest::writeFile(folder / "Autosave-bad.gmp", "too short to label"); // sorts after the dated ones
    lwtest::writeFile(folder / "notes.txt", "not an autosave");
    // The name holds the second in which the autosave was made, which the test cannot know
    // exactly, so it is bracketed between two readings of the clock.
    const std::time_t before = std::time(nullptr);
    s.tree->autosave();
    ASSERT_TRUE(s.finishSaves());
    const std::time_t after = std::time(nullptr);

    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files.insert(entry.path().filename().string());
    // Twelve autosaves before: the three oldest went, then the new one came.
    EXPECT_EQ(files.size(), 11u);
    // Eleven dated files and the short one make twelve. Taking away days 01 to 03 leaves nine, the
    // new autosave makes ten, and notes.txt brings the folder to 11 files.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(files.count(old[size_t(i)]), 0u) << old[size_t(i)];
    for (int i = 3; i < 11; ++i)
        EXPECT_EQ(files.count(old[size_t(i)]), 1u) << old[size_t(i)];
    EXPECT_EQ(files.count("notes.txt"), 1u);
    const auto list = s.tree->getAutosaveList();
    ASSERT_EQ(list.size(), 9u); // the short name is not listed
    // The new one is named by the time it was written, within the seconds the save took.
    std::set<std::string> freshNames;
    for (std::time_t t = before; t <= after; ++t)
        freshNames.insert(ProjectTree::autosaveFileName(t, currentProjectPath));
    EXPECT_EQ(freshNames.count(list[0].second.filename().string()), 1u) << list[0].second;
    EXPECT_EQ(files.count(list[0].second.filename().string()), 1u);
    EXPECT_EQ(list[1].first, "10:00:00   2000.01.11   x");
    // Eight dated files remain, days 04 to 11, behind the new one at index 0, so the oldest
    // survivor is at index 8.
    EXPECT_EQ(list[8].first, "10:00:00   2000.01.04   x");
    EXPECT_EQ(groupNames(list[0].second), "Poi\n");
    // An autosave changes nothing of the project's own state.
    EXPECT_TRUE(statusTexts().empty());
    EXPECT_EQ(currentProjectPath, outside / "Autosave-2001.01.01-00.00-00-show.gmp");
}

TEST_F(ProjectTreeSaveTest, AutosaveRuleFollowsChangesAndTime) {
    Session s(appData);
    int callbacks = 0;
    s.tree->savedCallback = [&] { ++callbacks; };
    // Counts what is on disk, so removing the folder between the steps below starts the count
    // again from zero.
    auto autosaves = [&] { return ProjectTree::listAutosaves(appData / "autosave").size(); };

    // No change: no autosave however long it runs.
    s.clock = 100000.0;
    s.tree->update();
    EXPECT_EQ(autosaves(), 0u);

    // One change: only after two minutes.
    s.tree->autosave(); // sets the reference time
    ASSERT_TRUE(s.finishSaves());
    // The callback runs for autosaves as well, including one asked for directly.
    ASSERT_EQ(callbacks, 1);
    fs::remove_all(appData / "autosave");
    s.edit([&] { s.addGroup("a", 1); });
    s.clock += 60.0;
    s.tree->update();
    EXPECT_EQ(autosaves(), 0u);
    // 60 and 61 seconds make 121 since the reference time, just past the two minutes.
    s.clock += 61.0;
    s.tree->update();
    ASSERT_TRUE(s.finishSaves());
    EXPECT_EQ(autosaves(), 1u);
    EXPECT_EQ(s.history->getUnsavedChangeCount(), 0);
    EXPECT_EQ(lastAutosaveTime, s.clock);
    EXPECT_EQ(callbacks, 2);

    // Eleven changes: at once. Ten: not yet.
    fs::remove_all(appData / "autosave");
    for (int i = 0; i < 10; ++i)
        s.edit([&] { s.addGroup("b", 1); });
    // Only one second has passed since the last autosave, so time cannot set one off here and the
    // number of changes alone decides.
    s.clock += 1.0;
    s.tree->update();
    EXPECT_EQ(autosaves(), 0u);
    s.edit([&] { s.addGroup("c", 1); });
    ASSERT_EQ(s.history->getUnsavedChangeCount(), 11);
    s.tree->update();
    ASSERT_TRUE(s.finishSaves());
    EXPECT_EQ(autosaves(), 1u);
}

TEST_F(ProjectTreeSaveTest, AutosaveFolderThatCannotBeMadeIsLogged) {
    Session s(appData);
    fs::create_directories(appData);
    // A plain file with the folder's name makes creating the folder fail.
    lwtest::writeFile(appData / "autosave", "a file in the way");
    s.edit([&] { s.addGroup("a", 1); });
    platform::LogCaptureSink::Scope capture;
    s.tree->autosave();
    // There is no wait before this check: the failure is logged before autosave() returns, and no
    // save is started.
    EXPECT_TRUE(capture->contains("Error, can't create autosave directory."));
    EXPECT_FALSE(s.tree->isSaving());
    EXPECT_EQ(s.history->getUnsavedChangeCount(), 0);
}

TEST_F(ProjectTreeSaveTest, ExportWritesTheDocumentAlone) {
    Session s(appData);
    s.addGroup("Poi", 2);
    // Stands in for the file dialogs: it answers the save dialog with a fixed path and keeps the
    // extensions it was offered. The other dialogs answer with an empty path.
    class OneAnswer : public platform::Dialogs {
    public:
        explicit OneAnswer(fs::path answer) : answer(std::move(answer)) {}
        fs::path openFile(const fs::path&, const std::vector<std::string>&, const std::string&) override { return {}; }
        fs::path saveFile(const fs::path&, const std::vector<std::string>& extensions) override {
            offered = extensions;
            return answer;
        }
        fs::path chooseFolder(const fs::path&) override { return {}; }
        fs::path answer;
        std::vector<std::string> offered;
    };
    // The test keeps its own reference, so it can still read the offered extensions after the
    // dialogs are uninstalled.
    auto dialogs = std::make_shared<OneAnswer>(outside / "x.json");
    platform::Dialogs::install(dialogs);
    s.tree->exportProjectJson();
    // Uninstalled at once so that later tests do not get this answer.
    platform::Dialogs::install(nullptr);
    EXPECT_EQ(dialogs->offered, std::vector<std::string>{"gm3"});
    EXPECT_EQ(statusTexts(), std::vector<std::string>{"Saved x.json"});
    // The dialog answered x.json, but the document is found in x.gm3. It is parsed directly as
    // JSON, without unzipping, and right after the call, as the export does not run in the
    // background.
    EXPECT_EQ(python("import json; print(json.load(open(\"" + (outside / "x.gm3").string() +
                     "\"))[\"trackGroups\"][0][\"name\"])"),
              "Poi\n");
}
