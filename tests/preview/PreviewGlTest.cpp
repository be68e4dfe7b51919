/*
 * Gives the drawing tests one shared GL context and renderer, created on first use, and helpers
 * that draw into a frame buffer and check its pixels. SetUp points Draw at the shared backend, and
 * TearDown empties the draw stack and flushes, so a test leaves no pushed frames to the next. The
 * context outlives the single tests and is released by a global test environment after the last
 * one.
 */
#include "PreviewGlTest.h"

#include <memory>

#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "draw/GlDrawBackend.h"
#include "platform/GlScoped.h"
#include "support/GlTestContext.h"

namespace previewtest {

namespace {

// Made by the first GL test and kept to the end of the program: the software renderer builds
// programs slowly.
struct GlEnvironment {
    std::unique_ptr<lwtest::GlTestContext> context;
    gm::GlDrawBackend* backend = nullptr;
};

GlEnvironment& existingEnvironment() {
    static GlEnvironment e;
    return e;
}

GlEnvironment& environment() {
    GlEnvironment& e = existingEnvironment();
    if (!e.context) {
        e.context = std::make_unique<lwtest::GlTestContext>();
        e.backend = &gm::GlDrawBackend::install();
        gm::Draw::init();
        gm::DrawRealtime::init();
    }
    return e;
}

class Teardown : public ::testing::Environment {
public:
    // Only a context the tests made: a run without drawing tests (or one whose window ran in
    // the application runner) has none to release.
    void TearDown() override {
        // Asks for the existing environment, since environment() would create a context here just
        // to release it.
        GlEnvironment& e = existingEnvironment();
        if (e.context && e.backend) {
            // The backend goes first, while the context it was installed under still exists.
            gm::GlDrawBackend::uninstall();
            e.context.reset();
        }
    }
};

::testing::Environment* const teardown = ::testing::AddGlobalTestEnvironment(new Teardown);

} // namespace

void PreviewGlTest::SetUp() {
    // A fatal failure here leaves SetUp early, and gtest then skips the test body.
    ASSERT_NE(environment().backend, nullptr);
    gm::Draw::setBackend(environment().backend);
}

void PreviewGlTest::TearDown() {
    // A test that ended inside a pushed frame leaves it on the stack, so this pops until none
    // remain.
    while (gm::DrawStack::depth() > 0)
        gm::DrawStack::pop();
    gm::Draw::flush();
    gm::DrawRealtime::flush();
}

Rgba pixelAt(const platform::Surface8u& s, int x, int y) {
    const uint8_t* p = s.pixel(x, y);
    // A surface without alpha reads as opaque, so it can match constants such as kRed.
    return {p[0], p[1], p[2], s.hasAlpha() ? p[3] : 255};
}

::testing::AssertionResult pixelNear(const platform::Surface8u& s, int x, int y, Rgba want, int tolerance) {
    const Rgba got = pixelAt(s, x, y);
    // The limit is inclusive in both directions: with tolerance 3, 252 matches 255 and 251 does
    // not.
    auto near = [tolerance](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
    if (near(got.r, want.r) && near(got.g, want.g) && near(got.b, want.b) && near(got.a, want.a))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << got.r << "," << got.g << ","
                                         << got.b << "," << got.a << " instead of " << want.r << "," << want.g << ","
                                         << want.b << "," << want.a;
}

::testing::AssertionResult pointNear(const platform::Surface8u& s, float px, float py, Rgba want, int tolerance) {
    const int x = int((px + 1.0f) * 0.5f * float(s.getWidth()));
    const int y = int((1.0f - py) * 0.5f * float(s.getHeight()));
    // A coordinate of 1 maps to the full width, such as 400, one past the last column 399, hence
    // the clamp.
    return pixelNear(s, std::min(x, s.getWidth() - 1), std::min(y, s.getHeight() - 1), want, tolerance);
}

Canvas::Canvas(int width, int height) : mFbo(platform::Fbo::create(width, height)) {}

platform::Surface8u Canvas::render(const std::function<void()>& draw) {
    {
        platform::ScopedFramebuffer bound(mFbo);
        platform::ScopedViewport viewport(0, 0, mFbo->getWidth(), mFbo->getHeight());
        gm::DrawStack::push(glm::vec2(mFbo->getSize()), {0, 0});
        gm::Draw::clear(gm::Color(0, 0, 0));
        draw();
        gm::DrawStack::pop();
    }
    return mFbo->readPixels8u();
}

platform::Texture2dRef makeTexture(int width, int height, const std::vector<Rgba>& texels) {
    platform::Surface8u s(width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Texels are row by row: at width 4, x 1 and y 2 read index 9, so the vector needs
            // width times height entries.
            const Rgba& t = texels[size_t(y * width + x)];
            s.setPixel(x, y, uint8_t(t.r), uint8_t(t.g), uint8_t(t.b), uint8_t(t.a));
        }
    platform::TextureFormat format;
    // Nearest filtering keeps neighbouring texels from blending, so tests can expect exact
    // colours.
    format.filter(GL_NEAREST).wrap(GL_REPEAT);
    return platform::Texture2d::create(s, format);
}

} // namespace previewtest
