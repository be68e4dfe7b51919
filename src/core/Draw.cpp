#include "core/Draw.h"

#include <algorithm>
#include <cmath>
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

DrawBackend* installedBackend = nullptr;
TextureRef circleTexture;
platform::FontRef uiFont; // loaded at the first getFont, kept for the program's life
std::vector<std::pair<float, platform::TextureFontRef>> fontCache;

const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);

Rectf areaUv(const TextureRef& texture, const Area& area) {
    if (!texture)
        return Draw::fullTextureRect;
    const glm::vec4 uv = texture->getAreaTexCoords(area.x1, area.y1, area.x2, area.y2);
    return Rectf(uv.x, uv.y, uv.z, uv.w);
}

Rectf areaUv(const TextureRef& texture, const platform::PixelArea& area) {
    return areaUv(texture, Area(area.x1, area.y1, area.x2, area.y2));
}

// The glyph's pixel area placed at a pen position given in device pixels, in UI points.
Rectf glyphRect(const glm::vec2& sizePx, const glm::vec2& penPx, const glm::vec2& baseline, float ascent, float s) {
    const glm::vec2 origin = penPx * s + glm::vec2(baseline.x, baseline.y - ascent * s);
    return Rectf(origin, origin + sizePx * s);
}

glm::vec2 snappedOriginOffset(const glm::vec2& o) { return {std::floor(o.x + 0.5f), std::floor(o.y)}; }

// Without the UI font: an average glyph advance, enough for layout that only needs a size.
glm::vec2 estimateText(const std::string& text, float size) {
    return {0.55f * size * float(text.size()), 1.2f * size};
}

} // namespace

const Rectf Draw::fullTextureRect(0.0f, 1.0f, 1.0f, 0.0f);

void Draw::setBackend(DrawBackend* backend) { installedBackend = backend; }
DrawBackend* Draw::getBackend() { return installedBackend; }

void Draw::init() {
    if (!installedBackend)
        return;
    installedBackend->init();
    if (!circleTexture)
        circleTexture = platform::Texture2d::create(platform::loadImage(platform::assetDir() / "circle.png"));
}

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

void Draw::rect(const Rectf& r, const ColorA& color) { quad(r, color, color, nullptr, fullTextureRect, 0.0f); }

void Draw::gradientRect(const Rectf& r, const ColorA& left, const ColorA& right) {
    quad(r, left, right, nullptr, fullTextureRect, 0.0f);
}

void Draw::fadedRect(const Color& color, const Rectf& r, bool fadeLeft, float alpha, float grayscale) {
    const ColorA clear(color, 0.0f), full(color, alpha);
    quad(r, fadeLeft ? clear : full, fadeLeft ? full : clear, nullptr, fullTextureRect, grayscale);
}

void Draw::texture(const TextureRef& t, const Rectf& r) { quad(r, white, white, t, fullTextureRect, 0.0f); }

void Draw::textureAlpha(const TextureRef& t, const Rectf& r, float alpha) {
    const ColorA c(1.0f, 1.0f, 1.0f, alpha);
    quad(r, c, c, t, fullTextureRect, 0.0f);
}

void Draw::textureTinted(const TextureRef& t, const Rectf& r, const ColorA& color) {
    quad(r, color, color, t, fullTextureRect, 0.0f);
}

void Draw::textureArea(const TextureRef& t, const Rectf& r, const Area& area) {
    if (installedBackend)
        quad(r, white, white, t, areaUv(t, area), 0.0f);
}

void Draw::textureAreaTinted(const TextureRef& t, const Rectf& r, const Area& area, const ColorA& color) {
    if (installedBackend)
        quad(r, color, color, t, areaUv(t, area), 0.0f);
}

void Draw::textureAreaAlpha(const TextureRef& t, const Rectf& r, const Area& area, float alpha) {
    const ColorA c(1.0f, 1.0f, 1.0f, alpha);
    if (installedBackend)
        quad(r, c, c, t, areaUv(t, area), 0.0f);
}

void Draw::textureAreaGrayscale(const TextureRef& t, const Rectf& r, const Area& area, float grayscale) {
    if (installedBackend)
        quad(r, white, white, t, areaUv(t, area), grayscale);
}

void Draw::textureAreaAlphaGrayscale(const TextureRef& t, const Rectf& r, const Area& area, float grayscale,
                                     float alpha) {
    const ColorA c(1.0f, 1.0f, 1.0f, alpha);
    if (installedBackend)
        quad(r, c, c, t, areaUv(t, area), grayscale);
}

void Draw::textureAreaFaded(const TextureRef& t, const Rectf& r, const Area& area, bool fadeLeft, float alpha,
                            float grayscale) {
    const ColorA clear(1.0f, 1.0f, 1.0f, 0.0f), full(1.0f, 1.0f, 1.0f, alpha);
    if (installedBackend)
        quad(r, fadeLeft ? clear : full, fadeLeft ? full : clear, t, areaUv(t, area), grayscale);
}

void Draw::circle(const glm::vec2& centre, const ColorA& color, float radius) {
    quad(Rectf(centre.x - radius, centre.y - radius, centre.x + radius, centre.y + radius), color, color,
         circleTexture, fullTextureRect, 0.0f);
}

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

void Draw::diamond(const glm::vec2& c, const ColorA& color, float s) {
    quadPoints({c.x - s, c.y}, {c.x, c.y + s}, {c.x, c.y - s}, {c.x + s, c.y}, color, color, color, color);
}

void Draw::triangle(const glm::vec2& p0, const glm::vec2& p1, const glm::vec2& p2, const ColorA& color) {
    quadPoints(p0, p1, p2, p2, color, color, color, ColorA(0.0f, 0.0f, 0.0f, 0.0f));
}

void Draw::lineXY(float x1, float y1, float x2, float y2, const ColorA& color, float thickness) {
    if (!(thickness > 0.0f))
        throw std::invalid_argument("Line thickness can't be <= 0.");
    const glm::vec2 a(x1, y1), b(x2, y2), d = b - a;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // No direction, no normal: nothing to see.
    if (!(length > 0.0f))
        return;
    const glm::vec2 o = glm::vec2(d.y, -d.x) / length * (thickness * 0.5f);
    quadPoints(a + o, a - o, b + o, b - o, color, color, color, color);
}

void Draw::line(const glm::vec2& p1, const glm::vec2& p2, const ColorA& color, float thickness) {
    lineXY(p1.x, p1.y, p2.x, p2.y, color, thickness);
}

void Draw::strokedRect(const Rectf& r, const ColorA& color, float thickness) {
    const float h = thickness / 2.0f;
    lineXY(r.x1 - h, r.y1, r.x2 + h, r.y1, color, thickness);
    lineXY(r.x2, r.y1 - h, r.x2, r.y2 + h, color, thickness);
    lineXY(r.x2 + h, r.y2, r.x1 - h, r.y2, color, thickness);
    lineXY(r.x1, r.y2 + h, r.x1, r.y1 - h, color, thickness);
}

void Draw::strokedRectInner(const Rectf& r, const ColorA& color, float thickness) {
    const float h = thickness / 2.0f;
    lineXY(r.x1, r.y1 + h, r.x2, r.y1 + h, color, thickness);
    lineXY(r.x2 - h, r.y1, r.x2 - h, r.y2, color, thickness);
    lineXY(r.x2, r.y2 - h, r.x1, r.y2 - h, color, thickness);
    lineXY(r.x1 + h, r.y2, r.x1 + h, r.y1, color, thickness);
}

platform::TextureFont* Draw::getFont(float size) {
    if (!installedBackend || !installedBackend->rendersText())
        return nullptr;
    for (const auto& entry : fontCache)
        if (entry.first == size)
            return entry.second.get();
    if (!uiFont)
        uiFont = platform::Font::load(platform::assetDir() / "robotoRegular.ttf");
    platform::TextureFontRef font = platform::TextureFont::create(uiFont, size * DrawStack::getContentScale());
    fontCache.emplace_back(size, font);
    return font.get();
}

void Draw::clearFontCache() { fontCache.clear(); }

size_t Draw::getFontCacheSize() { return fontCache.size(); }

void Draw::text(const std::string& str, const glm::vec2& position, const ColorA& color, float size) {
    platform::TextureFont* font = str.empty() ? nullptr : getFont(size);
    if (!font)
        return;
    const float s = DrawStack::getInverseContentScale();
    const glm::vec2 baseline = utils::floorToDevicePixels(position);
    const auto& textures = font->getTextures();
    for (const platform::GlyphPlacement& p : font->getGlyphPlacements(str)) {
        const platform::TextureFontGlyph* g = font->findGlyph(p.glyphIndex);
        if (!g)
            continue;
        const TextureRef& tex = textures[size_t(g->textureIndex)];
        const glm::vec2 sizePx(float(g->area.getWidth()), float(g->area.getHeight()));
        const Rectf dest =
            glyphRect(sizePx, p.position + snappedOriginOffset(g->originOffset), baseline, font->getAscent(), s);
        quad(dest, color, color, tex, areaUv(tex, g->area), 0.0f);
    }
}

void Draw::textLine(TextLine& line, const glm::vec2& offset) {
    platform::TextureFont* font = line.text.empty() ? nullptr : getFont(line.fontSize);
    if (!font)
        return;
    const float s = DrawStack::getInverseContentScale();
    line.ensureLayout();
    const glm::vec2 baseline = utils::floorToDevicePixels(offset + line.position);
    for (const TextGlyph& g : line.glyphs) {
        const glm::vec2 sizePx(float(g.area.getWidth()), float(g.area.getHeight()));
        quad(glyphRect(sizePx, g.position, baseline, font->getAscent(), s), line.color, line.color, g.texture,
             areaUv(g.texture, g.area), 0.0f);
    }
}

glm::vec2 DrawBackend::measureText(const std::string& text, float size) {
    platform::TextureFont* font = Draw::getFont(size);
    if (!font)
        return estimateText(text, size);
    return font->measureString(text) * DrawStack::getInverseContentScale();
}

glm::vec2 Draw::measureText(const std::string& str, float size) {
    if (!installedBackend)
        return estimateText(str, size);
    return installedBackend->measureText(str, size);
}

glm::vec2 Draw::measureMultilineText(const std::string& str, float size) {
    if (!installedBackend) {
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

DrawStats Draw::getStats() { return installedBackend ? installedBackend->getStats() : DrawStats(); }

} // namespace gm
