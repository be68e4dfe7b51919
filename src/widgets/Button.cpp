/*
 * Draws a clickable box that acts on the left press, not on the release, by running a callback,
 * running a callback with its value or posting its value as an event. The constructors that take a
 * format all end in applyFormat, which sets the look and places the label. Mouse handlers only
 * choose the current background; update compares it and the text colour with the last ones seen
 * and requests a redraw on a difference. An active button dims its text and ignores presses.
 */
#include "widgets/Button.h"

#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/EventQueue.h"

namespace gm {

namespace {

// The dimmed text of a button whose active flag is set.
const ColorA activeTextColor{colGreyLight, 1.0f};

// Exact comparison is enough, since the colours compared are copied whole and not computed.
bool differs(const ColorA& a, const ColorA& b) {
    return a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
}

} // namespace

Button::Button(Rectf& parentRect, Rectf& clipRect) : UiComponent(parentRect, clipRect) {}

Button::Button(Rectf& parentRect, Rectf& clipRect, const int& eventCode, const glm::vec2& offset,
               const Format& format)
    : UiComponent(parentRect, clipRect) {
    value = eventCode;
    applyFormat(offset, format);
}

Button::Button(Rectf& parentRect, Rectf& clipRect, std::function<void()> callback, const glm::vec2& offset,
               const Format& format)
    : UiComponent(parentRect, clipRect) {
    this->callback = std::move(callback);
    // The flag alone makes mouseDown call the function, so the function passed in must not be
    // empty.
    hasCallback = true;
    value = -1;
    applyFormat(offset, format);
}

Button::Button(Rectf& parentRect, Rectf& clipRect, std::function<void()> callback, const glm::vec2& offset,
               bool& active, const Format& format)
    : UiComponent(parentRect, clipRect) {
    this->callback = std::move(callback);
    hasCallback = true;
    hasActive = true;
    // Only the address is kept, so the caller's flag must outlive the button.
    this->active = &active;
    value = -1;
    applyFormat(offset, format);
}

Button::Button(Rectf& parentRect, Rectf& clipRect, std::function<void(int)> callback, const int& value,
               const glm::vec2& offset, const Format& format)
    : UiComponent(parentRect, clipRect) {
    intCallback = std::move(callback);
    hasIntCallback = true;
    this->value = value;
    applyFormat(offset, format);
}

void Button::applyFormat(const glm::vec2& offset, const Format& format) {
    this->offset = offset;
    label.setText(format.label);
    label.setSize(format.fontSize);
    tooltip = format.tooltip;
    size = format.size;
    setSize(size);
    align = format.align;
    verticalAlign = format.verticalAlign;
    textAlign = format.textAlign;
    colorBackground = format.colorBackground;
    colorPressedBackground = format.colorPressedBackground;
    colorHoverBackground = format.colorHoverBackground;
    colorText = format.colorText;
    // Current and last start out equal, so the first update sees no background change.
    currentBackground = lastBackground = colorBackground;
    currentTextColor = lastTextColor = colorText;
    // Comes last because placing the label needs the size, alignment and text set above.
    resize();
}

void Button::update() {
    // Worked out afresh on each update, which is how a change of the active flag from outside
    // leads to a redraw.
    currentTextColor = isActive() ? activeTextColor : colorText;
    bool changed = false;
    if (differs(currentBackground, lastBackground)) {
        lastBackground = currentBackground;
        changed = true;
    }
    if (differs(currentTextColor, lastTextColor)) {
        lastTextColor = currentTextColor;
        changed = true;
    }
    if (changed) redraw = true;
}

void Button::draw() {
    if (!isVisible()) return;
    Draw::rect(rect, currentBackground);
    // Once switch texts are set the plain label is not drawn; a null or out-of-range index leaves
    // just the background.
    if (!switchTexts.empty()) {
        if (switchIndex && *switchIndex >= 0 && *switchIndex < int(switchTexts.size()))
            Draw::text(switchTexts[size_t(*switchIndex)], labelPosition, ColorA(1, 1, 1, 1), 13.0f);
        return;
    }
    // The plain button draws at 13 whatever the format says; the size only measures the label.
    if (!label.getText().empty()) Draw::text(label.getText(), labelPosition, currentTextColor, 13.0f);
}

void Button::resize() {
    updatePosition();
    // The chosen switch text is copied into the label so that its own width is measured. After the
    // index changes, resize has to run again to place the new text by its width.
    if (!switchTexts.empty() && switchIndex && *switchIndex >= 0 && *switchIndex < int(switchTexts.size()))
        label.setText(switchTexts[size_t(*switchIndex)]);
    if (label.getText().empty()) return;
    const float w = size.x, h = size.y;
    const float tw = label.getWidth(), th = label.getHeight();
    // For a button 100 wide and a label 40 wide, textAlign 0 puts the text at 8, 1 puts it at 52
    // and any other value centres it at 30.
    float x = rect.x1 + (w - tw) / 2.0f;
    if (textAlign == 0) x = rect.x1 + 8.0f;
    else if (textAlign == 1) x = rect.x1 + w - tw - 8.0f;
    // Centres the label's height, then goes to its bottom edge less 3: height 24 and label height
    // 10 give 7 + 10 - 3 = 14 below the top.
    const float y = rect.y1 + (h - th) / 2.0f + th - 3.0f;
    labelPosition = {x, y};
    label.setPosition(labelPosition, 0);
    alternateLabel.setPosition(labelPosition, 0);
}

void Button::mouseMove(MouseEvent& e) {
    // A disabled button, or one whose move was taken by another component, falls back to its
    // normal background.
    if (!enabled || e.isHandled()) {
        hovered = false;
        currentBackground = colorBackground;
        return;
    }
    if (!isVisible()) return;
    const bool in = inside(e);
    // Tooltip, cursor and hover text are set once on entering; further moves inside only mark the
    // event handled.
    if (in && !hovered) {
        if (!isActive()) currentBackground = colorHoverBackground;
        Cursor::setTooltip(tooltip, rect);
        Cursor::setKind(cursorSystem);
        hovered = true;
        redraw = true;
        if (!hoverText.empty() && hoverTextTarget) *hoverTextTarget = hoverText;
        e.setHandled();
    } else if (in) {
        e.setHandled();
    } else if (hovered) {
        hovered = false;
        currentBackground = colorBackground;
        redraw = true;
        if (!hoverText.empty() && hoverTextTarget) hoverTextTarget->clear();
    }
}

void Button::mouseDown(MouseEvent& e) {
    if (e.isHandled() || !isVisible() || !enabled) return;
    if (!inside(e) || !e.isLeftDown()) return;
    // The press stays unhandled here, so other components can still take it.
    if (isActive()) return;
    currentBackground = colorPressedBackground;
    // The callback runs before the members below are written, so it must not destroy this button.
    if (hasCallback) callback();
    else if (hasIntCallback) intCallback(value);
    else postEvent(value);
    e.setHandled();
    pressed = true;
    redraw = true;
}

void Button::mouseUp(MouseEvent& e) {
    // Only the button that took the press reacts, wherever the release happens; released outside,
    // it returns to the normal background.
    if (!pressed) return;
    currentBackground = inside(e) ? colorHoverBackground : colorBackground;
    pressed = false;
    redraw = true;
}

void Button::hide() {
    // Hiding an already hidden button does nothing, so it cannot wipe a hover text that another
    // component has since put in the shared target.
    if (hidden) return;
    setHidden(true);
    if (!hoverText.empty() && hoverTextTarget) hoverTextTarget->clear();
}

void Button::setHoverText(std::string* target, const std::string& text) {
    hoverTextTarget = target;
    hoverText = text;
}

void Button::setSwitchTexts(const std::vector<std::string>& texts, int* index) {
    // Passing the button's own list changes only the index. The index is kept as a pointer and
    // must stay valid while the button uses it.
    if (&texts != &switchTexts) switchTexts = texts;
    switchIndex = index;
}

} // namespace gm
