// The LED patterns of the effect kinds, byte for byte, and their column times.
#include <gtest/gtest.h>

#include <vector>

#include "core/ColourUtils.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoGradientElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "effects/ZoSolidElement.h"
#include "model/DeviceSegment.h"
#include "model/ElementData.h"

using namespace gm;

namespace {

using LedRgb = std::vector<int>;

// Pattern tests pass just the LED count, which becomes the height of the rendered surface. The
// other two arguments matter to the column-time tests: scaleOne in microseconds, and limit as the
// shortest column the device shows.
DeviceSegment patternSegment(int leds, double scaleOne = 2000, double limit = 500) {
    DeviceHardware hw;
    hw.scaleOne = scaleOne;
    hw.defaultLimitMicroS = limit;
    hw.hwType = DeviceHardware::HW_ZO2_CUSTOM;
    return DeviceSegment(LedMap(), leds, hw);
}

// The column's colour, after checking that every LED of it is alike.
LedRgb column(const platform::Surface8u& s, int x) {
    // Row 0 is the reference and every lower row is compared with it. A mismatch is a non-fatal
    // EXPECT, so row 0 is still returned and the caller's own comparison also runs. The surface
    // needs at least one row.
    const uint8_t* top = s.pixel(x, 0);
    for (int y = 1; y < s.getHeight(); ++y) {
        const uint8_t* p = s.pixel(x, y);
        EXPECT_TRUE(p[0] == top[0] && p[1] == top[1] && p[2] == top[2]) << "column " << x << " row " << y;
    }
    return {top[0], top[1], top[2]};
}

} // namespace

TEST(ZoPattern, SolidIsOneColumnOfTruncatedBytes) {
    // The values are picked to tell truncating from rounding: 0.5 * 255 = 127.5 gives 127 and 0.25
    // * 255 = 63.75 gives 63, where rounding would give 128 and 64.
    ZoSolidElement e(Color(0.5f, 0.25f, 1.0f));
    const platform::Surface8u s = e.renderPattern(patternSegment(3));
    ASSERT_EQ(s.getWidth(), 1);
    ASSERT_EQ(s.getHeight(), 3);
    EXPECT_FALSE(s.hasAlpha());
    EXPECT_EQ(column(s, 0), (LedRgb{127, 63, 255}));
}

TEST(ZoPattern, GradientFromBlackToWhiteIsTheColumnIndex) {
    ZoGradientElement e(Color(0.0f), Color(1.0f));
    const platform::Surface8u s = e.renderPattern(patternSegment(2));
    ASSERT_EQ(s.getWidth(), 256);
    // Column x lies at x / 255 of the way, not x / 256, so column 255 reaches full white and each
    // byte equals its column index.
    for (int x = 0; x < 256; ++x) EXPECT_EQ(column(s, x), (LedRgb{x, x, x})) << x;
}

TEST(ZoPattern, GradientEndsAreTheTwoColours) {
    ZoGradientElement e; // (0, 0.67, 1) to (1, 0, 0.57)
    const platform::Surface8u s = e.renderPattern(patternSegment(1));
    // Truncated again: 0.67 * 255 = 170.85 gives 170, and 0.57 * 255 = 145.35 gives 145 in the
    // last column.
    EXPECT_EQ(column(s, 0), (LedRgb{0, 170, 255}));
    EXPECT_EQ(column(s, 255), (LedRgb{255, 0, 145}));
    // Column 51: start + (end - start) * 0.2 per channel.
    EXPECT_EQ(column(s, 51), (LedRgb{51, 136, 233}));
}

TEST(ZoPattern, FlashHasDutyPlusOneColumnsOfColourA) {
    const Color a(1.0f, 0.5f, 0.0f), b(0.0f, 0.0f, 0.1f);
    struct Case { int duty; int columnsOfA; };
    // A column has colour A while x <= duty, so duty 50 covers columns 0 to 50, which is 51 of
    // them. Duties 99, 100 and 150 all fill the 100 columns, and only a negative duty leaves none.
    const Case cases[] = {{50, 51}, {0, 1}, {99, 100}, {100, 100}, {150, 100}, {-1, 0}};
    for (const Case& c : cases) {
        ZoFlashElement e(a, b, c.duty, 100);
        const platform::Surface8u s = e.renderPattern(patternSegment(2));
        ASSERT_EQ(s.getWidth(), 100);
        for (int x = 0; x < 100; ++x)
            EXPECT_EQ(column(s, x), x < c.columnsOfA ? (LedRgb{255, 127, 0}) : (LedRgb{0, 0, 25}))
                << "duty " << c.duty << " column " << x;
    }
}

TEST(ZoPattern, RainbowTurnsTheHueOncePerPattern) {
    ZoRainbowElement e(Color(1.0f, 0.0f, 0.0f), 1000);
    // The expected columns below assume a start at hue 0 with full saturation and value, so a
    // wrong conversion from RGB stops the test here.
    ASSERT_EQ(e.getHue(), 0.0f);
    ASSERT_EQ(e.getSaturation(), 1.0f);
    ASSERT_EQ(e.getValue(), 1.0f);
    const platform::Surface8u s = e.renderPattern(patternSegment(2));
    // The width stays at 600 with a period of 1000, because the period changes the column time and
    // not the pattern. Column x is therefore x / 600 of a turn from the start hue.
    ASSERT_EQ(s.getWidth(), 600);
    EXPECT_EQ(column(s, 0), (LedRgb{255, 0, 0}));
    EXPECT_EQ(column(s, 50), (LedRgb{255, 127, 0}));  // hue 1/12: green ramp halfway, smoothstep(0.5)
    EXPECT_EQ(column(s, 150), (LedRgb{127, 255, 0})); // hue 1/4
    EXPECT_EQ(column(s, 300), (LedRgb{0, 255, 255})); // hue 1/2
    EXPECT_EQ(column(s, 450), (LedRgb{127, 0, 255})); // hue 3/4
}

TEST(ZoPattern, RainbowStartsAtTheHueOfItsColour) {
    // Starting at hue 2/3 makes the hue pass 1 inside the pattern: column 300 is 2/3 + 1/2 = 7/6,
    // which has to wrap to 1/6.
    ZoRainbowElement e(Color(0.0f, 0.0f, 1.0f), 600);
    const platform::Surface8u s = e.renderPattern(patternSegment(1));
    EXPECT_EQ(column(s, 0), (LedRgb{0, 0, 255}));
    // Half a turn on from blue (hue 2/3) is yellow-ish hue 1/6: red and green full.
    EXPECT_EQ(column(s, 300), (LedRgb{255, 255, 0}));
}

TEST(ZoPattern, DotsAreOneLitAndOneDarkColumn) {
    // The spacing of 3.0 adds no columns. It lengthens the cycle in the repeats and the script,
    // while the surface keeps its two columns.
    ZoDotsElement e(Color(0.1f, 0.67f, 0.25f), 3.0);
    const platform::Surface8u s = e.renderPattern(patternSegment(4));
    ASSERT_EQ(s.getWidth(), 2);
    EXPECT_EQ(column(s, 0), (LedRgb{25, 170, 63}));
    EXPECT_EQ(column(s, 1), (LedRgb{0, 0, 0}));
}

TEST(ZoPattern, PulseIsWhiteThenTheColour) {
    ZoPulseElement e(Color(0.5f, 0.0f, 1.0f), 30);
    const platform::Surface8u s = e.renderPattern(patternSegment(3));
    // A period of 30 still renders 24 columns, and the other 6 are spacing outside the surface.
    // The bands are black 0 to 9, white 10 and 11, black 12 to 21, then the colour in 22 and 23.
    ASSERT_EQ(s.getWidth(), 24);
    for (int x = 0; x < 24; ++x) {
        LedRgb expected{0, 0, 0};
        if (x == 10 || x == 11) expected = {255, 255, 255};
        if (x >= 22) expected = {127, 0, 255};
        EXPECT_EQ(column(s, x), expected) << x;
    }
}

TEST(ZoPattern, ComponentsOutsideTheRangeAreClamped) {
    // Clamping has to come before the conversion to bytes, since converting a negative float to an
    // unsigned byte is undefined in C++. The third component is in range and shows that truncation
    // still applies: 0.999 * 255 = 254.745 gives 254.
    ZoSolidElement e(Color(-0.5f, 1.5f, 0.999f));
    EXPECT_EQ(column(e.renderPattern(patternSegment(1)), 0), (LedRgb{0, 255, 254}));
}

TEST(ZoPattern, ASegmentWithoutLedsGivesNoPixels) {
    ZoFlashElement e;
    // Zero LEDs must give an empty surface, not one of 100 columns and no rows. A
    // default-constructed segment behaves the same way.
    EXPECT_TRUE(e.renderPattern(patternSegment(0)).empty());
    EXPECT_TRUE(e.renderPattern(DeviceSegment()).empty());
}

TEST(ZoColumnTime, EachKindAsksForItsOwnColumnTime) {
    // The limit of 100 µs lies below every column time asked here, so it does not affect the
    // solid's limited value either.
    const DeviceSegment s = patternSegment(4, 2000, 100);
    ZoSolidElement solid;
    // A solid takes the device's scaleOne whatever scale was set, so the 7.0 must leave no trace
    // in either result.
    solid.setScale(7.0);
    EXPECT_DOUBLE_EQ(solid.getUnlimitedScaleMicroS(s), 2000);
    EXPECT_DOUBLE_EQ(solid.getScaleMicroS(s), 2000);

    ZoGradientElement gradient;
    // The gradient stretches over its whole duration: 2560 ms / 256 columns = 10 ms a column. The
    // scale is that time over scaleOne, 10000 / 2000 = 5.
    gradient.setTimes(0, 2560);
    EXPECT_DOUBLE_EQ(gradient.getUnlimitedScaleMicroS(s), 10000);
    EXPECT_DOUBLE_EQ(gradient.getScale(), 5.0);

    // Flash and rainbow divide their period by their width: 100 ms / 100 columns = 1 ms here, and
    // 1200 ms / 600 columns = 2 ms for the rainbow below.
    ZoFlashElement flash(Color(1.0f), Color(0.0f), 50, 100);
    EXPECT_DOUBLE_EQ(flash.getUnlimitedScaleMicroS(s), 1000);

    ZoRainbowElement rainbow(Color(1.0f, 0.0f, 0.0f), 1200);
    EXPECT_DOUBLE_EQ(rainbow.getUnlimitedScaleMicroS(s), 2000);

    // Dots and pulse count their columns in whole milliseconds, so their column time must not move
    // with the device's scaleOne.
    for (double scaleOne : {500.0, 2000.0, 3333.0}) {
        const DeviceSegment any = patternSegment(4, scaleOne, 100);
        ZoDotsElement dots;
        ZoPulseElement pulse;
        EXPECT_DOUBLE_EQ(dots.getUnlimitedScaleMicroS(any), 1000) << scaleOne;
        EXPECT_DOUBLE_EQ(pulse.getUnlimitedScaleMicroS(any), 1000) << scaleOne;
    }
}

TEST(ZoColumnTime, ExportOfAFlashOnASlowDeviceHalvesTheColumns) {
    // 1,000 µs columns asked, the device shows at least 2,000 µs.
    ZoFlashElement flash(Color(1.0f), Color(0.0f), 50, 100);
    // The limit of 2000 µs is twice the 1000 µs asked. The export keeps the asked time in
    // outMicroS, raises columnMicroS to the limit and drops to 100 * 1000 / 2000 = 50 columns, so
    // a period still lasts 100 ms.
    flash.setTimes(0, 1000);
    const ElementDataRef data = flash.getExportData(patternSegment(2, 2000, 2000));
    EXPECT_DOUBLE_EQ(data->outMicroS, 1000);
    EXPECT_DOUBLE_EQ(data->columnMicroS, 2000);
    EXPECT_EQ(data->surface.getWidth(), 50);
    EXPECT_EQ(data->surface.getHeight(), 2);
}

TEST(ZoColumnTime, RepeatsFollowTheDuration) {
    const DeviceSegment s = patternSegment(4, 1000, 100);
    ZoPulseElement pulse(Color(1.0f), 40); // 24 columns + 16 spacing of 1 ms
    pulse.setTimes(0, 400);
    EXPECT_DOUBLE_EQ(pulse.getRepeats(s), 10.0);
    // Without spacing a dot cycle is one lit and one dark column of 1 ms each, so 400 ms hold 200
    // of them.
    ZoDotsElement dots(Color(1.0f), 0.0);
    dots.setTimes(0, 400);
    EXPECT_DOUBLE_EQ(dots.getRepeats(s), 200.0);
}
