/*
 * Checks that the scope guards put GL state back as they found it, and that the matrix stack maps
 * window coordinates correctly. The guard tests set up an unusual outer state, take a GlState
 * snapshot, nest guards over it and compare new snapshots as each level closes. Because the
 * snapshots come from GL itself, they don't depend on any bookkeeping in the guards. The matrix
 * tests are plain arithmetic on the shared stack and create no context; each resets the stack
 * first.
 */
#include "platform/GlScoped.h"
#include "platform/MatrixStack.h"
#include "support/GlTestContext.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The state the guards touch, read straight from GL.
struct GlState {
    GLint drawFbo, readFbo, viewport[4], scissorBox[4], program, vao, arrayBuffer, elementBuffer, activeTexture;
    GLint texture0, texture3, blendSrc, blendDst, blendSrcAlpha, blendDstAlpha;
    GLboolean blend, depthTest, depthWrite, scissorTest;

    // Leaves the state as it found it, so snapshots can be taken anywhere without upsetting the
    // guards under test.
    static GlState read() {
        GlState s{};
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFbo);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFbo);
        glGetIntegerv(GL_VIEWPORT, s.viewport);
        glGetIntegerv(GL_SCISSOR_BOX, s.scissorBox);
        glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vao);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &s.elementBuffer);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
        // A texture binding belongs to a unit, and GL reports only that of the active one. Units 0
        // and 3 are therefore selected in turn, and the unit saved just before is selected again
        // afterwards.
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture0);
        glActiveTexture(GL_TEXTURE3);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture3);
        glActiveTexture(GLenum(s.activeTexture));
        glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendSrc);
        glGetIntegerv(GL_BLEND_DST_RGB, &s.blendDst);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendSrcAlpha);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blendDstAlpha);
        s.blend = glIsEnabled(GL_BLEND);
        s.depthTest = glIsEnabled(GL_DEPTH_TEST);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthWrite);
        s.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
        return s;
    }
};

// Uses EXPECT throughout, so one run reports every field that differs.
void expectSame(const GlState& a, const GlState& b) {
    EXPECT_EQ(a.drawFbo, b.drawFbo);
    EXPECT_EQ(a.readFbo, b.readFbo);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.viewport[i], b.viewport[i]) << "viewport " << i;
        EXPECT_EQ(a.scissorBox[i], b.scissorBox[i]) << "scissor " << i;
    }
    EXPECT_EQ(a.program, b.program);
    EXPECT_EQ(a.vao, b.vao);
    EXPECT_EQ(a.arrayBuffer, b.arrayBuffer);
    EXPECT_EQ(a.elementBuffer, b.elementBuffer);
    EXPECT_EQ(a.activeTexture, b.activeTexture);
    EXPECT_EQ(a.texture0, b.texture0);
    EXPECT_EQ(a.texture3, b.texture3);
    EXPECT_EQ(a.blendSrc, b.blendSrc);
    EXPECT_EQ(a.blendDst, b.blendDst);
    EXPECT_EQ(a.blendSrcAlpha, b.blendSrcAlpha);
    EXPECT_EQ(a.blendDstAlpha, b.blendDstAlpha);
    EXPECT_EQ(a.blend, b.blend);
    EXPECT_EQ(a.depthTest, b.depthTest);
    EXPECT_EQ(a.depthWrite, b.depthWrite);
    EXPECT_EQ(a.scissorTest, b.scissorTest);
}

// These programs are only bound, never drawn with, so they need just enough to compile and link.
const char* kVertex = "#version 330\nvoid main() { gl_Position = vec4(0.0); }\n";
const char* kFragment = "#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";

} // namespace

TEST(GlScoped, NestedScopesRestoreWhatTheOuterOneSaw) {
    lwtest::GlTestContext context;
    // An outer state that differs from GL's defaults everywhere the guards act.
    FboRef outerFbo = Fbo::create(16, 16);
    GlslProgRef outerProg = GlslProg::create(kVertex, kFragment, "outer");
    GlVaoRef outerVao = GlVao::create();
    // The element buffer binding is part of the vertex array, so this has to be bound before
    // outerIndices is; the array buffer binding belongs to the context.
    outerVao->bind();
    GlBufferRef outerIndices = GlBuffer::create(GL_ELEMENT_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    outerIndices->bind();
    GlBufferRef outerVertices = GlBuffer::create(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    outerVertices->bind();
    Texture2dRef outerTexture = Texture2d::create(2, 2);
    outerFbo->bindFramebuffer();
    // Four different numbers expose a guard that mixes up position and size.
    glViewport(1, 2, 3, 4);
    glScissor(5, 6, 7, 8);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ZERO);
    outerProg->bind();
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, outerTexture->getId());
    // The texture guard below works on unit 3. Leaving unit 1 active shows whether it also
    // restores the active unit.
    glActiveTexture(GL_TEXTURE1);
    const GlState before = GlState::read();

    FboRef innerFbo = Fbo::create(8, 8);
    GlslProgRef innerProg = GlslProg::create(kVertex, kFragment, "inner");
    GlVaoRef innerVao = GlVao::create();
    Texture2dRef innerTexture = Texture2d::create(2, 2);
    GlBufferRef innerIndices = GlBuffer::create(GL_ELEMENT_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    GlBufferRef innerVertices = GlBuffer::create(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    // Uploads changed no binding.
    expectSame(GlState::read(), before);
    {
        ScopedFramebuffer framebuffer(innerFbo);
        ScopedViewport viewport(0, 0, 8, 8);
        ScopedScissor scissor(1, 1, 2, 2);
        ScopedBlend blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        ScopedDepth depth(false, true);
        ScopedGlslProg prog(innerProg);
        ScopedVao vao(innerVao);
        // Comes after the vertex array guard, so it binds into innerVao. Guards unwind in reverse,
        // so its restore also happens before outerVao returns; otherwise it would overwrite the
        // element binding recorded there.
        ScopedBuffer indices(innerIndices);
        ScopedBuffer vertices(innerVertices);
        // Uses the unit that holds the outer texture, so there is a binding to bring back.
        ScopedTextureBind texture(innerTexture, 3);
        // Overrides the depth test that the ScopedDepth above switched off. On leaving, it returns
        // to off first, and then the outer guard returns it to on.
        ScopedState state(GL_DEPTH_TEST, true);

        const GlState inside = GlState::read();
        EXPECT_EQ(GLuint(inside.drawFbo), innerFbo->getId());
        EXPECT_EQ(GLuint(inside.readFbo), innerFbo->getId());
        EXPECT_EQ(inside.viewport[2], 8);
        EXPECT_EQ(inside.scissorBox[2], 2);
        // The outer state left the scissor test at its default, off; the guard enables it as well
        // as setting the box.
        EXPECT_TRUE(inside.scissorTest);
        EXPECT_TRUE(inside.blend);
        EXPECT_EQ(inside.blendSrc, GL_SRC_ALPHA);
        EXPECT_EQ(inside.blendDstAlpha, GL_ONE);
        EXPECT_TRUE(inside.depthTest);
        EXPECT_TRUE(inside.depthWrite);
        EXPECT_EQ(GLuint(inside.program), innerProg->getHandle());
        EXPECT_EQ(GLuint(inside.vao), innerVao->getId());
        EXPECT_EQ(GLuint(inside.elementBuffer), innerIndices->getId());
        EXPECT_EQ(GLuint(inside.arrayBuffer), innerVertices->getId());
        EXPECT_EQ(GLuint(inside.texture3), innerTexture->getId());
        {
            // A second level on the same kinds of state.
            ScopedFramebuffer window(GLuint(0));
            // Zero stands for the default frame buffer and, below, for no program; the guards
            // accept raw names as well as wrapper objects.
            ScopedViewport viewport2(2, 2, 1, 1);
            ScopedBlend noBlend(false);
            ScopedGlslProg none(GLuint(0));
            EXPECT_FALSE(glIsEnabled(GL_BLEND));
        }
        // The inner level must return to this block's values, not to the outermost ones.
        expectSame(GlState::read(), inside);
    }
    expectSame(GlState::read(), before);
    // The element binding recorded in the outer vertex array survived.
    EXPECT_EQ(GLuint(before.elementBuffer), outerIndices->getId());
    EXPECT_EQ(glTakeErrors(), "");
}

TEST(GlScoped, ReadAndDrawFramebufferTargetsAreRestoredSeparately) {
    lwtest::GlTestContext context;
    FboRef a = Fbo::create(4, 4), b = Fbo::create(4, 4);
    // Two different frame buffers on the two targets make it visible if a guard treats them as
    // one.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, a->getId());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, b->getId());
    {
        ScopedFramebuffer read(a, GL_READ_FRAMEBUFFER);
        GLint drawFbo = 0, readFbo = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
        EXPECT_EQ(GLuint(drawFbo), a->getId());
        EXPECT_EQ(GLuint(readFbo), a->getId());
    }
    // The draw target must still be a while the read target is b again. Restoring through
    // GL_FRAMEBUFFER would have set both to the same name.
    GLint drawFbo = 0, readFbo = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFbo);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    EXPECT_EQ(GLuint(drawFbo), a->getId());
    EXPECT_EQ(GLuint(readFbo), b->getId());
    // Reading back an fbo leaves the caller's bindings alone too.
    a->readPixels8u();
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFbo);
    EXPECT_EQ(GLuint(readFbo), b->getId());
}

TEST(MatrixStack, WindowMatricesPutTheOriginAtTheUpperLeft) {
    MatrixStack& stack = MatrixStack::get();
    // The stack is shared by the whole process, so earlier tests may have left matrices on it.
    stack.reset();
    stack.setMatricesWindow(800, 600);
    struct Case {
        glm::vec2 point;
        glm::vec2 clip;
    } cases[] = {
        {{0, 0}, {-1, 1}},
        {{800, 600}, {1, -1}},
        {{400, 300}, {0, 0}},
        {{800, 0}, {1, 1}},
        {{0, 600}, {-1, -1}},
    };
    // The expected mapping is x' = 2x / 800 - 1 and y' = 1 - 2y / 600, so (800, 0) gives (1, 1),
    // the upper right corner.
    for (const Case& c : cases) {
        glm::vec4 p = stack.getModelViewProjection() * glm::vec4(c.point, 0, 1);
        EXPECT_NEAR(p.x / p.w, c.clip.x, 1e-6) << c.point.x << "," << c.point.y;
        EXPECT_NEAR(p.y / p.w, c.clip.y, 1e-6) << c.point.x << "," << c.point.y;
    }
}

TEST(MatrixStack, PushAndPopRestoreBothMatrices) {
    MatrixStack& stack = MatrixStack::get();
    stack.reset();
    stack.setMatricesWindow(100, 50);
    const glm::mat4 mvp = stack.getModelViewProjection();
    {
        ScopedMatrices scope;
        // The scope holds one level of its own on top of the base level.
        EXPECT_EQ(stack.depth(), 2u);
        stack.setMatricesWindow(10, 10);
        stack.translate({5, 5});
        glm::vec4 p = stack.getModelViewProjection() * glm::vec4(0, 0, 0, 1);
        EXPECT_NEAR(p.x, 0.0f, 1e-6); // (5, 5) is the centre of 10 x 10
        EXPECT_NEAR(p.y, 0.0f, 1e-6);
        stack.scale({2, 2});
        // The scale applies to the point before the earlier translation: 2.5 * 2 + 5 = 10, the
        // lower right corner. In the other order it would be (2.5 + 5) * 2 = 15, outside the
        // window.
        p = stack.getModelViewProjection() * glm::vec4(2.5f, 2.5f, 0, 1);
        EXPECT_NEAR(p.x, 1.0f, 1e-6);
        EXPECT_NEAR(p.y, -1.0f, 1e-6);
    }
    EXPECT_EQ(stack.depth(), 1u);
    // Compared exactly, without a tolerance: the pop must bring back the saved matrices
    // themselves.
    EXPECT_EQ(stack.getModelViewProjection(), mvp);
    // A pop too many keeps the last matrices rather than leaving an empty stack.
    stack.popMatrices();
    EXPECT_EQ(stack.depth(), 1u);
    EXPECT_EQ(stack.getModelViewProjection(), mvp);
}
