#pragma once
// Drawing pieces that several pictures share.
#include "Canvas.h"

namespace pictures::motifs {

// A triangular arrow head whose tip is at `tip`, pointing along `dir` (any length).
Shape arrowHead(Vec2 tip, Vec2 dir, float length, float halfWidth);
// A straight arrow from `from` to the tip at `to`.
Shape arrow(Vec2 from, Vec2 to, float width, float headLength, float headHalfWidth);
// Heads at both ends.
Shape doubleArrow(Vec2 a, Vec2 b, float width, float headLength, float headHalfWidth);
// A warning triangle fitted into the box, its exclamation mark, and the two combined
// with the mark cut out.
Shape warningBody(Box box);
Shape warningMark(Box box);
Shape warningTriangle(Box box);
// The USB trident, horizontal (plug end left) or vertical (plug end bottom), centred.
Shape usbSymbol(Vec2 centre, float length, bool vertical);
// A radio mast with its waves when `waves` is set.
Shape antenna(Vec2 top, float height, bool waves);
// A tick mark inside the box.
Shape tick(Box box, float width);
// White ink with a dark rim, for icons drawn over arbitrary colours.
void fillOutlined(Canvas& canvas, const Shape& shape, float rim);
// White ink with a black rim, for cursors.
void fillCursor(Canvas& canvas, const Shape& shape);

} // namespace pictures::motifs
