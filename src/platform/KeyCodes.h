#pragma once
// Key codes and modifier bits in the numbering the application's shortcuts use, and the
// pure translation from SDL key codes and modifier states to them.
// Ctrl is reported as Cmd (so the Cmd shortcuts are the Ctrl shortcuts of Linux), and the
// Ctrl keys themselves as the Cmd keys. The Super key has a bit of its own that no
// shortcut uses, so Super combinations match none.
#include <cstdint>

namespace platform {

namespace Mod {
constexpr unsigned Shift = 8;
constexpr unsigned Alt = 16;
constexpr unsigned Cmd = 64;
constexpr unsigned Super = 128;
} // namespace Mod

// Letters are their lower-case ASCII codes, digits and punctuation their ASCII codes,
// other characters of the keyboard layout their Unicode value below 256.
namespace Key {
constexpr int Unknown = 0;
constexpr int Backspace = 8;
constexpr int Tab = 9;
constexpr int Clear = 12;
constexpr int Return = 13;
constexpr int Pause = 19;
constexpr int Escape = 27;
constexpr int Space = 32;
constexpr int Delete = 127;
constexpr int Kp0 = 256; // keypad digits 256..265
constexpr int KpPeriod = 266;
constexpr int KpDivide = 267;
constexpr int KpMultiply = 268;
constexpr int KpMinus = 269;
constexpr int KpPlus = 270;
constexpr int KpEnter = 271;
constexpr int KpEquals = 272;
constexpr int Up = 273;
constexpr int Down = 274;
constexpr int Right = 275;
constexpr int Left = 276;
constexpr int Insert = 277;
constexpr int Home = 278;
constexpr int End = 279;
constexpr int PageUp = 280;
constexpr int PageDown = 281;
constexpr int F1 = 282; // F1..F15 are 282..296
constexpr int F15 = 296;
constexpr int NumLock = 300;
constexpr int CapsLock = 301;
constexpr int ScrollLock = 302;
constexpr int RShift = 303;
constexpr int LShift = 304;
constexpr int RAlt = 307;
constexpr int LAlt = 308;
constexpr int RCmd = 309;
constexpr int LCmd = 310;
constexpr int LSuper = 311;
constexpr int RSuper = 312;
constexpr int Mode = 313;
constexpr int Help = 315;
constexpr int Print = 316;
constexpr int SysReq = 317;
constexpr int Menu = 319;
constexpr int Power = 320;
constexpr int Undo = 322;
} // namespace Key

// sdlKey is an SDL_Keycode, sdlMod an SDL_Keymod; plain integers keep SDL out of here.
int translateKeyCode(int32_t sdlKey);
unsigned translateModifiers(uint16_t sdlMod);
// The character a key stands for when the system sends no text for it (with Ctrl held,
// or for Return, Tab ...): the key's own character, letters upper-case when Shift xor
// Caps Lock is on; 0 for keys without a character. Other shifted characters are not
// known here (they depend on the layout), the key's unshifted one is given.
uint32_t fallbackCharacter(int32_t sdlKey, uint16_t sdlMod);

} // namespace platform
