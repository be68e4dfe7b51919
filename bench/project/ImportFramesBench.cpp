// What the main thread spends while an archive is opened or imported: its longest frame (the
// call that starts the work, then every update until the work ends) on
//   an archive of 65,535 one-byte entries (the most the reader takes) with a small document:
//     Open's check of the archive before the show is cleared, and Import's first stage;
//   an archive of 120,000 one-byte entries: refused by the same check;
//   the archive of a show of ELEMENTS elements (default 300,000): Import's first stage, up to
//     its selection dialog.
// Reference: one frame of 16.7 ms. Goal: no frame above 100 ms.
//
// usage: bench_project_frames [ELEMENTS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "MixedShow.h"
#include "core/Constants.h"
#include "core/Globals.h"
#include "formats/ZipArchiveReader.h"
#include "formats/ZipArchiveWriter.h"
#include "model/History.h"
#include "model/PreviewSettings.h"
#include "model/ProjectMusic.h"
#include "model/TrackList.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "project/ProjectDialogs.h"
#include "project/ProjectTree.h"

namespace fs = std::filesystem;

namespace {

constexpr double kGoalMs = 100.0;
constexpr double kFrameMs = 1000.0 / 60.0;

class NoMusic : public gm::ProjectMusic {
public:
    void loadMusic(const fs::path&, bool) override {}
    bool hasMusic() const override { return false; }
    fs::path getMusicPath() const override { return {}; }
    std::string getMusicName() const override { return {}; }
};

class CountingDialogs : public gm::ProjectDialogs {
public:
    void showLoadDialog(std::shared_ptr<gm::LoadControl>, const std::string&) override {}
    void closeLoadDialog() override {}
    void showImportDialog(const gm::ImportDialogRequest& request,
                          std::function<void(const std::vector<bool>&)>) override {
        rows = request.rows.size();
    }
    void showNewerVersionWarning(int) override {}
    void showConfirm(const std::string&, const std::string&, std::function<void()>) override {}
    size_t rows = 0;
};

struct Show {
    Show() {
        list->setup(&area, &area);
        tree = std::make_shared<gm::ProjectTree>(list, std::make_shared<NoMusic>(),
                                                 std::make_shared<gm::PreviewSettings>(), nullptr);
        tree->setDialogs(dialogs);
    }
    gm::Rectf area{0, 0, 1280, 800};
    std::shared_ptr<gm::TrackList> list = std::make_shared<gm::TrackList>();
    std::shared_ptr<CountingDialogs> dialogs = std::make_shared<CountingDialogs>();
    std::shared_ptr<gm::ProjectTree> tree;
};

struct Frames {
    double longestMs = 0.0;
    double totalS = 0.0;
    int count = 0;
};

// The longest of the starting call and the updates, each followed by a frame's sleep.
Frames importFrames(const fs::path& archive) {
    Show show;
    Frames frames;
    const auto start = std::chrono::steady_clock::now();
    frames.longestMs = bench::seconds([&] { show.tree->importProject(archive); }) * 1e3;
    while (show.tree->isLoadRunning()) {
        std::this_thread::sleep_for(std::chrono::microseconds(int(kFrameMs * 1000)));
        frames.longestMs = std::max(frames.longestMs, bench::seconds([&] { show.tree->update(); }) * 1e3);
        ++frames.count;
    }
    frames.totalS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (show.dialogs->rows == 0)
        std::fprintf(stderr, "the import offered nothing\n");
    return frames;
}

// More entries than fit the classic end record need the 64-bit one, which our writer leaves out.
void writeManyEntriesWithPython(const fs::path& path, size_t entries) {
    const std::string command = "python3 -c 'import sys, zipfile\n"
                                "with zipfile.ZipFile(sys.argv[1], \"w\") as z:\n"
                                "    for i in range(int(sys.argv[2])): z.writestr(\"images/e%d\" % i, b\"x\")' '" +
                                path.string() + "' " + std::to_string(entries);
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "python3 failed\n");
}

void writeManyEntries(const fs::path& path, size_t entries) {
    gm::ZipArchiveWriter zip;
    zip.open(path.string(), false);
    const std::string document = R"({"formatVersion": 5, "markers": [{"time": 5}], "trackGroups": []})";
    zip.addEntry(gm::projectJsonName);
    zip.write(document.data(), document.size());
    zip.closeEntry();
    for (size_t i = 1; i < entries; ++i) {
        zip.addEntry("images/e" + std::to_string(i));
        zip.write("x", 1);
        zip.closeEntry();
    }
    zip.close();
}

void print(const char* what, double longestMs, const std::string& more) {
    std::printf("  %-44s longest frame %8.1f ms   frame %5.1f ms   ratio %6.1f   goal <= %.0f ms %s  %s\n", what,
                longestMs, kFrameMs, longestMs / kFrameMs, kGoalMs, longestMs <= kGoalMs ? "met" : "MISSED",
                more.c_str());
}

} // namespace

int main(int argc, char** argv) {
    size_t elementCount = 300000;
    if (argc > 1)
        elementCount = size_t(std::atol(argv[1]));
    platform::Log::removeAllSinks();
    const fs::path work = platform::makeTempDir("lw-bench-frames");
    gm::appDataDir = work / "appdata";
    gm::tempDir = work / "temp";
    fs::create_directories(gm::tempDir / "images");

    std::printf("main-thread frames while an archive is read (load %s)\n",
                [] {
                    std::FILE* f = std::fopen("/proc/loadavg", "r");
                    char text[64] = "?";
                    if (f) {
                        if (!std::fgets(text, sizeof text, f))
                            text[0] = 0;
                        std::fclose(f);
                    }
                    std::string s(text);
                    return s.substr(0, s.find(' ', s.find(' ', s.find(' ') + 1) + 1));
                }()
                    .c_str());

    const fs::path full = work / "full.gmp";
    writeManyEntries(full, gm::ZipArchiveReader::MAX_ENTRIES);
    gm::ZipArchiveReader reader;
    bool opened = false;
    // The first check touches fresh memory; later ones reuse what the first freed.
    std::vector<double> checks;
    for (int i = 0; i < 5; ++i) {
        checks.push_back(bench::seconds([&] { opened = reader.open(full.string()); }) * 1e3);
        reader.close();
    }
    print("open's check, 65,535 entries, first", checks[0], opened ? "(opens)" : "(refused!)");
    print("open's check, 65,535 entries, median of 5", bench::median(checks), "");
    const Frames fullImport = importFrames(full);
    print("import first stage, 65,535 entries", fullImport.longestMs,
          "(" + std::to_string(fullImport.totalS).substr(0, 5) + " s in all)");

    const fs::path crowded = work / "crowded.gmp";
    writeManyEntriesWithPython(crowded, 120000);
    std::string error;
    const double refuse = bench::seconds([&] {
        opened = reader.open(crowded.string());
        error = reader.getError();
    }) * 1e3;
    print("open's check, 120,000 entries", refuse, opened ? "(opens!)" : "(refused: " + error + ")");

    // A show of elementCount elements saved by the project tree, as the application saves it.
    {
        Show source;
        const size_t perGroup = 4 * 500;
        for (size_t made = 0, g = 0; made < elementCount; ++g) {
            gm::TrackGroupRef group = source.list->addGroup(gm::DeviceConfig(136), "Group " + std::to_string(g));
            while (group->getTrackCount() < 4)
                source.list->addTrack(false);
            for (int l = 0; l < 4; ++l) {
                auto& elements = group->getTrack(l)->editElements();
                for (size_t e = 0; e < perGroup / 4 && made < elementCount; ++e, ++made) {
                    gm::AbstractElementRef element = bench::makeMixedElement(int(made));
                    element->setTimes(int(e) * 500, int(e) * 500 + 400);
                    elements.push_back(element);
                }
            }
        }
        source.tree->saveProject(work / "large.gmp");
        while (source.tree->isSaving()) {
            source.tree->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        source.tree->update();
    }
    const Frames large = importFrames(work / "large.gmp");
    print(("import first stage, " + std::to_string(elementCount) + " elements").c_str(), large.longestMs,
          "(" + std::to_string(large.totalS).substr(0, 5) + " s in all, " + std::to_string(large.count) + " frames)");

    gm::tempDir.clear();
    std::error_code ec;
    fs::remove_all(work, ec);
    return 0;
}
