/*
 * Turns presses and drags into hue, saturation and value, and draws the ring, the triangle and
 * their markers from that state. setHue() and setSaturationValue() change hsv and raise changed;
 * update() then converts hsv to RGB and writes the bound colour. In the other direction, update()
 * sees that the bound colour differs from currentColor and lets takeColor() derive hsv from it.
 * The geometry depends on order: resize() lays out the unrotated triangle, rebuildTriangle() turns
 * it into corners, and placeMarkers() needs those corners.
 */
#include "widgets/ColorWheel.h"

#include <algorithm>
#include <cmath>

#include "core/ColourUtils.h"
#include "core/Draw.h"
#include "platform/GlslProg.h"
#include "platform/KeyCodes.h"
#include "core/ShaderCache.h"

namespace gm {

namespace {

constexpr float twoPi = 6.2831855f;

// The sign tells on which side of the line from a to b the point p lies; zero means on the line.
float cross(const glm::vec2& a, const glm::vec2& b, const glm::vec2& p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

glm::vec2 nearestOnSegment(const glm::vec2& a, const glm::vec2& b, const glm::vec2& p) {
    const glm::vec2 ab = b - a;
    const float len2 = ab.x * ab.x + ab.y * ab.y;
    // Position of p's projection along ab, clamped below so that points beyond an end give that
    // end. A segment without length yields a instead of a division by zero.
    float t = len2 > 0.0f ? ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2 : 0.0f;
    t = std::max(0.0f, std::min(1.0f, t));
    return a + ab * t;
}

float distance2(const glm::vec2& a, const glm::vec2& b) {
    const glm::vec2 d = a - b;
    return d.x * d.x + d.y * d.y;
}

bool shiftHeld(unsigned modifiers) { return (modifiers & platform::Mod::Shift) != 0; }

} // namespace

ColorWheel::ColorWheel(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, Color* color,
                       const Format& format)
    : UiComponent(parentRect, clipRect, offset, format.align, format.verticalAlign), size(format.size),
      showPreview(format.showPreview), color(color) {
    shader = ShaderCache::get("hueWheel.frag");
    currentColor = *color;
    setSize({size, size});
    // Must precede takeColor(), which rotates the triangle laid out here.
    resize();
    takeColor();
}

ColorWheel::~ColorWheel() = default;

void ColorWheel::resize() {
    redraw = true;
    updatePosition();
    thickness = 0.08f * size;
    outerRadius = 0.5f * size;
    innerRadius = outerRadius - thickness;
    center = position + glm::vec2(outerRadius, outerRadius);
    // For size 175 the ring is 14 thick with radii 87.5 and 73.5; the gap int(4.725) = 4 leaves
    // the corners 69.5 from the centre.
    const float r = innerRadius - float(int(0.027f * size));
    // The first corner lies on the positive x axis, so turning by hueAngle points it at the hue.
    // The mesh, the marker and the weights in setSaturationValue() rely on the order hue, black,
    // white.
    triangle = {glm::vec2(r, 0.0f), glm::vec2(-0.5f * r, -0.866025f * r), glm::vec2(-0.5f * r, 0.866025f * r)};
    rebuildTriangle();
    placeMarkers();
}

void ColorWheel::rebuildTriangle() {
    hueColor = ColorA(utils::hsvToRgbSmooth(hsv.x, 1.0f, 1.0f), 1.0f);
    const float c = std::cos(hueAngle), s = std::sin(hueAngle);
    for (size_t i = 0; i < 3; ++i) {
        const glm::vec2& q = triangle[i];
        corners[i] = center + glm::vec2(q.x * c - q.y * s, q.x * s + q.y * c);
    }
    const ColorA colours[6] = {hueColor, {0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0.5f}, {0, 0, 0, 0}};
    for (size_t i = 0; i < 6; ++i)
        mesh[i] = {corners[i % 3], colours[i]};
}

void ColorWheel::placeMarkers() {
    const float m = (innerRadius + outerRadius) * 0.5f;
    // hueAngle is used directly, so the marker and the hue corner share one direction.
    ringMarker = center + (m - 1.0f) * glm::vec2(std::cos(hueAngle), std::sin(hueAngle));
    const float s = std::max(0.0f, std::min(1.0f, hsv.y));
    const float t = std::max(0.0f, std::min(1.0f, 1.0f - hsv.z));
    // Mixes the corners by weight: s = 0.5 and v = 0.5 give 0.25 hue, 0.25 white and 0.5 black.
    // setSaturationValue() is the inverse, so both must change together.
    triangleMarker = (1.0f - t) * (s * corners[0] + (1.0f - s) * corners[2]) + t * corners[1];
    redraw = true;
}

void ColorWheel::takeColor() {
    currentColor = *color;
    hsv = utils::rgbToHsvSmooth(currentColor);
    hueAngle = hsv.x * twoPi;
    rebuildTriangle();
    placeMarkers();
}

void ColorWheel::update() {
    if (!isVisible()) return;
    // A pending mouse edit wins over a change made elsewhere. Because currentColor then equals the
    // bound colour, the edit is not converted back, and hsv keeps its exact values. While the
    // wheel is hidden the edit stays pending.
    if (changed) {
        currentColor = utils::hsvToRgbSmooth(hsv.x, hsv.y, hsv.z);
        *color = currentColor;
        changed = false;
    }
    if (*color != currentColor) takeColor();
}

glm::vec2 ColorWheel::unrotated(const glm::vec2& d) const {
    const float c = std::cos(hueAngle), s = std::sin(hueAngle);
    return {d.x * c + d.y * s, d.y * c - d.x * s};
}

// p must be in the unrotated frame. Inside, the three cross products share one sign; the centre
// gives three negatives.
bool ColorWheel::inTriangle(const glm::vec2& p) const {
    const float a = cross(triangle[0], triangle[1], p);
    const float b = cross(triangle[1], triangle[2], p);
    const float c = cross(triangle[2], triangle[0], p);
    // Zero counts as positive.
    return (a >= 0.0f) == (b >= 0.0f) && (b >= 0.0f) == (c >= 0.0f);
}

void ColorWheel::setHue(const glm::vec2& d, bool snap) {
    hueAngle = std::atan2(d.y, d.x);
    float h = hueAngle / twoPi;
    // atan2 yields -pi to pi: straight along negative y is -0.25, which becomes 0.75. Without
    // snapping hueAngle itself stays negative, which sine and cosine don't mind.
    if (h < 0.0f) h += 1.0f;
    if (snap) {
        // Snaps to steps of 30 degrees: 100 degrees is 3.33 steps, rounded to 3, so 90. From 345
        // degrees up h becomes 1.0, the same direction as 0.
        h = std::round(h * 12.0f) / 12.0f;
        hueAngle = h * twoPi;
    }
    hsv.x = h;
    changed = true;
    rebuildTriangle();
    placeMarkers();
}

void ColorWheel::setSaturationValue(const glm::vec2& d) {
    glm::vec2 p = unrotated(d);
    // A drag may leave the triangle; the nearest point on its three edges is taken, so the marker
    // slides along the border.
    if (!inTriangle(p)) {
        glm::vec2 best = nearestOnSegment(triangle[0], triangle[1], p);
        float bestDistance = distance2(best, p);
        for (const auto& edge : {std::make_pair(1, 2), std::make_pair(2, 0)}) {
            const glm::vec2 q = nearestOnSegment(triangle[size_t(edge.first)], triangle[size_t(edge.second)], p);
            const float dq = distance2(q, p);
            if (dq < bestDistance) {
                best = q;
                bestDistance = dq;
            }
        }
        p = best;
    }
    const glm::vec2 e1 = triangle[1] - triangle[0], e2 = triangle[2] - triangle[0], w = p - triangle[0];
    // Solves w = wB * e1 + wW * e2 for the weights of black and white; the hue corner gets the
    // rest.
    const float den = e2.y * e1.x - e2.x * e1.y;
    const float wB = (e2.y * w.x - e2.x * w.y) / den;
    const float wW = (e1.x * w.y - e1.y * w.x) / den;
    const float wH = 1.0f - wB - wW;
    // The floor keeps the division by v finite at the black corner, where wB is 1.
    const float v = std::max(0.0001f, std::min(1.0f, 1.0f - wB));
    const float s = std::max(0.0001f, std::min(1.0f, wH / v));
    hsv.y = s;
    hsv.z = v;
    changed = true;
    placeMarkers();
}

void ColorWheel::mouseDown(MouseEvent& e) {
    if (!isFor(e) || !hits(e)) return;
    const glm::vec2 mouse(e.getPos());
    mouseOffset = mouse - center;
    // Tested before the ring because the marker's grab radius of 6 can reach into it: at size 175
    // a marker on a corner extends to 75.5, while the ring is hit from 72.5.
    if (inTriangle(unrotated(mouseOffset)) || distance2(mouse, triangleMarker) < 36.0f) {
        draggingTriangle = true;
        setSaturationValue(mouseOffset);
        return;
    }
    const float d2 = mouseOffset.x * mouseOffset.x + mouseOffset.y * mouseOffset.y;
    const float lo = innerRadius - 1.0f, hi = outerRadius + 1.0f;
    if (d2 >= lo * lo && d2 <= hi * hi) {
        draggingHue = true;
        setHue(mouseOffset, false);
        discrete = shiftHeld(e.getModifiers());
    }
}

void ColorWheel::mouseDrag(MouseEvent& e) {
    if (!isFor(e)) return;
    mouseOffset = glm::vec2(e.getPos()) - center;
    if (draggingHue) {
        // Read on every move, so Shift can be pressed or released in the middle of a drag.
        const bool shift = shiftHeld(e.getModifiers());
        setHue(mouseOffset, shift);
        discrete = shift;
    }
    if (draggingTriangle) setSaturationValue(mouseOffset);
}

void ColorWheel::mouseUp(MouseEvent&) {
    // Ends both drags wherever the button comes up.
    discrete = draggingHue = draggingTriangle = false;
    redraw = true;
}

// Changes only how the ring is drawn; the hue snaps at the next mouseDrag().
void ColorWheel::keyDown(KeyEvent& e) {
    if (e.isHandled() || !draggingHue || !shiftHeld(e.getModifiers())) return;
    discrete = true;
    redraw = true;
}

void ColorWheel::keyUp(KeyEvent& e) {
    if (shiftHeld(e.getModifiers())) return;
    discrete = false;
    redraw = true;
}

// Reading clears the flag, so each request is reported once.
bool ColorWheel::newRender() {
    const bool was = redraw;
    redraw = false;
    return was;
}

void ColorWheel::draw() {
    if (!isVisible()) return;
    // What was queued before lies beneath the ring.
    Draw::flush();
    // Must equal the factor for thickness in resize(), or the painted ring and the hit area part.
    shader->uniform("iThickness", 0.08f);
    shader->uniform("iDiscreteColors", discrete ? 1 : 0);
    ShaderCache::drawRect(*shader, rect);

    for (size_t t = 0; t < 2; ++t) {
        // The last point is given twice, which collapses the quad into a triangle. The darkening
        // layer must follow the colours it covers.
        const Vertex* v = &mesh[t * 3];
        Draw::quadPoints(v[0].position, v[1].position, v[2].position, v[2].position, v[0].colour, v[1].colour,
                         v[2].colour, v[2].colour);
    }
    const float half = thickness * 0.5f;
    Draw::circle(ringMarker, {1, 1, 1, 1}, half + 1.0f);
    Draw::circle(ringMarker, {0, 0, 0, 1}, half);
    Draw::circle(ringMarker, hueColor, half - 1.0f);
    Draw::circle(triangleMarker, {1, 1, 1, 1}, 7.0f);
    Draw::circle(triangleMarker, {0, 0, 0, 1}, 6.0f);
    Draw::circle(triangleMarker, ColorA(currentColor, 1.0f), 5.0f);
    if (showPreview) Draw::circle({rect.x1 + 15.0f, rect.y1 + 15.0f}, ColorA(currentColor, 1.0f), 15.0f);
}

} // namespace gm
