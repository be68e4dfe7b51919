// The project commands on a real project tree: archives written by our own writer and opened
// back on the loading thread, file dialogs answered by the scripted backend, confirmations
// recorded by the test dialogs, the settings file on disk.
#include <fstream>

#include "core/Constants.h"
#include "effects/ImgElement.h"
#include "platform/LogCaptureSink.h"
#include "platform/ScriptedDialogs.h"
#include "project/LegacyProjectTree.h"
#include "project/ProjectManager.h"
#include "project/Settings.h"
#include "ProjectTreeTestSupport.h"

using namespace gm;
using namespace projtest;

namespace {

// Each test works on global state (the current path, the saved and new flags, the folders, the end
// mark) that an App drives and the assertions read back. The usual path is to write the archives
// into outside first, then build an App, call a manager command, answer a confirmation through the
// session's dialogs or a file dialog through fileDialogs, and pump finishLoad or finishSaves
// before looking at results. Archives come first because writeArchive runs a Session of its own
// over the same globals.
class ProjectManagerTest : public ProjectTreeTestBase {
protected:
    // The base set-up runs first because the folder used here belongs to it. All three remembered
    // folders start as outside, so a test that wants to see a command change one must pick another
    // folder or clear the variable beforehand.
    void SetUp() override {
        ProjectTreeTestBase::SetUp();
        platform::Dialogs::install(fileDialogs);
        openProjectDir = saveProjectDir = importProjectDir = outside.path();
    }
    // The dialog backend and the remembered folders outlive the fixture object, so they are taken
    // back here before the base tears down; otherwise the next test would begin with this one's
    // answers and paths.
    void TearDown() override {
        platform::Dialogs::install(nullptr);
        openProjectDir.clear();
        saveProjectDir.clear();
        importProjectDir.clear();
        ProjectTreeTestBase::TearDown();
    }

    // The application's side of a running project: the tree, the older-file reader, the
    // settings and the manager with the shell's reset.
    struct App {
        // The session comes up first, then the settings on its preview and list, then the reader
        // and the manager built from both. The closing newProject runs the reset once, which is
        // why tests count resets from 1 and not from 0. The callbacks capture this, so an App must
        // stay where it was built and must not be copied or moved.
        explicit App(const fs::path& appData) : s(appData) {
            settings->setup(s.preview, s.list, nullptr, nullptr);
            drainEvents();
            legacy = std::make_shared<LegacyProjectTree>(s.list, s.music);
            manager = std::make_shared<ProjectManager>(s.tree, legacy, s.history, settings, s.list, [this] { reset(); });
            // The clock is read from the session at each call, so a test can set s.clock between
            // two commands and recognise the later one by its time stamp.
            manager->setClock([this] { return s.clock; });
            manager->newProject();
        }
        // What the shell's reset does: history, temporary folder, project state, music, show.
        void reset() {
            // Counted before anything else, so a test can tell that a command cleared the show, or
            // that it left it alone, from this number alone.
            ++resets;
            s.history->reset();
            // With the error_code overload a folder that cannot be removed does not throw out of
            // the manager's callback. The create_directories call after it brings back tempDir
            // itself as well as images, since it makes missing parents.
            std::error_code ec;
            fs::remove_all(tempDir, ec);
            fs::create_directories(tempDir / "images");
            currentProjectPath = tempDir / "newProject.gmp";
            resetProjectState();
            s.music->music.clear();
            s.list->reset();
        }
        // The history is updated only when the session's load ended in time; the comma expression
        // then yields true, so the result is exactly that of s.finishLoad(). True means that
        // nothing is left running, not that the file was opened: tests of refused and broken files
        // expect true as well.
        bool finishLoad() { return s.finishLoad() && (s.history->update(), true); }

        // Declared first, so it exists before the objects built from its parts and is destroyed
        // after them. The manager's callbacks reach into it, so this order must stay.
        Session s;
        std::shared_ptr<Settings> settings = std::make_shared<Settings>();
        std::shared_ptr<LegacyProjectTree> legacy;
        std::shared_ptr<ProjectManager> manager;
        int resets = 0;
    };

    // A show of groups saved by our writer to outside / name.
    fs::path writeArchive(const std::string& name, int groups = 2) {
        // This session lives only as long as the function and shares the globals with any App, so
        // callers write their archives before they build the App they want to examine.
        Session s(appData);
        // Group i is named by the letter after the previous one and gets i + 2 as its second
        // argument: for groups = 3 the calls are A with 2, B with 3 and C with 4. Shows with
        // different group counts therefore have different texts, which the open table relies on.
        for (int i = 0; i < groups; ++i)
            s.addGroup(std::string(1, char('A' + i)), i + 2);
        endMark = 4000;
        const fs::path target = outside / name;
        s.tree->saveProject(target);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function must return a path.
        EXPECT_TRUE(s.finishSaves());
        return target;
    }

    // Bytes that are no zip archive at all.
    fs::path writeDamaged(const std::string& name) {
        lwtest::writeFile(outside / name, std::string(300, 'x'));
        return outside / name;
    }

    // A readable archive whose document is broken: found only by the loading thread.
    fs::path writeBrokenDocument(const std::string& name) {
        const fs::path target = outside / name;
        // The zip itself is well formed and has the expected entry name, so a check of the archive
        // alone passes; only parsing the JSON, which stops in the middle of an array, fails. The
        // path is pasted into a Python string literal, so names given here must hold no quotes or
        // backslashes.
        python("import zipfile\nz = zipfile.ZipFile(\"" + target.string() +
               "\", \"w\")\nz.writestr(\"project.gm3\", \"{ \\\"trackGroups\\\": [ oops\")\nz.close()");
        return target;
    }

    fs::path writeLegacy(const std::string& name) {
        const fs::path target = outside / name;
        // The older format is a bare JSON text, not a zip. Its lists are all empty, so the project
        // brings no elements, yet it is complete enough to be opened. The caller chooses the
        // extension and its case through name.
        lwtest::writeFile(target, R"({"soundLoaded": false, "buff": [], "devType": 136,
            "compo": {"sourceId": [], "startTime": [], "endTime": [], "scale": [], "spacing": []},
            "timeActive": 3000, "timeActiveStart": 0})");
        return target;
    }

    // A show of one group whose pictures cannot be unpacked (a byte of each entry's data flipped;
    // stored and deflated entries by turns), with one image element per picture a second apart.
    // red tells the pictures of two shows apart.
    fs::path writeLeftOutShow(const std::string& name, const std::string& group,
                              const std::vector<std::string>& pictures, uint8_t red) {
        // The archive entries, the image list and the element list grow in the same loop, so the
        // id ties them together. Picture i gets id i + 1 and an element from i * 1000 to i * 1000
        // + 500: with sun.png and moon.png, sun has id 1 at 0 to 500 and moon has id 2 at 1000 to
        // 1500.
        std::vector<ArchiveEntry> entries;
        std::string images, elements;
        for (size_t i = 0; i < pictures.size(); ++i) {
            // The show's name is part of the scratch file's name, so two shows that both hold a
            // sun.png do not write over each other's source picture.
            const fs::path file = scratch.path() / (name + "-" + pictures[i]);
            // The second argument follows the index (6, 7, and so on), so the pictures within one
            // show differ too, not just those of shows with different red values.
            writePicture(file, 6 + int(i), red);
            // The first flag asks for the damaged data; the second is false for even and true for
            // odd positions, so a show of two pictures already covers both ways of storing an
            // entry.
            entries.push_back({"images/" + pictures[i], lwtest::readFile(file), true, i % 2 == 1});
            const std::string id = std::to_string(i + 1);
            const std::string start = std::to_string(i * 1000);
            images += std::string(i ? ", " : "") + R"({"name": ")" + pictures[i] + R"(", "id": )" + id + "}";
            elements += std::string(i ? ", " : "") + R"({"type": 1, "startTime": )" + start +
                        R"(, "endTime": )" + std::to_string(i * 1000 + 500) + R"(, "id": )" + id +
                        R"(, "scale": 1, "spacing": 0, "lockSizing": false})";
        }
        // All elements go into one track of one group, because savedImageElements and the tests
        // look at the first track only. A name is pasted into the JSON unescaped, so group and
        // picture names must need no escaping.
        const std::string document =
            R"({"formatVersion": 5, "music": {}, "images": [)" + images + R"(], "trackGroups": [{"name": ")" + group +
            R"(", "deviceConfig": {"formatVersion": 3, "type": 136}, "tracks": [{"elements": [)" + elements +
            R"(]}]}], "markers": [], "filters": [], "solution": {"start": 0, "end": 3000, "repeat": false}})";
        writeArchiveWithEntries(outside / name, scratch.path() / name, document, entries);
        return outside / name;
    }

    // Per group of a saved archive's document, "group: picture@start" for each image element.
    static std::string savedImageElements(const fs::path& archive) {
        // The ids are turned back into names through the document's own image list, so the
        // expected text does not depend on which ids a save hands out. The result comes from the
        // file and not from the running session, so it shows what was really written. An element
        // whose id is not in the list makes the script fail instead of printing a line.
        return python("import json, zipfile\n"
                      "d = json.loads(zipfile.ZipFile(\"" + archive.string() + "\").read(\"project.gm3\"))\n"
                      "names = {i[\"id\"]: i[\"name\"] for i in d[\"images\"]}\n"
                      "for g in d[\"trackGroups\"]:\n"
                      "    for e in g[\"tracks\"][0][\"elements\"]:\n"
                      "        print(g[\"name\"] + \": \" + names[e[\"id\"]] + \"@\" + str(e[\"startTime\"]))\n");
    }

    // Whether every entry unpacks whole, as unzip finds it.
    static bool unpacksWhole(const fs::path& archive) {
        // unzip -t unpacks each entry in memory and compares its checksum; the exit code is 0 only
        // when all of them agree. The output, errors included, goes into a string that is dropped,
        // because a damaged archive is an expected result in some tests.
        std::string output;
        return lwtest::runCommand("unzip -tq '" + archive.string() + "' 2>&1", &output) == 0;
    }

    // Answers are queued before the command that opens the dialog, and an empty path stands for a
    // cancelled dialog. The object is shared by all rounds of a test with a table, so its request
    // list keeps growing and unused answers stay queued.
    std::shared_ptr<platform::ScriptedDialogs> fileDialogs = std::make_shared<platform::ScriptedDialogs>();
    // Kept apart from tempDir, which each reset of an App deletes, and from outside, where the
    // projects lie.
    lwtest::TempDir scratch;
};

// A copy of the globals that describe the current project, so that the state before a command can
// be compared with the state after it. The recent list is represented by its length only; tests
// that care which path was added look at the list itself.
struct Bookkeeping {
    fs::path path;
    bool saved;
    bool isNew;
    double saveStamp;
    size_t recent;
};

// The flags are atomics, so their values are loaded into plain bools here; the result does not
// change when the globals do.
Bookkeeping bookkeeping(const std::shared_ptr<Settings>& settings) {
    return {currentProjectPath, projectSaved.load(), projectIsNew.load(), lastSaveStamp,
            settings->recentProjects.size()};
}

} // namespace

// The constructor of App has already made the first new project, so the first checks look at what
// that call left behind. The second half shows that the question only stores the action: the reset
// runs from confirmAction and not from newProject.
TEST_F(ProjectManagerTest, TheFirstNewProjectAsksNothingALaterOneWithChangesAsksCreate) {
    App app(appData);
    EXPECT_TRUE(app.s.dialogs->confirmations.empty());
    EXPECT_EQ(app.resets, 1);
    EXPECT_TRUE(projectSaved);
    EXPECT_TRUE(projectIsNew);
    EXPECT_EQ(lastSaveStamp, 0.0);
    EXPECT_EQ(currentProjectPath, tempDir / "newProject.gmp");

    app.s.edit([&] { app.s.addGroup("A", 1); });
    // Set by hand, so the question depends on the flag itself and not on whether the edit above
    // has already cleared it.
    projectSaved = false;
    app.manager->newProject();
    ASSERT_EQ(app.s.dialogs->confirmations.size(), 1u);
    EXPECT_EQ(app.s.dialogs->confirmations[0].first, "Any unsaved changes will be lost.\n\nCreate new project?");
    EXPECT_EQ(app.s.dialogs->confirmations[0].second, "Create");
    EXPECT_EQ(app.resets, 1) << "nothing happens before the answer";
    EXPECT_EQ(app.s.list->getGroupsSize(true), 1u);
    app.s.dialogs->confirmAction();
    EXPECT_EQ(app.resets, 2);
    EXPECT_EQ(app.s.list->getGroupsSize(true), 0u);
    EXPECT_TRUE(projectSaved);
    EXPECT_TRUE(projectIsNew);
}

// What each open leaves as the current project. Files that are refused or fail on the loading
// thread leave the show and the current project as they were.
TEST_F(ProjectManagerTest, OpenBookkeepingTable) {
    // The two refusals share every check on the state and differ only in the message. A document
    // that breaks on the loading thread counts as unreadable just like an archive that cannot be
    // read at all, although it fails after the open has begun.
    enum class Expect { opened, refusedWithInvalidPath, refusedUnreadable };
    // The file is made by a function and not stored as a path, so that each one is written in its
    // own round, before that round's App exists.
    struct Case {
        std::string name;
        std::function<fs::path()> make;
        Expect expect;
    };
    // The archives that open have 3 groups and 1 group while the previous show has 2, so a
    // successful open is sure to change the show's text. The upper-case entries check that the
    // extension is compared without regard to case, for accepted and refused files alike.
    const std::vector<Case> cases = {
        {"archive", [&] { return writeArchive("show.gmp", 3); }, Expect::opened},
        {"archive, upper-case extension", [&] { return writeArchive("SHOW.GMP", 1); }, Expect::opened},
        {"older poi project", [&] { return writeLegacy("poi.kpp"); }, Expect::opened},
        {"older poi project, upper-case extension", [&] { return writeLegacy("POI.KPP"); }, Expect::opened},
        {"damaged archive", [&] { return writeDamaged("damaged.gmp"); }, Expect::refusedUnreadable},
        {"archive without a document", [&] {
             python("import zipfile\nz = zipfile.ZipFile(\"" + (outside / "empty.gmp").string() +
                    "\", \"w\")\nz.writestr(\"other.txt\", \"x\")\nz.close()");
             return outside / "empty.gmp";
         }, Expect::refusedUnreadable},
        {"older poi project that is no JSON", [&] {
             lwtest::writeFile(outside / "bad.kpp", "not json");
             return outside / "bad.kpp";
         }, Expect::refusedUnreadable},
        {"archive with a broken document", [&] { return writeBrokenDocument("broken.gmp"); }, Expect::refusedUnreadable},
        {"other extension", [&] {
             lwtest::writeFile(outside / "notes.txt", "x");
             return outside / "notes.txt";
         }, Expect::refusedWithInvalidPath},
        {"other extension, upper case", [&] {
             lwtest::writeFile(outside / "NOTES.TXT", "x");
             return outside / "NOTES.TXT";
         }, Expect::refusedWithInvalidPath},
        {"no extension", [&] {
             lwtest::writeFile(outside / "show", "x");
             return outside / "show";
         }, Expect::refusedWithInvalidPath},
        {"empty path", [] { return fs::path(); }, Expect::refusedWithInvalidPath},
        {"missing file", [&] { return outside / "missing.gmp"; }, Expect::refusedWithInvalidPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = c.make();
        // Taken before the open, so that the comparison at the end of the round covers both the
        // open and the save after it. A case without a file yields an empty string and skips that
        // comparison.
        const std::string fileBytes = fs::exists(file) ? lwtest::readFile(file) : std::string();
        // A saved project with a show of its own is current.
        const fs::path previous = writeArchive("previous.gmp");
        App app(appData);
        app.manager->openProject(previous);
        ASSERT_TRUE(app.finishLoad());
        const std::string previousShow = app.s.showText();
        const Bookkeeping before = bookkeeping(app.settings);
        ASSERT_EQ(before.path, previous);
        clearStatusMessages();
        // Changed only after the previous project was opened, so a save stamp of 2000.0 can only
        // come from the second open.
        app.s.clock = 2000.0;

        app.manager->openProject(file);
        ASSERT_TRUE(app.finishLoad());
        const Bookkeeping after = bookkeeping(app.settings);
        EXPECT_TRUE(app.s.dialogs->confirmations.empty()) << "a saved project is replaced without a question";
        switch (c.expect) {
        case Expect::opened:
            EXPECT_EQ(after.path, file);
            EXPECT_TRUE(after.saved);
            EXPECT_FALSE(after.isNew);
            EXPECT_EQ(after.saveStamp, 2000.0);
            EXPECT_EQ(openProjectDir, outside.path());
            ASSERT_FALSE(app.settings->recentProjects.empty());
            EXPECT_EQ(app.settings->recentProjects.back(), file);
            // The recent list must already be on disk when the open has finished, not only in
            // memory; the file name is enough to find it there.
            EXPECT_NE(lwtest::readFile(appData / "setting.json").find(file.filename().string()), std::string::npos);
            EXPECT_NE(app.s.showText(), previousShow);
            break;
        case Expect::refusedWithInvalidPath:
        case Expect::refusedUnreadable:
            EXPECT_EQ(after.path, before.path);
            EXPECT_EQ(after.saved, before.saved);
            EXPECT_EQ(after.isNew, before.isNew);
            EXPECT_EQ(after.saveStamp, before.saveStamp);
            EXPECT_EQ(after.recent, before.recent);
            EXPECT_EQ(app.s.showText(), previousShow) << "the show stays as it was";
            // The count is tested before the first text is read, so an empty message list gives a
            // failure and no access out of range. rfind with position 0 can match only at the very
            // start, which makes it a test for the prefix.
            if (c.expect == Expect::refusedWithInvalidPath)
                EXPECT_EQ(statusTexts(), std::vector<std::string>{"Invalid file path."});
            else if (statusTexts().size() != 1u || statusTexts()[0].rfind("Failed to load project: ", 0) != 0)
                ADD_FAILURE() << "expected one failure message, got " << ::testing::PrintToString(statusTexts());
            break;
        }
        // The empty answer is there in case the save opens a dialog, as it does for an older
        // project; it then ends as cancelled. After a refusal the current project is still
        // previous.gmp, so the save goes there and not into the refused file.
        if (fs::exists(file)) {
            // Save never writes a file that was not read completely.
            fileDialogs->queueAnswer({});
            app.manager->saveProject();
            ASSERT_TRUE(app.s.finishSaves());
            // An archive that was opened is left out, because saving in place may rightly rewrite
            // it. For the rest the bytes must be those from before the open.
            if (c.expect != Expect::opened || ProjectManager::isLegacyProject(file)) {
                EXPECT_EQ(lwtest::readFile(file), fileBytes);
            }
        }
        fs::remove(outside / "previous.gmp");
    }
}

// A file that fails on the loading thread, after the open cleared everything: the edited show,
// its undo steps, the files of the temporary folder, the music, the path and the saved flag
// come back as they were.
TEST_F(ProjectManagerTest, AFailedOpenPutsBackTheShowItsStepsItsFilesAndItsMusic) {
    const fs::path previous = writeArchive("previous.gmp");
    const fs::path broken = writeBrokenDocument("broken.gmp");
    App app(appData);
    app.manager->openProject(previous);
    ASSERT_TRUE(app.finishLoad());
    const std::string opened = app.s.showText();
    // One edit after the load, so exactly one undo step leads back to the opened show; the step
    // has to survive the clearing done by the open that fails.
    app.s.edit([&] { app.s.addGroup("added", 1); });
    ASSERT_FALSE(projectSaved.load());
    const std::string edited = app.s.showText();
    // Plain text is enough here, since these files are only compared byte by byte and never
    // decoded. They lie in tempDir, which the reset deletes, so finding them afterwards proves
    // that they were kept and put back.
    lwtest::writeFile(tempDir / "images" / "picture.png", "pixels");
    lwtest::writeFile(tempDir / "song.mp3", "music");
    app.s.music->music = tempDir / "song.mp3";
    const Bookkeeping before = bookkeeping(app.settings);

    app.manager->openProject(broken);
    ASSERT_EQ(app.s.dialogs->confirmations.size(), 1u);
    app.s.dialogs->confirmAction();
    ASSERT_TRUE(app.finishLoad());

    const Bookkeeping after = bookkeeping(app.settings);
    EXPECT_EQ(after.path, previous);
    EXPECT_FALSE(after.saved);
    EXPECT_FALSE(after.isNew);
    EXPECT_EQ(after.saveStamp, before.saveStamp);
    EXPECT_EQ(app.s.showText(), edited);
    EXPECT_EQ(lwtest::readFile(tempDir / "images" / "picture.png"), "pixels");
    EXPECT_EQ(lwtest::readFile(tempDir / "song.mp3"), "music");
    EXPECT_EQ(app.s.music->music, tempDir / "song.mp3");
    // One undo: the show as opened, saved again.
    app.s.history->requestUndo();
    app.s.history->update();
    EXPECT_EQ(app.s.showText(), opened);
    EXPECT_TRUE(projectSaved.load());
}

TEST_F(ProjectManagerTest, ACancelledOpenLeavesANewUnsavedProject) {
    const fs::path archive = writeArchive("show.gmp");
    App app(appData);
    app.manager->openProject(archive);
    {
        // The state is shared with the loading thread and is therefore set under its mutex. The
        // inner scope releases the lock before finishLoad, which must not wait for that thread
        // while holding a mutex it needs.
        std::lock_guard<std::mutex> lock(app.s.tree->getLoadControl()->mutex);
        app.s.tree->getLoadControl()->state = LoadControl::cancelRequested;
    }
    ASSERT_TRUE(app.finishLoad());
    ASSERT_EQ(app.s.results.size(), 0u) << "the manager takes the completion";
    // Cancelling differs from failing: a broken file brings the former project back, while a
    // cancelled load stays with the cleared one, marked unsaved and new, and adds nothing to the
    // recent list.
    EXPECT_EQ(currentProjectPath, tempDir / "newProject.gmp");
    EXPECT_FALSE(projectSaved);
    EXPECT_TRUE(projectIsNew);
    EXPECT_TRUE(app.settings->recentProjects.empty());
    drainEvents();
}

TEST_F(ProjectManagerTest, UnsavedChangesAskBeforeOpeningAndCancellingKeepsTheShow) {
    const fs::path archive = writeArchive("show.gmp");
    App app(appData);
    app.s.edit([&] { app.s.addGroup("mine", 1); });
    projectSaved = false;
    const std::string mine = app.s.showText();
    // The call returns with the question open and no load started. Leaving it unanswered is the
    // same as declining, so the show must be untouched at this point.
    app.manager->openProject(archive);
    ASSERT_EQ(app.s.dialogs->confirmations.size(), 1u);
    EXPECT_EQ(app.s.dialogs->confirmations[0].first, "Any unsaved changes will be lost.\n\nOpen project?");
    EXPECT_EQ(app.s.dialogs->confirmations[0].second, "Open");
    EXPECT_FALSE(app.s.tree->isLoadRunning());
    EXPECT_EQ(app.s.showText(), mine);
    // Answered: the open runs with the path it was asked about.
    app.s.dialogs->confirmAction();
    ASSERT_TRUE(app.finishLoad());
    EXPECT_EQ(currentProjectPath, archive);
    EXPECT_TRUE(projectSaved);
}

// Each command takes one empty answer from the queue, so the order of the requests is the order of
// the calls. Only opening accepts kpp; importing and saving are limited to gmp.
TEST_F(ProjectManagerTest, FileDialogsStartInTheRememberedFoldersAndCancelWithTheirTexts) {
    App app(appData);
    fileDialogs->queueAnswer({});
    app.manager->openProject();
    fileDialogs->queueAnswer({});
    app.manager->importProject();
    fileDialogs->queueAnswer({});
    app.manager->saveProjectAs();
    const auto requests = fileDialogs->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].kind, platform::Dialogs::Kind::OpenFile);
    EXPECT_EQ(requests[0].startPath, openProjectDir);
    EXPECT_EQ(requests[0].extensions, (std::vector<std::string>{"gmp", "kpp"}));
    EXPECT_EQ(requests[1].kind, platform::Dialogs::Kind::OpenFile);
    EXPECT_EQ(requests[1].extensions, std::vector<std::string>{"gmp"});
    EXPECT_EQ(requests[2].kind, platform::Dialogs::Kind::SaveFile);
    EXPECT_EQ(requests[2].startPath, saveProjectDir);
    EXPECT_EQ(requests[2].extensions, std::vector<std::string>{"gmp"});
    // The texts are compared letter by letter, including the two spellings: "Cancelled" belongs to
    // the import and "Canceled" to the save.
    EXPECT_EQ(statusTexts(), (std::vector<std::string>{"Invalid file path.", "Cancelled", "Canceled"}));
    EXPECT_EQ(app.resets, 1);
}

TEST_F(ProjectManagerTest, SaveAsGivesTheArchiveExtensionAndRemembersTheFolder) {
    App app(appData);
    app.s.edit([&] { app.s.addGroup("A", 2); });
    fs::create_directories(outside / "sub");
    // A missing extension is added and a foreign one is replaced, so "show" and "show.txt" both
    // end as show.gmp; "Show.GMP" already has the right extension in another case and keeps its
    // name. The chosen folder is a subfolder, because saveProjectDir starts as outside and an
    // unchanged value would otherwise go unnoticed.
    for (const std::string chosen : {"show", "show.txt", "Show.GMP"}) {
        SCOPED_TRACE(chosen);
        fileDialogs->queueAnswer(outside / "sub" / chosen);
        app.manager->saveProjectAs();
        ASSERT_TRUE(app.s.finishSaves());
        const fs::path expected = outside / "sub" / (chosen == "Show.GMP" ? "Show.GMP" : "show.gmp");
        EXPECT_EQ(currentProjectPath, expected);
        EXPECT_EQ(saveProjectDir, outside / "sub");
        EXPECT_TRUE(projectSaved);
        EXPECT_FALSE(projectIsNew);
        EXPECT_EQ(app.settings->recentProjects.back(), expected);
        std::string test;
        EXPECT_EQ(lwtest::runCommand("unzip -tq '" + expected.string() + "'", &test), 0) << test;
        // The first two names lead to the same file, so it is removed after each round; otherwise
        // the second round could pass on the archive of the first.
        fs::remove(expected);
    }
    EXPECT_FALSE(fs::exists(outside / "sub" / "show.txt"));
}

TEST_F(ProjectManagerTest, SaveChoosesBetweenTheDialogAndWritingInPlace) {
    // Written before any application session: each writer runs a session of its own.
    const fs::path show = writeArchive("show.gmp");
    const fs::path source = writeArchive("source.gmp");
    const fs::path poi = writeLegacy("poi.kpp");
    const fs::path upperPoi = writeLegacy("POI.KPP");
    // prepare brings a fresh App into the state to be saved, asks tells whether a dialog must
    // appear, and offered is the file name it should suggest, empty when it should show only the
    // folder.
    struct Case {
        std::string name;
        std::function<void(App&)> prepare;
        bool asks;
        fs::path offered; // relative to the save folder
    };
    const std::vector<Case> cases = {
        {"never saved", [](App&) {}, true, ""},
        {"opened archive", [&](App& app) {
             app.manager->openProject(show);
             ASSERT_TRUE(app.finishLoad());
         }, false, ""},
        {"older poi project", [&](App& app) { app.manager->openProject(poi); }, true, ""},
        {"older poi project, upper case", [&](App& app) { app.manager->openProject(upperPoi); }, true,
         ""},
        {"restored autosave", [&](App& app) {
             // The restored file must not be saved over, so the save asks for a place. The name it
             // offers is the autosave's without its prefix and time:
             // Autosave-2026.01.02-03.04-05-show.gmp gives show.gmp.
             fs::create_directories(appData / "autosave");
             const fs::path autosave = appData / "autosave" / "Autosave-2026.01.02-03.04-05-show.gmp";
             fs::copy_file(source, autosave, fs::copy_options::overwrite_existing);
             app.manager->openAutosave(autosave);
             ASSERT_TRUE(app.finishLoad());
         }, true, "show.gmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App app(appData);
        c.prepare(app);
        const fs::path current = currentProjectPath;
        // fileDialogs serves all rounds, so only the growth of the request list counts, not its
        // total length.
        const size_t asked = fileDialogs->requests().size();
        fileDialogs->queueAnswer({});
        clearStatusMessages();
        app.manager->saveProject();
        ASSERT_TRUE(app.s.finishSaves());
        const auto requests = fileDialogs->requests();
        if (c.asks) {
            ASSERT_EQ(requests.size(), asked + 1);
            // Joining an empty path would add a trailing separator, and a path with one does not
            // compare equal to the same path without it. The empty case therefore compares the
            // folder itself.
            EXPECT_EQ(requests.back().startPath, c.offered.empty() ? saveProjectDir : saveProjectDir / c.offered);
            EXPECT_TRUE(hasStatus("Canceled"));
        } else {
            EXPECT_EQ(requests.size(), asked);
            EXPECT_TRUE(hasStatus("Saved " + current.filename().string()));
            EXPECT_TRUE(projectSaved);
        }
        std::error_code ec;
        fs::remove_all(appData / "autosave", ec);
        // A save in place leaves its cancel answer in the queue. Opening dialogs until the queue
        // is empty uses it up, so that it cannot answer for a later round; the extra requests do
        // no harm because each round takes its own starting count.
        while (fileDialogs->pendingAnswers() > 0)
            fileDialogs->openFile({}, {});
    }
}

TEST_F(ProjectManagerTest, AfterUnreadableSettingsTheRestoreOfferNamesNoCrash) {
    // Everything on disk has to be ready before the App is built, since its constructor reads the
    // settings. The settings text breaks off after a key, so it cannot be parsed and the defaults
    // take its place.
    fs::create_directories(appData / "autosave");
    fs::copy_file(writeArchive("source.gmp"), appData / "autosave" / "Autosave-2026.01.02-10.00-00-show.gmp");
    lwtest::writeFile(appData / "setting.json", "{ \"trackView\": 2, \"previewHoopRpm\": ");
    clearStatusMessages();
    App app(appData);
    consumeEvent(EventCode::restoreAutosave);
    EXPECT_TRUE(hasStatus("The settings could not be read and were reset to their defaults; the old file is kept as " +
                          (appData / "setting.json.bad").string()))
        << ::testing::PrintToString(statusTexts());
    app.manager->openAutosave();
    ASSERT_EQ(app.s.dialogs->confirmations.size(), 1u);
    // With the settings gone there is no record of how the last run ended, so the question says
    // "may have been"; with readable settings it states the unsaved closing as a fact.
    EXPECT_EQ(app.s.dialogs->confirmations[0].first,
              "The settings could not be read; Lumaweave may have been closed without saving.\n\n"
              "Restore autosaved project?");
    EXPECT_EQ(app.s.dialogs->confirmations[0].second, "Restore");
}

TEST_F(ProjectManagerTest, RestoringAnAutosaveKeepsItUnsavedAndLeavesTheRecentListAlone) {
    const fs::path source = writeArchive("source.gmp");
    App app(appData);
    // No folder, then an empty one: nothing is offered.
    app.manager->openAutosave();
    fs::create_directories(appData / "autosave");
    app.manager->openAutosave();
    EXPECT_TRUE(app.s.dialogs->confirmations.empty());

    // Both files are copies of the same archive, so the show looks the same whichever is restored;
    // only the current path tells that the later date was chosen.
    const fs::path older = appData / "autosave" / "Autosave-2026.01.01-10.00-00-show.gmp";
    const fs::path newer = appData / "autosave" / "Autosave-2026.01.02-10.00-00-show.gmp";
    fs::copy_file(source, older);
    fs::copy_file(source, newer);
    // The exact bytes are kept, so that the comparison after the restore catches any write to the
    // settings, not just a new recent entry.
    const std::string settingsBefore = lwtest::readFile(appData / "setting.json");
    ASSERT_TRUE(projectSaved);
    app.s.clock = 3000.0;
    app.manager->openAutosave();
    ASSERT_EQ(app.s.dialogs->confirmations.size(), 1u) << "asked even though the project is saved";
    EXPECT_EQ(app.s.dialogs->confirmations[0].first,
              "Lumaweave was closed without saving.\n\nRestore autosaved project?");
    EXPECT_EQ(app.s.dialogs->confirmations[0].second, "Restore");
    app.s.dialogs->confirmAction();
    ASSERT_TRUE(app.finishLoad());
    EXPECT_EQ(currentProjectPath, newer);
    // A restored show is neither new nor saved: it has a path, but that path is the autosave, and
    // the user has yet to save it somewhere of their own.
    EXPECT_FALSE(projectSaved);
    EXPECT_FALSE(projectIsNew);
    EXPECT_EQ(lastAutosaveTime, 3000.0);
    EXPECT_EQ(app.s.list->getGroupsSize(true), 2u);
    EXPECT_TRUE(app.settings->recentProjects.empty());
    EXPECT_EQ(lwtest::readFile(appData / "setting.json"), settingsBefore);

    // A damaged autosave is refused before anything is cleared.
    const fs::path damaged = appData / "autosave" / "Autosave-2026.01.03-10.00-00-x.gmp";
    lwtest::writeFile(damaged, "xx");
    // Marked as saved, so that no question about unsaved changes can be what holds the open back;
    // the show stays only because the file is refused.
    projectSaved = true;
    app.manager->openAutosave(damaged);
    EXPECT_EQ(currentProjectPath, newer);
    EXPECT_EQ(app.s.list->getGroupsSize(true), 2u);
}

TEST_F(ProjectManagerTest, ImportKeepsTheProjectAndRemembersItsFolder) {
    const fs::path archive = writeArchive("other.gmp");
    App app(appData);
    const fs::path before = currentProjectPath;
    app.manager->importProject(outside / "missing.gmp");
    EXPECT_TRUE(app.s.dialogs->importRequests.empty());
    // SetUp has already set this to the folder of the archive. Clearing it makes the check below
    // prove that the import itself remembered the folder.
    importProjectDir.clear();
    app.manager->importProject(archive);
    // An import loads in two stages. The first reads the archive and puts up a request with rows
    // to choose from; confirm takes one flag per row, and the second finishLoad waits for the
    // chosen rows to arrive. With all flags true, both groups of the archive join the empty show,
    // which makes 2.
    ASSERT_TRUE(app.finishLoad()); // the first stage
    ASSERT_EQ(app.s.dialogs->importRequests.size(), 1u);
    EXPECT_EQ(importProjectDir, outside.path());
    app.s.dialogs->confirm(std::vector<bool>(app.s.dialogs->importRequests[0].rows.size(), true));
    ASSERT_TRUE(app.finishLoad());
    EXPECT_EQ(app.s.list->getGroupsSize(true), 2u);
    EXPECT_EQ(currentProjectPath, before);
    EXPECT_EQ(app.resets, 1) << "an import adds to the show";
    EXPECT_TRUE(app.s.dialogs->confirmations.empty());
}

// Two things count as content, a group or an end mark above 0, and each is tried without the
// other. The saved case has both and must still write nothing.
TEST_F(ProjectManagerTest, QuitAutosavesOnlyAnUnsavedShowWithContent) {
    struct Case {
        std::string name;
        bool saved;
        bool addGroup;
        int end;
        bool autosaves;
    };
    const std::vector<Case> cases = {
        {"saved", true, true, 1000, false},
        {"unsaved and empty", false, false, 0, false},
        {"unsaved with a group", false, true, 0, true},
        {"unsaved with only an end mark", false, false, 5000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove_all(appData / "autosave", ec);
        App app(appData);
        if (c.addGroup)
            app.s.edit([&] { app.s.addGroup("A", 1); });
        endMark = c.end;
        // Set after the edit and the end mark, so that the table's value is the one the quit sees,
        // whatever the edit did to the flag.
        projectSaved = c.saved;
        app.manager->autosaveOnQuit();
        // Nothing waits for the save thread in between: the autosave must be complete on disk when
        // autosaveOnQuit returns, because the application is about to end.
        const auto files = ProjectTree::listAutosaves(appData / "autosave");
        EXPECT_EQ(files.size(), c.autosaves ? 1u : 0u);
        if (c.autosaves && !files.empty()) {
            std::string test;
            EXPECT_EQ(lwtest::runCommand("unzip -tq '" + files[0].string() + "'", &test), 0) << test;
            EXPECT_EQ(lastAutosaveTime, app.s.clock);
        }
    }
}

TEST_F(ProjectManagerTest, TheSavedCallbackRunsAfterEachAutosave) {
    App app(appData);
    int runs = 0;
    app.manager->setSavedCallback([&] { ++runs; });
    app.s.edit([&] { app.s.addGroup("A", 1); });
    // Asked of the tree directly and not through the manager, so the callback has to be reached
    // from the tree's own completion. finishSaves comes before the count, since the write ends on
    // another thread.
    app.s.tree->autosave();
    ASSERT_TRUE(app.s.finishSaves());
    EXPECT_EQ(runs, 1);
}

TEST_F(ProjectManagerTest, ASaveWritesTheSettingsAsTheyWereWhenItWasAsked) {
    App app(appData);
    app.s.edit([&] { app.s.addGroup("A", 40); });
    trackViewMode = 2;
    currentLibraryTab = 1;
    app.s.preview->previewPoiRpm = 77.0f;
    app.s.preview->previewFlipClub = true;
    const fs::path target = outside / "settings.gmp";
    // The values have to be copied during this call. All four are changed before finishSaves, so a
    // save thread that read the live variables could write 0, 0, 150.0 and False instead of the
    // expected 2, 1, 77.0 and True.
    app.manager->saveTo(target);
    // The user goes on while the save thread writes.
    trackViewMode = 0;
    currentLibraryTab = 0;
    app.s.preview->previewPoiRpm = 150.0f;
    app.s.preview->previewFlipClub = false;
    ASSERT_TRUE(app.s.finishSaves());
    const std::string read = python("import json, zipfile\n"
                                    "s = json.loads(zipfile.ZipFile(\"" + target.string() +
                                    "\").read(\"project.gm3\"))[\"solution\"]\n"
                                    "print(s[\"trackView\"], s[\"libraryId\"], s[\"previewPoiRpm\"], "
                                    "s[\"previewFlipClub\"])");
    EXPECT_EQ(read, "2 1 77.0 True\n");
    trackViewMode = 0;
}

namespace {

// The application's quit, frame by frame: whether saves ran before the frame, the tree's update,
// then the quit's step; until the step is no longer writing.
ProjectManager::QuitStep quitFrames(const std::shared_ptr<ProjectManager>& manager, Session& s) {
    // The limit keeps a hanging write from blocking the test run: 20000 frames with 5 ms of sleep
    // each are at least 100 seconds.
    for (int frame = 0; frame < 20000; ++frame) {
        // Read before the update on purpose. A save that ends between the update and a later
        // reading would be reported as done although its completion had not been handled; taken
        // here, true means that the update below has already seen the result.
        const bool savesDone = !s.tree->isSaving();
        s.tree->update();
        const ProjectManager::QuitStep step = manager->advanceQuit(savesDone);
        if (step.state != ProjectManager::QuitStep::writing)
            return step;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Reached only when the frames run out. The default step returned after it merely satisfies
    // the signature; the failure is already recorded.
    ADD_FAILURE() << "the quit never ended its write";
    return {};
}

} // namespace

// An autosave of the show shown now, finished or still under way when the user quits, is the
// quit's autosave: the same show is not written a second time (with a long music file each
// write takes a while). A show changed since is written once more.
TEST_F(ProjectManagerTest, QuitDoesNotWriteTheShowItsLastAutosaveHolds) {
    const fs::path folder = appData / "autosave";
    App app(appData);
    app.s.edit([&] { app.s.addGroup("A", 1); });
    ASSERT_FALSE(projectSaved);
    app.s.tree->autosave(); // the autosave rule's, still writing
    // The autosave is still on its way when the quit begins, so the quit has to wait for it and
    // then accept it as its own. One file in the folder shows that no second write was started.
    EXPECT_EQ(quitFrames(app.manager, app.s).state, ProjectManager::QuitStep::ready);
    EXPECT_EQ(ProjectTree::listAutosaves(folder).size(), 1u);
    // The clean-up's autosave after a quit that was not asked through the window.
    app.manager->autosaveOnQuit();
    EXPECT_EQ(ProjectTree::listAutosaves(folder).size(), 1u);

    // Made older, so that a new autosave within the same second is a file of its own.
    const auto first = ProjectTree::listAutosaves(folder);
    ASSERT_EQ(first.size(), 1u);
    fs::rename(first[0], folder / "Autosave-2000.01.01-00.00-00-newProject.gmp");
    // The clock moves on and the show gains a second group, so the earlier autosave no longer
    // holds what is shown. The next quit must write exactly one more file, whose document has 2
    // groups, and the quit after that none.
    app.s.clock += 1.0;
    app.s.edit([&] { app.s.addGroup("B", 1); });
    EXPECT_EQ(quitFrames(app.manager, app.s).state, ProjectManager::QuitStep::ready);
    const auto files = ProjectTree::listAutosaves(folder);
    ASSERT_EQ(files.size(), 2u);
    const std::string groups = python("import json, zipfile\n"
                                      "print(len(json.loads(zipfile.ZipFile(\"" + files[1].string() +
                                      "\").read(\"project.gm3\"))[\"trackGroups\"]))");
    EXPECT_EQ(groups, "2\n");
    EXPECT_EQ(quitFrames(app.manager, app.s).state, ProjectManager::QuitStep::ready);
    EXPECT_EQ(ProjectTree::listAutosaves(folder).size(), 2u);
}

// An autosave that cannot be written stops the quit with the reason; the next quit tries again.
TEST_F(ProjectManagerTest, AQuitWhoseAutosaveFailsSaysWhyAndTriesAgainNextTime) {
    App app(appData);
    app.s.edit([&] { app.s.addGroup("A", 1); });
    // A file where the autosave folder belongs.
    lwtest::writeFile(appData / "autosave", "in the way");
    // The second attempt checks that a failure is not remembered as a finished autosave: the quit
    // has to try the write again and report an error again, until the obstacle is removed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ProjectManager::QuitStep step = quitFrames(app.manager, app.s);
        EXPECT_EQ(step.state, ProjectManager::QuitStep::failed);
        EXPECT_FALSE(step.error.empty());
    }
    fs::remove(appData / "autosave");
    EXPECT_EQ(quitFrames(app.manager, app.s).state, ProjectManager::QuitStep::ready);
    EXPECT_EQ(ProjectTree::listAutosaves(appData / "autosave").size(), 1u);
}

// Pictures the open could not unpack are in the store as placeholders only; every kind of save
// copies their entries from the archive that still holds them, byte for byte, damage and all.
TEST_F(ProjectManagerTest, PicturesLeftOutAtOpeningAreSavedAsTheirOriginalEntries) {
    const fs::path show = writeLeftOutShow("show.gmp", "Poi", {"sun.png", "moon.png"}, 10);
    const fs::path pristine = outside / "pristine.gmp";
    // The saves below write over show itself, so the original entries are read from a copy that no
    // command touches.
    fs::copy_file(show, pristine);
    const std::vector<std::string> pictures{"images/sun.png", "images/moon.png"};
    std::vector<std::string> originals;
    for (const std::string& entry : pictures) {
        originals.push_back(storedEntry(pristine, entry));
        // An entry that is not there reads as "missing\n". Without this check two missing entries
        // would compare as equal at the end and the test would pass on nothing.
        ASSERT_NE(originals.back(), "missing\n");
    }

    App app(appData);
    app.manager->openProject(show);
    ASSERT_TRUE(app.finishLoad());
    EXPECT_TRUE(hasStatus("Picture could not be read: sun.png"));
    EXPECT_TRUE(hasStatus("Picture could not be read: moon.png"));
    const TrackRef lane = app.s.list->getGroups(true)[0]->getTrack(0);
    // The edit is what makes the project unsaved, so that the quit has something to autosave. It
    // moves the second picture's element from 1000 to 1500, which also tells this save from the
    // file as it was opened.
    app.s.edit([&] { lane->getElements()[1]->setTimes(1500, 2000); });
    ASSERT_FALSE(projectSaved);

    // The quit's autosave, then Save over the very file the pictures are read from.
    // A slow machine may have made a periodic autosave before it; the quit's is the newest.
    app.manager->autosaveOnQuit();
    const std::vector<fs::path> autosaves = ProjectTree::listAutosaves(appData / "autosave");
    ASSERT_FALSE(autosaves.empty());
    app.manager->saveProject();
    ASSERT_TRUE(app.s.finishSaves());
    EXPECT_TRUE(projectSaved);
    EXPECT_EQ(savedImageElements(show), "Poi: sun.png@0\nPoi: moon.png@1500\n");
    // The file is deleted further down to force the next save to read from the copy. Its bytes are
    // kept so that it can be written back and compared with the other archives.
    const std::string showNow = lwtest::readFile(show);
    // Save As, then the first file goes: the copy holds the pictures now, and its next Save reads
    // them from itself.
    fileDialogs->queueAnswer(outside / "copy.gmp");
    app.manager->saveProjectAs();
    ASSERT_TRUE(app.s.finishSaves());
    fs::remove(show);
    app.s.edit([&] { lane->getElements()[1]->setTimes(2500, 3000); });
    // This save replaces the very archive it takes the pictures from, with no other source left,
    // since show.gmp is gone.
    app.manager->saveProject();
    ASSERT_TRUE(app.s.finishSaves());
    EXPECT_TRUE(projectSaved);
    EXPECT_EQ(savedImageElements(outside / "copy.gmp"), "Poi: sun.png@0\nPoi: moon.png@2500\n");
    EXPECT_TRUE(app.s.dialogs->confirmations.empty()) << "nothing is lost, nothing to ask";

    lwtest::writeFile(show, showNow);
    // The three archives come from three kinds of save: the quit's autosave, the save in place and
    // the copy made by Save As and saved again. Each must hold the same raw entries as the
    // untouched file.
    for (const fs::path& saved : {autosaves.back(), show, outside / "copy.gmp"}) {
        SCOPED_TRACE(saved.filename().string());
        for (size_t i = 0; i < pictures.size(); ++i)
            EXPECT_EQ(storedEntry(saved, pictures[i]), originals[i]) << pictures[i];
        EXPECT_FALSE(unpacksWhole(saved)) << "the damage is the picture's own, kept as it was";
    }
    // Opened again, the copy leaves out the same pictures for the same reason.
    platform::LogCaptureSink::Scope capture;
    app.manager->openProject(outside / "copy.gmp");
    ASSERT_TRUE(app.finishLoad());
    EXPECT_TRUE(capture->contains("Picture left out of copy.gmp: the entry images/sun.png is damaged"));
    EXPECT_TRUE(capture->contains("Picture left out of copy.gmp: the entry images/moon.png is damaged"));
}

// When no archive holds a left-out picture's original any more, the store's placeholder is all
// there is: the user decides before a save puts it in the picture's place.
TEST_F(ProjectManagerTest, APictureWhoseOriginalIsGoneIsSavedAsItsPlaceholderOnlyWhenTheUserSaysSo) {
    const fs::path show = writeLeftOutShow("show.gmp", "Poi", {"sun.png"}, 10);
    App app(appData);
    app.manager->openProject(show);
    ASSERT_TRUE(app.finishLoad());
    const TrackRef lane = app.s.list->getGroups(true)[0]->getTrack(0);
    app.s.edit([&] { lane->getElements()[0]->setTimes(100, 600); });
    // Removed after the load and the edit: the session still shows the placeholder, but its
    // original bytes can no longer be fetched from anywhere.
    fs::remove(show);

    // The writer itself never puts the placeholder in silently.
    clearStatusMessages();
    // This goes past the manager, which is the one that asks. Without the user's consent the tree
    // must refuse, name the picture and its archive, and leave no file behind.
    app.s.tree->saveProject(outside / "direct.gmp");
    ASSERT_TRUE(app.s.finishSaves());
    EXPECT_FALSE(fs::exists(outside / "direct.gmp"));
    EXPECT_TRUE(hasStatus("File not saved: direct.gmp (the original of the picture images/sun.png can no longer be "
                          "read from " + show.string() + ")"))
        << ::testing::PrintToString(statusTexts());

    // The autosave replaces no file of the user's: it keeps the show, placeholder and all.
    // A slow machine may have made a periodic autosave before this one: every one is whole.
    app.manager->autosaveOnQuit();
    const std::vector<fs::path> autosaves = ProjectTree::listAutosaves(appData / "autosave");
    ASSERT_FALSE(autosaves.empty());
    // A placeholder is a sound picture, so these archives pass the test, unlike those that carry
    // the damaged original entries.
    for (const fs::path& autosave : autosaves)
        EXPECT_TRUE(unpacksWhole(autosave)) << autosave;
    EXPECT_TRUE(app.s.dialogs->confirmations.empty());

    // Save As asks; until the answer nothing is written.
    clearStatusMessages();
    fileDialogs->queueAnswer(outside / "copy.gmp");
    app.manager->saveProjectAs();
    ASSERT_EQ(app.s.dialogs->confirmations.size(), 1u);
    EXPECT_EQ(app.s.dialogs->confirmations[0],
              (std::pair<std::string, std::string>{
                  "The original of the picture sun.png\ncan no longer be read.\n\nSave its placeholder in its place?",
                  "Save"}));
    // This waits for any save that might have been started by mistake, so the missing file is a
    // real result and not just a matter of timing.
    ASSERT_TRUE(app.s.finishSaves());
    EXPECT_FALSE(fs::exists(outside / "copy.gmp"));
    EXPECT_FALSE(hasStatus("Saving..."));
    EXPECT_FALSE(projectSaved);

    // "Save" writes the placeholder, and later saves ask no more.
    app.s.dialogs->confirmAction();
    ASSERT_TRUE(app.s.finishSaves());
    EXPECT_TRUE(hasStatus("Saved copy.gmp"));
    EXPECT_TRUE(projectSaved);
    EXPECT_TRUE(unpacksWhole(outside / "copy.gmp"));
    EXPECT_EQ(savedImageElements(outside / "copy.gmp"), "Poi: sun.png@100\n");
    // The entry must equal the placeholder in the temporary folder byte for byte, so it is not the
    // damaged original or a newly encoded picture.
    EXPECT_EQ(python("import zipfile\nprint(zipfile.ZipFile(\"" + (outside / "copy.gmp").string() +
                     "\").read(\"images/sun.png\") == open(\"" + (tempDir / "images" / "sun.png").string() +
                     "\", \"rb\").read())"),
              "True\n");
    app.s.edit([&] { lane->getElements()[0]->setTimes(200, 700); });
    app.manager->saveProject();
    ASSERT_TRUE(app.s.finishSaves());
    // The count is still 1 from the first question: after the consent the placeholder counts as
    // the picture, and saving in place does not ask again.
    EXPECT_EQ(app.s.dialogs->confirmations.size(), 1u);
    EXPECT_EQ(savedImageElements(outside / "copy.gmp"), "Poi: sun.png@200\n");
}

// Every placeholder looks alike; a left-out picture of the open show and one of an imported show
// are two pictures, unless their original bytes are the same.
TEST_F(ProjectManagerTest, LeftOutPicturesOfOneNameStayTwoPicturesThroughAnImportAndASave) {
    // Same picture name, different red: 10 here and 200 in the other show. The two stored entries
    // must differ, which is asserted first because the rest of the test rests on it.
    const fs::path show = writeLeftOutShow("show.gmp", "Mine", {"sun.png"}, 10);
    const fs::path other = writeLeftOutShow("other.gmp", "Theirs", {"sun.png"}, 200);
    const std::string mineStored = storedEntry(show, "images/sun.png");
    const std::string theirsStored = storedEntry(other, "images/sun.png");
    ASSERT_NE(mineStored, theirsStored);

    App app(appData);
    app.manager->openProject(show);
    ASSERT_TRUE(app.finishLoad());
    // Saved once before the import, as the user may well have.
    fileDialogs->queueAnswer(outside / "merged.gmp");
    // From here on the current archive is merged.gmp, so the next save finds one original in the
    // file it replaces and the other in the imported archive.
    app.manager->saveProjectAs();
    ASSERT_TRUE(app.s.finishSaves());
    app.manager->importProject(other);
    ASSERT_TRUE(app.finishLoad());
    ASSERT_EQ(app.s.dialogs->importRequests.size(), 1u);
    app.s.dialogs->confirm(std::vector<bool>(app.s.dialogs->importRequests[0].rows.size(), true));
    ASSERT_TRUE(app.finishLoad());
    // A reference to the list's own groups and not a copy: the size of 3 after the second import
    // is read through the same name.
    const auto& groups = app.s.list->getGroups(true);
    ASSERT_EQ(groups.size(), 2u);
    // The cast is valid because writeLeftOutShow puts nothing but image elements into its track;
    // at(0) throws if an import brought an empty track.
    const auto imageOf = [](const TrackGroupRef& group) {
        return static_cast<const ImgElement&>(*group->getTrack(0)->getElements().at(0)).getImageId();
    };
    EXPECT_NE(imageOf(groups[0]), imageOf(groups[1]));

    app.manager->saveProject();
    ASSERT_TRUE(app.s.finishSaves());
    const fs::path merged = outside / "merged.gmp";
    // The imported picture takes a free name, sun - 01.png, while the one already in the show
    // keeps sun.png. The raw entries below confirm that each name still leads to its own original.
    EXPECT_EQ(savedImageElements(merged), "Mine: sun.png@0\nTheirs: sun - 01.png@0\n");
    EXPECT_EQ(storedEntry(merged, "images/sun.png"), mineStored);
    EXPECT_EQ(storedEntry(merged, "images/sun - 01.png"), theirsStored);

    // The same show imported again brings the very same bytes: one picture.
    app.manager->importProject(other);
    ASSERT_TRUE(app.finishLoad());
    ASSERT_EQ(app.s.dialogs->importRequests.size(), 2u);
    app.s.dialogs->confirm(std::vector<bool>(app.s.dialogs->importRequests[1].rows.size(), true));
    ASSERT_TRUE(app.finishLoad());
    ASSERT_EQ(groups.size(), 3u);
    // A third group but no third picture: its element uses the id given at the first import,
    // because the original bytes are the same.
    EXPECT_EQ(imageOf(groups[2]), imageOf(groups[1]));
}
