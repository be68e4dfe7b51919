/*
 * Turns SDL key codes and modifier state into the application's own numbering, and supplies a
 * character for keys that arrive without text. Both key functions first split on the scancode
 * mask: unmasked codes already are characters, masked ones go through ranges and a switch. The
 * three functions share no state, so they can be called in any order.
 */
#include "platform/KeyCodes.h"

#include <SDL.h>

namespace platform {

int translateKeyCode(int32_t sdlKey) {
    // SDL gives printable keys their character; keys without one carry the scancode mask.
    if (!(sdlKey & SDLK_SCANCODE_MASK)) return sdlKey > 0 && sdlKey < 256 ? sdlKey : Key::Unknown;
    // SDL numbers F1 to F12 consecutively, so an offset is enough: F5 gives 282 + 4 = 286.
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return Key::F1 + (sdlKey - SDLK_F1);
    // F13 to F15 are a separate run in SDL but follow F12 directly here: F13 gives 282 + 12 = 294.
    if (sdlKey >= SDLK_F13 && sdlKey <= SDLK_F15) return Key::F1 + 12 + (sdlKey - SDLK_F13);
    // SDL places keypad 0 after 9, while Kp0 comes before 1, so 0 has its own case below. Keypad 5
    // gives 256 + 1 + 4 = 261.
    if (sdlKey >= SDLK_KP_1 && sdlKey <= SDLK_KP_9) return Key::Kp0 + 1 + (sdlKey - SDLK_KP_1);
    switch (sdlKey) {
    case SDLK_KP_0: return Key::Kp0;
    case SDLK_KP_PERIOD: return Key::KpPeriod;
    case SDLK_KP_DIVIDE: return Key::KpDivide;
    case SDLK_KP_MULTIPLY: return Key::KpMultiply;
    case SDLK_KP_MINUS: return Key::KpMinus;
    case SDLK_KP_PLUS: return Key::KpPlus;
    case SDLK_KP_ENTER: return Key::KpEnter;
    case SDLK_KP_EQUALS: return Key::KpEquals;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_LEFT: return Key::Left;
    case SDLK_INSERT: return Key::Insert;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    case SDLK_PAUSE: return Key::Pause;
    case SDLK_CLEAR: return Key::Clear;
    case SDLK_NUMLOCKCLEAR: return Key::NumLock;
    case SDLK_CAPSLOCK: return Key::CapsLock;
    case SDLK_SCROLLLOCK: return Key::ScrollLock;
    case SDLK_RSHIFT: return Key::RShift;
    case SDLK_LSHIFT: return Key::LShift;
    case SDLK_RALT: return Key::RAlt;
    case SDLK_LALT: return Key::LAlt;
    case SDLK_RCTRL: return Key::RCmd;
    case SDLK_LCTRL: return Key::LCmd;
    case SDLK_LGUI: return Key::LSuper;
    case SDLK_RGUI: return Key::RSuper;
    case SDLK_MODE: return Key::Mode;
    case SDLK_HELP: return Key::Help;
    case SDLK_PRINTSCREEN: return Key::Print;
    case SDLK_SYSREQ: return Key::SysReq;
    case SDLK_MENU: case SDLK_APPLICATION: return Key::Menu;
    case SDLK_POWER: return Key::Power;
    case SDLK_UNDO: return Key::Undo;
    default: return Key::Unknown;
    }
}

// Each KMOD mask covers the left and right key, so either one sets the bit; Ctrl with Shift gives
// 64 | 8 = 72. Lock states are dropped.
unsigned translateModifiers(uint16_t sdlMod) {
    unsigned m = 0;
    if (sdlMod & KMOD_SHIFT) m |= Mod::Shift;
    if (sdlMod & KMOD_ALT) m |= Mod::Alt;
    if (sdlMod & KMOD_CTRL) m |= Mod::Cmd;
    if (sdlMod & KMOD_GUI) m |= Mod::Super;
    return m;
}

uint32_t fallbackCharacter(int32_t sdlKey, uint16_t sdlMod) {
    if (sdlKey & SDLK_SCANCODE_MASK) {
        switch (sdlKey) {
        case SDLK_KP_ENTER: return '\r';
        case SDLK_KP_DIVIDE: return '/';
        case SDLK_KP_MULTIPLY: return '*';
        case SDLK_KP_MINUS: return '-';
        case SDLK_KP_PLUS: return '+';
        case SDLK_KP_EQUALS: return '=';
        case SDLK_KP_PERIOD: return '.';
        case SDLK_KP_0: return '0';
        default:
            if (sdlKey >= SDLK_KP_1 && sdlKey <= SDLK_KP_9) return uint32_t('1' + (sdlKey - SDLK_KP_1));
            return 0;
        }
    }
    // Unlike translateKeyCode there is no limit of 256, so a layout character above it is still
    // returned although its key code is Unknown.
    if (sdlKey <= 0) return 0;
    uint32_t c = uint32_t(sdlKey);
    // Shift and Caps Lock together cancel out and leave the letter lower-case.
    bool upper = ((sdlMod & KMOD_SHIFT) != 0) != ((sdlMod & KMOD_CAPS) != 0);
    if (upper && c >= 'a' && c <= 'z') c -= 'a' - 'A';
    return c;
}

} // namespace platform
