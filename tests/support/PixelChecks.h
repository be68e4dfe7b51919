#pragma once
// Pixels of a frame read back from GL, compared with a tolerance per channel.
#include <gtest/gtest.h>

#include "platform/Surface.h"

namespace lwtest {

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Alpha 255 for a surface without alpha.
Rgba pixelAt(const platform::Surface8u& s, int x, int y);
// Within tolerance per channel; the failure names the pixel and both colours. The fixtures'
// headers give the tolerance their tests expect by default.
::testing::AssertionResult pixelNear(const platform::Surface8u& s, int x, int y, Rgba want, int tolerance);

} // namespace lwtest
