#include "platform/WebBrowser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>
#include <vector>

#include "platform/Log.h"

extern char** environ;

namespace platform {

bool launchWebBrowser(const std::string& url) {
    // Only web addresses: anything else could make xdg-open start a program or open a file.
    if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0) {
        LW_LOG_W("Not a web address: " << url);
        return false;
    }
    std::vector<char> program{'x', 'd', 'g', '-', 'o', 'p', 'e', 'n', '\0'};
    std::vector<char> argument(url.begin(), url.end());
    argument.push_back('\0');
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.data(), nullptr, nullptr, argv, environ) != 0) {
        LW_LOG_W("Can't start xdg-open for " << url);
        return false;
    }
    // Reaped in the background so that no zombie is left.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

} // namespace platform
