/*
 * Snaps rectangles by scaling to device pixels, rounding and scaling back.
 */
#include "core/PixelGrid.h"

#include <cmath>

#include "core/DrawStack.h"

namespace gm {
namespace utils {

Rectf roundRectToDevicePixels(const Rectf& rect) {
    const float scale = DrawStack::getContentScale();
    auto snap = [scale](float v) { return std::round(v * scale) / scale; };
    const float x = snap(rect.x1);
    const float y = snap(rect.y1);
    // The size is rounded by itself, so moving the rectangle never changes it: at scale 2 a width
    // of 10.3 becomes 10.5.
    return Rectf(x, y, x + snap(rect.getWidth()), y + snap(rect.getHeight()));
}

} // namespace utils
} // namespace gm
