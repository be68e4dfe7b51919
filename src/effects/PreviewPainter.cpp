/*
 * Fills column bands by clearing a scissored part of the viewport, and rectangles by drawing a
 * quad with a cached program and the current matrices.
 */
#include "effects/PreviewPainter.h"

#include <cmath>

#include "core/ShaderCache.h"
#include "platform/GlScoped.h"
#include "platform/GlslProg.h"
#include "platform/MatrixStack.h"

namespace gm {

void PreviewPainter::fillColumns(float x1, float x2, const Color& colour) {
    // Whole pixels: a band edge at x covers the pixels whose centres lie left of it.
    const int left = int(std::lround(x1));
    // Both edges round before the comparison: 0.6 to 1.4 gives 1 and 1, an empty band that draws
    // nothing.
    const int right = int(std::lround(x2));
    if (right <= left) return;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // A clear ignores the viewport but honours the scissor box, which is in window coordinates,
    // hence the added viewport origin.
    platform::ScopedScissor scissor(viewport[0] + left, viewport[1], right - left, viewport[3]);
    platform::glClearColorDepth(glm::vec4(colour, 1.0f), false);
}

void PreviewPainter::shaderRect(const platform::GlslProgRef& prog, const Rectf& r) {
    if (!prog) return;
    platform::ScopedBlend blend(false);
    ShaderCache::drawQuad(*prog, r, platform::MatrixStack::get().getModelViewProjection());
}

platform::GlslProgRef PreviewPainter::loadProgram(const std::string& fragmentFile) {
    return ShaderCache::find(fragmentFile);
}

} // namespace gm
