#include "widgets/KeyShortcutListener.h"

namespace gm {

namespace {

// The listener is never placed: its rects stay empty.
Rectf& noRect() {
    static Rectf none;
    return none;
}

} // namespace

KeyShortcutListener::KeyShortcutListener(const KeyShortcut& shortcut, std::function<void()> callback)
    : UiComponent(noRect(), noRect()), shortcut(shortcut), callback(std::move(callback)) {}

void KeyShortcutListener::keyDown(KeyEvent& e) {
    if (e.isHandled() || !shortcut.matches(e) || !callback) return;
    callback();
    e.setHandled();
}

} // namespace gm
