#pragma once
// Small pictures in a real image store, and device segments, for the image element tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/Color.h"
#include "core/Globals.h"
#include "model/DeviceSegment.h"
#include "model/ImageBuffer.h"
#include "model/ImageFingerprint.h"
#include "platform/Surface.h"
#include "support/TestSupport.h"

namespace imgtest {

using platform::Surface8u;

// Kpoi (1) is neither ZO1 nor ZO2 hardware; hoops (3) are ZO2.
inline gm::DeviceSegment segment(int leds, int hwType = gm::DeviceHardware::HW_KPOI, double scaleOne = 1000.0) {
    gm::DeviceSegment s;
    s.resolution = leds;
    s.hardware.hwType = hwType;
    s.hardware.scaleOne = scaleOne;
    s.hardware.defaultLimitMicroS = 100.0;
    return s;
}

// A picture whose pixels come from a function of (x, y).
inline Surface8u picture(int w, int h, const std::function<gm::Color(int, int)>& colourAt) {
    Surface8u s(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const gm::Color c = colourAt(x, y);
            s.setPixel(x, y, uint8_t(c.r), uint8_t(c.g), uint8_t(c.b));
        }
    return s;
}

inline Surface8u solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    return picture(w, h, [&](int, int) { return gm::Color(r, g, b); });
}

// One pixel as "r,g,b" so that a failing comparison reads well.
inline std::string px(const Surface8u& s, int x, int y) {
    const uint8_t* p = s.pixel(x, y);
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

inline std::string rgb(int r, int g, int b) {
    return std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
}

// A fresh store whose picture copies land in a temporary folder of the test's own.
class ImageStoreTest : public ::testing::Test {
protected:
    ImageStoreTest() : savedTempDir(gm::tempDir) { gm::tempDir = temp.path(); }
    ~ImageStoreTest() override { gm::tempDir = savedTempDir; }

    int add(const Surface8u& s, const std::string& name = "") {
        const std::string file = name.empty() ? "picture" + std::to_string(++counter) + ".png" : name;
        return store.addImage((temp.path() / "sources" / file).string(), std::make_shared<Surface8u>(s), nullptr,
                              gm::computeImageFingerprint(s));
    }

    lwtest::TempDir temp;
    std::filesystem::path savedTempDir;
    gm::ImageBuffer store;
    int counter = 0;
};

} // namespace imgtest
