#pragma once
// The application window's size in points, as dialogs and menus fit themselves into it: the
// registered AppWindow's when one is set (the shell's, or a test's stand-in), else the running
// framework window's, else (0, 0).
#include <glm/vec2.hpp>

namespace gm {

glm::ivec2 appWindowSize();

} // namespace gm
