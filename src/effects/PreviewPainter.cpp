#include "effects/PreviewPainter.h"

#include <cmath>
#include <map>

#include "platform/GlBuffer.h"
#include "platform/GlScoped.h"
#include "platform/GlVao.h"
#include "platform/GlslProg.h"
#include "platform/Log.h"
#include "platform/MatrixStack.h"

namespace gm {

namespace {

// GL objects belong to the context they were made in; a new context makes them again.
struct QuadCache {
    uint64_t context = 0;
    platform::GlVaoRef vao;
    platform::GlBufferRef vertices;
    std::map<std::string, platform::GlslProgRef> programs;
};

QuadCache& cache() {
    static QuadCache c;
    if (!platform::glContextAlive(c.context)) {
        c = QuadCache();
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

void PreviewPainter::fillColumns(float x1, float x2, const Color& colour) {
    // Whole pixels: a band edge at x covers the pixels whose centres lie left of it.
    const int left = int(std::lround(x1));
    const int right = int(std::lround(x2));
    if (right <= left) return;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    platform::ScopedScissor scissor(viewport[0] + left, viewport[1], right - left, viewport[3]);
    platform::glClearColorDepth(glm::vec4(colour, 1.0f), false);
}

void PreviewPainter::shaderRect(const platform::GlslProgRef& prog, const Rectf& r) {
    if (!prog) return;
    QuadCache& c = cache();
    // Triangle strip: upper-left, lower-left, upper-right, lower-right.
    const float v[16] = {
        r.x1, r.y1, 0.0f, 1.0f,
        r.x1, r.y2, 0.0f, 0.0f,
        r.x2, r.y1, 1.0f, 1.0f,
        r.x2, r.y2, 1.0f, 0.0f,
    };
    c.vertices->bufferSubData(0, sizeof v, v);
    platform::ScopedGlslProg bound(prog);
    prog->uniform("uModelViewProjection", platform::MatrixStack::get().getModelViewProjection());
    platform::ScopedVao vao(c.vao);
    platform::ScopedBlend blend(false);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

platform::GlslProgRef PreviewPainter::loadProgram(const std::string& fragmentFile) {
    QuadCache& c = cache();
    auto found = c.programs.find(fragmentFile);
    if (found != c.programs.end()) return found->second;
    platform::GlslProgRef prog;
    try {
        prog = platform::GlslProg::createFromAssets("default.vert", fragmentFile);
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed to load the preview shader " + fragmentFile, e);
    }
    // A failed program is remembered too, so that a missing asset is logged once per context.
    c.programs[fragmentFile] = prog;
    return prog;
}

} // namespace gm
