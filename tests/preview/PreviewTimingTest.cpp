/*
 * Checks the arithmetic that turns a speed in rotations per minute into a period and a rotation
 * count, and the choice of the speed field that belongs to a group's visualization. groupOf builds
 * a group carrying one visualization number, which PreviewSettings maps to a field for reading or
 * writing. The timing functions take plain numbers and need no group.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/PreviewSettings.h"
#include "model/TrackGroup.h"
#include "preview/PreviewTiming.h"

using namespace gm;

namespace {

TrackGroupRef groupOf(int visualization) {
    // Static, so the addresses handed to create() stay valid after this function returns.
    static Rectf area, view;
    TrackGroupRef group = TrackGroup::create(&area, &view);
    DeviceConfig config = group->getDeviceConfig();
    config.setVisualization(VisualizationType(visualization));
    group->getDeviceConfig() = config;
    return group;
}

} // namespace

TEST(PreviewSettingsRpm, EachPropKindHasItsField) {
    PreviewSettings s;
    s.previewPoiRpm = 1;
    s.previewHoopRpm = 2;
    s.previewBuugengRpm = 3;
    s.previewClubRpm = 4;
    s.previewWheelRpm = 5;
    s.previewWandRpm = 6;
    s.previewStaffRpm = 7;
    // Distinct values expose a mixed-up field. Numbers outside 1 to 7 fall back to previewPoiRpm,
    // which is 1 here.
    const struct {
        int visualization;
        float rpm;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {0, 1}, {8, 1}, {-3, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(s.getRpm(groupOf(c.visualization)), c.rpm) << "visualization " << c.visualization;
    EXPECT_EQ(s.getRpm(nullptr), 1.0f);

    for (int v = 1; v <= 7; ++v)
        s.setRpm(groupOf(v), 100.0f + v);
    EXPECT_EQ(s.previewPoiRpm, 101);
    EXPECT_EQ(s.previewHoopRpm, 102);
    EXPECT_EQ(s.previewBuugengRpm, 103);
    EXPECT_EQ(s.previewClubRpm, 104);
    EXPECT_EQ(s.previewWheelRpm, 105);
    EXPECT_EQ(s.previewWandRpm, 106);
    EXPECT_EQ(s.previewStaffRpm, 107);
    // Writing has the same fallback: 9 is outside the range, so 50 replaces the 101 in
    // previewPoiRpm.
    s.setRpm(groupOf(9), 50);
    EXPECT_EQ(s.previewPoiRpm, 50);
}

TEST(PreviewSettingsRpm, NoGroupChangesNothing) {
    PreviewSettings s;
    s.setRpm(nullptr, 222);
    const PreviewSettings defaults;
    EXPECT_EQ(s.previewPoiRpm, defaults.previewPoiRpm);
    EXPECT_EQ(s.previewHoopRpm, defaults.previewHoopRpm);
    EXPECT_EQ(s.previewClubRpm, defaults.previewClubRpm);
    EXPECT_EQ(s.previewStaffRpm, defaults.previewStaffRpm);
}

TEST(RotationTiming, PeriodsAndRotationsForATableOfTimes) {
    // The fraction is cut off, not rounded: 60000 / 140 = 428.57 gives 428.
    const struct {
        float rpm;
        int period;
    } periods[] = {{140, 428}, {90, 666}, {85, 705}, {60, 1000}, {40, 1500}, {300, 200}, {10, 6000}};
    for (const auto& p : periods)
        EXPECT_EQ(previewTiming::rotationPeriodMs(p.rpm), p.period) << p.rpm << " rpm";

    // The expected counts divide microseconds by a period in microseconds, so 428 ms at 140 rpm is
    // slightly under one turn.
    const struct {
        int64_t ms;
        float rpm;
        float rotations;
    } times[] = {
        {1000, 60, 1.0f},
        {0, 140, 0.0f},
        {-500, 60, -0.5f},
        {428, 140, 428000.0f / 428571.44f},
        {3000000, 140, 3000000000.0f / 428571.44f}, // 50 minutes: the product needs 64 bits
        {2147484, 60, 2147484.0f / 1000.0f},
    };
    for (const auto& t : times)
        EXPECT_FLOAT_EQ(previewTiming::toRotations(t.ms, t.rpm), t.rotations) << t.ms << " ms at " << t.rpm;
    EXPECT_NEAR(previewTiming::toRotations(3000000, 140), 7000.0f, 0.01f);
}

TEST(RotationTiming, SpeedsThatAreNotPositiveGiveNoRotation) {
    // NaN fails every ordered comparison, so a guard written as rpm <= 0 would let it through.
    for (float rpm : {0.0f, -10.0f, std::nanf("")}) {
        EXPECT_EQ(previewTiming::toRotations(1000, rpm), 0.0f);
        EXPECT_EQ(previewTiming::rotationPeriodMs(rpm), 0);
    }
}
