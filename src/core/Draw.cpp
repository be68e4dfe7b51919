/*
 * Passes drawing calls on to the one installed backend and skips the drawing while there is none,
 * so callers need no check of their own. The many texture forms shrink to one backend call, and
 * circles, ellipses, diamonds and triangles are built from quads. Text takes a longer path: a font
 * is looked up or made for its size, the line is laid out, and the backend draws it. Measuring
 * works without a backend or font as well, from an estimate. The circle picture and the font cache
 * are shared state that cleanup has to drop before the GL context goes.
 */
#include "core/Draw.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/DrawStack.h"
#include "core/TextLine.h"
#include "platform/Files.h"
#include "platform/Font.h"
#include "platform/GlTexture.h"
#include "platform/ImageIo.h"
#include "platform/TextureFont.h"

namespace gm {

namespace {

// Borrowed, not owned: whoever installs the backend keeps it alive until it is replaced or set to
// null.
DrawBackend* installedBackend = nullptr;
TextureRef circleTexture;
platform::FontRef uiFont; // loaded at the first getFont, kept for the program's life
// Keyed by the size the caller asked for, before the content scale is applied.
std::vector<std::pair<float, platform::TextureFontRef>> fontCache;

const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);

// Without the UI font: an average glyph advance, enough for layout that only needs a size.
glm::vec2 estimateText(const std::string& text, float size) {
    // At size 10, "ab" is estimated as 11 wide and 12 high. The count is in bytes, so a character
    // of two UTF-8 bytes counts twice.
    return {0.55f * size * float(text.size()), 1.2f * size};
}

} // namespace

const Rectf Draw::fullTextureRect(0.0f, 1.0f, 1.0f, 0.0f);

void Draw::setBackend(DrawBackend* backend) { installedBackend = backend; }
DrawBackend* Draw::getBackend() { return installedBackend; }

// The backend has to be installed first, otherwise nothing is loaded and circles have no picture.
// Calling it again reuses the circle texture; after cleanup it is loaded anew.
void Draw::init() {
    if (!installedBackend)
        return;
    installedBackend->init();
    if (!circleTexture)
        circleTexture = platform::Texture2d::create(platform::loadImage(platform::assetDir() / "circle.png"));
}

// The backend stays installed and the UI font stays loaded, so a later init can carry on, with the
// sized fonts made again on demand.
void Draw::cleanup() {
    if (installedBackend)
        installedBackend->cleanup();
    // GL objects go while the context still exists.
    circleTexture.reset();
    fontCache.clear();
}

void Draw::clear(const Color& colour) {
    if (installedBackend)
        installedBackend->clear(colour);
}

void Draw::flush() {
    if (installedBackend)
        installedBackend->flush();
}

void Draw::quad(const Rectf& rect, const ColorA& leftColor, const ColorA& rightColor, const TextureRef& texture,
                const Rectf& uv, float grayscale) {
    if (installedBackend)
        installedBackend->quad(rect, leftColor, rightColor, texture, uv, grayscale);
}

void Draw::rect(const Rectf& r, const ColorA& color) {
    if (installedBackend)
        installedBackend->rect(r, color);
}

void Draw::gradientRect(const Rectf& r, const ColorA& left, const ColorA& right) {
    if (installedBackend)
        installedBackend->gradientRect(r, left, right);
}

void Draw::fadedRect(const Color& color, const Rectf& r, bool fadeLeft, float alpha, float grayscale) {
    if (installedBackend)
        installedBackend->fadedRect(color, r, fadeLeft, alpha, grayscale);
}

namespace {

// The common end of the texture forms, which differ only in the values they fill in. The fade is 0
// for none, 1 for fadeLeft and -1 for the other side.
void textureForm(const TextureRef& t, const Rectf& r, const std::optional<Area>& area, const ColorA& tint,
                 float grayscale, int fade) {
    if (installedBackend)
        installedBackend->texture(t, r, area, tint, grayscale, fade);
}

ColorA whiteWithAlpha(float alpha) { return ColorA(1.0f, 1.0f, 1.0f, alpha); }

// Written as a negated comparison so that NaN is refused along with zero and negative values.
void checkThickness(float thickness) {
    if (!(thickness > 0.0f))
        throw std::invalid_argument("Line thickness can't be <= 0.");
}

} // namespace

void Draw::texture(const TextureRef& t, const Rectf& r) { textureForm(t, r, std::nullopt, white, 0.0f, 0); }

void Draw::textureAlpha(const TextureRef& t, const Rectf& r, float alpha) {
    textureForm(t, r, std::nullopt, whiteWithAlpha(alpha), 0.0f, 0);
}

void Draw::textureTinted(const TextureRef& t, const Rectf& r, const ColorA& color) {
    textureForm(t, r, std::nullopt, color, 0.0f, 0);
}

void Draw::textureArea(const TextureRef& t, const Rectf& r, const Area& area) {
    textureForm(t, r, area, white, 0.0f, 0);
}

void Draw::textureAreaTinted(const TextureRef& t, const Rectf& r, const Area& area, const ColorA& color) {
    textureForm(t, r, area, color, 0.0f, 0);
}

void Draw::textureAreaAlpha(const TextureRef& t, const Rectf& r, const Area& area, float alpha) {
    textureForm(t, r, area, whiteWithAlpha(alpha), 0.0f, 0);
}

void Draw::textureAreaGrayscale(const TextureRef& t, const Rectf& r, const Area& area, float grayscale) {
    textureForm(t, r, area, white, grayscale, 0);
}

void Draw::textureAreaAlphaGrayscale(const TextureRef& t, const Rectf& r, const Area& area, float grayscale,
                                     float alpha) {
    textureForm(t, r, area, whiteWithAlpha(alpha), grayscale, 0);
}

void Draw::textureAreaFaded(const TextureRef& t, const Rectf& r, const Area& area, bool fadeLeft, float alpha,
                            float grayscale) {
    textureForm(t, r, area, whiteWithAlpha(alpha), grayscale, fadeLeft ? 1 : -1);
}

// A square around the centre, filled with the circle picture in one colour: centre (10, 10) and
// radius 4 give the square from (6, 6) to (14, 14).
void Draw::circle(const glm::vec2& centre, const ColorA& color, float radius) {
    quad(Rectf(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius), color, color,
         circleTexture, fullTextureRect, 0.0f);
}

// The two points are opposite corners of the box around the ellipse, not its centre and radii.
void Draw::ellipse(const glm::vec2& p1, const glm::vec2& p2, const ColorA& color) {
    quad(Rectf(p1.x, p1.y, p2.x, p2.y), color, color, circleTexture, fullTextureRect, 0.0f);
}

void Draw::quadPoints(const glm::vec2& p0, const glm::vec2& p1, const glm::vec2& p2, const glm::vec2& p3,
                      const ColorA& c0, const ColorA& c1, const ColorA& c2, const ColorA& c3) {
    if (!installedBackend)
        return;
    const glm::vec2 points[4] = {p0, p1, p2, p3};
    const ColorA colours[4] = {c0, c1, c2, c3};
    installedBackend->quadPoints(points, colours);
}

// The corners go left, y plus s, y minus s, right, crossing the shape rather than following its
// outline. quadPoints passes this order on unchanged, so sorting them around the edge would alter
// what the backend receives.
void Draw::diamond(const glm::vec2& c, const ColorA& color, float s) {
    quadPoints({c.x - s, c.y}, {c.x, c.y + s}, {c.x, c.y - s}, {c.x + s, c.y}, color, color, color, color);
}

// Repeating p2 as the fourth corner folds the quad into a triangle, since the surplus half has no
// area.
void Draw::triangle(const glm::vec2& p0, const glm::vec2& p1, const glm::vec2& p2, const ColorA& color) {
    quadPoints(p0, p1, p2, p2, color, color, color, ColorA(0.0f, 0.0f, 0.0f, 0.0f));
}

void Draw::lineXY(float x1, float y1, float x2, float y2, const ColorA& color, float thickness) {
    // Checked before looking for a backend, so a bad thickness throws in headless runs too.
    checkThickness(thickness);
    if (installedBackend)
        installedBackend->line({x1, y1}, {x2, y2}, color, thickness);
}

void Draw::polyline(const std::vector<glm::vec2>& points, const glm::vec2& offset, const glm::vec2& scale,
                    const ColorA& color) {
    // A single point makes no line, and an empty list is dropped here as well.
    if (installedBackend && points.size() > 1)
        installedBackend->polyline(points, offset, scale, color);
}

void Draw::line(const glm::vec2& p1, const glm::vec2& p2, const ColorA& color, float thickness) {
    lineXY(p1.x, p1.y, p2.x, p2.y, color, thickness);
}

// Four separate lines, each run half a thickness past both ends so that the corners are filled.
// With thickness 2 and x from 10 to 20, the horizontal lines go from 9 to 21.
void Draw::strokedRect(const Rectf& r, const ColorA& color, float thickness) {
    checkThickness(thickness);
    const float h = thickness / 2.0f;
    lineXY(r.x1 - h, r.y1, r.x2 + h, r.y1, color, thickness);
    lineXY(r.x2, r.y1 - h, r.x2, r.y2 + h, color, thickness);
    lineXY(r.x2 + h, r.y2, r.x1 - h, r.y2, color, thickness);
    lineXY(r.x1, r.y2 + h, r.x1, r.y1 - h, color, thickness);
}

void Draw::strokedRectInner(const Rectf& r, const ColorA& color, float thickness) {
    checkThickness(thickness);
    if (installedBackend)
        installedBackend->strokedRectInner(r, color, thickness);
}

// Returns null when there is no backend or it renders no text, and callers must expect that. The
// pointer is borrowed from the cache, so don't keep it past clearFontCache or cleanup.
platform::TextureFont* Draw::getFont(float size) {
    if (!installedBackend || !installedBackend->rendersText())
        return nullptr;
    for (const auto& entry : fontCache)
        if (entry.first == size)
            return entry.second.get();
    if (!uiFont)
        uiFont = platform::Font::load(platform::assetDir() / "robotoRegular.ttf");
    // The font is made in scaled pixels: size 13 at a content scale of 2 gives a font of 26. The
    // cache key stays 13, so after a change of scale the old font is returned until the cache is
    // cleared.
    platform::TextureFontRef font = platform::TextureFont::create(uiFont, size * DrawStack::getContentScale());
    fontCache.emplace_back(size, font);
    return font.get();
}

void Draw::clearFontCache() { fontCache.clear(); }

size_t Draw::getFontCacheSize() { return fontCache.size(); }

void Draw::text(const std::string& str, const glm::vec2& position, const ColorA& color, float size) {
    if (!installedBackend || !installedBackend->rendersText() || str.empty())
        return;
    // A one-off line: laid out like any TextLine, but not measured, since nothing keeps it.
    TextLine line;
    line.text = str;
    line.position = position;
    line.color = color;
    line.fontSize = size;
    line.layout();
    installedBackend->textLine(line, glm::vec2(0.0f));
}

void Draw::textLine(TextLine& line, const glm::vec2& offset) {
    if (!installedBackend || line.text.empty())
        return;
    // A backend that renders no text still receives the line, but without a layout being made for
    // it.
    if (installedBackend->rendersText())
        line.ensureLayout();
    installedBackend->textLine(line, offset);
}

glm::vec2 DrawBackend::measureText(const std::string& text, float size) {
    platform::TextureFont* font = Draw::getFont(size);
    if (!font)
        return estimateText(text, size);
    // Undoes the scale applied in getFont: 100 scaled pixels at a content scale of 2 are reported
    // as 50.
    return font->measureString(text) * DrawStack::getInverseContentScale();
}

glm::vec2 Draw::measureText(const std::string& str, float size) {
    if (!installedBackend)
        return estimateText(str, size);
    return installedBackend->measureText(str, size);
}

// Width is that of the widest line, and height covers all lines, including an empty one after a
// final line break.
glm::vec2 Draw::measureMultilineText(const std::string& str, float size) {
    if (!installedBackend) {
        // Each line is estimated alone. For "a\nbcd" at size 10 the widths are 5.5 and 16.5, so
        // the result is 16.5 wide and, with two lines of 12, 24 high.
        float widest = 0.0f, lines = 1.0f;
        size_t start = 0;
        for (size_t nl; (nl = str.find('\n', start)) != std::string::npos; start = nl + 1, lines += 1.0f)
            widest = std::max(widest, estimateText(str.substr(start, nl - start), size).x);
        widest = std::max(widest, estimateText(str.substr(start), size).x);
        return {widest, lines * estimateText("", size).y};
    }
    // A trailing space or line break would not count in the whole-text measure; a stand-in does.
    std::string whole = str;
    if (!whole.empty()) {
        size_t last = whole.size() - 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. Walking back to its first byte
        // replaces the whole character; cutting only the last byte would leave a broken sequence
        // to measure.
        while (last > 0 && (static_cast<unsigned char>(whole[last]) & 0xC0) == 0x80)
            --last;
        whole.replace(last, std::string::npos, "_");
    }
    const glm::vec2 m = installedBackend->measureText(whole, size);
    float w = m.x;
    // The lines before the last are measured alone as well; the last one is covered by the whole.
    std::string current;
    for (char c : str) {
        if (c == '\n') {
            w = std::max(w, installedBackend->measureText(current, size).x);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    return {w, m.y};
}

void Draw::resetStats() {
    if (installedBackend)
        installedBackend->resetStats();
}

// Without a backend the caller gets default-constructed statistics, so there is no null case to
// handle.
DrawStats Draw::getStats() { return installedBackend ? installedBackend->getStats() : DrawStats(); }

} // namespace gm
