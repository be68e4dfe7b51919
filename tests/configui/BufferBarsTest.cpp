#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TestWidgets.h"
#include "support/DialogHost.h"
#include "support/PixelChecks.h"
#include "config/BufferAbIndicator.h"
#include "config/BufferSegmentIndicator.h"
#include "config/BufferSizeIndicator.h"
#include "core/Draw.h"

using namespace gm;
using lwtest::Rgba;

namespace {

BufferIndicator::Format barFormat(float width = 442.0f) {
    BufferIndicator::Format format;
    format.width = width;
    return format;
}

struct Parts {
    std::vector<float> widths;
};

class BufferBarsTest : public ::testing::Test {
protected:
    Rectf page{0.0f, 0.0f, 500.0f, 300.0f};
    Rectf clip{0.0f, 0.0f, 500.0f, 300.0f};
};

} // namespace

TEST_F(BufferBarsTest, AbPartsFollowTypeAndSplit) {
    struct Case {
        int total, split, type;
        std::vector<float> widths; // left to right
    };
    const std::vector<Case> cases = {
        {100, 40, 0, {176.8f, 265.2f}},
        {100, 40, 1, {132.6f, 176.8f, 132.6f}},
        {100, 40, 2, {88.4f, 265.2f, 88.4f}},
        {100, 40, 3, {88.4f, 132.6f, 88.4f, 132.6f}},
        {100, 250, 0, {442.0f, 0.0f}}, // a split beyond the buffer counts as the whole buffer
        {100, 40, 7, {}},              // unknown types have no parts
        {0, 40, 1, {221.0f, 0.0f, 221.0f}}, // no LEDs, no A part, and no failure
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.total << "/" << c.split << "/" << c.type);
        int total = c.total, split = c.split, type = c.type;
        BufferAbIndicator bar(page, clip, {20.0f, 84.0f}, &total, &split, &type, barFormat());
        const auto& parts = bar.getSegments();
        ASSERT_EQ(parts.size(), c.widths.size());
        float left = 20.0f;
        for (size_t i = 0; i < parts.size(); ++i) {
            EXPECT_NEAR(parts[i].x1, left, 0.01f);
            EXPECT_NEAR(parts[i].getWidth(), c.widths[i], 0.01f);
            EXPECT_FLOAT_EQ(parts[i].y1, 84.0f + 22.0f);
            EXPECT_FLOAT_EQ(parts[i].y2, 84.0f + 26.0f);
            left = parts[i].x2;
        }
    }
}

TEST_F(BufferBarsTest, SegmentAndChipFollowTheRange) {
    struct Case {
        int total, from, to;
        float start, width, chipLeft; // in bar points from the bar's left end
    };
    const std::vector<Case> cases = {
        {120, 30, 59, 110.5f, 110.5f, 110.5f - 9.0f}, // chip centred on the range's start
        {120, 59, 30, 110.5f, 110.5f, 221.0f - 9.0f}, // reversed: at its right end
        {120, 0, 9, 0.0f, 36.833f, 0.0f},             // kept inside at the start
        {120, 119, 110, 405.166f, 36.833f, 424.0f},   // and at the end
    };
    float hue = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
        int total = c.total, from = c.from, to = c.to;
        BufferSegmentIndicator bar(page, clip, {20.0f, 187.0f}, &total, &from, &to, 0, &hue, barFormat());
        EXPECT_NEAR(bar.getSegmentStart(), c.start, 0.01f);
        EXPECT_NEAR(bar.getSegmentWidth(), c.width, 0.01f);
        EXPECT_NEAR(bar.getSegment().x1, 20.0f + c.start, 0.01f);
        EXPECT_NEAR(bar.getChip().x1, 20.0f + c.chipLeft, 0.01f);
        EXPECT_FLOAT_EQ(bar.getChip().getWidth(), 18.0f);
        EXPECT_FLOAT_EQ(bar.getSegment().y1, 187.0f + 7.0f);
    }
    // A model change moves the range at the next update.
    int total = 120, from = 30, to = 59;
    BufferSegmentIndicator bar(page, clip, {20.0f, 187.0f}, &total, &from, &to, 0, &hue, barFormat());
    total = 240;
    bar.update();
    EXPECT_NEAR(bar.getSegmentWidth(), 55.25f, 0.01f);
    total = 0;
    bar.update();
    EXPECT_FLOAT_EQ(bar.getSegmentWidth(), 0.0f);
}

TEST_F(BufferBarsTest, SizeLabelFollowsTheTotalAndTheStripScrollsOnlyWhileHovered) {
    int total = 120;
    float hue = 0.0f;
    BufferSizeIndicator bar(page, clip, {20.0f, 20.0f}, &total, &hue, barFormat());
    EXPECT_EQ(bar.getLabel(), "Resolution: 120");
    total = 200;
    bar.update();
    EXPECT_EQ(bar.getLabel(), "Resolution: 200");
    EXPECT_FLOAT_EQ(hue, 0.0f);

    auto over = lwtest::mouseAt(100, 43);
    bar.mouseMove(over);
    for (int i = 0; i < 10; ++i) bar.update();
    EXPECT_NEAR(hue, 0.05f, 1e-5f);
    auto away = lwtest::mouseAt(100, 200);
    bar.mouseMove(away);
    bar.update();
    EXPECT_NEAR(hue, 0.05f, 1e-5f);
    // The offset wraps before reaching 1.
    hue = 0.998f;
    bar.mouseMove(over);
    bar.update();
    EXPECT_NEAR(hue, 0.003f, 1e-5f);
}

TEST_F(BufferBarsTest, DrawnBarsShowPartsStripAndChip) {
    int total = 120, split = 60, type = 0, from = 30, to = 59;
    float hue = 0.3f;
    BufferSizeIndicator size(page, clip, {20.0f, 20.0f}, &total, &hue, barFormat());
    BufferAbIndicator ab(page, clip, {20.0f, 84.0f}, &total, &split, &type, barFormat());
    BufferSegmentIndicator segment(page, clip, {20.0f, 187.0f}, &total, &from, &to, 0, &hue, barFormat());
    BufferSegmentIndicator second(page, clip, {20.0f, 237.0f}, &total, &to, &from, 1, &hue, barFormat());
    const auto frame = lwtest::DialogHost::drawOnce([&] {
        size.draw();
        ab.draw();
        segment.draw();
        second.draw();
    });

    // The A and B halves in the first two banks' colours.
    EXPECT_TRUE(lwtest::pixelNear(frame, 20 + 100, 84 + 24, Rgba{255, 0, 181, 255}, 2));
    EXPECT_TRUE(lwtest::pixelNear(frame, 20 + 330, 84 + 24, Rgba{0, 161, 255, 255}, 2));

    // The segment shows the colours the whole bar has above the same LEDs.
    const int stripY = 20 + 24, segmentY = 187 + 9;
    for (int x : {20 + 125, 20 + 150, 20 + 190, 20 + 219}) {
        SCOPED_TRACE(x);
        const Rgba whole = lwtest::pixelAt(frame, x, stripY);
        EXPECT_TRUE(lwtest::pixelNear(frame, x, segmentY, whole, 8));
        EXPECT_TRUE(lwtest::pixelNear(frame, x, 237 + 9, whole, 8));
    }
    // The strip is a colour ramp, not one colour.
    const Rgba a = lwtest::pixelAt(frame, 40, stripY), b = lwtest::pixelAt(frame, 240, stripY);
    EXPECT_GT(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 100);
    // Outside the range the segment bar leaves the background.
    EXPECT_TRUE(lwtest::pixelNear(frame, 20 + 60, segmentY, Rgba{0, 0, 0, 255}, 1));

    // The chip of the first range: its dark body at the range's start; the second range has none.
    const Rectf chip = segment.getChip();
    EXPECT_TRUE(lwtest::pixelNear(frame, int(chip.x1 + 9), int(chip.y1 + 9), Rgba{36, 36, 36, 255}, 4));
    const Rectf noChip = second.getChip();
    EXPECT_FALSE(lwtest::pixelNear(frame, int(noChip.x1 + 9), int(noChip.y1 + 9), Rgba{36, 36, 36, 255}, 4));
}
