// Runs one test program the way the suite needs it: on an X server of its own when asked (so that
// programs that move the pointer and the keyboard focus run side by side), and with every process
// it started ended once it ends, whatever way it died. Without the latter a simulator or an
// application left behind by a crashed test keeps the test's output open, and ctest waits for it
// until its timeout. Each program also gets pseudo-terminals of its own: their names are
// global, and a simulator's port that one program still lists after unplugging it would otherwise
// name, once the number is reused, a simulator of another program running beside it.
//
//   lw_test_launcher [--display WxHxD] -- PROGRAM [ARGS...]
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

volatile sig_atomic_t forwardedSignal = 0;

void onSignal(int signal)
{
    forwardedSignal = signal;
}

// Forks a child that dies with the launcher and runs argv; -1 on failure.
pid_t spawn(const std::vector<std::string>& args, int keepFd = -1, int asFd = -1)
{
    const pid_t launcher = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != launcher)
        ::_exit(127);
    if (keepFd >= 0 && (keepFd == asFd ? ::fcntl(asFd, F_SETFD, 0) : ::dup2(keepFd, asFd)) < 0)
        ::_exit(127);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    std::fprintf(stderr, "lw_test_launcher: cannot run %s: %s\n", argv[0], std::strerror(errno));
    ::_exit(127);
}

// Starts Xvfb on the first free display; returns ":N", or "" after printing why.
std::string startXvfb(const std::string& screen, pid_t* pid)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return "";
    // Xvfb writes the number it took to this descriptor once it accepts connections. Without
    // -noreset the server resets whenever its last client leaves, and a window opened during the
    // reset finds no display.
    *pid = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, fds[1], 3);
    ::close(fds[1]);
    std::string number;
    char c;
    while (*pid > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(fds[0]);
    if (number.empty()) {
        std::fprintf(stderr, "lw_test_launcher: Xvfb published no display\n");
        return "";
    }
    return ":" + number;
}

// A devpts instance of our own in a mount namespace of our own, inherited by everything started
// from here; false (nothing changed that matters) where the process may not mount.
bool privatePseudoTerminals()
{
    if (::unshare(CLONE_NEWNS) != 0)
        return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    if (::mount("devpts", "/dev/pts", "devpts", 0, "newinstance,ptmxmode=0666,mode=0620") != 0)
        return false;
    // /dev/ptmx must open the new instance, or the slaves it hands out are not under /dev/pts.
    if (::mount("/dev/pts/ptmx", "/dev/ptmx", nullptr, MS_BIND, nullptr) != 0) {
        ::umount("/dev/pts");
        return false;
    }
    return true;
}

std::vector<pid_t> children()
{
    std::vector<pid_t> found;
    const std::string dir = "/proc/" + std::to_string(::getpid()) + "/task";
    DIR* tasks = ::opendir(dir.c_str());
    if (!tasks)
        return found;
    while (dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        FILE* file = std::fopen((dir + "/" + task->d_name + "/children").c_str(), "r");
        if (!file)
            continue;
        long pid;
        while (std::fscanf(file, "%ld", &pid) == 1)
            found.push_back(pid_t(pid));
        std::fclose(file);
    }
    ::closedir(tasks);
    return found;
}

std::string commandOf(pid_t pid)
{
    std::string name;
    if (FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "r")) {
        char buffer[64] = {};
        if (std::fgets(buffer, sizeof buffer, file))
            name = buffer;
        std::fclose(file);
    }
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

// Orphans of the test were handed to this process (a subreaper): end them until none is left.
void endLeftovers()
{
    for (;;) {
        const std::vector<pid_t> left = children();
        if (left.empty())
            return;
        for (pid_t pid : left) {
            std::fprintf(stderr, "lw_test_launcher: ending process %d (%s) left by the test\n", int(pid),
                         commandOf(pid).c_str());
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string screen;
    int first = 1;
    for (; first < argc; ++first) {
        const std::string arg = argv[first];
        if (arg == "--display" && first + 1 < argc) {
            screen = argv[++first];
        } else if (arg == "--") {
            ++first;
            break;
        } else {
            std::fprintf(stderr, "usage: lw_test_launcher [--display WxHxD] -- PROGRAM [ARGS...]\n");
            return 2;
        }
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: lw_test_launcher [--display WxHxD] -- PROGRAM [ARGS...]\n");
        return 2;
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    struct sigaction action {};
    action.sa_handler = onSignal;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &action, nullptr);

    if (!privatePseudoTerminals())
        std::fprintf(stderr, "lw_test_launcher: pseudo-terminals shared with other programs (%s)\n",
                     std::strerror(errno));

    pid_t xvfb = -1;
    if (!screen.empty()) {
        const std::string display = startXvfb(screen, &xvfb);
        if (display.empty()) {
            endLeftovers();
            return 1;
        }
        ::setenv("DISPLAY", display.c_str(), 1);
    }
    const pid_t test = spawn(std::vector<std::string>(argv + first, argv + argc));
    int status = 0;
    int code = 1;
    for (;;) {
        if (forwardedSignal != 0) {
            ::kill(test, forwardedSignal);
            forwardedSignal = 0;
        }
        const pid_t ended = ::waitpid(test, &status, 0);
        if (ended == test) {
            if (WIFEXITED(status)) {
                code = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                std::fprintf(stderr, "lw_test_launcher: the test program died of signal %d (%s)\n", WTERMSIG(status),
                             strsignal(WTERMSIG(status)));
                code = 128 + WTERMSIG(status);
            }
            break;
        }
        if (ended < 0 && errno != EINTR)
            break;
    }
    if (xvfb > 0) {
        ::kill(xvfb, SIGTERM);
        ::waitpid(xvfb, nullptr, 0);
    }
    endLeftovers();
    return code;
}
