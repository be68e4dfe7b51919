/*
 * Tests the renderer behind Draw and DrawRealtime, first by the pixels it leaves in a canvas and
 * then by its statistics. Draw calls only queue quads; a flush sends them on when a batch or its
 * texture table is full, when the frame changes, or on request. The counting tests therefore
 * depend on the exact order of draws, pushes and pops, and some reset the statistics just before
 * the part they count. The last tests draw whole scenes repeatedly to check that vertices kept
 * from earlier frames are reused only while they still match.
 */
#include <functional>
#include <vector>

#include "DrawGlTest.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "platform/GlScoped.h"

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


class DrawRenderer : public lwtest::DrawGlTest {};

} // namespace

TEST_F(DrawRenderer, RectCoversExactlyItsPixels) {
    Canvas canvas(16, 16);
    // Left and top edges are inside, right and bottom edges outside: columns 2 to 9 and rows 3 to
    // 11 are filled. The checks sit on both sides of each edge.
    const auto s = canvas.render([] { Draw::rect(Rectf(2, 3, 10, 12), ColorA(1, 0, 0, 1)); });
    EXPECT_TRUE(pixelNear(s, 2, 3, red));
    EXPECT_TRUE(pixelNear(s, 9, 11, red));
    EXPECT_TRUE(pixelNear(s, 1, 3, black));
    EXPECT_TRUE(pixelNear(s, 10, 5, black));
    EXPECT_TRUE(pixelNear(s, 5, 12, black));
    EXPECT_TRUE(pixelNear(s, 5, 2, black));
}

TEST_F(DrawRenderer, GradientAndFadedRectsRunLeftToRight) {
    Canvas canvas(100, 2);
    auto s = canvas.render([] { Draw::gradientRect(Rectf(0, 0, 100, 2), ColorA(1, 0, 0, 1), ColorA(0, 0, 1, 1)); });
    // Colours are taken at pixel centres: pixel 24 lies at 0.245, so red is 255 * 0.755 = 193 and
    // blue is 255 * 0.245 = 62.
    EXPECT_TRUE(pixelNear(s, 24, 0, {193, 0, 62, 255}, 3));
    EXPECT_TRUE(pixelNear(s, 74, 1, {65, 0, 190, 255}, 3));

    // Over black, alpha shows as brightness; fadeLeft is transparent at the left edge.
    s = canvas.render([] { Draw::fadedRect(Color(1, 1, 1), Rectf(0, 0, 100, 2), true, 1.0f, 0.0f); });
    EXPECT_TRUE(pixelNear(s, 0, 0, {1, 1, 1, 255}, 3));
    EXPECT_TRUE(pixelNear(s, 24, 0, {62, 62, 62, 255}, 3));
    EXPECT_TRUE(pixelNear(s, 99, 0, {253, 253, 253, 255}, 3));
    s = canvas.render([] { Draw::fadedRect(Color(1, 1, 1), Rectf(0, 0, 100, 2), false, 0.5f, 0.0f); });
    // Half alpha at the opaque left edge: 255 * 0.5 * 0.995 is about 127.
    EXPECT_TRUE(pixelNear(s, 0, 0, {127, 127, 127, 255}, 3));
    EXPECT_TRUE(pixelNear(s, 99, 0, {1, 1, 1, 255}, 3));
}

TEST_F(DrawRenderer, GrayscaleDesaturatesAndLeavesAlpha) {
    Canvas canvas(4, 1);
    const auto s = canvas.render([] {
        Draw::quad(Rectf(0, 0, 1, 1), ColorA(1, 0, 0, 1), ColorA(1, 0, 0, 1), nullptr, Draw::fullTextureRect, 1.0f);
        Draw::quad(Rectf(1, 0, 2, 1), ColorA(1, 0, 0, 1), ColorA(1, 0, 0, 1), nullptr, Draw::fullTextureRect, 0.5f);
        Draw::fadedRect(Color(1, 0, 0), Rectf(2, 0, 3, 1), false, 1.0f, 0.0f);
    });
    EXPECT_TRUE(pixelNear(s, 0, 0, {77, 77, 77, 255}));
    // Half way between red and its gray value 77: (255 + 77) / 2 = 166 for red and 77 / 2, about
    // 38, for the other two.
    EXPECT_TRUE(pixelNear(s, 1, 0, {166, 38, 38, 255}));
}

TEST_F(DrawRenderer, BlendingKeepsTheTargetAlpha) {
    Canvas canvas(2, 2);
    platform::Surface8u s;
    {
        platform::ScopedFramebuffer bound(canvas.fbo());
        platform::ScopedViewport viewport(0, 0, 2, 2);
        // The target starts with alpha 0, unlike a canvas render, which reads back as 255, so that
        // a quad writing its own alpha would be noticed.
        platform::glClearColorDepth(glm::vec4(0, 0, 0, 0));
        DrawStack::push({2, 2}, {0, 0});
        Draw::rect(Rectf(0, 0, 2, 2), ColorA(1, 0, 0, 0.5f));
        // The pop flushes the rectangle while the frame buffer is still bound.
        DrawStack::pop();
    }
    s = canvas.fbo()->readPixels8u();
    // Colour is blended by the quad's alpha, 255 * 0.5 = 128, while the target's alpha stays at 0.
    EXPECT_TRUE(pixelNear(s, 1, 1, {128, 0, 0, 0}));
}

TEST_F(DrawRenderer, TexturesShowUprightAndTinted) {
    const auto tex = lwtest::makeTexture(2, 2, {red, green, blue, white});
    Canvas canvas(8, 8);
    auto s = canvas.render([&] { Draw::texture(tex, Rectf(0, 0, 8, 8)); });
    // Each texel covers 4 x 4 pixels, so these four points fall into one texel each, and a flipped
    // or mirrored picture would swap them.
    EXPECT_TRUE(pixelNear(s, 1, 1, red));
    EXPECT_TRUE(pixelNear(s, 6, 1, green));
    EXPECT_TRUE(pixelNear(s, 1, 6, blue));
    EXPECT_TRUE(pixelNear(s, 6, 6, white));

    s = canvas.render([&] { Draw::textureTinted(tex, Rectf(0, 0, 8, 8), ColorA(0, 1, 1, 1)); });
    // The tint multiplies each channel: white becomes cyan, and red, which has no green or blue,
    // becomes black.
    EXPECT_TRUE(pixelNear(s, 6, 6, {0, 255, 255, 255}));
    EXPECT_TRUE(pixelNear(s, 1, 1, black));
}

TEST_F(DrawRenderer, FrameBufferTexturesShowUpright) {
    Canvas first(8, 8), second(8, 8);
    // Only the top half is red. OpenGL keeps frame buffer rows from the bottom up, so a missing
    // flip would show red in the lower half of the second canvas.
    first.render([] { Draw::rect(Rectf(0, 0, 8, 4), ColorA(1, 0, 0, 1)); });
    const auto s = second.render([&] { Draw::texture(first.fbo()->getColorTexture(), Rectf(0, 0, 8, 8)); });
    EXPECT_TRUE(pixelNear(s, 3, 1, red));
    EXPECT_TRUE(pixelNear(s, 3, 6, black));
}

TEST_F(DrawRenderer, TextureAreasPickTexelsFromTheTopAndRepeat) {
    const auto stripes = lwtest::makeTexture(4, 1, {red, green, blue, white}, true);
    Canvas canvas(80, 4);
    // Eight texels over 80 pixels: the four stripes twice, 10 pixels each.
    auto s = canvas.render([&] { Draw::textureArea(stripes, Rectf(0, 0, 80, 4), Area(0, 0, 8, 1)); });
    const Rgba expected[8] = {red, green, blue, white, red, green, blue, white};
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(pixelNear(s, i * 10 + 5, 2, expected[i])) << "stripe " << i;

    const auto column = lwtest::makeTexture(1, 2, {red, blue});
    s = canvas.render([&] {
        // Areas count texel rows from the top: row 0 is the red texel and row 1 the blue one,
        // which is drawn at half alpha and so gives 128 over black.
        Draw::textureArea(column, Rectf(0, 0, 40, 4), Area(0, 0, 1, 1));
        Draw::textureAreaAlpha(column, Rectf(40, 0, 80, 4), Area(0, 1, 1, 2), 0.5f);
    });
    EXPECT_TRUE(pixelNear(s, 20, 2, red));
    EXPECT_TRUE(pixelNear(s, 60, 2, {0, 0, 128, 255}));
}

TEST_F(DrawRenderer, LinesCirclesAndOutlinesCoverTheirPixels) {
    Canvas canvas(40, 40);
    const auto s = canvas.render([] {
        // The line's width is centred on its coordinate: 2 pixels around y = 10 are rows 9 and 10.
        Draw::lineXY(0, 10, 40, 10, ColorA(1, 1, 1, 1), 2.0f);
        Draw::circle({20, 28}, ColorA(0, 1, 0, 1), 8.0f);
        Draw::strokedRectInner(Rectf(30, 30, 40, 40), ColorA(1, 0, 0, 1), 2.0f);
    });
    EXPECT_TRUE(pixelNear(s, 5, 9, white));
    EXPECT_TRUE(pixelNear(s, 5, 10, white));
    EXPECT_TRUE(pixelNear(s, 5, 8, black));
    EXPECT_TRUE(pixelNear(s, 5, 11, black));
    EXPECT_TRUE(pixelNear(s, 20, 28, green, 3));
    // The centre of this pixel is 6.5 from the circle's centre on both axes, about 9.2 away and so
    // beyond the radius of 8, though within the square of half-width 8.
    EXPECT_TRUE(pixelNear(s, 13, 21, black, 3)); // corner of the circle's square
    // The inner stroke lies wholly inside the rectangle, in columns 30 and 31 on this side.
    EXPECT_TRUE(pixelNear(s, 30, 35, red));
    EXPECT_TRUE(pixelNear(s, 31, 35, red));
    EXPECT_TRUE(pixelNear(s, 32, 35, black));
}

TEST_F(DrawRenderer, QuadsAreDrawnWithTheFrameTheyWereQueuedIn) {
    Canvas canvas(20, 20);
    const auto s = canvas.render([] {
        Draw::rect(Rectf(0, 0, 10, 10), ColorA(1, 0, 0, 1));    // 20 x 20 frame: 10 pixels
        DrawStack::push({40, 40}, {0, 0});                       // flushes the red one first
        Draw::rect(Rectf(0, 0, 10, 10), ColorA(0, 1, 0, 1));    // 40 x 40 frame: 5 pixels
        DrawStack::push({10, 10}, {-10, -10}); // (-10, -10) at the corner, two pixels a point
        Draw::rect(Rectf(-10, -5, -5, 0), ColorA(0, 0, 1, 1));  // lower-left quarter
        // This pop flushes the blue quad while its own frame is still in effect; drawn later, it
        // would be placed by the frame below.
        DrawStack::pop();
        DrawStack::pop();
    });
    // The green quad covers only the top-left 5 x 5 pixels of the red one, so red still shows at
    // (7, 7).
    EXPECT_TRUE(pixelNear(s, 2, 2, green));
    EXPECT_TRUE(pixelNear(s, 7, 7, red));
    EXPECT_TRUE(pixelNear(s, 12, 12, black));
    EXPECT_TRUE(pixelNear(s, 2, 17, blue));
    EXPECT_TRUE(pixelNear(s, 12, 17, black));
}

TEST_F(DrawRenderer, ClearKeepsQueuedQuads) {
    Canvas canvas(4, 4);
    const auto s = canvas.render([] {
        Draw::rect(Rectf(0, 0, 2, 2), ColorA(1, 0, 0, 1));
        // The clear acts at once, while the red quad waits in the queue until the pop and so lands
        // on top of the blue.
        Draw::clear(Color(0, 0, 1));
    });
    EXPECT_TRUE(pixelNear(s, 1, 1, red));
    EXPECT_TRUE(pixelNear(s, 3, 3, blue));
}

TEST_F(DrawRenderer, RealtimeColumnsLieUnderDrawQuadsOfTheSameFlush) {
    const auto tex = lwtest::makeTexture(1, 1, {green});
    Canvas canvas(4, 4);
    const auto s = canvas.render([&] {
        Draw::rect(Rectf(0, 0, 2, 4), ColorA(1, 0, 0, 1));
        // Queued after the red rectangle and covering the whole canvas, yet drawn below it,
        // because a flush draws the columns before Draw's quads.
        DrawRealtime::texture(tex, Rectf(0, 0, 4, 4), false, 1, 1, 0, 1, 0, 0, 0, 0);
    });
    EXPECT_TRUE(pixelNear(s, 1, 1, red));
    EXPECT_TRUE(pixelNear(s, 3, 1, green));
}

// Flush counts ----------------------------------------------------------------------------------

TEST_F(DrawRenderer, TheTenThousandAndFirstQuadFlushesTheBatch) {
    DrawStack::push({100, 100}, {0, 0});
    Draw::resetStats();
    for (int i = 0; i < 10000; ++i)
        Draw::rect(Rectf(0, 0, 1, 1), ColorA(1.0f));
    // A batch holds 10000 quads, and filling it does not flush; only the next quad does.
    EXPECT_EQ(Draw::getStats().flushes, 0u);
    EXPECT_EQ(backend().getQueuedQuads(), 10000u);
    Draw::rect(Rectf(0, 0, 1, 1), ColorA(1.0f));
    EXPECT_EQ(Draw::getStats().flushes, 1u);
    // The flush comes before the new quad is queued, so that quad is the first of the next batch.
    EXPECT_EQ(backend().getQueuedQuads(), 1u);
    // Lines count against the same limit.
    for (int i = 0; i < 9999; ++i)
        Draw::line({0, 0}, {1, 1}, ColorA(1.0f), 1.0f);
    // The one quad left over plus 9999 lines make exactly 10000, which still fits.
    EXPECT_EQ(Draw::getStats().flushes, 1u);
    Draw::line({0, 0}, {1, 1}, ColorA(1.0f), 1.0f);
    EXPECT_EQ(Draw::getStats().flushes, 2u);
    DrawStack::pop();
    EXPECT_EQ(Draw::getStats().flushes, 3u);
    // 10000 + 1 + 9999 + 1 quads, counted over all three flushes.
    EXPECT_EQ(Draw::getStats().quads, 20001u);
}

TEST_F(DrawRenderer, ANewTextureBeyondTheTableFlushesAndTakesSlotOne) {
    const int limit = backend().getTextureUnits();
    ASSERT_GE(limit, 16);
    std::vector<platform::Texture2dRef> textures;
    // One texture more than the table holds, so that the last one cannot fit.
    for (int i = 0; i <= limit; ++i)
        textures.push_back(lwtest::makeTexture(1, 1, {{i, 0, 0, 255}}));
    DrawStack::push({100, 100}, {0, 0});
    Draw::resetStats();
    for (int i = 0; i < limit; ++i)
        Draw::texture(textures[size_t(i)], Rectf(0, 0, 1, 1));
    Draw::texture(textures[0], Rectf(0, 0, 1, 1)); // reuse never flushes
    EXPECT_EQ(Draw::getStats().flushes, 0u);
    EXPECT_EQ(backend().getTextureCount(), uint32_t(limit));
    Draw::texture(textures[size_t(limit)], Rectf(0, 0, 1, 1));
    EXPECT_EQ(Draw::getStats().flushes, 1u);
    // The flush empties the table as well as the queue, leaving only the texture that did not fit.
    EXPECT_EQ(backend().getTextureCount(), 1u);
    EXPECT_EQ(backend().getQueuedQuads(), 1u);
    DrawStack::pop();
    // Reusing the first texture adds nothing: the first flush counts limit textures and the second
    // counts one.
    EXPECT_EQ(Draw::getStats().textures, uint32_t(limit) + 1u);
}

TEST_F(DrawRenderer, ThirtyThreeTexturesTakeTwoFlushesWithAThirtyTwoUnitDriver) {
    if (backend().getTextureUnits() < 32)
        GTEST_SKIP() << "the driver offers " << backend().getTextureUnits() << " texture units";
    std::vector<platform::Texture2dRef> textures;
    for (int i = 0; i < 33; ++i)
        textures.push_back(lwtest::makeTexture(1, 1, {{i, 0, 0, 255}}));
    Canvas canvas(33, 1);
    Draw::resetStats();
    const auto s = canvas.render([&] {
        for (int i = 0; i < 33; ++i)
            Draw::texture(textures[size_t(i)], Rectf(float(i), 0, float(i + 1), 1));
    });
    // The 33rd texture causes one flush and the pop the other. This holds only if the table takes
    // exactly 32 textures, even where the driver offers more.
    EXPECT_EQ(Draw::getStats().flushes, 2u);
    // Each quad sampled its own texture, the last one from slot 0 of the second batch.
    for (int i = 0; i < 33; ++i)
        EXPECT_TRUE(pixelNear(s, i, 0, {i, 0, 0, 255}, 0)) << "quad " << i;
}

TEST_F(DrawRenderer, ASixteenUnitTableFlushesAtTheSeventeenthTexture) {
    GlDrawBackend narrow(16);
    Draw::setBackend(&narrow);
    // A new backend needs both initialisations, for quads and for columns, and the two clean-up
    // calls at the end match them.
    Draw::init();
    DrawRealtime::init();
    EXPECT_EQ(narrow.getTextureUnits(), 16);
    std::vector<platform::Texture2dRef> textures;
    for (int i = 0; i < 17; ++i)
        textures.push_back(lwtest::makeTexture(1, 1, {{0, i * 10, 0, 255}}));
    Canvas canvas(17, 1);
    const auto s = canvas.render([&] {
        for (int i = 0; i < 17; ++i)
            Draw::texture(textures[size_t(i)], Rectf(float(i), 0, float(i + 1), 1));
        // Checked inside the drawing function, before the pop adds the second flush.
        EXPECT_EQ(Draw::getStats().flushes, 1u);
    });
    EXPECT_EQ(Draw::getStats().flushes, 2u);
    // Textures 15 and 16 are the last of the first batch and the first of the second, on either
    // side of the flush.
    EXPECT_TRUE(pixelNear(s, 15, 0, {0, 150, 0, 255}, 0));
    EXPECT_TRUE(pixelNear(s, 16, 0, {0, 160, 0, 255}, 0));
    narrow.cleanup();
    narrow.cleanupRealtime();
}

// Each of the two flush calls does nothing while its own batch is empty, but otherwise draws and
// empties both batches. The steps go through both directions in turn.
TEST_F(DrawRenderer, EachFlushEmptiesBothBatchesButOnlyFromItsOwnQueue) {
    const auto tex = lwtest::makeTexture(1, 1, {green});
    DrawStack::push({10, 10}, {0, 0});
    DrawRealtime::texture(tex, Rectf(0, 0, 1, 1), false, 1, 1, 0, 1, 0, 0, 0, 0);
    Draw::flush(); // Draw's batch is empty: the columns stay queued
    EXPECT_EQ(backend().getQueuedRealtimeQuads(), 1u);
    EXPECT_EQ(DrawRealtime::getStats().flushes, 0u);

    Draw::rect(Rectf(0, 0, 1, 1), ColorA(1.0f));
    Draw::flush(); // now both
    EXPECT_EQ(backend().getQueuedRealtimeQuads(), 0u);
    EXPECT_EQ(backend().getQueuedQuads(), 0u);
    EXPECT_EQ(DrawRealtime::getStats().flushes, 1u);
    EXPECT_EQ(Draw::getStats().flushes, 1u);

    Draw::rect(Rectf(0, 0, 1, 1), ColorA(1.0f));
    DrawRealtime::flush(); // nothing of its own: Draw's quad stays
    EXPECT_EQ(backend().getQueuedQuads(), 1u);
    DrawRealtime::texture(tex, Rectf(0, 0, 1, 1), false, 1, 1, 0, 1, 0, 0, 0, 0);
    DrawRealtime::flush();
    EXPECT_EQ(backend().getQueuedQuads(), 0u);
    // Draw's count rises although the flush was asked for through DrawRealtime, since it drew a
    // batch of Draw's quads.
    EXPECT_EQ(Draw::getStats().flushes, 2u);
    DrawStack::pop();
}

TEST_F(DrawRenderer, RealtimeBatchFlushesWhenFullOrOutOfSlots) {
    const auto tex = lwtest::makeTexture(1, 1, {green});
    DrawStack::push({10, 10}, {0, 0});
    // The columns have the same limit of 10000: the last quad flushes the others and stays queued
    // alone.
    for (int i = 0; i < 10001; ++i)
        DrawRealtime::texture(tex, Rectf(0, 0, 1, 1), false, 1, 1, 0, 1, 0, 0, 0, 0);
    EXPECT_EQ(DrawRealtime::getStats().flushes, 1u);
    EXPECT_EQ(backend().getQueuedRealtimeQuads(), 1u);
    // Starts the second part with an empty batch, so that only the texture table can cause the
    // next flush.
    DrawRealtime::flush();

    const int limit = backend().getRealtimeTextureUnits();
    std::vector<platform::Texture2dRef> textures;
    for (int i = 0; i <= limit; ++i)
        textures.push_back(lwtest::makeTexture(1, 1, {green}));
    // The two flushes so far must not count in the slot check.
    DrawRealtime::resetStats();
    for (const auto& t : textures)
        DrawRealtime::texture(t, Rectf(0, 0, 1, 1), false, 1, 1, 0, 1, 0, 0, 0, 0);
    EXPECT_EQ(DrawRealtime::getStats().flushes, 1u);
    DrawStack::pop();
}

TEST_F(DrawRenderer, FramePushesFlushOnlyOnChange) {
    DrawStack::push({100, 100}, {0, 0});
    Draw::rect(Rectf(0, 0, 1, 1), ColorA(1.0f));
    DrawStack::push({100, 100}, {0, 0});
    // Pushing an equal size and origin leaves the projection as it was, so the first quad can stay
    // queued and share a batch with the next.
    EXPECT_EQ(Draw::getStats().flushes, 0u);
    Draw::rect(Rectf(0, 0, 1, 1), ColorA(1.0f));
    // Only the origin differs, which is enough to flush both queued quads.
    DrawStack::push({100, 100}, {1, 0});
    EXPECT_EQ(Draw::getStats().flushes, 1u);
    DrawStack::pop();
    DrawStack::pop();
    DrawStack::pop();
    EXPECT_EQ(Draw::getStats().flushes, 1u); // nothing queued since
}

// Runs within a batch ------------------------------------------------------------------------

// Large pictures, each followed by a small label from one shared texture and an untextured mark:
// the batch is drawn in several runs, each with its own few units, and every quad must still
// sample its own texture.
TEST_F(DrawRenderer, EveryQuadSamplesItsOwnTextureWhenABatchIsDrawnInRuns) {
    constexpr int pictures = 10, size = 64;
    std::vector<platform::Texture2dRef> textures;
    // The index is coded into all three channels and stays within a byte: the last picture, 9, is
    // (200, 75, 90).
    for (int i = 0; i < pictures; ++i)
        textures.push_back(lwtest::makeTexture(1, 1, {{20 + i * 20, 255 - i * 20, i * 10, 255}}));
    const auto label = lwtest::makeTexture(1, 1, {{250, 250, 40, 255}});
    struct Case {
        const char* what;
        bool realtime;
    };
    // The two kinds of quads keep separate batches and statistics, so the same scene is checked
    // once for each.
    for (const Case c : {Case{"quads", false}, Case{"pixel columns", true}}) {
        SCOPED_TRACE(c.what);
        // Eight more rows below the pictures hold the marks and labels.
        Canvas canvas(pictures * size, size + 8);
        Draw::resetStats();
        DrawRealtime::resetStats();
        const auto s = canvas.render([&] {
            for (int i = 0; i < pictures; ++i) {
                const float x = float(i * size);
                const Rectf picture(x, 0, x + size, size), mark(x, size, x + 4, size + 4);
                const Rectf labelRect(x + 8, size, x + 12, size + 4);
                if (c.realtime) {
                    DrawRealtime::texture(textures[size_t(i)], picture, false, 1, 1, 0, 1, 0, 0, 0, 0);
                    DrawRealtime::texture(label, labelRect, false, 1, 1, 0, 1, 0, 0, 0, 0);
                } else {
                    Draw::texture(textures[size_t(i)], picture);
                    Draw::texture(label, labelRect);
                    Draw::rect(mark, ColorA(0, 0, 1, 1));
                }
            }
        });
        const DrawStats stats = c.realtime ? DrawRealtime::getStats() : Draw::getStats();
        // The pictures and the label need 11 textures, which fit one table, so the single flush is
        // the pop's and the runs are divisions within that batch.
        EXPECT_EQ(stats.flushes, 1u);
        EXPECT_GT(stats.runs, 1u);
        for (int i = 0; i < pictures; ++i) {
            const Rgba want{20 + i * 20, 255 - i * 20, i * 10, 255};
            // Points near opposite corners, so that a picture only partly drawn or overlapped by
            // its neighbour is noticed.
            EXPECT_TRUE(pixelNear(s, i * size + 1, 1, want, 1)) << "picture " << i;
            EXPECT_TRUE(pixelNear(s, i * size + size - 2, size - 2, want, 1)) << "picture " << i;
            EXPECT_TRUE(pixelNear(s, i * size + 10, size + 2, {250, 250, 40, 255}, 1)) << "label " << i;
            if (!c.realtime) {
                EXPECT_TRUE(pixelNear(s, i * size + 2, size + 2, blue, 0)) << "mark " << i;
            }
        }
    }
}

// Many small quads cycling through a few textures stay in one run: a draw call per quad would
// cost far more than the units they share.
TEST_F(DrawRenderer, SmallQuadsOverAFewTexturesAreDrawnInOneRun) {
    std::vector<platform::Texture2dRef> textures;
    for (int i = 0; i < 8; ++i)
        textures.push_back(lwtest::makeTexture(1, 1, {{i * 30, 0, 255 - i * 30, 255}}));
    Canvas canvas(64, 64);
    Draw::resetStats();
    const auto s = canvas.render([&] {
        // 32 quads a row, each 2 x 2 pixels, fill the canvas. Quad 37 is in column 5 of row 1, so
        // it starts at (10, 2) and uses texture 5.
        for (int i = 0; i < 1024; ++i)
            Draw::texture(textures[size_t(i % 8)], Rectf(float(i % 32 * 2), float(i / 32 * 2), float(i % 32 * 2 + 2),
                                                         float(i / 32 * 2 + 2)));
    });
    EXPECT_EQ(Draw::getStats().runs, 1u);
    // The step of 37 shares no factor with 8, so the samples pass through all eight textures.
    for (int i = 0; i < 1024; i += 37)
        EXPECT_TRUE(pixelNear(s, i % 32 * 2, i / 32 * 2, {(i % 8) * 30, 0, 255 - (i % 8) * 30, 255}, 0)) << i;
}

namespace {

// Lanes of quads, each lane flushed as a batch of its own, as the timeline draws its rows.
struct KeptScene {
    int width = 96, height = 48;
    int lanes = 3;
    float laneHeight = 16.0f;
    float zoom = 1.0f;
    int quadsPerLane = 4;
    // The coding leaves room for 16 quads a lane: 18 means lane 1, quad 2. At -1 no quad matches.
    int edited = -1; // lane * 16 + quad whose colour is changed
    platform::Texture2dRef texture;
    Rgba textureColour{0, 0, 0, 255};

    Rgba colourOf(int lane, int quad) const {
        if (lane * 16 + quad == edited) return {250, 250, 250, 255};
        // Neighbouring quads and lanes differ in colour, so a batch drawn from another lane's
        // vertices is noticed. The red channel stays within a byte up to quad 4, where it is 230.
        return {30 + quad * 50, (lane * 37) % 256, 200 - (lane * 5) % 200, 255};
    }
    // One quad in the third lane carries the texture, and only when one is set, so a textured
    // scene needs at least three lanes and four quads.
    bool textured(int lane, int quad) const { return texture && lane == 2 && quad == 3; }
    Rectf quadRect(int lane, int quad) const {
        const float h = laneHeight;
        // Quads are 20 wide with a gap of 4, both scaled by the zoom: quad 3 spans 72 to 92 at
        // zoom 1 and 36 to 46 at zoom 0.5.
        return Rectf(float(quad * 24) * zoom, float(lane) * h, float(quad * 24 + 20) * zoom, float(lane + 1) * h);
    }
    void draw() const {
        for (int lane = 0; lane < lanes; ++lane) {
            for (int q = 0; q < quadsPerLane; ++q) {
                const Rgba c = colourOf(lane, q);
                if (textured(lane, q))
                    Draw::texture(texture, quadRect(lane, q));
                else
                    Draw::rect(quadRect(lane, q), ColorA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f));
            }
            // The frame does not change between lanes, so without this flush they would all share
            // one batch.
            Draw::flush();
        }
    }
    void check(const platform::Surface8u& s) const {
        for (int lane = 0; lane < lanes; ++lane)
            for (int q = 0; q < quadsPerLane; ++q) {
                const Rectf r = quadRect(lane, q);
                const int x = int((r.x1 + r.x2) * 0.5f), y = int((r.y1 + r.y2) * 0.5f);
                // Quads whose middle is past the right edge cannot be sampled: a fifth quad at
                // zoom 1 has its middle at 106, outside a canvas of 96.
                if (x >= width) continue;
                EXPECT_TRUE(pixelNear(s, x, y, textured(lane, q) ? textureColour : colourOf(lane, q), 1))
                    << "lane " << lane << " quad " << q;
            }
        // Past the last quad of a lane nothing is drawn.
        const Rectf last = quadRect(0, quadsPerLane - 1);
        // With four quads at zoom 1 this is pixel 94, in the gap after 92. Vertices left over from
        // a wider frame would show up here.
        if (int(last.x2) + 2 < width) { EXPECT_TRUE(pixelNear(s, int(last.x2) + 2, 1, black, 0)); }
    }
};

} // namespace

// Frames drawn again unchanged are drawn from the vertices kept from before; a frame where one
// batch changed after them must show the change, and the frame before it again afterwards.
TEST_F(DrawRenderer, AKeptBatchIsDrawnAnewWhenItsQuadsChange) {
    const auto green1 = lwtest::makeTexture(1, 1, {{0, 255, 0, 255}});
    const auto blue1 = lwtest::makeTexture(1, 1, {{0, 0, 255, 255}});
    struct Case {
        const char* what;
        // Each pair of functions changes its own fresh scene, so after must repeat the settings of
        // before that it wants to keep.
        std::function<void(KeptScene&)> before, after;
    };
    const std::vector<Case> cases = {
        {"a colour edited in the middle batch", [](KeptScene&) {}, [](KeptScene& s) { s.edited = 16 + 2; }},
        {"a zoom", [](KeptScene&) {}, [](KeptScene& s) { s.zoom = 0.5f; }},
        {"a quad added to the first batch", [](KeptScene&) {}, [](KeptScene& s) { s.quadsPerLane = 5; }},
        {"another texture under the same quads",
         [&](KeptScene& s) {
             s.texture = green1;
             s.textureColour = {0, 255, 0, 255};
         },
         [&](KeptScene& s) {
             // Positions are the same as before, so a batch matched by its quads alone would still
             // show green.
             s.texture = blue1;
             s.textureColour = {0, 0, 255, 255};
         }},
        // The same quads in a larger frame: only the projection differs.
        {"a resize", [](KeptScene&) {},
         [](KeptScene& s) {
             s.width = 128;
             s.height = 64;
         }},
        {"more batches than are kept",
         [](KeptScene& s) {
             // 48 lanes of 2 pixels fill the height of 96 exactly.
             s.lanes = 48;
             s.laneHeight = 2.0f;
             s.height = 96;
         },
         [](KeptScene& s) {
             s.lanes = 48;
             s.laneHeight = 2.0f;
             s.height = 96;
             // Lane 40, quad 1: a change late in the frame, after many unchanged batches.
             s.edited = 40 * 16 + 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeptScene before, after;
        c.before(before);
        c.after(after);
        Canvas canvas(before.width, before.height);
        // Repeating the same frame lets its batches be kept and drawn again before anything
        // changes.
        for (int i = 0; i < 3; ++i)
            before.check(canvas.render([&] { before.draw(); }));
        Canvas resized(after.width, after.height);
        // Equal widths keep the same canvas, so there only the scene changes; the resize case goes
        // to the second, larger one.
        Canvas& target = after.width == before.width ? canvas : resized;
        Draw::resetStats();
        after.check(target.render([&] { after.draw(); }));
        // Going back and forth checks that neither frame is drawn from vertices the other left
        // behind.
        before.check(canvas.render([&] { before.draw(); }));
        after.check(target.render([&] { after.draw(); }));
    }
}

// A frame drawn again as it was uploads none of its batches again.
TEST_F(DrawRenderer, AFrameOfManyBatchesDrawnAgainUploadsNone) {
    KeptScene scene;
    scene.lanes = 17;
    scene.laneHeight = 4.0f;
    scene.height = 68;
    Canvas canvas(scene.width, scene.height);
    // The first frame does the uploading, and the reset after it leaves only the second to be
    // counted.
    canvas.render([&] { scene.draw(); });
    Draw::resetStats();
    scene.check(canvas.render([&] { scene.draw(); }));
    // One flush per lane; the pop adds none, as the last lane has already emptied the queue.
    EXPECT_EQ(Draw::getStats().flushes, 17u);
    EXPECT_EQ(Draw::getStats().reusedUploads, 17u);
}
