// The project commands in the real binary under Xvfb: projects written by our own writer,
// opened from the command line, saved with the keyboard, read back with python's zipfile;
// file dialogs answered by a stand-in zenity on PATH; a crash and the restart that offers the
// autosave.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include "../project/ProjectTreeTestSupport.h"
#include "AppRunSupport.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using apptest::contains;
using apptest::AppRun;

std::string run(const std::string& command) {
    std::string out;
    lwtest::runCommand(command + " 2>/dev/null", &out);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// The shared run of the binary, with the window found by its process and keys typed into it.
class KeyedAppRun : public apptest::AppRun {
public:
    KeyedAppRun(const fs::path& errFile, const std::vector<std::string>& args) : apptest::AppRun(errFile, args) {}

    std::string window() { return findWindow(); }
    std::string title() {
        const std::string w = window();
        return w.empty() ? std::string() : run("xdotool getwindowname " + w);
    }
    bool waitForTitle(const std::function<bool(const std::string&)>& check) {
        return AppRun::waitFor([&] { return check(title()); });
    }
    // Keys go to the focused window, through the X server as typed keys.
    void keys(const std::string& keys) {
        const std::string w = window();
        run("xdotool windowfocus --sync " + w);
        run("xdotool key --clearmodifiers " + keys);
    }
    void killHard() {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        status = 128 + SIGKILL;
    }
    void close() {
        kill(pid, SIGTERM);
        wait(std::chrono::seconds(lwtest::hangSeconds));
    }
};

class ProjectCommandsApp : public projtest::ProjectTreeTestBase {
protected:
    void SetUp() override {
        ProjectTreeTestBase::SetUp();
        fs::create_directories(bin.path());
        oldPath = apptest::installZenity(bin.path(), apptest::answeringZenity(bin.path()));
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        ProjectTreeTestBase::TearDown();
    }

    // A show of groups written by our own writer.
    fs::path writeShow(const std::string& name, int groups) {
        projtest::Session s(appData);
        for (int i = 0; i < groups; ++i)
            s.addGroup("G" + std::to_string(i), 2);
        gm::endMark = 6000;
        const fs::path target = outside / name;
        s.tree->saveProject(target);
        EXPECT_TRUE(s.finishSaves());
        gm::endMark = 0;
        return target;
    }
    void answer(const std::string& line) {
        std::string answers = lwtest::readFile(bin / "answers");
        lwtest::writeFile(bin / "answers", answers + line + "\n");
    }
    // "names|groups|music" of an archive, read by python's zipfile; empty when unreadable.
    std::string readBack(const fs::path& archive) {
        const fs::path script = bin / "read.py";
        lwtest::writeFile(script, "import json, sys, zipfile\n"
                                  "z = zipfile.ZipFile(sys.argv[1])\n"
                                  "assert z.testzip() is None\n"
                                  "d = json.loads(z.read('project.gm3'))\n"
                                  "print(','.join(sorted(z.namelist())) + '|' + str(len(d['trackGroups'])) + '|' + "
                                  "d.get('music', {}).get('filename', ''))\n");
        return run("python3 '" + script.string() + "' '" + archive.string() + "'");
    }
    static long modified(const fs::path& file) {
        struct stat st {};
        return stat(file.c_str(), &st) == 0 ? long(st.st_mtim.tv_sec) * 1000000000L + st.st_mtim.tv_nsec : -1;
    }

    lwtest::TempDir bin;
    std::string oldPath;
};

} // namespace

TEST_F(ProjectCommandsApp, AProjectFromTheCommandLineIsNamedInTheTitleAndCtrlSWritesItAgain) {
    const fs::path show = writeShow("show.gmp", 2);
    KeyedAppRun app(outside / "err.txt", {show.string()});
    ASSERT_TRUE(app.started);
    ASSERT_TRUE(app.waitForTitle([](const std::string& t) { return t == "Lumaweave 4.0dav14 Linux - show.gmp"; }))
        << app.title();
    EXPECT_EQ(readBack(show), "project.gm3|2|");
    const long before = modified(show);
    app.keys("ctrl+s");
    ASSERT_TRUE(AppRun::waitFor([&] { return modified(show) != before && !readBack(show).empty(); })) << readBack(show);
    EXPECT_EQ(readBack(show), "project.gm3|2|");
    EXPECT_EQ(app.title(), "Lumaweave 4.0dav14 Linux - show.gmp");
    EXPECT_EQ(lwtest::readFile(bin / "asked"), "") << "Save on an opened archive asks nothing";
    app.close();
}

TEST_F(ProjectCommandsApp, SaveAsWritesTheChosenNameAsAnArchive) {
    const fs::path show = writeShow("show.gmp", 3);
    KeyedAppRun app(outside / "err.txt", {show.string()});
    ASSERT_TRUE(app.started);
    ASSERT_TRUE(app.waitForTitle([](const std::string& t) { return contains(t, "- show.gmp"); })) << app.title();
    answer((outside / "copy.txt").string());
    app.keys("ctrl+shift+s");
    const fs::path copy = outside / "copy.gmp";
    ASSERT_TRUE(AppRun::waitFor([&] { return fs::exists(copy) && !readBack(copy).empty(); }));
    EXPECT_EQ(readBack(copy), "project.gm3|3|");
    EXPECT_TRUE(app.waitForTitle([](const std::string& t) { return contains(t, "- copy.gmp"); })) << app.title();
    EXPECT_FALSE(fs::exists(outside / "copy.txt"));
    EXPECT_TRUE(contains(lwtest::readFile(bin / "asked"), "--save")) << lwtest::readFile(bin / "asked");
    app.close();
}

// A picture the open could not unpack (its entry is damaged) is in the show as the placeholder
// only: Ctrl+S over the very file it came from, and Save As, write its entry as it was.
TEST_F(ProjectCommandsApp, SavesKeepAPictureTheOpenCouldNotUnpackByteForByte) {
    const fs::path made = outside / "made";
    projtest::writePicture(made / "sun.png", 8, 120);
    const fs::path show = outside / "show.gmp";
    projtest::writeArchiveWithEntries(
        show, made, R"({"formatVersion": 5, "music": {}, "images": [{"name": "sun.png", "id": 1}],
            "trackGroups": [{"name": "Poi", "deviceConfig": {"formatVersion": 3, "type": 136}, "tracks": [
                {"elements": [{"type": 1, "startTime": 0, "endTime": 2000, "id": 1, "scale": 1, "spacing": 0,
                               "lockSizing": false}]}]}],
            "markers": [], "filters": [], "solution": {"start": 0, "end": 3000, "repeat": false}})",
        {{"images/sun.png", lwtest::readFile(made / "sun.png"), true, true}});
    const std::string original = projtest::storedEntry(show, "images/sun.png");
    ASSERT_NE(original, "missing\n");
    KeyedAppRun app(outside / "err.txt", {show.string()});
    ASSERT_TRUE(app.started);
    ASSERT_TRUE(app.waitForTitle([](const std::string& t) { return contains(t, "- show.gmp"); })) << app.title();
    const long before = modified(show);
    app.keys("ctrl+s");
    // The archive replaces the file whole, so a new one is a complete one.
    ASSERT_TRUE(AppRun::waitFor([&] { return modified(show) != before; }));
    EXPECT_EQ(projtest::storedEntry(show, "images/sun.png"), original);
    answer((outside / "copy.gmp").string());
    app.keys("ctrl+shift+s");
    ASSERT_TRUE(AppRun::waitFor([&] { return fs::exists(outside / "copy.gmp"); }));
    EXPECT_EQ(projtest::storedEntry(outside / "copy.gmp", "images/sun.png"), original);
    app.close();
}

TEST_F(ProjectCommandsApp, AFailedOpenLeavesTheShowAndItsPath) {
    const fs::path show = writeShow("show.gmp", 2);
    lwtest::writeFile(outside / "damaged.gmp", std::string(500, 'x'));
    KeyedAppRun app(outside / "err.txt", {show.string()});
    ASSERT_TRUE(app.started);
    ASSERT_TRUE(app.waitForTitle([](const std::string& t) { return contains(t, "- show.gmp"); })) << app.title();
    answer((outside / "damaged.gmp").string());
    app.keys("ctrl+o");
    ASSERT_TRUE(AppRun::waitFor([&] { return contains(lwtest::readFile(bin / "asked"), "--file-selection"); }));
    // Still the same project: a save writes the same show to the same file, without a dialog.
    const long before = modified(show);
    app.keys("ctrl+s");
    ASSERT_TRUE(AppRun::waitFor([&] { return modified(show) != before; }));
    EXPECT_EQ(readBack(show), "project.gm3|2|");
    EXPECT_EQ(app.title(), "Lumaweave 4.0dav14 Linux - show.gmp");
    EXPECT_EQ(lwtest::readFile(outside / "damaged.gmp"), std::string(500, 'x'));
    app.close();
}

TEST_F(ProjectCommandsApp, AfterACrashTheNextStartOffersTheAutosaveAndRestoresIt) {
    const fs::path show = writeShow("show.gmp", 2);
    // The autosave an earlier part of the session left (the autosave rule writes it after two
    // minutes of changes).
    const fs::path autosaves = home.home() / ".local" / "share" / "Lumaweave3" / "autosave";
    fs::create_directories(autosaves);
    const fs::path autosave = autosaves / "Autosave-2026.01.02-10.00-00-show.gmp";
    fs::copy_file(writeShow("later.gmp", 4), autosave);
    {
        KeyedAppRun first(outside / "err1.txt", {show.string()});
        ASSERT_TRUE(first.started);
        ASSERT_TRUE(first.waitForTitle([](const std::string& t) { return contains(t, "- show.gmp"); }));
        first.killHard();
    }
    KeyedAppRun second(outside / "err2.txt", {});
    ASSERT_TRUE(second.started);
    ASSERT_TRUE(second.waitForTitle([](const std::string& t) { return contains(t, "- newProject.gmp"); }))
        << second.title();
    // The offer is a confirmation; Enter takes its "Restore".
    ASSERT_TRUE(AppRun::waitFor([&] {
        second.keys("Return");
        return contains(second.title(), autosave.filename().string());
    })) << second.title();
    EXPECT_TRUE(contains(second.title(), "(unsaved)"));
    // Save asks where to, offering the project's own name in the save folder.
    answer((outside / "restored.gmp").string());
    second.keys("ctrl+s");
    ASSERT_TRUE(AppRun::waitFor([&] { return fs::exists(outside / "restored.gmp") && !readBack(outside / "restored.gmp").empty(); }));
    EXPECT_EQ(readBack(outside / "restored.gmp"), "project.gm3|4|");
    EXPECT_TRUE(contains(lwtest::readFile(bin / "asked"), "show.gmp")) << lwtest::readFile(bin / "asked");
    second.close();
}
