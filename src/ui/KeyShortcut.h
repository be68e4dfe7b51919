#pragma once
// A key combination that menu rows and dialogs match against key-downs: modifier bits that must
// equal the event's exactly, and a key code, or a character compared case-blind. The default
// combination matches nothing.
#include <cstdint>
#include <string>

#include "platform/KeyEvent.h"

namespace gm {

struct KeyShortcut {
    uint32_t modifiers = 0;
    int key = 0;
    bool byChar = false;

    KeyShortcut() = default;
    KeyShortcut(uint32_t modifiers, int key, bool byChar = false) : modifiers(modifiers), key(key), byChar(byChar) {}

    bool matches(const platform::KeyEvent& e) const;
    // "Ctrl+", "Shift+", "Alt+" as set, then the key's display name; Ctrl stands for the Cmd bit.
    std::string toString() const;
};

} // namespace gm
