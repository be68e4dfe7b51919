/*
 * Compares key-downs with a stored combination and builds the label for it. Matching by key code
 * and the name lookup both use the key exactly as stored; only matching by character ignores case.
 */
#include "ui/KeyShortcut.h"

#include <cctype>
#include <map>

#include "platform/KeyCodes.h"

namespace gm {

namespace {

// Only ASCII is folded, which also keeps the argument within the range std::tolower accepts.
uint32_t lower(uint32_t c) { return c < 128 ? uint32_t(std::tolower(int(c))) : c; }

const std::map<int, std::string>& keyNames() {
    static const std::map<int, std::string> names = [] {
        using namespace platform;
        std::map<int, std::string> m = {
            {Key::Tab, "Tab"},     {Key::Return, "Enter"}, {Key::Pause, "Pause"}, {Key::Escape, "Escape"},
            {Key::Space, "Space"}, {',', ","},             {'-', "-"},            {'.', "."},
            {'/', "/"},            {'=', "="},             {'[', "["},            {']', "]"},
            {Key::Delete, "Delete"}, {Key::Up, "Up"},      {Key::Down, "Down"},   {Key::Right, "Right"},
            {Key::Left, "Left"},   {Key::Home, "Home"},    {Key::End, "End"},     {Key::PageUp, "PageUp"},
            {Key::PageDown, "PageDown"},
        };
        for (char c = '0'; c <= '9'; ++c)
            m[c] = std::string(1, c);
        // Letters are keyed by their lower-case code and shown as capitals: cmdShift with 's'
        // reads "Ctrl+Shift+S", while a key stored as 'S' finds no name.
        for (char c = 'a'; c <= 'z'; ++c)
            m[c] = std::string(1, char(c - 'a' + 'A'));
        return m;
    }();
    return names;
}

} // namespace

bool KeyShortcut::matches(const platform::KeyEvent& e) const {
    // Without this test a default shortcut would match an unmodified event whose code is 0.
    if (key == 0) return false;
    // Equality, not a mask: a shortcut for Cmd+S does not match Cmd+Shift+S.
    if (e.getModifiers() != modifiers) return false;
    if (!byChar) return e.getCode() == key;
    return lower(e.getChar()) == lower(uint32_t(key));
}

std::string KeyShortcut::toString() const {
    std::string s;
    if (modifiers & platform::Mod::Cmd) s += "Ctrl+";
    if (modifiers & platform::Mod::Shift) s += "Shift+";
    if (modifiers & platform::Mod::Alt) s += "Alt+";
    const auto& names = keyNames();
    const auto name = names.find(key);
    return name == names.end() ? s : s + name->second;
}

} // namespace gm
