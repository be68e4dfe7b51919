#pragma once
// Segments, element makers and column checks shared by the crossfade, grouped element and lane
// merge tests.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Globals.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoSolidElement.h"
#include "model/DeviceSegment.h"
#include "platform/Surface.h"

namespace lwtest {

// Kpoi timing: 1000 µs per column at scale 1, limit given (µs).
inline gm::DeviceSegment kpoiSegment(int leds, double limit = 1000.0) {
    gm::DeviceHardware hw;
    hw.scaleOne = 1000.0;
    hw.defaultLimitMicroS = limit;
    hw.ledDensity = 100.0f;
    hw.hwType = gm::DeviceHardware::HW_KPOI;
    return gm::DeviceSegment(gm::LedMap(), leds, hw);
}

inline const gm::Color kRed(1.0f, 0.0f, 0.0f);
inline const gm::Color kGreen(0.0f, 1.0f, 0.0f);
inline const gm::Color kBlue(0.0f, 0.0f, 1.0f);

inline gm::AbstractElementRef solid(int start, int end, const gm::Color& c) {
    auto e = std::make_shared<gm::ZoSolidElement>(c);
    e->setTimes(start, end);
    return e;
}

// Dots at 1000 µs columns: lit, dark, then `spacing` dark columns; a period of 2 + spacing ms.
inline gm::AbstractElementRef dots(int start, int end, const gm::Color& c, double spacing = 0.0) {
    auto e = std::make_shared<gm::ZoDotsElement>(c, spacing);
    e->setTimes(start, end);
    return e;
}

using Rgb = std::array<int, 3>;

// Every column's RGB as text, "r,g,b r,g,b ...", for the given row.
inline std::string rowText(const platform::Surface8u& s, int y) {
    std::ostringstream out;
    for (int x = 0; x < s.getWidth(); ++x) {
        const uint8_t* p = s.pixel(x, y);
        out << (x ? " " : "") << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
    }
    return out.str();
}

inline std::string rowText(const std::vector<Rgb>& columns) {
    std::ostringstream out;
    for (size_t x = 0; x < columns.size(); ++x)
        out << (x ? " " : "") << columns[x][0] << "," << columns[x][1] << "," << columns[x][2];
    return out.str();
}

// Rows [y1, y2) all hold exactly these columns.
inline void expectRows(const platform::Surface8u& s, int y1, int y2, const std::vector<Rgb>& columns) {
    ASSERT_EQ(s.getWidth(), int(columns.size()));
    ASSERT_GE(s.getHeight(), y2);
    const std::string expected = rowText(columns);
    for (int y = y1; y < y2; ++y) EXPECT_EQ(rowText(s, y), expected) << "row " << y;
}

// Sets maxTextureSize for one test.
class ScopedMaxTextureSize {
public:
    explicit ScopedMaxTextureSize(int size) : saved(gm::maxTextureSize) { gm::maxTextureSize = size; }
    ~ScopedMaxTextureSize() { gm::maxTextureSize = saved; }

private:
    int saved;
};

} // namespace lwtest
