#include "DrawGlTest.h"

#include <memory>

#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "platform/GlScoped.h"
#include "support/GlTestContext.h"

namespace lwtest {

namespace {

// The context and renderer live from the first GL test to the end of the program; building
// the two programs once keeps the suite quick under the software renderer.
class DrawGlEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        context = std::make_unique<GlTestContext>();
        installed = &gm::GlDrawBackend::install();
        gm::Draw::init();
        gm::DrawRealtime::init();
    }
    void TearDown() override {
        gm::GlDrawBackend::uninstall();
        context.reset();
    }
    std::unique_ptr<GlTestContext> context;
    gm::GlDrawBackend* installed = nullptr;
};

DrawGlEnvironment* environment =
    static_cast<DrawGlEnvironment*>(::testing::AddGlobalTestEnvironment(new DrawGlEnvironment));

} // namespace

void DrawGlTest::SetUp() {
    ASSERT_NE(environment->installed, nullptr);
    gm::Draw::setBackend(environment->installed);
}

void DrawGlTest::TearDown() {
    while (gm::DrawStack::depth() > 0)
        gm::DrawStack::pop();
    gm::Draw::flush();
    gm::DrawRealtime::flush();
    gm::Draw::resetStats();
    gm::DrawRealtime::resetStats();
    gm::Draw::setBackend(environment->installed);
    // Fonts rasterised at scale 1 stay cached from test to test.
    if (gm::DrawStack::getContentScale() != 1.0f)
        gm::DrawStack::onDisplayChange(1.0f);
}

gm::GlDrawBackend& DrawGlTest::backend() { return *environment->installed; }

Rgba pixelAt(const platform::Surface8u& s, int x, int y) {
    const uint8_t* p = s.pixel(x, y);
    return {p[0], p[1], p[2], s.hasAlpha() ? p[3] : 255};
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

Canvas::Canvas(int width, int height) : mFbo(platform::Fbo::create(width, height)) {}

platform::Surface8u Canvas::render(const std::function<void()>& draw, const gm::Color& clear) {
    {
        platform::ScopedFramebuffer bound(mFbo);
        platform::ScopedViewport viewport(0, 0, mFbo->getWidth(), mFbo->getHeight());
        gm::DrawStack::push(glm::vec2(mFbo->getSize()), {0, 0});
        gm::Draw::clear(clear);
        draw();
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
    format.filter(GL_NEAREST);
    if (repeat)
        format.wrapHorizontal(GL_REPEAT);
    return platform::Texture2d::create(s, format);
}

} // namespace lwtest
