// The image element's export pattern: resizing, stacking, flips, mirrors, offsets and colour
// adjustments on tiny pictures, with the expected pixels worked out by hand from the resampling
// rules of platform/Resample.h.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Hsluv.h"
#include "effects/ImgElement.h"
#include "platform/LogCaptureSink.h"
#include "platform/Resample.h"
#include "ImgTestSupport.h"

using namespace gm;
using namespace imgtest;

namespace {

class ImgPattern : public ImageStoreTest {
protected:
    ImgElement element(const Surface8u& s) { return ImgElement(add(s), false, &store, 1.0f, 0.0f); }
};

// Rows of one colour each (red = row * step), the same in every column.
Surface8u rowRamp(int w, int h, int step) {
    return picture(w, h, [&](int, int y) { return Color(float(y * step), 0.0f, 0.0f); });
}

std::vector<int> redColumn(const Surface8u& s, int x) {
    std::vector<int> out;
    for (int y = 0; y < s.getHeight(); ++y) out.push_back(s.pixel(x, y)[0]);
    return out;
}

std::vector<std::string> row(const Surface8u& s, int y) {
    std::vector<std::string> out;
    for (int x = 0; x < s.getWidth(); ++x) out.push_back(px(s, x, y));
    return out;
}

} // namespace

TEST_F(ImgPattern, SmallPictureIsShrunkWithTheBoxFilter) {
    // 16 x 16 on 8 LEDs: 8 x 8, every pixel the exact average of a 2 x 2 block.
    const Surface8u pic = picture(16, 16, [](int x, int y) { return Color(float(y * 10), float(x * 10), 7.0f); });
    ImgElement e = element(pic);
    const Surface8u p = e.renderPattern(segment(8));
    ASSERT_EQ(p.getWidth(), 8);
    ASSERT_EQ(p.getHeight(), 8);
    EXPECT_FALSE(p.hasAlpha());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(px(p, x, y), rgb(20 * y + 5, 20 * x + 5, 7)) << x << "," << y;
}

TEST_F(ImgPattern, PictureAbove40RowsUsesTheTriangleFilter) {
    const Surface8u pic = picture(100, 50, [](int x, int y) { return Color(float((x * 37) % 256), float(y * 5), 0.0f); });
    ImgElement e = element(pic);
    const Surface8u p = e.renderPattern(segment(40));
    ASSERT_EQ(p.getWidth(), 80);
    ASSERT_EQ(p.getHeight(), 40);
    const Surface8u triangle = platform::resample(pic, 80, 40, platform::ResampleFilter::Triangle);
    ASSERT_NE(triangle, platform::resample(pic, 80, 40, platform::ResampleFilter::Box)); // the case tells them apart
    EXPECT_EQ(p, triangle);
}

TEST_F(ImgPattern, RepeatsStackCopiesFromTheBottomAndSqueezeThem) {
    // Rows 0, 40, 80, 120. Two copies (8 rows) squeezed into 4: pair averages.
    ImgElement e = element(rowRamp(4, 4, 40));
    e.setRepeatV(2.0);
    Surface8u p = e.renderPattern(segment(4));
    ASSERT_EQ(p.getWidth(), 2);
    EXPECT_EQ(redColumn(p, 0), (std::vector<int>{20, 100, 20, 100}));

    // 1.5 copies: a 6-row stack 80 120 | 0 40 80 120 (the upper copy cut at its top), squeezed
    // 6 -> 4 by the box filter: (2a + b) / 3 and (a + 2b) / 3 pairs.
    e.setRepeatV(1.5);
    p = e.renderPattern(segment(4));
    ASSERT_EQ(p.getWidth(), 2);
    EXPECT_EQ(redColumn(p, 1), (std::vector<int>{93, 40, 53, 107}));
}

TEST_F(ImgPattern, Zo2HardwareGetsOneUnstretchedCopy) {
    const Surface8u pic = picture(100, 50, [](int x, int y) { return Color(float(x * 2), float(y * 5), 9.0f); });
    ImgElement e = element(pic);
    e.setRepeatV(2.0);
    Surface8u p = e.renderPattern(segment(40, DeviceHardware::HW_ZO2_HOOP));
    ASSERT_EQ(p.getWidth(), 40);
    ASSERT_EQ(p.getHeight(), 20); // the device repeats it
    EXPECT_EQ(p, platform::resample(pic, 40, 20, platform::ResampleFilter::Triangle));

    // Half a copy: the bottom 40 rows of an 80-row picture.
    e.setRepeatV(0.5);
    p = e.renderPattern(segment(40, DeviceHardware::HW_ZO2_HOOP));
    const Surface8u full = platform::resample(pic, 160, 80, platform::ResampleFilter::Triangle);
    ASSERT_EQ(p.getWidth(), 160);
    ASSERT_EQ(p.getHeight(), 40);
    for (int y : {0, 17, 39}) EXPECT_EQ(row(p, y), row(full, y + 40)) << y;

    // A mirror makes the element special: stacked and squeezed like any other device.
    e.setMirrorY(true);
    EXPECT_EQ(e.renderPattern(segment(40, DeviceHardware::HW_ZO2_HOOP)).getHeight(), 40);
}

TEST_F(ImgPattern, KeptSizeOnZo2KeepsPixelsAndTheBottomRows) {
    const Surface8u tall = picture(7, 60, [](int x, int y) { return Color(float(x * 30), float(y * 4), 1.0f); });
    ImgElement e = element(tall);
    const DeviceSegment hoop = segment(40, DeviceHardware::HW_ZO2_HOOP);
    e.setKeepOrigSize(true, hoop);
    EXPECT_DOUBLE_EQ(e.getRepeatV(), 40.0 / 60.0);
    const Surface8u p = e.renderPattern(hoop);
    ASSERT_EQ(p.getWidth(), 7);
    ASSERT_EQ(p.getHeight(), 40);
    for (int y = 0; y < 40; ++y) ASSERT_EQ(row(p, y), row(tall, y + 20)) << y;

    const Surface8u low = picture(5, 20, [](int x, int y) { return Color(float(x), float(y), 3.0f); });
    ImgElement small = element(low);
    small.setKeepOrigSize(true, hoop);
    EXPECT_EQ(small.renderPattern(hoop), low);
}

TEST_F(ImgPattern, FlipsReverseColumnsAndRows) {
    const Surface8u pic = picture(4, 4, [](int x, int y) { return Color(float(x * 60), float(y * 60), 0.0f); });
    ImgElement e = element(pic);
    e.setFlipX(true);
    Surface8u p = e.renderPattern(segment(4));
    for (int x = 0; x < 4; ++x) EXPECT_EQ(px(p, x, 1), rgb((3 - x) * 60, 60, 0));
    e.setFlipX(false);
    e.setFlipY(true);
    p = e.renderPattern(segment(4));
    for (int y = 0; y < 4; ++y) EXPECT_EQ(px(p, 2, y), rgb(120, (3 - y) * 60, 0));
}

TEST_F(ImgPattern, MirrorsPutReversedCopiesBesideAndBelow) {
    // Red left half, blue right half. The 16-column canvas R R R R B B B B B B B B R R R R is
    // squeezed back to 8 by the triangle filter: weights 1/8 3/8 3/8 1/8, so 7/8 of 255 = 223
    // and 1/8 of 255 = 32 at the colour edges.
    const Surface8u halves = picture(8, 8, [](int x, int) { return x < 4 ? Color(255, 0, 0) : Color(0, 0, 255); });
    ImgElement e = element(halves);
    e.setMirrorX(true);
    const std::vector<std::string> mirrored = {rgb(255, 0, 0), rgb(223, 0, 32), rgb(32, 0, 223), rgb(0, 0, 255),
                                               rgb(0, 0, 255), rgb(32, 0, 223), rgb(223, 0, 32), rgb(255, 0, 0)};
    EXPECT_EQ(row(e.renderPattern(segment(8)), 5), mirrored);

    // The flip applies to the picture before it is mirrored, so the halves swap sides.
    e.setFlipX(true);
    const std::vector<std::string> flipped = {rgb(0, 0, 255), rgb(32, 0, 223), rgb(223, 0, 32), rgb(255, 0, 0),
                                              rgb(255, 0, 0), rgb(223, 0, 32), rgb(32, 0, 223), rgb(0, 0, 255)};
    EXPECT_EQ(row(e.renderPattern(segment(8)), 2), flipped);

    // Green top half over black: the upside-down copy below meets it black to black.
    const Surface8u top = picture(8, 8, [](int, int y) { return y < 4 ? Color(0, 255, 0) : Color(0, 0, 0); });
    ImgElement v = element(top);
    v.setMirrorY(true);
    const Surface8u p = v.renderPattern(segment(8));
    std::vector<int> green;
    for (int y = 0; y < 8; ++y) green.push_back(p.pixel(3, y)[1]);
    EXPECT_EQ(green, (std::vector<int>{255, 223, 32, 0, 0, 32, 223, 255}));

    // Both mirrors: the quadrants clockwise from the top left are the picture, the left-right
    // copy, the doubly flipped copy and the upside-down copy. A single white corner pixel in a
    // 2 x 2 picture therefore ends up in all four corners of the canvas, symmetric again after
    // the squeeze.
    const Surface8u corner = picture(2, 2, [](int x, int y) { return x == 0 && y == 0 ? Color(255, 255, 255) : Color(0, 0, 0); });
    ImgElement both = element(corner);
    both.setMirrorX(true);
    both.setMirrorY(true);
    const Surface8u q = both.renderPattern(segment(2));
    // The canvas holds white at (0,0), (3,0), (0,3) and (3,3). Squeezed 4 -> 2, output line 0
    // weighs canvas lines 0, 1, 2 by 1/2 (the edge line counts twice), 3/8, 1/8 and output
    // line 1 mirrors that, so each output pixel sees one white corner at 1/2 * 1/2: 64.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(px(q, x, y), rgb(64, 64, 64)) << x << "," << y;
}

TEST_F(ImgPattern, OffsetsExtendTheEdgeRowsAndSqueezeThePicture) {
    // Rows 0, 30, ... 210 on 8 LEDs; the rows depend only on y so the width changes nothing.
    const Surface8u ramp = rowRamp(4, 8, 30);
    ImgElement e = element(ramp);
    platform::LogCaptureSink::Scope capture;
    const DeviceSegment s = segment(8);
    e.setOffsetTop(s, 0.25f);
    e.setOffsetBottom(s, 0.25f);
    // Two rows of the first row, the 8 rows squeezed into 4 (pair averages), two of the last.
    Surface8u p = e.renderPattern(s);
    EXPECT_EQ(p.getWidth(), 2); // R = 0.5 halves the width
    EXPECT_EQ(redColumn(p, 1), (std::vector<int>{0, 0, 15, 75, 135, 195, 210, 210}));
    EXPECT_TRUE(capture->contains("Apply vertical streching"));
    EXPECT_TRUE(capture->contains("adjOffsetTop > 0.f"));
    EXPECT_TRUE(capture->contains("adjOffsetBottom > 0.f"));
    EXPECT_TRUE(capture->contains("imageRelSize > 0.f"));

    e.setOffsetBottom(s, 0.0f);
    e.setOffsetTop(s, 0.5f);
    p = e.renderPattern(s);
    EXPECT_EQ(redColumn(p, 0), (std::vector<int>{0, 0, 0, 0, 15, 75, 135, 195}));
}

TEST_F(ImgPattern, NegativeOffsetsCutThePictureAndEnlargeTheRest) {
    // Top -0.5: R = 1.5, so the top third (rows 0-1 of 6) is cut and rows 2-5 (60 90 120 150)
    // are enlarged 4 -> 6 by the box filter (nearest row, ties averaged).
    ImgElement e = element(rowRamp(4, 6, 30));
    const DeviceSegment s = segment(6);
    e.setOffsetTop(s, -0.5f);
    Surface8u p = e.renderPattern(s);
    EXPECT_EQ(p.getWidth(), 6);
    EXPECT_EQ(redColumn(p, 3), (std::vector<int>{60, 75, 90, 120, 135, 150}));

    // The same at the bottom keeps rows 0-3 (0 30 60 90).
    e.setOffsetTop(s, 0.0f);
    e.setOffsetBottom(s, -0.5f);
    p = e.renderPattern(s);
    EXPECT_EQ(redColumn(p, 0), (std::vector<int>{0, 15, 30, 60, 75, 90}));
}

TEST_F(ImgPattern, OffsetsAddingUpToOneLeaveNoPictureRows) {
    ImgElement e = element(rowRamp(4, 8, 30));
    const DeviceSegment s = segment(8);
    e.setOffsetTop(s, 0.5f);
    e.setOffsetBottom(s, 0.5f);
    EXPECT_DOUBLE_EQ(e.getImageRelSize(), 1e-6);
    const Surface8u p = e.renderPattern(s);
    ASSERT_EQ(p.getHeight(), 8);
    EXPECT_EQ(redColumn(p, 0), (std::vector<int>{0, 0, 0, 0, 210, 210, 210, 210}));
}

TEST_F(ImgPattern, ColourAdjustmentsPerPixel) {
    const Surface8u pic = picture(4, 1, [](int x, int) {
        const Color colours[4] = {Color(255, 0, 0), Color(51, 51, 51), Color(0, 0, 255), Color(100, 150, 200)};
        return colours[x];
    });
    struct Case {
        const char* name;
        std::function<void(ImgElement&)> set;
        std::vector<std::string> expected; // red, grey 51, blue at x 0..2
    };
    const std::vector<Case> cases = {
        {"contrast 0 is mid grey", [](ImgElement& e) { e.setContrast(0.0f); },
         {rgb(127, 127, 127), rgb(127, 127, 127), rgb(127, 127, 127)}},
        {"brightness 2 doubles up to 255", [](ImgElement& e) { e.setBrightness(2.0f); },
         {rgb(255, 0, 0), rgb(102, 102, 102), rgb(0, 0, 255)}},
        // x -> 2x - 0.5: 51 (0.2) -> -0.1 -> 0.
        {"contrast 2 spreads from the middle", [](ImgElement& e) { e.setContrast(2.0f); },
         {rgb(255, 0, 0), rgb(0, 0, 0), rgb(0, 0, 255)}},
        {"half a turn of hue", [](ImgElement& e) { e.setHueShift(0.5f); },
         {rgb(0, 255, 255), rgb(51, 51, 51), rgb(255, 255, 0)}},
        {"a negative shift wraps", [](ImgElement& e) { e.setHueShift(-0.5f); },
         {rgb(0, 255, 255), rgb(51, 51, 51), rgb(255, 255, 0)}},
        {"half saturation", [](ImgElement& e) { e.setSaturation(0.5f); },
         {rgb(255, 127, 127), rgb(51, 51, 51), rgb(127, 127, 255)}},
        {"no saturation", [](ImgElement& e) { e.setSaturation(0.0f); },
         {rgb(255, 255, 255), rgb(51, 51, 51), rgb(255, 255, 255)}},
        {"recolour keeps grey grey", [](ImgElement& e) { e.setRecolor(true); },
         {"", rgb(51, 51, 51), ""}},
    };
    for (const Case& c : cases) {
        ImgElement e = element(pic);
        c.set(e);
        ASSERT_TRUE(e.hasColorAdjustments()) << c.name;
        const Surface8u p = e.renderPattern(segment(1));
        ASSERT_EQ(p.getWidth(), 4) << c.name;
        for (int x = 0; x < 3; ++x) {
            if (c.expected[size_t(x)].empty()) continue;
            EXPECT_EQ(px(p, x, 0), c.expected[size_t(x)]) << c.name << " x " << x;
        }
    }
}

TEST_F(ImgPattern, RecolourGivesEveryPixelOneHueAndKeepsItsLightness) {
    const Surface8u pic = picture(3, 1, [](int x, int) {
        const Color colours[3] = {Color(255, 0, 0), Color(0, 0, 255), Color(40, 200, 90)};
        return colours[x];
    });
    ImgElement e = element(pic);
    e.setRecolor(true);
    e.setRecolorHue(127.715f / 360.0f); // the HSLuv hue of pure green
    const Surface8u p = e.renderPattern(segment(1));
    for (int x = 0; x < 3; ++x) {
        const uint8_t* in = pic.pixel(x, 0);
        const uint8_t* out = p.pixel(x, 0);
        double h0, s0, l0, h1, s1, l1;
        utils::rgbToHsluv(in[0] / 255.0, in[1] / 255.0, in[2] / 255.0, h0, s0, l0);
        utils::rgbToHsluv(out[0] / 255.0, out[1] / 255.0, out[2] / 255.0, h1, s1, l1);
        EXPECT_NEAR(h1, 127.7, 1.5) << x;
        EXPECT_NEAR(l1, l0, 1.0) << x; // bytes are truncated: a little darker at most
        EXPECT_NEAR(s1, s0, 3.0) << x;
    }
}

TEST_F(ImgPattern, DefaultSettingsGiveThePictureAtItsOwnSize) {
    // An odd picture through the default path is exactly the resampled picture.
    const Surface8u pic = picture(9, 5, [](int x, int y) { return Color(float(x * 29), float(y * 51), float(x * y)); });
    ImgElement e = element(pic);
    EXPECT_EQ(e.renderPattern(segment(5)), pic);
    EXPECT_FALSE(e.hasColorAdjustments());
    EXPECT_FALSE(e.hasTransformations());
}

TEST_F(ImgPattern, PicturesWithAlphaExportAsRgb) {
    Surface8u pic(2, 2, true);
    pic.setPixel(0, 0, 10, 20, 30, 128);
    pic.setPixel(1, 0, 40, 50, 60, 255);
    pic.setPixel(0, 1, 0, 0, 0, 0);
    pic.setPixel(1, 1, 70, 80, 90, 255);
    ImgElement e = element(pic);
    const Surface8u p = e.renderPattern(segment(2));
    ASSERT_FALSE(p.hasAlpha());
    EXPECT_EQ(px(p, 0, 0), rgb(10, 20, 30));
    EXPECT_EQ(px(p, 1, 1), rgb(70, 80, 90));
}

TEST_F(ImgPattern, LanesWithoutLedsAndElementsWithoutPictures) {
    ImgElement e = element(rowRamp(4, 4, 10));
    EXPECT_TRUE(e.renderPattern(segment(0)).empty());
    EXPECT_TRUE(e.renderPattern(DeviceSegment()).empty());

    ImgElement none;
    const Surface8u p = none.renderPattern(segment(3));
    ASSERT_EQ(p.getHeight(), 3);
    EXPECT_EQ(px(p, 0, 2), rgb(0, 0, 0));
}
