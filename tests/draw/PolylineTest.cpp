/*
 * Draws polylines into a small canvas and reads pixels back to check how their points are scaled
 * and moved, how they blend over geometry flushed earlier, and that a single point leaves no mark.
 */
#include <vector>

#include "DrawGlTest.h"
#include "core/Draw.h"

using namespace gm;
using lwtest::Canvas;
using lwtest::pixelNear;
using lwtest::Rgba;
using lwtest::black;

namespace {

class Polyline : public lwtest::DrawGlTest {};


} // namespace

TEST_F(Polyline, StripIsMovedAndScaledAndBlendsOverWhatWasFlushed) {
    Canvas canvas(40, 20);
    // The fractions put the strip on pixel centres: y 10.5 is the middle of row 10, and 10.25 * 2
    // + 5 = 25.5 is the middle of column 25.
    const std::vector<glm::vec2> points = {{0.0f, 10.5f}, {10.25f, 10.5f}, {10.25f, 2.5f}};
    const auto s = canvas.render([&] {
        Draw::rect(Rectf(0, 14, 40, 20), ColorA(0, 0, 1, 1));
        Draw::flush();
        // x doubled and moved right by 5: the strip runs from x 5 to 25.5, then up along x 25.5.
        Draw::polyline(points, {5.0f, 0.0f}, {2.0f, 1.0f}, ColorA(1, 0, 0, 1));
        Draw::polyline({{0.0f, 16.5f}, {40.0f, 16.5f}}, {0.0f, 0.0f}, {1.0f, 1.0f}, ColorA(0, 1, 0, 0.5f));
    });
    EXPECT_TRUE(pixelNear(s, 6, 10, {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(s, 24, 10, {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(s, 25, 5, {255, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(s, 30, 10, black));
    EXPECT_TRUE(pixelNear(s, 15, 5, black));
    // Column 2 would be red if the offset of 5 were not applied.
    EXPECT_TRUE(pixelNear(s, 2, 10, black));
    // Half-transparent green over the blue rectangle drawn before it.
    EXPECT_TRUE(pixelNear(s, 20, 16, {0, 128, 128, 255}, 3));
    EXPECT_TRUE(pixelNear(s, 20, 18, {0, 0, 255, 255}));
}

TEST_F(Polyline, FewerThanTwoPointsDrawNothing) {
    Canvas canvas(8, 8);
    const auto s = canvas.render([] { Draw::polyline({{4.0f, 4.5f}}, {0.0f, 0.0f}, {1.0f, 1.0f}, ColorA(1, 1, 1, 1)); });
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_TRUE(pixelNear(s, x, y, black));
}
