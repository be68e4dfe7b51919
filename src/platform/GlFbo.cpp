/*
 * Makes an off-screen frame buffer from a colour texture and an optional depth renderbuffer, and
 * reads its colour back to memory. create attaches the parts and checks the result; readPixels8u
 * copies the pixels out and turns them top row first. Both change bindings under a
 * FramebufferRestore, so the caller's frame buffers come back even when an exception leaves the
 * function.
 */
#include "platform/GlFbo.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace platform {

namespace {

// Draw and read are saved apart because they can differ, while a bind to GL_FRAMEBUFFER sets both.
struct FramebufferRestore {
    GLint draw = 0, read = 0, renderbuffer = 0;
    FramebufferRestore() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    }
    ~FramebufferRestore() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
        glBindRenderbuffer(GL_RENDERBUFFER, GLuint(renderbuffer));
    }
};

} // namespace

FboRef Fbo::create(int width, int height, const Format& format) {
    Texture2d::Format colorFormat = format.color;
    if (colorFormat.internalFormat == 0) colorFormat.internalFormat = GL_RGBA8;
    // Makes the colour texture first: it validates the size.
    Texture2dRef color = Texture2d::create(width, height, colorFormat);
    // Owned from here on: if the completeness check throws, restore rebinds the old frame buffer
    // first, then the destructor frees the GL names.
    FboRef fbo(new Fbo(width, height));
    fbo->mColor = color;

    FramebufferRestore restore;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo->mId);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color->getId(), 0);
    if (format.depthBuffer) {
        glGenRenderbuffers(1, &fbo->mDepth);
        glBindRenderbuffer(GL_RENDERBUFFER, fbo->mDepth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, fbo->mDepth);
    }
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        throw std::runtime_error("Frame buffer " + std::to_string(width) + "x" + std::to_string(height) +
                                 " is incomplete (status " + std::to_string(status) + ")");
    return fbo;
}

Fbo::Fbo(int width, int height) : mWidth(width), mHeight(height), mContext(glContextToken()) {
    glGenFramebuffers(1, &mId);
}

Fbo::~Fbo() {
    if (!glContextAlive(mContext)) return;
    if (mDepth) glDeleteRenderbuffers(1, &mDepth);
    if (mId) glDeleteFramebuffers(1, &mId);
}

void Fbo::bindFramebuffer(GLenum target) const { glBindFramebuffer(target, mId); }

void Fbo::unbindFramebuffer(GLenum target) { glBindFramebuffer(target, 0); }

Surface8u Fbo::readPixels8u(bool alpha) const {
    Surface8u out(mWidth, mHeight, alpha);
    size_t rowBytes = out.getRowBytes();
    // Holds the rows in GL's order; with height 3, row 0 of the result comes from row 2 here.
    std::vector<uint8_t> rows(rowBytes * size_t(mHeight));

    FramebufferRestore restore;
    GLint packAlignment = 4, readBuffer = GL_BACK;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, mId);
    // The read buffer setting belongs to the bound frame buffer, so it is read after the bind and
    // put back before restore switches away.
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Rows must be packed tightly: an RGB row 3 pixels wide is 9 bytes, which an alignment of 4
    // would pad to 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, mWidth, mHeight, alpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glReadBuffer(GLenum(readBuffer));

    // GL returns the bottom row first.
    for (int y = 0; y < mHeight; ++y)
        std::memcpy(out.getData() + size_t(y) * rowBytes, rows.data() + size_t(mHeight - 1 - y) * rowBytes, rowBytes);
    return out;
}

} // namespace platform
