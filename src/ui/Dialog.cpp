/*
 * Computes a dialog's centred frame from the window size and passes drawing, updates and input on
 * to its windows and close button. Both open() and show() end in openSteps(); the Escape event,
 * the Escape key and a press on the button or outside the frame end in close(). While visible is
 * false the handlers return at once, and only the frame rectangle follows a resize.
 */
#include "ui/Dialog.h"

#include <algorithm>
#include <cmath>

#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/DrawStack.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "platform/KeyCodes.h"
#include "ui/AppWindowSize.h"
#include "ui/DialogStack.h"

namespace gm {

Dialog::Dialog(const Format& format)
    : relativeSize(format.size / 100.0f), minSize(format.minSize), fixedWidth(format.fixedWidth),
      fixedHeight(format.fixedHeight) {
    // The button is built while rect is still unset, so it is laid out again once updateRect() has
    // filled the rectangle.
    closeButton = std::make_unique<DialogCloseButton>(rect, format.closeButtonOffset);
    updateRect();
    closeButton->resize();
}

Dialog::~Dialog() = default;

glm::ivec2 Dialog::getWindowSize() { return appWindowSize(); }

// With the default Format a 1000 x 500 window gives 500 x 300 at (250, 100), as half of 500 is
// below the minimum height of 300. In a window 300 wide the width is first cut to 300, then raised
// to the minimum of 400, so x becomes -50.
Rectf Dialog::updateRect() {
    const glm::vec2 window(getWindowSize());
    const float cw = std::max(minSize.x, std::round(relativeSize.x * window.x));
    const float ch = std::max(minSize.y, std::round(relativeSize.y * window.y));
    float w = cw <= window.x ? cw : window.x;
    float h = ch <= window.y ? ch : window.y;
    // Never below the minimum: a small window is overhung on both sides.
    if (minSize.x > w || fixedWidth) w = minSize.x;
    if (minSize.y > h || fixedHeight) h = minSize.y;
    const float x = std::round((window.x - w) * 0.5f), y = std::round((window.y - h) * 0.5f);
    rect = Rectf(x, y, x + w, y + h);
    return rect;
}

void Dialog::resize() {
    updateRect();
    if (!visible) return;
    for (const auto& window : windows) window->resize();
    closeButton->resize();
}

void Dialog::update() {
    if (!visible) return;
    if (consumeEvent(EventCode::escape)) close();
    for (const auto& window : windows) window->update();
}

// The flag is cleared before the hook runs, so onClose() may open the dialog again. finished is
// not touched here: until it is set, the closed dialog stays listed.
void Dialog::close() {
    visible = false;
    onClose();
}

// visible comes first because resize() and update() skip the windows of a hidden dialog. onShow()
// runs before resize(), so windows added by the hook are laid out in the same call.
void Dialog::openSteps() {
    visible = true;
    Cursor::currentKind = cursorSystem;
    closeButton->resetColor();
    onShow();
    resize();
    update();
}

void Dialog::open() { openSteps(); }

void Dialog::show() {
    std::shared_ptr<Dialog> self(weak_from_this()); // throws std::bad_weak_ptr before any change
    DialogStack::add(self);
    openSteps();
}

void Dialog::mouseDown(MouseEvent& e) {
    if (!visible) return;
    const bool inButton = showCloseButton && closeButton->contains(e);
    const bool outside = !rect.contains(glm::vec2(e.getX(), e.getY()));
    // A dialog behind the one that took the press still receives it, but already handled, so one
    // press closes at most one dialog.
    if ((inButton || (outside && closeOnOutsideClick)) && !e.isHandled()) {
        close();
        e.setHandled();
    }
    for (const auto& window : windows) window->mouseDown(e);
    e.setHandled();
}

void Dialog::mouseUp(MouseEvent& e) {
    if (!visible) return;
    if (showCloseButton) closeButton->mouseUp(e);
    for (const auto& window : windows) window->mouseUp(e);
    e.setHandled();
}

void Dialog::mouseDrag(MouseEvent& e) {
    if (!visible) return;
    for (const auto& window : windows) window->mouseDrag(e);
    e.setHandled();
}

void Dialog::mouseMove(MouseEvent& e) {
    if (!visible) return;
    // The button goes first: on a hit it marks the move, and the windows then receive it as
    // handled.
    if (showCloseButton) closeButton->mouseMove(e);
    for (const auto& window : windows) window->mouseMove(e);
    e.setHandled();
}

void Dialog::mouseWheel(MouseEvent& e) {
    if (!visible) return;
    for (const auto& window : windows) window->mouseWheel(e);
    e.setHandled();
}

void Dialog::mouseDoubleClick(MouseEvent& e) {
    if (!visible) return;
    for (const auto& window : windows) window->mouseDoubleClick(e);
    e.setHandled();
}

void Dialog::keyDown(KeyEvent& e) {
    if (!visible) return;
    if (e.getCode() == platform::Key::Escape && !e.isHandled()) {
        close();
        e.setHandled();
    }
    for (const auto& window : windows) window->keyDown(e);
    e.setHandled();
}

void Dialog::keyUp(KeyEvent& e) {
    if (!visible) return;
    for (const auto& window : windows) window->keyUp(e);
}

void Dialog::draw() {
    if (!visible) return;
    const glm::vec2 window(getWindowSize());
    DrawStack::push(window, {0.0f, 0.0f});
    Draw::rect(Rectf(0.0f, 0.0f, window.x, window.y), ColorA(0.0f, 0.0f, 0.0f, 0.5f));
    Draw::rect(rect, ColorA(0.22f, 0.22f, 0.22f, 1.0f));
    for (const auto& w : windows) w->draw();
    if (showCloseButton) closeButton->draw();
    DrawStack::pop();
}

bool Dialog::pollRender() {
    if (!visible) return false;
    bool changed = false;
    // With the call on the left of || every window is polled; with changed first, polling would
    // stop after the first true.
    for (const auto& window : windows) changed = window->pollRender() || changed;
    return changed;
}

void Dialog::drawOverlay() {
    if (!visible) return;
    for (const auto& window : windows) window->drawOverlay();
}

} // namespace gm
