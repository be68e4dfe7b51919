/*
 * Keeps a text label in step with a string that may change at any time. Each update compares the
 * source with the last text seen; on a difference the shown text is shortened and measured first,
 * then the rect is placed from that width, then a redraw is requested. Drawing uses the stored
 * results and measures nothing.
 */
#include "widgets/SimpleText.h"

#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/Palette.h"

namespace gm {

SimpleText::SimpleText(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, std::string* source,
                       const Format& format)
    : UiComponent(parentRect, clipRect, offset) {
    setup(parentRect, clipRect, offset, source, format);
}

SimpleText::SimpleText(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, const std::string& text,
                       const Format& format)
    : UiComponent(parentRect, clipRect, offset), ownText(std::make_unique<std::string>(text)) {
    // ownText is filled in the initialiser list, so its address is already valid when setup binds
    // to it.
    setup(parentRect, clipRect, offset, ownText.get(), format);
}

void SimpleText::setup(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, std::string* source,
                       const Format& format) {
    this->parentRect = &parentRect;
    this->clipRect = &clipRect;
    this->offset = offset;
    this->source = source;
    align = format.align;
    verticalAlign = format.verticalAlign;
    colour = format.colour;
    maxWidth = format.maxWidth;
    textAlign = format.textAlign;
    outline = format.outline;
    shorten = format.shorten;
    tooltip = format.tooltip;
    fontSize = format.fontSize;
    // Taken from "0" and not from the text, so the height stays the same even for an empty label.
    lineHeight = Draw::measureText("0", fontSize).y;
    textWidth = 0.0f;
    // Must come before resize, which places the label from the width measured here.
    refreshText();
    resize();
}

std::string SimpleText::shortened(std::string text) const {
    // A negative maxWidth means no limit, even with shortening on.
    if (!shorten || maxWidth < 0) return text;
    const float limit = float(maxWidth);
    if (Draw::measureText(text, fontSize).x <= limit) return text;
    // Byte by byte, as the text is measured; when not even "..." fits, "..." alone is shown.
    while (true) {
        const std::string candidate = text + "...";
        if (text.empty() || Draw::measureText(candidate, fontSize).x <= limit) return candidate;
        text.pop_back();
    }
}

void SimpleText::refreshText() {
    // The conditional yields a temporary string that the reference keeps alive; a null source
    // reads as empty.
    const std::string& text = source ? *source : std::string();
    displayText = shortened(text);
    // Holds the full text, not the shortened one; otherwise a shortened label would look changed
    // in every update.
    lastSource = text;
    textWidth = displayText.empty() ? 0.0f : Draw::measureText(displayText, fontSize).x;
}

void SimpleText::resize() {
    const Rectf& p = *parentRect;
    const float w = textWidth, h = lineHeight;
    float x = 0.0f, y = 0.0f;
    // For a parent from x 100 to 300, a width of 40 and an offset of 10: code 0 gives 110, code 1
    // gives 250 as the offset then runs inwards, and code 2 gives 190.
    switch (align) {
    case 0: x = p.x1 + offset.x; break;
    case 1: x = p.x2 - offset.x - w; break;
    case 2: x = p.x1 + (p.x2 - p.x1) * 0.5f - w * 0.5f + offset.x; break;
    default: break;
    }
    switch (verticalAlign) {
    case 0: y = p.y1 + offset.y; break;
    case 1: y = p.y2 - offset.y - h; break;
    case 2: y = p.y1 + (p.y2 - p.y1) * 0.5f - h * 0.5f + offset.y; break;
    default: break;
    }
    setSize({w, h});
    position = {x, y};
    rect = Rectf(x, y, x + w, y + h);
    textPosition = {rect.x1, rect.y2 - 3.0f};
    if (textAlign == 1) textPosition.x = rect.x2 - w;
    else if (textAlign == 2) textPosition.x = rect.x1 + (rect.getWidth() - w) * 0.5f;
}

void SimpleText::update() {
    const std::string& text = source ? *source : std::string();
    if (text == lastSource) return;
    refreshText();
    resize();
    redraw = true;
}

void SimpleText::draw() {
    if (!isVisible()) return;
    if (outline) Draw::strokedRect(rect, ColorA(colGrey16, 1.0f), 1.0f);
    Draw::text(displayText, textPosition, colour, fontSize);
}

void SimpleText::mouseMove(MouseEvent& e) {
    // A move a component before the label took is not the label's: its tooltip would replace theirs.
    if (e.isHandled() || !isVisible() || !hits(e)) return;
    Cursor::setTooltip(tooltip, rect);
    e.setHandled();
}

} // namespace gm
