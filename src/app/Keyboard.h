#pragma once
// The application's global keyboard shortcuts. A key-down that no focused field, dialog or menu
// took fires every matching entry of two tables: one posts an event code, the other invokes a
// global action list with a fixed value. Space, Enter, "=" and keypad minus are handled by
// fixed rules whatever the modifiers. Main thread only.
#include <vector>

#include "core/ActionT.h"
#include "platform/KeyEvent.h"
#include "ui/KeyCallback.h"
#include "ui/KeyShortcut.h"

namespace gm {

struct ShortcutEvent {
    KeyShortcut shortcut;
    int code = 0;
};

class Keyboard {
public:
    // Fills both tables; once, while the application starts.
    void setup();

    // An entry that invokes every observer of the action with value.
    template <typename T>
    void addShortcut(const KeyShortcut& shortcut, ActionT<T>& action, T value) {
        callbackShortcuts.push_back({shortcut, [&action, value] { action.invoke(value); }});
    }

    // After the user interface had the key; does nothing when it was handled there, and
    // never marks it handled itself.
    void keyDown(const platform::KeyEvent& e) const;

    const std::vector<ShortcutEvent>& getEventShortcuts() const { return eventShortcuts; }
    const std::vector<KeyCallback>& getCallbackShortcuts() const { return callbackShortcuts; }

private:
    std::vector<ShortcutEvent> eventShortcuts;
    std::vector<KeyCallback> callbackShortcuts;
};

} // namespace gm
