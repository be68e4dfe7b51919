#pragma once
// The firmware wizard's model over a real device list: simulators on pseudo-terminals listed
// in the extra-ports file and found by discovery, a firmware library in the test's folder, and
// frames that run the devices' updates and the wizard's update as the application does.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SimProcess.h"
#include "Transcript.h"
#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "comm/KpoiDevice.h"
#include "comm/RemoteDevice.h"
#include "comm/RemoteUpdater.h"
#include "firmware/UpdateFwManager.h"
#include "platform/Dialogs.h"
#include "platform/ScriptedDialogs.h"
#include "support/TestSupport.h"

namespace lwtest {

const std::string classicRemoteId = "USB VID:PID=04D8:00DF SER=1";
const std::string remoteProId = "USB VID:PID=04B4:0102";
const std::string kpoiId = "USB VID:PID=1669:1026";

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

// One simulator and the lines the application wrote to it.
class WizardSim {
public:
    WizardSim(const std::filesystem::path& dir, const std::string& name) : mTranscript(dir / (name + ".transcript")) {}

    bool start(const std::string& program, std::vector<std::string> args)
    {
        args.insert(args.end(), {"--transcript", mTranscript.string()});
        return process.start(program, args);
    }
    std::string port() const { return process.port(); }
    std::string transcript() const { return lwtest::readFile(mTranscript); }
    std::vector<std::string> commands() const
    {
        const std::string bytes = lwsim::Transcript::bytesOf(mTranscript.string(), '<');
        std::vector<std::string> out;
        size_t from = 0;
        for (size_t end; (end = bytes.find('\n', from)) != std::string::npos; from = end + 1)
            out.push_back(bytes.substr(from, end - from));
        return out;
    }
    bool received(const std::string& command) const
    {
        for (const std::string& line : commands())
            if (line == command)
                return true;
        return false;
    }

    lwsim::SimProcess process;

private:
    std::filesystem::path mTranscript;
};

class Wizard {
public:
    Wizard()
    {
        std::filesystem::create_directories(library());
        list = std::make_shared<gm::DeviceList>();
        list->getFirmwareConfig()->firmwarePath = library();
        manager = std::make_shared<gm::UpdateFwManager>(list);
        // Scans every 2 s while a device dialog is open, as the wizard's is.
        manager->onDialogShown();
        platform::Dialogs::install(dialogs);
    }
    ~Wizard()
    {
        platform::Dialogs::install(nullptr);
        list->stop();
    }

    std::filesystem::path library() const { return dir.path() / "firmware"; }
    void addLibraryFile(const std::string& name, const std::string& bytes) { writeFile(library() / name, bytes); }

    WizardSim* plug(const std::string& name, const std::string& program, std::vector<std::string> args,
                    const std::string& hardwareId)
    {
        sims.push_back(std::make_unique<WizardSim>(dir.path(), name));
        args.insert(args.begin(), "--no-pacing");
        if (!sims.back()->start(program, args))
            return nullptr;
        ports.add({sims.back()->port(), name, hardwareId});
        return sims.back().get();
    }
    void unplug(WizardSim* sim) { ports.remove(sim->port()); }

    // A remote with its props; ready ("idle") unless the status says otherwise.
    WizardSim* plugRemote(std::vector<std::string> args = {}, const std::string& name = "remote")
    {
        args.insert(args.begin(), {"--slaves", "0"});
        return plug(name, lwsim::remoteDeviceProgram(), args, classicRemoteId);
    }
    WizardSim* plugKpoi(const std::string& id, const std::string& name = "kpoi")
    {
        return plug(name, LW_SIM_KPOI_PROGRAM, {"--id", id, "--extra-ports", ports.file().string()}, kpoiId);
    }

    // One frame of the application: the devices' updates, then the wizard's.
    void frame()
    {
        list->updateDevices();
        manager->update();
    }
    bool frameUntil(const std::function<bool()>& done)
    {
        return waitFor([&] {
            frame();
            return done();
        });
    }
    bool reachState(int state)
    {
        return frameUntil([&] { return manager->state == state; });
    }

    std::shared_ptr<gm::RemoteDevice> readyRemote() const { return list->getReadyRemote(); }
    // The remote takes show commands again: update mode over, queue unlocked.
    bool remoteReleased(WizardSim* sim)
    {
        const auto remote = list->getRemotes().empty() ? nullptr : list->getRemotes()[0];
        return remote && !remote->cmdQueue->mLocked && remote->remoteUpdater->progress == -1 && sim->received("ufwoff");
    }

    ScopedHome home;
    TempDir dir;
    lwsim::ExtraPortsFile ports{dir.path() / "ports"};
    std::vector<std::unique_ptr<WizardSim>> sims;
    std::shared_ptr<platform::ScriptedDialogs> dialogs = std::make_shared<platform::ScriptedDialogs>();
    std::shared_ptr<gm::DeviceList> list;
    std::shared_ptr<gm::UpdateFwManager> manager;
};

} // namespace lwtest
