// Start-up of the real binary: from exec to the final window (its size seen through xdotool)
// and the application's own "Start time" line, over 10 runs with a fresh home each, printed as
// median and p95 beside the splash hold of 1.5 s that every start includes. Run under Xvfb.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[size_t(p * double(v.size() - 1) + 0.5)];
}

} // namespace

int main() {
    int displayW = 0, displayH = 0;
    std::istringstream(capture("xdotool getdisplaygeometry")) >> displayW >> displayH;
    if (displayW == 0) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const int w = std::min(1280, displayW - 100), h = std::min(800, displayH - 100);
    const std::string want = "WIDTH=" + std::to_string(w) + "\nHEIGHT=" + std::to_string(h) + "\n";
    std::vector<double> toWindow, startTimes;
    for (int run = 0; run < 10; ++run) {
        const fs::path home = platform::makeTempDir("lwbench");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        const fs::path err = home / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char program[] = LW_APP_BINARY;
        char* argv[] = {program, nullptr};
        pid_t pid = 0;
        const auto start = Clock::now();
        if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0) return 1;
        posix_spawn_file_actions_destroy(&actions);
        double seconds = -1.0;
        while (Clock::now() - start < std::chrono::seconds(60)) {
            const std::string id = capture("xdotool search --all --pid " + std::to_string(pid) + " --name Lumaweave 2>/dev/null");
            if (!id.empty()) {
                const std::string geometry =
                    capture("xdotool getwindowgeometry --shell " + id.substr(0, id.find('\n')) + " 2>/dev/null");
                if (geometry.find(want) != std::string::npos) {
                    seconds = std::chrono::duration<double>(Clock::now() - start).count();
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        std::ifstream in(err);
        std::string line;
        while (std::getline(in, line)) {
            const auto at = line.find("Start time: ");
            if (at != std::string::npos) startTimes.push_back(std::atof(line.c_str() + at + 12));
        }
        fs::remove_all(home);
        if (seconds < 0) {
            std::fprintf(stderr, "run %d: the final window did not appear\n", run);
            return 1;
        }
        toWindow.push_back(seconds);
    }
    std::printf("exec to final window: median %.3f s, p95 %.3f s over %zu runs; the splash hold is 1.500 s "
                "(median %.2f x the hold)\n",
                percentile(toWindow, 0.5), percentile(toWindow, 0.95), toWindow.size(),
                percentile(toWindow, 0.5) / 1.5);
    if (!startTimes.empty())
        std::printf("construction (the log's Start time): median %.3f s, p95 %.3f s (%.2f x the hold)\n",
                    percentile(startTimes, 0.5), percentile(startTimes, 0.95), percentile(startTimes, 0.5) / 1.5);
    return 0;
}
