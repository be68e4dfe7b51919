#pragma once
// The application's global keyboard shortcuts. A key-down that no focused field, dialog or menu
// took fires every matching entry of two tables: one posts an event code, the other invokes a
// global action list with a fixed value. Space, Enter, "=" and keypad minus are handled by
// fixed rules whatever the modifiers. Main thread only.
#include <deque>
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
    // never marks it handled itself. The key waits for update().
    void keyDown(const platform::KeyEvent& e);
    // Once per frame, before the parts that take the codes: fires the oldest waiting key and
    // tells whether there was one. The takers poll in their own order (the track list takes
    // Delete before Ctrl+A), so keys that one slow frame handed on together fire one per frame,
    // in the order they were pressed; Space and Enter read the clock the key before left.
    bool update();
    bool hasWaitingKeys() const { return !waiting.empty(); }

    const std::vector<ShortcutEvent>& getEventShortcuts() const { return eventShortcuts; }
    const std::vector<KeyCallback>& getCallbackShortcuts() const { return callbackShortcuts; }

private:
    void fire(const platform::KeyEvent& e) const;

    std::deque<platform::KeyEvent> waiting;
    std::vector<ShortcutEvent> eventShortcuts;
    std::vector<KeyCallback> callbackShortcuts;
};

} // namespace gm
