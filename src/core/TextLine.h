#pragma once
// A cached one-line text: its value, font size, colour and position, and its measured size.
// The drawing layer lays out the glyphs when the line is drawn and the layout is stale.
#include <string>

#include <glm/vec2.hpp>

#include "core/Color.h"

namespace gm {

class TextLine {
public:
    TextLine() = default;
    explicit TextLine(const std::string& text, float fontSize = 13.0f);

    // Stores and measures the text at the line's font size; the glyph layout becomes stale.
    void setText(const std::string& text);
    const std::string& getText() const { return mText; }

    void setFontSize(float fontSize);
    float getFontSize() const { return mFontSize; }
    void setColor(const ColorA& colour) { mColor = colour; }
    const ColorA& getColor() const { return mColor; }
    void setPosition(const glm::vec2& position) { mPosition = position; }
    const glm::vec2& getPosition() const { return mPosition; }

    float getWidth() const { return mSize.x; }
    float getHeight() const { return mSize.y; }
    const glm::vec2& getSize() const { return mSize; }

    bool isLayoutStale() const { return mLayoutStale; }
    void setLayoutStale(bool stale) { mLayoutStale = stale; }

private:
    std::string mText;
    float mFontSize = 13.0f;
    ColorA mColor{1.0f, 1.0f, 1.0f, 1.0f};
    glm::vec2 mPosition{0.0f, 0.0f};
    glm::vec2 mSize{0.0f, 0.0f};
    bool mLayoutStale = true;
};

} // namespace gm
