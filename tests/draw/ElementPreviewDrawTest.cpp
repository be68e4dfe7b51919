// Elements drawn on the timeline through the renderer: effect previews drawn from the preview
// atlas look as the preview texture drawn the old way, many looks take one draw call, a spent
// frame budget draws the placeholder band, atlas strips stay within their pages and come back
// after eviction, and an unchanged batch is not uploaded again.
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DrawGlTest.h"
#include "core/Draw.h"
#include "core/DrawStack.h"
#include "core/Globals.h"
#include "effects/ZoDotsElement.h"
#include "effects/ZoFlashElement.h"
#include "effects/ZoPulseElement.h"
#include "effects/ZoRainbowElement.h"
#include "model/DeviceSegment.h"
#include "model/ElementPreview.h"
#include "model/PreviewCache.h"

using namespace gm;
using lwtest::Canvas;
using lwtest::pixelAt;
using lwtest::pixelNear;
using lwtest::Rgba;

namespace {

constexpr float laneHeight = 20.0f;

class ElementPreviewDrawTest : public lwtest::DrawGlTest {
protected:
    void SetUp() override {
        DrawGlTest::SetUp();
        savedZoom = timelineZoom;
        savedMode = realtimePreview;
        savedStart = visibleStartTime;
        savedEnd = visibleEndTime;
        timelineZoom = 1.0f; // one pixel per millisecond
        realtimePreview = 0; // always the texture, never LED columns
        visibleStartTime = 0;
        visibleEndTime = 1000000;
        segment.resolution = 16;
        segment.hardware.scaleOne = 1000.0;
    }
    void TearDown() override {
        timelineZoom = savedZoom;
        realtimePreview = savedMode;
        visibleStartTime = savedStart;
        visibleEndTime = savedEnd;
        PreviewCache::get().endFrame();
        PreviewCache::get().resetSettings();
        DrawGlTest::TearDown();
    }

    // The element from x 0 to width on a lane at the top of the canvas.
    void drawElement(AbstractElement& e, int width) {
        e.setTimes(0, width);
        e.draw(segment, Rectf(0.0f, 0.0f, 2000.0f, laneHeight), 0.0f, 1.0f);
    }

    float savedZoom = 1.0f;
    int savedMode = 2;
    int savedStart = 0;
    int savedEnd = 0;
    DeviceSegment segment;
};

std::vector<std::pair<std::string, AbstractElementRef>> kinds() {
    return {
        {"flash", std::make_shared<ZoFlashElement>(Color(1.0f, 0.2f, 0.0f), Color(0.0f, 0.3f, 1.0f), 30, 100)},
        {"rainbow", std::make_shared<ZoRainbowElement>(Color(0.9f, 0.1f, 0.4f), 1000)},
        {"dots", std::make_shared<ZoDotsElement>(Color(0.2f, 1.0f, 0.6f), 0.0)},
        {"pulse", std::make_shared<ZoPulseElement>(Color(1.0f, 0.8f, 0.1f), 30)},
    };
}

} // namespace

TEST_F(ElementPreviewDrawTest, AtlasStripsDrawWhatTheRepeatingPreviewTextureDraws) {
    for (auto& [name, element] : kinds()) {
        // Pulses show half the repetitions per width of the others.
        const float factor = name == "pulse" ? 0.5f : 1.0f;
        for (int width : {3, 16, 40, 97, 333}) {
            Canvas drawn(400, int(laneHeight)), reference(400, int(laneHeight));
            const platform::Surface8u a = drawn.render([&] { drawElement(*element, width); });
            const platform::Surface8u b = reference.render([&] {
                const Rectf r(0.0f, 0.0f, float(width), laneHeight);
                Draw::textureAreaAlpha(element->getTexture(), r,
                                       Area(0, 0, int(float(width) * factor / 80.0f * 200.0f), 200), 1.0f);
            });
            for (int x = 0; x < width; ++x)
                ASSERT_TRUE(pixelNear(a, x, 10, pixelAt(b, x, 10), 3)) << name << " width " << width;
            ASSERT_TRUE(element->getPreview() && element->getPreview()->hasStrip()) << name;
        }
    }
}

TEST_F(ElementPreviewDrawTest, ManyLooksDrawWithOneCall) {
    std::vector<AbstractElementRef> elements;
    for (int i = 0; i < 200; ++i)
        elements.push_back(std::make_shared<ZoFlashElement>(Color(float(i) / 200.0f, 0.5f, 0.0f), Color(0.0f), 50,
                                                            100 + i));
    Canvas canvas(400, 200);
    canvas.render([&] {
        Draw::resetStats();
        for (int i = 0; i < 200; ++i) {
            elements[size_t(i)]->setTimes((i % 20) * 20, (i % 20) * 20 + 18);
            const float y = float(i / 20) * 20.0f;
            elements[size_t(i)]->draw(segment, Rectf(0.0f, y, 400.0f, y + 18.0f), 0.0f, 1.0f);
        }
    });
    EXPECT_EQ(Draw::getStats().flushes, 1u);
    EXPECT_EQ(Draw::getStats().quads, 200u);
}

TEST_F(ElementPreviewDrawTest, SpentFrameBudgetDrawsThePlaceholderAndTheNextFrameThePreview) {
    PreviewCache& cache = PreviewCache::get();
    auto flash = std::make_shared<ZoFlashElement>(Color(1.0f, 0.0f, 0.0f), Color(0.0f, 0.0f, 1.0f), 50, 100);
    Canvas canvas(100, int(laneHeight));
    cache.setFrameBudget(-1.0, 0);
    cache.beginFrame();
    platform::Surface8u s = canvas.render([&] { drawElement(*flash, 40); });
    cache.endFrame();
    EXPECT_TRUE(cache.takeDeferred());
    // The band of the flash's own colours (colour A at both ends).
    EXPECT_TRUE(pixelNear(s, 5, 10, {255, 0, 0, 255}, 2));
    EXPECT_TRUE(pixelNear(s, 35, 10, {255, 0, 0, 255}, 2));

    cache.setFrameBudget(-1.0, 1);
    cache.beginFrame();
    s = canvas.render([&] { drawElement(*flash, 40); });
    cache.endFrame();
    EXPECT_FALSE(cache.takeDeferred());
    // 40 px show the 100 columns once: colour A over the first half, B over the second.
    EXPECT_TRUE(pixelNear(s, 5, 10, {255, 0, 0, 255}, 2));
    EXPECT_TRUE(pixelNear(s, 35, 10, {0, 0, 255, 255}, 2));
}

TEST_F(ElementPreviewDrawTest, AtlasStaysWithinItsPagesAndEvictedStripsAreMadeAgain) {
    PreviewCache& cache = PreviewCache::get();
    cache.releaseAll(); // a fresh page, none of its rows taken by earlier tests
    cache.setAtlasPages(1);
    // Rainbows take slots of 1024 texels: two per row, 512 in the page.
    std::vector<std::shared_ptr<ZoRainbowElement>> rainbows;
    for (int i = 0; i < 600; ++i)
        rainbows.push_back(
            std::make_shared<ZoRainbowElement>(Color(float(i % 24) / 23.0f, float(i / 24) / 25.0f, 0.3f), 1000));
    Canvas canvas(64, int(laneHeight));
    canvas.render([&] {
        for (const auto& rainbow : rainbows) {
            cache.beginFrame();
            drawElement(*rainbow, 30);
            cache.endFrame();
            ASSERT_LE(cache.getAtlasBytes(), PreviewAtlas::pageBytes);
        }
    });
    std::set<ElementPreview*> looks;
    for (const auto& rainbow : rainbows) looks.insert(rainbow->getPreview().get());
    ASSERT_EQ(looks.size(), 600u);
    EXPECT_EQ(cache.getStripCount(), 512u);
    EXPECT_FALSE(rainbows.front()->getPreview()->hasStrip());
    EXPECT_TRUE(rainbows.back()->getPreview()->hasStrip());

    Canvas reference(64, int(laneHeight));
    const platform::Surface8u a = canvas.render([&] {
        cache.beginFrame();
        drawElement(*rainbows.front(), 30);
        cache.endFrame();
    });
    EXPECT_TRUE(rainbows.front()->getPreview()->hasStrip());
    const platform::Surface8u b = reference.render([&] {
        Draw::textureAreaAlpha(rainbows.front()->getTexture(), Rectf(0.0f, 0.0f, 30.0f, laneHeight),
                               Area(0, 0, 75, 200), 1.0f);
    });
    for (int x = 0; x < 30; ++x) ASSERT_TRUE(pixelNear(a, x, 10, pixelAt(b, x, 10), 3));
}

TEST_F(ElementPreviewDrawTest, AnUnchangedBatchIsNotUploadedAgain) {
    Canvas canvas(64, 64);
    auto frame = [] {
        Draw::rect(Rectf(4.0f, 4.0f, 30.0f, 30.0f), ColorA(1.0f, 0.0f, 0.0f, 1.0f));
        Draw::rect(Rectf(30.0f, 30.0f, 60.0f, 60.0f), ColorA(0.0f, 1.0f, 0.0f, 1.0f));
    };
    canvas.render(frame);
    Draw::resetStats();
    const platform::Surface8u again = canvas.render(frame);
    EXPECT_EQ(Draw::getStats().flushes, 1u);
    EXPECT_EQ(Draw::getStats().reusedUploads, 1u);
    EXPECT_TRUE(pixelNear(again, 10, 10, {255, 0, 0, 255}, 1));
    EXPECT_TRUE(pixelNear(again, 40, 40, {0, 255, 0, 255}, 1));

    // A different batch is uploaded; drawing the first again still finds it.
    Draw::resetStats();
    const platform::Surface8u other =
        canvas.render([] { Draw::rect(Rectf(0.0f, 0.0f, 64.0f, 64.0f), ColorA(0.0f, 0.0f, 1.0f, 1.0f)); });
    EXPECT_EQ(Draw::getStats().reusedUploads, 0u);
    EXPECT_TRUE(pixelNear(other, 40, 40, {0, 0, 255, 255}, 1));
    Draw::resetStats();
    canvas.render(frame);
    EXPECT_EQ(Draw::getStats().reusedUploads, 1u);
}
