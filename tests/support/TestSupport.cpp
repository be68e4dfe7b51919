/*
 * Implements the helpers that tests share: temporary folders, a redirected home, whole-file
 * reading and writing, shell commands and a private X server. The two classes undo their work in
 * their destructors, whereas a started Xvfb is left to the caller to end.
 */
#include "TestSupport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace lwtest {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lwtest-XXXXXX").string();
    // mkdtemp creates the folder and replaces the X characters in place, so afterwards pattern
    // holds the real name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    mPath = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal without throwing, which would end the
    // program from a destructor.
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
}

ScopedHome::ScopedHome() {
    // The flags tell a variable that was unset from one that was set but empty, so that the
    // destructor can restore either state. The values are copied because setenv may invalidate
    // what getenv returned.
    if (const char* h = getenv("HOME")) { mHadHome = true; mOldHome = h; }
    if (const char* x = getenv("XDG_DATA_HOME")) { mHadXdg = true; mOldXdg = x; }
    setenv("HOME", mDir.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (mDir.path() / ".local" / "share").c_str(), 1);
}

ScopedHome::~ScopedHome() {
    if (mHadHome) setenv("HOME", mOldHome.c_str(), 1); else unsetenv("HOME");
    if (mHadXdg) setenv("XDG_DATA_HOME", mOldXdg.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Returns -1 when the shell cannot be started or is ended by a signal. Output is read to its end
// before pclose, since a command facing a full pipe would otherwise block while this side waits
// for it.
int runCommand(const std::string& command, std::string* output) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) text.append(buf, n);
    int status = pclose(pipe);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string startPrivateXvfb(const std::string& screen, pid_t* pid) {
    *pid = -1;
    int fds[2];
    if (pipe(fds) != 0) return "";
    // Xvfb writes the display number it took to descriptor 3 once it accepts connections.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Without -noreset the server resets whenever its last client leaves, and a window opened
    // during the reset finds no display.
    std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int err = posix_spawnp(pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Once this copy is closed, the read below sees end of file if Xvfb exits without writing a
    // number.
    close(fds[1]);
    std::string number;
    char c;
    while (err == 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (err != 0) {
        *pid = -1;
        return "";
    }
    // The process was spawned but published nothing, so it is ended and reaped here; the caller
    // gets no pid to wait for.
    if (number.empty()) {
        kill(*pid, SIGTERM);
        waitpid(*pid, nullptr, 0);
        *pid = -1;
        return "";
    }
    // If Xvfb wrote 99, the result is ":99", ready for use as DISPLAY.
    return ":" + number;
}

} // namespace lwtest
