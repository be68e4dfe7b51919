#include "ui/KeyShortcut.h"

#include <cctype>

#include "platform/KeyCodes.h"

namespace gm {

namespace {

uint32_t lower(uint32_t c) { return c < 128 ? uint32_t(std::tolower(int(c))) : c; }

std::string keyName(int key) {
    using namespace platform;
    switch (key) {
    case Key::Backspace: return "Backspace";
    case Key::Tab: return "Tab";
    case Key::Return: return "Enter";
    case Key::Escape: return "Esc";
    case Key::Space: return "Space";
    case Key::Delete: return "Delete";
    case Key::Up: return "Up";
    case Key::Down: return "Down";
    case Key::Right: return "Right";
    case Key::Left: return "Left";
    case Key::Home: return "Home";
    case Key::End: return "End";
    case Key::PageUp: return "Page Up";
    case Key::PageDown: return "Page Down";
    case Key::KpPlus: return "+";
    case Key::KpMinus: return "-";
    default: break;
    }
    if (key >= Key::F1 && key <= Key::F15) return "F" + std::to_string(key - Key::F1 + 1);
    if (key > 32 && key < 127) return std::string(1, char(std::toupper(key)));
    return "";
}

} // namespace

bool KeyShortcut::matches(const platform::KeyEvent& e) const {
    if (key == 0) return false;
    if (e.getModifiers() != modifiers) return false;
    if (!byChar) return e.getCode() == key;
    return lower(e.getChar()) == lower(uint32_t(key));
}

std::string KeyShortcut::toString() const {
    std::string s;
    if (modifiers & platform::Mod::Cmd) s += "Ctrl+";
    if (modifiers & platform::Mod::Shift) s += "Shift+";
    if (modifiers & platform::Mod::Alt) s += "Alt+";
    return s + keyName(key);
}

} // namespace gm
