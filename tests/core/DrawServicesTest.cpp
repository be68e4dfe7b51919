#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/DrawBackend.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "core/FocusGroup.h"
#include "core/Globals.h"
#include "core/PixelGrid.h"
#include "core/TextLine.h"

using namespace gm;

namespace {

// Records what reaches the renderer, in order.
class RecordingBackend : public DrawBackend {
public:
    void rect(const Rectf&, const ColorA&) override { log.push_back("rect"); }
    void gradientRect(const Rectf&, const ColorA&, const ColorA&) override { log.push_back("gradient"); }
    void fadedRect(const Color&, const Rectf&, bool, float, float) override { log.push_back("faded"); }
    void strokedRectInner(const Rectf&, const ColorA&, float) override { log.push_back("stroked"); }
    void texture(const TextureRef&, const Rectf&, const std::optional<Area>& area, const ColorA& tint,
                 float grayscale, int fade) override {
        log.push_back(area ? "textureArea" : "texture");
        lastTint = tint;
        lastGrayscale = grayscale;
        lastFade = fade;
    }
    void textLine(const TextLine& line, const glm::vec2&) override { log.push_back("text " + line.getText()); }
    glm::vec2 measureText(const std::string& text, float fontSize) override {
        return {float(text.size()) * 7.0f, fontSize};
    }
    void clear(const Color&) override { log.push_back("clear"); }
    void realtimeQuad(const TextureRef&, const Rectf&, const RealtimeQuad& quad) override {
        log.push_back("realtime");
        lastQuad = quad;
    }
    void flush() override { log.push_back("flush"); }
    void applyFrame(const glm::vec2& size, const glm::vec2&) override {
        log.push_back("frame " + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)));
    }

    std::vector<std::string> log;
    ColorA lastTint{0.0f};
    float lastGrayscale = -1.0f;
    int lastFade = 99;
    RealtimeQuad lastQuad;
};

// A non-empty reference without a real texture behind it: the core never dereferences textures.
TextureRef fakeTexture() {
    static int token = 0;
    return TextureRef(std::shared_ptr<void>(), reinterpret_cast<platform::Texture2d*>(&token));
}

class DrawServicesTest : public ::testing::Test {
protected:
    void SetUp() override { Draw::setBackend(&backend); }
    void TearDown() override {
        Draw::setBackend(nullptr);
        while (DrawStack::depth() > 0)
            DrawStack::pop();
        DrawStack::setContentScale(1.0f);
        applicationCursorKind = -1;
    }
    RecordingBackend backend;
};

} // namespace

TEST(DrawWithoutBackend, CallsAreDroppedAndTextIsEstimated) {
    Draw::rect(Rectf(0, 0, 10, 10), ColorA(1.0f));
    Draw::flush();
    const glm::vec2 size = Draw::measureText("Track 1", 13.0f);
    EXPECT_GT(size.x, 0.0f);
    EXPECT_GT(size.y, 0.0f);
    EXPECT_GT(Draw::measureText("Track 10", 13.0f).x, size.x);
}

TEST(DrawWithoutBackend, RealtimeDrawingOfNoTextureIsRefused) {
    try {
        DrawRealtime::textureTimed(nullptr, Rectf(0, 0, 10, 10), true, 1, 8, 0, 1, 0, 0, 0);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Texture must be provided for realtime drawing.");
    }
}

TEST_F(DrawServicesTest, RealtimeQuadCarriesTheShaderValues) {
    DrawRealtime::textureTimed(fakeTexture(), Rectf(0, 0, 100, 20), true, 3.0f, 6.0f, 2.0f, 0.5f, 4.0f, -1.0f, 0.25f);
    const RealtimeQuad& q = backend.lastQuad;
    EXPECT_EQ(q.alpha, 0.5f);
    EXPECT_EQ(q.repeats, 3.0f);
    EXPECT_EQ(q.spacingFraction, 0.25f); // 2 / (6 + 2)
    EXPECT_EQ(q.smoothing, 1.0f);
    EXPECT_EQ(q.temporalResolution, 4.0f);
    EXPECT_EQ(q.fade, -1.0f);
    EXPECT_EQ(q.offset, 0.25f);
    EXPECT_EQ(q.grayscale, 0.0f);

    // A pattern of no width and no spacing has no gap rather than a NaN fraction.
    DrawRealtime::textureGrayscale(fakeTexture(), Rectf(0, 0, 100, 20), 1.0f, 0.0f, 0.0f, 0.8f, 0.6f);
    EXPECT_EQ(backend.lastQuad.spacingFraction, 0.0f);
    EXPECT_EQ(backend.lastQuad.smoothing, 0.0f);
    EXPECT_EQ(backend.lastQuad.grayscale, 0.8f);
}

TEST_F(DrawServicesTest, TextureVariantsReachTheRendererWithTheirTintAndFade) {
    const Area area(0, 0, 16, 8);
    Draw::texture(fakeTexture(), Rectf(0, 0, 4, 4));
    EXPECT_EQ(backend.log.back(), "texture");
    EXPECT_EQ(backend.lastTint, ColorA(1.0f));
    Draw::textureAreaAlphaGrayscale(fakeTexture(), Rectf(0, 0, 4, 4), area, 0.7f, 0.4f);
    EXPECT_EQ(backend.log.back(), "textureArea");
    EXPECT_EQ(backend.lastTint.a, 0.4f);
    EXPECT_EQ(backend.lastGrayscale, 0.7f);
    EXPECT_EQ(backend.lastFade, 0);
    Draw::textureAreaFaded(fakeTexture(), Rectf(0, 0, 4, 4), area, true, 1.0f, 0.0f);
    EXPECT_EQ(backend.lastFade, 1);
    Draw::textureAreaFaded(fakeTexture(), Rectf(0, 0, 4, 4), area, false, 1.0f, 0.0f);
    EXPECT_EQ(backend.lastFade, -1);
}

TEST_F(DrawServicesTest, TextLineMeasuresAndEmptyTextDrawsNothing) {
    TextLine line;
    line.setText("abc");
    EXPECT_EQ(line.getWidth(), 21.0f);
    EXPECT_EQ(line.getHeight(), 13.0f);
    EXPECT_TRUE(line.isLayoutStale());
    Draw::textLine(line, {0, 0});
    Draw::textLine(TextLine(""), {0, 0});
    EXPECT_EQ(backend.log, (std::vector<std::string>{"text abc"}));
}

TEST_F(DrawServicesTest, FramesFlushOnlyWhenTheProjectionChanges) {
    DrawStack::push({800, 600}, {0, 0});
    Draw::rect(Rectf(0, 0, 1, 1), ColorA(1.0f));
    DrawStack::push({800, 600}, {0, 0}); // same frame: keeps batching
    Draw::rect(Rectf(0, 0, 1, 1), ColorA(1.0f));
    DrawStack::push({200, 100}, {10, 10});
    DrawStack::pop();
    DrawStack::pop();
    DrawStack::pop();
    EXPECT_EQ(backend.log, (std::vector<std::string>{"flush", "frame 800x600", "rect", "rect", "flush",
                                                     "frame 200x100", "flush", "frame 800x600", "flush",
                                                     "frame 800x600", "flush"}));
    EXPECT_EQ(DrawStack::depth(), 0u);
    DrawStack::pop(); // unbalanced: only flushes
    EXPECT_EQ(backend.log.back(), "flush");
}

TEST_F(DrawServicesTest, RectsSnapToDevicePixels) {
    DrawStack::setContentScale(2.0f);
    EXPECT_EQ(utils::roundRectToDevicePixels(Rectf(0.3f, 1.2f, 10.6f, 5.0f)), Rectf(0.5f, 1.0f, 11.0f, 5.0f));
    DrawStack::setContentScale(1.0f);
    EXPECT_EQ(utils::roundRectToDevicePixels(Rectf(0.3f, 1.6f, 10.6f, 5.0f)), Rectf(0.0f, 2.0f, 10.0f, 5.0f));
}

TEST_F(DrawServicesTest, CursorKindDrivesTheResizeQuery) {
    Cursor::setKind(1);
    EXPECT_TRUE(isResizeCursorActive());
    Cursor::setKind(-1);
    EXPECT_FALSE(isResizeCursorActive());
}

TEST(Cursor, RepeatedTooltipRequestKeepsItsDelay) {
    const Rectf area(0, 0, 50, 20);
    Cursor::setTooltip("Play", area, 10.0);
    Cursor::setTooltip("Play", area, 10.2); // the same request every frame
    EXPECT_FALSE(Cursor::isTooltipDue({5, 5}, 10.25));
    EXPECT_TRUE(Cursor::isTooltipDue({5, 5}, 10.3));
    EXPECT_FALSE(Cursor::isTooltipDue({60, 5}, 10.3)); // mouse left the area
    Cursor::setTooltip("Stop", area, 10.4);             // a new text restarts the delay
    EXPECT_FALSE(Cursor::isTooltipDue({5, 5}, 10.5));
    EXPECT_EQ(Cursor::getTooltipText(), "Stop");
}

TEST(FocusGroup, TabOrderWrapsBothWays) {
    FocusGroupRef group = FocusGroup::create();
    int a, b, c, stranger;
    auto* fa = reinterpret_cast<Focusable*>(&a);
    auto* fb = reinterpret_cast<Focusable*>(&b);
    auto* fc = reinterpret_cast<Focusable*>(&c);
    group->add(fa);
    group->add(fb);
    group->add(fc);
    EXPECT_EQ(group->next(fa), fb);
    EXPECT_EQ(group->next(fc), fa);
    EXPECT_EQ(group->previous(fa), fc);
    EXPECT_EQ(group->previous(fb), fa);
    EXPECT_EQ(group->next(reinterpret_cast<Focusable*>(&stranger)), nullptr);
}
