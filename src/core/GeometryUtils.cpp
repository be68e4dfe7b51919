/*
 * Does rectangle arithmetic edge by edge and scales pictures to a wanted height. The rectangle
 * helpers rely on x1 <= x2 and y1 <= y2 in their input and do not check it. The scaling rejects
 * unusable input, derives the width from the source's proportions, limits it and leaves the pixels
 * to platform::resample.
 */
#include "core/GeometryUtils.h"

#include <algorithm>
#include <stdexcept>

#include "core/Globals.h"
#include "platform/Resample.h"

namespace gm {
namespace utils {

glm::vec2 minVec(const glm::vec2& a, const glm::vec2& b)
{
    return {std::min(a.x, b.x), std::min(a.y, b.y)};
}

glm::vec2 maxVec(const glm::vec2& a, const glm::vec2& b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y)};
}

Rectf unionRect(const Rectf& a, const Rectf& b)
{
    return Rectf(std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2));
}

Rectf intersectRect(const Rectf& a, const Rectf& b)
{
    // Spans of 0 to 10 and 20 to 30 give x1 = 20 and x2 = 10, a width of -10, so callers must test
    // the sign before using the result.
    return Rectf(std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2));
}

glm::vec2 distanceOutside(const glm::vec2& p, const Rectf& r)
{
    glm::vec2 d(0.f, 0.f);
    if (p.x < r.x1)
        d.x = r.x1 - p.x;
    else if (p.x > r.x2)
        d.x = p.x - r.x2;
    if (p.y < r.y1)
        d.y = r.y1 - p.y;
    else if (p.y > r.y2)
        d.y = p.y - r.y2;
    return d;
}

platform::Surface8u resizeSurfaceToHeight(const std::shared_ptr<platform::Surface8u>& surface, int height)
{
    // A picture that failed to load or a zero height would otherwise divide by zero.
    if (!surface || surface->empty())
        throw std::invalid_argument("Surface must be provided for resizing.");
    if (height < 1)
        throw std::invalid_argument("Height must be >= 1.");
    const int w = surface->getWidth();
    const int h = surface->getHeight();
    const float exact = float(w) / float(h) * float(height);
    const int limit = std::max(1, maxTextureSize);
    // Compared as floats first, because converting a float too large for an int is undefined.
    // Otherwise the fraction is cut off: 200 x 100 at height 50 gives 100.
    int width = exact >= float(limit) ? limit : int(exact);
    // A narrow picture can come out as 0: 1 x 1000 at height 100 gives 0.1, which is raised to one
    // pixel.
    if (width < 2)
        width = 1;
    // The choice depends on the source's rows, not on the requested height.
    const auto filter = h <= 40 ? platform::ResampleFilter::Box : platform::ResampleFilter::Triangle;
    return platform::resample(*surface, width, height, filter);
}

} // namespace utils
} // namespace gm
