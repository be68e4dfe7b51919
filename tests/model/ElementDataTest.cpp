/*
 * Exports patterns of a known width and column time through getExportData and compares the
 * resulting columns, column time and duration with the bounds a device segment sets.
 * FixedTimeElement supplies the pattern and segmentWithLimit the lower bound on the column time. A
 * column time outside the bounds is moved to the nearest one, and the number of columns changes
 * the opposite way, so that the duration holds to within one column. The upper bound is 62,500 µs
 * unless the device limit or the element's frame-rate limit is higher.
 */
#include "model/ElementData.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "model/AbstractElement.h"
#include "model/DeviceSegment.h"
#include "platform/LogCaptureSink.h"

using namespace gm;

namespace {

// A pattern of `width` columns whose column time (out) is fixed by the test.
class FixedTimeElement : public AbstractElement {
public:
    FixedTimeElement(int width, double outMicroS) : width(width), out(outMicroS) {
        templateFlag = false;
        startTime = 1000;
        endTime = 3000;
    }
    AbstractElementRef clone() const override { return std::make_shared<FixedTimeElement>(*this); }
    TextureRef getTexture() override { return {}; }
    platform::Surface8u renderPattern(const DeviceSegment& s) const override {
        // The height is the segment's resolution, so a resolution of 0 gives a surface without
        // pixels and the loops below do nothing.
        platform::Surface8u surface(width, s.resolution, false);
        // A ramp, so that resampling shows.
        for (int x = 0; x < width; ++x)
            for (int y = 0; y < s.resolution; ++y) surface.setPixel(x, y, uint8_t(x % 256), 0, 255);
        return surface;
    }
    std::string zoScript(const std::string&) const override { return ""; }
    double getPatternWidth(const DeviceSegment&) const override { return width; }
    double getOutMicroS(const DeviceSegment&) const override { return out; }
    bool isFpsLimitEnabled() const override { return fps != 0.0; }
    double getFpsLimitMicros() const override { return fps; }

    int width;
    double out;
    // Despite its name this is a column time in microseconds; 0 switches the limit off.
    double fps = 0.0;
};

DeviceSegment segmentWithLimit(double limit, int resolution = 3) {
    DeviceHardware hw;
    hw.scaleOne = 1000;
    hw.defaultLimitMicroS = limit;
    hw.hwType = DeviceHardware::HW_ZO2_CUSTOM;
    return DeviceSegment(LedMap(), resolution, hw);
}

} // namespace

TEST(ElementData, ColumnsAreRescaledToTheTimeTheDeviceShows) {
    struct Case { int width; double out; double limit; int columns; double columnMicroS; };
    const Case cases[] = {
        {256, 1000, 2000, 128, 2000},          // too short: half as many columns
        {3, 1000, 10000, 1, 10000},            // fewer than one column is raised to one
        {1, 1000000, 500, 16, 62500},          // too long: split into 62,500 µs columns
        {100, 5000, 2000, 100, 5000},          // inside the bounds: unchanged
        {100, 62500, 2000, 100, 62500},        // exactly the maximum: unchanged
        {10, 100000, 500, 16, 62500},          // 10 * 1.6
    };
    // Duration divided by the new column time gives the columns: 256 * 1000 µs at 2000 µs is 128,
    // while 3 * 1000 µs at 10,000 µs is 0.3 and becomes 1.
    for (const Case& c : cases) {
        FixedTimeElement e(c.width, c.out);
        const ElementDataRef data = e.getExportData(segmentWithLimit(c.limit));
        ASSERT_TRUE(data);
        EXPECT_EQ(data->surface.getWidth(), c.columns) << c.width << " " << c.out;
        EXPECT_EQ(data->surface.getHeight(), 3);
        EXPECT_DOUBLE_EQ(data->columnMicroS, c.columnMicroS) << c.width << " " << c.out;
        // outMicroS keeps the pattern's own column time; only columnMicroS carries the rescaled
        // one.
        EXPECT_DOUBLE_EQ(data->outMicroS, c.out);
        EXPECT_EQ(data->startTime, 1000);
        EXPECT_EQ(data->endTime, 3000);
    }
}

TEST(ElementData, ColumnTimeStaysInsideTheDeviceLimits) {
    // The limit of 80,000 lies above the usual maximum, so there the lower bound is also the upper
    // one.
    const double limits[] = {300, 1000, 2500, 62500, 80000};
    const double outs[] = {1, 250, 999, 2500, 40000, 62500, 70000, 90000, 2000000};
    for (double limit : limits) {
        for (double out : outs) {
            FixedTimeElement e(40, out);
            const ElementDataRef data = e.getExportData(segmentWithLimit(limit));
            EXPECT_GE(data->columnMicroS, limit) << limit << " " << out;
            EXPECT_LE(data->columnMicroS, std::max(62500.0, limit)) << limit << " " << out;
            // With limit 300 and out 1 the pattern lasts only 40 µs, yet one column of 300 µs must
            // remain.
            EXPECT_GE(data->surface.getWidth(), 1);
            // The pattern's duration is kept to within one column.
            EXPECT_NEAR(data->surfaceMicroS(), 40 * out, data->columnMicroS) << limit << " " << out;
        }
    }
}

TEST(ElementData, FrameRateLimitAboveTheMaximumKeepsTheDuration) {
    // out above a 100,000 µs frame-rate limit: 4 columns of 200,000 µs become 8 of 100,000.
    FixedTimeElement e(4, 200000);
    e.fps = 100000;
    const ElementDataRef data = e.getExportData(segmentWithLimit(500));
    EXPECT_DOUBLE_EQ(data->columnMicroS, 100000);
    EXPECT_EQ(data->surface.getWidth(), 8);

    // out between 62,500 µs and the limit: both steps, overall out / limit.
    FixedTimeElement f(100, 80000);
    f.fps = 100000;
    const ElementDataRef shorter = f.getExportData(segmentWithLimit(500));
    EXPECT_DOUBLE_EQ(shorter->columnMicroS, 100000);
    // 100 columns become 128 at 62,500 µs, then 80 at 100,000 µs; rounding in two steps may cost a
    // column.
    EXPECT_NEAR(shorter->surface.getWidth(), 80, 1);
}

TEST(ElementData, UnchangedPatternKeepsItsBytesAndSpacingIsTruncated) {
    FixedTimeElement e(5, 5000);
    // Rounding would give 3 here, so the check for 2 tells truncation apart from it.
    e.setSpacing(2.7);
    const DeviceSegment s = segmentWithLimit(1000);
    const ElementDataRef data = e.getExportData(s);
    EXPECT_EQ(data->spacing, 2);
    EXPECT_EQ(data->surface, e.renderPattern(s));
    EXPECT_DOUBLE_EQ(data->columnScale, 1.0);
}

TEST(ElementData, LogsTheSurfaceAndColumnTimes) {
    // The capture has to be open before the export, or the message would be missed.
    platform::LogCaptureSink::Scope capture;
    FixedTimeElement e(256, 1000);
    e.getExportData(segmentWithLimit(2000));
    EXPECT_TRUE(capture->contains("Surface w: 256 outMicross: 1000 limitedMicroS 2000"));
}

TEST(ElementData, SegmentsWithoutLedsOrTimingExportAnEmptySurface) {
    FixedTimeElement noLeds(10, 1000);
    EXPECT_TRUE(noLeds.getExportData(segmentWithLimit(2000, 0))->surface.empty());
    FixedTimeElement noTime(10, 0.0);
    const ElementDataRef data = noTime.getExportData(segmentWithLimit(2000));
    // A column time of 0 is below the limit but is not stretched to it: the pattern keeps its 10
    // columns.
    EXPECT_EQ(data->surface.getWidth(), 10);
}
