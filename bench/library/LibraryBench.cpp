// The image library opening a folder of 300 generated pictures 1000 px high, in a library
// window drawn every frame into an off-screen application frame while the loading thread
// decodes: the time until every tile is in the panel, beside the same pictures decoded one
// after another on one thread (the work the loading thread cannot avoid); the longest frame
// of the main thread meanwhile (tiles make their textures when first drawn), beside an empty
// frame, a frame that draws the visible tiles again, and the 16 ms goal; and the resident
// memory the loaded library adds, beside the decoded size of the pictures, which the tiles
// keep for their whole life. Run under a display (Xvfb).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "core/Globals.h"
#include "draw/GlDrawBackend.h"
#include "library/ImageLibrary.h"
#include "library/ImgPicture.h"
#include "library/LibraryWindow.h"
#include "platform/Files.h"
#include "platform/GlFbo.h"
#include "platform/GlScoped.h"
#include "platform/ImageIo.h"
#include "platform/Window.h"

using namespace gm;
namespace fs = std::filesystem;

namespace {

constexpr int pictureCount = 300, pictureWidth = 200, pictureHeight = 1000;
constexpr int screenWidth = 416, screenHeight = 800;
constexpr double goalMs = 16.0;
using Clock = std::chrono::steady_clock;

// Resident set now, in KiB.
long residentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void writePictures(const fs::path& folder) {
    fs::create_directories(folder);
    platform::Surface8u s(pictureWidth, pictureHeight, false);
    for (int i = 0; i < pictureCount; ++i) {
        for (int y = 0; y < pictureHeight; ++y)
            for (int x = 0; x < pictureWidth; ++x)
                s.setPixel(x, y, uint8_t(x + i), uint8_t(y / 4), uint8_t((x * y + i * 7) % 256));
        char name[32];
        std::snprintf(name, sizeof name, "picture%03d.png", i);
        platform::saveImage(s, folder / name);
    }
}

} // namespace

int main() {
    platform::Window glWindow(bench::hiddenWindow("Lumaweave library benchmark"));
    GlDrawBackend::install();
    Draw::init();
    DrawRealtime::init();
    bench::QuietLog quiet;

    const fs::path root = platform::makeTempDir("lw-library-bench");
    const fs::path folder = root / "pictures";
    tempDir = root / "tmp";
    fs::create_directories(tempDir);
    defaultLibraryPath = root / "defaultLib";
    writePictures(folder);

    // Reference: the same decoding, one picture after another on this thread.
    std::vector<std::shared_ptr<platform::Surface8u>> decoded;
    const double sequential = bench::seconds([&] {
        for (const auto& entry : fs::directory_iterator(folder)) decoded.push_back(loadLibraryPicture(entry.path()));
    });
    decoded.clear();

    Rectf area(0, 0, float(screenWidth), float(screenHeight));
    LibraryWindow window(area);
    platform::FboRef screen = platform::Fbo::create(screenWidth, screenHeight);
    std::shared_ptr<ImageLibrary> library;
    auto frame = [&](bool withLibrary) {
        platform::ScopedFramebuffer bound(screen);
        platform::ScopedViewport viewport(0, 0, screenWidth, screenHeight);
        DrawStack::push({float(screenWidth), float(screenHeight)}, {0.0f, 0.0f});
        Draw::clear(Color(0.0f, 0.0f, 0.0f));
        if (withLibrary) {
            window.update();
            window.draw();
        }
        DrawStack::pop();
        glFinish();
    };
    auto timed = [&](bool withLibrary) {
        const auto start = Clock::now();
        frame(withLibrary);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    std::vector<double> empty;
    for (int i = 0; i < 200; ++i) empty.push_back(timed(false));

    // A folder of one picture first, so the window and its panel exist before the measured
    // load, and the renderer has made its program for picture tiles: the first tile a process
    // draws costs the driver a compile of some 10-20 ms, as the application's start pays it
    // with the default library.
    libraryDir = root / "one";
    fs::create_directories(libraryDir);
    fs::copy_file(folder / "picture000.png", libraryDir / "picture000.png");
    library = std::make_shared<ImageLibrary>(window.getContentRect(), window.getViewRect(), nullptr, nullptr);
    window.addContent(library);
    library->waitForLoading();
    std::vector<double> firstTile;
    for (int i = 0; i < 10; ++i) firstTile.push_back(timed(true));

    const long residentBefore = residentKilobytes();
    std::vector<double> frames;
    const auto start = Clock::now();
    library->loadImageLibrary(folder);
    double untilShown = 0.0;
    while (true) {
        frames.push_back(timed(true));
        if (!library->isLoading() && library->getTiles().size() == size_t(pictureCount)) {
            untilShown = std::chrono::duration<double>(Clock::now() - start).count();
            break;
        }
    }
    for (int i = 0; i < 10; ++i) frames.push_back(timed(true));
    const long residentAfter = residentKilobytes();
    // What one frame costs that draws the visible tiles again (textures made already).
    std::vector<double> redraws;
    for (int i = 0; i < 9; ++i) {
        library->requestRedraw();
        redraws.push_back(timed(true));
    }
    const size_t visibleTiles = size_t(screenHeight / Library::rowHeight + 1) * size_t(screenWidth / Library::columnWidth);
    const double decodedMb = double(pictureCount) * pictureWidth * pictureHeight * 3 / (1024.0 * 1024.0);

    std::printf("image library: %d pictures %d x %d px, window %d x %d points\n", pictureCount, pictureWidth,
                pictureHeight, screenWidth, screenHeight);
    std::printf("until every tile is shown         %8.3f s\n", untilShown);
    std::printf("reference: decoded in turn on one thread %8.3f s   ratio %.2f\n", sequential, untilShown / sequential);
    std::printf("frames while loading              %8zu\n", frames.size());
    std::printf("longest frame while loading       %8.3f ms   goal <= %.0f ms\n",
                *std::max_element(frames.begin(), frames.end()), goalMs);
    std::printf("median frame while loading        %8.3f ms\n", bench::median(frames));
    std::printf("reference: the process's first tile drawn, before the load %8.3f ms\n",
                *std::max_element(firstTile.begin(), firstTile.end()));
    std::printf("reference: empty frame (median)   %8.3f ms\n", bench::median(empty));
    std::printf("reference: the panel drawn again with its ~%zu visible tiles (median) %8.3f ms\n", visibleTiles,
                bench::median(redraws));
    std::printf("resident memory added             %8.1f MB\n", double(residentAfter - residentBefore) / 1024.0);
    std::printf("decoded size of the pictures      %8.1f MB   ratio %.2f\n", decodedMb,
                double(residentAfter - residentBefore) / 1024.0 / decodedMb);

    window.getContents().hideAll();
    library.reset();
    GlDrawBackend::uninstall();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
