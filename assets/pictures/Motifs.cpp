/*
 * Composes simple primitives into shapes that several pictures reuse, and paints shapes with a
 * contrasting rim. The builders only return a Shape, so callers can still join, cut, mirror or
 * grow it before filling. Most proportions are fractions of the given box, length or height, so a
 * motif keeps its look at any size.
 */
#include "Motifs.h"

#include <cmath>

namespace pictures::motifs {

namespace {
// The vector must not have zero length, so both arrow builders need two distinct end points.
Vec2 unit(Vec2 v) {
    float l = std::sqrt(v.x * v.x + v.y * v.y);
    return {v.x / l, v.y / l};
}
} // namespace

Shape arrowHead(Vec2 tip, Vec2 dir, float length, float halfWidth) {
    Vec2 d = unit(dir);
    Vec2 n{-d.y, d.x};
    Vec2 base = tip - d * length;
    return Shape::polygon({tip, base + n * halfWidth, base - n * halfWidth});
}

Shape arrow(Vec2 from, Vec2 to, float width, float headLength, float headHalfWidth) {
    Vec2 d = unit(to - from);
    // The shaft stops 0.8 head lengths before the tip, overlapping the head without showing beyond
    // its point. From x 2.5 to 14 with a head of 4, it ends at 10.8 and the head starts at 10.
    return Shape::line(from, to - d * (headLength * 0.8f), width) | arrowHead(to, d, headLength, headHalfWidth);
}

Shape doubleArrow(Vec2 a, Vec2 b, float width, float headLength, float headHalfWidth) {
    Vec2 d = unit(b - a);
    return Shape::line(a + d * (headLength * 0.8f), b - d * (headLength * 0.8f), width) |
           arrowHead(b, d, headLength, headHalfWidth) | arrowHead(a, d * -1, headLength, headHalfWidth);
}

Shape warningBody(Box b) {
    float w = b.x2 - b.x1, h = b.y2 - b.y1;
    float r = h * 0.08f;
    // The lower corners are inset by r, so growing by r brings the bottom edge back onto the box.
    return Shape::polygon({{b.x1 + w * 0.5f, b.y1 + r * 1.6f}, {b.x2 - r, b.y2 - r}, {b.x1 + r, b.y2 - r}}).grown(r);
}

Shape warningMark(Box b) {
    float cx = (b.x1 + b.x2) * 0.5f, h = b.y2 - b.y1, stroke = h * 0.13f;
    return Shape::line({cx, b.y1 + h * 0.38f}, {cx, b.y1 + h * 0.62f}, stroke) |
           Shape::circle({cx, b.y1 + h * 0.8f}, stroke * 0.6f);
}

Shape warningTriangle(Box b) { return warningBody(b) - warningMark(b); }

Shape usbSymbol(Vec2 c, float len, bool vertical) {
    // Laid out horizontally in units of the length, then turned when vertical.
    auto at = [c, len, vertical](float x, float y) {
        // Vertical sends positive x upwards, putting the arrow end on top; with length 10, at(0.5,
        // 0) lies 5 above the centre. It maps points only, so the arrow head's direction is chosen
        // separately.
        return vertical ? Vec2{c.x - y * len, c.y - x * len} : Vec2{c.x + x * len, c.y + y * len};
    };
    float w = len * 0.07f;
    Shape s = Shape::circle(at(-0.42f, 0), len * 0.09f) | Shape::line(at(-0.4f, 0), at(0.3f, 0), w) |
              arrowHead(at(0.5f, 0), vertical ? Vec2{0, -1} : Vec2{1, 0}, len * 0.2f, len * 0.11f) |
              Shape::polyline({at(-0.18f, 0), at(-0.02f, -0.22f), at(0.2f, -0.22f)}, w) |
              Shape::circle(at(0.22f, -0.22f), len * 0.065f) |
              Shape::polyline({at(-0.02f, 0), at(0.1f, 0.2f), at(0.28f, 0.2f)}, w);
    Vec2 q = at(0.3f, 0.2f);
    float h = len * 0.06f;
    return s | Shape::rect({q.x - h, q.y - h, q.x + h, q.y + h});
}

Shape antenna(Vec2 top, float height, bool waves) {
    float w = height * 0.1f;
    // The legs spread 0.28 of the height at the foot, so at 0.58 they are about 0.16 out, where
    // the crossbar ends.
    Shape s = Shape::circle(top, height * 0.11f) |
              Shape::polyline({{top.x - height * 0.28f, top.y + height}, top, {top.x + height * 0.28f, top.y + height}}, w) |
              Shape::line({top.x - height * 0.16f, top.y + height * 0.58f}, {top.x + height * 0.16f, top.y + height * 0.58f}, w * 0.8f);
    if (waves) {
        for (float r : {height * 0.38f, height * 0.66f}) {
            s = s | Shape::arc(top, r, 140, 220, w) | Shape::arc(top, r, -40, 40, w);
        }
    }
    return s;
}

// The fractions place the stroke's centre line, so width adds to it; a box from 2.5 to 9.5 puts
// the low corner at (5.3, 8.1).
Shape tick(Box b, float width) {
    float w = b.x2 - b.x1, h = b.y2 - b.y1;
    return Shape::polyline({{b.x1 + w * 0.12f, b.y1 + h * 0.52f}, {b.x1 + w * 0.4f, b.y1 + h * 0.8f}, {b.x1 + w * 0.9f, b.y1 + h * 0.2f}},
                           width);
}

void fillOutlined(Canvas& canvas, const Shape& shape, float rim) {
    // The rim goes first, since the white fill must cover all but its outer band.
    canvas.fill(shape.grown(rim), Color::grey(0.05f, 0.85f));
    canvas.fill(shape, kWhite);
}

void fillCursor(Canvas& canvas, const Shape& shape) {
    canvas.fill(shape.grown(1.0f), kBlack);
    canvas.fill(shape, kWhite);
}

} // namespace pictures::motifs
