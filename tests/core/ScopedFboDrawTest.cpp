/*
 * Checks against a real GL context that ScopedFboDraw redirects drawing into a frame buffer for
 * its lifetime and puts the former state back afterwards. GlState::read() takes a snapshot of
 * bindings, viewport, scissor and matrices; expectSame() compares two snapshots, while
 * expectDrawingTarget() checks the state inside a scope. The tests cover nested scopes, the pixels
 * really drawn, and a refused null buffer. They share one context, so each has to undo the GL
 * state it switched on.
 */
#include "core/ScopedFboDraw.h"
#include "platform/GlDraw.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "support/GlTestContext.h"

using namespace gm;

namespace {

// Snapshot of the state a scope may touch. Draw and read bindings are kept apart because GL can
// bind a different frame buffer to each.
struct GlState {
    GLint drawFbo = 0, readFbo = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLboolean scissor = GL_FALSE;
    glm::mat4 modelView{1.f}, projection{1.f};

    static GlState read()
    {
        GlState s;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFbo);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFbo);
        glGetIntegerv(GL_VIEWPORT, s.viewport);
        s.scissor = glIsEnabled(GL_SCISSOR_TEST);
        s.modelView = platform::MatrixStack::get().getModelView();
        s.projection = platform::MatrixStack::get().getProjection();
        return s;
    }
};

void expectSame(const GlState& a, const GlState& b, const char* where)
{
    EXPECT_EQ(a.drawFbo, b.drawFbo) << where;
    EXPECT_EQ(a.readFbo, b.readFbo) << where;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(a.viewport[i], b.viewport[i]) << where;
    EXPECT_EQ(a.scissor, b.scissor) << where;
    // Exact equality on purpose: a restore that recomputed the matrices with rounding errors would
    // fail here.
    EXPECT_EQ(a.modelView, b.modelView) << where;
    EXPECT_EQ(a.projection, b.projection) << where;
}

// Where a pixel coordinate of the scope lands in clip space.
glm::vec2 toClip(const glm::vec2& p)
{
    const glm::vec4 c = platform::MatrixStack::get().getModelViewProjection() * glm::vec4(p, 0.f, 1.f);
    return glm::vec2(c) / c.w;
}

void expectDrawingTarget(const platform::FboRef& fbo)
{
    const GlState s = GlState::read();
    EXPECT_EQ(GLuint(s.drawFbo), fbo->getId());
    EXPECT_EQ(GLuint(s.readFbo), fbo->getId());
    EXPECT_EQ(s.viewport[0], 0);
    EXPECT_EQ(s.viewport[1], 0);
    EXPECT_EQ(s.viewport[2], fbo->getWidth());
    EXPECT_EQ(s.viewport[3], fbo->getHeight());
    EXPECT_EQ(s.scissor, GL_FALSE);
    // Clip space has y pointing up, so pixel (0, 0) in the upper left must land at (-1, 1). For
    // the 32 by 16 buffer, pixel (32, 16) must land at (1, -1).
    const glm::vec2 topLeft = toClip({0, 0});
    const glm::vec2 bottomRight = toClip(glm::vec2(fbo->getSize()));
    EXPECT_NEAR(topLeft.x, -1.f, 1e-5f);
    EXPECT_NEAR(topLeft.y, 1.f, 1e-5f);
    EXPECT_NEAR(bottomRight.x, 1.f, 1e-5f);
    EXPECT_NEAR(bottomRight.y, -1.f, 1e-5f);
}

// One hidden window for the suite: making a context is the slow part.
class ScopedFboDrawTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sContext = new lwtest::GlTestContext(64, 64); }
    static void TearDownTestSuite()
    {
        delete sContext;
        sContext = nullptr;
    }
    // The matrix stack outlives a single test, so each one starts from a reset stack.
    void SetUp() override { platform::MatrixStack::get().reset(); }
    static lwtest::GlTestContext* sContext;
};

lwtest::GlTestContext* ScopedFboDrawTest::sContext = nullptr;

} // namespace

TEST_F(ScopedFboDrawTest, NestedScopesRestoreWhatWasSetBefore)
{
    const auto outerFbo = platform::Fbo::create(32, 16);
    // Differs from the outer buffer in both width and height, so a viewport or projection carried
    // over from the other scope cannot pass.
    const auto innerFbo = platform::Fbo::create(8, 24);
    const auto other = platform::Fbo::create(4, 4);

    // A state of someone else's: another buffer bound, odd viewport, scissor on, moved matrices.
    other->bindFramebuffer();
    glViewport(3, 5, 40, 20);
    glEnable(GL_SCISSOR_TEST);
    platform::MatrixStack::get().setMatricesWindow(100, 50);
    platform::MatrixStack::get().translate({7, 9});
    const GlState before = GlState::read();
    // Comparing the current matrices would not reveal a push without its pop, but the depth does.
    const size_t depth = platform::MatrixStack::get().depth();

    {
        utils::ScopedFboDraw outer(outerFbo);
        expectDrawingTarget(outerFbo);
        // The inner scope must return to the outer scope's state, not to the one from before both.
        const GlState inOuter = GlState::read();
        {
            utils::ScopedFboDraw inner(innerFbo);
            expectDrawingTarget(innerFbo);
        }
        expectSame(GlState::read(), inOuter, "after the inner scope");
    }
    expectSame(GlState::read(), before, "after the outer scope");
    EXPECT_EQ(platform::MatrixStack::get().depth(), depth);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDisable(GL_SCISSOR_TEST);
    platform::Fbo::unbindFramebuffer();
}

TEST_F(ScopedFboDrawTest, DrawsInPixelsFromTheUpperLeftWithScissorOff)
{
    const auto fbo = platform::Fbo::create(16, 8);
    platform::Surface8u red(2, 2, true);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            red.setPixel(x, y, 255, 0, 0, 255);
    const auto texture = platform::Texture2d::create(red);

    // A scissor box that would keep almost everything from being cleared.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    {
        utils::ScopedFboDraw scope(fbo);
        platform::glClearColorDepth({0, 0, 1, 1});
        // The flat red 2 by 2 texture is stretched over columns 2 to 5 and rows 1 to 2, so scaling
        // has no second colour to mix in.
        platform::drawTexture(texture, {2, 1}, {6, 3});
    }
    glDisable(GL_SCISSOR_TEST);

    // Row 0 is expected to be the top row. A picture stored upside down would show red in rows 5
    // and 6 instead of 1 and 2.
    const platform::Surface8u pixels = fbo->readPixels8u();
    auto isRed = [&](int x, int y) { const uint8_t* p = pixels.pixel(x, y); return p[0] == 255 && p[2] == 0; };
    auto isBlue = [&](int x, int y) { const uint8_t* p = pixels.pixel(x, y); return p[0] == 0 && p[2] == 255; };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 2 && x < 6 && y >= 1 && y < 3;
            EXPECT_TRUE(inside ? isRed(x, y) : isBlue(x, y)) << x << ", " << y;
        }
}

TEST_F(ScopedFboDrawTest, RejectsMissingFrameBufferAndLeavesStateAlone)
{
    glEnable(GL_SCISSOR_TEST);
    const GlState before = GlState::read();
    // A constructor that throws gets no destructor call, so the null check has to come before the
    // first state change; nothing would undo it later.
    EXPECT_THROW(utils::ScopedFboDraw scope(nullptr), std::invalid_argument);
    expectSame(GlState::read(), before, "after the refused scope");
    glDisable(GL_SCISSOR_TEST);
}
