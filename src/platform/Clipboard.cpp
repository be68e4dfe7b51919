/*
 * Each call makes sure SDL's video subsystem is up, then goes to SDL; getString copies SDL's
 * buffer into a string and releases it with SDL_free.
 */
#include "platform/Clipboard.h"

#include "platform/SdlVideo.h"

#include <SDL.h>

namespace platform {

bool Clipboard::hasString() {
    ensureSdlVideo();
    return SDL_HasClipboardText() == SDL_TRUE;
}

std::string Clipboard::getString() {
    ensureSdlVideo();
    char* text = SDL_GetClipboardText();
    if (!text) return {};
    std::string s(text);
    SDL_free(text);
    return s;
}

bool Clipboard::setString(const std::string& text) {
    ensureSdlVideo();
    return SDL_SetClipboardText(text.c_str()) == 0;
}

} // namespace platform
