/*
 * Checks the calculations behind a device config: LED maps, column timing, sharing LEDs between
 * lanes, limits, equality and preview geometry. Many tests build small configs with makeHardware
 * and segmentsOf, so that the expected numbers can be worked out by hand; the others start from a
 * catalogue type by id. Edits are made on local copies, which leaves the shared catalogue
 * untouched. Lane segments and device segments are separate lists throughout, and the setters
 * change the first one only.
 */
#include "model/DeviceConfig.h"
#include "platform/LogCaptureSink.h"

#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace gm;

namespace {

// A limit of -1 means no override. Density and kind are fixed, so two results with the same
// arguments compare equal.
DeviceHardware makeHardware(double scaleOne, double defaultLimit, double limit = -1) {
    DeviceHardware hw;
    hw.scaleOne = scaleOne;
    hw.defaultLimitMicroS = defaultLimit;
    hw.limitMicroS = limit;
    hw.ledDensity = 375;
    hw.hwType = 1;
    return hw;
}

std::vector<DeviceSegment> segmentsOf(std::initializer_list<int> counts) {
    std::vector<DeviceSegment> segments;
    for (int count : counts)
        segments.emplace_back(LedMap(), count, makeHardware(420, 210));
    return segments;
}

} // namespace

// Both ends of a range belong to it, and a start above the end counts down: {5, 3} gives 5, 4, 3.
// firstLed is the lowest index in the map, not the one at the front, so {9, 8}, {2, 4} gives 2.
TEST(LedMap, RangesAppendInOrderCountingUpOrDown) {
    struct Case {
        std::vector<LedRange> ranges;
        std::vector<int> indices;
        int firstLed;
    } cases[] = {
        {{{5, 3}}, {5, 4, 3}, 3},
        {{{3, 3}}, {3}, 3},
        {{{0, 3}, {7, 4}}, {0, 1, 2, 3, 7, 6, 5, 4}, 0},
        {{{9, 8}, {2, 4}}, {9, 8, 2, 3, 4}, 2},
    };
    for (const Case& c : cases) {
        LedMap map(c.ranges);
        EXPECT_EQ(map.indices, c.indices);
        EXPECT_EQ(map.firstLed, c.firstLed);
    }
    EXPECT_EQ(LedMap().firstLed, 0);
}

TEST(DeviceHardware, EffectiveLimitPrefersGivenThenOverrideThenDefault) {
    DeviceHardware withOverride = makeHardware(420, 210, 500);
    DeviceHardware plain = makeHardware(420, 210);
    EXPECT_EQ(withOverride.getEffectiveLimitMicroS(true, 300), 300);
    // A non-positive given skips the override and falls back to the type's default.
    EXPECT_EQ(withOverride.getEffectiveLimitMicroS(true, 0), 210);
    // With the flag off the 300 is ignored and the override of 500 applies.
    EXPECT_EQ(withOverride.getEffectiveLimitMicroS(false, 300), 500);
    EXPECT_EQ(plain.getEffectiveLimitMicroS(false, 300), 210);
}

// The raw time is scaleOne x a / b, then raised to the limit or cut to 62500. With a scale of 420,
// a = 1000 gives 420000 and is cut to 62500, while b = 10 gives 42 and is raised to 210.
TEST(DeviceHardware, ColumnTimeIsBoundedByLimitAndMaximum) {
    struct Case {
        double defaultLimit, a, b, expected;
    } cases[] = {
        {210, 1, 1, 420},
        {210, 1000, 1, 62500},
        {210, 1, 10, 210},
        {70000, 1, 1, 70000}, // a limit above the maximum wins
    };
    for (const Case& c : cases) {
        DeviceHardware hw = makeHardware(420, c.defaultLimit);
        EXPECT_EQ(hw.getColumnMicroS(false, c.a, c.b, 0), c.expected);
    }
    DeviceHardware hw = makeHardware(420, 210);
    EXPECT_EQ(hw.clampColumnMicroS(true, 100, 150), 150);
    EXPECT_EQ(hw.clampColumnMicroS(false, 1e9, 0), 62500);
    // This function knows no limit, so 70000 is cut, whereas a column time keeps a limit of 70000.
    EXPECT_EQ(DeviceHardware::capColumnMicroS(70000), 62500);
    EXPECT_EQ(DeviceHardware::getMaxColumnMicroS(), 62500);
    // 4200 microseconds at a factor of 2 make 4200 x 2 / 420 = 20 columns, and columnsToTime is
    // the inverse.
    EXPECT_DOUBLE_EQ(hw.timeToColumns(4200, 2), 20);
    EXPECT_DOUBLE_EQ(hw.columnsToTime(20, 2), 4200);
}

TEST(DeviceHardware, KindsAndEquality) {
    DeviceHardware hw = makeHardware(420, 210);
    // Runs one step past both ends of the ZO2 kinds 2 to 7 and includes -1, the unknown kind,
    // which counts as not ZO1.
    for (int kind = -1; kind <= 8; ++kind) {
        hw.hwType = kind;
        EXPECT_EQ(hw.isNotZo1Hardware(), kind != 0);
        EXPECT_EQ(hw.isZo2Hardware(), kind >= 2 && kind <= 7);
    }
    DeviceHardware a = makeHardware(420, 210), b = a;
    EXPECT_EQ(a, b);
    b.ledDensity = 376;
    EXPECT_NE(a, b);
    a.scaleOne = b.scaleOne = std::nan("");
    // Makes the densities equal again, so that the NaN scale is the only difference left. NaN
    // equals nothing, itself included, so the two stay unequal.
    b.ledDensity = a.ledDensity;
    EXPECT_NE(a, b);
}

// Each lane gets its rounded share and the last one takes what remains, which keeps the sum exact.
// For {80, 80} and 161 the first share is 80.5, rounded to 81, and 80 remain; for {1, 1, 1} and 10
// it is 3, 3 and 4.
TEST(DeviceConfig, SplitResolutionKeepsProportionAndSum) {
    struct Case {
        std::vector<int> counts;
        int total;
        std::vector<int> parts;
    } cases[] = {
        {{16, 16}, 40, {20, 20}},
        {{80, 80}, 161, {81, 80}},
        {{100}, 37, {37}},
        {{100}, 0, {0}},
        {{10, 20, 30}, 120, {20, 40, 60}},
        {{1, 1, 1}, 10, {3, 3, 4}},
        {{16, 16}, 32, {16, 16}},
        // Lanes that have no device yet hold -1: split evenly instead of dividing by zero.
        {{-1, -1}, 40, {20, 20}},
        {{0, 0, 0}, 7, {2, 2, 3}},
        {{}, 50, {}},
    };
    for (const Case& c : cases) {
        std::vector<DeviceSegment> segments;
        for (int count : c.counts)
            segments.emplace_back(LedMap(), count, makeHardware(420, 210));
        EXPECT_EQ(DeviceConfig::splitResolution(segments, c.total), c.parts) << "total " << c.total;
        // Resizing must use the same split and change nothing but the LED counts; each lane keeps
        // its own hardware.
        std::vector<DeviceSegment> resized = DeviceConfig::resizeSegments(segments, c.total);
        ASSERT_EQ(resized.size(), c.parts.size());
        for (size_t i = 0; i < resized.size(); ++i) {
            EXPECT_EQ(resized[i].resolution, c.parts[i]);
            EXPECT_EQ(resized[i].hardware, segments[i].hardware);
        }
    }
}

// The split runs over lanes, not over device segments: type 22 has five device segments but one
// lane, so the whole 100 stays together.
TEST(DeviceConfig, SplitOverCatalogueTypes) {
    struct Case {
        int type, total;
        std::vector<int> parts;
    } cases[] = {
        {20, 40, {20, 20}}, {11, 161, {81, 80}}, {2, 99, {50, 49}}, {80, 120, {120}}, {22, 100, {100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(DeviceConfig::splitResolution(DeviceConfig(c.type).getSegments(), c.total), c.parts);
    }
}

TEST(DeviceConfig, EmptyConfigRaisesOnSegmentsAndHardware) {
    DeviceConfig config(segmentsOf({}), 80);
    // Caught by hand because the message is checked too, which EXPECT_THROW alone cannot do.
    try {
        config.getSegments();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "DeviceConfig invalid, no segments defined");
    }
    EXPECT_THROW(config.getHardware(), std::runtime_error);
    // The total and the count answer 0 instead of raising, so a caller can test for an empty
    // config before asking for its segments.
    EXPECT_EQ(config.getResolution(), 0);
    EXPECT_EQ(config.getSegmentCount(), 0);
}

TEST(DeviceConfig, ValuesConstructorDefaultsToPoiPreview) {
    DeviceConfig config(segmentsOf({10, 20}), 72);
    EXPECT_EQ(config.getVisualization(), VIS_POI);
    EXPECT_EQ(config.getPivotDistance(), 38.0f);
    EXPECT_EQ(config.getResolution(), 30);
    EXPECT_TRUE(config.getDeviceSegments().empty());
}

TEST(DeviceConfig, ResolutionLabelSaysZoForZo1Types) {
    struct Case {
        int type;
        const char* label;
    } cases[] = {{1, "ZO"}, {2, "ZO"}, {80, "80"}, {20, "32"}, {-1, "200"}};
    for (const Case& c : cases)
        EXPECT_EQ(DeviceConfig(c.type).getResolutionLabel(), c.label);
    // Seven LEDs of its own and still "ZO": the type id decides the label, not the segments.
    DeviceConfig zo(segmentsOf({7}), 2);
    EXPECT_EQ(zo.getResolutionLabel(), "ZO");
}

TEST(DeviceConfig, LimitsAndColumnRate) {
    platform::LogCaptureSink::Scope log;
    DeviceConfig config(72);
    EXPECT_EQ(config.getLimitMicroS(), 210);
    EXPECT_EQ(config.getMaxColPerSec(), 4761); // 1e6 / 210 truncated
    config.setMaxColPerSec(100);
    EXPECT_EQ(config.getLimitMicroS(), 10000);
    EXPECT_EQ(config.getMaxColPerSec(), 100);
    EXPECT_TRUE(log->contains("SET MAX COL PER SEC: 100 (limit 10000ms)"));
    // -1 is stored as it is. Put through the division it would become 1000000 / -1 = -1000000.
    config.setMaxColPerSec(-1);
    EXPECT_TRUE(log->contains("SET MAX COL PER SEC: -1 (limit -1ms)"));
    EXPECT_EQ(config.getHardware().limitMicroS, -1);
    EXPECT_EQ(config.getLimitMicroS(), 210);
    // Zero would make an infinite limit; it removes the override like -1.
    config.setMaxColPerSec(0);
    EXPECT_EQ(config.getHardware().limitMicroS, -1);
}

// Type 22 has one lane and five device segments. The lane takes the new values, with 1000000 / 500
// = 2000 microseconds as its limit, while the device segments keep the timing of the row.
TEST(DeviceConfig, SettersTouchLaneSegmentsOnly) {
    DeviceConfig config(22);
    config.setMaxColPerSec(500);
    config.setScaleOne(999);
    config.setLedDensity(50);
    for (const DeviceSegment& segment : config.getSegments()) {
        EXPECT_EQ(segment.hardware.limitMicroS, 2000);
        EXPECT_EQ(segment.hardware.scaleOne, 999);
        EXPECT_EQ(segment.hardware.ledDensity, 50);
    }
    for (const DeviceSegment& segment : config.getDeviceSegments()) {
        EXPECT_EQ(segment.hardware.limitMicroS, -1);
        EXPECT_EQ(segment.hardware.scaleOne, 1300);
    }
    DeviceConfig club(20);
    DeviceHardware hw = makeHardware(1, 2, 3);
    club.setHardware(hw);
    EXPECT_EQ(club.getSegments()[0].hardware, hw);
    EXPECT_EQ(club.getSegments()[1].hardware, hw);
}

// Adds the lanes to 16 + 16 = 32 LEDs, and takes the hardware and the LED map from the config.
TEST(DeviceConfig, MergedSegmentUsesWholeDeviceLeds) {
    DeviceSegment merged = DeviceConfig(20).getMergedSegment();
    EXPECT_EQ(merged.resolution, 32);
    EXPECT_EQ(merged.hardware, DeviceConfig(20).getHardware());
    EXPECT_TRUE(merged.leds.indices.empty());
    EXPECT_EQ(DeviceConfig(11).getMergedSegment().leds.indices.size(), 160u);
}

TEST(DeviceConfig, EqualityComparesEveryFieldInOrder) {
    DeviceConfig a(segmentsOf({10, 20}), 72);
    DeviceConfig swapped(segmentsOf({20, 10}), 72);
    // Compares lane counts only, in order: the types 72 and 80 do not matter, but {20, 10} differs
    // although it also sums to 30.
    EXPECT_TRUE(a.hasSameResolutions(DeviceConfig(segmentsOf({10, 20}), 80)));
    EXPECT_FALSE(a.hasSameResolutions(swapped));
    EXPECT_FALSE(a.hasSameResolutions(DeviceConfig(segmentsOf({10}), 72)));
    EXPECT_NE(a, swapped);
    EXPECT_EQ(a, DeviceConfig(segmentsOf({10, 20}), 72));

    // An override equal to the type's default still differs from no override.
    DeviceConfig poi(72), overridden(72);
    DeviceHardware hw = overridden.getHardware();
    hw.limitMicroS = hw.defaultLimitMicroS;
    overridden.setHardware(hw);
    EXPECT_NE(poi, overridden);

    DeviceConfig moved(72);
    moved.setPivotDistance(12);
    EXPECT_NE(poi, moved);
    DeviceConfig drawn(72);
    drawn.setVisualization(VIS_WAND);
    EXPECT_NE(poi, drawn);
    // The map lists the 30 LEDs in their natural order, yet it is not equal to having no map.
    DeviceConfig mapped(segmentsOf({10, 20}), 72, VIS_POI, 38, {}, LedMap({{0, 29}}));
    EXPECT_NE(a, mapped);
    DeviceConfig perDevice(segmentsOf({10, 20}), 72, VIS_POI, 38, segmentsOf({30}));
    EXPECT_NE(a, perDevice);

    // Both types are named Club ZO2 and hold 32 LEDs, and the order must still tell them apart in
    // one direction.
    EXPECT_TRUE(DeviceConfig(20) < DeviceConfig(32));
    EXPECT_FALSE(DeviceConfig(32) < DeviceConfig(20));
}

// For these types the poi value is a fixed number chosen by id, not worked out from the LEDs: 501
// and 80 both have 80 LEDs but give 0.293 and 0.507. Types without a number of their own share
// 0.44087.
TEST(DeviceConfig, PreviewGeometry) {
    struct Case {
        int type;
        float poi;
    } cases[] = {
        {48, 0.273f}, {72, 0.293f}, {501, 0.293f}, {80, 0.507f}, {136, 0.55913f}, {502, 0.55913f},
        {199, 0.67782f}, {200, 0.67782f}, {503, 0.67782f}, {4, 0.44087f}, {666, 0.44087f}, {-1, 0.44087f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceConfig(c.type).getPoiGeometry(), c.poi) << c.type;

    // Custom device: 100 LEDs at 96 per metre is a strip of 104.1667 cm, pivot 30 cm.
    DeviceConfig custom = DeviceConfig::getReferenceConfig(3);
    float length = 100.0f / 96.0f * 100.0f;
    // The LED strip's share of the whole reach from the pivot: 104.17 / (30 + 104.17) = 0.776.
    EXPECT_FLOAT_EQ(custom.getPoiGeometry(), length / (30.0f + length));

    DeviceConfig hoop(4); // 147 LEDs, 96 per metre, pivot 5
    // The strip is the hoop's circumference, 153.125 cm, so dividing by pi gives a diameter of
    // 48.74 cm. The result is 0.25 + 0.25 x 5 / 48.74 = 0.2756.
    float hoopLength = 100.0f / 96.0f * 147.0f;
    EXPECT_FLOAT_EQ(hoop.getHoopGeometry(), 0.25f + 0.25f * 5.0f / (hoopLength / 3.1415927f));
    DeviceConfig staff(16);
    // The staff row has a pivot distance of 0, which would make the expected value 0 for any
    // length. With 10 it is 0.5 x 10 / 83.33 = 0.06.
    staff.setPivotDistance(10);
    EXPECT_FLOAT_EQ(staff.getLinearGeometry(), 0.5f * 10.0f / (100.0f / 96.0f * 80.0f));
}
