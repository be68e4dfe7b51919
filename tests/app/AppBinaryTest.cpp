// The real binary under Xvfb: started with a fresh home, watched through its window with
// xdotool, ended by closing the window or by a signal, judged by its log and its settings file.
#include "AppRunSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

namespace apptest {
bool closeWindow(unsigned long window);
}

namespace {

using apptest::AppRun;
using apptest::displaySize;
using apptest::finalGeometry;
using apptest::Geometry;
using apptest::waitUntilRunning;

// The log's lines without their level and location columns (continuations kept as they are).
std::vector<std::string> logTexts(const std::string& log) {
    std::vector<std::string> texts;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("|info   | ", 0) != 0) continue;
        // "|info   | date.time function[line] text"
        size_t p = line.find(' ', 10);
        p = line.find("] ", p);
        if (p != std::string::npos) texts.push_back(line.substr(p + 2));
    }
    return texts;
}

Json::Value readJson(const std::filesystem::path& path) {
    Json::Value root;
    std::ifstream in(path);
    in >> root;
    return root;
}

} // namespace

TEST(AppBinary, StartsThroughTheStagesWritesTheStartLogAndQuitsWhenClosed) {
    lwtest::ScopedHome home;
    const auto [displayW, displayH] = displaySize();
    ASSERT_GT(displayW, 0);
    const auto errFile = home.home() / "stderr.txt";
    AppRun run(errFile);
    ASSERT_TRUE(run.started);

    Geometry splash, final;
    const std::string window = waitUntilRunning(run, &splash, &final, finalGeometry());
    ASSERT_FALSE(window.empty()) << "no window appeared";
    EXPECT_EQ(splash, (Geometry{(displayW - 700) / 2, (displayH - 400) / 2, 700, 400}));
    EXPECT_EQ(final, finalGeometry());
    // The running stage names the project in the title.
    EXPECT_TRUE(AppRun::waitFor(
        [&] { return run.title(window).find("Lumaweave 4.0dav14 Linux - newProject.gmp") != std::string::npos; }))
        << run.title(window);

    ASSERT_TRUE(apptest::closeWindow(std::stoul(window)));
    EXPECT_EQ(run.wait(), 0) << "the application did not end when its window was closed";

    // One log file, in the data folder's "logs".
    const auto logFolder = home.home() / ".local/share/Lumaweave3/logs";
    std::vector<std::filesystem::path> logs;
    if (std::filesystem::is_directory(logFolder))
        for (const auto& entry : std::filesystem::directory_iterator(logFolder))
            logs.push_back(entry.path());
    ASSERT_EQ(logs.size(), 1u);
    const std::string log = lwtest::readFile(logs.front());
    const std::vector<std::string> texts = logTexts(log);
    const std::vector<std::string> expected = {
        "Logging begin",
        "Starting the application Lumaweave 4.0dav14 Linux ",
        "Build timestamp: ",
        "tmpDir:  \n",
        "App Data Dir:  \n",
        "Seting windows size & position",
        "constructing DeviceList...",
        "constructing Waveform...",
        "constructing TrackList...",
        "constructing History...",
        "constructing UploadManager...",
        "constructing UpdatFwManager...",
        "constructing Settings...",
        "gui setup ",
        "Start time: ",
        "Delete temporary files...",
        "The application was terminated correctly",
    };
    // In this order, each line starting with its text; continuation lines are cut by the
    // reader, so only the part before the line break is compared.
    size_t next = 0;
    for (const std::string& text : texts) {
        if (next == expected.size()) break;
        std::string want = expected[next];
        if (want.back() == '\n') want.pop_back();
        if (text.rfind(want, 0) == 0) ++next;
    }
    EXPECT_EQ(next, expected.size()) << "missing from the start log in order: "
                                     << (next < expected.size() ? expected[next] : "") << "\n"
                                     << log;
    bool startTime = false;
    for (const std::string& text : texts)
        if (text.rfind("Start time: ", 0) == 0) {
            startTime = text.size() > 16 && text.compare(text.size() - 4, 4, " sek") == 0;
            const double seconds = std::atof(text.c_str() + 12);
            EXPECT_GT(seconds, 0.0) << text;
        }
    EXPECT_TRUE(startTime);

    const auto settingsFile = home.home() / ".local/share/Lumaweave3/setting.json";
    ASSERT_TRUE(std::filesystem::exists(settingsFile));
    const Json::Value settings = readJson(settingsFile);
    EXPECT_FALSE(settings["appCrashed"].asBool()) << "a clean quit clears the crash flag";
}

TEST(AppBinary, TerminateWhileRunningEndsCleanlyAndSavesTheSettings) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        lwtest::ScopedHome home;
        const auto errFile = home.home() / "stderr.txt";
        AppRun run(errFile);
        ASSERT_TRUE(run.started);
        Geometry splash, final;
        ASSERT_FALSE(waitUntilRunning(run, &splash, &final, finalGeometry()).empty());
        const auto settingsFile = home.home() / ".local/share/Lumaweave3/setting.json";
        // While running, the file says the run has not ended cleanly.
        ASSERT_TRUE(std::filesystem::exists(settingsFile));
        EXPECT_TRUE(readJson(settingsFile)["appCrashed"].asBool());

        kill(run.pid, signal);
        EXPECT_EQ(run.wait(), 0);
        EXPECT_FALSE(readJson(settingsFile)["appCrashed"].asBool());
    }
}

TEST(AppBinary, CommandLinePathsAreLoggedAfterTheStartTime) {
    lwtest::ScopedHome home;
    const auto errFile = home.home() / "stderr.txt";
    lwtest::writeFile(home.home() / "notes.txt", "x");
    AppRun run(errFile, {(home.home() / "notes.txt").string(), "missing.gmp"});
    ASSERT_TRUE(run.started);
    Geometry splash, final;
    ASSERT_FALSE(waitUntilRunning(run, &splash, &final, finalGeometry()).empty());
    kill(run.pid, SIGTERM);
    EXPECT_EQ(run.wait(), 0);

    const std::vector<std::string> texts = logTexts(lwtest::readFile(errFile));
    std::vector<std::string> order;
    for (const std::string& text : texts)
        if (text.rfind("Start time: ", 0) == 0 || text.rfind("Arg: ", 0) == 0) order.push_back(text.substr(0, 5));
    EXPECT_EQ(order, (std::vector<std::string>{"Start", "Arg: ", "Arg: "}));
}

TEST(AppBinary, WithoutADisplayEndsAtOnceWithAClearMessage) {
    lwtest::ScopedHome home;
    std::string output;
    // Without a display SDL would otherwise run an invisible window for ever. The bound only
    // ends such a hang: a busy machine can take many seconds to load the sanitized binary.
    const struct {
        const char* environment;
        const char* told;
    } cases[] = {
        {"-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "No display to open a window on: DISPLAY (X11) or WAYLAND_DISPLAY is not set."},
        // A display that is set but cannot be reached is named.
        {"-u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:4711", "No display to open a window on: cannot open the display DISPLAY=\":4711\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment);
        const int status =
            lwtest::runCommand(std::string("env ") + c.environment + " timeout 300 " LW_APP_BINARY, &output);
        EXPECT_EQ(status, 1) << output;
        EXPECT_NE(output.find(c.told), std::string::npos) << output;
    }
}

// FFmpeg and the hundred libraries it pulls in are opened when music is first read, not before
// the window opens: the loader is asked what it would load at start.
TEST(AppBinaryTest, StartsWithoutLoadingFfmpeg) {
    std::string loaded;
    if (FILE* p = popen((std::string("LD_TRACE_LOADED_OBJECTS=1 '") + LW_APP_BINARY + "'").c_str(), "r")) {
        char buffer[512];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0)
            loaded.append(buffer, n);
        EXPECT_EQ(pclose(p), 0);
    }
    ASSERT_NE(loaded.find("libSDL2"), std::string::npos) << loaded;
    for (const char* library : {"libavformat", "libavcodec", "libavutil", "libswresample"})
        EXPECT_EQ(loaded.find(library), std::string::npos) << library << " is loaded at start:\n" << loaded;
}
