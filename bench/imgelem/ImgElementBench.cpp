// Exports 300 image elements of 1000 x 200 pixels with colour adjustments, flips and mirrors on,
// as the Kpoi generator does: clones, on a worker thread. Prints the time and the peak memory
// beside a reference run of the same elements with every adjustment at its default (resizing
// only), so the ratio is the price of the adjustments. The two runs alternate and the median
// of each counts, since the machine may be busy with other work.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "core/Globals.h"
#include "effects/ImgElement.h"
#include "model/DeviceSegment.h"
#include "model/ElementData.h"
#include "model/ImageBuffer.h"
#include "model/ImageFingerprint.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace {

constexpr int kElements = 300;
constexpr int kWidth = 1000;
constexpr int kHeight = 200;
constexpr int kLeds = 120;

using bench::peakKilobytes;

std::shared_ptr<platform::Surface8u> makePicture(int seed) {
    auto s = std::make_shared<platform::Surface8u>(kWidth, kHeight, false);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            s->setPixel(x, y, uint8_t(x * 3 + seed), uint8_t(y * 5 + seed * 7), uint8_t((x ^ y) + seed * 13));
    return s;
}

// Exports clones of the elements on one worker thread; returns seconds and the column total.
double exportOnWorker(const std::vector<std::shared_ptr<gm::ImgElement>>& elements, const gm::DeviceSegment& segment,
                      long& columns) {
    std::vector<gm::AbstractElementRef> clones;
    for (const auto& e : elements) clones.push_back(e->clone());
    double seconds = 0.0;
    columns = 0;
    std::thread worker([&] {
        try {
            const auto start = std::chrono::steady_clock::now();
            for (const auto& c : clones) columns += c->getExportData(segment)->surface.getWidth();
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "export failed: %s\n", e.what());
        }
    });
    worker.join();
    return seconds;
}

} // namespace

int main() {
    const std::filesystem::path temp = platform::makeTempDir("lw-bench-img-");
    gm::tempDir = temp;
    // Every export logs its column times; the console would dominate the timing.
    platform::Log::setMinimumLevel(platform::LogLevel::Warning);
    {
        gm::ImageBuffer store;
        std::vector<std::shared_ptr<gm::ImgElement>> plain, adjusted;
        for (int i = 0; i < kElements; ++i) {
            auto picture = makePicture(i);
            const gm::ImageFingerprint fingerprint = gm::computeImageFingerprint(*picture);
            const int id = store.addImage("picture" + std::to_string(i) + ".png", picture, nullptr, fingerprint);
            auto e = std::make_shared<gm::ImgElement>(id, false, &store, 1.0f, 0.0f);
            e->setTimes(i * 1000, i * 1000 + 900);
            plain.push_back(e);
            auto a = std::static_pointer_cast<gm::ImgElement>(e->clone());
            // Same geometry as the reference (no repeats or offsets, which change the width), so
            // the ratio is the cost of the flips, mirrors and the per-pixel colour pass.
            a->setParameters(i % 2 == 0, i % 3 == 0, i % 5 == 0, i % 7 == 0, i % 4 == 0, 1.0f, 0.0f, 0.0f, 1.3f, 0.9f,
                             0.7f, 0.15f, 0.4f, false, -1.0);
            adjusted.push_back(a);
        }
        const long setupPeak = peakKilobytes();

        gm::DeviceSegment segment;
        segment.resolution = kLeds;
        segment.hardware.hwType = gm::DeviceHardware::HW_KPOI;
        segment.hardware.scaleOne = 1000.0;
        segment.hardware.defaultLimitMicroS = 500.0;

        long plainColumns = 0, adjustedColumns = 0;
        long plainPeak = 0, adjustedPeak = 0;
        const bench::Comparison c = bench::compareMeasured(
            5,
            [&] {
                const double t = exportOnWorker(plain, segment, plainColumns);
                plainPeak = std::max(plainPeak, peakKilobytes());
                return t;
            },
            [&] {
                const double t = exportOnWorker(adjusted, segment, adjustedColumns);
                adjustedPeak = std::max(adjustedPeak, peakKilobytes());
                return t;
            });
        const double plainSeconds = c.reference, adjustedSeconds = c.subject;

        std::printf("Image element export: %d elements of %d x %d pixels onto %d LEDs\n", kElements, kWidth, kHeight,
                    kLeds);
        std::printf("  reference (no adjustments)  %.3f s  %ld columns  %.2f ms/element\n", plainSeconds, plainColumns,
                    plainSeconds * 1000.0 / kElements);
        std::printf("  with adjustments            %.3f s  %ld columns  %.2f ms/element\n", adjustedSeconds,
                    adjustedColumns, adjustedSeconds * 1000.0 / kElements);
        std::printf("  ratio adjusted / reference  %.2f  (medians of %d alternating runs)\n", c.ratio(), c.samples);
        std::printf("  peak RSS  %ld kB after loading the pictures, %ld kB after the reference, %ld kB after the "
                    "adjusted export\n",
                    setupPeak, plainPeak, adjustedPeak);
    }
    std::error_code ec;
    std::filesystem::remove_all(temp, ec);
    return 0;
}
