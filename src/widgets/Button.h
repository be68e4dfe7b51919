#pragma once
// The clickable rectangle of the widget set: a label, a background that follows the mouse
// (normal, hovered, pressed), an optional tooltip and hover text, and one click action that runs
// on the mouse-down: a plain callback, an int callback, or posting an event code. The variants
// (tabs, switches, image buttons) derive from it and reuse its mouse handling. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "core/Palette.h"
#include "core/TextLine.h"
#include "ui/UiComponent.h"

namespace gm {

class Button : public UiComponent {
public:
    // The style record, copied by every constructor; setters chain.
    struct Format {
        std::string label;
        std::string alternateLabel;
        std::string tooltip;
        int align = 0;
        int verticalAlign = 0;
        int textAlign = 2;
        float fontSize = 13.0f;
        ColorA colorBackground{colGrey16, 1.0f};
        ColorA colorPressedBackground{colBlue, 1.0f};
        ColorA colorHoverBackground{colGreyBlue, 1.0f};
        ColorA colorText{colWhite, 1.0f};
        glm::vec2 size{60.0f, 20.0f};
        glm::vec2 imagePadding{0.0f, 0.0f};

        Format& setLabel(const std::string& v) { label = v; return *this; }
        Format& setAlternateLabel(const std::string& v) { alternateLabel = v; return *this; }
        Format& setTooltip(const std::string& v) { tooltip = v; return *this; }
        Format& setSize(const glm::vec2& v) { size = v; return *this; }
        Format& setFontSize(const float& v) { fontSize = v; return *this; }
        Format& setAlign(const int& v) { align = v; return *this; }
        Format& setVerticalAlign(const int& v) { verticalAlign = v; return *this; }
        Format& setTextAlign(const int& v) { textAlign = v; return *this; }
        Format& setColorBackground(const ColorA& v) { colorBackground = v; return *this; }
        Format& setColorPressedBackground(const ColorA& v) { colorPressedBackground = v; return *this; }
        Format& setColorHoverBackground(const ColorA& v) { colorHoverBackground = v; return *this; }
        Format& setColorText(const ColorA& v) { colorText = v; return *this; }
        Format& setImagePadding(const glm::vec2& v) { imagePadding = v; return *this; }
    };

    // The rects are the caller's and must outlive the button.
    Button(Rectf& parentRect, Rectf& clipRect, const int& eventCode, const glm::vec2& offset, const Format& format);
    Button(Rectf& parentRect, Rectf& clipRect, std::function<void()> callback, const glm::vec2& offset,
           const Format& format);
    // While the active flag is set the button is dimmed and ignores clicks.
    Button(Rectf& parentRect, Rectf& clipRect, std::function<void()> callback, const glm::vec2& offset,
           bool& active, const Format& format);
    Button(Rectf& parentRect, Rectf& clipRect, std::function<void(int)> callback, const int& value,
           const glm::vec2& offset, const Format& format);
    ~Button() override = default;

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    void hide() override;

    // While the mouse is over the button the text is copied into the target, which is cleared
    // again when the mouse leaves or the button is hidden. The target must outlive the button.
    void setHoverText(std::string* target, const std::string& text);
    // The text at *index replaces the label; an index out of range shows no text.
    void setSwitchTexts(const std::vector<std::string>& texts, int* index);
    bool isActive() const { return active != nullptr && *active; }

    const ColorA& getCurrentBackground() const { return currentBackground; }
    const ColorA& getCurrentTextColor() const { return currentTextColor; }
    const ColorA& getBackground() const { return colorBackground; }
    // Dialogs put their buttons back to normal when they open.
    void resetBackground() { currentBackground = colorBackground; }
    bool isHovered() const { return hovered; }
    bool isPressed() const { return pressed; }
    int getValue() const { return value; }
    const TextLine& getLabel() const { return label; }
    const glm::vec2& getLabelPosition() const { return labelPosition; }

protected:
    // For variants that apply parent, clip, value, offset and format themselves (applyFormat).
    explicit Button(Rectf& parentRect, Rectf& clipRect);
    // The common tail of construction: rects and value are set, the format is copied, then resize.
    void applyFormat(const glm::vec2& offset, const Format& format);
    // Whether the mouse lies in the screen rect, edges included.
    bool inside(const MouseEvent& e) const { return hits(e); }

    ColorA currentBackground{colGrey16, 1.0f};
    ColorA currentTextColor{colWhite, 1.0f};
    int value = -1;
    bool hovered = false;
    bool pressed = false;
    ColorA lastBackground{colGrey16, 1.0f};
    ColorA lastTextColor{colWhite, 1.0f};
    ColorA colorBackground{colGrey16, 1.0f};
    ColorA colorPressedBackground{colBlue, 1.0f};
    ColorA colorHoverBackground{colGreyBlue, 1.0f};
    ColorA colorText{colWhite, 1.0f};
    TextLine label;
    std::string tooltip;
    glm::vec2 labelPosition{0.0f, 0.0f};
    glm::vec2 size{60.0f, 20.0f};
    int textAlign = 2;
    std::function<void()> callback;
    bool hasCallback = false;
    std::function<void(int)> intCallback;
    bool hasIntCallback = false;
    bool hasAlternateLabel = false;
    bool* flag = nullptr;
    TextLine alternateLabel;
    std::vector<std::string> switchTexts;
    int* switchIndex = nullptr;
    bool hasActive = false;
    bool* active = nullptr;
    std::string* hoverTextTarget = nullptr;
    std::string hoverText;
};

} // namespace gm
