// A show of 50 groups x 4 lanes x 500 elements with 200 pictures of 256x256 and a 20 MB music
// file: times the snapshot the main thread takes for a save, the save to a finished archive
// and the open of that archive back into a show. Beside them, zip and unzip of the same files
// in the same run, as the reference for what packing and unpacking them costs at least.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "core/Globals.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoSolidElement.h"
#include "model/PreviewSettings.h"
#include "model/ProjectMusic.h"
#include "model/TrackList.h"
#include "platform/Files.h"
#include "platform/ImageIo.h"
#include "platform/Log.h"
#include "project/ProjectTree.h"

namespace fs = std::filesystem;

namespace {

constexpr int kGroups = 50;
constexpr int kLanes = 4;
constexpr int kElementsPerLane = 500;
constexpr int kPictures = 200;
constexpr int kPictureSize = 256;
constexpr size_t kMusicBytes = 20u << 20;

class BenchMusic : public gm::ProjectMusic {
public:
    void loadMusic(const fs::path& path, bool) override { music = path; }
    bool hasMusic() const override { return !music.empty(); }
    fs::path getMusicPath() const override { return music; }
    std::string getMusicName() const override { return music.filename().string(); }
    fs::path music;
};

template <typename F>
double seconds(F&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

struct Show {
    Show() {
        list->setup(&area, &area);
        tree = std::make_shared<gm::ProjectTree>(list, music, std::make_shared<gm::PreviewSettings>(), nullptr);
    }
    void frames(const std::function<bool()>& done) {
        while (!done()) {
            tree->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        tree->update();
    }
    gm::Rectf area{0, 0, 1280, 800};
    std::shared_ptr<gm::TrackList> list = std::make_shared<gm::TrackList>();
    std::shared_ptr<BenchMusic> music = std::make_shared<BenchMusic>();
    std::shared_ptr<gm::ProjectTree> tree;
};

} // namespace

int main() {
    platform::Log::removeAllSinks();
    const fs::path work = platform::makeTempDir("lw-bench-project");
    const fs::path sources = work / "sources";
    fs::create_directories(sources);
    gm::appDataDir = work / "appdata";

    gm::tempDir = work / "save-temp";
    fs::create_directories(gm::tempDir / "images");
    Show save;
    std::mt19937 random(7);
    for (int p = 0; p < kPictures; ++p) {
        platform::Surface8u surface(kPictureSize, kPictureSize, false);
        for (int y = 0; y < kPictureSize; ++y)
            for (int x = 0; x < kPictureSize; ++x)
                surface.setPixel(x, y, uint8_t(x + p), uint8_t(y), uint8_t(random() & 0x3f));
        const fs::path file = sources / ("picture" + std::to_string(p) + ".png");
        platform::saveImage(surface, file);
        save.list->getImages().loadImg(file);
    }
    {
        std::string bytes(kMusicBytes, '\0');
        for (char& c : bytes)
            c = char(random());
        std::ofstream(sources / "music.mp3", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        save.music->music = sources / "music.mp3";
    }
    for (int g = 0; g < kGroups; ++g) {
        gm::TrackGroupRef group = save.list->addGroup(gm::DeviceConfig(136), "Group " + std::to_string(g));
        while (group->getTrackCount() < kLanes)
            save.list->addTrack(false);
        for (int l = 0; l < kLanes; ++l) {
            auto& elements = group->getTrack(l)->getElements();
            for (int e = 0; e < kElementsPerLane; ++e) {
                gm::AbstractElementRef element;
                if (e % 2 == 0)
                    element = std::make_shared<gm::ZoSolidElement>(gm::Color(0.5f, float(e % 7) / 7.0f, 1.0f));
                else
                    element = std::make_shared<gm::ZoFlashElement>(gm::Color(1, 0, 0), gm::Color(0, 0, 1), 50, 100);
                element->setTimes(e * 500, e * 500 + 400);
                elements.push_back(element);
            }
        }
    }

    gm::ProjectData snapshot;
    const double snapshotTime = seconds([&] { snapshot = save.tree->getProjectData(); });
    const fs::path archive = work / "show.gmp";
    const double saveTime = seconds([&] {
        save.tree->saveProject(archive);
        save.frames([&] { return !save.tree->isSaving(); });
    });
    if (!fs::exists(archive)) {
        std::fprintf(stderr, "the save failed\n");
        return 1;
    }

    // The reference: the same files packed and unpacked by zip and unzip.
    const fs::path plain = work / "plain";
    fs::create_directories(plain / "images");
    save.tree->writeProjectJson(plain / "project.gm3", snapshot);
    fs::copy_file(sources / "music.mp3", plain / "music.mp3");
    for (const auto& entry : fs::directory_iterator(gm::tempDir / "images"))
        fs::copy_file(entry.path(), plain / "images" / entry.path().filename());
    const double zipTime =
        seconds([&] { run("cd '" + plain.string() + "' && zip -q -r '" + (work / "plain.zip").string() + "' ."); });
    const double unzipTime = seconds(
        [&] { run("unzip -q -o '" + (work / "plain.zip").string() + "' -d '" + (work / "unpacked").string() + "'"); });

    gm::tempDir = work / "open-temp";
    fs::create_directories(gm::tempDir / "images");
    Show open;
    const double openTime = seconds([&] {
        open.tree->openProject(archive);
        open.frames([&] { return !open.tree->isLoadRunning(); });
    });
    const size_t elements = open.list->getElementCount();

    std::printf("project: %d groups x %d lanes x %d elements, %d pictures %dx%d, %zu MB music\n", kGroups, kLanes,
                kElementsPerLane, kPictures, kPictureSize, kPictureSize, kMusicBytes >> 20);
    std::printf("  archive %.1f MB, %zu elements read back\n", double(fs::file_size(archive)) / 1048576.0, elements);
    std::printf("  snapshot (main thread) %8.3f s   (%.3f of the save)\n", snapshotTime, snapshotTime / saveTime);
    std::printf("  save                   %8.3f s   zip   %8.3f s   ratio %.2f\n", saveTime, zipTime,
                saveTime / zipTime);
    std::printf("  open                   %8.3f s   unzip %8.3f s   ratio %.2f\n", openTime, unzipTime,
                openTime / unzipTime);
    gm::tempDir.clear();
    std::error_code ec;
    fs::remove_all(work, ec);
    return elements == size_t(kGroups) * kLanes * kElementsPerLane ? 0 : 1;
}
