#pragma once
// Holds a device simulator still: stopped with SIGSTOP, it answers nothing until the end of the
// scope, so that what the application asked of it is surely still under way.
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <sys/types.h>

#include "support/TestSupport.h"

namespace lwtest {

class StoppedProcess {
public:
    // Returns once the process is seen stopped: the signal alone may find it in the middle of an
    // answer. stopped() says whether it was.
    explicit StoppedProcess(pid_t pid) : mPid(pid) {
        if (::kill(mPid, SIGSTOP) != 0)
            return;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(hangSeconds);
        while (!(mStopped = isStopped()) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StoppedProcess() { ::kill(mPid, SIGCONT); }
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;

    bool stopped() const { return mStopped; }

private:
    // The state letter follows the command name, which may itself hold spaces and brackets.
    bool isStopped() const {
        std::ifstream file("/proc/" + std::to_string(mPid) + "/stat");
        const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const size_t end = stat.rfind(')');
        return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T';
    }

    pid_t mPid;
    bool mStopped = false;
};

} // namespace lwtest
