#pragma once
// An invisible component that runs a callback when its key combination is pressed and nobody
// took the key-down before it; how a confirmation dialog gets its Enter action. It has no rect
// and is never laid out.
#include <functional>

#include "ui/KeyShortcut.h"
#include "ui/UiComponent.h"

namespace gm {

class KeyShortcutListener : public UiComponent {
public:
    KeyShortcutListener(const KeyShortcut& shortcut, std::function<void()> callback);
    ~KeyShortcutListener() override = default;

    void resize() override {}
    void keyDown(KeyEvent& e) override;

private:
    KeyShortcut shortcut;
    std::function<void()> callback;
};

} // namespace gm
