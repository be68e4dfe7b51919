/*
 * Checks a progress ring and its percentage text, largely by drawing a frame and reading pixels
 * from it. The circle refers to the test's own percent: getText() reads it directly, while
 * update() notices a change and asks for a redraw. Drawing ends with gm::Draw::flush(), so that
 * queued shapes are in the frame before it is read.
 */
#include <cmath>
#include <string>

#include "WidgetTestSupport.h"
#include "core/Draw.h"
#include "platform/GlslProg.h"
#include "core/ShaderCache.h"
#include "widgets/ProgressCircle.h"

using gm::ProgressCircle;
using namespace lwtest;

namespace {

// Neither ring colour counts as white in whitePixels(): this one has no red, and the other has no
// green or blue.
const gm::Color full{0.0f, 0.63f, 1.0f};
const gm::Color empty{0.5f, 0.0f, 0.0f};

class ProgressCircleTest : public WidgetTest {
protected:
    ProgressCircle::Format format() {
        return ProgressCircle::Format().aligned(2, 2).side(155).font(20).full(full).empty(empty).text({1, 1, 1});
    }
    gm::Rectf area{0.0f, 0.0f, 200.0f, 200.0f};
    // A point in the middle of the ring, a turn share clockwise from twelve o'clock.
    static glm::ivec2 onRing(float turn) {
        // The centre is (100, 99.5): 155 in 200 leaves 22.5 at the left, and the top edge sits on
        // the whole point 22. The radius is 155 * 0.465 - 1, about 71.1. As y grows downwards,
        // sine for x and minus cosine for y start at the top and run clockwise, so half a turn
        // gives (100, 171).
        const float a = turn * 2.0f * 3.14159265f, r = 155.0f * (0.5f - 1.0f / 155.0f - 0.035f);
        return {int(std::lround(100.0f + r * std::sin(a))), int(std::lround(99.5f - r * std::cos(a)))};
    }
    // The right and bottom limits are not part of the counted area.
    static int whitePixels(const platform::Surface8u& s, int x1, int y1, int x2, int y2) {
        int n = 0;
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) {
                const Rgba p = pixelAt(s, x, y);
                if (p.r > 200 && p.g > 200 && p.b > 200) ++n;
            }
        return n;
    }
};

} // namespace

TEST_F(ProgressCircleTest, CentredSquareTextAndBorder) {
    int percent = 150;
    ProgressCircle circle(area, area, {0, 0}, percent, format());
    EXPECT_FLOAT_EQ(circle.getRect().x1, 22.5f);
    EXPECT_FLOAT_EQ(circle.getRect().y2, 177.0f) << "centred on whole points vertically";
    // The border is a share of the side, here one point of 155.
    EXPECT_FLOAT_EQ(circle.getBorder(), 1.0f / 155.0f);
    EXPECT_EQ(circle.getText(), "150%") << "no clamping and no blank before the sign";
    percent = 0;
    EXPECT_EQ(circle.getText(), "0%");
}

TEST_F(ProgressCircleTest, RedrawsOnlyWhenThePercentageChanges) {
    int percent = 41;
    ProgressCircle circle(area, area, {0, 0}, percent, format());
    circle.update();
    // Takes the redraw request still pending from the start, which would otherwise make the
    // unchanged case below look like a change.
    circle.newRender();
    circle.update();
    EXPECT_FALSE(circle.newRender()) << "unchanged";
    percent = 42;
    circle.update();
    EXPECT_TRUE(circle.newRender());
    circle.update();
    EXPECT_FALSE(circle.newRender()) << "one redraw per change";
}

TEST_F(ProgressCircleTest, RingFillsClockwiseFromTheTopAndTextSitsInTheMiddle) {
    int percent = 0;
    ProgressCircle circle(area, area, {0, 0}, percent, format());
    Screen screen(200, 200);
    struct Case {
        int percent;
        float turn;
        bool full;
    };
    // At 30 percent the ring is filled up to turn 0.3, so 0.25 is full and 0.35 is empty. Every
    // point keeps at least 0.05 of a turn away from the edge of the fill, so smoothing there
    // cannot upset a colour.
    const Case cases[] = {
        {0, 0.05f, false},  {0, 0.5f, false},  {30, 0.05f, true},  {30, 0.25f, true}, {30, 0.35f, false},
        {30, 0.75f, false}, {75, 0.7f, true},  {75, 0.8f, false},  {100, 0.95f, true},
        {100, 0.5f, true},
    };
    for (const Case& c : cases) {
        percent = c.percent;
        circle.update();
        auto frame = screen.frame([&] { circle.draw(); gm::Draw::flush(); });
        const glm::ivec2 p = onRing(c.turn);
        // c.full is the expected state, while the plain full is the colour constant.
        EXPECT_TRUE(pixelNear(frame, p.x, p.y, toRgba(gm::ColorA(c.full ? full : empty, 1.0f)), 2))
            << c.percent << "% at turn " << c.turn;
        // (100, 45) is 54.5 points above the centre and so within the ring's radius of about 71.
        // (23, 23) is in the square but outside the circle.
        EXPECT_TRUE(pixelNear(frame, 100, 45, {0, 0, 0, 255})) << "inside the ring is left alone";
        EXPECT_TRUE(pixelNear(frame, 23, 23, {0, 0, 0, 255})) << "the corners are left alone";
        EXPECT_GT(whitePixels(frame, 70, 85, 130, 115), 10) << "the text " << circle.getText();
        EXPECT_EQ(whitePixels(frame, 0, 0, 200, 80), 0) << "no text above the middle";
    }
}

TEST_F(ProgressCircleTest, NegativePercentageOrHiddenDrawsNothing) {
    int percent = -1;
    ProgressCircle circle(area, area, {0, 0}, percent, format());
    Screen screen(200, 200);
    // True when the whole frame is still the opaque black it starts with.
    auto blank = [](const platform::Surface8u& f) {
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (!(pixelAt(f, x, y) == Rgba{0, 0, 0, 255})) return false;
        return true;
    };
    EXPECT_TRUE(blank(screen.frame([&] { circle.draw(); gm::Draw::flush(); })));
    // With 50 percent the circle would draw, so the blank frame comes from hide(), and show()
    // brings the ring back.
    percent = 50;
    circle.hide();
    EXPECT_TRUE(blank(screen.frame([&] { circle.draw(); gm::Draw::flush(); })));
    circle.show();
    EXPECT_FALSE(blank(screen.frame([&] { circle.draw(); gm::Draw::flush(); })));
}

TEST_F(ProgressCircleTest, CirclesShareOneProgramPerContext) {
    int a = 10, b = 20;
    ProgressCircle first(area, area, {0, 0}, a, format());
    // Counted once the first circle exists, as building it may load the program. The second circle
    // must then add none.
    const size_t programs = gm::ShaderCache::size();
    ProgressCircle second(area, area, {0, 0}, b, format());
    EXPECT_EQ(gm::ShaderCache::size(), programs);
    EXPECT_EQ(gm::ShaderCache::get("progressCircle.frag"), gm::ShaderCache::get("progressCircle.frag"));
    EXPECT_THROW(gm::ShaderCache::get("noSuchShader.frag"), platform::GlslProgException);
}
