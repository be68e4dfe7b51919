#pragma once
// A key press or release: the key code and modifier bits of KeyCodes.h and the typed
// character (Unicode, 0 when the key types none), known also while Ctrl or Alt is held.
#include "platform/KeyCodes.h"

#include <string>

namespace platform {

class KeyEvent {
public:
    KeyEvent() = default;
    KeyEvent(int code, uint32_t character, unsigned modifiers, int32_t nativeCode = 0, bool repeat = false)
        : mCode(code), mChar(character), mModifiers(modifiers), mNativeCode(nativeCode), mRepeat(repeat) {}

    int getCode() const { return mCode; }
    uint32_t getChar() const { return mChar; }
    // The typed character as UTF-8, "" when there is none.
    std::string getCharUtf8() const;
    unsigned getModifiers() const { return mModifiers; }
    bool isShiftDown() const { return mModifiers & Mod::Shift; }
    bool isAltDown() const { return mModifiers & Mod::Alt; }
    bool isCmdDown() const { return mModifiers & Mod::Cmd; }
    // The SDL key code, for diagnostics.
    int32_t getNativeCode() const { return mNativeCode; }
    // A press repeated by the keyboard's auto-repeat.
    bool isRepeat() const { return mRepeat; }

    bool isHandled() const { return mHandled; }
    void setHandled(bool handled = true) { mHandled = handled; }

private:
    int mCode = Key::Unknown;
    uint32_t mChar = 0;
    unsigned mModifiers = 0;
    int32_t mNativeCode = 0;
    bool mRepeat = false;
    bool mHandled = false;
};

} // namespace platform
