// Saving and opening a show of ELEMENTS elements (default 100,000): groups of four lanes of at
// most 500 mixed effect elements each. With media (the default) the project also has 200
// pictures of 256x256, every eighth element shows one of them, and a 20 MB music file; with
// --no-media it has neither.
//
// Three figures, each the median of repeated runs in which the reference and the subject take
// turns:
//   snapshot  the main thread's part of a save (ProjectTree::getProjectData) with the undo
//             history up to date after a one-element edit; reference: cloning every group,
//             what a snapshot that shares nothing costs;
//   save      ProjectTree::saveProject until the archive is in place; reference: zip of the
//             same files (document, music, pictures);
//   open      ProjectTree::openProject until the show is read; reference: unzip of that zip;
//             goal: at most 1.5 times the reference (room under a loaded machine's 2x).
//
// usage: bench_project [ELEMENTS] [--no-media] [--runs N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "MixedShow.h"
#include "core/Globals.h"
#include "effects/ImgElement.h"
#include "model/History.h"
#include "model/PreviewSettings.h"
#include "model/ProjectMusic.h"
#include "model/TrackList.h"
#include "platform/Files.h"
#include "platform/ImageIo.h"
#include "platform/JsonTree.h"
#include "platform/Log.h"
#include "project/ProjectTree.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLanes = 4;
constexpr int kMaxPerLane = 500;
constexpr int kPictures = 200;
constexpr int kPictureSize = 256;
constexpr size_t kMusicBytes = 20u << 20;
constexpr int kImageEvery = 8;
constexpr gm::DeviceTypeId kDeviceType = 136;

using bench::seconds;

class BenchMusic : public gm::ProjectMusic {
public:
    void loadMusic(const fs::path& path, bool) override { music = path; }
    bool hasMusic() const override { return !music.empty(); }
    fs::path getMusicPath() const override { return music; }
    std::string getMusicName() const override { return music.filename().string(); }
    fs::path music;
};

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

void emptyFolder(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder / "images");
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

struct Show {
    explicit Show(bool withHistory) {
        list->setup(&area, &area);
        if (withHistory) {
            history = std::make_shared<gm::History>();
            history->setup(list);
        }
        tree = std::make_shared<gm::ProjectTree>(list, music, std::make_shared<gm::PreviewSettings>(), history);
    }
    void frames(const std::function<bool()>& done) {
        while (!done()) {
            tree->update();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        tree->update();
    }
    gm::Rectf area{0, 0, 1280, 800};
    std::shared_ptr<gm::TrackList> list = std::make_shared<gm::TrackList>();
    std::shared_ptr<BenchMusic> music = std::make_shared<BenchMusic>();
    std::shared_ptr<gm::History> history;
    std::shared_ptr<gm::ProjectTree> tree;
};

// Pairs of (reference, subject) times, each pair run in turn.
struct Figure {
    std::vector<double> reference, subject, ratio;
    void add(double r, double s) {
        reference.push_back(r);
        subject.push_back(s);
        ratio.push_back(s / r);
    }
};

} // namespace

int main(int argc, char** argv) {
    size_t elementCount = 100000;
    bool media = true;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-media") == 0) {
            media = false;
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::atol(argv[i]) > 0) {
            elementCount = size_t(std::atol(argv[i]));
        } else {
            std::fprintf(stderr, "usage: %s [ELEMENTS] [--no-media] [--runs N]\n", argv[0]);
            return 2;
        }
    }

    platform::Log::removeAllSinks();
    const fs::path work = platform::makeTempDir("lw-bench-project");
    const fs::path sources = work / "sources";
    fs::create_directories(sources);
    gm::appDataDir = work / "appdata";
    gm::tempDir = work / "save-temp";
    fs::create_directories(gm::tempDir / "images");

    Show save(true);
    std::mt19937 random(7);
    std::vector<int> pictureIds;
    if (media) {
        for (int p = 0; p < kPictures; ++p) {
            platform::Surface8u surface(kPictureSize, kPictureSize, false);
            for (int y = 0; y < kPictureSize; ++y)
                for (int x = 0; x < kPictureSize; ++x)
                    surface.setPixel(x, y, uint8_t(x + p), uint8_t(y), uint8_t(random() & 0x3f));
            const fs::path file = sources / ("picture" + std::to_string(p) + ".png");
            platform::saveImage(surface, file);
            pictureIds.push_back(save.list->getImages().loadImg(file));
        }
        std::string bytes(kMusicBytes, '\0');
        for (char& c : bytes)
            c = char(random());
        std::ofstream(sources / "music.mp3", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        save.music->music = sources / "music.mp3";
    }

    const size_t perGroup = size_t(kLanes) * kMaxPerLane;
    const size_t groupCount = std::max<size_t>(1, (elementCount + perGroup - 1) / perGroup);
    size_t made = 0;
    for (size_t g = 0; g < groupCount; ++g) {
        gm::TrackGroupRef group = save.list->addGroup(gm::DeviceConfig(kDeviceType), "Group " + std::to_string(g));
        while (group->getTrackCount() < kLanes)
            save.list->addTrack(false);
        const size_t inGroup = std::min(perGroup, elementCount - made);
        for (int l = 0; l < kLanes; ++l) {
            const size_t inLane = inGroup / kLanes + (size_t(l) < inGroup % kLanes ? 1 : 0);
            const gm::TrackRef lane = group->getTrack(l);
            auto& elements = lane->editElements();
            for (size_t e = 0; e < inLane; ++e, ++made) {
                gm::AbstractElementRef element;
                if (media && made % kImageEvery == 0)
                    element = std::make_shared<gm::ImgElement>(pictureIds[made / kImageEvery % pictureIds.size()],
                                                               false, &save.list->getImages(), 1.5f, 0.0f);
                else
                    element = bench::makeMixedElement(int(made));
                element->setTimes(int(e) * 500, int(e) * 500 + 400);
                elements.push_back(element);
            }
            lane->setChanged();
            lane->checkNeighbors();
        }
    }
    // The edits reach the undo history as they do in the application.
    save.list->checkChanges();
    save.history->snapshotNow();

    const fs::path archive = work / "show.gmp";
    const fs::path plain = work / "plain";
    const fs::path plainZip = work / "plain.zip";
    const fs::path unpacked = work / "unpacked";
    const fs::path openTemp = work / "open-temp";
    Figure snapshot, saving, opening, parsing;
    size_t readBack = 0;
    gm::AbstractElementRef edited = save.list->getGroups(true).front()->getTrack(0)->getElements().front();
    for (int r = 0; r < runs; ++r) {
        // One element changes before every snapshot, and the history records the step.
        edited->setTimes(edited->getStartTime(), edited->getEndTime() - 1);
        save.list->checkChanges();
        save.history->snapshotNow();
        double cloneTime = 0.0, snapshotTime = 0.0;
        {
            std::vector<gm::TrackGroupRef> clones;
            cloneTime = seconds([&] {
                for (const gm::TrackGroupRef& group : save.list->getGroups(true))
                    clones.push_back(group->clone());
            });
        }
        {
            gm::ProjectData data;
            snapshotTime = seconds([&] { data = save.tree->getProjectData(); });
        }
        snapshot.add(cloneTime, snapshotTime);

        // The same files as the archive, packed by zip.
        emptyFolder(plain);
        save.tree->writeProjectJson(plain / "project.gm3", save.tree->getProjectData());
        if (media) {
            fs::copy_file(sources / "music.mp3", plain / "music.mp3");
            for (const auto& entry : fs::directory_iterator(gm::tempDir / "images"))
                fs::copy_file(entry.path(), plain / "images" / entry.path().filename());
        }
        fs::remove(plainZip);
        run("sync");
        const double zipTime =
            seconds([&] { run("cd '" + plain.string() + "' && zip -q -r '" + plainZip.string() + "' ."); });
        fs::remove(archive);
        run("sync");
        const double saveTime = seconds([&] {
            save.tree->saveProject(archive);
            save.frames([&] { return !save.tree->isSaving(); });
        });
        if (!fs::exists(archive)) {
            std::fprintf(stderr, "the save failed\n");
            return 1;
        }
        saving.add(zipTime, saveTime);

        // The document alone: the reader in use against jsoncpp, the reader of earlier versions.
        {
            std::ifstream in(plain / "project.gm3", std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            platform::JsonTree fast;
            const double fastTime = seconds([&] { platform::JsonTree::parseFast(text, {}, fast); });
            fast = platform::JsonTree();
            const double referenceTime = seconds([&] { platform::JsonTree::parseReference(text, {}); });
            parsing.add(referenceTime, fastTime);
        }

        emptyFolder(unpacked);
        run("sync");
        const double unzipTime =
            seconds([&] { run("unzip -q -o '" + plainZip.string() + "' -d '" + unpacked.string() + "'"); });
        gm::tempDir = openTemp;
        emptyFolder(openTemp);
        auto open = std::make_unique<Show>(false);
        run("sync");
        const double openTime = seconds([&] {
            open->tree->openProject(archive);
            open->frames([&] { return !open->tree->isLoadRunning(); });
        });
        readBack = open->list->getElementCount();
        open.reset();
        gm::tempDir = work / "save-temp";
        opening.add(unzipTime, openTime);
    }

    std::FILE* loadavg = std::fopen("/proc/loadavg", "r");
    char load[64] = "?";
    if (loadavg) {
        if (!std::fgets(load, sizeof load, loadavg))
            load[0] = 0;
        std::fclose(loadavg);
    }
    std::printf("load average at the end: %s", load);
    std::printf("project: %zu elements (%zu groups x %d lanes, at most %d a lane), %s; median of %d runs\n",
                elementCount, groupCount, kLanes, kMaxPerLane,
                media ? "200 pictures 256x256, every 8th element a picture, 20 MB music" : "no pictures, no music",
                runs);
    std::printf("  archive %.1f MB, %zu elements read back\n", double(fs::file_size(archive)) / 1048576.0, readBack);
    std::printf("  snapshot %9.2f ms   full clone %9.2f ms   ratio %.3f\n", median(snapshot.subject) * 1e3,
                median(snapshot.reference) * 1e3, median(snapshot.ratio));
    std::printf("  save     %9.3f s    zip        %9.3f s    ratio %.2f\n", median(saving.subject),
                median(saving.reference), median(saving.ratio));
    std::printf("  document %9.3f s    jsoncpp    %9.3f s    ratio %.2f   (RapidJSON against the earlier reader)\n",
                median(parsing.subject), median(parsing.reference), median(parsing.ratio));
    constexpr double openGoal = 1.5;
    // The goal holds in every run, not only in the median.
    const double worstOpen = *std::max_element(opening.ratio.begin(), opening.ratio.end());
    std::printf("  open     %9.3f s    unzip      %9.3f s    ratio %.2f   worst %.2f   goal <= %.2f %s\n",
                median(opening.subject), median(opening.reference), median(opening.ratio), worstOpen, openGoal,
                worstOpen <= openGoal ? "met in every run" : "MISSED");
    // In run order: a slow first run is a cost the first open in a process pays.
    std::printf("           each run");
    for (double ratio : opening.ratio)
        std::printf(" %.2f", ratio);
    std::printf("\n");
    gm::tempDir.clear();
    std::error_code ec;
    fs::remove_all(work, ec);
    return readBack == elementCount ? 0 : 1;
}
