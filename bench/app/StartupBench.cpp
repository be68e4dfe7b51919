// Start-up of the real binary beside a bare window (the least an OpenGL window of the same size
// costs), started in turns in one run, each with a fresh home: from exec to the window at its
// final size, and for the application to its running state (the title it sets in its first
// running frame) and its own "Start time" line. The figure that counts is the application's time
// less the bare window's and the 1.5 s splash hold, against a goal of 100 ms. The shared
// libraries each has loaded when its first window shows are counted as well. Run under Xvfb. An optional argument
// names another build of the application to measure the same way.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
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

std::string capture(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        std::array<char, 512> buffer{};
        size_t n = 0;
        while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0)
            out.append(buffer.data(), n);
        pclose(p);
    }
    return out;
}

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
    double toWindow = -1.0;  // exec to the window at its final size
    double toRunning = -1.0; // the application only: exec to its running title
    double startTime = -1.0; // the application only: its own "Start time" line
    size_t libraries = 0;    // shared objects mapped when its first window showed
};

// Starts the program with a fresh home and waits for its window to reach the wanted geometry
// and, when asked, a title holding " - " (set by the first running frame).
Run startOnce(const std::vector<std::string>& command, const std::string& name, const std::string& geometry,
              bool waitForRunning) {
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
    std::string id;
    while (spawned && Clock::now() - start < std::chrono::seconds(60)) {
        if (id.empty()) {
            id = capture("xdotool search --all --pid " + std::to_string(pid) + " --name '" + name + "' 2>/dev/null");
            id = id.substr(0, id.find('\n'));
            // What was loaded before the first frame: the splash for the application.
            if (!id.empty()) result.libraries = loadedLibraries(pid);
        }
        if (!id.empty()) {
            if (result.toWindow < 0 &&
                capture("xdotool getwindowgeometry --shell " + id + " 2>/dev/null").find(geometry) != std::string::npos) {
                result.toWindow = std::chrono::duration<double>(Clock::now() - start).count();
            }
            if (result.toWindow >= 0 && !waitForRunning) break;
            if (result.toWindow >= 0 &&
                capture("xdotool getwindowname " + id + " 2>/dev/null").find(" - ") != std::string::npos) {
                result.toRunning = std::chrono::duration<double>(Clock::now() - start).count();
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
    int displayW = 0, displayH = 0;
    std::istringstream(capture("xdotool getdisplaygeometry")) >> displayW >> displayH;
    if (displayW == 0) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const std::string app = argc > 1 ? argv[1] : LW_APP_BINARY;
    const int w = std::min(1280, displayW - 100), h = std::min(800, displayH - 100);
    const std::string want = "WIDTH=" + std::to_string(w) + "\nHEIGHT=" + std::to_string(h) + "\n";
    const std::vector<std::string> bare = {LW_BARE_WINDOW_BINARY, std::to_string(w), std::to_string(h)};
    std::vector<double> bareWindow, toWindow, toRunning, startTimes, overWindow, overRunning;
    size_t bareLibraries = 0, appLibraries = 0;
    const std::string loadBefore = bench::loadAverage();
    for (int run = 0; run < runs; ++run) {
        // In turns, the first of a round alternating, so that the machine's load weighs on both.
        Run reference, subject;
        if (run % 2 == 0) {
            reference = startOnce(bare, "Lumaweave bare window", want, false);
            subject = startOnce({app}, "Lumaweave", want, true);
        } else {
            subject = startOnce({app}, "Lumaweave", want, true);
            reference = startOnce(bare, "Lumaweave bare window", want, false);
        }
        if (reference.toWindow < 0 || subject.toWindow < 0 || subject.toRunning < 0) {
            std::fprintf(stderr, "run %d: a window did not reach its final size or running state\n", run);
            return 1;
        }
        bareWindow.push_back(reference.toWindow);
        toWindow.push_back(subject.toWindow);
        toRunning.push_back(subject.toRunning);
        overWindow.push_back(subject.toWindow - reference.toWindow - splashHold);
        overRunning.push_back(subject.toRunning - reference.toWindow - splashHold);
        if (subject.startTime >= 0) startTimes.push_back(subject.startTime);
        bareLibraries = reference.libraries;
        appLibraries = subject.libraries;
    }
    std::printf("%s\nload average %s before, %s after; %d runs of each in turns\n", app.c_str(), loadBefore.c_str(),
                bench::loadAverage().c_str(), runs);
    std::printf("bare window (reference): median %.3f s, p95 %.3f s; %zu shared libraries at its window\n",
                bench::median(bareWindow), bench::percentile(bareWindow, 0.95), bareLibraries);
    std::printf("application, exec to final window: median %.3f s, p95 %.3f s; %zu shared libraries at the splash\n",
                bench::median(toWindow), bench::percentile(toWindow, 0.95), appLibraries);
    std::printf("application, exec to first running frame: median %.3f s, p95 %.3f s\n", bench::median(toRunning),
                bench::percentile(toRunning, 0.95));
    std::printf("final window after a bare window plus the %.1f s splash hold: median %.0f ms, p95 %.0f ms (goal %.0f ms)\n",
                splashHold, bench::median(overWindow) * 1000.0, bench::percentile(overWindow, 0.95) * 1000.0,
                goal * 1000.0);
    std::printf("first running frame after a bare window plus the hold: median %.0f ms, p95 %.0f ms (goal %.0f ms)\n",
                bench::median(overRunning) * 1000.0, bench::percentile(overRunning, 0.95) * 1000.0, goal * 1000.0);
    if (!startTimes.empty())
        std::printf("construction (the log's Start time, inside the hold): median %.3f s, p95 %.3f s\n",
                    bench::median(startTimes), bench::percentile(startTimes, 0.95));
    return 0;
}
