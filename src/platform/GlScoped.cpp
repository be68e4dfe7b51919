/*
 * Saves a piece of OpenGL state in each guard's constructor, changes it, and writes the saved
 * value back in the destructor. The values are read from GL and sit in the guard itself, so guards
 * nest as long as they end in reverse order, as local variables do. Both ends need the same
 * context to be current. clipToScissor stands apart: it only reads state, to cut a box down to the
 * scissor in force.
 */
#include "platform/GlScoped.h"

#include <algorithm>

namespace platform {

// An empty reference binds 0, the window's frame buffer.
ScopedFramebuffer::ScopedFramebuffer(const FboRef& fbo, GLenum target)
    : ScopedFramebuffer(fbo ? fbo->getId() : 0, target) {}

ScopedFramebuffer::ScopedFramebuffer(GLuint id, GLenum target) : mTarget(target) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &mDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &mRead);
    glBindFramebuffer(target, id);
}

ScopedFramebuffer::~ScopedFramebuffer() {
    // Only the side that was bound goes back, so a change made to the other side within the scope
    // stays.
    if (mTarget == GL_FRAMEBUFFER || mTarget == GL_DRAW_FRAMEBUFFER) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(mDraw));
    if (mTarget == GL_FRAMEBUFFER || mTarget == GL_READ_FRAMEBUFFER) glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(mRead));
}

ScopedViewport::ScopedViewport(int x, int y, int width, int height) {
    glGetIntegerv(GL_VIEWPORT, mPrevious);
    glViewport(x, y, width, height);
}

ScopedViewport::ScopedViewport(const glm::ivec2& origin, const glm::ivec2& size)
    : ScopedViewport(origin.x, origin.y, size.x, size.y) {}

ScopedViewport::~ScopedViewport() { glViewport(mPrevious[0], mPrevious[1], mPrevious[2], mPrevious[3]); }

// Intersects the two boxes: x from 10 to 50 with a scissor at 20, 20 wide, becomes 20 to 40. Boxes
// that do not meet give x2 <= x1 or y2 <= y1, which callers must take as empty.
void clipToScissor(int& x1, int& y1, int& x2, int& y2) {
    if (!glIsEnabled(GL_SCISSOR_TEST)) return;
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    x1 = std::max(x1, box[0]);
    y1 = std::max(y1, box[1]);
    x2 = std::min(x2, box[0] + box[2]);
    y2 = std::min(y2, box[1] + box[3]);
}

// Replaces the box in force rather than intersecting with it. The old box is kept even when the
// test was off, as GL holds the two independently.
ScopedScissor::ScopedScissor(int x, int y, int width, int height) {
    mWasEnabled = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, mPrevious);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, width, height);
}

ScopedScissor::~ScopedScissor() {
    glScissor(mPrevious[0], mPrevious[1], mPrevious[2], mPrevious[3]);
    if (mWasEnabled) glEnable(GL_SCISSOR_TEST);
    else glDisable(GL_SCISSOR_TEST);
}

ScopedState::ScopedState(GLenum capability, bool enable) : mCapability(capability) {
    mWasEnabled = glIsEnabled(capability);
    if (enable) glEnable(capability);
    else glDisable(capability);
}

ScopedState::~ScopedState() {
    if (mWasEnabled) glEnable(mCapability);
    else glDisable(mCapability);
}

// Colour and alpha factors are separate in GL, so four values are needed; the blend equation is
// not covered.
void ScopedBlend::save() {
    mWasEnabled = glIsEnabled(GL_BLEND);
    glGetIntegerv(GL_BLEND_SRC_RGB, &mSrcColor);
    glGetIntegerv(GL_BLEND_DST_RGB, &mDstColor);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &mSrcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &mDstAlpha);
}

// Leaves the factors as they are, but a change made to them within the scope is undone too.
ScopedBlend::ScopedBlend(bool enable) {
    save();
    if (enable) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
}

ScopedBlend::ScopedBlend(GLenum srcColor, GLenum dstColor, GLenum srcAlpha, GLenum dstAlpha) {
    save();
    glEnable(GL_BLEND);
    glBlendFuncSeparate(srcColor, dstColor, srcAlpha, dstAlpha);
}

ScopedBlend::~ScopedBlend() {
    glBlendFuncSeparate(GLenum(mSrcColor), GLenum(mDstColor), GLenum(mSrcAlpha), GLenum(mDstAlpha));
    if (mWasEnabled) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
}

ScopedDepth::ScopedDepth(bool test, bool write) {
    mWasTesting = glIsEnabled(GL_DEPTH_TEST);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mWasWriting);
    if (test) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    glDepthMask(write ? GL_TRUE : GL_FALSE);
}

ScopedDepth::~ScopedDepth() {
    if (mWasTesting) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    glDepthMask(mWasWriting);
}

ScopedGlslProg::ScopedGlslProg(const GlslProgRef& prog) : ScopedGlslProg(prog ? prog->getHandle() : 0) {}

ScopedGlslProg::ScopedGlslProg(GLuint program) {
    glGetIntegerv(GL_CURRENT_PROGRAM, &mPrevious);
    glUseProgram(program);
}

ScopedGlslProg::~ScopedGlslProg() { glUseProgram(GLuint(mPrevious)); }

ScopedVao::ScopedVao(const GlVaoRef& vao) {
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &mPrevious);
    glBindVertexArray(vao ? vao->getId() : 0);
}

ScopedVao::~ScopedVao() { glBindVertexArray(GLuint(mPrevious)); }

// GL binds and queries through different names; a target other than the index buffer is taken as
// GL_ARRAY_BUFFER.
static GLenum bindingQuery(GLenum target) {
    return target == GL_ELEMENT_ARRAY_BUFFER ? GL_ELEMENT_ARRAY_BUFFER_BINDING : GL_ARRAY_BUFFER_BINDING;
}

// buffer must not be empty, since its target decides which binding to save.
ScopedBuffer::ScopedBuffer(const GlBufferRef& buffer) : mTarget(buffer->getTarget()) {
    glGetIntegerv(bindingQuery(mTarget), &mPrevious);
    buffer->bind();
}

ScopedBuffer::~ScopedBuffer() { glBindBuffer(mTarget, GLuint(mPrevious)); }

ScopedTextureBind::ScopedTextureBind(const Texture2dRef& texture, int unit) : mUnit(unit) {
    glGetIntegerv(GL_ACTIVE_TEXTURE, &mPreviousActive);
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    // This query answers for the active unit, so the unit has to be selected first.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &mPrevious);
    glBindTexture(GL_TEXTURE_2D, texture ? texture->getId() : 0);
}

ScopedTextureBind::~ScopedTextureBind() {
    // Code inside the scope may have switched units, so select this one again before rebinding;
    // the caller's active unit goes back last.
    glActiveTexture(GLenum(GL_TEXTURE0 + mUnit));
    glBindTexture(GL_TEXTURE_2D, GLuint(mPrevious));
    glActiveTexture(GLenum(mPreviousActive));
}

} // namespace platform
