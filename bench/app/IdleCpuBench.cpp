// The processor time of the running application left alone, beside a bare window: the real
// binary in a fresh home with its empty show, and a bare SDL + OpenGL window that clears and
// presents every 16 ms (this program started again with --bare), each measured over 10 s once
// it runs, in turns, three times; prints the medians in percent of one core and their ratio
// beside the goal (at most 2 x the bare window). Run under Xvfb with Mesa's software renderer.
// An argument names another binary of the application to measure in place of this build's.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "platform/App.h"
#include "platform/Gl.h"
#include "platform/Files.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr double kSeconds = 10.0;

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

// User plus system time of a process and all its threads, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields after the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Percent of one core used by the process over kSeconds.
double measure(pid_t pid) {
    const double c0 = cpuSeconds(pid);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
    const double c1 = cpuSeconds(pid);
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    return 100.0 * (c1 - c0) / wall;
}

pid_t spawn(const std::vector<std::string>& args, const fs::path& errFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int r = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return r == 0 ? pid : -1;
}

void stop(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// The application in a fresh home, measured once its final window stands and a few seconds
// have passed (start-up, the first frames, the update check).
double measureApp(const std::string& binary, int displayW, int displayH) {
    const fs::path home = platform::makeTempDir("lwidle");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    const pid_t pid = spawn({binary}, home / "stderr.txt");
    double percent = -1.0;
    if (pid > 0) {
        const int w = std::min(1280, displayW - 100), h = std::min(800, displayH - 100);
        const std::string want = "WIDTH=" + std::to_string(w) + "\nHEIGHT=" + std::to_string(h) + "\n";
        const auto start = Clock::now();
        bool running = false;
        while (!running && Clock::now() - start < std::chrono::seconds(60)) {
            const std::string id = capture("xdotool search --all --pid " + std::to_string(pid) + " --name Lumaweave 2>/dev/null");
            if (!id.empty())
                running = capture("xdotool getwindowgeometry --shell " + id.substr(0, id.find('\n')) + " 2>/dev/null")
                              .find(want) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (running) {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            percent = measure(pid);
        } else {
            std::fprintf(stderr, "the application's final window did not appear\n");
        }
        stop(pid);
    }
    fs::remove_all(home);
    return percent;
}

double measureBare(const std::string& self) {
    const fs::path dir = platform::makeTempDir("lwbare");
    const pid_t pid = spawn({self, "--bare"}, dir / "stderr.txt");
    double percent = -1.0;
    if (pid > 0) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        percent = measure(pid);
        stop(pid);
    }
    fs::remove_all(dir);
    return percent;
}

// The reference: a window of the application's size that clears and presents each frame.
class BareApp : public platform::App {
public:
    void draw() override {
        glClearColor(0.159f, 0.159f, 0.159f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

int runBare(char* arg0) {
    char* argv[] = {arg0, nullptr};
    return platform::App::launch(
        1, argv,
        [](platform::AppSettings& s) {
            s.size = {1280, 800};
            s.title = "Bare window";
        },
        [] { return std::make_unique<BareApp>(); });
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bare") == 0) return runBare(argv[0]);
    int displayW = 0, displayH = 0;
    std::istringstream(capture("xdotool getdisplaygeometry")) >> displayW >> displayH;
    if (displayW == 0) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::string binary = argc > 1 ? argv[1] : LW_APP_BINARY;
    std::vector<double> app, bare;
    for (int round = 0; round < 3; ++round) {
        bare.push_back(measureBare(self));
        app.push_back(measureApp(binary, displayW, displayH));
        if (app.back() < 0.0 || bare.back() < 0.0) return 1;
    }
    const double a = bench::median(app), b = bench::median(bare);
    std::printf("idle over %.0f s (median of 3): application %.1f %% of one core, bare window presenting every 16 ms "
                "%.1f %%\n",
                kSeconds, a, b);
    std::printf("application / bare window = %.2f (goal at most 2, %s)\n", a / b, a / b <= 2.0 ? "met" : "missed");
    return 0;
}
