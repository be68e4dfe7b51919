/*
 * Tracks the live OpenGL context by number and wraps the error, limit and clear calls.
 * glContextCreated makes a fresh token live, objects keep the token they were made under, and
 * glContextAlive compares the two before a GL name is deleted. One token is live at a time: a new
 * context replaces it, and glContextDestroyed sets it to zero.
 */
#include "platform/Gl.h"

namespace platform {

namespace {
// Starts at 1 so that 0 can mean no context, and counts up: a second context gets 2, so objects
// holding 1 stay dead.
uint64_t gNextToken = 1;
uint64_t gLiveToken = 0;
} // namespace

uint64_t glContextToken() { return gLiveToken; }

// The zero test matters while no context is live, when a zero token would otherwise match.
bool glContextAlive(uint64_t token) { return token != 0 && token == gLiveToken; }

uint64_t glContextCreated() {
    gLiveToken = gNextToken++;
    return gLiveToken;
}

void glContextDestroyed() { gLiveToken = 0; }

std::string glErrorName(GLenum error) {
    switch (error) {
    case GL_NO_ERROR: return "";
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "GL error " + std::to_string(error);
    }
}

std::string glTakeErrors() {
    std::string text;
    // A lost context keeps reporting; the bound keeps this from spinning.
    for (int i = 0; i < 16; ++i) {
        // Each call hands back and clears one flag, so several pending errors need several calls.
        GLenum e = glGetError();
        if (e == GL_NO_ERROR) break;
        if (!text.empty()) text += ", ";
        text += glErrorName(e);
    }
    return text;
}

int glMaxTextureSize() {
    GLint v = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    return v;
}

int glMaxTextureUnits() {
    GLint v = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &v);
    return v;
}

void glClearColorDepth(const glm::vec4& color, bool depth) {
    glClearColor(color.r, color.g, color.b, color.a);
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    if (depth) {
        // Clearing depth only works with depth writes on; keep the caller's mask.
        GLboolean writes = GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &writes);
        glDepthMask(GL_TRUE);
        glClear(mask | GL_DEPTH_BUFFER_BIT);
        glDepthMask(writes);
        return;
    }
    glClear(mask);
}

} // namespace platform
