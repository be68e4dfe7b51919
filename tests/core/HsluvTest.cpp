/*
 * Tests the conversions between RGB and the HSLuv and HPLuv colour spaces, along with the chroma
 * limits of the RGB gamut. Both spaces go through the same checks by way of a table of function
 * pointers. Accuracy is measured against a fixture file and a few published values; properties
 * that need no reference, such as round trips and staying inside the gamut, are then checked over
 * grids of colours. RGB channels run from 0 to 1, hue in degrees, saturation and lightness up to
 * 100 in the normal range.
 */
#include "core/Hsluv.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace gm;

namespace {

// Within 1e-9, relative for large values (HPLuv saturation runs past 100 outside its range).
void expectClose(double actual, double expected, const std::string& what)
{
    // The bound grows with the expected value but never drops below 1e-9: an expected 426.7 allows
    // about 4.3e-7, while 0.5 still allows 1e-9.
    EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

// The reference values come from tests/fixtures/hsluv/make_reference.py, an implementation
// written apart from this one: its sRGB matrix and white point are derived with exact
// fractions from the sRGB primaries and D65, and it finds the largest chroma by bisection
// against the RGB cube rather than through the gamut-boundary lines. Its red, green and blue
// agree with the values the HSLuv authors publish (red: hue 12.17705063006, lightness
// 53.23711559543, saturation 100).
std::vector<std::vector<std::string>> referenceRows(const std::string& kind)
{
    // Each line is split at white space and its first field names the kind of row, so one file
    // serves several tests. Blank lines and lines that begin with another word are passed over.
    std::istringstream in(lwtest::readFile(std::string(LW_FIXTURE_DIR) + "/hsluv/reference.txt"));
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<std::string> row;
        for (std::string field; fields >> field;)
            row.push_back(field);
        if (!row.empty() && row[0] == kind)
            rows.push_back(row);
    }
    return rows;
}

using ToRgb = void (*)(double, double, double, double&, double&, double&);
using FromRgb = void (*)(double, double, double, double&, double&, double&);

// Pairs the two directions of one colour space; kind is also the word that selects its rows in the
// fixture file.
struct Space {
    const char* kind;
    ToRgb toRgb;
    FromRgb fromRgb;
};

const Space kSpaces[] = {
    {"hsluv", utils::hsluvToRgb, utils::rgbToHsluv},
    {"hpluv", utils::hpluvToRgb, utils::rgbToHpluv},
};

TEST(Hsluv, ConversionsMatchTheIndependentReference)
{
    for (const Space& space : kSpaces) {
        const auto rows = referenceRows(space.kind);
        // A fixed count keeps the test from passing without checking anything when rows are absent
        // or their kind is misspelt.
        ASSERT_EQ(rows.size(), 12u) << space.kind;
        for (const auto& row : rows) {
            // The fields are the kind, then red, green and blue, then hue, saturation and
            // lightness. The size is checked before row[6] is read.
            ASSERT_EQ(row.size(), 7u);
            const double r = std::stod(row[1]), g = std::stod(row[2]), b = std::stod(row[3]);
            const double h = std::stod(row[4]), s = std::stod(row[5]), l = std::stod(row[6]);
            const std::string what = std::string(space.kind) + " " + row[1] + " " + row[2] + " " + row[3];

            double ah, as, al;
            space.fromRgb(r, g, b, ah, as, al);
            expectClose(ah, h, what + " hue");
            expectClose(as, s, what + " saturation");
            expectClose(al, l, what + " lightness");

            double ar, ag, ab;
            // The way back starts from the reference values, not from the results just computed,
            // so errors in the two directions cannot cancel out.
            space.toRgb(h, s, l, ar, ag, ab);
            expectClose(ar, r, what + " red");
            expectClose(ag, g, what + " green");
            expectClose(ab, b, what + " blue");
        }
    }
}

TEST(Hsluv, PrimariesMatchThePublishedValues)
{
    // The HSLuv authors' published snapshot values for #ff0000, #00ff00, #0000ff and #ffffff
    // (HPLuv: red).
    struct Case {
        const char* kind;
        double r, g, b;
        double h, s, l;
    };
    const Case cases[] = {
        {"hsluv", 1, 0, 0, 12.177050630061776, 100.0, 53.23711559542933},
        {"hsluv", 0, 1, 0, 127.71501294924047, 100.0, 87.73551910965973},
        {"hsluv", 0, 0, 1, 265.87432021817473, 100.0, 32.30087290398002},
        {"hpluv", 1, 0, 0, 12.177050630061776, 426.7467891831433, 53.23711559542933},
    };
    // An absolute bound, far wider than the one used for the fixture rows. It applies alike to
    // channels near 1 and to the HPLuv saturation of 426.7.
    constexpr double tolerance = 1e-3;
    for (const Case& c : cases) {
        const Space& space = std::string(c.kind) == "hsluv" ? kSpaces[0] : kSpaces[1];
        const std::string what = std::string(c.kind) + " of " + std::to_string(int(c.r)) + std::to_string(int(c.g)) +
                                 std::to_string(int(c.b));
        double h, s, l;
        space.fromRgb(c.r, c.g, c.b, h, s, l);
        EXPECT_NEAR(h, c.h, tolerance) << what;
        EXPECT_NEAR(s, c.s, tolerance) << what;
        EXPECT_NEAR(l, c.l, tolerance) << what;
        double r, g, b;
        space.toRgb(c.h, c.s, c.l, r, g, b);
        EXPECT_NEAR(r, c.r, tolerance) << what;
        EXPECT_NEAR(g, c.g, tolerance) << what;
        EXPECT_NEAR(b, c.b, tolerance) << what;
    }
    // White: any hue, no saturation, full lightness.
    for (const Space& space : kSpaces) {
        double h, s, l;
        space.fromRgb(1, 1, 1, h, s, l);
        EXPECT_NEAR(s, 0.0, tolerance) << space.kind;
        EXPECT_NEAR(l, 100.0, tolerance) << space.kind;
    }
}

TEST(Hsluv, ChromaLimitsMatchTheIndependentReference)
{
    // These rows hold lightness, hue and the expected chroma; the maxsafechroma rows below have no
    // hue, because that limit has to hold for every hue at the given lightness.
    const auto chroma = referenceRows("maxchroma");
    ASSERT_EQ(chroma.size(), 6u);
    for (const auto& row : chroma)
        expectClose(utils::maxChromaForLh(std::stod(row[1]), std::stod(row[2])), std::stod(row[3]),
                    "max chroma at " + row[1] + ", " + row[2]);
    const auto safe = referenceRows("maxsafechroma");
    ASSERT_EQ(safe.size(), 5u);
    for (const auto& row : safe)
        expectClose(utils::maxSafeChromaForL(std::stod(row[1])), std::stod(row[2]),
                    "safe chroma at " + row[1]);
    // At black and white the gamut narrows to a single point, so no chroma is left. The comparison
    // is exact, which calls for a result of 0 and not merely a tiny remainder.
    for (double l : {0.0, 100.0}) {
        EXPECT_EQ(utils::maxChromaForLh(l, 40.0), 0.0);
        EXPECT_EQ(utils::maxSafeChromaForL(l), 0.0);
    }
}

TEST(Hsluv, WhiteAndBlack)
{
    for (const Space& space : kSpaces) {
        double h, s, l;
        space.fromRgb(1, 1, 1, h, s, l);
        EXPECT_NEAR(l, 100.0, 1e-9) << space.kind;
        // Rounding could leave a trace of chroma in white, and dividing by a chroma limit near
        // zero would blow it up, so the saturation must be exactly 0. Black likewise gives exact
        // zeros, the hue included, although it has no hue of its own.
        EXPECT_EQ(s, 0.0) << space.kind;
        space.fromRgb(0, 0, 0, h, s, l);
        EXPECT_EQ(h, 0.0);
        EXPECT_EQ(s, 0.0);
        EXPECT_EQ(l, 0.0);

        // Lightness 0 is black whatever the hue and saturation; 100 is white.
        for (double hue : {0.0, 123.0, 359.9})
            for (double sat : {0.0, 50.0, 100.0}) {
                double r, g, b;
                space.toRgb(hue, sat, 0.0, r, g, b);
                EXPECT_EQ(r, 0.0);
                EXPECT_EQ(g, 0.0);
                EXPECT_EQ(b, 0.0);
                space.toRgb(hue, sat, 100.0, r, g, b);
                EXPECT_NEAR(r, 1.0, 1e-9);
                EXPECT_NEAR(g, 1.0, 1e-9);
                EXPECT_NEAR(b, 1.0, 1e-9);
            }
    }
}

TEST(Hsluv, RoundTripsOverTheRgbCube)
{
    // Sixteen steps give 17 values per channel and 17 * 17 * 17 = 4913 colours per space, corners
    // and greys included. Sixteenths are exact in binary, so the inputs carry no rounding error.
    const int steps = 16;
    double worst = 0.0;
    for (const Space& space : kSpaces)
        for (int i = 0; i <= steps; ++i)
            for (int j = 0; j <= steps; ++j)
                for (int k = 0; k <= steps; ++k) {
                    const double rgb[3] = {double(i) / steps, double(j) / steps, double(k) / steps};
                    double h, s, l, back[3];
                    space.fromRgb(rgb[0], rgb[1], rgb[2], h, s, l);
                    // The hue range is half open: a full turn must come out as 0, never as 360.
                    ASSERT_GE(h, 0.0);
                    ASSERT_LT(h, 360.0);
                    space.toRgb(h, s, l, back[0], back[1], back[2]);
                    for (int c = 0; c < 3; ++c)
                        worst = std::max(worst, std::fabs(back[c] - rgb[c]));
                }
    // Only the largest channel error over both spaces is kept, so this one check covers every
    // colour of the grid.
    EXPECT_LT(worst, 1e-6);
}

TEST(Hsluv, FullSaturationLiesOnTheGamutBoundary)
{
    // Lightness 0 and 100 are left out, since every saturation gives the same colour there. The
    // hue step of 7.5 is exact in binary, so the 48 hues are hit without drift.
    for (double l : {0.5, 10.0, 33.0, 50.0, 77.0, 99.0})
        for (double h = 0.0; h < 360.0; h += 7.5) {
            double rgb[3];
            utils::hsluvToRgb(h, 100.0, l, rgb[0], rgb[1], rgb[2]);
            double nearestEdge = 1.0;
            for (double c : rgb) {
                EXPECT_GE(c, -1e-9) << l << " " << h;
                EXPECT_LE(c, 1.0 + 1e-9) << l << " " << h;
                // Measures how close a channel comes to 0 or to 1. A colour on the surface of the
                // RGB cube has at least one channel at an end, so the smallest of these distances
                // must be practically zero.
                nearestEdge = std::min({nearestEdge, std::fabs(c), std::fabs(1.0 - c)});
            }
            EXPECT_LT(nearestEdge, 1e-9) << l << " " << h;

            // HPLuv at full saturation stays inside the gamut for every hue.
            utils::hpluvToRgb(h, 100.0, l, rgb[0], rgb[1], rgb[2]);
            for (double c : rgb) {
                EXPECT_GE(c, -1e-9) << l << " " << h;
                EXPECT_LE(c, 1.0 + 1e-9) << l << " " << h;
            }
        }
}

} // namespace
