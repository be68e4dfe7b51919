#pragma once
#include "core/Rect.h"

namespace gm {
namespace utils {

// The rectangle with its position and size rounded to whole device pixels of the display
// (DrawStack's content scale), so that lines and edges stay sharp.
Rectf roundRectToDevicePixels(const Rectf& rect);

} // namespace utils
} // namespace gm
