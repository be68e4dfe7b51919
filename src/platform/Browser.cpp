/*
 * Starts a launcher program as a child process with the address as its argument. openUrl checks
 * the address, copies the program's name under a lock, spawns the child with its standard streams
 * on /dev/null and leaves a detached thread to collect its exit status. It passes the address on
 * as given, so escaping it with escapeUrl is the caller's step.
 */
#include "platform/Browser.h"

#include "platform/Log.h"
#include "platform/UrlLoader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {

std::mutex programMutex;
std::string launcher = "xdg-open";

bool mustEscape(unsigned char c) {
    if (c <= 0x20 || c >= 0x7f) return true;
    return std::strchr("\"<>\\^`{|}", c) != nullptr;
}

} // namespace

std::string escapeUrl(const std::string& url) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    // Read as unsigned, so bytes from 0x80 up compare and shift as 128 to 255: the UTF-8 bytes C3
    // A9 become %C3%A9.
    for (unsigned char c : url) {
        if (mustEscape(c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void setBrowserProgram(const std::string& program) {
    std::lock_guard<std::mutex> lock(programMutex);
    launcher = program.empty() ? "xdg-open" : program;
}

std::string browserProgram() {
    std::lock_guard<std::mutex> lock(programMutex);
    return launcher;
}

bool openUrl(const std::string& url) {
    if (!isHttpsUrl(url)) return false;
    // A copy of its own, so that args stays valid if another thread sets the program meanwhile.
    const std::string program = browserProgram();
    std::vector<char*> args{const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        LW_LOG_W("Failed to start " << program << ": " << std::strerror(err));
        return false;
    }
    // A browser may keep the launcher running; it is reaped whenever it ends.
    std::thread([pid] {
        int status = 0;
        // Without waitpid the ended child would stay a zombie; a signal may interrupt the wait, so
        // it is then repeated.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return true;
}

} // namespace platform
