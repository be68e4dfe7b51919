#pragma once
// One run of the real binary under Xvfb, watched through its window with xdotool: shared by the
// whole-application tests.
#include "Transcript.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace apptest {

using Clock = std::chrono::steady_clock;

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// How often part occurs in text, without overlaps.
inline size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The lines a simulator received, from its transcript.
inline std::vector<std::string> received(const std::filesystem::path& transcript) {
    const std::string bytes = lwsim::Transcript::bytesOf(transcript.string(), '<');
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t end; (end = bytes.find('\n', from)) != std::string::npos; from = end + 1)
        out.push_back(bytes.substr(from, end - from));
    return out;
}

// The middle of the first lane in the default window, clear of its header.
constexpr float laneY = 669.0f;

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
    bool operator==(const Geometry& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Geometry& g) {
    return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

inline std::pair<int, int> displaySize() {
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
    static bool waitFor(const std::function<bool()>& check,
                        std::chrono::seconds timeout = std::chrono::seconds(lwtest::hangSeconds)) {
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
    int wait(std::chrono::seconds timeout = std::chrono::seconds(lwtest::hangSeconds)) {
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

// Waits for the splash, then for the final window, which takes its border and size some frames
// before the running stage, and then for the running stage, whose first update names the
// project in the title ("Lumaweave 4.0dav14 Linux - newProject.gmp"): input that comes earlier
// is dropped or half taken. Returns the window id.
inline std::string waitUntilRunning(AppRun& run, Geometry* splash, Geometry* final, const Geometry& expected) {
    std::string window;
    AppRun::waitFor([&] { return !(window = run.findWindow()).empty(); });
    if (window.empty()) return window;
    *splash = run.geometry(window);
    AppRun::waitFor([&] { return (*final = run.geometry(window)) == expected; });
    AppRun::waitFor([&] { return run.title(window).find(" - ") != std::string::npos; });
    return window;
}

inline Geometry finalGeometry() {
    const auto [displayW, displayH] = displaySize();
    const int w = std::min(1280, displayW - 100), h = std::min(800, displayH - 100);
    return Geometry{(displayW - w) / 2, (displayH - h) / 2, w, h};
}

// The tests drive the X pointer, which every window of a display shares: each gets an X server
// of its own, so that other programs' tests on the same display neither see these clicks nor have
// the pointer moved under them. DISPLAY names it for the application and xdotool while it lives.
class PrivateDisplay {
public:
    PrivateDisplay() {
        if (const char* d = std::getenv("DISPLAY")) previous = d;
        const std::string name = lwtest::startPrivateXvfb("1920x1080x24", &pid);
        if (name.empty()) return;
        setenv("DISPLAY", name.c_str(), 1);
        started = true;
    }
    ~PrivateDisplay() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (previous.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", previous.c_str(), 1);
    }

    bool started = false;

private:
    pid_t pid = -1;
    std::string previous;
};


bool closeWindow(unsigned long window);
// Drops the files onto the window the way a file manager's drag does, the pointer at (rootX,
// rootY) of the screen; true once the window said it took them.
bool dropFiles(unsigned long window, const std::vector<std::string>& paths, int rootX, int rootY);
// The colour of one pixel of the screen; false without a display.
bool screenPixel(int x, int y, unsigned char rgb[3]);
// The colours of an area of the screen, row by row, three bytes a pixel; false without a display.
bool screenArea(int x, int y, int width, int height, std::vector<unsigned char>& rgb);

// A new one-lane prop in the window at g: Ctrl+T opens the tool bar's new-track menu, "ZO Device"
// opens its submenu on hover and "Standard track" is clicked. Each row is hovered until it shows
// its highlight, since a slow frame can take a quick pass over "ZO Device" as no hover at all, and
// the click is done once the menu has closed on the screen. False when a row never showed.
inline bool addStandardZoProp(const Geometry& g) {
    auto at = [&](int x, int y) { return std::to_string(g.x + x) + " " + std::to_string(g.y + y); };
    auto xdo = [](const std::string& c) { return lwtest::runCommand("xdotool " + c + " 2>&1") == 0; };
    // Most of a strip around x,y (window) in the highlight blue.
    auto highlighted = [&](int x, int y) {
        std::vector<unsigned char> rgb;
        if (!screenArea(g.x + x - 20, g.y + y - 3, 41, 7, rgb)) return false;
        size_t blue = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            blue += rgb[i] < 40 && rgb[i + 1] > 100 && rgb[i + 1] < 150 && rgb[i + 2] > 170 ? 1 : 0;
        return blue * 3 * 6 > rgb.size();
    };
    // Points at x,y until the row through rowX,y shows its highlight. A move taken before the
    // frame that opened the menu hovers nothing: the pointer is nudged by a pixel meanwhile.
    auto hover = [&](int x, int y, int rowX) {
        int nudge = 0;
        return AppRun::waitFor([&] {
            xdo("mousemove " + at(x + nudge, y));
            nudge = 1 - nudge;
            return AppRun::waitFor([&] { return highlighted(rowX, y); }, std::chrono::seconds(2));
        });
    };
    if (!xdo("mousemove --sync " + at(700, 600) + " key --clearmodifiers ctrl+t")) return false;
    if (!hover(297, 481, 297)) return false;
    // Along the row, so that the pointer never crosses the rows below; "Standard track" is the
    // row of the submenu beside it.
    if (!xdo("mousemove " + at(340, 481)) || !hover(380, 482, 480)) return false;
    return xdo("click 1") && AppRun::waitFor([&] { return !highlighted(480, 482); });
}

// Puts a stand-in zenity in dir, first on PATH; body is its shell script after the first line.
// Returns the PATH it replaced.
inline std::string installZenity(const std::filesystem::path& dir, const std::string& body) {
    std::filesystem::create_directories(dir);
    const std::filesystem::path zenity = dir / "zenity";
    lwtest::writeFile(zenity, "#!/bin/sh\n" + body);
    std::filesystem::permissions(zenity, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    std::string oldPath = path ? path : "";
    setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
    return oldPath;
}

// A zenity body that answers each dialog with the next line of dir/answers (none left: the
// dialog is cancelled) and notes what each dialog was asked in dir/asked.
inline std::string answeringZenity(const std::filesystem::path& dir) {
    const std::string answers = (dir / "answers").string();
    lwtest::writeFile(dir / "answers", "");
    return "echo \"$@\" >> \"" + (dir / "asked").string() + "\"\n"
           "answer=$(head -n 1 \"" + answers + "\")\n"
           "sed -i 1d \"" + answers + "\"\n"
           "[ -z \"$answer\" ] && exit 1\n"
           "printf '%s\\n' \"$answer\"\n";
}

// A test that drives the real binary on its own X server with xdotool, in a fresh home, with a
// stand-in zenity first on PATH that answers the application's file dialogs.
class DrivenAppTest : public ::testing::Test {
protected:
    // zenityBody: the stand-in's shell script after its first line.
    void installZenity(const std::string& zenityBody) { oldPath = apptest::installZenity(bin.path(), zenityBody); }
    void TearDown() override {
        if (!oldPath.empty()) setenv("PATH", oldPath.c_str(), 1);
    }
    std::filesystem::path archive() const { return bin.path() / "show.gmp"; }

    bool xdo(const std::string& command) { return lwtest::runCommand("xdotool " + command + " 2>&1") == 0; }
    // A point of the application window in screen coordinates, as xdotool takes them.
    std::string at(float x, float y) const {
        return std::to_string(geometry.x + int(x)) + " " + std::to_string(geometry.y + int(y));
    }

    PrivateDisplay display;
    lwtest::ScopedHome home;
    lwtest::TempDir bin;
    std::string oldPath;
    Geometry geometry;
};

} // namespace apptest
