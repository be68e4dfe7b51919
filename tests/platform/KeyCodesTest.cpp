/*
 * Checks how SDL keys, modifier masks and typed characters are turned into the program's own
 * shortcut numbering. Three tests walk a local table of inputs and expected results through one
 * translation function, and the last builds key events directly and reads their character back as
 * UTF-8. The tests share no state, so their order does not matter. An expected 0 stands for "no
 * code", "no modifier" or "no character", depending on the table.
 */
#include "platform/KeyCodes.h"
#include "platform/KeyEvent.h"

#include <SDL.h>
#include <gtest/gtest.h>

using namespace platform;

// Printable keys keep their character value, as 'a' stays 97, while keypad, arrow, function and
// modifier keys take numbers from 256 up. Keys without a code give 0.
TEST(KeyCodes, TranslatesSdlKeysToTheShortcutNumbering) {
    struct Case {
        SDL_Keycode sdl;
        int expected;
    } cases[] = {
        {SDLK_RETURN, 13},     {SDLK_ESCAPE, 27},     {SDLK_SPACE, 32},     {SDLK_BACKSPACE, 8},
        {SDLK_TAB, 9},         {SDLK_DELETE, 127},    {SDLK_PAUSE, 19},     {SDLK_UP, 273},
        {SDLK_DOWN, 274},      {SDLK_RIGHT, 275},     {SDLK_LEFT, 276},     {SDLK_INSERT, 277},
        {SDLK_HOME, 278},      {SDLK_END, 279},       {SDLK_PAGEUP, 280},   {SDLK_PAGEDOWN, 281},
        {SDLK_F1, 282},        {SDLK_F2, 283},        {SDLK_F12, 293},      {SDLK_F13, 294},
        {SDLK_F15, 296},       {SDLK_a, 97},          {SDLK_z, 122},        {SDLK_0, 48},
        {SDLK_9, 57},          {SDLK_EQUALS, 61},     {SDLK_LESS, 60},      {SDLK_QUESTION, 63},
        {SDLK_BACKSLASH, 92},  {SDLK_BACKQUOTE, 96},  {SDLK_COMMA, 44},     {SDLK_MINUS, 45},
        {SDLK_PERIOD, 46},     {SDLK_SLASH, 47},      {SDLK_LEFTBRACKET, 91}, {SDLK_RIGHTBRACKET, 93},
        {SDLK_KP_0, 256},      {SDLK_KP_1, 257},      {SDLK_KP_9, 265},     {SDLK_KP_MINUS, 269},
        {SDLK_KP_PLUS, 270},   {SDLK_KP_ENTER, 271},  {SDLK_LSHIFT, 304},   {SDLK_RSHIFT, 303},
        {SDLK_LALT, 308},      {SDLK_RALT, 307},
        // The Ctrl keys are the Cmd keys, Super has codes of its own.
        {SDLK_LCTRL, 310},     {SDLK_RCTRL, 309},     {SDLK_LGUI, 311},     {SDLK_RGUI, 312},
        // The section sign of many European layouts keeps its character value.
        {0xA7, 167},
        // Characters above 255 would collide with the special keys.
        {0x0436, 0},           {SDLK_VOLUMEUP, 0},    {SDLK_UNKNOWN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translateKeyCode(c.sdl), c.expected) << "SDL key " << c.sdl << " (" << SDL_GetKeyName(c.sdl) << ")";
}

// Left and right variants of a modifier give the same bit, and bits of keys held together add up:
// Ctrl+Shift is 64 + 8 = 72, with Alt also held 88, and Alt+Shift 24.
TEST(KeyCodes, CtrlIsReportedAsCmd) {
    struct Case {
        Uint16 sdl;
        unsigned expected;
    } cases[] = {
        {KMOD_NONE, 0},
        {KMOD_LSHIFT, Mod::Shift},
        {KMOD_RSHIFT, Mod::Shift},
        {KMOD_LALT, Mod::Alt},
        {KMOD_RALT, Mod::Alt},
        {KMOD_LCTRL, Mod::Cmd},
        {KMOD_RCTRL, Mod::Cmd},
        {KMOD_LGUI, Mod::Super},
        {KMOD_LCTRL | KMOD_LSHIFT, 72},
        {KMOD_LCTRL | KMOD_LALT | KMOD_LSHIFT, 88},
        {KMOD_LALT | KMOD_RSHIFT, 24},
        // Lock keys are not modifiers of a shortcut.
        {KMOD_NUM | KMOD_CAPS, 0},
        {KMOD_CAPS | KMOD_LCTRL, Mod::Cmd},
    };
    for (const Case& c : cases) EXPECT_EQ(translateModifiers(c.sdl), c.expected) << "SDL mod " << c.sdl;
    // The table compares mostly against these same constants, so a changed constant would pass
    // there. Pinning the numbers here catches it.
    EXPECT_EQ(Mod::Shift, 8u);
    EXPECT_EQ(Mod::Alt, 16u);
    EXPECT_EQ(Mod::Cmd, 64u);
}

// Shift and Caps Lock cancel each other on letters, so z with both gives 'z'. Ctrl and Alt do not
// alter the character, and keys without one give 0.
TEST(KeyCodes, FallbackCharacterFollowsShiftAndCapsLock) {
    struct Case {
        SDL_Keycode key;
        Uint16 mod;
        uint32_t expected;
    } cases[] = {
        {SDLK_z, KMOD_LCTRL, 'z'},
        {SDLK_z, KMOD_LCTRL | KMOD_LSHIFT, 'Z'},
        {SDLK_z, KMOD_CAPS, 'Z'},
        {SDLK_z, KMOD_CAPS | KMOD_LSHIFT, 'z'},
        {SDLK_1, KMOD_LCTRL, '1'},
        {SDLK_SLASH, KMOD_LALT, '/'},
        {SDLK_RETURN, KMOD_NONE, '\r'},
        {SDLK_TAB, KMOD_NONE, '\t'},
        {SDLK_BACKSPACE, KMOD_NONE, 8},
        {SDLK_ESCAPE, KMOD_NONE, 27},
        {SDLK_DELETE, KMOD_NONE, 127},
        {SDLK_KP_5, KMOD_NONE, '5'},
        {SDLK_KP_MINUS, KMOD_NONE, '-'},
        {SDLK_KP_ENTER, KMOD_NONE, '\r'},
        {0xA7, KMOD_NONE, 0xA7},
        {SDLK_UP, KMOD_NONE, 0},
        {SDLK_F1, KMOD_NONE, 0},
        {SDLK_LCTRL, KMOD_LCTRL, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fallbackCharacter(c.key, c.mod), c.expected) << "SDL key " << c.key << " mod " << c.mod;
}

TEST(KeyEvent, EncodesTheTypedCharacterAsUtf8) {
    // Character 0 means nothing was typed, and gives an empty string instead of one holding a zero
    // byte.
    EXPECT_EQ(KeyEvent(Key::Unknown, 0, 0).getCharUtf8(), "");
    EXPECT_EQ(KeyEvent('a', 'a', 0).getCharUtf8(), "a");
    // The next three cases cover the two, three and four byte forms of UTF-8.
    EXPECT_EQ(KeyEvent(167, 0xA7, 0).getCharUtf8(), "\xC2\xA7");
    EXPECT_EQ(KeyEvent(0, 0x20AC, 0).getCharUtf8(), "\xE2\x82\xAC");
    EXPECT_EQ(KeyEvent(0, 0x1F600, 0).getCharUtf8(), "\xF0\x9F\x98\x80");
    // 0xD800 is a surrogate, which UTF-8 cannot encode, so the result is empty.
    EXPECT_EQ(KeyEvent(0, 0xD800, 0).getCharUtf8(), "");
}
