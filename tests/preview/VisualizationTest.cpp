/*
 * Tests the numbers handed to the prop shaders and the pictures the passes draw with them. The
 * PropUniforms tests need no drawing: they compare computed values with tables and expect no
 * result for settings that would divide by zero. The PropPasses tests render into an off-screen
 * canvas and probe pixels, mostly with a plain red pattern, so that a lit pixel tells about the
 * shape and not about the pattern. Animated passes measure time in turns: offset is where the prop
 * is now, and a start and end offset can limit the part of its trail that shows.
 */
#include <cmath>
#include <memory>

#include "PreviewGlTest.h"
#include "platform/GlScoped.h"
#include "preview/PropPass.h"
#include "preview/Visualization.h"

using namespace gm;
using namespace previewtest;

// Widths are fractions of a turn. At 60 rpm a turn lasts 1,000,000 microseconds, so a column of
// 1000 takes 0.001 of it and 100 columns take 0.1. The spacing is a fraction of the pattern
// instead, 25 / 100 = 0.25, and is not part of textureWidth. The three offsets pass through
// unchanged.
TEST(PropUniforms, AnimatedValuesForATableOfSettings) {
    const struct {
        float rpm, columnTime, spacing, width;
        float columnWidth, spacingWidth, textureWidth;
    } cases[] = {
        {140, 1000, 0, 100, 1000.0f / 428571.44f, 0.0f, 100000.0f / 428571.44f},
        {60, 1000, 25, 100, 0.001f, 0.25f, 0.1f},
        {85, 500, 10, 20, 500.0f / 705882.4f, 0.5f, 10000.0f / 705882.4f},
    };
    for (const auto& c : cases) {
        auto u = visualization::animatedUniforms(c.rpm, c.columnTime, c.spacing, c.width, 2.5f, 1.0f, 3.0f, false);
        ASSERT_TRUE(u);
        EXPECT_FLOAT_EQ(u->texPixWidth, 1.0f / c.width);
        EXPECT_NEAR(u->columnWidth, c.columnWidth, 1e-7);
        EXPECT_FLOAT_EQ(u->spacingWidth, c.spacingWidth);
        EXPECT_NEAR(u->textureWidth, c.textureWidth, 1e-5);
        EXPECT_EQ(u->offset, 2.5f);
        EXPECT_EQ(u->startOffset, 1.0f);
        EXPECT_EQ(u->endOffset, 3.0f);
        EXPECT_FALSE(u->beginAndEnd);
    }
    // The first row again, with the results written as plain decimals: 1000 / 428571.44 is about
    // 0.0023333, and 100 such columns make 0.23333.
    auto u = visualization::animatedUniforms(140, 1000, 0, 100, 0, 0, 1, true);
    EXPECT_NEAR(u->columnWidth, 0.0023333f, 1e-6);
    EXPECT_NEAR(u->textureWidth, 0.23333f, 1e-5);
}

// One repeat lasts (width + spacing) columns: 125 columns of 1000 microseconds are 125 ms. At t
// 250 two repeats have just ended, so the position is 0; at t 300 it is 50 ms further, or 50 of
// 100 columns, hence 0.5. The position is thus counted in pattern widths and the gap lies beyond
// 1. With blending, numOfPix is the number of columns in 20 ms, rounded and at least 1; without
// it, the value is 1.
TEST(PropUniforms, StaticValuesForATableOfSettings) {
    const struct {
        float columnTime, spacing, width, t;
        bool blending;
        float position, numOfPix;
    } cases[] = {
        {1000, 25, 100, 250, true, 0.0f, 20},
        {1000, 25, 100, 300, true, 0.5f, 20},
        {1000, 25, 100, 300, false, 0.5f, 1},
        {1000, 25, 100, -40, true, 0.0f, 20}, // before the start counts as the start
        {30000, 0, 10, 0, true, 0.0f, 1},     // 0.667 columns in 20 ms round to 1
        {50000, 0, 10, 0, true, 0.0f, 1},     // 0.4 rounds to 0, below one column
        {8000, 0, 10, 0, true, 0.0f, 3},      // 2.5 rounds away from zero
    };
    for (const auto& c : cases) {
        auto u = visualization::staticUniforms(c.columnTime, c.spacing, c.width, c.t, c.blending);
        ASSERT_TRUE(u);
        EXPECT_FLOAT_EQ(u->pixelWidth, 1.0f / c.width);
        EXPECT_FLOAT_EQ(u->frameSpacingWidth, 1.0f + c.spacing / c.width);
        EXPECT_NEAR(u->position, c.position, 1e-5) << "t " << c.t;
        EXPECT_EQ(u->numOfPix, c.numOfPix) << "column time " << c.columnTime;
    }
}

// Each call makes one divisor zero: column time, width or speed. In the last one the width is
// fine, but a spacing of -100 cancels it, so that a repeat would have no length.
TEST(PropUniforms, ZeroWidthOrColumnTimeGivesNoPass) {
    EXPECT_FALSE(visualization::animatedUniforms(140, 0, 0, 100, 0, 0, 1, true));
    EXPECT_FALSE(visualization::animatedUniforms(140, 1000, 0, 0, 0, 0, 1, true));
    EXPECT_FALSE(visualization::animatedUniforms(0, 1000, 0, 100, 0, 0, 1, true));
    EXPECT_FALSE(visualization::staticUniforms(0, 0, 100, 0, true));
    EXPECT_FALSE(visualization::staticUniforms(1000, 0, 0, 0, true));
    EXPECT_FALSE(visualization::staticUniforms(1000, -100, 100, 0, true));
}

namespace {

// The four texels have the same colour, so any column or LED of the pattern that a pass samples
// comes out red.
class PropPasses : public PreviewGlTest {
protected:
    void SetUp() override {
        PreviewGlTest::SetUp();
        red = makeTexture(2, 2, {kRed, kRed, kRed, kRed});
        canvas = std::make_unique<Canvas>(64, 64);
    }
    platform::Surface8u render(const std::function<void()>& draw) { return canvas->render(draw); }

    platform::Texture2dRef red;
    const Rectf square{0, 0, 64, 64};
    std::unique_ptr<Canvas> canvas;
};

// The GL state a pass must leave as it found it.
struct GlState {
    GLint program = 0, texture = 0, active = 0, blendSrc = 0, blendDst = 0, blendSrcA = 0, blendDstA = 0;
    GLboolean blend = GL_FALSE;

    // Reading must not disturb what it measures. The texture binding belongs to the active unit,
    // so the active unit is stored first, unit 0 is selected for the query, and the stored unit is
    // selected again.
    static GlState read() {
        GlState s;
        glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &s.active);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
        glActiveTexture(GLenum(s.active));
        glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendSrc);
        glGetIntegerv(GL_BLEND_DST_RGB, &s.blendDst);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendSrcA);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blendDstA);
        s.blend = glIsEnabled(GL_BLEND);
        return s;
    }
    bool operator==(const GlState& o) const {
        return program == o.program && texture == o.texture && active == o.active && blendSrc == o.blendSrc &&
               blendDst == o.blendDst && blendSrcA == o.blendSrcA && blendDstA == o.blendDstA && blend == o.blend;
    }
};

// GL answers this query for the texture that is bound, so the texture is bound for the length of
// the call.
GLint wrapOf(const platform::Texture2dRef& texture, GLenum which) {
    platform::ScopedTextureBind bound(texture, 0);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, which, &value);
    return value;
}

} // namespace

// Positions run from -1 to 1 with y upwards. The span from -10 to 10 turns lies far around the
// offset of 0.5 and so cuts nothing off. Of the last two flags the first stands for the upper half
// and the second for the lower, as the second drawing shows.
TEST_F(PropPasses, PoiRingLightsItsBandOnly) {
    auto s = render([&] {
        visualization::drawPoiRing(red, square, 2, 140, 1000, 0, 2, 0.5f, -10, 10, true, 0.5f, false, true, true);
    });
    EXPECT_TRUE(pointNear(s, 0.7f, 0.0f, kRed));
    EXPECT_TRUE(pointNear(s, 0.0f, -0.7f, kRed));
    EXPECT_TRUE(pointNear(s, 0.0f, 0.0f, kBlack));  // inside the ring: the tether
    EXPECT_TRUE(pointNear(s, 0.98f, 0.98f, kBlack)); // outside the swing

    // Only the upper half.
    s = render([&] {
        visualization::drawPoiRing(red, square, 2, 140, 1000, 0, 2, 0.5f, -10, 10, true, 0.5f, false, true, false);
    });
    EXPECT_TRUE(pointNear(s, 0.0f, 0.7f, kRed));
    EXPECT_TRUE(pointNear(s, 0.0f, -0.7f, kBlack));
}

TEST_F(PropPasses, SpanLimitsTheLitTrail) {
    // The span lies entirely ahead of the rotation: nothing of it may show.
    auto s = render([&] {
        // The five passes draw on top of each other into one picture, so a lit pixel from a single
        // one of them is enough to fail the checks below.
        visualization::drawPoiRing(red, square, 2, 140, 1000, 0, 2, 0.5f, 10, 11, true, 0.5f, false, true, true);
        visualization::drawWandAnimated(red, square, 2, 60, 1000, 0, 2, 0.5f, 10, 11, true, true, 0);
        visualization::drawStaffAnimated(red, square, 2, 120, 1000, 0, 2, 0.5f, 10, 11, true, true);
        visualization::drawHoopAnimated(red, square, 2, 90, 1000, 0, 2, 0.5f, 10, 11, true, true, 0.35f);
        visualization::drawCyrWheelAnimated(red, square, 2, 60, 1000, 0, 2, 0.5f, 10, 11, true, true);
    });
    for (float x : {-0.7f, 0.0f, 0.7f})
        for (float y : {-0.7f, -0.3f, 0.0f, 0.3f, 0.7f})
            EXPECT_TRUE(pointNear(s, x, y, kBlack)) << x << ", " << y;
    // Without the span limit the same pattern lights the trail.
    s = render([&] {
        visualization::drawPoiRing(red, square, 2, 140, 1000, 0, 2, 0.5f, 10, 11, false, 0.5f, false, true, true);
    });
    EXPECT_TRUE(pointNear(s, 0.7f, 0.0f, kRed));
}

TEST_F(PropPasses, PoiRingSpanLightsEveryPixelOfItsArc) {
    // Each span beside the whole trail of the same pattern: inside the span's arc the pixels
    // are the trail's, outside it they stay dark, on either side of a turn's boundaries and
    // far from time 0.
    const struct {
        float offset, start, end;
    } spans[] = {
        {10.25f, 10.0f, 10.25f}, {10.9f, 10.3f, 10.45f}, {0.62f, 0.4f, 0.6f},   {5.1f, 4.8f, 5.05f},
        {2.0f, 1.2f, 1.95f},     {7.3f, 6.2f, 6.45f},    {4321.7f, 4321.1f, 4321.5f},
    };
    const Rectf wide{0, 0, 128, 128};
    Canvas big(128, 128);
    for (const auto& c : spans) {
        // The scissor state is read inside the drawing callback, directly before the pass, and has
        // to be the same directly after it.
        GLboolean scissorBefore = GL_TRUE;
        const auto span = big.render([&] {
            scissorBefore = glIsEnabled(GL_SCISSOR_TEST);
            visualization::drawPoiRing(red, wide, 2, 140, 1000, 0, 2, c.offset, c.start, c.end, true, 0.5f, false,
                                       true, true);
            EXPECT_EQ(glIsEnabled(GL_SCISSOR_TEST), scissorBefore);
        });
        // The same call with the span limit switched off serves as the reference for the pixels
        // inside the span.
        const auto trail = big.render([&] {
            visualization::drawPoiRing(red, wide, 2, 140, 1000, 0, 2, c.offset, c.start, c.end, false, 0.5f, false,
                                       true, true);
        });
        int inside = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                // Turns the pixel's centre into the range -1 to 1 and flips y, since rows count
                // downwards: column 0 gives 0.5 / 64 - 1, about -0.992, and row 0 gives +0.992.
                const float px = (float(x) + 0.5f) / 64.0f - 1.0f, py = 1.0f - (float(y) + 0.5f) / 64.0f;
                const float angle = std::atan2(py, px) / 6.2831853f;
                // How long ago, in turns, the prop last passed this angle; subtracting the floor
                // brings it into the range from 0 up to 1. With offset 10.25 a pixel at angle 0
                // was passed 0.25 turns ago.
                const float ago = (c.offset - angle) - std::floor(c.offset - angle);
                // The moment of that last pass, on the same scale as start and end: 10.25 - 0.25 =
                // 10.0 in the example above.
                const float r = c.offset - ago;
                // Pixels within 0.02 turns of a span boundary, about 7 degrees, are not judged,
                // because rounding may put them on either side.
                constexpr float edge = 0.02f;
                if (r >= c.start + edge && r < c.end - edge) {
                    const Rgba want = pixelAt(trail, x, y);
                    inside += want.r > 0 ? 1 : 0;
                    ASSERT_TRUE(pixelNear(span, x, y, want, 0)) << c.offset << " at " << x << ", " << y;
                } else if (r < c.start - edge || r >= c.end + edge) {
                    ASSERT_TRUE(pixelNear(span, x, y, kBlack, 0)) << c.offset << " at " << x << ", " << y;
                }
            }
        // Without this count the test could pass on a trail that is dark everywhere, as the
        // comparison inside the span would then match black with black.
        EXPECT_GT(inside, 50) << c.offset;
    }
}

// The ring is drawn as the band its span lights, not as the whole square: the picture is the
// one the same program gives over the whole square, pixel for pixel (within a step of rounding),
// for thin and thick rings, squares that do not start on a pixel, the whole trail and arcs of
// every size.
TEST_F(PropPasses, PoiRingBandShowsWhatTheProgramShowsOverTheWholeSquare) {
    // Runs the ring program by hand over the full rectangle, to give the reference picture. A
    // failed ASSERT leaves just this lambda, not the test; the reference then stays unlit and the
    // check for lit pixels fails as well.
    const auto overWholeSquare = [&](const Rectf& rect, float offset, float start, float end, bool beginAndEnd,
                                     float ringSize) {
        // Speed, column time, spacing and width must equal the ones in the drawPoiRing call below,
        // or the two pictures would show different patterns.
        const auto u = visualization::animatedUniforms(140, 1000, 0, 2, offset, start, end, beginAndEnd);
        ASSERT_TRUE(u);
        const platform::GlslProgRef prog = propPass::program("poiRing.frag");
        ASSERT_TRUE(prog);
        // These guards live until the end of the lambda, so clamping, pass state and binding are
        // in force for the uniforms and the draw call that follow.
        propPass::ClampedTexture clamped(red);
        propPass::PassState state(prog);
        platform::ScopedTextureBind bound(red, 0);
        prog->uniform("tex0", 0);
        prog->uniform("texPixWidth", u->texPixWidth);
        prog->uniform("columnWidth", u->columnWidth);
        prog->uniform("spacingWidth", u->spacingWidth);
        prog->uniform("textureWidth", u->textureWidth);
        prog->uniform("offset", u->offset);
        prog->uniform("startOffset", u->startOffset);
        prog->uniform("endOffset", u->endOffset);
        prog->uniform("beginAndEnd", u->beginAndEnd ? 1 : 0);
        prog->uniform("ringSize", ringSize);
        prog->uniform("resolution", 2.0f);
        prog->uniform("screen", 1);
        prog->uniform("blending", 1);
        prog->uniform("alphaAmount", 0.8f);
        prog->uniform("drawLowerHalf", 1);
        prog->uniform("drawUpperHalf", 1);
        propPass::drawQuad(*prog, rect);
    };
    // The first entry has a span ahead of its offset but does not apply it, so the whole trail
    // must appear. The entry from 7.29 to 7.3 is a sliver of 0.01 turns, under 4 degrees.
    const struct {
        float offset, start, end;
        bool beginAndEnd;
    } spans[] = {
        {3.0f, 3.5f, 3.6f, false}, {10.25f, 10.0f, 10.25f, true}, {10.9f, 10.3f, 10.45f, true},
        {0.62f, 0.4f, 0.6f, true}, {2.0f, 1.2f, 1.95f, true},     {7.3f, 7.29f, 7.3f, true},
        {4321.7f, 4321.1f, 4321.5f, true},
    };
    // The second square is 117 pixels wide and starts at 3.5 and 7.25, so its edges cut through
    // pixels.
    const Rectf squares[] = {{0, 0, 128, 128}, {3.5f, 7.25f, 120.5f, 124.25f}};
    Canvas big(128, 128);
    for (const Rectf& rect : squares)
        for (const float ringSize : {0.2f, 0.55913f, 1.0f})
            for (const auto& c : spans) {
                SCOPED_TRACE(testing::Message() << "square at " << rect.x1 << ", ring " << ringSize << ", offset "
                                                << c.offset << " from " << c.start << " to " << c.end);
                const auto band = big.render([&] {
                    visualization::drawPoiRing(red, rect, 2, 140, 1000, 0, 2, c.offset, c.start, c.end,
                                               c.beginAndEnd, ringSize, true, true, true);
                });
                const auto whole =
                    big.render([&] { overWholeSquare(rect, c.offset, c.start, c.end, c.beginAndEnd, ringSize); });
                int lit = 0, differing = 0;
                for (int y = 0; y < 128; ++y)
                    for (int x = 0; x < 128; ++x) {
                        const Rgba want = pixelAt(whole, x, y);
                        lit += want.r > 0 ? 1 : 0;
                        // Where the band's triangles meet, the shader's place is interpolated
                        // from other corners: the trail's fade may round the other way.
                        differing += pixelNear(band, x, y, want, 1) ? 0 : 1;
                    }
                // Guards against two black pictures passing as equal. Differences are counted
                // first, so that a failure reports one number per combination and not thousands of
                // pixels.
                EXPECT_GT(lit, 0);
                EXPECT_EQ(differing, 0);
            }
}

// Offset 0.26 is a quarter turn plus 0.01. The pixel at (51, 32) lies at about angle 0, so the
// wand passed it some 0.26 turns ago. The expected red fits a linear fade over half a turn: (1 -
// 0.26 / 0.5) * 255 is about 122.
TEST_F(PropPasses, WandAndStaffTrailBehindTheProp) {
    // Just past a quarter turn the wand points up (the pixel column on the axis lies behind it); its half-rotation trail reaches back to the right.
    auto s = render([&] {
        visualization::drawWandAnimated(red, square, 2, 60, 1000, 0, 2, 0.26f, -10, 10, true, true, 0);
    });
    EXPECT_TRUE(pointNear(s, 0.0f, 0.6f, kRed, 12));
    // A quarter turn back the trail has faded to about half.
    EXPECT_NEAR(pixelAt(s, 51, 32).r, 122, 25);
    EXPECT_EQ(pixelAt(s, 51, 32).g, 0);
    EXPECT_TRUE(pointNear(s, -0.6f, 0.0f, kBlack)); // three quarters back: beyond the trail
    EXPECT_TRUE(pointNear(s, 0.98f, 0.98f, kBlack));

    // The staff reaches to both sides of its centre, so the points above and below it are bright
    // at the same moment.
    s = render([&] {
        visualization::drawStaffAnimated(red, square, 2, 120, 1000, 0, 2, 0.26f, -10, 10, true, true);
    });
    EXPECT_TRUE(pointNear(s, 0.0f, 0.6f, kRed, 12));
    EXPECT_TRUE(pointNear(s, 0.0f, -0.6f, kRed, 12));
    EXPECT_TRUE(pointNear(s, 0.98f, 0.98f, kBlack));
}

// Probes points on each outline and points well off it. For the hoop and the wheel the dark centre
// matters most: a filled disc would light it.
TEST_F(PropPasses, HoopWheelAndBuugengShowTheirShapes) {
    auto s = render([&] {
        visualization::drawHoopAnimated(red, square, 2, 90, 1000, 0, 2, 0.5f, -10, 10, true, true, 0.35f);
    });
    EXPECT_TRUE(pointNear(s, 0.7f, 0.0f, kRed));
    EXPECT_TRUE(pointNear(s, 0.0f, 0.0f, kBlack));

    // Still, the wheel's far half is not drawn.
    s = render([&] {
        visualization::drawCyrWheelAnimated(red, square, 2, 60, 1000, 0, 2, 0.5f, -10, 10, true, false);
    });
    EXPECT_TRUE(pointNear(s, 0.0f, -0.315f, kRed));
    EXPECT_TRUE(pointNear(s, 0.0f, 0.315f, kBlack));
    EXPECT_TRUE(pointNear(s, 0.0f, 0.0f, kBlack));

    s = render([&] {
        visualization::drawBuugengAnimated(red, square, 2, 40, 1000, 0, 2, 0.0f, -10, 10, true, true, 0.2554f, false,
                                           true);
    });
    EXPECT_TRUE(pointNear(s, 0.47f, 0.47f, kRed));
    EXPECT_TRUE(pointNear(s, 0.98f, -0.98f, kBlack));
}

// A repeat is one lit and one dark column of 1 ms each, so 2 ms. At 0.5 ms the lit column shows
// and at 1.5 ms the gap. Blending covers 20 columns from time 0, ten of them lit, which gives 255
// * 10 / 20, about 128.
TEST_F(PropPasses, PoiColumnShowsTheMomentAndItsGap) {
    // One column, red LED at the tip (top), green at the handle; one dark column after it.
    auto pattern = makeTexture(1, 2, {kRed, kGreen});
    auto s = render([&] { visualization::drawPoiColumn(pattern, Rectf(16, 0, 48, 64), 2, false, 1000, 1, 1, 0.5f); });
    EXPECT_TRUE(pixelNear(s, 32, 8, kRed));
    EXPECT_TRUE(pixelNear(s, 32, 56, kGreen));
    EXPECT_TRUE(pixelNear(s, 4, 32, kBlack)); // beside the column
    // 1.5 ms in: the moment falls in the gap.
    s = render([&] { visualization::drawPoiColumn(pattern, Rectf(16, 0, 48, 64), 2, false, 1000, 1, 1, 1.5f); });
    EXPECT_TRUE(pixelNear(s, 32, 8, kBlack));
    EXPECT_TRUE(pixelNear(s, 32, 56, kBlack));
    // Blending 20 columns of 1 ms: half lit, half gap.
    s = render([&] { visualization::drawPoiColumn(pattern, Rectf(16, 0, 48, 64), 2, true, 1000, 1, 1, 0.0f); });
    EXPECT_TRUE(pixelNear(s, 32, 8, {128, 0, 0, 255}, 4));
}

TEST_F(PropPasses, StaticHoopBuugengAndClub) {
    auto s = render([&] { visualization::drawHoopCircle(red, square, 2, false, 1000, 0, 2, 0, 0.1f); });
    EXPECT_TRUE(pointNear(s, 0.9f, 0.0f, kRed));
    EXPECT_TRUE(pointNear(s, 0.0f, 0.0f, kBlack));

    s = render([&] { visualization::drawBuugengStatic(red, square, 2, false, 1000, 0, 2, 0, false); });
    EXPECT_TRUE(pointNear(s, 0.47f, 0.47f, kRed));
    EXPECT_TRUE(pointNear(s, 0.0f, 0.47f, kBlack));
    EXPECT_FALSE(pointNear(s, -0.47f, -0.47f, kRed)); // the second blade stays unlit

    // The club's LEDs lie towards its top; flipped, towards the bottom of the same rectangle.
    const Rectf club(22, 0, 42, 64);
    s = render([&] { visualization::drawClubStatic(red, club, 2, false, 1000, 0, 2, 0, false); });
    EXPECT_TRUE(pixelNear(s, 32, 16, kRed));
    // The wide tolerance of 60 makes the negative check stricter: even a darkish red near the
    // other end would fail it.
    EXPECT_FALSE(pixelNear(s, 32, 58, kRed, 60));
    EXPECT_TRUE(pixelNear(s, 8, 32, kBlack));
    s = render([&] { visualization::drawClubStatic(red, club, 2, false, 1000, 0, 2, 0, true); });
    // The rows mirror those of the upright club in a height of 64: 16 becomes 63 - 16 = 47, and 58
    // becomes 5.
    EXPECT_TRUE(pixelNear(s, 32, 47, kRed));
    EXPECT_FALSE(pixelNear(s, 32, 5, kRed, 60));
}

// State is compared inside the callback, because the canvas may change it around the drawing. The
// first part covers passes that draw, the second passes that give up early for want of a width or
// column time.
TEST_F(PropPasses, StateIsRestoredAfterEveryPassAndSkippedPasses) {
    render([&] {
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
        const GlState before = GlState::read();
        visualization::drawPoiRing(red, square, 2, 140, 1000, 0, 2, 0.5f, -1, 1, true, 0.5f, true, true, true);
        visualization::drawHoopCircle(red, square, 2, true, 1000, 0, 2, 0, 0.1f);
        visualization::drawClubStatic(red, square, 2, true, 1000, 0, 2, 0, true);
        EXPECT_TRUE(GlState::read() == before);
        // The pattern has to come back with its repeating wrap mode, although the passes sample it
        // clamped.
        EXPECT_EQ(wrapOf(red, GL_TEXTURE_WRAP_S), GL_REPEAT);
        EXPECT_EQ(wrapOf(red, GL_TEXTURE_WRAP_T), GL_REPEAT);
        glDisable(GL_BLEND);
    });

    // A pattern of no width or no column time draws nothing and leaves the texture alone.
    auto clamped = makeTexture(1, 1, {kRed});
    // Two different modes, neither of them GL_REPEAT, so a pass that resets the wrap to a fixed
    // value or swaps the directions is noticed.
    clamped->setWrap(GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT);
    auto s = render([&] {
        const GlState before = GlState::read();
        // The first and third calls have a column time of 0, the second and fourth a pattern width
        // of 0.
        visualization::drawPoiRing(clamped, square, 2, 140, 0, 0, 2, 0.5f, -1, 1, true, 0.5f, true, true, true);
        visualization::drawWandAnimated(clamped, square, 2, 60, 1000, 0, 0, 0.5f, -1, 1, true, true, 0);
        visualization::drawPoiColumn(clamped, square, 2, true, 0, 0, 1, 0);
        visualization::drawHoopCircle(clamped, square, 2, true, 1000, 0, 0, 0, 0.1f);
        EXPECT_TRUE(GlState::read() == before);
    });
    EXPECT_EQ(wrapOf(clamped, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(wrapOf(clamped, GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);
    for (int x : {2, 32, 50})
        EXPECT_TRUE(pixelNear(s, x, 32, kBlack));
}
