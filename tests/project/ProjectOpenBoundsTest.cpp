// Opening archives that cost far more than their size: very many lanes, picture headers that
// claim huge pictures, and a temporary folder on a nearly full file system.
#include <sys/mount.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "effects/ImgElement.h"
#include "model/ImageBuffer.h"
#include "platform/LogCaptureSink.h"
#include "ProjectTreeTestSupport.h"

using namespace gm;
using namespace projtest;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class ProjectOpenBoundsTest : public ProjectTreeTestBase {
protected:
    void runPython(const std::string& script) {
        const fs::path file = scripts.path() / "make.py";
        lwtest::writeFile(file, script);
        std::string output;
        ASSERT_EQ(lwtest::runCommand("python3 '" + file.string() + "' 2>&1", &output), 0) << output;
    }

    // Frames until the load has ended; the bound only ends a load that never would.
    static bool finishLoad(Session& s, std::chrono::seconds bound = std::chrono::seconds(600)) {
        const auto end = Clock::now() + bound;
        while (Clock::now() < end) {
            s.tree->update();
            if (!s.tree->isLoadRunning())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    static int loadState(Session& s) {
        std::lock_guard<std::mutex> lock(s.tree->getLoadControl()->mutex);
        return s.tree->getLoadControl()->state;
    }

    lwtest::TempDir scripts;
};


} // namespace

TEST_F(ProjectOpenBoundsTest, TwoHundredThousandLanesOpenAndCancelEndsTheOpenAtOnce) {
    const fs::path archive = outside / "lanes.gmp";
    writeManyLanesArchive(archive);
    double wholeOpen = 0;

    {
        Session s(appData);
        const auto start = Clock::now();
        ASSERT_TRUE(s.tree->openProject(archive));
        ASSERT_TRUE(finishLoad(s));
        wholeOpen = secondsSince(start);
        std::cout << "open of 200,000 lanes: " << wholeOpen << " s\n";
        ASSERT_EQ(s.results.size(), 1u);
        EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::completed) << s.results[0].error;
        ASSERT_EQ(s.list->getGroupsSize(true), 1u);
        EXPECT_EQ(s.list->getGroups(true)[0]->getName(), "Many");
    }
    drainEvents();

    // Cancel as the loading dialog gives it, once the document has been read and its lanes are
    // being gone through. The model is held meanwhile, so the open cannot end before Cancel
    // comes: it waits for the model right after counting the lanes.
    Session s(appData);
    std::unique_lock<std::recursive_mutex> model(s.tree->getTreeMutex());
    ASSERT_TRUE(s.tree->openProject(archive));
    const auto waitEnd = Clock::now() + std::chrono::seconds(600);
    while (loadState(s) == LoadControl::openStarted && Clock::now() < waitEnd) {
        s.tree->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    {
        std::lock_guard<std::mutex> lock(s.tree->getLoadControl()->mutex);
        ASSERT_EQ(s.tree->getLoadControl()->state, LoadControl::openReading);
        s.tree->getLoadControl()->state = LoadControl::cancelRequested;
    }
    const auto cancelled = Clock::now();
    model.unlock();
    ASSERT_TRUE(finishLoad(s));
    const double afterCancel = secondsSince(cancelled);
    std::cout << "from Cancel to the end: " << afterCancel << " s\n";
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::cancelled) << s.results[0].error;
    // Going through the lanes once, as the whole open above did; looking each one up in a list
    // of all of them took minutes. Measured against that open, so a busy machine slows both.
    EXPECT_LT(afterCancel, wholeOpen);
    EXPECT_EQ(loadState(s), LoadControl::idle);
    EXPECT_TRUE(consumeEvent(EventCode::undo));
}

TEST_F(ProjectOpenBoundsTest, PictureHeadersClaimingHugePicturesAreRefusedBeforeDecoding) {
    // Four PNGs of 16384 x 8192 black pixels, whose pixel data is nothing but zeros: 20 kB as
    // an archive, 402 MB each decoded; and one ordinary picture.
    writePicture(scripts / "small.png", 6, 200);
    const fs::path archive = outside / "bombs.gmp";
    runPython(R"PY(
import struct, zipfile, zlib
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
width, height = 16384, 8192
z = zlib.compressobj(9)
row = bytes(1 + width * 3)
data = b"".join(z.compress(row) for _ in range(height)) + z.flush()
png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
       chunk(b"IDAT", data) + chunk(b"IEND", b""))
images = ", ".join('{"name": "bomb%d.png", "id": %d}' % (i, i) for i in range(4))
element = lambda i: ('{"type": 1, "startTime": %d, "endTime": %d, "id": %d, "scale": 1, "spacing": 0, '
                     '"lockSizing": false}' % (i * 200, i * 200 + 100, i))
doc = ('{"formatVersion": 5, "music": {}, "images": [' + images + ', {"name": "small.png", "id": 9}], '
       '"markers": [], "filters": [], "solution": {"start": 0, "end": 3000, "repeat": false}, '
       '"trackGroups": [{"name": "Poi", "deviceConfig": {"formatVersion": 3, "type": 136}, '
       '"tracks": [{"elements": [' + ", ".join(element(i) for i in [0, 1, 2, 3, 9]) + ']}]}]}')
with zipfile.ZipFile(")PY" + archive.string() + R"PY(", "w", zipfile.ZIP_DEFLATED, compresslevel=9) as out:
    out.writestr("project.gm3", doc)
    for i in range(4):
        out.writestr("images/bomb%d.png" % i, png)
    out.write(")PY" + (scripts / "small.png").string() + R"PY(", "images/small.png")
)PY");

    Session s(appData);
    struct rusage before {};
    getrusage(RUSAGE_SELF, &before);
    const auto start = Clock::now();
    ASSERT_TRUE(s.tree->openProject(archive));
    ASSERT_TRUE(finishLoad(s));
    struct rusage after {};
    getrusage(RUSAGE_SELF, &after);
    std::cout << "open of four picture bombs: " << secondsSince(start) << " s, peak memory " << after.ru_maxrss / 1024
              << " MB (" << before.ru_maxrss / 1024 << " MB before)\n";
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::completed) << s.results[0].error;

    std::vector<std::string> expected;
    for (int i = 0; i < 4; ++i)
        expected.push_back("Picture left out, its 16384 x 8192 pixels are more than one picture may have (67108864): "
                           "bomb" +
                           std::to_string(i) + ".png");
    EXPECT_EQ(statusTexts(), expected);
    // Every element is there; the refused pictures show the placeholder, the small one itself.
    const platform::Surface8u placeholder = platform::loadImage(platform::assetDir() / "nope.png");
    std::vector<ImgElement*> shown;
    for (const AbstractElementRef& element : s.list->getGroups(true).at(0)->getTrack(0)->getElements())
        if (auto* image = dynamic_cast<ImgElement*>(element.get()))
            shown.push_back(image);
    ASSERT_EQ(shown.size(), 5u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(*shown[size_t(i)]->getImage(), placeholder) << i;
    EXPECT_EQ(shown[4]->getImage()->getWidth(), 6);
}

TEST_F(ProjectOpenBoundsTest, TheTemporaryFolderNeedsRoomForWhatIsUnpackedAndTheStatedMargin) {
    // A 40 MB file system for the temporary folder.
    const fs::path mount = outside / "small-fs";
    fs::create_directories(mount);
    if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=40m") != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here (" << std::strerror(errno)
                     << "), so no small file system stands in for the temporary folder";
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mount};
    const char* oldTmp = std::getenv("TMPDIR");
    const std::string keptTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", mount.c_str(), 1);
    struct RestoreTmp {
        bool had;
        std::string value;
        ~RestoreTmp() {
            if (had)
                setenv("TMPDIR", value.c_str(), 1);
            else
                unsetenv("TMPDIR");
        }
    } restoreTmp{oldTmp != nullptr, keptTmp};

    // Music of 8 MB fits with the 16 MB kept free; music of 30 MB does not.
    const auto makeShow = [&](const std::string& name, int megabytes) {
        const fs::path archive = outside / name;
        runPython(R"PY(
import zipfile
doc = ('{"formatVersion": 5, "music": {"filename": "tune.mp3"}, "images": [], "markers": [], "filters": [], '
       '"solution": {"start": 0, "end": 3000, "repeat": false}, '
       '"trackGroups": [{"name": "G", "deviceConfig": {"formatVersion": 3, "type": 136}, "tracks": [{"elements": []}]}]}')
with zipfile.ZipFile(")PY" + archive.string() + R"PY(", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("project.gm3", doc)
    z.writestr("tune.mp3", bytes()PY" + std::to_string(megabytes << 20) + R"PY())
)PY");
        return archive;
    };
    const fs::path fits = makeShow("fits.gmp", 8);
    const fs::path tooLarge = makeShow("large.gmp", 30);

    {
        Session s(appData);
        ASSERT_EQ(tempDir.parent_path(), mount);
        ASSERT_TRUE(s.tree->openProject(fits));
        ASSERT_TRUE(finishLoad(s));
        ASSERT_EQ(s.results.size(), 1u);
        EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::completed) << s.results[0].error;
        EXPECT_EQ(fs::file_size(tempDir / "tune.mp3"), 8u << 20);
    }
    drainEvents();
    clearStatusMessages();

    Session s(appData);
    ASSERT_TRUE(s.tree->openProject(tooLarge));
    ASSERT_TRUE(finishLoad(s));
    ASSERT_EQ(s.results.size(), 1u);
    EXPECT_EQ(s.results[0].outcome, ProjectTree::LoadResult::failed);
    // The refused entry left nothing behind, so what is free now is what was free then.
    const std::string free = std::to_string(fs::space(tempDir).available >> 20);
    const std::string reason = "large.gmp: not enough free disk space in " + tempDir.string() +
                               " to unpack tune.mp3: 46 MB needed (16 MB of it kept free), " + free + " MB free";
    EXPECT_EQ(s.results[0].error, reason);
    EXPECT_EQ(statusTexts(), std::vector<std::string>{"Failed to load project: " + reason});
    EXPECT_FALSE(fs::exists(tempDir / "tune.mp3"));
}
