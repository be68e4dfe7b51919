#pragma once
// GLSL programs the widgets fill rectangles with: "default.vert" with a fragment shader of the
// asset folder, built once per OpenGL context and shared by every widget that draws with it; a
// new context builds them afresh. Main thread only.
#include <memory>
#include <string>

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
    static size_t size();
    // Drops every program while the context still exists (shut-down, tests).
    static void release();

    // Draws rect (UI points of the top drawing frame) with the program, which stays bound
    // only for the call; texture coordinates (0, 1) at the upper left, (1, 0) at the lower
    // right. Blended over the target as Draw blends. The caller sets the program's own uniforms.
    static void drawRect(const platform::GlslProg& prog, const Rectf& rect);
};

} // namespace gm
