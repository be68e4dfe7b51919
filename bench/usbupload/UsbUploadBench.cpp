// Show uploads to USB devices against their simulators, paced at the line rate (11,520 B/s).
// One JSON line per figure:
//  - Kpoi script, ZO2 binary frames and ZO2 hexadecimal text of about 1 KB, 64 KB and 512 KB
//    (--quick: 1 KB and 64 KB): the data phase (payload bytes over the time from the first to
//    the last payload byte, as the simulator received them) against the line rate, goal 0.9;
//    the hexadecimal text against its ceiling of 0.498 (two characters a byte, 4 framing bytes
//    per 1,020), goal 0.9 of it; the end-to-end time from the first command to the last
//    acknowledgement beside the data phase, which leaves the fixed overhead (about 0.8 s Kpoi,
//    1 s ZO2); the process's CPU time over the upload;
//  - firmware lines per second during a Kpoi update against what the line rate allows.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "SimProcess.h"
#include "comm/AbstractSerial.h"
#include "comm/FirmwareConfig.h"
#include "comm/KpoiDevice.h"
#include "comm/Zo2Device.h"
#include "model/DeviceHardware.h"
#include "model/KpoiCache.h"
#include "platform/Log.h"

using namespace gm;

namespace {

constexpr double bytesPerMs = 11.52;
constexpr double hexCeiling = 1020.0 / (2.0 * 1024.0);

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool waitFor(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// One transcript entry: time in ms, direction, the entry's text as written (escaped).
struct Entry {
    double ms = 0.0;
    char direction = '#';
    std::string text;
};

std::vector<Entry> readTranscript(const std::string& path)
{
    std::vector<Entry> entries;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Entry e;
        fields >> e.ms >> e.direction;
        std::getline(fields, e.text);
        if (!e.text.empty() && e.text[0] == ' ')
            e.text.erase(0, 1);
        entries.push_back(e);
    }
    return entries;
}

std::string unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == 'x') {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

// The payload is what the application sent after the line that begins with start and before
// the last occurrence of end; the simulator reads in small chunks, so both are looked up in
// the joined stream. first and last: when the payload's first and last bytes came (an entry
// is logged when its last byte came, each byte a wire time after the one before);
// lastAnswerMs: the last answer before end.
bool payloadSpan(const std::vector<Entry>& entries, const std::string& start, const std::string& end, double& first,
                 double& last, double& lastAnswerMs)
{
    struct Piece {
        size_t from, to;
        double ms;
    };
    std::string stream;
    std::vector<Piece> pieces;
    for (const Entry& e : entries) {
        if (e.direction != '<')
            continue;
        const std::string bytes = unescape(e.text);
        pieces.push_back({stream.size(), stream.size() + bytes.size(), e.ms});
        stream += bytes;
    }
    const size_t at = stream.find(start);
    const size_t from = at == std::string::npos ? at : stream.find('\n', at);
    const size_t to = stream.rfind(end);
    if (from == std::string::npos || to == std::string::npos || to <= from + 1)
        return false;
    auto arrival = [&](size_t offset) {
        for (const Piece& p : pieces)
            if (offset >= p.from && offset < p.to)
                return p.ms - double(p.to - 1 - offset) / bytesPerMs;
        return 0.0;
    };
    first = arrival(from + 1);
    last = arrival(to - 1);
    const double endMs = arrival(to);
    for (const Entry& e : entries)
        if (e.direction == '>' && e.ms <= endMs)
            lastAnswerMs = e.ms;
    return true;
}

std::string makeScript(size_t bytes)
{
    std::string script = "*X3\n*Z2\n";
    int column = 0;
    while (script.size() + 6 < bytes)
        script += (column++ % 2 ? "*3,0xFF0000\n" : "*3,0x0000FF\n");
    return script + "*K\n*E\n";
}

std::shared_ptr<KpoiCache> makeShow(int hwType, const std::string& script)
{
    DeviceHardware hw;
    hw.scaleOne = 420;
    hw.defaultLimitMicroS = 210;
    hw.ledDensity = 144;
    hw.hwType = hwType;
    auto entry = std::make_shared<KpoiCache>(DeviceSegment(LedMap(), 36, hw), 0);
    entry->setKpoiData(script);
    return entry;
}

struct Sim {
    explicit Sim(const std::string& program, std::vector<std::string> args)
    {
        char pattern[] = "/tmp/lw-usbbench-XXXXXX";
        dir = ::mkdtemp(pattern);
        transcript = dir + "/transcript.txt";
        args.insert(args.end(), {"--transcript", transcript, "--link", dir + "/port"});
        if (program == LW_SIM_KPOI_PROGRAM)
            args.insert(args.end(), {"--extra-ports", dir + "/ports"});
        ok = sim.start(program, args);
        published = std::chrono::steady_clock::now();
        if (ok)
            port = AbstractSerial::makePort(sim.port());
        ok = ok && port;
    }
    ~Sim()
    {
        sim.stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    // The transcript counts from the simulator's start; its port was published just after
    // the "plugged in" entry, which places the transcript's times on this process's clock.
    double transcriptMsAt(std::chrono::steady_clock::time_point t) const
    {
        double plugged = 0.0;
        for (const Entry& e : readTranscript(transcript))
            if (e.direction == '#' && e.text.rfind("plugged in", 0) == 0) {
                plugged = e.ms;
                break;
            }
        return plugged + std::chrono::duration<double, std::milli>(t - published).count();
    }

    lwsim::SimProcess sim;
    std::shared_ptr<AbstractSerial> port;
    std::string dir, transcript;
    std::chrono::steady_clock::time_point published;
    bool ok = false;
};

void report(const char* device, const char* form, size_t size, double payload, double first, double last,
            double startMs, double lastAnswerMs, double cpu, double ceiling)
{
    const double dataMs = std::max(last - first, 0.001);
    const double ratio = payload / dataMs / bytesPerMs;
    const double endToEnd = (lastAnswerMs - startMs) / 1000.0;
    const double wire = payload / ceiling / bytesPerMs / 1000.0;
    std::printf("{\"device\":\"%s\",\"form\":\"%s\",\"show_bytes\":%zu,\"payload_bytes\":%.0f,"
                "\"data_phase_s\":%.3f,\"data_ratio\":%.3f,\"ceiling\":%.3f,\"data_ratio_of_ceiling\":%.3f,"
                "\"goal\":0.9,\"end_to_end_s\":%.3f,\"end_to_end_ratio_of_ceiling\":%.3f,"
                "\"wire_s\":%.3f,\"fixed_overhead_s\":%.3f,\"cpu_s\":%.3f,\"loadavg\":\"%s\"}\n",
                device, form, size, payload, dataMs / 1000.0, ratio, ceiling, ratio / ceiling, endToEnd,
                wire / endToEnd, wire, endToEnd - wire, cpu, bench::loadAverage().c_str());
    std::fflush(stdout);
}

void kpoiUpload(size_t size)
{
    Sim s(LW_SIM_KPOI_PROGRAM, {"--memory", "65536"});
    if (!s.ok)
        return;
    auto device = std::make_shared<KpoiDevice>(s.port, "KPOI5_160_v0.44_A\r\n", std::make_shared<FirmwareConfig>());
    device->initialize();
    const std::string script = makeScript(size);
    auto show = makeShow(DeviceHardware::HW_KPOI, script);
    const double cpu0 = cpuSeconds();
    const auto call = std::chrono::steady_clock::now();
    device->uploadSequence(0, "Bench", show);
    waitFor([&] { return device->uploadProgress.load() == -1 && !s.port->mBusy.load(); });
    const double cpu = cpuSeconds() - cpu0;
    double first, last, answerMs = 0;
    const bool found = payloadSpan(readTranscript(s.transcript), "w1,Bench", "d\nn\n", first, last, answerMs);
    const double startMs = s.transcriptMsAt(call);
    if (found)
        report("kpoi", "script", size, double(script.size()), first, last, startMs, answerMs, cpu, 1.0);
}

void zo2Upload(size_t size, bool binary)
{
    Sim s(LW_SIM_ZO2_PROGRAM,
          {"--memory", "16777216", "--id", binary ? "HW:ZO2;PID:F001;DT:2021020512" : "HW:ZO2;PID:F001;DT:2020010112"});
    if (!s.ok)
        return;
    auto device = std::make_shared<Zo2Device>(s.port, binary ? "HW:ZO2;PID:F001;DT:2021020512\r\n"
                                                             : "HW:ZO2;PID:F001;DT:2020010112\r\n",
                                              std::make_shared<FirmwareConfig>());
    device->initialize();
    // The image is about as large as asked: the script is scaled by what a first compile gave.
    const size_t trial = makeShow(DeviceHardware::HW_ZO2_HOOP, makeScript(size))->getBinary().size();
    auto show = makeShow(DeviceHardware::HW_ZO2_HOOP, makeScript(size * size / std::max<size_t>(trial, 1)));
    std::string image = show->getBinary();
    const double cpu0 = cpuSeconds();
    const auto call = std::chrono::steady_clock::now();
    device->uploadSequence(0, "Bench", show);
    waitFor([&] { return device->progress.load() == -1 && !s.port->mBusy.load(); });
    const double cpu = cpuSeconds() - cpu0;
    double first, last, answerMs = 0;
    const bool found =
        payloadSpan(readTranscript(s.transcript), binary ? "fW e " : "fw e ", "sd\nfsem\n", first, last, answerMs);
    const double startMs = s.transcriptMsAt(call);
    if (found)
        report("zo2", binary ? "binary" : "hexadecimal", image.size(), double(image.size()), first, last, startMs,
               answerMs, cpu, binary ? 1.0 : hexCeiling);
}

void kpoiFirmware(int lines)
{
    Sim s(LW_SIM_KPOI_PROGRAM, {});
    if (!s.ok)
        return;
    auto device = std::make_shared<KpoiDevice>(s.port, "KPOI5_160_v0.44_A\r\n", std::make_shared<FirmwareConfig>());
    std::string firmware;
    for (int i = 0; i < lines; ++i)
        firmware += ":10000000000102030405060708090A0B0C0D0E0F78\r\n";
    const size_t lineBytes = 44;
    std::atomic<bool> done{false};
    device->setUpdateFw(firmware, "bench.hex", [&](FormatedText, bool) { done = true; });
    const std::string boot = s.dir + "/port.boot";
    waitFor([&] { return std::ifstream(s.dir + "/ports").good() && access(boot.c_str(), F_OK) == 0; });
    std::shared_ptr<AbstractSerial> bootPort = AbstractSerial::makePort(boot);
    if (!bootPort || !device->takeBootloaderPort(bootPort))
        return;
    waitFor([&] { return done.load(); });
    const std::vector<Entry> entries = readTranscript(s.transcript + ".boot");
    double first = -1, last = -1;
    for (const Entry& e : entries) {
        if (e.direction == '<' && first < 0)
            first = e.ms;
        if (e.direction == '>')
            last = e.ms;
    }
    const double perSecond = lines / ((last - first) / 1000.0);
    // Each line and its acknowledgement cross the wire one after the other.
    const double lineRate = bytesPerMs * 1000.0 / double(lineBytes + 1 + 1);
    std::printf("{\"device\":\"kpoi\",\"form\":\"firmware\",\"lines\":%d,\"lines_per_s\":%.1f,"
                "\"line_rate_lines_per_s\":%.1f,\"ratio\":%.3f,\"loadavg\":\"%s\"}\n",
                lines, perSecond, lineRate, perSecond / lineRate, bench::loadAverage().c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    platform::Log::removeAllSinks();
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    std::vector<size_t> sizes = {1024, 64 * 1024};
    if (!quick)
        sizes.push_back(512 * 1024);
    for (size_t size : sizes) {
        kpoiUpload(size);
        zo2Upload(size, true);
        zo2Upload(size, false);
    }
    kpoiFirmware(quick ? 200 : 1000);
    return 0;
}
