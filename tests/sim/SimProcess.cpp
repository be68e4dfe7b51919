/*
 * Runs a simulator as a child process and manages the file that lists extra ports for the
 * application. start spawns the program with its standard output on a pipe, and waitForPort reads
 * that pipe until a PORT line names the terminal. Unplugging, plugging and stopping are signals to
 * the child, and plugging waits for a name again. ExtraPortsFile separately keeps its entries in
 * memory and rewrites the file after each change.
 */
#include "SimProcess.h"

#include "ExtraPorts.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

extern char** environ;

namespace lwsim {

SimProcess::~SimProcess()
{
    stop();
}

bool SimProcess::start(const std::string& program, const std::vector<std::string>& args)
{
    // Ends a child from an earlier start, so its process and pipe are not left behind.
    stop();
    int fds[2];
    // Close-on-exec keeps both ends out of the child; the copy that adddup2 makes on standard
    // output does not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        mError = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    // These pointers lead into the strings of all, which must stay unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    // The simulator ends with this process, which it knows by this variable.
    std::vector<std::string> environment{"LW_SIM_PARENT=" + std::to_string(::getpid())};
    // An inherited value is left out, so the child finds only the one naming this process.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "LW_SIM_PARENT=", 14) != 0)
            environment.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn returns the error number itself, so errno is not consulted.
    const int error = ::posix_spawn(&mPid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (error != 0) {
        ::close(fds[0]);
        mPid = -1;
        mError = "cannot start " + program + ": " + std::strerror(error);
        return false;
    }
    mOut = fds[0];
    return waitForPort();
}

bool SimProcess::waitForPort()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        // Buffered lines come before the poll, as one read may bring several. What follows the
        // PORT line stays for the next call, and other lines are dropped.
        const size_t end = mBuffered.find('\n');
        if (end != std::string::npos) {
            const std::string line = mBuffered.substr(0, end);
            mBuffered.erase(0, end + 1);
            if (line.rfind("PORT ", 0) == 0) {
                mPort = line.substr(5);
                return true;
            }
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            mError = "the simulator published no port";
            return false;
        }
        pollfd p{mOut, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the deadline decides.
        if (::poll(&p, 1, int(left.count())) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::read(mOut, buffer, sizeof buffer);
        // The read reaches its end when the child exits, because start closed this process's copy
        // of the write end.
        if (n <= 0) {
            mError = "the simulator ended before it published a port";
            return false;
        }
        mBuffered.append(buffer, size_t(n));
    }
}

void SimProcess::stop()
{
    if (mPid > 0) {
        ::kill(mPid, SIGTERM);
        // Blocks until the child has exited and reaps it, so no zombie remains and its cleanup is
        // done.
        int status = 0;
        ::waitpid(mPid, &status, 0);
    }
    mPid = -1;
    if (mOut >= 0)
        ::close(mOut);
    mOut = -1;
    // A PORT line left over must not be taken for the next child's.
    mBuffered.clear();
}

void SimProcess::unplug()
{
    if (mPid > 0)
        ::kill(mPid, SIGUSR1);
}

bool SimProcess::plug()
{
    if (mPid <= 0)
        return false;
    ::kill(mPid, SIGUSR2);
    return waitForPort();
}

ExtraPortsFile::ExtraPortsFile(std::filesystem::path file) : mFile(std::move(file))
{
    if (const char* old = std::getenv("LUMAWEAVE_EXTRA_PORTS")) {
        mHadValue = true;
        mOldValue = old;
    }
    ::setenv("LUMAWEAVE_EXTRA_PORTS", mFile.c_str(), 1);
    // Creates the file, still empty, so the variable names something that exists from the start.
    write();
}

ExtraPortsFile::~ExtraPortsFile()
{
    if (mHadValue)
        ::setenv("LUMAWEAVE_EXTRA_PORTS", mOldValue.c_str(), 1);
    else
        ::unsetenv("LUMAWEAVE_EXTRA_PORTS");
    // With an error code remove does not throw, which a destructor must not do.
    std::error_code ignored;
    std::filesystem::remove(mFile, ignored);
}

void ExtraPortsFile::add(const Entry& entry)
{
    mEntries.push_back(entry);
    write();
}

void ExtraPortsFile::remove(const std::string& path)
{
    std::vector<Entry> kept;
    for (const Entry& e : mEntries)
        if (e.path != path)
            kept.push_back(e);
    mEntries = kept;
    write();
}

void ExtraPortsFile::write() const
{
    const std::filesystem::path temporary = mFile.string() + ".new";
    {
        // The inner block closes the stream, and so flushes it, before the rename puts the file in
        // place.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        for (const Entry& e : mEntries)
            out << extraPortLine(e.path, e.description, e.hardwareId);
    }
    std::filesystem::rename(temporary, mFile);
}

std::string lineDeviceProgram()
{
    return LW_SIM_LINE_PROGRAM;
}

std::string remoteDeviceProgram()
{
    return LW_SIM_REMOTE_PROGRAM;
}

} // namespace lwsim
