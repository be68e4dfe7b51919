#pragma once
// Frame buffers with one RGBA8 colour texture and, when asked for, a depth buffer, and the
// read-back of their colour into an upright surface. The colour texture follows the
// row order of GlTexture.h: what was drawn at the top of the frame is at v = 1.
#include "platform/GlTexture.h"

namespace platform {

class Fbo;
using FboRef = std::shared_ptr<Fbo>;

struct FboFormat {
    TextureFormat color = TextureFormat().internal(GL_RGBA8);
    // Off by default: nothing the application draws tests depth, and a depth buffer would
    // double the memory of every picture and be cleared with it.
    bool depthBuffer = false;

    FboFormat& colorTexture(const TextureFormat& f) { color = f; return *this; }
    FboFormat& depth(bool on) { depthBuffer = on; return *this; }
};

class Fbo {
public:
    using Format = FboFormat;

    // Throws std::invalid_argument for a bad size, std::runtime_error when the driver
    // reports the frame buffer incomplete.
    static FboRef create(int width, int height, const Format& format = Format());

    ~Fbo();
    Fbo(const Fbo&) = delete;
    Fbo& operator=(const Fbo&) = delete;

    GLuint getId() const { return mId; }
    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    glm::ivec2 getSize() const { return {mWidth, mHeight}; }
    const Texture2dRef& getColorTexture() const { return mColor; }
    bool hasDepthBuffer() const { return mDepth != 0; }

    // Plain binds without restore; prefer ScopedFramebuffer.
    void bindFramebuffer(GLenum target = GL_FRAMEBUFFER) const;
    static void unbindFramebuffer(GLenum target = GL_FRAMEBUFFER);

    // The whole colour attachment, row 0 = top of the frame. RGB when alpha is false.
    Surface8u readPixels8u(bool alpha = true) const;

private:
    Fbo(int width, int height);

    GLuint mId = 0, mDepth = 0;
    int mWidth = 0, mHeight = 0;
    Texture2dRef mColor;
    uint64_t mContext = 0;
};

} // namespace platform
