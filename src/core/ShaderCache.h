#pragma once
// GLSL programs that fill rectangles: "default.vert" with a fragment shader of the asset
// folder, built once per OpenGL context and shared by every user (widgets, element previews,
// prop passes); a new context builds them afresh. Main thread only.
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>

#include "core/Rect.h"

namespace platform {
class GlslProg;
}

namespace gm {

class ShaderCache {
public:
    // Throws platform::GlslProgException when the program cannot be built (or no context is
    // current); a failed build is tried again on the next call.
    static std::shared_ptr<platform::GlslProg> get(const std::string& fragmentFile);
    // The same, but nullptr when it cannot be built: the failure is logged and remembered, so a
    // missing asset is logged once per context and not rebuilt every frame.
    static std::shared_ptr<platform::GlslProg> find(const std::string& fragmentFile);
    static size_t size();
    // Drops every program while the context still exists (shut-down, tests).
    static void release();

    // Draws rect (UI points of the top drawing frame) with the program, which stays bound
    // only for the call; texture coordinates (0, 1) at the upper left, (1, 0) at the lower
    // right. Blended over the target as Draw blends. The caller sets the program's own uniforms.
    static void drawRect(const platform::GlslProg& prog, const Rectf& rect);
    // One quad over rect under the given matrix, with the same texture coordinates; the blend
    // state is the caller's.
    static void drawQuad(const platform::GlslProg& prog, const Rectf& rect, const glm::mat4& modelViewProjection);
    // A triangle strip of count vertices, each x, y, u, v, under the given matrix; the blend
    // state is the caller's.
    static void drawStrip(const platform::GlslProg& prog, const float* vertices, size_t count,
                          const glm::mat4& modelViewProjection);
};

} // namespace gm
