#pragma once
// A hostile device on a pseudo-terminal, run by a thread of the test itself: it answers "v" with
// its identity, if it has one, and once it received its trigger line (at once without one) it
// sends its pattern over and over, as fast as the port takes it, until it is destroyed.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PtyMaster.h"

namespace lwsim {

class FloodingDevice {
public:
    // identity: the answer to "v" (empty: none); trigger: the line that starts the flood
    // (empty: the flood starts at once); pattern: what is sent over and over.
    // A pause makes it send the pattern once per pause, as a device at the line rate leaves the
    // port empty between its bytes; without one it keeps the port full.
    FloodingDevice(std::string identity, std::string trigger, std::string pattern,
                   std::chrono::milliseconds pause = std::chrono::milliseconds(0));
    ~FloodingDevice();
    FloodingDevice(const FloodingDevice&) = delete;
    FloodingDevice& operator=(const FloodingDevice&) = delete;

    const std::string& port() const { return mPty.slavePath(); }
    // The whole lines received, without their "\n".
    std::vector<std::string> lines() const;
    size_t count(const std::string& line) const;
    bool flooding() const { return mFlooding.load(); }
    // Bytes of the pattern the port took.
    size_t floodedBytes() const { return mFlooded.load(); }

private:
    void run();
    void send(const std::string& text);

    PtyMaster mPty;
    std::string mIdentity, mTrigger, mPattern;
    std::chrono::milliseconds mPause;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mFlooding{false};
    std::atomic<size_t> mFlooded{0};
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
    std::thread mThread;
};

} // namespace lwsim
