/*
 * Draws the button and keeps its colour in step with the pointer: moves and releases choose
 * between normal and hover, and draw() uses the last choice.
 */
#include "ui/DialogCloseButton.h"

#include "core/Cursor.h"
#include "core/Draw.h"
#include "ui/PictureCache.h"

namespace gm {

namespace {
const float padding = 3.0f;
}

DialogCloseButton::DialogCloseButton(Rectf& dialogRect, const glm::vec2& offset)
    : UiComponent(dialogRect, dialogRect, offset, alignRight, 0) {
    setSize({20.0f, 20.0f});
    updatePosition();
}

void DialogCloseButton::draw() {
    Draw::rect(rect, current);
    if (const TextureRef& picture = PictureCache::get("bClose.png"))
        Draw::texture(picture, Rectf(rect.x1 + padding, rect.y1 + padding, rect.x2 - padding, rect.y2 - padding));
}

void DialogCloseButton::mouseMove(MouseEvent& e) {
    // A move already handled, for instance by a dialog in front, counts as leaving the button, so
    // no hover colour stays behind.
    if (e.isHandled() || !hits(e)) {
        current = normal;
        return;
    }
    current = hover;
    Cursor::currentKind = cursorSystem;
    e.setHandled();
}

void DialogCloseButton::mouseUp(MouseEvent& e) { current = hits(e) ? hover : normal; }

} // namespace gm
