/*
 * Tests the repeating pixel columns on three levels: the values computed for a quad, the shader
 * text with its placeholders filled in, and the pixels that come out of a canvas. The first two
 * call static functions and compare numbers or strings; the others draw small textures whose
 * texels serve as the columns and check chosen pixels. The expected colours follow from the number
 * of repetitions, columns and spacing columns across the rectangle.
 */
#include <vector>

#include "DrawGlTest.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "draw/ShaderSources.h"
#include "platform/GlScoped.h"
#include "platform/GlslProg.h"

using namespace gm;
using lwtest::Canvas;
using lwtest::pixelNear;
using lwtest::Rgba;
using lwtest::black;
using lwtest::blue;
using lwtest::green;
using lwtest::red;
using lwtest::white;

namespace {


class DrawRealtimeColumns : public lwtest::DrawGlTest {};

// Each search resumes one character after the last match, so overlapping matches count too.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(RealtimeValues, FollowThePatternGeometry) {
    RealtimeQuad q;
    q.columns = 8.0f;
    q.spacing = 2.0f;
    q.repeats = 5.0f;
    // One repetition is 8 + 2 = 10 columns. Spacing is 2 / 10 = 0.2 of it, a column is 1 / 8 =
    // 0.125 of the texture, 5 repetitions put 50 columns on 100 points (0.5), and 40 texture rows
    // on 20 points give 2.
    RealtimeVertexValues v = GlDrawBackend::realtimeValues(Rectf(0, 0, 100, 20), 40, q);
    EXPECT_FLOAT_EQ(v.spacingFraction, 0.2f);
    EXPECT_FLOAT_EQ(v.pixWidth, 0.125f);
    EXPECT_FLOAT_EQ(v.texturePxPerScreenWidth, 0.5f);
    EXPECT_FLOAT_EQ(v.texturePxPerScreenHeight, 2.0f);

    q.repeats = 150.0f; // more than one repetition per point: pairs of columns
    v = GlDrawBackend::realtimeValues(Rectf(0, 0, 100, 20), 40, q);
    EXPECT_FLOAT_EQ(v.pixWidth, 0.25f);
    // 150 repetitions of 10 columns on 100 points would be 15; the expected 10 amounts to one
    // repetition per point.
    EXPECT_FLOAT_EQ(v.texturePxPerScreenWidth, 10.0f);

    // Degenerate patterns and rectangles stay finite.
    q.columns = 0.0f;
    q.spacing = 0.0f;
    // Columns plus spacing, the width and the height are all zero here, so each could end up as a
    // divisor.
    v = GlDrawBackend::realtimeValues(Rectf(5, 5, 5, 5), 40, q);
    EXPECT_EQ(v.spacingFraction, 0.0f);
    EXPECT_EQ(v.pixWidth, 1.0f);
    EXPECT_EQ(v.texturePxPerScreenWidth, 0.0f);
    EXPECT_EQ(v.texturePxPerScreenHeight, 0.0f);
}

TEST(ShaderSourcesTest, PlaceholdersBecomeOneCasePerSlot) {
    const std::string fragment = ShaderSources::drawFragment(16);
    EXPECT_NE(fragment.find("uniform sampler2D textures[16];"), std::string::npos);
    EXPECT_NE(fragment.find("case 15: oColor = fs_in.color * texture(textures[15], fs_in.uv); break;\n"),
              std::string::npos);
    // Slots count from 0, so 16 of them end at case 15.
    EXPECT_EQ(fragment.find("case 16:"), std::string::npos);
    EXPECT_EQ(fragment.find('{' + std::string("SAMPLING")), std::string::npos);

    const std::string realtime = ShaderSources::realtimeFragment(platform::GlslProg::loadAssetText("drawRealtime.frag"), 8);
    // The asset samples in five places, and each must get its own full list of cases.
    EXPECT_EQ(count(realtime, "case 7: color = texture(textures[7], vec2(x,y) ); break;\n"), 5u);
    EXPECT_EQ(count(realtime, "case 8:"), 0u);
    EXPECT_EQ(count(realtime, "{SAMPLING"), 0u);
    EXPECT_EQ(count(realtime, "{MAX_TEXTURES}"), 0u);

    EXPECT_EQ(ShaderSources::replaceFirst("a{X}b{X}", "{X}", "1"), "a1b{X}");
    EXPECT_EQ(ShaderSources::replaceFirst("ab", "{X}", "1"), "ab");
}

TEST_F(DrawRealtimeColumns, ColumnsRepeatWithDarkSpacing) {
    const auto tex = lwtest::makeTexture(4, 1, {red, green, blue, white}, true);
    Canvas canvas(24, 4);
    // Period of 4 + 2 columns, twice across 24 pixels: two pixels per column.
    const Rgba period[12] = {red, red, green, green, blue, blue, white, white, black, black, black, black};
    auto s = canvas.render([&] { DrawRealtime::texture(tex, Rectf(0, 0, 24, 4), false, 2, 4, 2, 1, 0, 0, 0, 0); });
    for (int x = 0; x < 24; ++x)
        EXPECT_TRUE(pixelNear(s, x, 2, period[x % 12])) << "column pixel " << x;

    // Half a period of phase offset moves the pattern by six pixels.
    s = canvas.render([&] { DrawRealtime::texture(tex, Rectf(0, 0, 24, 4), false, 2, 4, 2, 1, 0, 0, 0, 0.5f); });
    for (int x = 0; x < 24; ++x)
        EXPECT_TRUE(pixelNear(s, x, 1, period[(x + 6) % 12])) << "shifted pixel " << x;
}

TEST_F(DrawRealtimeColumns, TemporalResolutionPutsColumnsOnTheDeviceGrid) {
    const auto tex = lwtest::makeTexture(4, 1, {red, green, blue, white}, true);
    Canvas canvas(40, 2);
    // Two steps per repetition: the first half shows column 1, the second column 3.
    const auto s =
        canvas.render([&] { DrawRealtime::textureTimed(tex, Rectf(0, 0, 40, 2), false, 1, 4, 0, 1, 2, 0, 0); });
    // Unquantised, each of the four columns would be 10 pixels wide, with red at pixel 2 and blue
    // at pixel 22. Green and white there show that the columns snap to the two steps.
    EXPECT_TRUE(pixelNear(s, 2, 0, green));
    EXPECT_TRUE(pixelNear(s, 17, 0, green));
    EXPECT_TRUE(pixelNear(s, 22, 0, white));
    EXPECT_TRUE(pixelNear(s, 38, 0, white));
}

TEST_F(DrawRealtimeColumns, FadeAlphaAndGrayscale) {
    const auto tex = lwtest::makeTexture(1, 1, {white});
    const auto redTex = lwtest::makeTexture(1, 1, {red});
    Canvas canvas(100, 4);
    auto drawBlended = [&](auto draw) {
        return canvas.render([&] {
            // The columns use the blending in effect; the application's is alpha blending.
            platform::ScopedBlend blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
            draw();
            // Flushed here because the pop in render comes after the blend scope has ended.
            DrawRealtime::flush();
        });
    };
    auto s = drawBlended([&] { DrawRealtime::textureTimed(tex, Rectf(0, 0, 100, 4), false, 1, 1, 0, 1, 0, 1, 0); });
    // With a fade of 1 the alpha falls from left to right: the centre of pixel 9 lies at 0.095, so
    // 255 * 0.905 is about 230. A fade of -1 runs the other way.
    EXPECT_TRUE(pixelNear(s, 9, 1, {230, 230, 230, 255}, 3));
    EXPECT_TRUE(pixelNear(s, 89, 1, {26, 26, 26, 255}, 3));
    s = drawBlended([&] { DrawRealtime::textureTimed(tex, Rectf(0, 0, 100, 4), false, 1, 1, 0, 1, 0, -1, 0); });
    EXPECT_TRUE(pixelNear(s, 9, 1, {24, 24, 24, 255}, 3));
    EXPECT_TRUE(pixelNear(s, 89, 1, {228, 228, 228, 255}, 3));
    s = drawBlended([&] {
        DrawRealtime::textureGrayscale(redTex, Rectf(0, 0, 50, 4), 1, 1, 0, 1.0f, 1.0f);
        DrawRealtime::textureTimed(redTex, Rectf(50, 0, 100, 4), false, 1, 1, 0, 0.5f, 0, 0, 0);
    });
    // Red weighs about 0.3 in the gray value, so 255 becomes 77; the half-transparent red beside
    // it gives 128 over black.
    EXPECT_TRUE(pixelNear(s, 25, 1, {77, 77, 77, 255}));
    EXPECT_TRUE(pixelNear(s, 75, 1, {128, 0, 0, 255}));
}

TEST_F(DrawRealtimeColumns, SmoothingAveragesDenseColumns) {
    const auto tex = lwtest::makeTexture(2, 1, {white, black}, true);
    Canvas canvas(10, 2);
    // 100 repetitions of a white and a black column over 10 pixels.
    const auto smooth =
        canvas.render([&] { DrawRealtime::textureTimed(tex, Rectf(0, 0, 10, 2), true, 100, 2, 0, 1, 0, 0, 0); });
    for (int x = 0; x < 10; ++x) {
        // Each pixel spans 10 repetitions, that is 20 columns, half of them white. A single
        // nearest sample would give 0 or 255, both outside these bounds, while an average lies
        // near 127.
        const int r = lwtest::pixelAt(smooth, x, 0).r;
        EXPECT_GT(r, 60) << "pixel " << x;
        EXPECT_LT(r, 195) << "pixel " << x;
    }
}
