/*
 * Covers vector and rectangle arithmetic and the scaling of pictures to a given height. The
 * rectangle functions work on edges alone and do not clamp, so an empty intersection comes out
 * with a negative or zero size. The scaling tests compare with a direct call of the platform's
 * resampler, which pins the width, the filter and the pixels at once, and they depend on the
 * global maxTextureSize.
 */
#include "core/GeometryUtils.h"
#include "core/Globals.h"
#include "platform/Resample.h"

#include <gtest/gtest.h>

using namespace gm;

namespace {

void expectRect(const Rectf& actual, const Rectf& expected)
{
    EXPECT_EQ(actual, expected) << "got (" << actual.x1 << ", " << actual.y1 << ", " << actual.x2 << ", "
                                << actual.y2 << ")";
}

// A pattern whose box and triangle scalings differ everywhere.
std::shared_ptr<platform::Surface8u> stripes(int w, int h)
{
    auto s = std::make_shared<platform::Surface8u>(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Neighbouring pixels alternate between 0 and 255 in red and run opposite in green, so
            // filters that weigh neighbours differently give different pixels.
            const uint8_t v = ((x + y) % 2) ? 255 : 0;
            s->setPixel(x, y, v, uint8_t(255 - v), uint8_t((x * 7 + y * 3) % 256));
        }
    return s;
}

// Saves the global texture limit and restores it afterwards, so a test may set its own value
// without affecting later ones.
class MaxTextureSize : public ::testing::Test {
protected:
    void SetUp() override { mSaved = maxTextureSize; }
    void TearDown() override { maxTextureSize = mSaved; }
    int mSaved = 0;
};

} // namespace

TEST(GeometryUtils, MinAndMaxVecTakeEachAxisApart)
{
    EXPECT_EQ(utils::minVec({1, 5}, {3, 2}), glm::vec2(1, 2));
    EXPECT_EQ(utils::maxVec({1, 5}, {3, 2}), glm::vec2(3, 5));
    EXPECT_EQ(utils::minVec({-1, -1}, {-2, 0}), glm::vec2(-2, -1));
}

TEST(GeometryUtils, UnionAndIntersection)
{
    // An intersection takes the larger of the lower edges and the smaller of the upper ones. For
    // the first pair, x runs from max(0, 20) = 20 to min(10, 30) = 10, a width of -10. The third
    // pair overlaps in y only: its width is negative but its height is 3, so a check for overlap
    // has to look at both sides.
    struct Case { Rectf a, b, unite, intersect; };
    const Case cases[] = {
        {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 30, 30}, {20, 20, 10, 10}},  // apart: negative size
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {0, 0, 20, 20}, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {20, 5, 30, 8}, {0, 0, 30, 10}, {20, 5, 10, 8}},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {0, 0, 10, 10}, {2, 3, 4, 5}},        // contained
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 20, 10}, {10, 0, 10, 10}},  // touching edges
    };
    for (const auto& c : cases) {
        expectRect(utils::unionRect(c.a, c.b), c.unite);
        // Swapping the arguments must not change either result.
        expectRect(utils::unionRect(c.b, c.a), c.unite);
        expectRect(utils::intersectRect(c.a, c.b), c.intersect);
        expectRect(utils::intersectRect(c.b, c.a), c.intersect);
    }
    EXPECT_LT(utils::intersectRect({0, 0, 10, 10}, {20, 20, 30, 30}).getWidth(), 0.f);
}

TEST(GeometryUtils, DistanceOutside)
{
    // Each axis gives the distance past the nearer edge, without a sign, and 0 inside or on the
    // edge. For {-5, 15}, x lies 5 left of 0 and y lies 5 beyond 10.
    const Rectf r(0, 0, 10, 10);
    struct Case { glm::vec2 p, expected; };
    const Case cases[] = {
        {{-5, 15}, {5, 5}}, {{3, 3}, {0, 0}}, {{0, 10}, {0, 0}}, {{12, 4}, {2, 0}},
        {{4, -3}, {0, 3}}, {{-1, -2}, {1, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::distanceOutside(c.p, r), c.expected) << c.p.x << ", " << c.p.y;
}

TEST_F(MaxTextureSize, ResizeToHeightKeepsAspectAndPicksTheFilterBySourceHeight)
{
    maxTextureSize = 8192;
    using platform::ResampleFilter;
    // The width is w * height / h with the fraction dropped, and at least 1: 30 * 20 / 41 = 14.6
    // gives 14. Sources up to 40 rows high use Box and those from 41 use Triangle, whether the
    // picture grows or shrinks.
    struct Case { int w, h, height, expectedWidth; ResampleFilter filter; };
    const Case cases[] = {
        {400, 100, 200, 800, ResampleFilter::Triangle},
        {1, 40, 200, 5, ResampleFilter::Box},
        {3, 1000, 200, 1, ResampleFilter::Triangle},  // 0.6 truncated to 0, raised to 1
        {30, 40, 20, 15, ResampleFilter::Box},
        {30, 41, 20, 14, ResampleFilter::Triangle},
        {7, 5, 1, 1, ResampleFilter::Box},           // 1.4 truncated to 1
    };
    for (const auto& c : cases) {
        const auto src = stripes(c.w, c.h);
        const platform::Surface8u out = utils::resizeSurfaceToHeight(src, c.height);
        EXPECT_EQ(out.getWidth(), c.expectedWidth) << c.w << "x" << c.h;
        EXPECT_EQ(out.getHeight(), c.height);
        EXPECT_EQ(out, platform::resample(*src, c.expectedWidth, c.height, c.filter)) << c.w << "x" << c.h;
        const ResampleFilter other =
            c.filter == ResampleFilter::Box ? ResampleFilter::Triangle : ResampleFilter::Box;
        // The other filter must give different pixels, or the comparison above would pass with
        // either one. This is only asked where the size changes, since a copy at the same size
        // need not depend on the filter.
        if (c.w != c.expectedWidth || c.h != c.height) {
            EXPECT_NE(out, platform::resample(*src, c.expectedWidth, c.height, other)) << c.w << "x" << c.h;
        }
    }
}

TEST_F(MaxTextureSize, ResizeToHeightLimitsTheWidthToTheTextureSize)
{
    maxTextureSize = 8192;
    // The shape of a 100,000 x 100 picture going to height 200, ten times thinner.
    const auto src = std::make_shared<platform::Surface8u>(100000, 10, false);
    // Keeping the aspect would need 100000 * 20 / 10 = 200000 columns. The width is cut to the
    // limit while the height stays as asked, so the picture is squeezed.
    const platform::Surface8u out = utils::resizeSurfaceToHeight(src, 20);
    EXPECT_EQ(out.getWidth(), 8192);
    EXPECT_EQ(out.getHeight(), 20);
}

TEST(GeometryUtils, ResizeToHeightRejectsMissingPictureAndBadHeight)
{
    EXPECT_THROW(utils::resizeSurfaceToHeight(nullptr, 200), std::invalid_argument);
    EXPECT_THROW(utils::resizeSurfaceToHeight(std::make_shared<platform::Surface8u>(), 200), std::invalid_argument);
    EXPECT_THROW(utils::resizeSurfaceToHeight(stripes(4, 4), 0), std::invalid_argument);
}
