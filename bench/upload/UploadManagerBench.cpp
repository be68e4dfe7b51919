// The show upload end to end, from the key that starts it to the devices' simulators, through
// the device list and the upload manager with the application's frame loop at 60 frames a
// second (each frame: the devices' update, then the manager's). One JSON line per figure:
//  - a 5-minute show to a Kpoi poi: time from the key to the first payload byte with a cold
//    cache (generation first) and a warm one (the unchanged show again);
//  - the longest main-thread frame around the start of an upload (the key's frame holds
//    uploadTrackToBank, and with it the QSF compile of radio uploads) against the 16 ms goal,
//    for the Kpoi show, a 5-minute ZO show and a dense one (100 ms elements without gaps);
//    only the upload's share of the frame is measured, not drawing;
//  - a 64 KB show to a Kpoi poi: key to last acknowledgement against its wire time at
//    11,520 B/s;
//  - log lines per second during a long radio upload;
//  - as the reference of the radio frames, the two halves of a QSF generation: the script,
//    written on the main thread, and its compile, which runs on a worker.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "MixedShow.h"
#include "SimProcess.h"
#include "Transcript.h"
#include "comm/DeviceList.h"
#include "comm/KpoiDevice.h"
#include "comm/RemoteDevice.h"
#include "comm/RemoteUploader.h"
#include "comm/SlaveList.h"
#include "core/Globals.h"
#include "effects/KpoiGenerator.h"
#include "effects/ZoExport.h"
#include "formats/QsfCommandList.h"
#include "model/DataCache.h"
#include "model/TrackList.h"
#include "platform/Log.h"
#include "platform/LogCaptureSink.h"
#include "upload/UploadManager.h"

using namespace gm;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double bytesPerMs = 11.52;
constexpr double frameMs = 1000.0 / 60.0;
constexpr double frameGoalMs = 16.0;
constexpr int showMs = 5 * 60 * 1000;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// A simulator listed in the extra-ports file, with its transcript placed on this clock.
struct Sim {
    Sim(const std::filesystem::path& dir, const std::string& name, const std::string& program,
        std::vector<std::string> args, lwsim::ExtraPortsFile& ports, const std::string& hardwareId)
        : transcript((dir / (name + ".transcript")).string())
    {
        args.insert(args.end(), {"--transcript", transcript});
        ok = process.start(program, args);
        published = Clock::now();
        if (ok)
            ports.add({process.port(), name, hardwareId});
    }

    // Milliseconds of the transcript's clock at a time of this process: the port is published
    // just after the "plugged in" note.
    double transcriptMsAt(Clock::time_point t) const
    {
        for (const lwsim::Transcript::Entry& e : lwsim::Transcript::read(transcript))
            if (e.direction == '#' && e.bytes.rfind("plugged in", 0) == 0)
                return e.ms + msBetween(published, t);
        return msBetween(published, t);
    }

    // When the first byte after the line that begins with header came, on the transcript's clock;
    // negative while none came. Bytes come at the line rate, an entry is written at its last.
    double firstByteAfter(const std::string& header) const
    {
        std::string stream;
        std::vector<std::pair<size_t, double>> ends; // stream end offset and time of each entry
        for (const lwsim::Transcript::Entry& e : lwsim::Transcript::read(transcript)) {
            if (e.direction != '<')
                continue;
            stream += e.bytes;
            ends.emplace_back(stream.size(), e.ms);
        }
        const size_t at = stream.find(header);
        const size_t lineEnd = at == std::string::npos ? at : stream.find('\n', at);
        if (lineEnd == std::string::npos || lineEnd + 1 >= stream.size())
            return -1.0;
        const size_t first = lineEnd + 1;
        for (const auto& [end, ms] : ends)
            if (first < end)
                return ms - double(end - 1 - first) / bytesPerMs;
        return -1.0;
    }

    std::string transcript;
    lwsim::SimProcess process;
    Clock::time_point published;
    bool ok = false;
};

class Bench {
public:
    Bench() : dir(makeDir()), ports(dir / "ports")
    {
        setenv("HOME", dir.c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        trackList->setup(&tracksArea, &timelineView);
        devices = std::make_shared<DeviceList>();
        devices->setOpenedDialog();
        manager = std::make_shared<UploadManager>(devices, trackList);
    }
    ~Bench()
    {
        manager.reset();
        devices->stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // One frame of the application's loop: the upload's share of it, in ms; then the rest of
    // the frame's period passes.
    double frame(const std::function<void()>& before = {})
    {
        const auto start = Clock::now();
        if (before)
            before();
        devices->updateDevices();
        manager->update();
        const double spent = msBetween(start, Clock::now());
        std::this_thread::sleep_until(start + std::chrono::microseconds(int(frameMs * 1000)));
        return spent;
    }

    // Frames until done() holds; the longest frame seen, or -1 when it never did.
    double framesUntil(const std::function<bool()>& done, int seconds = 600)
    {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        double longest = 0.0;
        while (!done()) {
            if (Clock::now() > end)
                return -1.0;
            longest = std::max(longest, frame());
        }
        return longest;
    }

    // Selects the entry of the group and, of the devices, only the handles the filter takes.
    void choose(const TrackGroupRef& group, const std::function<bool(const DeviceHandleRef&)>& target)
    {
        manager->createListForUpload();
        for (UploadTrackEntry& entry : manager->getEntries())
            if (entry.group == group) {
                for (UploadTrackEntry& other : manager->getEntries())
                    other.selected = false;
                entry.select();
            }
        for (const DeviceHandleRef& handle : devices->getHandles())
            target(handle) ? handle->select() : handle->deselect();
    }

    TrackGroupRef addShow(const std::string& name, const DeviceConfig& config, int elementMs, int gapMs, int length)
    {
        return fill(trackList->addGroup(config, name), elementMs, gapMs, length);
    }

    // The same outside the track list.
    TrackGroupRef makeShow(const DeviceConfig& config, int elementMs, int gapMs, int length)
    {
        TrackGroupRef group = TrackGroup::create(&tracksArea, &timelineView);
        group->setDeviceConfig(config);
        return fill(group, elementMs, gapMs, length);
    }

    TrackGroupRef fill(TrackGroupRef group, int elementMs, int gapMs, int length)
    {
        std::vector<AbstractElementRef>& elements = group->getTrack(0)->editElements();
        int index = 0;
        for (int start = 0; start + elementMs <= length; start += elementMs + gapMs, ++index) {
            AbstractElementRef element = bench::makeMixedElement(index);
            element->setTimes(start, start + elementMs);
            elements.push_back(element);
        }
        group->getTrack(0)->setChanged();
        endMark = std::max(endMark, length);
        return group;
    }

    bool waitFor(const std::function<bool()>& done, int seconds = 120)
    {
        return framesUntil(done, seconds) >= 0.0;
    }

    std::shared_ptr<KpoiDevice> kpoiOn(const Sim& sim) const
    {
        for (const auto& device : devices->getKpoiDevices())
            if (device->mPort && device->mPort->getPortName() == sim.process.port())
                return device;
        return nullptr;
    }

    std::filesystem::path dir;
    lwsim::ExtraPortsFile ports;
    Rectf tracksArea{200.0f, 50.0f, 1200.0f, 800.0f};
    Rectf timelineView{200.0f, 30.0f, 1200.0f, 800.0f};
    std::shared_ptr<TrackList> trackList = std::make_shared<TrackList>();
    std::shared_ptr<DeviceList> devices;
    std::shared_ptr<UploadManager> manager;

private:
    static std::filesystem::path makeDir()
    {
        char pattern[] = "/tmp/lw-upmgrbench-XXXXXX";
        return ::mkdtemp(pattern);
    }
};

const std::string usbId = "USB VID:PID=1669:1026";
const std::string remoteId = "USB VID:PID=04D8:00DF SER=1";

bool isKpoi(const DeviceHandleRef& handle) { return handle->isKpoiHandle(); }

// Key to the first payload byte of a Kpoi upload; the simulator unplugs soon after it.
void keyToFirstByte(Bench& b, const TrackGroupRef& show, bool cold, int run)
{
    Sim sim(b.dir, "poi" + std::to_string(run), LW_SIM_KPOI_PROGRAM,
            {"--id", "KPOI4_136_v0.44_A", "--memory", "65536", "--unplug-after", "64"}, b.ports, usbId);
    if (!sim.ok || !b.waitFor([&] {
            auto device = b.kpoiOn(sim);
            return device && device->isInitialized() && !device->getName().empty();
        })) {
        std::fprintf(stderr, "bench_upload_manager: the Kpoi simulator was not found\n");
        return;
    }
    b.choose(show, isKpoi);
    if (cold)
        show->getDataCaches().clear();
    const auto key = Clock::now();
    const double keyFrame = b.frame([&] { b.manager->uploadTrackToBank(0); });
    double longest = keyFrame;
    double firstMs = -1.0;
    const double around = b.framesUntil([&] { return (firstMs = sim.firstByteAfter("w1,")) >= 0.0; });
    longest = std::max(longest, around);
    const double keyMs = sim.transcriptMsAt(key);
    std::printf("{\"figure\":\"key_to_first_payload_byte\",\"show\":\"5 min, Kpoi 136 LEDs\",\"cache\":\"%s\","
                "\"seconds\":%.3f,\"longest_frame_ms\":%.2f,\"key_frame_ms\":%.2f,\"frame_goal_ms\":%.1f,"
                "\"loadavg\":\"%s\"}\n",
                cold ? "cold" : "warm", (firstMs - keyMs) / 1000.0, longest, keyFrame, frameGoalMs,
                bench::loadAverage().c_str());
    std::fflush(stdout);
    b.ports.remove(sim.process.port());
    b.waitFor([&] { return !b.kpoiOn(sim) && b.manager->getRelations().empty(); });
}

// A Kpoi show of about 64 KB of script, key to the upload's end as the device reports it.
void usb64k(Bench& b)
{
    Sim sim(b.dir, "poi64", LW_SIM_KPOI_PROGRAM, {"--id", "KPOI4_136_v0.44_A", "--memory", "65536"}, b.ports,
            usbId);
    std::shared_ptr<KpoiDevice> device;
    if (!sim.ok || !b.waitFor([&] {
            device = b.kpoiOn(sim);
            return device && device->isInitialized() && !device->getName().empty();
        })) {
        std::fprintf(stderr, "bench_upload_manager: the Kpoi simulator was not found\n");
        return;
    }
    // The show's length is found by measuring the script the engine makes of it.
    const DeviceSegment segment = device->getDeviceConfig();
    auto scriptOf = [&](int length) {
        KpoiGenerator generator(b.makeShow(DeviceConfig(136), 400, 100, length));
        generator.generate(segment, 0, 0);
        generator.wait();
        return generator.getCacheEntry()->getKpoiScript().size();
    };
    int length = 10000;
    for (int i = 0; i < 3; ++i)
        length = std::max(1000, int(double(length) * 65536.0 / double(std::max<size_t>(1, scriptOf(length)))));
    TrackGroupRef show = b.addShow("Sixty four", DeviceConfig(136), 400, 100, length);
    b.choose(show, isKpoi);
    const auto key = Clock::now();
    b.frame([&] { b.manager->uploadTrackToBank(1); });
    const double longest = b.framesUntil([&] {
        return b.manager->getRelations().empty() && !device->uploading.load() && !device->waiting.load() &&
               device->uploadProgress.load() == -1;
    });
    const double seconds = msBetween(key, Clock::now()) / 1000.0;
    const DataCacheRef entry = show->getDataCaches().empty() ? nullptr : show->getDataCaches().front();
    const double bytes = entry ? double(entry->getKpoiScript().size()) : 0.0;
    const double wire = bytes / bytesPerMs / 1000.0;
    std::printf("{\"figure\":\"usb_64k_end_to_end\",\"script_bytes\":%.0f,\"seconds\":%.3f,\"wire_s\":%.3f,"
                "\"ratio_wire_to_end_to_end\":%.3f,\"stored\":\"%s\",\"longest_frame_ms\":%.2f,\"loadavg\":\"%s\"}\n",
                bytes, seconds, wire, seconds > 0 ? wire / seconds : 0.0,
                device->getBankName(1) == "Sixty four" ? "yes" : "no", longest, bench::loadAverage().c_str());
    std::fflush(stdout);
    b.ports.remove(sim.process.port());
}

// Radio uploads of the ZO shows: the key's frame with the QSF compile in it, and for the dense
// show the log lines written while its upload runs.
void radio(Bench& b, const TrackGroupRef& zoShow, const TrackGroupRef& dense)
{
    Sim sim(b.dir, "remote", lwsim::remoteDeviceProgram(), {"--slaves", "1", "--memory", "1048576,1000000"},
            b.ports, remoteId);
    auto slaveReady = [&] {
        for (const auto& remote : b.devices->getRemotes())
            for (const auto& slave : remote->slaveList->getSlaves(false))
                if (slave->mBanksLoaded && slave->isInRange() && remote->cmdQueue->isEmpty())
                    return true;
        return false;
    };
    if (!sim.ok || !b.waitFor(slaveReady, 180)) {
        std::fprintf(stderr, "bench_upload_manager: the remote's slave was not found\n");
        return;
    }
    auto isSlave = [](const DeviceHandleRef& handle) { return handle->isSlaveHandle(); };
    auto idle = [&] { return b.manager->getRelations().empty() && !b.devices->isAnyRemoteUploading(); };
    for (const TrackGroupRef& show : {zoShow, dense}) {
        const bool isDense = show == dense;
        // Reference: the two halves of the QSF generation, the script written on the main thread
        // and the compile that runs on a worker (it ran inside the key's frame before).
        std::string script;
        const auto written = Clock::now();
        script = ZoExport::createScript(show);
        const auto compiled = Clock::now();
        QsfCommandList list(script);
        std::printf("{\"figure\":\"qsf_generation_halves\",\"show\":\"%s\",\"script_ms\":%.2f,"
                    "\"compile_ms\":%.2f,\"frame_goal_ms\":%.1f,\"loadavg\":\"%s\"}\n",
                    isDense ? "dense" : "plain", msBetween(written, compiled), msBetween(compiled, Clock::now()),
                    frameGoalMs, bench::loadAverage().c_str());
        b.choose(show, isSlave);
        show->getDataCaches().clear();
        platform::LogCaptureSink::Scope log;
        const auto key = Clock::now();
        const double keyFrame = b.frame([&] { b.manager->uploadTrackToBank(isDense ? 3 : 2); });
        double longest = keyFrame;
        longest = std::max(longest, b.framesUntil([&] { return b.devices->isAnyRemoteUploading(); }));
        const size_t linesAtStart = log->lines().size();
        const auto uploadStart = Clock::now();
        b.framesUntil(idle, 900);
        const double uploadSeconds = msBetween(uploadStart, Clock::now()) / 1000.0;
        const size_t records = show->getDataCaches().empty() ? 0 : show->getDataCaches().front()->getQsfData().commands.size();
        std::printf("{\"figure\":\"radio_upload_start\",\"show\":\"%s\",\"qsf_records\":%zu,\"key_frame_ms\":%.2f,"
                    "\"longest_frame_ms\":%.2f,\"frame_goal_ms\":%.1f,\"key_to_upload_start_s\":%.3f,"
                    "\"loadavg\":\"%s\"}\n",
                    isDense ? "5 min, 100 ms elements, no gaps" : "5 min, 400 ms elements, 100 ms gaps", records,
                    keyFrame, longest, frameGoalMs, msBetween(key, uploadStart) / 1000.0, bench::loadAverage().c_str());
        const size_t lines = log->lines().size() - linesAtStart;
        std::printf("{\"figure\":\"log_lines_during_radio_upload\",\"show\":\"%s\",\"upload_s\":%.3f,\"lines\":%zu,"
                    "\"lines_per_s\":%.2f,\"loadavg\":\"%s\"}\n",
                    isDense ? "dense" : "plain", uploadSeconds, lines,
                    uploadSeconds > 0 ? double(lines) / uploadSeconds : 0.0, bench::loadAverage().c_str());
        std::fflush(stdout);
    }
    b.ports.remove(sim.process.port());
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    platform::Log::removeAllSinks();
    Bench b;
    TrackGroupRef kpoiShow = b.addShow("Kpoi show", DeviceConfig(136), 400, 100, showMs);
    TrackGroupRef zoShow = b.addShow("Zo show", DeviceConfig(1), 400, 100, showMs);
    TrackGroupRef dense = b.addShow("Dense", DeviceConfig(1), 100, 0, showMs);
    keyToFirstByte(b, kpoiShow, true, 0);
    keyToFirstByte(b, kpoiShow, false, 1);
    usb64k(b);
    if (!quick)
        radio(b, zoShow, dense);
    return 0;
}
