#pragma once
// Rectangle and vector helpers for hit tests, clipping and layout, and the picture scaling
// of the image previews. Main thread only.
#include <memory>

#include <glm/vec2.hpp>

#include "core/Rect.h"
#include "platform/Surface.h"

namespace gm {
namespace utils {

glm::vec2 minVec(const glm::vec2& a, const glm::vec2& b);
glm::vec2 maxVec(const glm::vec2& a, const glm::vec2& b);
Rectf unionRect(const Rectf& a, const Rectf& b);
// Not reordered: rectangles that do not overlap give a negative width or height.
Rectf intersectRect(const Rectf& a, const Rectf& b);
// How far the point lies outside the rectangle along each axis; (0, 0) inside or on it.
glm::vec2 distanceOutside(const glm::vec2& p, const Rectf& r);

// The picture scaled to the given height, keeping its aspect ratio, at least one pixel and
// at most maxTextureSize wide. Box filter for small pictures, triangle filter above 40 rows.
// Throws std::invalid_argument for a missing or empty surface or a height below 1.
platform::Surface8u resizeSurfaceToHeight(const std::shared_ptr<platform::Surface8u>& surface, int height);

} // namespace utils
} // namespace gm
