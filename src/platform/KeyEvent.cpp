/*
 * Encodes a key event's character as UTF-8, choosing one to four bytes by its size.
 */
#include "platform/KeyEvent.h"

namespace platform {

std::string KeyEvent::getCharUtf8() const {
    uint32_t c = mChar;
    std::string s;
    // Surrogates and values past U+10FFFF have no valid UTF-8 form, so they give an empty string
    // like 0.
    if (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC becomes E2 82 AC.
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

} // namespace platform
