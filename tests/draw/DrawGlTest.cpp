/*
 * Puts the shared draw state into a known condition around each test and supplies the helpers the
 * tests draw with. Set-up selects the installed OpenGL backend; tear-down clears the frame stack,
 * the queues and the statistics, which are global and outlive a test. A canvas draws through that
 * same state into a frame buffer of its own.
 */
#include "DrawGlTest.h"

#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "platform/GlScoped.h"
#include "support/GlDrawEnvironment.h"

namespace lwtest {

namespace {

[[maybe_unused]] const bool environmentAdded = addGlDrawEnvironment();

} // namespace

void DrawGlTest::SetUp() { useInstalledGlDrawBackend(); }

void DrawGlTest::TearDown() {
    // Unwinding and flushing come before the resets, because flushes count in the statistics.
    unwindDrawStack();
    gm::DrawRealtime::flush();
    gm::Draw::resetStats();
    gm::DrawRealtime::resetStats();
    gm::Draw::setBackend(installedGlDrawBackend());
    // Fonts rasterised at scale 1 stay cached from test to test.
    if (gm::DrawStack::getContentScale() != 1.0f)
        gm::DrawStack::onDisplayChange(1.0f);
}

gm::GlDrawBackend& DrawGlTest::backend() { return *installedGlDrawBackend(); }

Canvas::Canvas(int width, int height) : mFbo(platform::Fbo::create(width, height)) {}

platform::Surface8u Canvas::render(const std::function<void()>& draw, const gm::Color& clear) {
    {
        platform::ScopedFramebuffer bound(mFbo);
        platform::ScopedViewport viewport(0, 0, mFbo->getWidth(), mFbo->getHeight());
        gm::DrawStack::push(glm::vec2(mFbo->getSize()), {0, 0});
        gm::Draw::clear(clear);
        draw();
        // The pop flushes what draw queued, so it must run while the frame buffer is still bound.
        gm::DrawStack::pop();
    }
    return mFbo->readPixels8u();
}

platform::Texture2dRef makeTexture(int width, int height, const std::vector<Rgba>& texels, bool repeat) {
    platform::Surface8u s(width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba& t = texels[size_t(y * width + x)];
            s.setPixel(x, y, uint8_t(t.r), uint8_t(t.g), uint8_t(t.b), uint8_t(t.a));
        }
    platform::TextureFormat format;
    // Nearest filtering keeps each texel's exact colour when it is stretched over many pixels.
    format.filter(GL_NEAREST);
    if (repeat)
        format.wrapHorizontal(GL_REPEAT);
    return platform::Texture2d::create(s, format);
}

} // namespace lwtest
