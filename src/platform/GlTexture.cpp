/*
 * Creates 2D textures, blank or from a surface, and changes their pixels, wrap and filter later.
 * Both create forms settle the format, check it and the size, then let allocate set the parameters
 * and storage; update reuses that storage when the size matches and otherwise goes through
 * allocate again. Surfaces are flipped before upload. These changes happen under an UploadState,
 * while bind and unbind leave the caller's state changed.
 */
#include "platform/GlTexture.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

namespace {

bool supportedInternal(GLenum f) { return f == GL_RGB8 || f == GL_RGBA8; }

void checkSize(int width, int height) {
    // Asks the driver for its limit, so a context must be current.
    int limit = glMaxTextureSize();
    if (width < 1 || height < 1 || width > limit || height > limit)
        throw std::invalid_argument("Texture size " + std::to_string(width) + "x" + std::to_string(height) +
                                    " is outside 1.." + std::to_string(limit));
}

// Keeps and restores the caller's texture binding of the active unit and the unpack
// alignment, so creating a texture never disturbs a renderer's state.
struct UploadState {
    GLint binding = 0, alignment = 4;
    UploadState() {
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        // Surface rows are uploaded without padding: an RGB row 3 pixels wide is 9 bytes, where an
        // alignment of 4 would make GL step 12 bytes per row.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~UploadState() {
        glBindTexture(GL_TEXTURE_2D, GLuint(binding));
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    }
};

// Bottom row first: see the row-order note in the header.
std::vector<uint8_t> bottomRowFirst(const Surface8u& surface) {
    const size_t rowBytes = surface.getRowBytes();
    const int height = surface.getHeight();
    std::vector<uint8_t> flipped(rowBytes * size_t(height));
    // With height 3, surface row 0 goes to row 2, so the top of the picture ends up at v = 1.
    for (int y = 0; y < height; ++y)
        std::memcpy(flipped.data() + size_t(height - 1 - y) * rowBytes, surface.getData() + size_t(y) * rowBytes,
                    rowBytes);
    return flipped;
}

} // namespace

Texture2dRef Texture2d::create(int width, int height, const Format& format) {
    Format f = format;
    if (f.internalFormat == 0) f.internalFormat = GL_RGBA8;
    if (!supportedInternal(f.internalFormat))
        throw std::invalid_argument("Unsupported texture format " + std::to_string(f.internalFormat));
    checkSize(width, height);
    Texture2dRef t(new Texture2d(width, height, f));
    // Reserves storage only: the pixels are undefined until something draws or uploads.
    t->allocate(nullptr);
    return t;
}

Texture2dRef Texture2d::create(const Surface8u& surface, const Format& format) {
    Format f = format;
    // Follows the surface, so a picture without alpha is stored without it unless the format asks
    // otherwise.
    if (f.internalFormat == 0) f.internalFormat = surface.hasAlpha() ? GL_RGBA8 : GL_RGB8;
    if (!supportedInternal(f.internalFormat))
        throw std::invalid_argument("Unsupported texture format " + std::to_string(f.internalFormat));
    // Checked before the texture object is made, so a bad size generates no GL name.
    checkSize(surface.getWidth(), surface.getHeight());
    Texture2dRef t(new Texture2d(surface.getWidth(), surface.getHeight(), f));
    t->allocate(&surface);
    return t;
}

Texture2d::Texture2d(int width, int height, const Format& format)
    : mWidth(width), mHeight(height), mFormat(format), mContext(glContextToken()) {
    glGenTextures(1, &mId);
}

Texture2d::~Texture2d() {
    if (mId && glContextAlive(mContext)) glDeleteTextures(1, &mId);
}

void Texture2d::allocate(const Surface8u* surface) {
    UploadState state;
    glBindTexture(GL_TEXTURE_2D, mId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(mFormat.wrapS));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(mFormat.wrapT));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(mFormat.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(mFormat.magFilter));
    // There is just level 0. Without this limit, a mipmapping min filter would find levels missing
    // and the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    if (!surface) {
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(mFormat.internalFormat), mWidth, mHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, nullptr);
        return;
    }
    const std::vector<uint8_t> flipped = bottomRowFirst(*surface);
    GLenum layout = surface->hasAlpha() ? GL_RGBA : GL_RGB;
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(mFormat.internalFormat), mWidth, mHeight, 0, layout, GL_UNSIGNED_BYTE,
                 flipped.data());
}

// The texture keeps its id and internal format whatever the surface has: an RGBA surface put into
// a GL_RGB8 texture loses its alpha.
void Texture2d::update(const Surface8u& surface) {
    if (surface.getWidth() == mWidth && surface.getHeight() == mHeight) {
        // Same size: new pixels into the storage the texture already has.
        UploadState state;
        glBindTexture(GL_TEXTURE_2D, mId);
        const std::vector<uint8_t> rows = bottomRowFirst(surface);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, mWidth, mHeight, surface.hasAlpha() ? GL_RGBA : GL_RGB,
                        GL_UNSIGNED_BYTE, rows.data());
        return;
    }
    // Checked before the members change, so a size that throws leaves the texture as it was.
    checkSize(surface.getWidth(), surface.getHeight());
    mWidth = surface.getWidth();
    mHeight = surface.getHeight();
    allocate(&surface);
}

void Texture2d::setWrap(GLenum s, GLenum t) {
    // Kept in mFormat as well, since allocate sets the parameters from there when update changes
    // the size.
    mFormat.wrapS = s;
    mFormat.wrapT = t;
    UploadState state;
    glBindTexture(GL_TEXTURE_2D, mId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(s));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(t));
}

void Texture2d::setFilter(GLenum minFilter, GLenum magFilter) {
    mFormat.minFilter = minFilter;
    mFormat.magFilter = magFilter;
    UploadState state;
    glBindTexture(GL_TEXTURE_2D, mId);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(magFilter));
}

// Takes pixel corners counted from the top and turns y around: in a 100 x 200 texture, 10, 20, 50,
// 60 gives 0.1, 0.9, 0.5, 0.7. Nothing is clamped, so corners outside the texture give values
// outside 0..1.
glm::vec4 Texture2d::getAreaTexCoords(int x1, int y1, int x2, int y2) const {
    float w = float(mWidth), h = float(mHeight);
    return {float(x1) / w, 1.0f - float(y1) / h, float(x2) / w, 1.0f - float(y2) / h};
}

// Leaves the unit active and the texture bound; ScopedTextureBind is the form that restores both.
void Texture2d::bind(int unit) const {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, mId);
}

void Texture2d::unbind(int unit) const {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace platform
