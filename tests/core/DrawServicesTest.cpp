/*
 * Checks the drawing functions by what they hand to the renderer. Most cases install a backend
 * that records calls, draw something and compare the recorded rectangles, corners, colours or call
 * order; two run with none installed. Frames pushed on the draw stack set the projection and
 * decide when batches are flushed, while the content scale steers pixel snapping and text layout.
 * Backend, frames, scale and cursor kind are shared by the process, so the fixture puts them back
 * after each of its tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/DrawBackend.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "core/Globals.h"
#include "core/PixelGrid.h"
#include "core/TextLine.h"

using namespace gm;

namespace {

// One recorded quad call. Colour is given for the left and right edge, so a gradient runs
// horizontally; the texture is kept only as present or not.
struct QueuedQuad {
    Rectf rect;
    ColorA left, right;
    bool textured = false;
    Rectf uv;
    float grayscale = 0.0f;
};

// Four free corners with a colour each. Shapes rely on the corner order: the first and last are
// opposite each other, except where a triangle repeats its third corner.
struct QueuedPoints {
    glm::vec2 p[4];
    ColorA c[4];
};

// Records what reaches the renderer, in order; measures every character 7 points wide.
class RecordingBackend : public DrawBackend {
public:
    void quad(const Rectf& rect, const ColorA& left, const ColorA& right, const TextureRef& texture, const Rectf& uv,
              float grayscale) override {
        log.push_back("quad");
        quads.push_back({rect, left, right, bool(texture), uv, grayscale});
    }
    void quadPoints(const glm::vec2 (&p)[4], const ColorA (&c)[4]) override {
        log.push_back("points");
        points.push_back({{p[0], p[1], p[2], p[3]}, {c[0], c[1], c[2], c[3]}});
    }
    void realtimeQuad(const TextureRef&, const Rectf&, const RealtimeQuad& quad) override {
        log.push_back("realtime");
        lastRealtime = quad;
    }
    void flush() override { log.push_back("flush"); }
    void flushRealtime() override { log.push_back("flushRealtime"); }
    void clear(const Color&) override { log.push_back("clear"); }
    // Makes sizes predictable, for example "abc" at size 13 becomes 21 by 13, and counts calls so
    // that a case can show when no measuring took place.
    glm::vec2 measureText(const std::string& text, float fontSize) override {
        ++measures;
        return {float(text.size()) * 7.0f, fontSize};
    }

    // Names of the calls in order of arrival across the different kinds, which the separate lists
    // can't show; measuring adds nothing here.
    std::vector<std::string> log;
    std::vector<QueuedQuad> quads;
    std::vector<QueuedPoints> points;
    RealtimeQuad lastRealtime;
    int measures = 0;
};

// A non-empty reference without a real texture behind it, for calls that only pass it on.
TextureRef fakeTexture() {
    static int token = 0;
    // The empty owner means nothing is freed when the reference goes away. The pointer doesn't
    // lead to a texture and must not be followed.
    return TextureRef(std::shared_ptr<void>(), reinterpret_cast<platform::Texture2d*>(&token));
}

class DrawServicesTest : public ::testing::Test {
protected:
    void SetUp() override { Draw::setBackend(&backend); }
    void TearDown() override {
        // Pops while the backend is still set, because each pop flushes. Cases may leave frames
        // behind, as the projection case does with its outer one.
        while (DrawStack::depth() > 0)
            DrawStack::pop();
        // The backend is a member of the fixture and dies with it, so the shared pointer must let
        // go of it here.
        Draw::setBackend(nullptr);
        DrawStack::setContentScale(1.0f);
        Cursor::currentKind = -1;
    }
    RecordingBackend backend;
};

void expectColor(const ColorA& actual, const ColorA& expected, const std::string& what) {
    EXPECT_EQ(actual, expected) << what << ": (" << actual.r << ", " << actual.g << ", " << actual.b << ", "
                                << actual.a << ")";
}

// Covered area of a quad of free points along one axis.
float minOf(const QueuedPoints& q, int axis) {
    float m = q.p[0][axis];
    for (const auto& p : q.p)
        m = std::min(m, p[axis]);
    return m;
}
float maxOf(const QueuedPoints& q, int axis) {
    float m = q.p[0][axis];
    for (const auto& p : q.p)
        m = std::max(m, p[axis]);
    return m;
}

} // namespace

// Doesn't use the fixture, so no backend is set: the drawing calls must return without one, and
// text sizes come from an estimate.
TEST(DrawWithoutBackend, CallsAreDroppedAndTextIsEstimated) {
    Draw::init();
    Draw::rect(Rectf(0, 0, 10, 10), ColorA(1.0f));
    Draw::circle({5, 5}, ColorA(1.0f), 3.0f);
    Draw::line({0, 0}, {5, 5}, ColorA(1.0f), 1.0f);
    Draw::text("abc", {0, 0}, ColorA(1.0f), 13.0f);
    DrawRealtime::texture(fakeTexture(), Rectf(0, 0, 10, 10), false, 1, 8, 0, 1, 0, 0, 0, 0);
    DrawStack::push({100, 100}, {0, 0});
    DrawStack::pop();
    Draw::flush();
    EXPECT_EQ(Draw::getFont(13.0f), nullptr);
    const glm::vec2 size = Draw::measureText("Track 1", 13.0f);
    EXPECT_GT(size.x, 0.0f);
    EXPECT_GT(size.y, 0.0f);
    EXPECT_GT(Draw::measureText("Track 10", 13.0f).x, size.x);
    // Height is the number of lines times the single line height, width that of the widest line.
    const glm::vec2 two = Draw::measureMultilineText("Track 10\nab", 13.0f);
    EXPECT_FLOAT_EQ(two.x, Draw::measureText("Track 10", 13.0f).x);
    EXPECT_FLOAT_EQ(two.y, 2.0f * size.y);

    TextLine line("abc");
    EXPECT_GT(line.getWidth(), 0.0f);
    Draw::textLine(line, {0, 0});
    EXPECT_TRUE(line.glyphs.empty());
}

TEST(DrawWithoutBackend, RealtimeDrawingOfNoTextureIsRefusedOnlyInTheTimelineForm) {
    try {
        // The null check doesn't depend on a backend: the exception is thrown although none is
        // installed.
        DrawRealtime::textureTimed(nullptr, Rectf(0, 0, 10, 10), true, 1, 8, 0, 1, 0, 0, 0);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Texture must be provided for realtime drawing.");
    }
    EXPECT_NO_THROW(DrawRealtime::textureGrayscale(nullptr, Rectf(0, 0, 10, 10), 1, 8, 0, 1, 1));
}

TEST_F(DrawServicesTest, EmptyTextureQueuesNoRealtimeQuad) {
    DrawRealtime::texture(nullptr, Rectf(0, 0, 10, 10), false, 1, 8, 0, 1, 0, 0, 0, 0);
    DrawRealtime::textureGrayscale(nullptr, Rectf(0, 0, 10, 10), 1, 8, 0, 1, 1);
    EXPECT_TRUE(backend.log.empty());
}

TEST_F(DrawServicesTest, RealtimeFormsPassTheirParameters) {
    // The numeric values differ from each other, so two swapped parameters would show. Grayscale
    // isn't a parameter of this form and must arrive as 0.
    DrawRealtime::textureTimed(fakeTexture(), Rectf(0, 0, 100, 20), true, 3.0f, 6.0f, 2.0f, 0.5f, 4.0f, -1.0f, 0.25f);
    RealtimeQuad q = backend.lastRealtime;
    EXPECT_TRUE(q.useSmooth);
    EXPECT_EQ(q.repeats, 3.0f);
    EXPECT_EQ(q.columns, 6.0f);
    EXPECT_EQ(q.spacing, 2.0f);
    EXPECT_EQ(q.alpha, 0.5f);
    EXPECT_EQ(q.grayscale, 0.0f);
    EXPECT_EQ(q.temporalResolution, 4.0f);
    EXPECT_EQ(q.fade, -1.0f);
    EXPECT_EQ(q.offset, 0.25f);

    // Grayscale comes before alpha in this form; no smoothing or timing.
    DrawRealtime::textureGrayscale(fakeTexture(), Rectf(0, 0, 100, 20), 1.0f, 8.0f, 0.0f, 0.8f, 0.6f);
    q = backend.lastRealtime;
    EXPECT_FALSE(q.useSmooth);
    EXPECT_EQ(q.grayscale, 0.8f);
    EXPECT_EQ(q.alpha, 0.6f);
    EXPECT_EQ(q.temporalResolution, 0.0f);
    EXPECT_EQ(q.fade, 0.0f);
    EXPECT_EQ(q.offset, 0.0f);
}

TEST_F(DrawServicesTest, EachQuadOperationHasItsColoursTextureAndGrayscale) {
    const Rectf r(1, 2, 11, 12);
    const Area area(0, 0, 4, 4);
    const ColorA red(1, 0, 0, 1), blue(0, 0, 1, 0.5f), white(1, 1, 1, 1);
    struct Case {
        const char* name;
        std::function<void()> call;
        ColorA left, right;
        bool textured;
        float grayscale;
    };
    // Fading in puts alpha 0 on the left and the given alpha on the right; fading out mirrors it.
    // The area forms take a null texture and still queue a quad, unlike the realtime forms. In
    // textureAreaAlphaGrayscale the grayscale 0.7 comes before the alpha 0.4.
    const Case cases[] = {
        {"rect", [&] { Draw::rect(r, red); }, red, red, false, 0.0f},
        {"gradientRect", [&] { Draw::gradientRect(r, red, blue); }, red, blue, false, 0.0f},
        {"fadedRect fading in", [&] { Draw::fadedRect(Color(1, 0, 0), r, true, 0.7f, 0.2f); }, ColorA(1, 0, 0, 0),
         ColorA(1, 0, 0, 0.7f), false, 0.2f},
        {"fadedRect fading out", [&] { Draw::fadedRect(Color(1, 0, 0), r, false, 0.7f, 0.0f); },
         ColorA(1, 0, 0, 0.7f), ColorA(1, 0, 0, 0), false, 0.0f},
        {"texture", [&] { Draw::texture(fakeTexture(), r); }, white, white, true, 0.0f},
        {"textureAlpha", [&] { Draw::textureAlpha(fakeTexture(), r, 0.3f); }, ColorA(1, 1, 1, 0.3f),
         ColorA(1, 1, 1, 0.3f), true, 0.0f},
        {"textureTinted", [&] { Draw::textureTinted(fakeTexture(), r, blue); }, blue, blue, true, 0.0f},
        {"textureArea", [&] { Draw::textureArea(nullptr, r, area); }, white, white, false, 0.0f},
        {"textureAreaTinted", [&] { Draw::textureAreaTinted(nullptr, r, area, blue); }, blue, blue, false, 0.0f},
        {"textureAreaAlpha", [&] { Draw::textureAreaAlpha(nullptr, r, area, 0.4f); }, ColorA(1, 1, 1, 0.4f),
         ColorA(1, 1, 1, 0.4f), false, 0.0f},
        {"textureAreaGrayscale", [&] { Draw::textureAreaGrayscale(nullptr, r, area, 0.9f); }, white, white, false,
         0.9f},
        {"textureAreaAlphaGrayscale", [&] { Draw::textureAreaAlphaGrayscale(nullptr, r, area, 0.7f, 0.4f); },
         ColorA(1, 1, 1, 0.4f), ColorA(1, 1, 1, 0.4f), false, 0.7f},
        {"textureAreaFaded in", [&] { Draw::textureAreaFaded(nullptr, r, area, true, 0.8f, 0.1f); },
         ColorA(1, 1, 1, 0), ColorA(1, 1, 1, 0.8f), false, 0.1f},
        {"textureAreaFaded out", [&] { Draw::textureAreaFaded(nullptr, r, area, false, 0.8f, 0.0f); },
         ColorA(1, 1, 1, 0.8f), ColorA(1, 1, 1, 0), false, 0.0f},
    };
    for (const Case& c : cases) {
        backend.quads.clear();
        c.call();
        ASSERT_EQ(backend.quads.size(), 1u) << c.name;
        const QueuedQuad& q = backend.quads[0];
        EXPECT_EQ(q.rect, r) << c.name;
        expectColor(q.left, c.left, std::string(c.name) + " left");
        expectColor(q.right, c.right, std::string(c.name) + " right");
        EXPECT_EQ(q.textured, c.textured) << c.name;
        EXPECT_EQ(q.grayscale, c.grayscale) << c.name;
    }
    // Whole textures show upright: v = 1 at the top edge.
    Draw::texture(fakeTexture(), r);
    EXPECT_EQ(backend.quads.back().uv, Rectf(0, 1, 1, 0));
}

TEST_F(DrawServicesTest, CirclesAndEllipsesKeepTheirRectangles) {
    Draw::circle({10, 20}, ColorA(1, 0, 0, 1), 5.0f);
    EXPECT_EQ(backend.quads.back().rect, Rectf(5, 15, 15, 25));
    Draw::ellipse({30, 10}, {20, 40}, ColorA(1, 0, 0, 1)); // not normalised
    EXPECT_EQ(backend.quads.back().rect, Rectf(30, 10, 20, 40));
}

TEST_F(DrawServicesTest, LinesAreQuadsCentredOnTheSegment) {
    Draw::lineXY(0, 10, 100, 10, ColorA(1.0f), 2.0f);
    ASSERT_EQ(backend.points.size(), 1u);
    const QueuedPoints& h = backend.points[0];
    // Half of the thickness 2 lies on each side of y = 10, and the ends aren't extended.
    EXPECT_FLOAT_EQ(minOf(h, 1), 9.0f);
    EXPECT_FLOAT_EQ(maxOf(h, 1), 11.0f);
    EXPECT_FLOAT_EQ(minOf(h, 0), 0.0f);
    EXPECT_FLOAT_EQ(maxOf(h, 0), 100.0f);
    // p0 and p3 are opposite corners, so the two triangles cover the band.
    EXPECT_EQ(h.p[0].x, 0.0f);
    EXPECT_EQ(h.p[3].x, 100.0f);
    EXPECT_NE(h.p[0].y, h.p[3].y);

    // NaN belongs here because it compares false with <= 0; a plain check of that form would let
    // it through.
    for (float thickness : {0.0f, -1.0f, NAN}) {
        try {
            Draw::lineXY(0, 0, 10, 0, ColorA(1.0f), thickness);
            FAIL() << "no exception for " << thickness;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Line thickness can't be <= 0.");
        }
    }
    Draw::line({5, 5}, {5, 5}, ColorA(1.0f), 2.0f); // no direction: nothing
    EXPECT_EQ(backend.points.size(), 1u);
}

TEST_F(DrawServicesTest, StrokedRectsLieOnOrInsideTheEdges) {
    Draw::strokedRect(Rectf(0, 0, 10, 10), ColorA(1.0f), 2.0f);
    ASSERT_EQ(backend.points.size(), 4u);
    float lo = 1e9f, hi = -1e9f;
    for (const auto& q : backend.points) {
        lo = std::min({lo, minOf(q, 0), minOf(q, 1)});
        hi = std::max({hi, maxOf(q, 0), maxOf(q, 1)});
    }
    // The strokes are centred on the edges, so thickness 2 reaches 1 beyond 0 and 10.
    EXPECT_FLOAT_EQ(lo, -1.0f);
    EXPECT_FLOAT_EQ(hi, 11.0f);

    backend.points.clear();
    Draw::strokedRectInner(Rectf(0, 0, 10, 10), ColorA(1.0f), 2.0f);
    ASSERT_EQ(backend.points.size(), 4u);
    for (const auto& q : backend.points) {
        EXPECT_GE(minOf(q, 0), 0.0f);
        EXPECT_GE(minOf(q, 1), 0.0f);
        EXPECT_LE(maxOf(q, 0), 10.0f);
        EXPECT_LE(maxOf(q, 1), 10.0f);
    }
}

TEST_F(DrawServicesTest, DiamondAndTriangleWriteTheirPoints) {
    const ColorA c(0, 1, 0, 1);
    Draw::diamond({10, 20}, c, 3.0f);
    // This refers into the vector, so it must be read before the triangle call below, which may
    // reallocate it.
    const QueuedPoints& d = backend.points.back();
    EXPECT_EQ(d.p[0], glm::vec2(7, 20));
    EXPECT_EQ(d.p[1], glm::vec2(10, 23));
    EXPECT_EQ(d.p[2], glm::vec2(10, 17));
    EXPECT_EQ(d.p[3], glm::vec2(13, 20));
    Draw::triangle({0, 0}, {4, 0}, {0, 4}, c);
    const QueuedPoints& t = backend.points.back();
    // A triangle still fills four corners by repeating the third, so the second half of the quad
    // has no area; the repeated corner is fully transparent.
    EXPECT_EQ(t.p[3], t.p[2]);
    expectColor(t.c[2], c, "triangle corner");
    expectColor(t.c[3], ColorA(0, 0, 0, 0), "repeated corner");
}

TEST_F(DrawServicesTest, ProjectionMapsTheFrameOntoClipSpace) {
    // Sends a point through the current projection, which is read at each call, so the same helper
    // follows pushes and pops.
    auto clip = [](const glm::vec2& p) {
        const glm::vec4 c = DrawStack::getProjection() * glm::vec4(p, 0.0f, 1.0f);
        return glm::vec2(c.x, c.y);
    };
    DrawStack::push({800, 600}, {0, 0});
    // Frame coordinates grow downwards and clip space upwards, so the top left corner becomes (-1,
    // 1).
    EXPECT_EQ(clip({0, 0}), glm::vec2(-1, 1));
    EXPECT_EQ(clip({800, 600}), glm::vec2(1, -1));
    // The second argument is the frame's origin: 200 by 100 at (50, 40) ends at (250, 140).
    DrawStack::push({200, 100}, {50, 40});
    EXPECT_EQ(clip({50, 40}), glm::vec2(-1, 1));
    EXPECT_EQ(clip({250, 140}), glm::vec2(1, -1));
    EXPECT_EQ(DrawStack::getSize(), glm::vec2(200, 100));
    DrawStack::pop();
    EXPECT_EQ(clip({800, 600}), glm::vec2(1, -1));
    EXPECT_EQ(DrawStack::getSize(), glm::vec2(800, 600));
}

TEST_F(DrawServicesTest, FramesFlushOnlyWhenTheProjectionChanges) {
    DrawStack::push({800, 600}, {0, 0}); // first push: nothing to flush
    Draw::rect(Rectf(0, 0, 1, 1), ColorA(1.0f));
    DrawStack::push({800, 600}, {0, 0}); // same frame: keeps batching
    Draw::rect(Rectf(0, 0, 1, 1), ColorA(1.0f));
    DrawStack::push({200, 100}, {10, 10});
    DrawStack::pop();
    DrawStack::pop();
    DrawStack::pop();
    // Four flush pairs follow the two quads: one for the push that changes the frame, and one for
    // each of the three pops, even the one that uncovers an equal frame. Within a pair, plain
    // quads are flushed before realtime ones.
    EXPECT_EQ(backend.log, (std::vector<std::string>{"quad", "quad", "flush", "flushRealtime", "flush",
                                                     "flushRealtime", "flush", "flushRealtime", "flush",
                                                     "flushRealtime"}));
    EXPECT_EQ(DrawStack::depth(), 0u);
    DrawStack::pop(); // unbalanced: only flushes
    EXPECT_EQ(backend.log.back(), "flushRealtime");
    EXPECT_EQ(DrawStack::depth(), 0u);
}

TEST_F(DrawServicesTest, DevicePixelHelpersSnapToTheScale) {
    // Scale 1 before any setting.
    EXPECT_EQ(utils::floorToDevicePixels(glm::vec2(10.3f, 5.8f)), glm::vec2(10.0f, 5.0f));
    DrawStack::setContentScale(2.0f);
    EXPECT_EQ(DrawStack::getInverseContentScale(), 0.5f);
    // At scale 2, 10.3 becomes 20.6, floors to 20 and returns as 10; 5.8 becomes 11.6, then 11,
    // then 5.5.
    EXPECT_EQ(utils::floorToDevicePixels(glm::vec2(10.3f, 5.8f)), glm::vec2(10.0f, 5.5f));
    // Lower edges round down and upper edges up, so the result covers the original: 0.6 gives 0
    // and 20.4 gives 21. These are device pixels; the expanding form below divides them back,
    // giving 10.5.
    EXPECT_EQ(utils::rectToDevicePixels(Rectf(0.3f, 0.3f, 10.2f, 10.2f)), Rectf(0, 0, 21, 21));
    EXPECT_EQ(utils::expandRectToDevicePixels(Rectf(0.3f, 0.3f, 10.2f, 10.2f)), Rectf(0, 0, 10.5f, 10.5f));
    // Position and size are rounded separately: 0.6 gives 1 and the width 19.8 gives 20, so the
    // right edge is 21 device pixels, or 10.5. Rounding that edge by itself would give 10.
    EXPECT_EQ(utils::roundRectToDevicePixels(Rectf(0.3f, 0.3f, 10.2f, 10.2f)), Rectf(0.5f, 0.5f, 10.5f, 10.5f));
    EXPECT_EQ(utils::roundToDevicePixels(1.25f), 1.5f);  // 2.5 device pixels round away from zero
    EXPECT_EQ(utils::roundToDevicePixels(-1.25f), -1.5f);
    EXPECT_EQ(utils::toDevicePixels(glm::vec2(3, 4)), glm::vec2(6, 8));
    EXPECT_EQ(utils::fromDevicePixels(7.0f), 3.5f);
    DrawStack::setContentScale(0.0f); // nonsense from a display: taken as 1
    EXPECT_EQ(DrawStack::getContentScale(), 1.0f);
    DrawStack::setContentScale(1.0f);
    EXPECT_EQ(utils::roundRectToDevicePixels(Rectf(0.3f, 1.6f, 10.6f, 5.0f)), Rectf(0.0f, 2.0f, 10.0f, 5.0f));
}

TEST_F(DrawServicesTest, TextLineMeasuresOnTextAndSizeChangesOnly) {
    TextLine line;
    EXPECT_EQ(line.fontSize, 13.0f);
    expectColor(line.color, ColorA(1, 1, 1, 1), "default colour");
    EXPECT_EQ(line.measuredSize, glm::vec2(0.0f));
    line.setText("abc");
    EXPECT_EQ(line.measuredSize, glm::vec2(21.0f, 13.0f));
    EXPECT_FALSE(line.layoutValid);
    line.setSize(20.0f);
    EXPECT_EQ(line.getHeight(), 20.0f);
    // Taken after the size change, which measures again; from here on, colour, position and an
    // empty text must not add to it.
    const int measured = backend.measures;
    line.setColor(ColorA(1, 0, 0, 1));
    line.setPosition({5, 5});
    EXPECT_EQ(backend.measures, measured);
    line.setText("");
    EXPECT_EQ(line.measuredSize, glm::vec2(0.0f));
    EXPECT_EQ(backend.measures, measured); // an empty text is never measured

    const TextLine given("ab", {3, 4}, ColorA(0, 1, 0, 1), 10.0f);
    EXPECT_EQ(given.position, glm::vec2(3, 4));
    EXPECT_EQ(given.measuredSize, glm::vec2(14.0f, 10.0f));
}

TEST_F(DrawServicesTest, TextLineAlignsOnceWithTheWidthOfTheTime) {
    TextLine line("abcdefgh", 13.0f); // 56 points wide here
    struct Case {
        int align;
        float x;
    };
    // Align 1 centres, 100 - 56 / 2 = 72; 2 ends the text at x, 100 - 56 = 44; the other values
    // start it at x.
    for (const Case& c : {Case{1, 72.0f}, Case{2, 44.0f}, Case{0, 100.0f}, Case{3, 100.0f}, Case{-1, 100.0f}}) {
        line.setPosition({100, 30}, c.align);
        EXPECT_EQ(line.position, glm::vec2(c.x, 30.0f)) << "align " << c.align;
    }
    line.setPosition({100, 30}, 2);
    line.setText("ab");
    // The new text is 14 wide, so aligning again would have moved x to 86.
    EXPECT_EQ(line.position.x, 44.0f); // stays until positioned again
}

TEST_F(DrawServicesTest, TextLineLayoutFollowsTheContentScale) {
    TextLine line("abc");
    line.ensureLayout();
    EXPECT_TRUE(line.layoutValid);
    line.checkContentScale();
    EXPECT_TRUE(line.layoutValid);
    DrawStack::setContentScale(2.0f);
    // Notices the changed scale, stores it and marks the layout stale, but doesn't rebuild it;
    // ensureLayout does that.
    line.checkContentScale();
    EXPECT_FALSE(line.layoutValid);
    EXPECT_EQ(line.layoutScale, 2.0f);
    line.layoutScale = NAN; // a NaN never equals the current scale
    line.ensureLayout();
    EXPECT_TRUE(line.layoutValid);
    EXPECT_EQ(line.layoutScale, 2.0f);
}

TEST_F(DrawServicesTest, CursorKindDrivesTheResizeQuery) {
    // Kind 1 counts as a resize cursor and -1 doesn't; the fixture restores -1 so that a later
    // test starts without one.
    Cursor::setKind(1);
    EXPECT_TRUE(isResizeCursorActive());
    Cursor::setKind(-1);
    EXPECT_FALSE(isResizeCursorActive());
}


