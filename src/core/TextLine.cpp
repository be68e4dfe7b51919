/*
 * Measures a line and lays out its glyphs in two separate stages. measure() updates the size at
 * once but only clears layoutValid. ensureLayout() later rebuilds the glyphs if that flag is clear
 * or the content scale no longer equals layoutScale.
 */
#include "core/TextLine.h"

#include <cmath>

#include "core/Draw.h"
#include "core/DrawStack.h"
#include "platform/TextureFont.h"

namespace gm {

TextLine::TextLine() : layoutScale(DrawStack::getContentScale()) {}

TextLine::TextLine(const std::string& text, float fontSize)
    : text(text), fontSize(fontSize), layoutScale(DrawStack::getContentScale()) {
    measure();
}

TextLine::TextLine(const std::string& text, const glm::vec2& position, const ColorA& color, float fontSize)
    : text(text), position(position), color(color), fontSize(fontSize), layoutScale(DrawStack::getContentScale()) {
    measure();
}

void TextLine::setText(const std::string& newText) {
    text = newText;
    measure();
}

void TextLine::setSize(float size) {
    fontSize = size;
    measure();
}

// The alignment is applied once and not stored, so a later setText or setSize keeps the left end
// where it is. With p.x 100 and a width of 40, align 1 gives 80 and align 2 gives 60.
void TextLine::setPosition(const glm::vec2& p, int align) {
    position = p;
    if (align == 1)
        position.x = p.x - 0.5f * measuredSize.x;
    else if (align == 2)
        position.x = p.x - measuredSize.x;
}

void TextLine::measure() {
    measuredSize = text.empty() ? glm::vec2(0.0f) : Draw::measureText(text, fontSize);
    layoutValid = false;
}

TextLine& TextLine::ensureLayout() {
    checkContentScale();
    if (!layoutValid)
        layout();
    return *this;
}

void TextLine::checkContentScale() {
    const float scale = DrawStack::getContentScale();
    // != is true for a NaN on either side, which must count as a change.
    if (scale != layoutScale) {
        layoutScale = scale;
        layoutValid = false;
    }
}

void TextLine::layout() {
    glyphs.clear();
    platform::TextureFont* font = text.empty() ? nullptr : Draw::getFont(fontSize);
    // Set before the early return, so an empty text or a missing font counts as laid out with no
    // glyphs and is not tried again at each draw.
    layoutValid = true;
    if (!font)
        return;
    const std::vector<platform::GlyphPlacement> placements = font->getGlyphPlacements(text);
    glyphs.reserve(placements.size());
    const auto& textures = font->getTextures();
    for (const platform::GlyphPlacement& p : placements) {
        const platform::TextureFontGlyph* g = font->findGlyph(p.glyphIndex);
        if (!g)
            continue;
        TextGlyph glyph;
        // The glyph's offset is snapped to whole pixels, x to the nearest and y downwards: (1.6,
        // -3.2) adds (2, -4).
        glyph.position = p.position + glm::vec2(std::floor(g->originOffset.x + 0.5f), std::floor(g->originOffset.y));
        glyph.texture = textures[size_t(g->textureIndex)];
        glyph.area = Area(g->area.x1, g->area.y1, g->area.x2, g->area.y2);
        glyphs.push_back(std::move(glyph));
    }
}

} // namespace gm
