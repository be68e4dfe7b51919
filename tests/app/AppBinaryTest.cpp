// The real binary under Xvfb: started with a fresh home, watched through its window with
// xdotool, ended by closing the window or by a signal, judged by its log and its settings file.
#include "support/TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace apptest {
bool closeWindow(unsigned long window);
}

namespace {

using Clock = std::chrono::steady_clock;

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
    bool operator==(const Geometry& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
    return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

std::pair<int, int> displaySize() {
    std::string text;
    lwtest::runCommand("xdotool getdisplaygeometry", &text);
    int w = 0, h = 0;
    std::istringstream(text) >> w >> h;
    return {w, h};
}

// One run of the application with its standard error kept in a file.
class AppRun {
public:
    explicit AppRun(const std::filesystem::path& errFile, const std::vector<std::string>& args = {}) {
        // The exit status must say how the run ended: two 56-byte blocks that the sanitizer
        // cannot trace to their origin would turn every clean end into 1. Leaks of our code are
        // checked in process by the other tests of this program.
        const char* asan = std::getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan ? asan : "") + ":detect_leaks=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> all{LW_APP_BINARY};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        started = posix_spawn(&pid, LW_APP_BINARY, &actions, nullptr, argv.data(), environ) == 0;
        if (asan)
            setenv("ASAN_OPTIONS", asan, 1);
        else
            unsetenv("ASAN_OPTIONS");
        posix_spawn_file_actions_destroy(&actions);
    }
    ~AppRun() {
        if (pid > 0 && status == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // Polls until the check holds or the time is over.
    static bool waitFor(const std::function<bool()>& check, std::chrono::seconds timeout = std::chrono::seconds(60)) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            if (check()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        return false;
    }

    std::string findWindow() {
        std::string out;
        if (lwtest::runCommand("xdotool search --all --pid " + std::to_string(pid) + " --name Lumaweave 2>/dev/null", &out) != 0)
            return {};
        return out.substr(0, out.find('\n'));
    }
    Geometry geometry(const std::string& window) {
        std::string text;
        lwtest::runCommand("xdotool getwindowgeometry --shell " + window + " 2>/dev/null", &text);
        Geometry g;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X") g.x = value;
            if (key == "Y") g.y = value;
            if (key == "WIDTH") g.width = value;
            if (key == "HEIGHT") g.height = value;
        }
        return g;
    }
    std::string title(const std::string& window) {
        std::string out;
        lwtest::runCommand("xdotool getwindowname " + window + " 2>/dev/null", &out);
        return out;
    }
    // The exit status, or -1 while still running after the timeout.
    int wait(std::chrono::seconds timeout = std::chrono::seconds(60)) {
        waitFor(
            [&] {
                int s = 0;
                if (waitpid(pid, &s, WNOHANG) != pid) return false;
                status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
                return true;
            },
            timeout);
        return status;
    }

    pid_t pid = 0;
    bool started = false;
    int status = -1;
};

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

// Waits for the splash and then for the final window, which takes its border and size five
// frames before the running stage; returns the window id.
std::string waitUntilRunning(AppRun& run, Geometry* splash, Geometry* final, const Geometry& expected) {
    std::string window;
    AppRun::waitFor([&] { return !(window = run.findWindow()).empty(); });
    if (window.empty()) return window;
    *splash = run.geometry(window);
    AppRun::waitFor([&] { return (*final = run.geometry(window)) == expected; });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return window;
}

Geometry finalGeometry() {
    const auto [displayW, displayH] = displaySize();
    const int w = std::min(1280, displayW - 100), h = std::min(800, displayH - 100);
    return Geometry{(displayW - w) / 2, (displayH - h) / 2, w, h};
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
    EXPECT_NE(run.title(window).find("Lumaweave 4.0dav14 Linux - newProject.gmp"), std::string::npos)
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
    // Without a display SDL would otherwise run an invisible window for ever.
    const int status = lwtest::runCommand(
        "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 " LW_APP_BINARY, &output);
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("No display to open a window on"), std::string::npos) << output;
}
