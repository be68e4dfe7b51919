#pragma once
// A USB device under test: its simulator on a pseudo-terminal (kept at a link in a private
// folder, listed in a private extra-ports file), the port opened as the application opens it,
// what the simulator received (read back from its transcript) and what it stored. Shows are
// real generated-data cache entries.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ShowFixtures.h"
#include "SimProcess.h"
#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "core/StatusMessages.h"
#include "support/FormatedTextPrint.h"
#include "support/TestSupport.h"
#include "Transcript.h"

namespace lwtest {

inline std::string kpoiSimProgram() { return LW_SIM_KPOI_PROGRAM; }
inline std::string zo2SimProgram() { return LW_SIM_ZO2_PROGRAM; }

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

// The bytes of every transcript entry of one direction ('<' from the application, '>' to it).
inline std::string transcriptBytes(const std::filesystem::path& transcript, char direction)
{
    return lwsim::Transcript::bytesOf(transcript.string(), direction);
}

inline std::vector<std::string> splitAt(const std::string& bytes, char end)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = bytes.find(end, from)) != std::string::npos; from = at + 1)
        out.push_back(bytes.substr(from, at - from));
    return out;
}

class UsbSim {
public:
    explicit UsbSim(std::string program) : mProgram(std::move(program))
    {
        std::filesystem::create_directories(storeDir());
    }

    bool start(std::vector<std::string> args)
    {
        args.insert(args.end(), {"--transcript", transcript().string(), "--link", link().string(), "--store",
                                 storeDir().string()});
        if (mProgram == kpoiSimProgram())
            args.insert(args.end(), {"--extra-ports", (mDir / "ports").string()});
        if (!sim.start(mProgram, args))
            return false;
        port = gm::AbstractSerial::makePort(sim.port());
        return bool(port);
    }

    std::filesystem::path transcript() const { return mDir / "transcript.txt"; }
    std::filesystem::path link() const { return mDir / "port"; }
    std::filesystem::path storeDir() const { return mDir / "store"; }
    std::filesystem::path extraPorts() const { return mDir / "ports"; }
    std::string stored(const std::string& file) const
    {
        const std::filesystem::path path = storeDir() / file;
        return std::filesystem::exists(path) ? readFile(path) : std::string();
    }

    // The lines the application wrote, without their "\n" (binary frames break this up).
    std::vector<std::string> commands() const { return splitAt(received(), '\n'); }
    std::string received() const { return transcriptBytes(transcript(), '<'); }
    std::string notes() const { return readFile(transcript()); }
    bool waitForCommand(const std::string& command, int seconds = lwtest::hangSeconds) const
    {
        return waitFor(
            [&] {
                for (const std::string& line : commands())
                    if (line == command)
                        return true;
                return false;
            },
            seconds);
    }

    lwsim::SimProcess sim;
    std::shared_ptr<gm::AbstractSerial> port;
    std::shared_ptr<gm::FirmwareConfig> firmwareConfig = std::make_shared<gm::FirmwareConfig>();

private:
    TempDir mTemp;
    std::filesystem::path mDir = mTemp.path();
    std::string mProgram;
};

// Status messages posted since the last call.
inline std::vector<std::string> takeStatusMessages()
{
    std::lock_guard<std::mutex> lock(gm::statusMessagesMutex);
    std::vector<std::string> texts;
    for (const gm::StatusMessage& m : gm::statusMessages)
        texts.push_back(m.text);
    gm::statusMessages.clear();
    return texts;
}

} // namespace lwtest
