#pragma once
// The single-line text input of the user interface: a box with an optional label left of it and
// a unit label right of it, keyboard editing with a blinking caret, a selection, the system
// clipboard, a tooltip and Tab order between the fields of a focus group. One field in the
// process is edited at a time, the one whose focus id is Focusable::focusedId; keys reach a
// field only while it is edited. Typed and pasted text pass one character filter, since field
// values end up in device commands where a line feed would end the command early. Base of the
// numeric, colour and time fields. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "core/FocusGroup.h"
#include "core/Focusable.h"
#include "core/TextLine.h"
#include "ui/UiComponent.h"

namespace gm {

class TextArray : public UiComponent, public Focusable {
public:
    struct Format {
        Format();

        std::string label;
        uint64_t maxLength = 12;
        ColorA colorBackground{0.08f, 0.08f, 0.08f, 1.0f};
        ColorA colorBorder{0.2421f, 0.2421f, 0.2578f, 1.0f};
        ColorA colorText{1.0f, 1.0f, 1.0f, 1.0f};
        ColorA colorFocusBackground{0.08f, 0.08f, 0.08f, 1.0f};
        ColorA colorFocusBorder{0.2421f, 0.2421f, 0.2578f, 1.0f};
        ColorA colorFocusText{1.0f, 1.0f, 1.0f, 1.0f};
        ColorA colorDisabledBackground{0.08f, 0.08f, 0.08f, 1.0f};
        ColorA colorDisabledBorder{0.159f, 0.159f, 0.159f, 1.0f};
        ColorA colorDisabledText{0.442f, 0.442f, 0.458f, 1.0f};
        ColorA colorDisabledLabel{0.442f, 0.442f, 0.458f, 1.0f};
        ColorA colorLabel{1.0f, 1.0f, 1.0f, 1.0f};
        ColorA colorSelection{0.0f, 0.4765f, 0.7968f, 1.0f};
        float labelSpacing = 10.0f;
        std::string unitLabel;
        std::string tooltip;
        glm::vec2 size{200.0f, 30.0f};
        int align = 0;
        int verticalAlign = 0;
        int textAlign = 0;
        std::string defaultText;
        std::string disabledText;
        bool hasDisabledText = false;
        int roundingPrecision = 0;
        int quasiRoundingPrecision = 0;
        int valueOffset = 0;
        FocusGroupRef focusGroup;
        // (value text, label): values shown by name while the field is not edited.
        std::vector<std::pair<std::string, std::string>> uniqueValues;

        Format& setLabel(const std::string& v) { label = v; return *this; }
        Format& setMaxLength(int v) { maxLength = uint64_t(v < 0 ? 0 : v); return *this; }
        Format& setColorBackground(const ColorA& v) { colorBackground = v; return *this; }
        Format& setColorBorder(const ColorA& v) { colorBorder = v; return *this; }
        Format& setColorText(const ColorA& v) { colorText = v; return *this; }
        Format& setColorFocusBackground(const ColorA& v) { colorFocusBackground = v; return *this; }
        Format& setColorFocusBorder(const ColorA& v) { colorFocusBorder = v; return *this; }
        Format& setColorFocusText(const ColorA& v) { colorFocusText = v; return *this; }
        Format& setColorDisabledBackground(const ColorA& v) { colorDisabledBackground = v; return *this; }
        Format& setColorDisabledBorder(const ColorA& v) { colorDisabledBorder = v; return *this; }
        Format& setColorDisabledText(const ColorA& v) { colorDisabledText = v; return *this; }
        Format& setColorDisabledLabel(const ColorA& v) { colorDisabledLabel = v; return *this; }
        Format& setColorLabel(const ColorA& v) { colorLabel = v; return *this; }
        Format& setColorSelection(const ColorA& v) { colorSelection = v; return *this; }
        Format& setLabelSpacing(float v) { labelSpacing = v; return *this; }
        Format& setUnitLabel(const std::string& v) { unitLabel = v; return *this; }
        Format& setTooltip(const std::string& v) { tooltip = v; return *this; }
        Format& setSize(const glm::vec2& v) { size = v; return *this; }
        Format& setAlign(int v) { align = v; return *this; }
        Format& setVerticalAlign(int v) { verticalAlign = v; return *this; }
        Format& setTextAlign(int v) { textAlign = v; return *this; }
        Format& setDefaultText(const std::string& v) { defaultText = v; return *this; }
        Format& setDisabledText(const std::string& v) {
            disabledText = v;
            hasDisabledText = true;
            return *this;
        }
        Format& setFocusGroup(const FocusGroupRef& v) { focusGroup = v; return *this; }
        Format& addUniqueValue(const std::string& value, const std::string& label) {
            uniqueValues.emplace_back(value, label);
            return *this;
        }
        Format& setUniqueValues(const std::vector<std::pair<std::string, std::string>>& v) {
            uniqueValues = v;
            return *this;
        }
        Format& setValueOffset(int v) { valueOffset = v; return *this; }
        // n decimals: stored as 10^n, 1 for n <= 0.
        Format& setRoundingPrecision(int n);
        // Clears the rounding precision.
        Format& setQuasiRoundingPrecision(int n);
    };

    // The rects are the caller's and must outlive the field.
    TextArray(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, const Format& format);
    // For fields held as plain members: setup follows later. Both rects start as a shared empty
    // rect until then.
    TextArray();
    ~TextArray() override = default;

    // May be called again to restyle the field.
    void setup(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, const Format& format);

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(MouseEvent& e) override;
    void mouseDrag(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseDoubleClick(MouseEvent& e) override;
    void keyDown(KeyEvent& e) override;

    // Starts editing with the whole text selected.
    void focus() override;
    // Commits the edit.
    void unfocus() override;
    virtual void setTextAlign();
    virtual void increaseValue(bool big);
    virtual void decreaseValue(bool big);
    // Takes the committed text into the owner's value; the plain field only sets changed.
    virtual void applyText();
    // Follows the owner's value each frame; the plain field has none.
    virtual void syncValue();

    void focusWithoutSelection();
    void finishEditing();
    void cancelEdit();
    void selectAll();
    void setCursor(int i);
    void deleteSelection();
    void pasteText();
    void updateLayout();
    void updateTextOrigin();
    TextLine getDisplayLine() const;
    // Width and height at font size 13 with every space measured as "!".
    static glm::vec2 measureText(const std::string& text);
    // What typing or pasting would insert for these bytes (UTF-8): allowed characters as they
    // are, other characters below 129 dropped, everything from 129 on as "?".
    static std::string filterTyped(const std::string& text);

    void setText(const std::string& text);
    const std::string& getText() const { return text.getText(); }
    bool isEditing() const { return editing; }
    bool isHovering() const { return hovering; }
    int getCursor() const { return cursor; }
    int getSelectionStart() const { return selectionStart; }
    int getSelectionEnd() const { return selectionEnd; }
    bool hasSelection() const { return selectionStart != selectionEnd; }
    const Format& getFormat() const { return format; }
    const Rectf& getBoxRect() const { return boxRect; }
    // The box in window coordinates.
    Rectf getBoxScreenRect() const;
    const glm::vec2& getTextPos() const { return textPos; }
    const glm::vec2& getTextOrigin() const { return textOrigin; }
    float getLabelWidth() const { return labelWidth; }
    int charIndexAt(float x) const;
    float cursorXAt(int i) const;

    std::function<void()> onEnter;
    std::function<void()> onEditEnd;
    bool changed = false;

protected:
    void init();
    void typeCharacter(uint32_t character);
    void deleteBackward();
    void deleteForward();
    void copySelection() const;
    // Ctrl+X, which users of a desktop program expect beside copy and paste.
    void cutSelection();
    void startEdit();
    // The text was edited in place: measure it again.
    void remeasure() { text.measure(); }
    bool insideBox(const MouseEvent& e) const;
    int length() const { return int(text.getText().size()); }

    Format format;
    TextLine text;
    std::string rememberedText;
    float labelWidth = 0.0f;
    glm::vec2 boxSize{200.0f, 30.0f};
    Rectf boxRect;
    glm::vec2 textOrigin{0.0f, 0.0f};
    glm::vec2 textPos{0.0f, 0.0f};
    int textAlign = 0;
    int cursor = 0;
    int selectionStart = 0;
    int selectionEnd = 0;
    bool hovering = false;
    bool editing = false;
    std::string defaultText;
    std::vector<std::pair<std::string, std::string>> uniqueValues;
    bool blinkSeen = false;
};

} // namespace gm
