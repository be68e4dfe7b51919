/*
 * Plays the device from one thread that alternates between reading command lines and writing the
 * pattern. The thread collects received lines under the mutex, while the flood state, the byte
 * count and the stop request are atomics, so the test can query them while it runs. The
 * constructor opens the terminal and starts the thread; the destructor stops and joins it.
 */
#include "FloodingDevice.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace lwsim {

FloodingDevice::FloodingDevice(std::string identity, std::string trigger, std::string pattern,
                               std::chrono::milliseconds pause)
    : mIdentity(std::move(identity)), mTrigger(std::move(trigger)), mPattern(std::move(pattern)), mPause(pause)
{
    // The terminal is open and the flood state set before the thread starts, since run() uses both
    // at once.
    mPty.open();
    mFlooding = mTrigger.empty();
    mThread = std::thread([this] { run(); });
}

FloodingDevice::~FloodingDevice()
{
    // run() sees the flag after its current poll, so the join can last one pause, or 10 ms without
    // one.
    mStop = true;
    mThread.join();
}

std::vector<std::string> FloodingDevice::lines() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLines;
}

size_t FloodingDevice::count(const std::string& line) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return size_t(std::count(mLines.begin(), mLines.end(), line));
}

void FloodingDevice::send(const std::string& text)
{
    // A write may take part of the text or nothing; the rest is retried after a wait of up to 10
    // ms, and a stop request ends the loop even if the port stays full.
    for (size_t sent = 0; sent < text.size() && !mStop;) {
        const ssize_t n = ::write(mPty.fd(), text.data() + sent, text.size() - sent);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        pollfd out{mPty.fd(), POLLOUT, 0};
        ::poll(&out, 1, 10);
    }
}

void FloodingDevice::run()
{
    const bool paced = mPause.count() > 0;
    // Unpaced, many copies of the pattern per write, so that the port is kept full.
    std::string chunk = mPattern;
    while (!paced && chunk.size() < 4096)
        chunk += mPattern;
    std::string partial;
    char buffer[4096];
    while (!mStop) {
        // Paced, it waits out its pause for what the application writes, then sends the pattern.
        pollfd p{mPty.fd(), short(POLLIN | (mFlooding && !paced ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, paced ? int(mPause.count()) : 10) < 0)
            continue;
        // Paced, any input puts the pattern off to a later round, so it goes out after a full
        // pause without input. Unpaced, room in the port decides, and that is asked for only while
        // flooding.
        const bool due = paced ? !(p.revents & POLLIN) : (p.revents & POLLOUT) != 0;
        if (p.revents & POLLIN) {
            const ssize_t n = ::read(mPty.fd(), buffer, sizeof buffer);
            if (n > 0)
                partial.append(buffer, size_t(n));
            // A read can end inside a line; the remainder stays in partial until its "\n" comes.
            for (size_t end; (end = partial.find('\n')) != std::string::npos; partial.erase(0, end + 1)) {
                const std::string line = partial.substr(0, end);
                {
                    std::lock_guard<std::mutex> lock(mMutex);
                    mLines.push_back(line);
                }
                if (line == "v" && !mIdentity.empty())
                    send(mIdentity);
                if (line == mTrigger)
                    mFlooding = true;
            }
        }
        if (mFlooding && due) {
            const ssize_t n = ::write(mPty.fd(), chunk.data(), chunk.size());
            // Counts what the port took, which can be less than a chunk; the next write starts
            // again at the beginning of the chunk.
            if (n > 0)
                mFlooded += size_t(n);
        }
    }
}

} // namespace lwsim
