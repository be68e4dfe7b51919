#include "preview/PropPass.h"

#include <map>

#include "core/DrawStack.h"
#include "platform/Files.h"
#include "platform/GlBuffer.h"
#include "platform/GlTexture.h"
#include "platform/GlVao.h"
#include "platform/ImageIo.h"
#include "platform/Log.h"
#include "platform/MatrixStack.h"

namespace gm::propPass {

namespace {

// GL objects belong to the context that made them; a new context makes them again.
struct PassCache {
    uint64_t context = 0;
    platform::GlVaoRef vao;
    platform::GlBufferRef vertices;
    std::map<std::string, platform::GlslProgRef> programs;
    std::map<std::string, TextureRef> pictures;
};

PassCache& cache() {
    static PassCache c;
    if (!platform::glContextAlive(c.context)) {
        c = PassCache();
        c.context = platform::glContextToken();
        c.vao = platform::GlVao::create();
        platform::ScopedVao vao(c.vao);
        c.vertices = platform::GlBuffer::create(GL_ARRAY_BUFFER, 16 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
        platform::ScopedBuffer vertices(c.vertices);
        platform::GlVao::floatAttrib(0, 2, 4 * sizeof(float), 0);
        platform::GlVao::floatAttrib(1, 2, 4 * sizeof(float), 2 * sizeof(float));
    }
    return c;
}

} // namespace

platform::GlslProgRef program(const std::string& fragmentFile) {
    PassCache& c = cache();
    auto found = c.programs.find(fragmentFile);
    if (found != c.programs.end()) return found->second;
    platform::GlslProgRef prog;
    try {
        prog = platform::GlslProg::createFromAssets("default.vert", fragmentFile);
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed to build the preview shader " + fragmentFile, e);
    }
    // A failure is remembered too, so that it is logged once per context.
    c.programs[fragmentFile] = prog;
    return prog;
}

TextureRef picture(const std::string& fileName) {
    PassCache& c = cache();
    auto found = c.pictures.find(fileName);
    if (found != c.pictures.end()) return found->second;
    TextureRef texture;
    try {
        texture = platform::Texture2d::create(platform::loadImage(platform::assetDir() / fileName));
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed to load the preview picture " + fileName, e);
    }
    c.pictures[fileName] = texture;
    return texture;
}

ClampedTexture::ClampedTexture(const TextureRef& t) : texture(t) {
    if (texture) texture->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
}

ClampedTexture::~ClampedTexture() {
    if (texture) texture->setWrap(GL_REPEAT, GL_REPEAT);
}

PassState::PassState(const platform::GlslProgRef& prog)
    : blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE), bound(prog) {}

void drawQuad(const platform::GlslProg& prog, const Rectf& r) {
    PassCache& c = cache();
    // Triangle strip: upper-left, lower-left, upper-right, lower-right.
    const float v[16] = {
        r.x1, r.y1, 0.0f, 1.0f,
        r.x1, r.y2, 0.0f, 0.0f,
        r.x2, r.y1, 1.0f, 1.0f,
        r.x2, r.y2, 1.0f, 0.0f,
    };
    c.vertices->bufferSubData(0, sizeof v, v);
    // Inside a drawing frame the rectangle is in its UI points, as for the batched renderers.
    prog.uniform("uModelViewProjection", DrawStack::depth() > 0 ? DrawStack::getProjection()
                                                                : platform::MatrixStack::get().getModelViewProjection());
    platform::ScopedVao vao(c.vao);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace gm::propPass
