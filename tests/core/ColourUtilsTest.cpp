/*
 * Checks colour conversion helpers against tables of worked values: text output, greyscale,
 * mixing, HSV in a plain and a smoothed form, and the table that inverts the smoothstep curve.
 * Both HSV forms are also run there and back to see that the hue returns. Hue runs from 0 to 1 for
 * a full turn.
 */
#include "core/ColourUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace gm;

namespace {

void expectColor(const Color& actual, const Color& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
}

} // namespace

TEST(ColourUtils, ColorToRgbTextRoundsWithoutClamping)
{
    struct Case { Color c; std::string expected; };
    // Channels are scaled by 255 and rounded with halves going away from zero: 0.5 gives 127.5 and
    // so 128, -0.1 gives -25.5 and so -26. Values outside 0 to 1 pass through, as 1.2 giving 306
    // shows.
    const Case cases[] = {
        {{0, 0, 0}, "0, 0, 0"},
        {{1, 1, 1}, "255, 255, 255"},
        {{1, 0.5f, 0}, "255, 128, 0"},
        {{1.2f, -0.1f, 0.002f}, "306, -26, 1"},
        {{0.001f, -0.002f, 1.f}, "0, -1, 255"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::colorToRgbText(c.c), c.expected);
}

TEST(ColourUtils, ToGrayscaleWeighsTheChannels)
{
    expectColor(utils::toGrayscale({1, 0, 0}), {0.3f, 0.3f, 0.3f});
    expectColor(utils::toGrayscale({1, 1, 1}), {1, 1, 1});
    expectColor(utils::toGrayscale({0, 1, 0}), {0.59f, 0.59f, 0.59f});
    expectColor(utils::toGrayscale({0, 0, 1}), {0.11f, 0.11f, 0.11f});
}

TEST(ColourUtils, MixAndRemainder)
{
    // The weight belongs to the first colour: 0.25 of red and 0.75 of blue.
    expectColor(utils::mixColors(0.25f, {1, 0, 0}, {0, 0, 1}), {0.25f, 0, 0.75f});
    expectColor(utils::mixColors(1.5f, {1, 1, 1}, {0, 0, 0}), {1.5f, 1.5f, 1.5f});  // weight not clamped
    // The remainder keeps the sign of its input, so -0.5 stays negative instead of wrapping to
    // 0.5.
    expectColor(utils::fmodColor({1.25f, -0.5f, 0.75f}, 1.f), {0.25f, -0.5f, 0.75f});
}

TEST(ColourUtils, HsvToRgb)
{
    struct Case { float h, s, v; Color expected; };
    // Hue 1/12 lies halfway through the first of six ramps, hence green 0.5. Hue wraps, so 1.5
    // gives cyan, the colour at 0.5.
    const Case cases[] = {
        {0, 1, 1, {1, 0, 0}},
        {1.f / 3.f, 1, 1, {0, 1, 0}},
        {2.f / 3.f, 1, 1, {0, 0, 1}},
        {1, 1, 1, {1, 0, 0}},
        {0.5f, 0, 0.8f, {0.8f, 0.8f, 0.8f}},
        {1.f / 12.f, 1, 1, {1, 0.5f, 0}},
        {0.5f, 0.5f, 1, {0.5f, 1, 1}},
        {0, 2, 3, {1, 0, 0}},  // saturation and value clamped
        {1.5f, 1, 1, {0, 1, 1}},
    };
    for (const auto& c : cases)
        expectColor(utils::hsvToRgb(c.h, c.s, c.v), c.expected);
}

TEST(ColourUtils, RgbToHsv)
{
    struct Case { float r, g, b, h, s, v; };
    const Case cases[] = {
        {0, 0, 1, 2.f / 3.f, 1, 1},
        {1, 0, 0, 0, 1, 1},
        {0, 0, 0, 0, 0, 0},
        {2, -1, 0, 0, 1, 1},  // treated as (1, 0, 0)
        {0.5f, 0.5f, 0.5f, 0, 0, 0.5f},
        {0, 1, 0, 1.f / 3.f, 1, 1},
        {1, 0.5f, 0, 1.f / 12.f, 1, 1},
        {1, 0, 1, 5.f / 6.f, 1, 1},
        {0.4f, 0.8f, 0.8f, 0.5f, 0.5f, 0.8f},
    };
    for (const auto& c : cases) {
        // Starting at -1 shows that each output is written even for black and grey, where hue has
        // no meaning and must come back as 0.
        float h = -1, s = -1, v = -1;
        utils::rgbToHsv(c.r, c.g, c.b, h, s, v);
        EXPECT_NEAR(h, c.h, 1e-5f) << c.r << ' ' << c.g << ' ' << c.b;
        EXPECT_NEAR(s, c.s, 1e-5f);
        EXPECT_NEAR(v, c.v, 1e-5f);
    }
}

TEST(ColourUtils, HsvRoundTrip)
{
    for (float h = 0; h < 1.f; h += 0.05f) {
        const Color c = utils::hsvToRgb(h, 0.7f, 0.9f);
        float h2, s2, v2;
        utils::rgbToHsv(c.r, c.g, c.b, h2, s2, v2);
        EXPECT_NEAR(h2, h, 1e-4f);
        EXPECT_NEAR(s2, 0.7f, 1e-5f);
        EXPECT_NEAR(v2, 0.9f, 1e-5f);
    }
}

TEST(ColourUtils, InverseSmoothstepTableMatchesTheCurve)
{
    for (int i = 0; i < 256; ++i) {
        // Closed form of the inverse of 3t^2 - 2t^3; for i = 0 it is 0.5 - sin(asin(1) / 3) = 0.5
        // - 0.5 = 0.
        const double expected = 0.5 - std::sin(std::asin(1.0 - 2.0 * i / 255.0) / 3.0);
        const float t = utils::inverseSmoothstep(float(i) / 255.f);
        // The allowance grows with the value, since entries such as 0.498693 are rounded to about
        // six significant digits.
        EXPECT_NEAR(t, expected, 5e-7 + 5e-6 * expected) << "entry " << i;
    }
    EXPECT_EQ(utils::inverseSmoothstep(0.f), 0.f);
    EXPECT_EQ(utils::inverseSmoothstep(1.f / 255.f), 0.0366045f);
    EXPECT_EQ(utils::inverseSmoothstep(127.f / 255.f), 0.498693f);
    EXPECT_EQ(utils::inverseSmoothstep(1.f), 1.f);
}

TEST(ColourUtils, InverseSmoothstepWrapsIntoOneTurn)
{
    struct Case { float x; float expected; };
    // Inputs from 0 to 1 are used as they are, ends included; others move by whole turns until
    // they fall inside. That is why 2 ends at 1 and gives 1, while -1 ends at 0 and gives 0.
    const Case cases[] = {
        {0.5f, 0.501307f},  // 127.5 rounds to entry 128
        {1.5f, 0.501307f},
        {1.f, 1.f},
        {2.f, 1.f},
        {-1.f, 0.f},
        {-0.5f, 0.501307f},
        {1.25f, utils::inverseSmoothstep(0.25f)},
        {-0.25f, utils::inverseSmoothstep(0.75f)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::inverseSmoothstep(c.x), c.expected) << c.x;
}

TEST(ColourUtils, InverseSmoothstepEndsOnValuesWithoutAWholeTurn)
{
    // Stepping by one turn never leaves these; they must still give a table entry.
    const float odd[] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f};
    for (float x : odd) {
        const float t = utils::inverseSmoothstep(x);
        EXPECT_GE(t, 0.f) << x;
        EXPECT_LE(t, 1.f) << x;
    }
}

TEST(ColourUtils, HsvToRgbSmoothShapesTheRamps)
{
    expectColor(utils::hsvToRgbSmooth(1.f / 12.f, 1, 1), {1, 0.5f, 0});
    // A quarter of the way up the ramp, smoothstep gives 3 * 0.0625 - 2 * 0.015625 = 0.15625.
    EXPECT_NEAR(utils::hsvToRgbSmooth(1.f / 24.f, 1, 1).g, 0.15625f, 1e-6f);
    expectColor(utils::hsvToRgbSmooth(0, 1, 1), {1, 0, 0});
    expectColor(utils::hsvToRgbSmooth(0.5f, 0, 0.4f), {0.4f, 0.4f, 0.4f});
    // Unlike hsvToRgb, saturation and value are not clamped.
    expectColor(utils::hsvToRgbSmooth(0, 1, 2), {2, 0, 0});
}

TEST(ColourUtils, SmoothPairRoundTripsForFullColours)
{
    for (float h = 0; h < 1.f; h += 1.f / 48.f) {
        const Color c = utils::hsvToRgbSmooth(h, 1, 1);
        const glm::vec3 hsv = utils::rgbToHsvSmooth(c);
        float hh, ss, vv;
        utils::rgbToHsvSmooth(c.r, c.g, c.b, hh, ss, vv);
        EXPECT_EQ(hsv, glm::vec3(hh, ss, vv));
        // Adding half a turn before taking the remainder moves the seam away from red: a hue of
        // 0.999 recovered for 0 compares as 0.499 against 0.5.
        EXPECT_NEAR(std::fmod(hsv.x + 0.5f, 1.f), std::fmod(h + 0.5f, 1.f), 0.004f) << h;
        EXPECT_NEAR(hsv.y, 1.f, 1e-5f);
        EXPECT_NEAR(hsv.z, 1.f, 1e-5f);
    }
}
