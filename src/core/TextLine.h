#pragma once
// A one-line text as widgets keep it: the text, font size, colour, position, its measured size
// and a cached glyph layout. Measuring happens at once on every text or size change; the glyphs
// are laid out at the first draw after a change (Draw::textLine) and reused until the text,
// the size or the display's content scale changes. Plain public fields; main thread only.
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "core/Rect.h"
#include "core/TextureRef.h"

namespace gm {

// One laid-out glyph: position in device pixels from the text origin (pen placement plus the
// glyph's origin offset), and its pixel area in a glyph texture shared with the font cache.
struct TextGlyph {
    glm::vec2 position{0.0f, 0.0f};
    TextureRef texture;
    Area area;
};

class TextLine {
public:
    TextLine();
    explicit TextLine(const std::string& text, float fontSize = 13.0f);
    // The position is stored as given, without alignment.
    TextLine(const std::string& text, const glm::vec2& position, const ColorA& color, float fontSize);

    // Both measure at once; the layout becomes stale.
    void setText(const std::string& text);
    void setSize(float fontSize);
    // align 1 centres the text on p, 2 puts its right end there, anything else its left end; the
    // width measured now is used, so set text and size first. y is the baseline.
    void setPosition(const glm::vec2& p, int align = 0);
    void setColor(const ColorA& color) { this->color = color; }
    // After editing text in place.
    void measure();
    // Re-lays the glyphs when the content scale changed or the layout is stale.
    TextLine& ensureLayout();
    // Only the scale half of ensureLayout: marks the layout stale on a scale change.
    void checkContentScale();
    void layout();

    const std::string& getText() const { return text; }
    float getFontSize() const { return fontSize; }
    void setFontSize(float size) { setSize(size); }
    const ColorA& getColor() const { return color; }
    const glm::vec2& getPosition() const { return position; }
    float getWidth() const { return measuredSize.x; }
    float getHeight() const { return measuredSize.y; }
    const glm::vec2& getSize() const { return measuredSize; }

    std::vector<TextGlyph> glyphs;
    std::string text;
    glm::vec2 measuredSize{0.0f, 0.0f}; // UI points
    glm::vec2 position{0.0f, 0.0f};     // left end of the baseline, alignment applied
    ColorA color{1.0f, 1.0f, 1.0f, 1.0f};
    float fontSize = 13.0f;
    float layoutScale = 1.0f;
    bool layoutValid = false;
};

} // namespace gm
