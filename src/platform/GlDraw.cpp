/*
 * Draws one texture as a rectangle with a small shader and a four-vertex buffer that are kept
 * between calls. cache builds them on first use and again when their context is gone; drawTexture
 * then rewrites the vertices, binds program, vertex array and texture through scope guards, and
 * draws a strip.
 */
#include "platform/GlDraw.h"

#include "platform/GlScoped.h"
#include "platform/MatrixStack.h"

namespace platform {

namespace {

const char* kVertex = R"(#version 330
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
uniform mat4 uModelViewProjection;
out vec2 vUv;
void main() {
    vUv = uv;
    gl_Position = uModelViewProjection * vec4(position, 0.0, 1.0);
}
)";

const char* kFragment = R"(#version 330
in vec2 vUv;
uniform sampler2D uTexture;
out vec4 FragColor;
void main() {
    FragColor = texture(uTexture, vUv);
}
)";

// Made on first use in each context; objects of a context that is gone are dropped
// without GL calls (see Gl.h).
struct DrawCache {
    uint64_t context = 0;
    GlslProgRef prog;
    GlVaoRef vao;
    GlBufferRef vertices;
};

DrawCache& cache() {
    static DrawCache c;
    // A fresh cache has context 0, which never counts as alive, so the first call lands here too.
    if (!glContextAlive(c.context)) {
        c = DrawCache();
        c.context = glContextToken();
        c.prog = GlslProg::create(kVertex, kFragment, "texture drawing");
        c.prog->uniform("uTexture", 0);
        c.vao = GlVao::create();
        ScopedVao vao(c.vao);
        // Room for 4 vertices of 4 floats, 64 bytes: the stride is 16 bytes, with the position at
        // byte 0 and uv at byte 8.
        c.vertices = GlBuffer::create(GL_ARRAY_BUFFER, 16 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
        // The attribute calls record the buffer bound here into the vertex array bound above, so
        // both guards must be in force.
        ScopedBuffer vertices(c.vertices);
        GlVao::floatAttrib(0, 2, 4 * sizeof(float), 0);
        GlVao::floatAttrib(1, 2, 4 * sizeof(float), 2 * sizeof(float));
    }
    return c;
}

} // namespace

void drawTexture(const Texture2dRef& texture, const glm::vec2& upperLeft, const glm::vec2& lowerRight) {
    if (!texture) return;
    DrawCache& c = cache();
    // Triangle strip: upper-left, lower-left, upper-right, lower-right.
    const float v[16] = {
        upperLeft.x,  upperLeft.y,  0.0f, 1.0f,
        upperLeft.x,  lowerRight.y, 0.0f, 0.0f,
        lowerRight.x, upperLeft.y,  1.0f, 1.0f,
        lowerRight.x, lowerRight.y, 1.0f, 0.0f,
    };
    c.vertices->bufferSubData(0, sizeof v, v);

    ScopedGlslProg prog(c.prog);
    c.prog->uniform("uModelViewProjection", MatrixStack::get().getModelViewProjection());
    ScopedVao vao(c.vao);
    ScopedTextureBind bind(texture, 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace platform
