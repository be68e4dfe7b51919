// The firmware library, each figure beside a reference measured in the same run:
//   import   FirmwareConfig::importFirmware of a package at the size cap (the firmware files
//            fill maxPackageSize less its firmware.cfg) over an installed library, on the
//            calling thread as on the main thread, where the window waits for it; reference:
//            `unzip` of the same archive into an empty folder; goal: at most 1.5 times it.
//   lookup   one lookup by prefix (getFirmwareFileName) in a library of 100 files; the
//            updaters list the folder at every lookup. Reference: listing the folder alone.
//
// usage: bench_firmware [--runs N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "comm/FirmwareConfig.h"
#include "formats/ZipArchiveWriter.h"
#include "platform/Files.h"

namespace fs = std::filesystem;
using gm::FirmwareConfig;

namespace {

// Intel HEX records of pseudo-random data, as firmware files hold: deflate gets them to about
// half, as it does real images.
std::string hexRecords(std::size_t bytes, unsigned seed) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes);
    unsigned state = seed;
    unsigned address = 0;
    while (text.size() + 45 <= bytes) {
        char line[45];
        std::snprintf(line, sizeof line, ":10%04X00", address & 0xFFFF);
        std::string record(line);
        for (int i = 0; i < 34; ++i) {
            state = state * 1664525u + 1013904223u;
            record += digits[(state >> 24) & 15];
        }
        text += record + "\r\n";
        address += 16;
    }
    text.append(bytes - text.size(), '\n');
    return text;
}

bool writePackage(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    gm::ZipArchiveWriter zip;
    if (!zip.open(path.string(), false))
        return false;
    for (const auto& [name, bytes] : entries)
        if (!zip.addEntry(name) || !zip.write(bytes.data(), bytes.size()) || !zip.closeEntry())
            return false;
    return zip.close();
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: %s [--runs N]\n", argv[0]);
            return 2;
        }
    }
    bench::QuietLog quiet;
    const fs::path work = platform::makeTempDir("lwbench-firmware-");
    const FirmwareConfig::Folders folders{work / "data", work / "tmp", work / "res"};
    fs::create_directories(folders.resourceDir);
    std::ofstream(folders.resourceDir / "firmware.cfg") << "{\"timestamp\": 0}";
    writePackage(folders.resourceDir / "firmware.zip", {{"placeholder.txt", "x"}});
    FirmwareConfig config(folders);

    // The package at the cap: three files at the file cap, the fourth takes what the document
    // leaves.
    const std::string document = "{\"timestamp\": 1700000000, \"remoteFirmware\": 20240101}";
    std::vector<std::pair<std::string, std::string>> entries = {{"firmware.cfg", document}};
    const char* names[] = {"brindel-app-v1.hex", "zoremotepro_1.hex", "qiv-poi5-1.hex", "ctrl2-app-v1.hex"};
    std::size_t left = FirmwareConfig::maxPackageSize - document.size();
    for (unsigned i = 0; i < 4; ++i) {
        const std::size_t size = std::min<std::size_t>(FirmwareConfig::maxFileSize, left);
        entries.emplace_back(names[i], hexRecords(size, i + 1));
        left -= size;
    }
    const fs::path package = work / "cap.gfw";
    if (!writePackage(package, entries)) {
        std::fprintf(stderr, "cannot write the package\n");
        return 1;
    }
    entries.clear();
    const fs::path unpacked = work / "unzipped";
    bool allImported = true;
    const bench::Comparison import = bench::compareMeasured(
        runs,
        [&] {
            std::error_code ec;
            fs::remove_all(unpacked, ec);
            fs::create_directories(unpacked);
            return bench::seconds([&] { run("unzip -q -o '" + package.string() + "' -d '" + unpacked.string() + "'"); });
        },
        [&] {
            return bench::seconds([&] {
                allImported = config.importFirmware(package).status ==
                                  FirmwareConfig::ImportResult::Status::imported && allImported;
            });
        });

    // A library of 100 files (the document among them); the lookup's prefix is in one of them.
    FirmwareConfig lookups(folders);
    {
        fs::remove_all(lookups.firmwarePath);
        fs::create_directories(lookups.firmwarePath);
        std::ofstream(lookups.firmwarePath / "firmware.cfg") << document;
        for (int i = 0; i < 98; ++i)
            std::ofstream(lookups.firmwarePath / ("device-" + std::to_string(i) + "-app-v" + std::to_string(i) + ".hex"))
                << "x";
        std::ofstream(lookups.firmwarePath / "kpoi5-bouper_2.hex") << "x";
    }
    std::size_t listed = 0;
    auto listing = [&] {
        std::size_t n = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(lookups.firmwarePath))
            n += entry.path().filename().string().size() > 0;
        listed = n;
    };
    std::string found;
    auto lookup = [&] { found = lookups.getFirmwareFileName(lookups.zoKpoi5BouperFile); };
    const int repetitions = bench::repetitionsFor(lookup);
    const bench::Comparison lookup100 = bench::compare(std::max(runs, 9), repetitions, listing, lookup);

    const double megabytes = double(FirmwareConfig::maxPackageSize) / 1048576.0;
    std::printf("load average: %s\n", bench::loadAverage().c_str());
    std::printf("firmware library; median of %d runs\n", runs);
    std::printf("  import   %9.3f s    unzip      %9.3f s    ratio %.2f   goal <= 1.50 %s   (%.0f MB package, "
                "%.1f MB archive)\n",
                import.subject, import.reference, import.ratio(), import.ratio() <= 1.5 ? "met" : "MISSED", megabytes,
                double(fs::file_size(package)) / 1048576.0);
    std::printf("  lookup   %9.1f us   listing    %9.1f us   ratio %.2f   (%zu files, found %s)\n",
                lookup100.subject * 1e6, lookup100.reference * 1e6, lookup100.ratio(), listed, found.c_str());
    std::error_code ec;
    fs::remove_all(work, ec);
    return allImported && found == "kpoi5-bouper_2.hex" ? 0 : 1;
}
