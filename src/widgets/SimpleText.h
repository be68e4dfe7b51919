#pragma once
// A one-line text label bound to a string its owner keeps and changes: the label notices a
// change in its per-frame update, re-measures, re-places itself and asks to be redrawn. A label
// built from a fixed text binds to its own copy. Optional 1 px frame, tooltip and shortening to
// a maximum width with "...". Main thread only.
#include <memory>
#include <string>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "ui/UiComponent.h"

namespace gm {

class SimpleText : public UiComponent {
public:
    struct Format {
        ColorA colour{1.0f, 1.0f, 1.0f, 1.0f};
        // Codes outside 0-2 put the label at 0 on that axis.
        int align = 0;
        int verticalAlign = 0;
        int textAlign = 0;
        // Negative: no limit.
        int maxWidth = -1;
        bool outline = false;
        bool shorten = false;
        float fontSize = 13.0f;
        std::string tooltip;

        Format() = default;
        Format(const ColorA& colour, int align, int verticalAlign, int textAlign, int maxWidth, bool outline,
               bool shorten, float fontSize, const std::string& tooltip = std::string())
            : colour(colour), align(align), verticalAlign(verticalAlign), textAlign(textAlign), maxWidth(maxWidth),
              outline(outline), shorten(shorten), fontSize(fontSize), tooltip(tooltip) {}
    };

    // The source string must outlive the label, or be re-bound with setup.
    SimpleText(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, std::string* source,
               const Format& format);
    // A fixed text: the label keeps its own copy.
    SimpleText(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, const std::string& text,
               const Format& format);
    ~SimpleText() override = default;

    // Re-binds and re-styles the label.
    void setup(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, std::string* source,
               const Format& format);

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(MouseEvent& e) override;

    const std::string& getDisplayText() const { return displayText; }
    const ColorA& getColour() const { return colour; }
    void setTooltip(const std::string& text) { tooltip = text; }
    const std::string& getTooltip() const { return tooltip; }
    const glm::vec2& getTextPosition() const { return textPosition; }
    float getTextWidth() const { return textWidth; }
    float getLineHeight() const { return lineHeight; }

private:
    void refreshText();
    std::string shortened(std::string text) const;

    int textAlign = 0;
    ColorA colour{1.0f, 1.0f, 1.0f, 1.0f};
    float fontSize = 13.0f;
    std::string tooltip;
    const std::string* source = nullptr;
    std::string lastSource;
    std::string displayText;
    float textWidth = 0.0f;
    float lineHeight = 0.0f;
    glm::vec2 textPosition{0.0f, 0.0f};
    int maxWidth = -1;
    bool shorten = false;
    bool outline = false;
    // The copy a fixed-text label binds to; a pointer so that it keeps its address.
    std::unique_ptr<std::string> ownText;
};

} // namespace gm
