/*
 * Starts the real application as a child process and judges it from outside, by its window as
 * xdotool reports it and by its exit status. The first test needs a running display: it reads the
 * display size, polls for the window, records its geometry, ends the process and only then checks
 * the results. The second takes the display variables away and expects a prompt failure with a
 * message.
 */
#include "support/TestSupport.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// Waits up to timeout for the child to end; -1 when it is still running.
int waitForExit(pid_t pid, std::chrono::seconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        // WNOHANG makes this return 0 at once while the child runs, so the loop can keep to its
        // deadline.
        pid_t done = waitpid(pid, &status, WNOHANG);
        // A death by signal is reported as shells do, 128 plus the signal number: SIGTERM, 15,
        // gives 143 and cannot pass for a clean 0.
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

} // namespace

TEST(MainWindow, OpensCentredOnTheDisplayAndEndsOnTerminate) {
    lwtest::ScopedHome home;
    std::string displayText;
    ASSERT_EQ(lwtest::runCommand("xdotool getdisplaygeometry", &displayText), 0) << displayText;
    int displayW = 0, displayH = 0;
    std::istringstream(displayText) >> displayW >> displayH;
    ASSERT_GT(displayW, 0);

    char program[] = LW_APP_BINARY;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    // Spawned directly, without a shell between, so pid is the application's own, as the window
    // search and the signals below need.
    ASSERT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, environ), 0);

    // The window appears once the first frames ran.
    std::string window;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (window.empty() && std::chrono::steady_clock::now() < end) {
        std::string out;
        if (lwtest::runCommand("xdotool search --all --pid " + std::to_string(pid) + " --name '^Lumaweave$'", &out) == 0)
            window = out.substr(0, out.find('\n'));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::string geometry;
    if (!window.empty()) lwtest::runCommand("xdotool getwindowgeometry --shell " + window, &geometry);

    // The child is ended before the window is asserted, since a failed ASSERT leaves the test at
    // once and would leave the process running.
    kill(pid, SIGTERM);
    int status = waitForExit(pid, std::chrono::seconds(30));
    if (status == -1) {
        // SIGKILL cannot be caught, so the blocking wait that follows reaps the child; status
        // stays -1 and still fails the test.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    ASSERT_FALSE(window.empty()) << "no window appeared";
    EXPECT_EQ(status, 0) << "the application did not end cleanly on SIGTERM";

    // A 1920x1080 display gives 1280x800 at 320,140; a 1024x768 one gives 924x668 at 50,50.
    int w = std::min(1280, displayW - 100), h = std::min(800, displayH - 100);
    EXPECT_NE(geometry.find("WIDTH=" + std::to_string(w) + "\n"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("HEIGHT=" + std::to_string(h) + "\n"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("X=" + std::to_string((displayW - w) / 2) + "\n"), std::string::npos) << geometry;
    EXPECT_NE(geometry.find("Y=" + std::to_string((displayH - h) / 2) + "\n"), std::string::npos) << geometry;
}

TEST(MainWindow, WithoutADisplayEndsAtOnceWithAClearMessage) {
    lwtest::ScopedHome home;
    std::string output;
    // Without a display SDL would otherwise run an invisible window for ever.
    const int status = lwtest::runCommand(
        "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 " LW_APP_BINARY, &output);
    // timeout exits with 124 when it has to stop the program, so a hang cannot be mistaken for the
    // expected 1.
    EXPECT_EQ(status, 1) << output;
    EXPECT_NE(output.find("No display to open a window on"), std::string::npos) << output;
}
