#pragma once
// A remote under test: the remote simulator on a pseudo-terminal, its port opened as the
// application opens it, and the commands the simulator received, read back from its
// transcript.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SimProcess.h"
#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "comm/RemoteDevice.h"
#include "support/TestSupport.h"
#include "Transcript.h"

namespace lwtest {

class RemoteSim {
public:
    explicit RemoteSim(std::filesystem::path dir) : mTranscript(std::move(dir) / "remote-transcript.txt") {}

    // Starts the simulator with args; the remote is made by makeRemote.
    bool start(std::vector<std::string> args)
    {
        args.insert(args.end(), {"--transcript", mTranscript.string()});
        if (!sim.start(lwsim::remoteDeviceProgram(), args))
            return false;
        port = gm::AbstractSerial::makePort(sim.port());
        return bool(port);
    }

    std::unique_ptr<gm::RemoteDevice> makeRemote(int kind = gm::RemoteDevice::KIND_CLASSIC)
    {
        return std::make_unique<gm::RemoteDevice>(port, firmwareConfig, kind);
    }

    // The lines the application wrote, in order.
    std::vector<std::string> commands() const
    {
        const std::string bytes = lwsim::Transcript::bytesOf(mTranscript.string(), '<');
        std::vector<std::string> out;
        size_t from = 0;
        for (size_t end; (end = bytes.find('\n', from)) != std::string::npos; from = end + 1)
            out.push_back(bytes.substr(from, end - from));
        return out;
    }

    // Everything the simulator sent, as one text.
    std::string replies() const { return lwsim::Transcript::bytesOf(mTranscript.string(), '>'); }

    // Polls until done() holds; false when it still does not after a long while, so that a
    // broken case fails instead of hanging. Not a timing check: the bound is generous.
    static bool waitFor(const std::function<bool()>& done, int seconds = lwtest::hangSeconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // Waits until the remote wrote count commands and its queue is empty.
    bool waitForCommands(gm::RemoteDevice& remote, size_t count)
    {
        return waitFor([&] { return commands().size() >= count && remote.cmdQueue->isEmpty(); });
    }

    lwsim::SimProcess sim;
    std::shared_ptr<gm::AbstractSerial> port;
    std::shared_ptr<gm::FirmwareConfig> firmwareConfig = std::make_shared<gm::FirmwareConfig>();

private:
    std::filesystem::path mTranscript;
};

} // namespace lwtest
