#pragma once
// Colour value types shared by the whole application: RGB and RGBA floats from 0 to 1.
// glm vectors keep the usual component names (r, g, b, a) and the vector arithmetic.
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace gm {

using Color = glm::vec3;
using ColorA = glm::vec4;

} // namespace gm
