#pragma once
// Painting of the effect kinds' preview frame buffers: full-height column bands in one colour
// and shader-filled rectangles. Main thread, with a current GL context, inside a ScopedFboDraw.
#include <memory>
#include <string>

#include "core/Color.h"
#include "core/Rect.h"

namespace platform {
class GlslProg;
}

namespace gm {

class PreviewPainter {
public:
    // Columns [x1, x2) of the bound frame buffer, all rows, set to the colour with alpha 1.
    static void fillColumns(float x1, float x2, const Color& colour);
    // Draws the rectangle with the program bound, texture coordinates (0, 1) at the upper left
    // and (1, 0) at the lower right; the program's vertex stage is "default.vert".
    static void shaderRect(const std::shared_ptr<platform::GlslProg>& prog, const Rectf& rect);
    // A program from "default.vert" and the given fragment shader of the assets, kept per GL
    // context; nullptr (logged) when it cannot be built.
    static std::shared_ptr<platform::GlslProg> loadProgram(const std::string& fragmentFile);
};

} // namespace gm
