#pragma once
// A show in a real track list and the devices of a real device list, found on their
// simulators through the extra-ports file; frames are the application's per-frame calls.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ShowTestSupport.h"
#include "SimProcess.h"
#include "Transcript.h"
#include "comm/DeviceList.h"
#include "comm/RemoteDevice.h"
#include "comm/SlaveList.h"
#include "comm/ZoFirmware.h"
#include "effects/ZoSolidElement.h"
#include "model/TrackList.h"
#include "support/KpoiNames.h"
#include "support/TestSupport.h"
#include "upload/UploadManager.h"

namespace lwtest {

inline std::string kpoiSimProgram() { return LW_SIM_KPOI_PROGRAM; }
inline std::string zo2SimProgram() { return LW_SIM_ZO2_PROGRAM; }

const std::string usbDeviceId = "USB VID:PID=1669:1026";
const std::string classicRemoteId = "USB VID:PID=04D8:00DF SER=1";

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

// One simulator with its transcript and the folder it stores shows in.
class Sim {
public:
    Sim(const std::filesystem::path& dir, std::string name)
        : name(std::move(name)), transcript(dir / (this->name + ".transcript")), store(dir / (this->name + "-store"))
    {
        std::filesystem::create_directories(store);
    }

    std::vector<std::string> commands() const
    {
        std::vector<std::string> out;
        const std::string bytes = lwsim::Transcript::bytesOf(transcript.string(), '<');
        size_t from = 0;
        for (size_t end; (end = bytes.find('\n', from)) != std::string::npos; from = end + 1)
            out.push_back(bytes.substr(from, end - from));
        return out;
    }
    std::string stored(const std::string& file) const
    {
        const std::filesystem::path path = store / file;
        return std::filesystem::exists(path) ? readFile(path) : std::string();
    }

    std::string name;
    std::filesystem::path transcript;
    std::filesystem::path store;
    lwsim::SimProcess process;
};

// A track list with the show, a device list and the manager over both.
class UploadBench : public ShowFixture {
public:
    UploadBench()
    {
        trackList->setup(&tracksArea, &timelineView);
    }
    ~UploadBench()
    {
        manager.reset();
        if (devices)
            devices->stop();
    }

    // Starts a simulator and lists its port; args of the program's own.
    Sim* plug(const std::string& name, const std::string& program, std::vector<std::string> args,
              const std::string& hardwareId = usbDeviceId)
    {
        sims.push_back(std::make_unique<Sim>(dir.path(), name));
        Sim& sim = *sims.back();
        args.insert(args.end(), {"--transcript", sim.transcript.string()});
        if (program == kpoiSimProgram() || program == zo2SimProgram())
            args.insert(args.end(), {"--store", sim.store.string()});
        else
            args.insert(args.end(), {"--upload-dump", sim.store.string()});
        if (!sim.process.start(program, args))
            return nullptr;
        ports.add({sim.process.port(), name, hardwareId});
        if (program == kpoiSimProgram())
            for (size_t i = 0; i + 1 < args.size(); ++i)
                if (args[i] == "--name")
                    kpoiNames[sim.process.port()] = args[i + 1];
        return &sim;
    }

    // True once every initialised Kpoi on a plugged simulator reports the name the simulator
    // was given; one that does not is asked again.
    bool kpoiNamesRead() const { return lwtest::kpoiNamesRead(devices->getKpoiDevices(), kpoiNames); }

    // The port vanishes from the system and from the list of extra ports.
    void unplug(Sim& sim)
    {
        ports.remove(sim.process.port());
        sim.process.unplug();
    }

    // The device list, once the simulators are plugged; rescans every 2 s, as with the upload
    // dialog open.
    void startDevices()
    {
        devices = std::make_shared<gm::DeviceList>();
        devices->setOpenedDialog();
        manager = std::make_shared<gm::UploadManager>(devices, trackList);
    }

    // Every remote initialised with the given number of slaves each, their banks read.
    bool remotesReady(size_t remotes, size_t slavesEach) const
    {
        const auto all = devices->getRemotes();
        if (all.size() != remotes)
            return false;
        for (const auto& remote : all) {
            if (!remote->initialized.load() || !remote->cmdQueue->isEmpty())
                return false;
            const auto slaves = remote->slaveList->getSlaves(false);
            if (slaves.size() != slavesEach)
                return false;
            for (const auto& slave : slaves)
                if (!slave->mBanksLoaded || !slave->isInRange())
                    return false;
        }
        return true;
    }

    // The application's frame: the devices, then the manager; watch runs after each.
    void frame()
    {
        devices->updateDevices();
        manager->update();
    }
    bool runFrames(const std::function<bool()>& done, int seconds = lwtest::hangSeconds)
    {
        return waitFor(
            [&] {
                frame();
                return done();
            },
            seconds);
    }

    // A group of solid elements, 400 ms each, 500 ms apart, on the configuration.
    gm::TrackGroupRef addShow(const std::string& name, const gm::DeviceConfig& config, int elements)
    {
        gm::TrackGroupRef group = trackList->addGroup(config, name);
        for (int i = 0; i < elements; ++i)
            place(group->getTrack(0),
                  std::make_shared<gm::ZoSolidElement>(gm::Color(float(i % 2), 0.3f, float(i % 3) / 2.0f)),
                  i * 500, i * 500 + 400);
        gm::endMark = std::max(gm::endMark, elements * 500 + 500);
        return group;
    }

    std::shared_ptr<gm::TrackList> trackList = std::make_shared<gm::TrackList>();
    std::shared_ptr<gm::DeviceList> devices;
    std::shared_ptr<gm::UploadManager> manager;
    ScopedHome home;
    TempDir dir;
    lwsim::ExtraPortsFile ports{dir / "ports"};
    std::vector<std::unique_ptr<Sim>> sims;
    std::map<std::string, std::string> kpoiNames; // a Kpoi simulator's port: its --name
};

} // namespace lwtest
