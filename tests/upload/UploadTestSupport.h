#pragma once
// Show data made by the engine for the radio upload tests (a QSF show compiled from ZO script
// text, a Kpoi image from the generator), and the traffic of the remote simulator with the
// time of each command.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "RemoteSimSupport.h"
#include "comm/RemoteDevice.h"
#include "comm/SlaveList.h"
#include "ShowTestSupport.h"
#include "effects/KpoiGenerator.h"
#include "effects/ZoExport.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoSolidElement.h"
#include "formats/QsfCommandList.h"
#include "model/DataCache.h"
#include "Transcript.h"

namespace lwtest {

// A ZO1 show of `elements` solid and gradient elements, half a second apart, compiled.
inline gm::DataCacheRef qsfShow(ShowFixture& fixture, const std::string& name, int elements)
{
    gm::TrackGroupRef group = fixture.makeGroup(name, {36}, gm::DeviceHardware::HW_ZO1);
    for (int i = 0; i < elements; ++i) {
        const gm::Color colour(float(i % 3) / 2.0f, 0.5f, 1.0f - float(i % 5) / 4.0f);
        if (i % 2)
            ShowFixture::place(group->getTrack(0), std::make_shared<gm::ZoGradientElement>(gm::Color(0.0f), colour),
                               i * 500, i * 500 + 400);
        else
            ShowFixture::place(group->getTrack(0), std::make_shared<gm::ZoSolidElement>(colour), i * 500,
                               i * 500 + 400);
    }
    gm::endMark = elements * 500 + 500;
    gm::DataCacheList list;
    gm::DataCacheRef entry = gm::DataCache::addToList(list, group->getDeviceConfig().getSegments().front(), 0);
    entry->setQsfData(gm::QsfCommandList(gm::ZoExport::createScript(group)));
    return entry;
}

// A compiled Kpoi image for a ZO2 prop of `leds` LEDs, `elements` elements long.
inline gm::DataCacheRef kpoiImage(ShowFixture& fixture, int leds, int elements)
{
    gm::TrackGroupRef group = fixture.makeGroup("Zo2 show", {leds}, gm::DeviceHardware::HW_ZO2_CUSTOM);
    for (int i = 0; i < elements; ++i)
        ShowFixture::place(group->getTrack(0),
                           std::make_shared<gm::ZoSolidElement>(gm::Color(float(i % 2), 0.2f, 0.7f)), i * 300,
                           i * 300 + 200);
    gm::endMark = elements * 300 + 300;
    gm::KpoiGenerator generator(group);
    generator.generate(group->getDeviceConfig().getSegments().front(), 0, 0);
    generator.wait();
    return generator.getCacheEntry();
}

// The remote's first information load done, every slave's banks read; the slaves write what
// they store into dumpDir.
inline std::unique_ptr<gm::RemoteDevice> connectRemote(RemoteSim& remoteSim, std::vector<std::string> args,
                                                      const std::filesystem::path& dumpDir,
                                                      int kind = gm::RemoteDevice::KIND_CLASSIC)
{
    args.insert(args.end(), {"--upload-dump", dumpDir.string()});
    EXPECT_TRUE(remoteSim.start(args)) << remoteSim.sim.error();
    auto remote = remoteSim.makeRemote(kind);
    // Older remotes learn that a slave is in range from the first pass's answers and
    // read its banks in the next one. A pass has run to its end once the queue has settled: its
    // last answer handled and nothing that handler queued left to write.
    bool loaded = false;
    for (int pass = 0; pass < 3 && !loaded; ++pass) {
        remote->initialize();
        EXPECT_TRUE(RemoteSim::waitFor([&] { return remote->isInitialized() && remote->cmdQueue->isSettled(); }));
        loaded = true;
        for (const gm::SlaveDeviceRef& slave : remote->slaveList->getSlaves(false))
            loaded = loaded && slave->mBanksLoaded;
    }
    EXPECT_TRUE(loaded);
    return remote;
}

inline std::string bytesOfHex(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The commands the simulator received with the millisecond each arrived, from its transcript.
// A long command arrives in several chunks; its time is that of its last chunk.
inline std::vector<std::pair<double, std::string>> timedCommands(const std::filesystem::path& transcript)
{
    std::vector<std::pair<double, std::string>> out;
    std::string pending;
    for (const lwsim::Transcript::Entry& entry : lwsim::Transcript::read(transcript.string())) {
        if (entry.direction != '<')
            continue;
        for (char c : entry.bytes) {
            if (c == '\n') {
                out.emplace_back(entry.ms, pending);
                pending.clear();
            } else {
                pending += c;
            }
        }
    }
    return out;
}

} // namespace lwtest
