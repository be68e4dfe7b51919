/*
 * Breaks drawing operations down into two primitives. Rectangles, textures and glyphs become calls
 * of the virtual quad, while outlines and polylines go through line, which hands four free corners
 * to quadPoints. No state is kept here: the text path reads the font from Draw and the pixel scale
 * from DrawStack on each call.
 */
#include "core/DrawBackend.h"

#include <cmath>

#include "core/Draw.h"
#include "core/DrawStack.h"
#include "core/TextLine.h"
#include "platform/GlTexture.h"
#include "platform/TextureFont.h"

namespace gm {

namespace {

// An empty texture cannot convert texels, so the whole-texture rectangle stands in and callers
// need no check of their own.
Rectf areaUv(const TextureRef& texture, const Area& area) {
    if (!texture)
        return Draw::fullTextureRect;
    const glm::vec4 uv = texture->getAreaTexCoords(area.x1, area.y1, area.x2, area.y2);
    return Rectf(uv.x, uv.y, uv.z, uv.w);
}

} // namespace

void DrawBackend::rect(const Rectf& r, const ColorA& colour) {
    quad(r, colour, colour, nullptr, Draw::fullTextureRect, 0.0f);
}

void DrawBackend::gradientRect(const Rectf& r, const ColorA& left, const ColorA& right) {
    quad(r, left, right, nullptr, Draw::fullTextureRect, 0.0f);
}

void DrawBackend::fadedRect(const Color& colour, const Rectf& r, bool fadeIn, float alpha, float grayscale) {
    const ColorA clear(colour, 0.0f), full(colour, alpha);
    quad(r, fadeIn ? clear : full, fadeIn ? full : clear, nullptr, Draw::fullTextureRect, grayscale);
}

void DrawBackend::strokedRectInner(const Rectf& r, const ColorA& colour, float thickness) {
    // line centres its quad on the segment, so the inset keeps the stroke inside: x1 = 10 with
    // thickness 2 puts the left line at 11, covering 10 to 12.
    const float h = thickness / 2.0f;
    line({r.x1, r.y1 + h}, {r.x2, r.y1 + h}, colour, thickness);
    line({r.x2 - h, r.y1}, {r.x2 - h, r.y2}, colour, thickness);
    line({r.x2, r.y2 - h}, {r.x1, r.y2 - h}, colour, thickness);
    line({r.x1 + h, r.y2}, {r.x1 + h, r.y1}, colour, thickness);
}

void DrawBackend::texture(const TextureRef& t, const Rectf& r, const std::optional<Area>& area, const ColorA& tint,
                          float grayscale, int fade) {
    const ColorA clear(tint.r, tint.g, tint.b, 0.0f);
    const ColorA left = fade > 0 ? clear : tint;
    const ColorA right = fade < 0 ? clear : tint;
    quad(r, left, right, t, area ? areaUv(t, *area) : Draw::fullTextureRect, grayscale);
}

void DrawBackend::textLine(const TextLine& line, const glm::vec2& offset) {
    platform::TextureFont* font = Draw::getFont(line.fontSize);
    if (!font)
        return;
    // Glyph metrics are in device pixels: at content scale 2, s is 0.5 and an ascent of 20 becomes
    // 10 points.
    const float s = DrawStack::getInverseContentScale();
    // Snapped once, before the glyph offsets are added, so the spacing between glyphs stays as
    // laid out.
    const glm::vec2 baseline = utils::floorToDevicePixels(offset + line.position);
    const glm::vec2 origin(baseline.x, baseline.y - font->getAscent() * s);
    for (const TextGlyph& g : line.glyphs) {
        const glm::vec2 upperLeft = origin + g.position * s;
        const glm::vec2 size(float(g.area.getWidth()) * s, float(g.area.getHeight()) * s);
        quad(Rectf(upperLeft, upperLeft + size), line.color, line.color, g.texture, areaUv(g.texture, g.area), 0.0f);
    }
}

void DrawBackend::polyline(const std::vector<glm::vec2>& points, const glm::vec2& offset, const glm::vec2& scale,
                           const ColorA& colour) {
    for (size_t i = 1; i < points.size(); ++i)
        line(offset + points[i - 1] * scale, offset + points[i] * scale, colour, 1.0f);
}

void DrawBackend::line(const glm::vec2& a, const glm::vec2& b, const ColorA& colour, float thickness) {
    const glm::vec2 d = b - a;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // No direction, no normal: nothing to see.
    if (!(length > 0.0f))
        return;
    // The perpendicular at half the thickness: (0, 0) to (10, 0) with thickness 2 gives (0, -1),
    // so the corners lie at y = -1 and y = 1.
    const glm::vec2 o = glm::vec2(d.y, -d.x) / length * (thickness * 0.5f);
    const glm::vec2 points[4] = {a + o, a - o, b + o, b - o};
    const ColorA colours[4] = {colour, colour, colour, colour};
    quadPoints(points, colours);
}

} // namespace gm
