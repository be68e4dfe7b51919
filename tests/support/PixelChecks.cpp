/*
 * Reads single pixels of an 8-bit surface as integer colours and compares them channel by channel,
 * giving a GoogleTest result that explains a mismatch.
 */
#include "support/PixelChecks.h"

namespace lwtest {

Rgba pixelAt(const platform::Surface8u& s, int x, int y) {
    const uint8_t* p = s.pixel(x, y);
    return {p[0], p[1], p[2], s.hasAlpha() ? p[3] : 255};
}

::testing::AssertionResult pixelNear(const platform::Surface8u& s, int x, int y, Rgba want, int tolerance) {
    const Rgba got = pixelAt(s, x, y);
    // Both differences are checked, and the bound is inclusive: with tolerance 2, a wanted 100
    // accepts 98 to 102 and rejects 103.
    auto near = [tolerance](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
    if (near(got.r, want.r) && near(got.g, want.g) && near(got.b, want.b) && near(got.a, want.a))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got.r << "," << got.g << ","
                                         << got.b << "," << got.a << " instead of " << want.r << "," << want.g << ","
                                         << want.b << "," << want.a;
}

} // namespace lwtest
