// What the real binary says and keeps when things go wrong, under Xvfb and driven with xdotool:
// paths given on the command line that it does not open, a recent project whose file is gone,
// Ctrl+Q, the first edit of a new show, a failed open, a read-only or full data folder, a full
// disk, and a quit whose autosave takes a while.
// The status messages are read from the log lines on standard error, which keep their whole text.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../project/ProjectTreeTestSupport.h"
#include "AppRunSupport.h"
#include "ScreenWaits.h"
#include "platform/ImageIo.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using apptest::AppRun;
using apptest::contains;
using apptest::count;

std::string run(const std::string& command) {
    std::string out;
    lwtest::runCommand(command + " 2>/dev/null", &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

const char titleStart[] = "Lumaweave 4.0dav14 Linux - ";

class ShowSafetyApp : public projtest::ProjectTreeTestBase {
protected:
    void SetUp() override {
        ProjectTreeTestBase::SetUp();
        fs::create_directories(bin.path());
        oldPath = apptest::installZenity(bin.path(), apptest::answeringZenity(bin.path()));
    }
    void TearDown() override {
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
            umount2(it->c_str(), MNT_DETACH);
        chmod(dataDir().c_str(), 0755);
        setenv("PATH", oldPath.c_str(), 1);
        ProjectTreeTestBase::TearDown();
    }

    fs::path dataDir() const { return home.home() / ".local" / "share" / "Lumaweave3"; }
    fs::path errFile() const { return outside / "err.txt"; }
    std::string log() const { return lwtest::readFile(errFile()); }
    bool waitForLog(const std::string& part) {
        return AppRun::waitFor([&] { return contains(log(), part); });
    }

    // Starts the binary and waits for its final window; false when it never came.
    bool start(const std::vector<std::string>& args) {
        app = std::make_unique<AppRun>(errFile(), args);
        if (!app->started) return false;
        apptest::Geometry splash;
        window = apptest::waitUntilRunning(*app, &splash, &geometry, apptest::finalGeometry());
        return !window.empty();
    }
    std::string title() { return run("xdotool getwindowname " + window); }
    bool waitForTitle(const std::string& expected) {
        return AppRun::waitFor([&] { return title() == expected; });
    }
    bool xdo(const std::string& command) { return lwtest::runCommand("xdotool " + command + " 2>&1") == 0; }
    void keys(const std::string& keys) {
        run("xdotool windowfocus --sync " + window);
        run("xdotool key --clearmodifiers " + keys);
    }
    std::string at(float x, float y) const {
        return std::to_string(geometry.x + int(x)) + " " + std::to_string(geometry.y + int(y));
    }
    void addProp() { ASSERT_TRUE(apptest::addStandardZoProp(geometry)); }
    // Has ended by now; its status is kept for wait().
    bool exited() {
        int s = 0;
        if (waitpid(app->pid, &s, WNOHANG) != app->pid) return false;
        app->status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        return true;
    }
    // The pixels of the window's middle, where a question box opens.
    std::vector<unsigned char> middle() {
        return apptest::areaNow(geometry.x + geometry.width / 2 - 100, geometry.y + geometry.height / 2 - 30, 200, 60);
    }
    // Until the window's middle shows something other than before: the question box drawn.
    bool waitForQuestion(const std::vector<unsigned char>& before) {
        return apptest::waitForAreaChange(geometry.x + geometry.width / 2 - 100, geometry.y + geometry.height / 2 - 30,
                                          200, 60, before);
    }

    // A show of groups with two elements each, written by our own writer; with the picture
    // when one is given.
    fs::path writeShow(const fs::path& target, int groups, const fs::path& picture = {}) {
        projtest::Session s(appData);
        if (!picture.empty())
            s.list->getImages().loadImg(picture);
        for (int i = 0; i < groups; ++i)
            s.addGroup("G" + std::to_string(i), 2);
        gm::endMark = 6000;
        s.tree->saveProject(target);
        EXPECT_TRUE(s.finishSaves());
        gm::endMark = 0;
        return target;
    }
    void answer(const std::string& line) {
        lwtest::writeFile(bin / "answers", lwtest::readFile(bin / "answers") + line + "\n");
    }
    // "groups/elements" of an archive read by python's zipfile; empty when unreadable.
    std::string readBack(const fs::path& archive) {
        const fs::path script = bin / "read.py";
        lwtest::writeFile(script, "import json, sys, zipfile\n"
                                  "z = zipfile.ZipFile(sys.argv[1])\n"
                                  "assert z.testzip() is None\n"
                                  "d = json.loads(z.read('project.gm3'))\n"
                                  "n = 0\n"
                                  "for g in d['trackGroups']:\n"
                                  "    for l in g['tracks']:\n"
                                  "        n += len(l['elements'])\n"
                                  "print('%d/%d' % (len(d['trackGroups']), n))\n");
        return run("python3 '" + script.string() + "' '" + archive.string() + "'");
    }
    // Mounts as root may fail in a container without the right; the caller skips then.
    bool mount(const std::string& source, const fs::path& target, const std::string& type, unsigned long flags,
               const std::string& options = {}) {
        if (::mount(source.c_str(), target.c_str(), type.empty() ? nullptr : type.c_str(), flags,
                    options.empty() ? nullptr : options.c_str()) != 0)
            return false;
        mounts.push_back(target);
        return true;
    }

    // The program's temporary folder, from its start log.
    fs::path appTempDir() const {
        const std::string text = log();
        const std::string key = "tmpDir: ";
        const std::string continuation = "|       | ";
        const size_t at = text.find(key);
        if (at == std::string::npos) return {};
        const size_t from = text.find(continuation, at);
        if (from == std::string::npos) return {};
        const size_t start = from + continuation.size();
        return text.substr(start, text.find('\n', start) - start);
    }

    apptest::PrivateDisplay display;
    lwtest::TempDir bin;
    std::string oldPath;
    std::unique_ptr<AppRun> app;
    std::string window;
    apptest::Geometry geometry;
    std::vector<fs::path> mounts;
};

} // namespace

// Paths on the command line say what became of them, in the one form the drop and the command
// line share: a picture goes into the image library, a folder becomes it, a file that is no
// picture is skipped; a project's extension counts only as written, in small letters.
TEST_F(ShowSafetyApp, CommandLinePathsSayWhatBecameOfThem) {
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    fs::create_directories(outside / "x.gmp");
    platform::saveImage(platform::Surface8u(4, 3, false), outside / "b.png");
    lwtest::writeFile(outside / "c.png", "not a picture");
    writeShow(outside / "SHOW.GMP", 1);
    struct Case {
        const char* name;
        std::string arg;
        std::string logLine; // empty: the title says it
        std::string title;
    };
    const Case cases[] = {
        {"a picture goes into the image library", "b.png", "Status: 1 images imported", ""},
        {"a file named like a picture that is none", "c.png", "Status: 1 files were skipped", ""},
        // The empty folder becomes the library: the default library holds pictures.
        {"a folder named like a project", "x.gmp", "Number of files:  0, images: 0", ""},
        {"a project in capitals is no project", "SHOW.GMP", "Status: 1 files were skipped", ""},
        {"a project that is not there", "gone.gmp", "Status: Invalid file path.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(start({(outside / c.arg).string()})) << log();
        if (!c.logLine.empty()) {
            EXPECT_TRUE(waitForLog(c.logLine)) << log();
            EXPECT_EQ(count(log(), c.logLine), 1u);
        }
        if (!c.title.empty()) {
            EXPECT_TRUE(waitForTitle(c.title)) << title();
        }
        if (c.logLine.find("imported") == std::string::npos) { EXPECT_FALSE(contains(log(), "images imported")); }
        if (c.logLine.find("skipped") == std::string::npos) { EXPECT_FALSE(contains(log(), "files were skipped")); }
        kill(app->pid, SIGTERM);
        EXPECT_EQ(app->wait(std::chrono::seconds(lwtest::hangSeconds)), 0);
    }
}

// Open Recent on a project whose file has gone says so and keeps the row; Ctrl+Q then quits
// through the clean-up of the close button: the settings are written, the run counts as clean.
TEST_F(ShowSafetyApp, AGoneRecentProjectSaysSoAndCtrlQQuitsCleanly) {
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    const fs::path show = writeShow(outside / "show.gmp", 2);
    ASSERT_TRUE(start({show.string()})) << log();
    ASSERT_TRUE(waitForTitle(std::string(titleStart) + "show.gmp")) << title();
    fs::remove(show);
    // File, then "Open Recent" (the third row) and its only row, each hovered until it shows
    // its highlight.
    ASSERT_TRUE(xdo("mousemove --sync " + at(40, 15) + " click 1"));
    ASSERT_TRUE(apptest::hoverRow(geometry.x + 60, geometry.y + 90)) << "Open Recent";
    ASSERT_TRUE(xdo("mousemove " + at(170, 90) + " mousemove " + at(278, 90)));
    ASSERT_TRUE(apptest::hoverRow(geometry.x + 278, geometry.y + 90)) << "the recent show";
    ASSERT_TRUE(xdo("click 1"));
    EXPECT_TRUE(waitForLog("Status: Invalid file path.")) << log();
    EXPECT_EQ(title(), std::string(titleStart) + "show.gmp");

    keys("ctrl+q");
    EXPECT_EQ(app->wait(std::chrono::seconds(lwtest::hangSeconds)), 0) << "Ctrl+Q quits";
    EXPECT_TRUE(contains(log(), "The application was terminated correctly"));
    const std::string settings = lwtest::readFile(dataDir() / "setting.json");
    EXPECT_TRUE(contains(settings, "\"appCrashed\" : false")) << settings;
    EXPECT_TRUE(contains(settings, show.string())) << "the row stays in the list\n" << settings;
}

// The first edit of a new show makes it unsaved, so that quitting (Ctrl+Q) keeps it as an
// autosave that the next start can restore.
TEST_F(ShowSafetyApp, TheFirstEditOfANewShowIsUnsavedAndKeptAtQuit) {
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    ASSERT_TRUE(start({})) << log();
    ASSERT_TRUE(waitForTitle(std::string(titleStart) + "newProject.gmp")) << title();
    addProp();
    EXPECT_TRUE(waitForTitle(std::string(titleStart) + "newProject.gmp (unsaved)")) << title() << log();
    keys("ctrl+q");
    ASSERT_EQ(app->wait(std::chrono::seconds(lwtest::hangSeconds)), 0);
    std::vector<fs::path> autosaves;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dataDir() / "autosave", ec))
        autosaves.push_back(entry.path());
    ASSERT_EQ(autosaves.size(), 1u) << log();
    EXPECT_EQ(readBack(autosaves[0]), "1/0");
}

// An archive that fails while the loading thread reads it leaves the edited show as it was:
// its title with the unsaved mark, its undo steps (one Ctrl+Z gives the saved show back) and its
// file (Ctrl+S writes it there without asking).
TEST_F(ShowSafetyApp, AFailedOpenLeavesTheShowItsTitleAndItsUndoSteps) {
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    const fs::path show = writeShow(outside / "show.gmp", 2);
    const fs::path broken = outside / "broken.gmp";
    ASSERT_EQ(run("python3 -c 'import zipfile; z = zipfile.ZipFile(\"" + broken.string() +
                  "\", \"w\"); z.writestr(\"project.gm3\", \"{ \\\"trackGroups\\\": [ oops\"); z.close()' && echo ok"),
              "ok");
    ASSERT_TRUE(start({show.string()})) << log();
    ASSERT_TRUE(waitForTitle(std::string(titleStart) + "show.gmp")) << title();
    // Every element selected and deleted, the two keys in one command as a slow frame takes
    // them together.
    ASSERT_TRUE(xdo("mousemove --sync " + at(700, 600)));
    keys("--delay 0 ctrl+a Delete");
    ASSERT_TRUE(waitForTitle(std::string(titleStart) + "show.gmp (unsaved)")) << title() << "\n" << log();

    answer(broken.string());
    const std::vector<unsigned char> beforeQuestion = middle();
    keys("ctrl+o");
    // "Any unsaved changes will be lost. Open project?": Enter takes "Open" once it is drawn.
    ASSERT_TRUE(AppRun::waitFor([&] { return contains(lwtest::readFile(bin / "asked"), "--file-selection"); }));
    ASSERT_TRUE(waitForQuestion(beforeQuestion)) << "no question drawn";
    keys("Return");
    ASSERT_TRUE(waitForLog("Status: Failed to load project: ")) << log();
    EXPECT_EQ(title(), std::string(titleStart) + "show.gmp (unsaved)");

    keys("ctrl+z");
    EXPECT_TRUE(waitForTitle(std::string(titleStart) + "show.gmp")) << title();
    const std::string asked = lwtest::readFile(bin / "asked");
    keys("ctrl+s");
    ASSERT_TRUE(waitForLog("Status: Saved show.gmp")) << log();
    EXPECT_EQ(readBack(show), "2/4");
    EXPECT_EQ(lwtest::readFile(bin / "asked"), asked) << "Save asked nothing";
    keys("ctrl+q");
    EXPECT_EQ(app->wait(std::chrono::seconds(lwtest::hangSeconds)), 0);
}

// A data folder that cannot be written is named once at start; quitting with an unsaved show
// then asks first, and "Save As..." keeps the show in a file of the user's choice.
TEST_F(ShowSafetyApp, AReadOnlyDataFolderIsNamedAndQuittingAsksBeforeLosingTheShow) {
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    fs::create_directories(dataDir());
    if (geteuid() == 0) {
        // Root writes through permission bits: a read-only bind mount stops it.
        if (!mount(dataDir().string(), dataDir(), "", MS_BIND) ||
            !mount("", dataDir(), "", MS_BIND | MS_REMOUNT | MS_RDONLY))
            GTEST_SKIP() << "no read-only bind mount here";
    } else {
        chmod(dataDir().c_str(), 0555);
    }
    ASSERT_TRUE(start({})) << log();
    const std::string named = "Status: The data folder cannot be written (";
    ASSERT_TRUE(waitForLog(named)) << log();
    EXPECT_TRUE(contains(log(), "): settings, logs and autosaves will not be kept"));
    EXPECT_EQ(count(log(), named), 1u);

    addProp();
    ASSERT_TRUE(waitForTitle(std::string(titleStart) + "newProject.gmp (unsaved)")) << title();
    const std::vector<unsigned char> beforeQuestion = middle();
    ASSERT_TRUE(apptest::closeWindow(std::stoul(window)));
    // The close was taken and the question drawn; the program waits for its answer.
    EXPECT_TRUE(waitForLog("the autosave cannot be written")) << log();
    ASSERT_TRUE(waitForQuestion(beforeQuestion)) << "no question drawn";
    EXPECT_FALSE(exited()) << "the close waits for an answer";
    // Enter takes "Save As..."; the program ends once the show is in the chosen file.
    answer((outside / "kept.gmp").string());
    keys("Return");
    EXPECT_EQ(app->wait(std::chrono::seconds(lwtest::hangSeconds)), 0) << log();
    EXPECT_EQ(readBack(outside / "kept.gmp"), "1/0");
}

// A save onto a full file system names the cause; the file it would have replaced stays whole.
TEST_F(ShowSafetyApp, ASaveOntoAFullDiskNamesTheCause) {
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    const fs::path full = outside / "full";
    fs::create_directories(full);
    if (geteuid() != 0 || !mount("tmpfs", full, "tmpfs", 0, "size=256k"))
        GTEST_SKIP() << "no small file system can be mounted here";
    const fs::path show = writeShow(outside / "show.gmp", 3);
    const fs::path target = full / "show.gmp";
    lwtest::writeFile(target, "the old copy");
    // The rest of the space taken.
    run("dd if=/dev/zero of='" + (full / "filler").string() + "' bs=4096");
    ASSERT_TRUE(start({show.string()})) << log();
    ASSERT_TRUE(waitForTitle(std::string(titleStart) + "show.gmp")) << title();
    answer(target.string());
    keys("ctrl+shift+s");
    ASSERT_TRUE(waitForLog("Status: File not saved: show.gmp (")) << log();
    EXPECT_TRUE(contains(log(), "No space left on device)")) << log();
    EXPECT_EQ(lwtest::readFile(target), "the old copy");
    keys("ctrl+q");
    app->wait(std::chrono::seconds(lwtest::hangSeconds));
}

// A data folder with no room left: named at start when it is full then, as a read-only one is.
// However full it became, quitting with an unsaved show writes the autosave first, and when
// that fails for want of room it asks, so that "Save As..." keeps the show elsewhere.
TEST_F(ShowSafetyApp, AFullDataFolderIsNamedAndQuittingAsksWhenTheAutosaveFails) {
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    struct Case {
        const char* name;
        bool fullAtStart;
    };
    for (const Case c : {Case{"full at start", true}, Case{"full once running", false}}) {
        SCOPED_TRACE(c.name);
        fs::create_directories(dataDir());
        if (geteuid() != 0 || !mount("tmpfs", dataDir(), "tmpfs", 0, "size=4m"))
            GTEST_SKIP() << "no small file system can be mounted here";
        const std::string fill = "dd if=/dev/zero of='" + (dataDir() / "filler").string() + "' bs=4096";
        if (c.fullAtStart) run(fill);
        ASSERT_TRUE(start({})) << log();
        ASSERT_TRUE(waitForTitle(std::string(titleStart) + "newProject.gmp")) << title();
        const std::string named =
            "Status: The data folder cannot be written (No space left on device): settings, logs and autosaves "
            "will not be kept";
        EXPECT_EQ(contains(log(), named), c.fullAtStart) << log();
        if (!c.fullAtStart) run(fill);

        addProp();
        ASSERT_TRUE(waitForTitle(std::string(titleStart) + "newProject.gmp (unsaved)")) << title();
        keys("ctrl+q");
        ASSERT_TRUE(waitForLog("the autosave cannot be written: No space left on device")) << log();
        EXPECT_FALSE(exited()) << "the quit waits for an answer";
        // Enter takes "Save As..."; the program ends once the show is in the chosen file.
        const fs::path kept = outside / (std::string(c.fullAtStart ? "a" : "b") + "-kept.gmp");
        answer(kept.string());
        keys("Return");
        EXPECT_EQ(app->wait(std::chrono::seconds(lwtest::hangSeconds)), 0) << log();
        EXPECT_EQ(readBack(kept), "1/0");
        umount2(dataDir().c_str(), MNT_DETACH);
        mounts.pop_back();
    }
}

// A quit whose autosave takes a while keeps the window alive and says so in it, then ends once
// the autosave is on disk. A pipe in place of the show's picture makes the write last until the
// test hands the picture over.
TEST_F(ShowSafetyApp, ALongQuitAutosaveShowsItsProgressAndQuitsWhenWritten) {
    ASSERT_TRUE(display.started) << "cannot start Xvfb";
    const fs::path picture = outside / "pic.png";
    platform::saveImage(platform::Surface8u(40, 30, false), picture);
    const std::string bytes = lwtest::readFile(picture);
    const fs::path show = writeShow(outside / "show.gmp", 1, picture);
    ASSERT_TRUE(start({show.string()})) << log();
    ASSERT_TRUE(waitForTitle(std::string(titleStart) + "show.gmp")) << title();
    const fs::path extracted = appTempDir() / "images" / "pic.png";
    ASSERT_TRUE(fs::exists(extracted)) << extracted << "\n" << log();
    const fs::path pipe = outside / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    fs::rename(pipe, extracted);

    addProp();
    ASSERT_TRUE(waitForTitle(std::string(titleStart) + "show.gmp (unsaved)")) << title();
    keys("ctrl+q");
    ASSERT_TRUE(waitForLog("Shown: Saving the show before quitting...")) << log();
    EXPECT_FALSE(exited()) << "the window stays until the show is written";
    EXPECT_FALSE(contains(log(), "The application was terminated correctly"));

    // The autosave reads the picture from the pipe: handed over, the write ends and so does the
    // program.
    int fd = -1;
    ASSERT_TRUE(AppRun::waitFor([&] { return (fd = open(extracted.c_str(), O_WRONLY | O_NONBLOCK)) >= 0; }))
        << "the autosave never came to the picture";
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    EXPECT_EQ(app->wait(std::chrono::seconds(lwtest::hangSeconds)), 0) << log();
    std::vector<fs::path> autosaves;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dataDir() / "autosave", ec))
        autosaves.push_back(entry.path());
    ASSERT_EQ(autosaves.size(), 1u) << log();
    EXPECT_EQ(readBack(autosaves[0]), "2/2");
}
