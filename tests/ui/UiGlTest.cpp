#include "UiGlTest.h"

#include <memory>

#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "draw/GlDrawBackend.h"
#include "platform/GlScoped.h"
#include "support/GlTestContext.h"
#include "ui/PictureCache.h"
#include "ui/ShaderCache.h"

namespace lwtest {

namespace {

class UiGlEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        context = std::make_unique<GlTestContext>();
        installed = &gm::GlDrawBackend::install();
        gm::Draw::init();
        gm::DrawRealtime::init();
    }
    void TearDown() override {
        gm::Cursor::releaseCursors();
        gm::PictureCache::release();
        gm::ShaderCache::release();
        gm::GlDrawBackend::uninstall();
        context.reset();
    }
    std::unique_ptr<GlTestContext> context;
    gm::GlDrawBackend* installed = nullptr;
};

UiGlEnvironment* environment =
    static_cast<UiGlEnvironment*>(::testing::AddGlobalTestEnvironment(new UiGlEnvironment));

} // namespace

void UiGlTest::SetUp() {
    ASSERT_NE(environment->installed, nullptr);
    gm::Draw::setBackend(environment->installed);
}

void UiGlTest::TearDown() {
    while (gm::DrawStack::depth() > 0)
        gm::DrawStack::pop();
    gm::Draw::flush();
    if (gm::DrawStack::getContentScale() != 1.0f)
        gm::DrawStack::onDisplayChange(1.0f);
}

Rgba pixelAt(const platform::Surface8u& s, int x, int y) {
    const uint8_t* p = s.pixel(x, y);
    return {p[0], p[1], p[2], s.hasAlpha() ? p[3] : 255};
}

Rgba toRgba(const gm::ColorA& c) {
    auto byte = [](float v) { return int(v * 255.0f + 0.5f); };
    return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

::testing::AssertionResult pixelNear(const platform::Surface8u& s, int x, int y, Rgba want, int tolerance) {
    const Rgba got = pixelAt(s, x, y);
    auto near = [tolerance](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
    if (near(got.r, want.r) && near(got.g, want.g) && near(got.b, want.b) && near(got.a, want.a))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got.r << "," << got.g << ","
                                         << got.b << "," << got.a << " instead of " << want.r << "," << want.g << ","
                                         << want.b << "," << want.a;
}

Screen::Screen(int width, int height) : mFbo(platform::Fbo::create(width, height)) {}

platform::Surface8u Screen::frame(const std::function<void()>& draw, const gm::Color& clear) {
    {
        platform::ScopedFramebuffer bound(mFbo);
        platform::ScopedViewport viewport(0, 0, mFbo->getWidth(), mFbo->getHeight());
        const float s = gm::DrawStack::getContentScale();
        gm::DrawStack::push(glm::vec2(mFbo->getSize()) / s, {0, 0});
        gm::Draw::clear(clear);
        draw();
        gm::DrawStack::pop();
    }
    return mFbo->readPixels8u();
}

} // namespace lwtest
