/*
 * Checks the built-in device catalogue against a hand-written table, kRows, taking each row from
 * the full list, from the reference lookup and from the type constructor. The other tests cover
 * what derives from a row: the answer for unknown ids, the segment for one physical device, the
 * type predicates and the family name. Type 3 differs from the fixed rows because its entry is
 * shared and editable. The test that edits it must put the reference row back at its end, or the
 * table comparison fails when it runs later in the same process.
 */
#include "model/DeviceConfig.h"

#include <gtest/gtest.h>

using namespace gm;

namespace {

// The segment columns describe one lane each, so a device's total is segmentCount times
// segmentLeds: type 20 has 2 x 16 = 32 LEDs.
struct ExpectedRow {
    int type;
    const char* name;
    const char* familyName;
    int family;
    int visualization;
    float pivot;
    int segmentCount;
    int segmentLeds;
    int deviceSegmentCount;
    // For the wheels this is a fifth of the lane, such as 525 / 5 = 105. The value -1 says the
    // segments differ in length, which turns off their comparison in expectRow.
    int deviceSegmentLeds;
    double scaleOne;
    double limit;
    float density;
    int hwType;
};

// Every catalogue row, in listing order.
const ExpectedRow kRows[] = {
    {1, "ZO Device", "Device", 2, 1, 80, 1, 100, 0, 0, 1000, 1000, 1, 0},
    {2, "ZO Device AB", "Device AB", 2, 1, 80, 2, 100, 0, 0, 1000, 1000, 1, 0},
    {3, "ZO2 custom", "Device", 4, 1, 30, 1, 100, 0, 0, 2000, 1000, 96, 2},
    {4, "Kiro Hoop 18\"", "Hoop", 3, 2, 5, 1, 147, 0, 0, 1840, 1000, 96, 3},
    {5, "Kiro Hoop 20\"", "Hoop", 3, 2, 5, 1, 163, 0, 0, 1840, 1000, 96, 3},
    {6, "Kiro Hoop 28\"", "Hoop", 3, 2, 5, 1, 224, 0, 0, 1840, 1000, 96, 3},
    {7, "Kiro Hoop 30\"", "Hoop", 3, 2, 5, 1, 239, 0, 0, 1840, 1000, 96, 3},
    {8, "Kiro Hoop 32\"", "Hoop", 3, 2, 5, 1, 255, 0, 0, 1840, 1000, 96, 3},
    {9, "Kiro Hoop 34\"", "Hoop", 3, 2, 5, 1, 270, 0, 0, 1840, 1000, 96, 3},
    {22, "Cyr Wheel 170cm", "Cyr Wheel", 3, 5, 5, 1, 525, 5, 105, 1300, 1000, 96, 6},
    {21, "Cyr Wheel 175cm", "Cyr Wheel", 3, 5, 5, 1, 540, 5, 108, 1300, 1000, 96, 6},
    {12, "Cyr Wheel 180cm", "Cyr Wheel", 3, 5, 5, 1, 555, 5, 111, 1300, 1000, 96, 6},
    {13, "Cyr Wheel 185cm", "Cyr Wheel", 3, 5, 5, 1, 570, 5, 114, 1300, 1000, 96, 6},
    {14, "Cyr Wheel 190cm", "Cyr Wheel", 3, 5, 5, 1, 585, 5, 117, 1300, 1000, 96, 6},
    {15, "Cyr Wheel 195cm", "Cyr Wheel", 3, 5, 5, 1, 600, 5, 120, 1300, 1000, 96, 6},
    {16, "Tesk Staff 85cm", "Tesk Staff", 3, 7, 0, 1, 80, 0, 0, 1300, 1000, 96, 7},
    {17, "Tesk Staff 90cm", "Tesk Staff", 3, 7, 0, 1, 85, 0, 0, 1300, 1000, 96, 7},
    {18, "Tesk Staff 95cm", "Tesk Staff", 3, 7, 0, 1, 89, 0, 0, 1300, 1000, 96, 7},
    {19, "Tesk Staff 100cm", "Tesk Staff", 3, 7, 0, 1, 94, 0, 0, 1300, 1000, 96, 7},
    {32, "Club ZO2", "Club", 3, 4, 30, 1, 32, 0, 0, 5000, 1000, 67, 4},
    {20, "Club ZO2", "Club", 3, 4, 30, 2, 16, 0, 0, 5000, 1000, 67, 4},
    {10, "Buugeng ZO2 (simple)", "Buugeng", 3, 3, 5, 1, 80, 0, 0, 4000, 1000, 144, 5},
    {11, "Buugeng ZO2 (full)", "Buugeng", 3, 3, 5, 2, 80, 0, 0, 4000, 1000, 144, 5},
    {48, "Kiro Poi V3 MINI", "Kiro Poi", 1, 1, 64, 1, 48, 0, 0, 700, 350, 200, 1},
    {80, "Kiro Poi V3", "Kiro Poi", 1, 1, 38.8f, 1, 80, 0, 0, 750, 375, 200, 1},
    {72, "Kiro Poi V4 MINI", "Kiro Poi", 1, 1, 46.3f, 1, 72, 0, 0, 420, 210, 375, 1},
    {136, "Kiro Poi V4 CLASSIC", "Kiro Poi", 1, 1, 28.5f, 1, 136, 0, 0, 420, 285, 375, 1},
    {200, "Kiro Poi V4 MAXI", "Kiro Poi", 1, 1, 25.4f, 1, 200, 0, 0, 420, 420, 375, 1},
    {199, "Kiro Wand", "Kiro Wand", 1, 6, 79.5f, 1, 200, 0, 0, 600, 420, 375, 1},
    {501, "Kiro Poi V5 MINI", "Kiro Poi", 1, 1, 46.3f, 1, 80, 0, 0, 350, 350, 457, 1},
    {502, "Kiro Poi V5 CLASSIC", "Kiro Poi", 1, 1, 28.5f, 1, 160, 0, 0, 350, 350, 457, 1},
    {503, "Kiro Poi V5 MAXI", "Kiro Poi", 1, 1, 25.4f, 1, 240, 0, 0, 350, 350, 457, 1},
    {666, "TestDevice", "TestDevice", 1, 1, 25.4f, 1, 408, 3, -1, 420, 420, 375, 1},
};

// Must return void, because ASSERT_EQ leaves a function with a plain return. A wrong segment count
// ends the check of this row alone, and the caller goes on with the next one.
void expectRow(const DeviceConfig& config, const ExpectedRow& row) {
    SCOPED_TRACE("type " + std::to_string(row.type));
    EXPECT_EQ(config.getType(), row.type);
    EXPECT_EQ(DeviceConfig::getTypeName(row.type), row.name);
    EXPECT_EQ(config.getName(), row.name);
    EXPECT_EQ(config.getFamilyName(), row.familyName);
    EXPECT_EQ(config.getDeviceFamily(), row.family);
    EXPECT_EQ(config.getVisualization(), row.visualization);
    EXPECT_EQ(config.getPivotDistance(), row.pivot);
    ASSERT_EQ(config.getSegmentCount(), row.segmentCount);
    for (const DeviceSegment& segment : config.getSegments()) {
        EXPECT_EQ(segment.resolution, row.segmentLeds);
        // A lane carries no LED map of its own; where a device needs one, as type 11 does, it sits
        // on the config.
        EXPECT_TRUE(segment.leds.indices.empty());
        EXPECT_EQ(segment.leds.firstLed, 0);
        EXPECT_EQ(segment.hardware.scaleOne, row.scaleOne);
        EXPECT_EQ(segment.hardware.defaultLimitMicroS, row.limit);
        // -1 stands for no override, so a type 3 entry that still carries a user limit fails here.
        EXPECT_EQ(segment.hardware.limitMicroS, -1.0);
        EXPECT_EQ(segment.hardware.ledDensity, row.density);
        EXPECT_EQ(segment.hardware.hwType, row.hwType);
    }
    EXPECT_EQ(config.getDeviceSegments().size(), static_cast<size_t>(row.deviceSegmentCount));
    for (const DeviceSegment& segment : config.getDeviceSegments()) {
        // Skips type 666, whose three device segments differ in LED count and limit and are
        // checked in TestDeviceChainsThreeTimings.
        if (row.deviceSegmentLeds > 0) {
            EXPECT_EQ(segment.resolution, row.deviceSegmentLeds);
            EXPECT_EQ(segment.hardware, config.getSegments()[0].hardware);
        }
    }
    if (row.type != 11) {
        EXPECT_TRUE(config.getLeds().indices.empty());
    }
}

} // namespace

TEST(DeviceCatalogue, EveryRowHoldsItsValues) {
    std::vector<DeviceConfig> all = DeviceConfig::getAllConfigs();
    // Has to be fatal, since the loop applies the index of one list to the other and could read
    // past the end of kRows.
    ASSERT_EQ(all.size(), std::size(kRows));
    for (size_t i = 0; i < all.size(); ++i) {
        // Compares by position, so a reordered catalogue fails as well. The order is not by id: 22
        // and 21 stand before 12.
        expectRow(all[i], kRows[i]);
        expectRow(DeviceConfig::getReferenceConfig(kRows[i].type), kRows[i]);
        // For type 3 this constructor copies the shared editable entry, while getReferenceConfig
        // returns the fixed row. Both match only while the entry is unedited.
        expectRow(DeviceConfig(kRows[i].type), kRows[i]);
    }
}

TEST(DeviceCatalogue, UnknownIdsAnswerWithTheDefaultEntry) {
    for (int type : {4711, 0, -1, -5, 33}) {
        SCOPED_TRACE(type);
        const DeviceConfig& config = DeviceConfig::getBuiltInConfig(type);
        // The answer carries the default entry's id, not the one asked for, so -1 tells a caller
        // that the lookup missed.
        EXPECT_EQ(config.getType(), -1);
        ASSERT_EQ(config.getSegmentCount(), 1);
        EXPECT_EQ(config.getResolution(), 200);
        EXPECT_EQ(config.getHardware().hwType, -1);
        EXPECT_EQ(config.getScaleOne(), 1840);
        EXPECT_EQ(config.getPivotDistance(), 25.4f);
        EXPECT_EQ(DeviceConfig::getTypeName(type), "");
        EXPECT_EQ(config.getFamilyName(), "Unknown");
        EXPECT_EQ(config.getDeviceFamily(), FAMILY_OTHER);
    }
    EXPECT_EQ(DeviceConfig(), DeviceConfig::getBuiltInConfig(-1));
}

// Runs both reset functions through the same edit and the same expectations. Each must leave the
// reference row plus a limit of 100 columns per second.
TEST(DeviceCatalogue, CustomDeviceStartsAsTheReferenceRowAndResetAddsTheOverride) {
    const DeviceConfig& reference = DeviceConfig::getReferenceConfig(3);
    EXPECT_EQ(DeviceConfig::getBuiltInConfig(3), reference);
    // Compares addresses: the lookup hands out the shared object itself, so an edit through
    // getZo2CustomConfig shows up in later lookups.
    EXPECT_EQ(&DeviceConfig::getBuiltInConfig(3), &DeviceConfig::getZo2CustomConfig());

    const std::pair<const char*, void (*)()> resets[] = {{"resetCustomDevice", DeviceConfig::resetCustomDevice},
                                                         {"applyUserCustomDevice", DeviceConfig::applyUserCustomDevice}};
    for (const auto& [name, reset] : resets) {
        SCOPED_TRACE(name);
        // As an opened project leaves it: another layout, look and column limit.
        DeviceConfig& edited = DeviceConfig::getZo2CustomConfig();
        edited.setSegments({DeviceSegment(LedMap(), 50, reference.getHardware())});
        edited.setVisualization(VIS_HOOP);
        edited.setPivotDistance(12.0f);
        // This is an override of 1000000 / 400 = 2500 microseconds, so a reset that left it in
        // place would miss the 10000 expected below.
        edited.setMaxColPerSec(400);
        EXPECT_EQ(DeviceConfig(3).getResolution(), 50);
        EXPECT_EQ(DeviceConfig::getReferenceConfig(3).getResolution(), 100);

        reset();
        const DeviceConfig& custom = DeviceConfig::getBuiltInConfig(3);
        EXPECT_EQ(custom.getResolution(), 100);
        EXPECT_EQ(custom.getScaleOne(), 2000);
        EXPECT_EQ(custom.getHardware().limitMicroS, 10000);
        EXPECT_EQ(custom.getVisualization(), reference.getVisualization());
        EXPECT_EQ(custom.getPivotDistance(), reference.getPivotDistance());
        EXPECT_NE(custom, reference);
        // Adding the one override to a copy of the reference and comparing whole configs shows
        // that no other edited field survived the reset.
        DeviceConfig expected = reference;
        expected.setMaxColPerSec(100);
        EXPECT_EQ(custom, expected);
        std::vector<DeviceConfig> all = DeviceConfig::getAllConfigs();
        // Index 2 is type 3, the third row in listing order, so the list shows the shared entry
        // and not the fixed row.
        EXPECT_EQ(all[2].getHardware().limitMicroS, 10000);
        // getDeviceSegment uses the fixed row, not the user's device.
        EXPECT_EQ(DeviceConfig::getDeviceSegment(3).hardware.limitMicroS, -1);
    }

    // Removes the 10000 microsecond override left by the last reset, since expectRow wants -1 for
    // type 3.
    DeviceConfig::getZo2CustomConfig() = reference;
}

// A wheel gives one of its five equal parts (type 22: 105 of 525) and a two-lane device gives the
// sum (type 11: 80 + 80 = 160). Type 666 has three device segments too, but still gives its whole
// lane of 408.
TEST(DeviceCatalogue, DeviceSegmentCoversOnePhysicalDevice) {
    struct Case {
        int type;
        int leds;
        double defaultLimit;
    } cases[] = {
        {22, 105, 1000}, {21, 108, 1000}, {15, 120, 1000}, {11, 160, 1000}, {20, 32, 1000},
        {666, 408, 420}, {72, 72, 210}, {4711, 200, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        DeviceSegment segment = DeviceConfig::getDeviceSegment(c.type);
        EXPECT_EQ(segment.resolution, c.leds);
        EXPECT_EQ(segment.hardware.defaultLimitMicroS, c.defaultLimit);
    }
    // The full buugeng's second blade is addressed from its far end.
    DeviceSegment buugeng = DeviceConfig::getDeviceSegment(11);
    ASSERT_EQ(buugeng.leds.indices.size(), 160u);
    EXPECT_EQ(buugeng.leds.indices[0], 0);
    EXPECT_EQ(buugeng.leds.indices[79], 79);
    // Position 80 + k holds LED 159 - k, so the second half runs backwards and ends on LED 80.
    EXPECT_EQ(buugeng.leds.indices[80], 159);
    EXPECT_EQ(buugeng.leds.indices[159], 80);
    EXPECT_EQ(buugeng.leds.firstLed, 0);
}

// The parts repeat the LED counts and limits of rows 72, 136 and 200, and 72 + 136 + 200 = 408 is
// the lane length of type 666.
TEST(DeviceCatalogue, TestDeviceChainsThreeTimings) {
    const DeviceConfig& test = DeviceConfig::getReferenceConfig(666);
    ASSERT_EQ(test.getDeviceSegments().size(), 3u);
    const int leds[] = {72, 136, 200};
    const double limits[] = {210, 285, 420};
    for (int i = 0; i < 3; ++i) {
        const DeviceHardware& hw = test.getDeviceSegments()[i].hardware;
        EXPECT_EQ(test.getDeviceSegments()[i].resolution, leds[i]);
        EXPECT_EQ(hw.scaleOne, 420);
        EXPECT_EQ(hw.defaultLimitMicroS, limits[i]);
        EXPECT_EQ(hw.ledDensity, 375);
        EXPECT_EQ(hw.hwType, 1);
    }
}

TEST(DeviceCatalogue, TypePredicates) {
    // One column per predicate: zo1, zo2, hoop, buugeng, cyr, staff, club, gen3, gen4, gen5.
    struct Case {
        int type;
        // One character per predicate, in the order of the list inside the loop, so the two must
        // change together. "0110000000" for type 4 means isZo2 and isHoop.
        const char* flags;
    } cases[] = {
        {-1, "0000000000"}, {1, "1000000000"}, {2, "1000000000"}, {3, "0100000000"},
        {4, "0110000000"}, {9, "0110000000"}, {10, "0101000000"}, {11, "0101000000"},
        {12, "0100100000"}, {15, "0100100000"}, {16, "0100010000"}, {19, "0100010000"},
        {20, "0100001000"}, {21, "0100100000"}, {22, "0100100000"}, {32, "0100001000"},
        {48, "0000000100"}, {80, "0000000100"}, {72, "0000000010"}, {136, "0000000010"},
        {199, "0000000010"}, {200, "0000000010"}, {666, "0000000010"}, {501, "0000000001"},
        {503, "0000000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        DeviceConfig config(c.type);
        config.setType(c.type); // unknown ids copy the default entry; the predicates look at the id
        std::string got;
        for (bool flag : {config.isZo1(), config.isZo2(), config.isHoop(), config.isBuugeng(), config.isCyrWheel(),
                          config.isStaff(), config.isClub(), config.isKpoiGen3(), config.isKpoiGen4(),
                          config.isKpoiGen5()})
            got += flag ? '1' : '0';
        EXPECT_EQ(got, c.flags);
        EXPECT_EQ(config.isNotZo1(), !config.isZo1());
    }
}

// The result is the word "Empty", not an empty string. It comes from the missing segments, since
// the same config gave "Device AB" before they were removed.
TEST(DeviceCatalogue, FamilyNameOfAnEmptiedConfigIsEmpty) {
    DeviceConfig config(2);
    EXPECT_EQ(config.getFamilyName(), "Device AB");
    EXPECT_EQ(config.getDeviceFamily(), FAMILY_ZO1);
    config.setSegments({});
    EXPECT_EQ(config.getFamilyName(), "Empty");
}
