#pragma once
// Shapes as signed distance functions in design units (negative inside), so that any
// outline, union or cut-out stays anti-aliased when the canvas rasterises it.
#include <functional>
#include <vector>

namespace pictures {

struct Vec2 {
    float x = 0, y = 0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }

struct Box {
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Box grown(float d) const { return {x1 - d, y1 - d, x2 + d, y2 + d}; }
};

class Shape {
public:
    using Distance = std::function<float(Vec2)>;

    Shape(Box bounds, Distance distance) : mBounds(bounds), mDistance(std::move(distance)) {}

    const Box& bounds() const { return mBounds; }
    float distance(Vec2 p) const { return mDistance(p); }

    static Shape circle(Vec2 centre, float radius);
    static Shape ellipse(Vec2 centre, float rx, float ry);
    static Shape rect(Box box);
    static Shape roundRect(Box box, float radius);
    // Any simple polygon, convex or not.
    static Shape polygon(std::vector<Vec2> points);
    // A segment with round caps.
    static Shape line(Vec2 a, Vec2 b, float width);
    static Shape polyline(std::vector<Vec2> points, float width);
    // Angles in degrees, 0 pointing right and 90 pointing down (screen coordinates),
    // running from a0 to a1 clockwise on screen.
    static Shape arc(Vec2 centre, float radius, float a0, float a1, float width);
    static Shape ring(Vec2 centre, float radius, float width);

    Shape grown(float amount) const;
    // The band of the given width centred on this shape's edge.
    Shape outline(float width) const;
    Shape operator|(const Shape& other) const;  // union
    Shape operator-(const Shape& other) const;  // this without other
    Shape operator&(const Shape& other) const;  // intersection
    Shape translated(Vec2 offset) const;
    // Mirrored about the vertical line x = axis.
    Shape mirroredX(float axis) const;

private:
    Box mBounds;
    Distance mDistance;
};

// Points on a circle from a0 to a1 degrees (same convention as Shape::arc).
std::vector<Vec2> arcPoints(Vec2 centre, float rx, float ry, float a0, float a1, int steps);

} // namespace pictures
