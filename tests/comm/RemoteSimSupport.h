#pragma once
// A remote under test: the remote simulator on a pseudo-terminal, its port opened as the
// application opens it, and the commands the simulator received, read back from its
// transcript.
#include <chrono>
#include <filesystem>
#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SimProcess.h"
#include "comm/AbstractSerial.h"
#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "comm/RemoteDevice.h"
#include "comm/SlaveList.h"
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

// A device put into a running device list by hand stays there only while its port is listed:
// the simulator lists its own port in ports, under an id that discovery leaves alone.
inline std::vector<std::string> listedIn(const lwsim::ExtraPortsFile& ports, std::vector<std::string> args)
{
    args.insert(args.end(), {"--extra-ports", ports.file().string(), "--hwid", "USB VID:PID=0000:0000"});
    return args;
}

// A classic remote with one slave on the simulator, its port listed in ports, initialised and
// done loading, and the commands it received since: those a test sent.
struct SimRemote {
    using Commands = std::vector<std::string>;

    SimRemote(const lwsim::ExtraPortsFile& ports, std::vector<std::string> args) : sim(dir.path())
    {
        grouped = std::find(args.begin(), args.end(), "--group") != args.end();
        args.insert(args.begin(), {"--no-pacing", "--slaves", "1"});
        EXPECT_TRUE(sim.start(listedIn(ports, std::move(args)))) << sim.sim.error();
        remote = std::shared_ptr<gm::RemoteDevice>(sim.makeRemote());
        remote->initialize();
        EXPECT_TRUE(RemoteSim::waitFor([&] { return loaded(); }));
        before = sim.commands().size();
    }

    bool loaded()
    {
        const auto slaves = remote->slaveList->getSlaves(false);
        if (slaves.empty() || !remote->cmdQueue->isSettled())
            return false;
        for (const auto& slave : slaves)
            if (!slave->mBanksLoaded)
                return false;
        return true;
    }
    // Everything received since loading, or since the hand-over to a device list.
    Commands received() const
    {
        const Commands all = sim.commands();
        return Commands(all.begin() + long(std::min(before, all.size())), all.end());
    }
    // Once the queue is empty and at least count commands came.
    bool hasReceived(size_t count) const { return received().size() >= count && remote->cmdQueue->isEmpty(); }
    // What came, once count commands have.
    Commands since(size_t count) const
    {
        RemoteSim::waitFor([&] { return hasReceived(count); });
        return received();
    }
    // The group the live commands name: the group id in group mode, else "0".
    std::string group() const { return grouped ? std::to_string(remote->groupMask) : "0"; }

    // Hands the remotes to a running list. A scan of the list that sees their ports asks each
    // remote for its information again; counting starts once such a scan has run and every
    // remote has loaded what it asked, so that a test counts only what it sends.
    static void handTo(gm::DeviceList& list, const std::vector<SimRemote*>& remotes)
    {
        for (SimRemote* r : remotes)
            list.addDevice(r->remote);
        EXPECT_TRUE(RemoteSim::waitFor([&] {
            const std::string report = list.getLastReport();
            return std::all_of(remotes.begin(), remotes.end(), [&](SimRemote* r) {
                return report.find(r->sim.sim.port() + " ") != std::string::npos && r->loaded();
            });
        })) << list.getLastReport();
        for (SimRemote* r : remotes)
            r->before = r->sim.commands().size();
    }

    TempDir dir;
    RemoteSim sim;
    std::shared_ptr<gm::RemoteDevice> remote;
    size_t before = 0;
    bool grouped = false;
};

} // namespace lwtest
