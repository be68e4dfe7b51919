/*
 * Checks picture scaling with the box and triangle filters against values worked out by hand and
 * against a slow floating point version of the same rule. Small helpers build surfaces from number
 * lists and read the channels back, so that most cases can be written as one row of numbers. After
 * the filter arithmetic come the tests for areas: parts of surfaces, clipping, overlap within one
 * surface and rejected arguments. Results are whole numbers rounded half up, and comparisons are
 * exact.
 */
#include "platform/Resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include <stdexcept>
#include <string>
#include <vector>

using platform::PixelArea;
using platform::ResampleFilter;
using platform::Surface8u;

namespace {

// A one-row RGB surface; the red channel holds the values, green and blue fixed ones so
// that a channel mix-up shows.
Surface8u row(const std::vector<int>& values) {
    Surface8u s(int(values.size()), 1, false);
    for (int x = 0; x < s.getWidth(); ++x) s.setPixel(x, 0, uint8_t(values[size_t(x)]), 7, 200);
    return s;
}

// The same list turned upright, so one expected result serves both axes.
Surface8u column(const std::vector<int>& values) {
    Surface8u s(1, int(values.size()), false);
    for (int y = 0; y < s.getHeight(); ++y) s.setPixel(0, y, uint8_t(values[size_t(y)]), 7, 200);
    return s;
}

// Reads row by row from the top, which gives back the original list for a surface one pixel high
// or one pixel wide.
std::vector<int> reds(const Surface8u& s) {
    std::vector<int> out;
    for (int y = 0; y < s.getHeight(); ++y)
        for (int x = 0; x < s.getWidth(); ++x) out.push_back(s.pixel(x, y)[0]);
    return out;
}

// Every pixel of s has channel c equal to v.
bool channelIs(const Surface8u& s, int c, int v) {
    for (int y = 0; y < s.getHeight(); ++y)
        for (int x = 0; x < s.getWidth(); ++x)
            if (s.pixel(x, y)[c] != v) return false;
    return true;
}

// Fills the channels by different formulas, so that mixed-up channels or pixels show. Values past
// 255 wrap in the cast to uint8_t, and the alpha value is passed whether or not the surface has
// alpha.
Surface8u resamplePattern(int w, int h, bool alpha) {
    Surface8u s(w, h, alpha);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.setPixel(x, y, uint8_t(x * 37 + y * 11), uint8_t(x * y * 5), uint8_t(255 - x * 3), uint8_t(y * 40));
    return s;
}

// The length of out is also the size to scale to.
struct AxisCase {
    const char* what;
    ResampleFilter filter;
    std::vector<int> in;
    std::vector<int> out;
};

// In box 3->2 each result covers one and a half source pixels: (0 + 30 / 2) / 1.5 = 10 and (30 / 2
// + 90) / 1.5 = 70. In triangle 4->2 the first centre lies at 0.5 and the weights are 0.25, 0.75,
// 0.75, 0.25 with the left edge repeated: (0 + 0 + 30 + 20) / 2 = 25.
const AxisCase kAxisCases[] = {
    {"box 4->2 averages pairs", ResampleFilter::Box, {10, 20, 30, 40}, {15, 35}},
    {"box 4->1 averages all, rounded", ResampleFilter::Box, {10, 20, 30, 41}, {25}},
    {"box 3->2 is the area average", ResampleFilter::Box, {0, 30, 90}, {10, 70}},
    {"box 2->4 repeats pixels", ResampleFilter::Box, {10, 50}, {10, 10, 50, 50}},
    {"box 2->3 averages the tie in the middle", ResampleFilter::Box, {10, 50}, {10, 30, 50}},
    {"box 2->1 rounds half up", ResampleFilter::Box, {0, 1}, {1}},
    {"box 2->1 rounds half up again", ResampleFilter::Box, {10, 11}, {11}},
    {"triangle 2->4 interpolates between centres", ResampleFilter::Triangle, {0, 100}, {0, 25, 75, 100}},
    {"triangle 2->5", ResampleFilter::Triangle, {0, 100}, {0, 10, 50, 90, 100}},
    {"triangle 4->2 stretches the tent over two pixels", ResampleFilter::Triangle, {0, 40, 80, 120}, {25, 95}},
    {"triangle 3->1 weighs with clamped edges", ResampleFilter::Triangle, {0, 30, 90}, {40}},
    {"triangle 1->3 repeats the only pixel", ResampleFilter::Triangle, {77}, {77, 77, 77}},
    {"box 3->3 is the identity", ResampleFilter::Box, {5, 250, 9}, {5, 250, 9}},
    {"triangle 3->3 is the identity", ResampleFilter::Triangle, {5, 250, 9}, {5, 250, 9}},
};

} // namespace

TEST(Resample, AxisCasesMatchHandComputedValues) {
    for (const AxisCase& c : kAxisCases) {
        SCOPED_TRACE(c.what);
        const int n = int(c.out.size());
        Surface8u h = platform::resample(row(c.in), n, 1, c.filter);
        EXPECT_EQ(reds(h), c.out);
        // A constant channel must come through unchanged, which fails if the weights do not add up
        // to one.
        EXPECT_TRUE(channelIs(h, 1, 7) && channelIs(h, 2, 200));
        // The vertical axis follows the same rule.
        Surface8u v = platform::resample(column(c.in), 1, n, c.filter);
        EXPECT_EQ(reds(v), c.out);
    }
}

// The rule written out directly in floating point, for one axis.
double referenceValue(const std::vector<int>& in, int dstLen, int i, ResampleFilter filter) {
    const double S = double(in.size()), D = dstLen;
    // The centre of destination pixel i in source pixels. For 2->4 and i = 1 this is 1.5 * 2 / 4 -
    // 0.5 = 0.25, a quarter of the way from the first source pixel to the second.
    const double c = (i + 0.5) * S / D - 0.5;
    // Shrinking makes distances count for less, so the filter spreads over S / D times as many
    // source pixels. Enlarging keeps its natural width.
    const double scale = D < S ? D / S : 1.0;
    double sum = 0, total = 0;
    // Runs past both ends of the picture, because the widest triangle reaches S pixels to either
    // side of a centre that lies between -0.5 and S - 0.5.
    for (int j = -int(S) - 2; j < 2 * int(S) + 2; ++j) {
        const double t = std::fabs((j - c) * scale);
        // A source pixel right on the edge of the box counts half, and the small tolerance keeps
        // rounding errors from pushing it to one side. In 2->3 the middle centre is 0.5, both
        // pixels are 0.5 away, and 10 and 50 give 30.
        double f = 0;
        if (filter == ResampleFilter::Box)
            f = t < 0.5 - 1e-12 ? 1 : (t < 0.5 + 1e-12 ? 0.5 : 0);
        else
            f = t < 1 ? 1 - t : 0;
        // Positions outside the picture repeat its edge pixel, and their weight goes into the
        // total too.
        sum += f * in[size_t(std::clamp(j, 0, int(S) - 1))];
        total += f;
    }
    return sum / total;
}

TEST(Resample, EveryPairOfSmallSizesFollowsTheWrittenRule) {
    // The fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 random(12345);
    // Paired with each other these cover enlarging, shrinking and equal sizes, with whole and
    // broken ratios, down to a single pixel.
    const int sizes[] = {1, 2, 3, 4, 5, 7, 10, 16, 33};
    for (ResampleFilter filter : {ResampleFilter::Box, ResampleFilter::Triangle})
        for (int s : sizes)
            for (int d : sizes) {
                std::vector<int> in;
                for (int j = 0; j < s; ++j) in.push_back(int(random() % 256));
                const std::vector<int> out = reds(platform::resample(row(in), d, 1, filter));
                for (int i = 0; i < d; ++i) {
                    const double ref = referenceValue(in, d, i, filter);
                    SCOPED_TRACE(std::to_string(s) + " -> " + std::to_string(d) + " pixel " + std::to_string(i));
                    // With denominators this small a value within 1e-9 of a half is a half,
                    // which rounds up.
                    EXPECT_EQ(out[size_t(i)], int(std::floor(ref + 0.5 + 1e-9)));
                }
            }
}

// Rows listed by a key: rows with the same key hold the same pixels.
Surface8u rowsByKey(int w, const std::vector<int>& keys, bool alpha) {
    Surface8u s(w, int(keys.size()), alpha);
    for (int y = 0; y < s.getHeight(); ++y)
        for (int x = 0; x < w; ++x) {
            // The colours depend on the key and the column but not on y, which is what makes rows
            // with equal keys identical.
            const int k = keys[size_t(y)];
            s.setPixel(x, y, uint8_t(x * 53 + k * 97), uint8_t(k * 31 - x * 7), uint8_t((x ^ k) * 19), uint8_t(k * 60 + x));
        }
    return s;
}

// Each output pixel of a resample that keeps the height, from the written rule on its own row.
void expectRowsFollowTheRule(const Surface8u& src, const Surface8u& out, ResampleFilter filter) {
    // The loops below use one row number for both surfaces, so the heights have to agree first.
    ASSERT_EQ(out.getHeight(), src.getHeight());
    for (int y = 0; y < src.getHeight(); ++y)
        for (int c = 0; c < src.getChannels(); ++c) {
            // Takes one channel of one row as a plain list, so the expected value cannot be
            // influenced by neighbouring rows or other channels.
            std::vector<int> in;
            for (int x = 0; x < src.getWidth(); ++x) in.push_back(src.pixel(x, y)[c]);
            for (int i = 0; i < out.getWidth(); ++i) {
                SCOPED_TRACE("row " + std::to_string(y) + " channel " + std::to_string(c) + " pixel " +
                             std::to_string(i));
                EXPECT_EQ(out.pixel(i, y)[c], int(std::floor(referenceValue(in, out.getWidth(), i, filter) + 0.5 + 1e-9)));
            }
        }
}

// In the third list row 5 equals rows 0 and 1 but not row 4 just above it, so a result carried
// over from the row before would be wrong there. The three sizes shrink, enlarge and keep the
// width.
TEST(Resample, KeepingTheHeightWeighsEachRowOnItsOwnWhetherRowsRepeatOrNot) {
    const std::vector<std::vector<int>> rowKeys = {
        {1, 1, 1, 1, 1},          // one colour per column, as device patterns are
        {1, 2, 3, 4},             // every row its own
        {1, 1, 2, 2, 2, 1, 3, 3}, // runs, and a row equal to one further up only
    };
    for (ResampleFilter filter : {ResampleFilter::Box, ResampleFilter::Triangle})
        for (bool alpha : {false, true})
            for (const std::vector<int>& keys : rowKeys)
                for (const auto& size : std::vector<std::pair<int, int>>{{7, 3}, {5, 9}, {6, 6}}) {
                    SCOPED_TRACE(std::to_string(size.first) + " -> " + std::to_string(size.second) + " over " +
                                 std::to_string(keys.size()) + " rows" + (alpha ? ", alpha" : ""));
                    const Surface8u src = rowsByKey(size.first, keys, alpha);
                    const int h = src.getHeight();
                    expectRowsFollowTheRule(src, platform::resample(src, size.second, h, filter), filter);

                    // Channel by channel, into a surface with other channels.
                    Surface8u byChannel(size.second, h, true);
                    // Runs over the channels of the source. For a source without alpha, the alpha
                    // of byChannel is neither written nor compared.
                    for (int c = 0; c < src.getChannels(); ++c)
                        platform::resampleChannel(src, c, PixelArea(0, 0, size.first, h), byChannel, c,
                                                  PixelArea(0, 0, size.second, h), filter);
                    // The same call was checked against the written rule just above, so its result
                    // can serve as the expected value for the next two comparisons.
                    Surface8u fromAlpha = platform::resample(src, size.second, h, filter);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < size.second; ++x)
                            for (int c = 0; c < src.getChannels(); ++c)
                                EXPECT_EQ(byChannel.pixel(x, y)[c], fromAlpha.pixel(x, y)[c]);

                    // Within one surface wide enough for both.
                    const int w = std::max(size.first, size.second);
                    Surface8u both(w, h, alpha);
                    // Equal sizes make this a plain copy into the left part of the surface. The
                    // second call then reads that part and writes over it, both areas starting at
                    // column 0, so source pixels must not be lost before they are used.
                    platform::resample(src, PixelArea(0, 0, size.first, h), both, PixelArea(0, 0, size.first, h),
                                       filter);
                    platform::resample(both, PixelArea(0, 0, size.first, h), both, PixelArea(0, 0, size.second, h),
                                       filter);
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < size.second; ++x)
                            for (int c = 0; c < src.getChannels(); ++c)
                                EXPECT_EQ(both.pixel(x, y)[c], fromAlpha.pixel(x, y)[c]);
                }
}

TEST(Resample, BoxShrinkOfBlocksAveragesEachBlockInBothDirections) {
    Surface8u s(4, 4, false);
    const int v[4][4] = {{0, 2, 100, 100}, {4, 6, 100, 100}, {10, 10, 255, 253}, {10, 10, 251, 249}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) s.setPixel(x, y, uint8_t(v[y][x]), uint8_t(255 - v[y][x]), 0);
    Surface8u d = platform::resample(s, 2, 2, ResampleFilter::Box);
    // The block means are 12 / 4 = 3, 100, 10 and 1008 / 4 = 252.
    EXPECT_EQ(reds(d), (std::vector<int>{3, 100, 10, 252}));
    EXPECT_EQ(d.pixel(0, 0)[1], 252); // 255 - 3
}

// At equal size the centres fall on source pixels and the neighbours are a full pixel away, where
// both filters weigh 0.
TEST(Resample, SameSizeReturnsTheSameSurfaceWithEitherFilter) {
    for (bool alpha : {false, true}) {
        Surface8u s = resamplePattern(7, 5, alpha);
        EXPECT_EQ(platform::resample(s, 7, 5, ResampleFilter::Box), s);
        EXPECT_EQ(platform::resample(s, 7, 5, ResampleFilter::Triangle), s);
    }
}

TEST(Resample, KeepsAlphaAndTheSizeAsked) {
    Surface8u s = resamplePattern(400, 100, true);
    Surface8u d = platform::resample(s, 800, 200, ResampleFilter::Triangle);
    EXPECT_EQ(d.getWidth(), 800);
    EXPECT_EQ(d.getHeight(), 200);
    EXPECT_TRUE(d.hasAlpha());
    // Row y of the source has alpha 40y (wrapping at 256 does not reach row 6 here).
    EXPECT_EQ(d.pixel(0, 0)[3], 0);
    EXPECT_EQ(d.pixel(0, 3)[3], 50); // centre at source row 1.25: between 40 and 80
}

TEST(Resample, LargeShrinkIsTheExactMean) {
    std::vector<int> values;
    for (int i = 0; i < 2560; ++i) values.push_back(i % 256);
    // Mean 127.5 rounds up.
    EXPECT_EQ(reds(platform::resample(row(values), 1, 1, ResampleFilter::Box)), std::vector<int>{128});
    // Each of the ten results covers one full run from 0 to 255, so they share the mean of 127.5.
    EXPECT_EQ(reds(platform::resample(row(values), 10, 1, ResampleFilter::Box)), std::vector<int>(10, 128));
}

TEST(Resample, SingleChannelLeavesTheOtherChannels) {
    Surface8u src = row({0, 100});
    Surface8u dst(4, 1, true);
    for (int x = 0; x < 4; ++x) dst.setPixel(x, 0, 1, 2, 3, 4);
    // Reads channel 0 and writes channel 2. The surfaces may have different channel counts here,
    // and the values 1, 2 and 4 in the other channels must stay.
    platform::resampleChannel(src, 0, PixelArea(0, 0, 2, 1), dst, 2, PixelArea(0, 0, 4, 1), ResampleFilter::Triangle);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(dst.pixel(x, 0)[0], 1);
        EXPECT_EQ(dst.pixel(x, 0)[1], 2);
        EXPECT_EQ(dst.pixel(x, 0)[3], 4);
    }
    EXPECT_EQ(dst.pixel(0, 0)[2], 0);
    EXPECT_EQ(dst.pixel(1, 0)[2], 25);
    EXPECT_EQ(dst.pixel(2, 0)[2], 75);
    EXPECT_EQ(dst.pixel(3, 0)[2], 100);
}

TEST(Resample, StretchesOneRowOverABandOfRowsAndLeavesTheRest) {
    // The first row of a picture spread over the top rows of another, as the offset bands do.
    Surface8u src = resamplePattern(3, 4, false);
    // The last check below relies on a new surface starting out with zero in its colour channels.
    Surface8u dst(3, 6, false);
    // Spreading one row over two with the box filter repeats it unchanged, so rows 0 and 1 must
    // both equal source row 0.
    for (int c = 0; c < 3; ++c)
        platform::resampleChannel(src, c, PixelArea(0, 0, 3, 1), dst, c, PixelArea(0, 0, 3, 2), ResampleFilter::Box);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(dst.pixel(x, y)[c], src.pixel(x, 0)[c]);
    // Joining the channels with OR gives 0 exactly when all three are 0.
    for (int y = 2; y < 6; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(dst.pixel(x, y)[0] | dst.pixel(x, y)[1] | dst.pixel(x, y)[2], 0);
}

TEST(Resample, AreaOfASourceIsResampledAsAWholePicture) {
    // Only columns 1 and 2 count; the edges clamp to them, not to their neighbours.
    Surface8u src = row({250, 0, 100, 250});
    Surface8u dst(4, 1, false);
    // An area is given by two corners, with the second one excluded, so (1, 0, 3, 1) means columns
    // 1 and 2 of row 0. If the filter reached the neighbours of 250, the outer results would be 63
    // and 138 instead of 0 and 100.
    platform::resample(src, PixelArea(1, 0, 3, 1), dst, PixelArea(0, 0, 4, 1), ResampleFilter::Triangle);
    EXPECT_EQ(reds(dst), (std::vector<int>{0, 25, 75, 100}));
}

TEST(Resample, DestinationAreaBeyondTheSurfaceIsMappedWholeAndClipped) {
    Surface8u dst = row({9, 9});
    // The area is four columns wide, from -1 to 2, and maps to 0, 25, 75, 100. Columns 0 and 1
    // exist and get the middle two values, so clipping must not change the scale.
    platform::resample(row({0, 100}), PixelArea(0, 0, 2, 1), dst, PixelArea(-1, 0, 3, 1), ResampleFilter::Triangle);
    EXPECT_EQ(reds(dst), (std::vector<int>{25, 75}));
}

TEST(Resample, SourceAreaIsClippedToTheSurface) {
    Surface8u dst(1, 1, false);
    // The source is cut down to its two real pixels before scaling, which gives their mean of 20.
    // Counting the whole area with repeated edges would weigh them 6 to 8 and give 21.
    platform::resample(row({10, 30}), PixelArea(-5, -5, 9, 9), dst, PixelArea(0, 0, 1, 1), ResampleFilter::Box);
    EXPECT_EQ(reds(dst), std::vector<int>{20});
}

// Covers an empty source area, an empty destination area and a destination wholly to the right of
// the surface. They are accepted without an exception, unlike a requested size of 0.
TEST(Resample, EmptyAreasChangeNothing) {
    Surface8u dst = row({9, 9});
    platform::resample(row({0, 100}), PixelArea(1, 0, 1, 1), dst, PixelArea(0, 0, 2, 1), ResampleFilter::Box);
    platform::resample(row({0, 100}), PixelArea(0, 0, 2, 1), dst, PixelArea(0, 0, 0, 1), ResampleFilter::Box);
    platform::resample(row({0, 100}), PixelArea(0, 0, 2, 1), dst, PixelArea(5, 0, 8, 1), ResampleFilter::Box);
    EXPECT_EQ(reds(dst), (std::vector<int>{9, 9}));
}

// Source columns 0 and 1 overlap destination columns 1 to 4. Writing the first result into column
// 1 before its 100 has been read would spoil the others. Columns 0 and 5 lie outside the
// destination and keep their values.
TEST(Resample, ResamplesWithinOneSurface) {
    Surface8u s = row({0, 100, 7, 7, 7, 7});
    platform::resample(s, PixelArea(0, 0, 2, 1), s, PixelArea(1, 0, 5, 1), ResampleFilter::Triangle);
    EXPECT_EQ(reds(s), (std::vector<int>{0, 0, 25, 75, 100, 7}));
}

TEST(Resample, RejectsInvalidArguments) {
    Surface8u rgb = row({1, 2}), rgba(2, 1, true);
    // A default-constructed surface has no pixels to scale from.
    EXPECT_THROW(platform::resample(Surface8u(), 2, 2, ResampleFilter::Box), std::invalid_argument);
    EXPECT_THROW(platform::resample(rgb, 0, 2, ResampleFilter::Box), std::invalid_argument);
    EXPECT_THROW(platform::resample(rgb, 2, -1, ResampleFilter::Triangle), std::invalid_argument);
    // Scaling whole pixels needs equal channel counts, here 3 against 4. Between such surfaces,
    // resampleChannel has to be used.
    EXPECT_THROW(platform::resample(rgb, PixelArea(0, 0, 2, 1), rgba, PixelArea(0, 0, 2, 1), ResampleFilter::Box),
                 std::invalid_argument);
    // Channel numbers start at 0, so 3 is one past the end for a source without alpha, as 4 is
    // below for a destination with alpha.
    EXPECT_THROW(platform::resampleChannel(rgb, 3, PixelArea(0, 0, 2, 1), rgba, 0, PixelArea(0, 0, 2, 1),
                                           ResampleFilter::Box),
                 std::invalid_argument);
    EXPECT_THROW(platform::resampleChannel(rgb, 0, PixelArea(0, 0, 2, 1), rgba, 4, PixelArea(0, 0, 2, 1),
                                           ResampleFilter::Box),
                 std::invalid_argument);
}

// The support is the distance from the centre at which the weight ends, the same limits of 0.5 and
// 1 that referenceValue uses. Both numbers are exact in binary, so comparing for equality works.
TEST(Resample, FilterSupports) {
    EXPECT_EQ(platform::filterSupport(ResampleFilter::Box), 0.5);
    EXPECT_EQ(platform::filterSupport(ResampleFilter::Triangle), 1.0);
}
