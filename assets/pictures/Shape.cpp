/*
 * Builds shapes as a bounding box paired with a function that gives a point's signed distance to
 * the edge. The factories capture their geometry by value, and the operators wrap copies of their
 * operands' functions in a new one, so a result stays usable after its operands are gone. Asking a
 * combined shape for a distance runs down through the functions it was built from.
 */
#include "Shape.h"

#include <algorithm>
#include <cmath>

namespace pictures {

namespace {

constexpr float kPi = 3.14159265358979f;

float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

// Projects p onto the line through a and b and clamps the foot to the segment, so beyond an end
// the distance is to that end point. For a (0, 0), b (10, 0) and p (13, 4), h is 1.3 clamped to 1
// and the result 5. A segment of no length uses h = 0 instead of dividing by zero.
float segmentDistance(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 pa = p - a, ba = b - a;
    float len2 = dot(ba, ba);
    float h = len2 > 0 ? std::clamp(dot(pa, ba) / len2, 0.0f, 1.0f) : 0.0f;
    return length(pa - ba * h);
}

// Starts from points[0], so the list must not be empty; polygon and polyline inherit that.
Box boundsOf(const std::vector<Vec2>& points) {
    Box b{points[0].x, points[0].y, points[0].x, points[0].y};
    for (Vec2 p : points) {
        b.x1 = std::min(b.x1, p.x);
        b.y1 = std::min(b.y1, p.y);
        b.x2 = std::max(b.x2, p.x);
        b.y2 = std::max(b.y2, p.y);
    }
    return b;
}

Box unite(const Box& a, const Box& b) {
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

} // namespace

Shape Shape::circle(Vec2 c, float r) {
    return Shape({c.x - r, c.y - r, c.x + r, c.y + r}, [c, r](Vec2 p) { return length(p - c) - r; });
}

Shape Shape::ellipse(Vec2 c, float rx, float ry) {
    // Scaled-circle approximation: exact on the axes, close enough for smooth edges elsewhere.
    float m = std::min(rx, ry);
    return Shape({c.x - rx, c.y - ry, c.x + rx, c.y + ry}, [c, rx, ry, m](Vec2 p) {
        Vec2 q{(p.x - c.x) / rx, (p.y - c.y) / ry};
        return (length(q) - 1.0f) * m;
    });
}

Shape Shape::rect(Box b) { return roundRect(b, 0); }

Shape Shape::roundRect(Box b, float r) {
    Vec2 c{(b.x1 + b.x2) * 0.5f, (b.y1 + b.y2) * 0.5f};
    Vec2 half{(b.x2 - b.x1) * 0.5f, (b.y2 - b.y1) * 0.5f};
    // Half the shorter side is the largest radius that fits; there the short ends become half
    // circles.
    r = std::min({r, half.x, half.y});
    return Shape(b, [c, half, r](Vec2 p) {
        // Measured from the nearest corner circle's centre. In a 10 x 6 box with r = 2, the middle
        // gives q = (-3, -1) and the result -1 - 2 = -3, the depth below the nearest side.
        Vec2 q{std::abs(p.x - c.x) - half.x + r, std::abs(p.y - c.y) - half.y + r};
        Vec2 outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
        return length(outside) + std::min(std::max(q.x, q.y), 0.0f) - r;
    });
}

Shape Shape::polygon(std::vector<Vec2> v) {
    // Must come before the closure, which moves v away.
    Box b = boundsOf(v);
    return Shape(b, [v = std::move(v)](Vec2 p) {
        float d = dot(p - v[0], p - v[0]);
        float s = 1.0f;
        // j trails i and starts at the last vertex, so the closing edge is included.
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
            Vec2 e = v[j] - v[i], w = p - v[i];
            float len2 = dot(e, e);
            float h = len2 > 0 ? std::clamp(dot(w, e) / len2, 0.0f, 1.0f) : 0.0f;
            Vec2 q = w - e * h;
            d = std::min(d, dot(q, q));
            bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
            // Flips the sign for each edge crossed on one side of p; an odd count leaves it
            // negative, inside. Pairing >= with < counts a vertex level with p once, not twice.
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
        }
        return s * std::sqrt(d);
    });
}

Shape Shape::line(Vec2 a, Vec2 b, float width) {
    float h = width * 0.5f;
    return Shape(boundsOf({a, b}).grown(h), [a, b, h](Vec2 p) { return segmentDistance(p, a, b) - h; });
}

Shape Shape::polyline(std::vector<Vec2> pts, float width) {
    float h = width * 0.5f;
    Box b = boundsOf(pts).grown(h);
    return Shape(b, [pts = std::move(pts), h](Vec2 p) {
        float d = length(p - pts[0]);
        for (size_t i = 1; i < pts.size(); ++i) d = std::min(d, segmentDistance(p, pts[i - 1], pts[i]));
        return d - h;
    });
}

Shape Shape::arc(Vec2 c, float r, float a0, float a1, float width) {
    float h = width * 0.5f;
    float start = a0 * kPi / 180, sweep = (a1 - a0) * kPi / 180;
    Vec2 e0{c.x + r * std::cos(start), c.y + r * std::sin(start)};
    Vec2 e1{c.x + r * std::cos(start + sweep), c.y + r * std::sin(start + sweep)};
    // The 64 chords cut inside the true curve. On a full circle they miss at most about 0.0012 r,
    // which the extra 0.002 r covers.
    Box b = boundsOf(arcPoints(c, r, r, a0, a1, 64)).grown(h + r * 0.002f);
    return Shape(b, [c, r, h, start, sweep, e0, e1](Vec2 p) {
        float a = std::atan2(p.y - c.y, p.x - c.x) - start;
        // fmod keeps the sign, hence the added turn: with a0 = 180, a point at -90 gives -270,
        // then 90 degrees into the sweep. Since a ends up non-negative, a1 must not be below a0.
        a = std::fmod(a, 2 * kPi);
        if (a < 0) a += 2 * kPi;
        if (a <= sweep) return std::abs(length(p - c) - r) - h;
        return std::min(length(p - e0), length(p - e1)) - h;
    });
}

Shape Shape::ring(Vec2 c, float r, float width) { return circle(c, r).outline(width); }

Shape Shape::grown(float amount) const {
    Distance d = mDistance;
    // A negative amount shrinks the shape but leaves the box as it was, which still covers it.
    return Shape(mBounds.grown(std::max(amount, 0.0f)), [d, amount](Vec2 p) { return d(p) - amount; });
}

Shape Shape::outline(float width) const {
    Distance d = mDistance;
    float h = width * 0.5f;
    return Shape(mBounds.grown(h), [d, h](Vec2 p) { return std::abs(d(p)) - h; });
}

Shape Shape::operator|(const Shape& o) const {
    Distance a = mDistance, b = o.mDistance;
    return Shape(unite(mBounds, o.mBounds), [a, b](Vec2 p) { return std::min(a(p), b(p)); });
}

Shape Shape::operator-(const Shape& o) const {
    Distance a = mDistance, b = o.mDistance;
    return Shape(mBounds, [a, b](Vec2 p) { return std::max(a(p), -b(p)); });
}

Shape Shape::operator&(const Shape& o) const {
    Distance a = mDistance, b = o.mDistance;
    Box box{std::max(mBounds.x1, o.mBounds.x1), std::max(mBounds.y1, o.mBounds.y1),
            std::min(mBounds.x2, o.mBounds.x2), std::min(mBounds.y2, o.mBounds.y2)};
    return Shape(box, [a, b](Vec2 p) { return std::max(a(p), b(p)); });
}

Shape Shape::translated(Vec2 off) const {
    Distance d = mDistance;
    Box b{mBounds.x1 + off.x, mBounds.y1 + off.y, mBounds.x2 + off.x, mBounds.y2 + off.y};
    return Shape(b, [d, off](Vec2 p) { return d(p - off); });
}

Shape Shape::mirroredX(float axis) const {
    Distance d = mDistance;
    // The edges swap roles: x from 2 to 6 about axis 10 becomes 14 to 18.
    Box b{2 * axis - mBounds.x2, mBounds.y1, 2 * axis - mBounds.x1, mBounds.y2};
    return Shape(b, [d, axis](Vec2 p) { return d({2 * axis - p.x, p.y}); });
}

// Returns steps + 1 points with both ends included, so steps must be at least 1. Equal angles turn
// it into a polar-to-point lookup through element 0.
std::vector<Vec2> arcPoints(Vec2 c, float rx, float ry, float a0, float a1, int steps) {
    std::vector<Vec2> pts;
    for (int i = 0; i <= steps; ++i) {
        float a = (a0 + (a1 - a0) * float(i) / float(steps)) * kPi / 180;
        pts.push_back({c.x + rx * std::cos(a), c.y + ry * std::sin(a)});
    }
    return pts;
}

} // namespace pictures
