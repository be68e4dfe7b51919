#pragma once
// Devices plugged into the device list through the extra-ports file: each simulator runs on a
// pseudo-terminal and is listed with the hardware id of the device it plays.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SimProcess.h"
#include "comm/DeviceList.h"
#include "support/FormatedTextPrint.h"
#include "support/TestSupport.h"
#include "Transcript.h"

namespace lwtest {

inline std::string kpoiSimProgram() { return LW_SIM_KPOI_PROGRAM; }
inline std::string zo2SimProgram() { return LW_SIM_ZO2_PROGRAM; }

const std::string classicRemoteId = "USB VID:PID=04D8:00DF SER=1";
const std::string remoteProId = "USB VID:PID=04B4:0102";
const std::string usbDeviceId = "USB VID:PID=1669:1026";

// Polls until done() holds; false when it still does not after a long while, so that a broken
// case fails instead of hanging. Not a timing check: the bound is generous.
inline bool waitFor(const std::function<bool()>& done, int seconds = lwtest::hangSeconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// One simulator and the lines it received, read back from its transcript.
class PluggedSim {
public:
    PluggedSim(const std::filesystem::path& dir, std::string name) : mTranscript(dir / (name + ".transcript")) {}

    bool start(const std::string& program, std::vector<std::string> args)
    {
        args.insert(args.end(), {"--transcript", mTranscript.string()});
        return process.start(program, args);
    }

    std::string port() const { return process.port(); }

    // The bytes the application wrote, and those the simulator sent.
    std::string received() const { return lwsim::Transcript::bytesOf(mTranscript.string(), '<'); }
    std::string sent() const { return lwsim::Transcript::bytesOf(mTranscript.string(), '>'); }

    std::vector<std::string> commands() const
    {
        std::vector<std::string> out;
        const std::string bytes = received();
        size_t from = 0;
        for (size_t end; (end = bytes.find('\n', from)) != std::string::npos; from = end + 1)
            out.push_back(bytes.substr(from, end - from));
        return out;
    }

    size_t count(const std::string& command) const
    {
        size_t n = 0;
        for (const std::string& line : commands())
            n += line == command;
        return n;
    }

    lwsim::SimProcess process;

private:
    std::filesystem::path mTranscript;
};

// A clock the test moves by hand; counts its readings, so that a test can wait for the
// monitor loop's turns.
struct ManualClock {
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(0.0);
    std::shared_ptr<std::atomic<int>> readings = std::make_shared<std::atomic<int>>(0);

    gm::DeviceList::Clock clock() const
    {
        return [now = now, readings = readings] {
            ++*readings;
            return now->load();
        };
    }
    // Waits for n further loop turns (each reads the clock at least once).
    bool waitTurns(int n) const
    {
        const int target = readings->load() + n;
        return waitFor([&] { return readings->load() >= target; });
    }
};

inline gm::SerialDeviceRef deviceOn(const gm::DeviceList& list, const std::string& port)
{
    for (const gm::SerialDeviceRef& device : list.getDevices())
        if (device->mPort && device->mPort->getPortName() == port)
            return device;
    return nullptr;
}

} // namespace lwtest
