/*
 * Registers the release of shared GL objects, resets drawing state around each test and renders
 * frames off screen. A frame binds the buffer, pushes a drawing frame in points, clears, draws and
 * reads the pixels back.
 */
#include "UiGlTest.h"

#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/DrawStack.h"
#include "platform/GlScoped.h"
#include "support/GlDrawEnvironment.h"
#include "ui/PictureCache.h"
#include "core/ShaderCache.h"

namespace lwtest {

namespace {

// Cursors, cached pictures and shader programs hold GL objects that must go before the context.
[[maybe_unused]] const bool environmentAdded = addGlDrawEnvironment([] {
    gm::Cursor::releaseCursors();
    gm::PictureCache::release();
    gm::ShaderCache::release();
});

} // namespace

void UiGlTest::SetUp() { useInstalledGlDrawBackend(); }

void UiGlTest::TearDown() {
    unwindDrawStack();
    if (gm::DrawStack::getContentScale() != 1.0f)
        gm::DrawStack::onDisplayChange(1.0f);
}

Rgba toRgba(const gm::ColorA& c) {
    // Adding a half rounds to nearest, so 0.5 gives 128; nothing clamps values outside 0 to 1.
    auto byte = [](float v) { return int(v * 255.0f + 0.5f); };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

Screen::Screen(int width, int height) : mFbo(platform::Fbo::create(width, height)) {}

platform::Surface8u Screen::frame(const std::function<void()>& draw, const gm::Color& clear) {
    {
        platform::ScopedFramebuffer bound(mFbo);
        platform::ScopedViewport viewport(0, 0, mFbo->getWidth(), mFbo->getHeight());
        const float s = gm::DrawStack::getContentScale();
        // The buffer is sized in device pixels, the drawing frame in points: 240 x 100 at scale 2
        // pushes 120 x 50.
        gm::DrawStack::push(glm::vec2(mFbo->getSize()) / s, {0, 0});
        gm::Draw::clear(clear);
        draw();
        gm::DrawStack::pop();
    }
    return mFbo->readPixels8u();
}

} // namespace lwtest
