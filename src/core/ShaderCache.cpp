/*
 * Keeps one built program per fragment shader file, and one vertex array and buffer that all
 * strips are drawn from. get() throws when a program cannot be built, while find() logs it and
 * remembers the failure. Drawing runs from drawRect through drawQuad to drawStrip, each adding a
 * default. All state sits in one Cache tied to a GL context and is replaced once that context is
 * gone.
 */
#include "core/ShaderCache.h"

#include <algorithm>
#include <map>

#include "core/DrawStack.h"
#include "platform/GlBuffer.h"
#include "platform/GlScoped.h"
#include "platform/GlVao.h"
#include "platform/GlslProg.h"
#include "platform/Log.h"

namespace gm {

namespace {

// GL objects belong to the context they were made in.
struct Cache {
    // 0 until the cache is first used with a context.
    uint64_t context = 0;
    std::map<std::string, platform::GlslProgRef> programs;
    platform::GlVaoRef vao;
    platform::GlBufferRef vertices;
};

Cache& cache() {
    static Cache c;
    // The handles of a dead context mean nothing in a new one, so everything is dropped before the
    // new token is taken.
    if (c.context != 0 && !platform::glContextAlive(c.context)) c = Cache();
    if (c.context == 0) c.context = platform::glContextToken();
    return c;
}

} // namespace

std::shared_ptr<platform::GlslProg> ShaderCache::get(const std::string& fragmentFile) {
    if (platform::glContextToken() == 0)
        throw platform::GlslProgException("No OpenGL context for the program " + fragmentFile);
    Cache& c = cache();
    auto found = c.programs.find(fragmentFile);
    // A null entry left by find() does not count as a hit: the build is tried again, so the caller
    // gets the exception.
    if (found != c.programs.end() && found->second) return found->second;
    auto prog = platform::GlslProg::createFromAssets("default.vert", fragmentFile);
    c.programs[fragmentFile] = prog;
    return prog;
}

std::shared_ptr<platform::GlslProg> ShaderCache::find(const std::string& fragmentFile) {
    Cache& c = cache();
    auto found = c.programs.find(fragmentFile);
    // A stored null is returned too, so a broken shader is not rebuilt and logged on every frame.
    if (found != c.programs.end()) return found->second;
    platform::GlslProgRef prog;
    try {
        prog = get(fragmentFile);
    } catch (const std::exception& e) {
        LW_LOG_EXC("Failed to build the shader " + fragmentFile, e);
    }
    c.programs[fragmentFile] = prog;
    return prog;
}

// Includes the null entries of programs that failed in find().
size_t ShaderCache::size() { return cache().programs.size(); }

// Also forgets failures, so find() tries those files again.
void ShaderCache::release() { cache() = Cache(); }

void ShaderCache::drawRect(const platform::GlslProg& prog, const Rectf& r) {
    // Blended over what lies below as Draw blends, keeping the target's alpha.
    platform::ScopedBlend blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    drawQuad(prog, r, DrawStack::getProjection());
}

void ShaderCache::drawQuad(const platform::GlslProg& prog, const Rectf& r, const glm::mat4& modelViewProjection) {
    // Triangle strip: upper-left, lower-left, upper-right, lower-right.
    const float v[16] = {
        r.x1, r.y1, 0.0f, 1.0f,
        r.x1, r.y2, 0.0f, 0.0f,
        r.x2, r.y1, 1.0f, 1.0f,
        r.x2, r.y2, 1.0f, 0.0f,
    };
    drawStrip(prog, v, 4, modelViewProjection);
}

void ShaderCache::drawStrip(const platform::GlslProg& prog, const float* vertices, size_t count,
                            const glm::mat4& modelViewProjection) {
    // Fewer than three vertices make no triangle.
    if (count < 3) return;
    Cache& c = cache();
    const size_t bytes = count * 4 * sizeof(float);
    if (!c.vao) {
        c.vao = platform::GlVao::create();
        platform::ScopedVao vao(c.vao);
        // Room for at least a quad: 4 vertices of 4 floats, 64 bytes.
        c.vertices = platform::GlBuffer::create(GL_ARRAY_BUFFER, std::max(bytes, 16 * sizeof(float)), nullptr,
                                                GL_DYNAMIC_DRAW);
        platform::ScopedBuffer bound(c.vertices);
        // Each vertex is x, y, u, v: attribute 0 reads the position at byte 0, attribute 1 the
        // texture coordinates at byte 8, 16 bytes apart. The vertex array records this together
        // with the bound buffer, so both are bound first.
        platform::GlVao::floatAttrib(0, 2, 4 * sizeof(float), 0);
        platform::GlVao::floatAttrib(1, 2, 4 * sizeof(float), 2 * sizeof(float));
    }
    // Reallocates only to grow: 6 vertices need 96 bytes and do not fit into 64, while a smaller
    // strip overwrites just the start.
    if (c.vertices->getSize() < bytes)
        c.vertices->bufferData(bytes, vertices, GL_DYNAMIC_DRAW);
    else
        c.vertices->bufferSubData(0, bytes, vertices);
    platform::ScopedGlslProg bound(prog.getHandle());
    prog.uniform("uModelViewProjection", modelViewProjection);
    platform::ScopedVao vao(c.vao);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(count));
}

} // namespace gm
