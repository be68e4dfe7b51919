#pragma once
// Conversions and mixes of the model's float RGB colours (components 0 to 1) and their
// device text form. Pure functions; any thread.
#include <string>

#include <glm/vec3.hpp>

#include "core/Color.h"

namespace gm {
namespace utils {

// "r, g, b" with each component times 255, rounded; not clamped.
std::string colorToRgbText(const Color& c);
Color toGrayscale(Color c);
// a * c1 + (1 - a) * c2; a is not clamped.
Color mixColors(float a, Color c1, Color c2);
Color fmodColor(Color c, float divisor);

// Hue, saturation and value from 0 to 1; a hue of 1 is a full turn.
void rgbToHsv(float r, float g, float b, float& h, float& s, float& v);
Color hsvToRgb(float h, float s, float v);

// The t in [0, 1] with smoothstep(t) = x, from a 256-entry table; x is wrapped into [0, 1].
float inverseSmoothstep(float x);
// The rainbow's colour model: hue ramps shaped by smoothstep.
Color hsvToRgbSmooth(const float& h, const float& s, const float& v);
void rgbToHsvSmooth(float r, float g, float b, float& h, float& s, float& v);
glm::vec3 rgbToHsvSmooth(Color c);

} // namespace utils
} // namespace gm
