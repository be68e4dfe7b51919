/*
 * Thin layer over the shader and picture caches that gives the prop passes one projection rule and
 * guards that undo their GL state when they go out of scope.
 */
#include "preview/PropPass.h"

#include "core/DrawStack.h"
#include "core/ShaderCache.h"
#include "platform/MatrixStack.h"
#include "ui/PictureCache.h"

namespace gm::propPass {

platform::GlslProgRef program(const std::string& fragmentFile) { return ShaderCache::find(fragmentFile); }

TextureRef picture(const std::string& fileName) { return PictureCache::get(fileName); }

ClampedTexture::ClampedTexture(const TextureRef& t) : texture(t) {
    // A missing picture is allowed: both ends of the guard then do nothing.
    if (texture) texture->setWrap(GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
}

ClampedTexture::~ClampedTexture() {
    if (texture) texture->setWrap(GL_REPEAT, GL_REPEAT);
}

PassState::PassState(const platform::GlslProgRef& prog)
    : blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE), bound(prog) {}

namespace {

// Inside a drawing frame the points are UI points, as for the batched renderers.
glm::mat4 projection() {
    // The depth is tested first because getProjection() belongs to a pushed frame; with none, the
    // current matrices apply. Looked up at each draw, so a frame pushed in between counts.
    return DrawStack::depth() > 0 ? DrawStack::getProjection() : platform::MatrixStack::get().getModelViewProjection();
}

} // namespace

void drawQuad(const platform::GlslProg& prog, const Rectf& r) { ShaderCache::drawQuad(prog, r, projection()); }

void drawStrip(const platform::GlslProg& prog, const float* vertices, size_t count) {
    ShaderCache::drawStrip(prog, vertices, count, projection());
}

} // namespace gm::propPass
