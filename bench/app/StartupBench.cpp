// Start-up of the real binary beside a bare window (the least an OpenGL window of the same size
// costs), started in turns in one run, each with a fresh home: from exec to the window at its
// final size, and for the application to its running state (the title it sets in its first
// running frame), to that frame on the screen, and its own "Start time" line. The application's
// times are printed less the bare window's and the 1.5 s splash hold; the final window's has a
// goal of 100 ms. The shared libraries each has loaded when its first window shows are counted as
// well. Run under Xvfb. An optional argument names another build of the application to measure
// the same way.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glm/vec2.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "platform/Files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double splashHold = 1.5;
constexpr double goal = 0.100;
constexpr int runs = 10;

// Asks the X server directly, without a helper process per look: a poll costs a round trip,
// not a fork, so the times below are not those of the polling.
class XScreen {
public:
    XScreen() : mDisplay(XOpenDisplay(nullptr)) {
        // A window that goes away between two requests is not an error of the benchmark.
        XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
    }
    ~XScreen() {
        if (mDisplay) XCloseDisplay(mDisplay);
    }
    explicit operator bool() const { return mDisplay != nullptr; }
    glm::ivec2 size() const {
        return {DisplayWidth(mDisplay, DefaultScreen(mDisplay)), DisplayHeight(mDisplay, DefaultScreen(mDisplay))};
    }

    // The window of the process whose title holds the text, or 0.
    ::Window find(pid_t pid, const std::string& name) { return find(DefaultRootWindow(mDisplay), pid, name); }

    glm::ivec2 windowSize(::Window window) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(mDisplay, window, &attributes)) return {0, 0};
        return {attributes.width, attributes.height};
    }

    std::string title(::Window window) {
        const std::string utf8 = property(window, "_NET_WM_NAME");
        return utf8.empty() ? property(window, "WM_NAME") : utf8;
    }

    // Whether a row across the top, the middle or the bottom of the window shows more than
    // one colour: a blank frame shows one.
    bool showsContent(::Window window, glm::ivec2 size) {
        for (const int y : {12, size.y / 2, size.y - 12}) {
            XImage* row = XGetImage(mDisplay, window, 0, y, unsigned(size.x), 1, AllPlanes, ZPixmap);
            if (!row) continue;
            bool varies = false;
            const unsigned long first = XGetPixel(row, 0, 0);
            for (int x = 1; x < size.x && !varies; ++x) varies = XGetPixel(row, x, 0) != first;
            XDestroyImage(row);
            if (varies) return true;
        }
        return false;
    }

private:
    std::string property(::Window window, const char* name) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(mDisplay, window, XInternAtom(mDisplay, name, False), 0, 4096, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            data && format == 8)
            value.assign(reinterpret_cast<const char*>(data), count);
        if (data) XFree(data);
        return value;
    }

    pid_t pidOf(::Window window) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        pid_t pid = 0;
        if (XGetWindowProperty(mDisplay, window, XInternAtom(mDisplay, "_NET_WM_PID", False), 0, 1, False,
                               XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
            data && count == 1 && format == 32)
            pid = pid_t(*reinterpret_cast<unsigned long*>(data));
        if (data) XFree(data);
        return pid;
    }

    ::Window find(::Window parent, pid_t pid, const std::string& name) {
        ::Window root = 0, parentOut = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(mDisplay, parent, &root, &parentOut, &children, &count)) return 0;
        ::Window found = 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            if (pidOf(children[i]) == pid && title(children[i]).find(name) != std::string::npos)
                found = children[i];
            else
                found = find(children[i], pid, name);
        }
        if (children) XFree(children);
        return found;
    }

    ::Display* mDisplay;
};

// The shared objects mapped into the process.
size_t loadedLibraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> files;
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) files.insert(line.substr(slash));
    }
    return files.size();
}

struct Run {
    double toWindow = -1.0;    // exec to the window at its final size
    double toRunning = -1.0;   // the application only: exec to its running title
    double toFullFrame = -1.0; // the application only: exec to its first running frame on the screen
    double startTime = -1.0;   // the application only: its own "Start time" line
    size_t libraries = 0;      // shared objects mapped when its first window showed
};

// Starts the program with a fresh home and waits for its window to reach the wanted size and,
// for the application, for a title holding " - " (set by the first running frame) and then for
// that frame on the screen (after the blank frames of the resize).
Run startOnce(XScreen& screen, const std::vector<std::string>& command, const std::string& name, glm::ivec2 size,
              bool application) {
    Run result;
    const fs::path home = platform::makeTempDir("lwbench");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    const fs::path err = home / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const auto start = Clock::now();
    const bool spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    const auto seconds = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    ::Window window = 0;
    while (spawned && Clock::now() - start < std::chrono::seconds(60)) {
        if (!window) {
            window = screen.find(pid, name);
            // What was loaded before the first frame: the splash for the application.
            if (window) result.libraries = loadedLibraries(pid);
        }
        if (window) {
            if (result.toWindow < 0 && screen.windowSize(window) == size) result.toWindow = seconds();
            if (result.toWindow >= 0 && !application) break;
            if (result.toWindow >= 0 && result.toRunning < 0 && screen.title(window).find(" - ") != std::string::npos)
                result.toRunning = seconds();
            if (result.toRunning >= 0 && screen.showsContent(window, size)) {
                result.toFullFrame = seconds();
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (spawned) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    std::ifstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        const auto at = line.find("Start time: ");
        if (at != std::string::npos) result.startTime = std::atof(line.c_str() + at + 12);
    }
    fs::remove_all(home);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    XScreen screen;
    if (!screen) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const std::string app = argc > 1 ? argv[1] : LW_APP_BINARY;
    const glm::ivec2 display = screen.size();
    const glm::ivec2 size(std::min(1280, display.x - 100), std::min(800, display.y - 100));
    const std::vector<std::string> bare = {LW_BARE_WINDOW_BINARY, std::to_string(size.x), std::to_string(size.y)};
    std::vector<double> bareWindow, toWindow, toRunning, toFullFrame, startTimes, overWindow, overFullFrame;
    size_t bareLibraries = 0, appLibraries = 0;
    const std::string loadBefore = bench::loadAverage();
    for (int run = 0; run < runs; ++run) {
        // In turns, the first of a round alternating, so that the machine's load weighs on both.
        Run reference, subject;
        if (run % 2 == 0) {
            reference = startOnce(screen, bare, "Lumaweave bare window", size, false);
            subject = startOnce(screen, {app}, "Lumaweave", size, true);
        } else {
            subject = startOnce(screen, {app}, "Lumaweave", size, true);
            reference = startOnce(screen, bare, "Lumaweave bare window", size, false);
        }
        if (reference.toWindow < 0 || subject.toWindow < 0 || subject.toFullFrame < 0) {
            std::fprintf(stderr, "run %d: a window did not reach its final size or its first running frame\n", run);
            return 1;
        }
        bareWindow.push_back(reference.toWindow);
        toWindow.push_back(subject.toWindow);
        toRunning.push_back(subject.toRunning);
        toFullFrame.push_back(subject.toFullFrame);
        overWindow.push_back(subject.toWindow - reference.toWindow - splashHold);
        overFullFrame.push_back(subject.toFullFrame - reference.toWindow - splashHold);
        if (subject.startTime >= 0) startTimes.push_back(subject.startTime);
        bareLibraries = reference.libraries;
        std::printf("run %d: bare window %.3f s; application: final window %.3f s, running title %.3f s, first running "
                    "frame on the screen %.3f s\n",
                    run, reference.toWindow, subject.toWindow, subject.toRunning, subject.toFullFrame);
        appLibraries = subject.libraries;
    }
    std::printf("%s\nload average %s before, %s after; %d runs of each in turns\n", app.c_str(), loadBefore.c_str(),
                bench::loadAverage().c_str(), runs);
    std::printf("bare window (reference): median %.3f s, p95 %.3f s; %zu shared libraries at its window\n",
                bench::median(bareWindow), bench::percentile(bareWindow, 0.95), bareLibraries);
    std::printf("application, exec to final window: median %.3f s, p95 %.3f s; %zu shared libraries at the splash\n",
                bench::median(toWindow), bench::percentile(toWindow, 0.95), appLibraries);
    std::printf("application, exec to running title: median %.3f s, p95 %.3f s\n", bench::median(toRunning),
                bench::percentile(toRunning, 0.95));
    std::printf("application, exec to first running frame on the screen: median %.3f s, p95 %.3f s\n",
                bench::median(toFullFrame), bench::percentile(toFullFrame, 0.95));
    std::printf("final window after a bare window plus the %.1f s splash hold: median %.0f ms, p95 %.0f ms (goal %.0f ms)\n",
                splashHold, bench::median(overWindow) * 1000.0, bench::percentile(overWindow, 0.95) * 1000.0,
                goal * 1000.0);
    std::printf("first running frame on the screen after a bare window plus the hold: median %.0f ms, p95 %.0f ms\n",
                bench::median(overFullFrame) * 1000.0, bench::percentile(overFullFrame, 0.95) * 1000.0);
    if (!startTimes.empty())
        std::printf("construction (the log's Start time, inside the hold): median %.3f s, p95 %.3f s\n",
                    bench::median(startTimes), bench::percentile(startTimes, 0.95));
    return 0;
}
