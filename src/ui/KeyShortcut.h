#pragma once
// A key combination that menu rows, dialogs and the global shortcuts match against key-downs:
// modifier bits that must equal the event's exactly, and a key code, or a character compared
// case-blind. The default combination matches nothing.
#include <cstdint>
#include <string>

#include "platform/KeyEvent.h"

namespace gm {

// The modifier sets a shortcut may require (Ctrl is the Cmd bit on Linux).
namespace KeyMod {
inline constexpr uint32_t none = 0;
inline constexpr uint32_t shift = platform::Mod::Shift;
inline constexpr uint32_t alt = platform::Mod::Alt;
inline constexpr uint32_t cmd = platform::Mod::Cmd;
inline constexpr uint32_t cmdAlt = cmd | alt;
inline constexpr uint32_t cmdShift = cmd | shift;
inline constexpr uint32_t altShift = alt | shift;
inline constexpr uint32_t cmdAltShift = cmd | alt | shift;
} // namespace KeyMod

struct KeyShortcut {
    uint32_t modifiers = 0;
    int key = 0;
    bool byChar = false;

    KeyShortcut() = default;
    KeyShortcut(uint32_t modifiers, int key, bool byChar = false) : modifiers(modifiers), key(key), byChar(byChar) {}

    bool matches(const platform::KeyEvent& e) const;
    // "Ctrl+", "Shift+", "Alt+" as set, then the key's display name; keys without a name
    // (Backspace, function and keypad keys, most punctuation) give the modifiers alone.
    std::string toString() const;
};

} // namespace gm
