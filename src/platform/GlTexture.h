#pragma once
// 2-D OpenGL textures made empty or from an 8-bit surface.
//
// Row order: a surface (row 0 = top) is uploaded bottom row first, so texture
// coordinate v = 1 is the picture's top edge and v = 0 its bottom edge. Frame-buffer
// colour textures rendered with top-left window matrices come out the same way, so
// every texture is drawn upright with uv (0, 1) at a quad's upper-left corner and
// (1, 0) at its lower-right. getAreaTexCoords turns a pixel area given in picture
// coordinates (y downwards from the top row) into uv under this convention.
#include "platform/Gl.h"
#include "platform/PixelArea.h"
#include "platform/Surface.h"

#include <memory>

namespace platform {

class Texture2d;
using Texture2dRef = std::shared_ptr<Texture2d>;

// Defaults: linear filtering, clamp-to-edge, internal format from the surface
// (RGB8 or RGBA8), RGBA8 for empty textures.
struct TextureFormat {
    GLenum internalFormat = 0;
    GLenum wrapS = GL_CLAMP_TO_EDGE, wrapT = GL_CLAMP_TO_EDGE;
    GLenum minFilter = GL_LINEAR, magFilter = GL_LINEAR;

    TextureFormat& internal(GLenum f) { internalFormat = f; return *this; }
    TextureFormat& wrap(GLenum w) { wrapS = wrapT = w; return *this; }
    TextureFormat& wrapHorizontal(GLenum w) { wrapS = w; return *this; }
    TextureFormat& wrapVertical(GLenum w) { wrapT = w; return *this; }
    TextureFormat& filter(GLenum f) { minFilter = magFilter = f; return *this; }
    TextureFormat& minify(GLenum f) { minFilter = f; return *this; }
    TextureFormat& magnify(GLenum f) { magFilter = f; return *this; }
};

class Texture2d {
public:
    using Format = TextureFormat;

    // Throws std::invalid_argument for a size outside 1..GL_MAX_TEXTURE_SIZE or an
    // unsupported internal format.
    static Texture2dRef create(int width, int height, const Format& format = Format());
    static Texture2dRef create(const Surface8u& surface, const Format& format = Format());

    ~Texture2d();
    Texture2d(const Texture2d&) = delete;
    Texture2d& operator=(const Texture2d&) = delete;

    // Replaces the pixels; a surface of another size reallocates the texture.
    void update(const Surface8u& surface);

    GLuint getId() const { return mId; }
    GLenum getTarget() const { return GL_TEXTURE_2D; }
    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    glm::ivec2 getSize() const { return {mWidth, mHeight}; }
    GLenum getInternalFormat() const { return mFormat.internalFormat; }
    const Format& getFormat() const { return mFormat; }

    void setWrap(GLenum s, GLenum t);
    void setFilter(GLenum minFilter, GLenum magFilter);

    // uv rectangle (u1, v1, u2, v2) of the pixel area (x1, y1)-(x2, y2), y from the top.
    // Areas beyond the texture give coordinates outside 0..1 (repeat or clamp applies).
    glm::vec4 getAreaTexCoords(int x1, int y1, int x2, int y2) const;
    glm::vec4 getAreaTexCoords(const PixelArea& a) const { return getAreaTexCoords(a.x1, a.y1, a.x2, a.y2); }

    void bind(int unit = 0) const;
    void unbind(int unit = 0) const;

private:
    Texture2d(int width, int height, const Format& format);
    void allocate(const Surface8u* surface);

    GLuint mId = 0;
    int mWidth = 0, mHeight = 0;
    Format mFormat;
    uint64_t mContext = 0;
};

} // namespace platform
