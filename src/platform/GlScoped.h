#pragma once
// Scope guards for OpenGL state: each reads the state it changes when it is made and
// puts it back when it ends, so nested scopes restore exactly what the outer one saw,
// whoever set it. A small family of guards kept in one file, like the state they guard.
#include "platform/GlBuffer.h"
#include "platform/GlFbo.h"
#include "platform/GlVao.h"
#include "platform/GlslProg.h"

namespace platform {

// Binds a frame buffer (0 = the window) to GL_FRAMEBUFFER (read and draw) or to one of
// GL_READ_FRAMEBUFFER / GL_DRAW_FRAMEBUFFER.
class ScopedFramebuffer {
public:
    explicit ScopedFramebuffer(const FboRef& fbo, GLenum target = GL_FRAMEBUFFER);
    explicit ScopedFramebuffer(GLuint id, GLenum target = GL_FRAMEBUFFER);
    ~ScopedFramebuffer();
    ScopedFramebuffer(const ScopedFramebuffer&) = delete;
    ScopedFramebuffer& operator=(const ScopedFramebuffer&) = delete;

private:
    GLenum mTarget;
    GLint mDraw = 0, mRead = 0;
};

// Viewport in device pixels, origin at the bottom left as GL has it.
class ScopedViewport {
public:
    ScopedViewport(int x, int y, int width, int height);
    ScopedViewport(const glm::ivec2& origin, const glm::ivec2& size);
    ~ScopedViewport();
    ScopedViewport(const ScopedViewport&) = delete;
    ScopedViewport& operator=(const ScopedViewport&) = delete;

private:
    GLint mPrevious[4] = {0, 0, 0, 0};
};

// Narrows the box x1..x2, y1..y2 (device pixels, origin bottom left, x2 and y2 excluded) to the
// scissor box in force, when the scissor test is on.
void clipToScissor(int& x1, int& y1, int& x2, int& y2);

// Enables the scissor test with the box (device pixels, origin bottom left).
class ScopedScissor {
public:
    ScopedScissor(int x, int y, int width, int height);
    ~ScopedScissor();
    ScopedScissor(const ScopedScissor&) = delete;
    ScopedScissor& operator=(const ScopedScissor&) = delete;

private:
    GLboolean mWasEnabled = GL_FALSE;
    GLint mPrevious[4] = {0, 0, 0, 0};
};

// Turns one capability (GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST ...) on or off.
class ScopedState {
public:
    ScopedState(GLenum capability, bool enable);
    ~ScopedState();
    ScopedState(const ScopedState&) = delete;
    ScopedState& operator=(const ScopedState&) = delete;

private:
    GLenum mCapability;
    GLboolean mWasEnabled = GL_FALSE;
};

// Blending on or off; the four-factor form turns it on with separate colour and alpha
// factors.
class ScopedBlend {
public:
    explicit ScopedBlend(bool enable);
    ScopedBlend(GLenum srcColor, GLenum dstColor, GLenum srcAlpha, GLenum dstAlpha);
    ~ScopedBlend();
    ScopedBlend(const ScopedBlend&) = delete;
    ScopedBlend& operator=(const ScopedBlend&) = delete;

private:
    void save();
    GLboolean mWasEnabled = GL_FALSE;
    GLint mSrcColor = GL_ONE, mDstColor = GL_ZERO, mSrcAlpha = GL_ONE, mDstAlpha = GL_ZERO;
};

// Depth test and depth writes.
class ScopedDepth {
public:
    ScopedDepth(bool test, bool write);
    ~ScopedDepth();
    ScopedDepth(const ScopedDepth&) = delete;
    ScopedDepth& operator=(const ScopedDepth&) = delete;

private:
    GLboolean mWasTesting = GL_FALSE, mWasWriting = GL_TRUE;
};

class ScopedGlslProg {
public:
    explicit ScopedGlslProg(const GlslProgRef& prog);
    explicit ScopedGlslProg(GLuint program);
    ~ScopedGlslProg();
    ScopedGlslProg(const ScopedGlslProg&) = delete;
    ScopedGlslProg& operator=(const ScopedGlslProg&) = delete;

private:
    GLint mPrevious = 0;
};

class ScopedVao {
public:
    explicit ScopedVao(const GlVaoRef& vao);
    ~ScopedVao();
    ScopedVao(const ScopedVao&) = delete;
    ScopedVao& operator=(const ScopedVao&) = delete;

private:
    GLint mPrevious = 0;
};

// Binds a buffer to its target. For an index buffer the binding belongs to the bound
// vertex array object: make this scope inside the ScopedVao it is meant for.
class ScopedBuffer {
public:
    explicit ScopedBuffer(const GlBufferRef& buffer);
    ~ScopedBuffer();
    ScopedBuffer(const ScopedBuffer&) = delete;
    ScopedBuffer& operator=(const ScopedBuffer&) = delete;

private:
    GLenum mTarget;
    GLint mPrevious = 0;
};

// Binds a texture to a texture unit; restores that unit's binding and the active unit.
class ScopedTextureBind {
public:
    ScopedTextureBind(const Texture2dRef& texture, int unit = 0);
    ~ScopedTextureBind();
    ScopedTextureBind(const ScopedTextureBind&) = delete;
    ScopedTextureBind& operator=(const ScopedTextureBind&) = delete;

private:
    int mUnit;
    GLint mPreviousActive = GL_TEXTURE0, mPrevious = 0;
};

} // namespace platform
