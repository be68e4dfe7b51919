// Idle processor time of the application as a user meets it: the real binary started with a
// show file (50 groups of a two-lane device, 100 lanes x 2,000 elements, 1,000 s, with a music
// file of that length), left alone with nothing selected, then with one element clicked so
// that the preview loops it; beside, in the same run, the binary with its empty show and a
// minimal window of the application's size that only clears and swaps in every frame, 60 a
// second (bench_app_bare_window --every-frame). A figure is a process's user and system time
// from /proc/<pid>/stat over 30 s once it has settled, in percent of one core (the software
// renderer's threads count, as they are the process's). The idle show and the empty show are
// open at the same time and measured over the same 30 s, both on the same core; the looping
// selection and the minimal window run in turns, the order reversed every other round. Each
// round's ratios are printed, then the medians and how many rounds met the goals:
//   the show, nothing selected / the empty show: at most 1.2;
//   one element selected, the preview looping it / the minimal window: at most 3.
// Run under an X server of 1920 x 1080 (the application's final window is then 1280 x 800), e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/perfapp/bench/app/bench_app_idle_show
// Options: --rounds N (3), --app BINARY (another build of the application), --write-show FOLDER
// (only writes show.gmp and music.mp3 there, for measuring or profiling by hand).
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "MixedShow.h"
#include "core/Globals.h"
#include "effects/ModelHooks.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "platform/Files.h"
#include "project/LoadControl.h"
#include "project/ProjectArchive.h"
#include "project/ProjectDocument.h"

// Last: its macros (None, Status ...) would meet names of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The kernel counts a process's time in 10 ms steps: over 10 s an idle figure of 2 % would be
// 20 steps, and one step more or less would move a ratio by 5 %.
constexpr double kSeconds = 30.0;
// 50 groups of the two-segment device: 100 lanes.
constexpr int kShowGroups = 50;
constexpr int kShowMs = bench::kElementsPerLane * (bench::kElementMs + bench::kGapMs);
// Where a 1280 x 800 window shows the show opened: the timeline fitted to its length from x 254
// at about 1 px a second, the last groups' lanes at the bottom, the first of them about y 510 to
// 545. Of points 1 px apart on it, one soon lies in an element (4 of every 5 ms are elements).
// The animated monitor stands in the preview's left half around (600, 236).
constexpr int kLaneX = 300, kLaneY = 526;
constexpr int kMonitorX = 460, kMonitorY = 100, kMonitorSide = 260;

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

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The show and its music in folder: show.gmp (the archive the application opens, holding the
// music as a save does) and music.mp3. False, with the reason printed, when either failed.
bool writeShow(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path music = folder / "music.mp3";
    const std::string seconds = std::to_string(kShowMs / 1000);
    if (!run("ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=220:sample_rate=44100:duration=" + seconds +
             " -ac 2 -b:a 128k " + music.string()) &&
        !run("sox -n -r 44100 -c 2 " + music.string() + " synth " + seconds + " sine 220")) {
        std::fprintf(stderr, "neither ffmpeg nor sox made the music\n");
        return false;
    }
    const fs::path temp = platform::makeTempDir("lwshow");
    gm::tempDir = temp;
    gm::installModelHooks();
    bool written = false;
    {
        gm::Rectf area{0, 0, 800, 400}, view{0, 0, 800, 400};
        auto list = std::make_shared<gm::TrackList>();
        list->setup(&area, &view);
        bench::buildMixedShowOf(*list, kShowGroups);
        gm::startMark = 0;
        gm::endMark = kShowMs;
        gm::ProjectDocument document{list, std::make_shared<gm::PreviewSettings>(), std::make_shared<gm::LoadControl>()};
        gm::ProjectData data = document.getProjectData();
        data.musicPath = music;
        data.musicName = music.filename().string();
        std::string error;
        written = gm::ProjectArchive::write(
            folder / "show.gmp", data,
            [&](const std::function<bool(const std::string&)>& sink) { return document.writeProjectText(data, sink); },
            &error);
        if (!written) std::fprintf(stderr, "the show was not written: %s\n", error.c_str());
        list->clearGroups();
    }
    fs::remove_all(temp);
    return written;
}

// User plus system time of a process and all its threads, in seconds; negative once it is gone.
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

// Percent of one core each process used over the same seconds; negative for one that is gone.
std::vector<double> measureTogether(const std::vector<pid_t>& pids, double seconds = kSeconds) {
    std::vector<double> before;
    for (pid_t pid : pids)
        before.push_back(cpuSeconds(pid));
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    std::vector<double> after;
    for (pid_t pid : pids)
        after.push_back(cpuSeconds(pid));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    std::vector<double> percent;
    for (size_t i = 0; i < pids.size(); ++i)
        percent.push_back(before[i] < 0.0 || after[i] < 0.0 ? -1.0 : 100.0 * (after[i] - before[i]) / wall);
    return percent;
}

double measure(pid_t pid) { return measureTogether({pid}).front(); }

// Every thread of the process onto the cores of the set.
void pinProcess(pid_t pid, const cpu_set_t& cores) {
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        const pid_t tid = pid_t(std::atoi(task.path().filename().c_str()));
        if (tid > 0) sched_setaffinity(tid, sizeof(cores), &cores);
    }
}

// A program started with a fresh home of its own, its standard error kept there; ended with
// SIGTERM (the application's clean way out), or SIGKILL 5 s later, when it goes out of scope.
class Process {
public:
    explicit Process(const std::vector<std::string>& args) : home(platform::makeTempDir("lwidle")) {
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, (home / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<std::string> all = args;
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() {
        if (pid > 0) {
            // The application's quit may save the show first, which takes long for a large
            // one: nothing of it is measured.
            kill(pid, SIGTERM);
            const auto end = Clock::now() + std::chrono::seconds(5);
            while (waitpid(pid, nullptr, WNOHANG) == 0) {
                if (Clock::now() > end) {
                    kill(pid, SIGKILL);
                    waitpid(pid, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // The process's window once its title holds the text and it has the size; empty when it
    // did not come within the time.
    std::string waitForWindow(const std::string& title, int width, int height, std::chrono::seconds timeout) {
        const std::string want = "WIDTH=" + std::to_string(width) + "\nHEIGHT=" + std::to_string(height) + "\n";
        const auto end = Clock::now() + timeout;
        while (pid > 0 && Clock::now() < end) {
            std::istringstream ids(capture("xdotool search --all --pid " + std::to_string(pid) + " --name '" + title +
                                           "' 2>/dev/null"));
            std::string id;
            while (std::getline(ids, id))
                if (capture("xdotool getwindowgeometry --shell " + id + " 2>/dev/null").find(want) != std::string::npos)
                    return id;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }

    // Waits until the process's log (its standard error) holds the text; false when it did not
    // within the time.
    bool waitForLog(const std::string& text, std::chrono::seconds timeout) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            std::ifstream in(home / "stderr.txt");
            const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (log.find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    pid_t pid = -1;
    fs::path home;
};

// The window's position on the screen.
bool windowOrigin(const std::string& window, int& x, int& y) {
    std::istringstream in(capture("xdotool getwindowgeometry --shell " + window + " 2>/dev/null"));
    std::string line;
    bool hasX = false, hasY = false;
    while (std::getline(in, line)) {
        if (line.rfind("X=", 0) == 0) hasX = (x = std::atoi(line.c_str() + 2), true);
        if (line.rfind("Y=", 0) == 0) hasY = (y = std::atoi(line.c_str() + 2), true);
    }
    return hasX && hasY;
}

// Whether the screen's pixels in the box change within a second: the preview's loop turning.
bool animates(int x, int y, int width, int height) {
    ::Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    auto grab = [&] {
        std::vector<unsigned long> pixels;
        if (XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height),
                                      AllPlanes, ZPixmap)) {
            for (int j = 0; j < height; ++j)
                for (int i = 0; i < width; ++i)
                    pixels.push_back(XGetPixel(image, i, j));
            XDestroyImage(image);
        }
        return pixels;
    };
    const std::vector<unsigned long> first = grab();
    bool changed = false;
    for (int i = 0; i < 10 && !changed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        changed = grab() != first;
    }
    XCloseDisplay(display);
    return !first.empty() && changed;
}

struct Figures {
    std::vector<double> minimal, empty, show, selected;
};

// The pointer stays outside every window while a case is measured: its hovering is no part of it.
// (Without --sync, which waits for a move that never comes when it is there already.)
void parkPointer() {
    run("xdotool mousemove 5 5");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

double measureMinimal(const std::string& bare, int width, int height) {
    Process p({bare, std::to_string(width), std::to_string(height), "--every-frame"});
    if (p.waitForWindow("Lumaweave bare window", width, height, std::chrono::seconds(60)).empty()) {
        std::fprintf(stderr, "the minimal window did not come\n");
        return -1.0;
    }
    parkPointer();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return measure(p.pid);
}

// The show and the empty show open side by side and measured over the same 30 s, nothing
// selected: the machine's idle figures drift by up to a sixth over minutes, and two processes
// measured at once meet the same drift. Then the empty show ends and the show's element is
// clicked, for the looping selection's figure.
bool measureShowBesideEmpty(const std::string& app, const fs::path& show, int width, int height, double& idle,
                            double& empty, double& selected) {
    auto emptyShow = std::make_unique<Process>(std::vector<std::string>{app});
    Process p({app, show.string()});
    // The title names the project from the first running frame on.
    if (emptyShow->waitForWindow("Lumaweave.* - ", width, height, std::chrono::seconds(120)).empty()) {
        std::fprintf(stderr, "the application's running window did not come\n");
        return false;
    }
    const std::string window = p.waitForWindow("show.gmp", width, height, std::chrono::seconds(300));
    if (window.empty()) {
        std::fprintf(stderr, "the application did not show %s\n", show.c_str());
        return false;
    }
    parkPointer();
    // The music is decoded after the show is read; its player is made once it is.
    if (!p.waitForLog("Buffer player node sample rate", std::chrono::seconds(300))) {
        std::fprintf(stderr, "the application did not load the show's music\n");
        return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(5));
    // On one and the same core: this machine's cores run an idle frame at speeds a half apart,
    // for tens of seconds at a time, and two processes left to the scheduler would each carry
    // their core's speed into the ratio.
    cpu_set_t all;
    CPU_ZERO(&all);
    sched_getaffinity(0, sizeof(all), &all);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    pinProcess(p.pid, one);
    pinProcess(emptyShow->pid, one);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::vector<double> both = measureTogether({p.pid, emptyShow->pid});
    pinProcess(p.pid, all);
    idle = both[0];
    empty = both[1];
    // Its window would lie over the show's.
    emptyShow.reset();
    int x = 0, y = 0;
    if (!windowOrigin(window, x, y)) return false;
    bool looping = false;
    for (int i = 0; i < 5 && !looping; ++i) {
        // A second click soon after the first would be a double click.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        run("xdotool mousemove --sync " + std::to_string(x + kLaneX + i) + " " + std::to_string(y + kLaneY) +
            " click 1");
        parkPointer();
        looping = animates(x + kMonitorX, y + kMonitorY, kMonitorSide, kMonitorSide);
    }
    if (!looping) {
        std::fprintf(stderr, "no click selected an element: the preview does not loop\n");
        return false;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    selected = measure(p.pid);
    return idle >= 0.0 && empty >= 0.0 && selected >= 0.0;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    std::string app = LW_APP_BINARY;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--app") == 0) app = argv[i + 1];
        else if (std::strcmp(argv[i], "--write-show") == 0) return writeShow(argv[i + 1]) ? 0 : 1;
    }
    int displayW = 0, displayH = 0;
    std::istringstream(capture("xdotool getdisplaygeometry")) >> displayW >> displayH;
    if (displayW == 0) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    const int width = std::min(1280, displayW - 100), height = std::min(800, displayH - 100);
    if (width != 1280 || height != 800)
        std::fprintf(stderr, "the window is %d x %d: the element clicked lies where a 1280 x 800 window has it\n",
                     width, height);

    const fs::path folder = platform::makeTempDir("lwidleshow");
    const double writeSeconds = bench::seconds([&] {
        if (!writeShow(folder)) std::exit(1);
    });
    std::fprintf(stderr, "show written in %.1f s (%.1f MB)\n", writeSeconds,
                 double(fs::file_size(folder / "show.gmp")) / 1e6);

    const std::string loadBefore = bench::loadAverage();
    Figures f;
    for (int round = 0; round < rounds; ++round) {
        // A case whose window or load did not come in time (a machine busy enough) runs again,
        // twice at most.
        auto tries = [](const char* name, const std::function<bool()>& measured) {
            for (int attempt = 0; attempt < 3; ++attempt) {
                if (measured()) return;
                std::fprintf(stderr, "%s: no figure, once more\n", name);
            }
            std::exit(1);
        };
        auto minimal = [&] {
            tries("minimal window", [&] {
                const double p = measureMinimal(LW_BARE_WINDOW_BINARY, width, height);
                if (p >= 0.0) f.minimal.push_back(p);
                return p >= 0.0;
            });
        };
        auto show = [&] {
            tries("show beside the empty show", [&] {
                double idle = -1.0, empty = -1.0, selected = -1.0;
                if (!measureShowBesideEmpty(app, folder / "show.gmp", width, height, idle, empty, selected))
                    return false;
                f.show.push_back(idle);
                f.empty.push_back(empty);
                f.selected.push_back(selected);
                return true;
            });
        };
        if (round % 2 == 0) {
            minimal();
            show();
        } else {
            show();
            minimal();
        }
        std::fprintf(stderr,
                     "round %d: minimal window %.2f %%, empty show %.2f %%, show %.2f %%, one selected %.1f %%: "
                     "show / empty %.2f, selected / minimal %.2f (load %s)\n",
                     round + 1, f.minimal.back(), f.empty.back(), f.show.back(), f.selected.back(),
                     f.show.back() / f.empty.back(), f.selected.back() / f.minimal.back(),
                     bench::loadAverage().c_str());
    }
    fs::remove_all(folder);

    const double minimal = bench::median(f.minimal), empty = bench::median(f.empty), show = bench::median(f.show),
                 selected = bench::median(f.selected);
    std::printf("%s\nidle processor time in %% of one core, %d x %d window, median of %d runs of %.0f s in turns "
                "(load %s before, %s after)\n",
                app.c_str(), width, height, rounds, kSeconds, loadBefore.c_str(), bench::loadAverage().c_str());
    // The software renderer's threads weigh on every figure, most on the minimal window's.
    if (const char* threads = std::getenv("LP_NUM_THREADS")) std::printf("  LP_NUM_THREADS=%s\n", threads);
    std::printf("  minimal window clearing and swapping 60 times a second  %6.1f %%\n", minimal);
    std::printf("  application, empty show                                  %6.1f %%\n", empty);
    std::printf("  application, show of %d lanes x %d elements with music %6.1f %%\n", kShowGroups * 2,
                bench::kElementsPerLane, show);
    std::printf("  the same show, one element selected (the preview loops) %6.1f %%\n", selected);
    // Each round's ratio, as the goals ask for every run.
    auto ratios = [&](const std::vector<double>& cases, const std::vector<double>& references, double goal,
                      const char* name) {
        std::vector<double> r;
        size_t met = 0;
        for (size_t i = 0; i < cases.size(); ++i) {
            r.push_back(cases[i] / references[i]);
            if (r.back() <= goal) ++met;
        }
        std::printf("%s = %.2f median, %.2f to %.2f (goal at most %g: met in %zu of %zu rounds)\n", name,
                    bench::median(r), *std::min_element(r.begin(), r.end()), *std::max_element(r.begin(), r.end()),
                    goal, met, r.size());
    };
    ratios(f.show, f.empty, 1.2, "show / empty show");
    ratios(f.selected, f.minimal, 3.0, "one selected / minimal window");
    return 0;
}
