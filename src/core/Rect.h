#pragma once
// Axis-aligned rectangles: Rectf in UI points or pixels (x1, y1 upper left, y downwards) and Area
// in whole texels or pixels. Corners are kept as set; callers that intersect rectangles read a
// negative width as "nothing left".
#include <glm/vec2.hpp>

namespace gm {

struct Rectf {
    float x1 = 0.0f, y1 = 0.0f, x2 = 0.0f, y2 = 0.0f;

    Rectf() = default;
    Rectf(float left, float top, float right, float bottom) : x1(left), y1(top), x2(right), y2(bottom) {}
    Rectf(const glm::vec2& upperLeft, const glm::vec2& lowerRight)
        : x1(upperLeft.x), y1(upperLeft.y), x2(lowerRight.x), y2(lowerRight.y) {}

    float getWidth() const { return x2 - x1; }
    float getHeight() const { return y2 - y1; }
    glm::vec2 getSize() const { return {getWidth(), getHeight()}; }
    glm::vec2 getUpperLeft() const { return {x1, y1}; }
    glm::vec2 getLowerRight() const { return {x2, y2}; }
    // Edges included.
    bool contains(const glm::vec2& p) const { return p.x >= x1 && p.x <= x2 && p.y >= y1 && p.y <= y2; }

    bool operator==(const Rectf& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
    bool operator!=(const Rectf& o) const { return !(*this == o); }
};

struct Area {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    Area() = default;
    Area(int left, int top, int right, int bottom) : x1(left), y1(top), x2(right), y2(bottom) {}

    int getWidth() const { return x2 - x1; }
    int getHeight() const { return y2 - y1; }

    bool operator==(const Area& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
    bool operator!=(const Area& o) const { return !(*this == o); }
};

} // namespace gm
