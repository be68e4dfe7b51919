/*
 * Asks SDL for the displays and builds one record per index, from 0 up to the count. If the bounds
 * of one cannot be read, getDisplays throws instead of returning a partial list.
 */
#include "platform/Display.h"

#include "platform/SdlVideo.h"

#include <SDL.h>
#include <stdexcept>

namespace platform {

Display Display::get(int index) {
    ensureSdlVideo();
    Display d;
    d.index = index;
    // A display without a name is no failure; its name stays empty.
    if (const char* name = SDL_GetDisplayName(index)) d.name = name;
    SDL_Rect r{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(index, &r) != 0)
        throw std::runtime_error(std::string("Cannot read the bounds of display ") + std::to_string(index) + ": " +
                                 SDL_GetError());
    d.position = {r.x, r.y};
    d.size = {r.w, r.h};
    return d;
}

std::vector<Display> Display::getDisplays() {
    ensureSdlVideo();
    int count = SDL_GetNumVideoDisplays();
    if (count < 1) throw std::runtime_error(std::string("No display found: ") + SDL_GetError());
    std::vector<Display> displays;
    for (int i = 0; i < count; ++i) displays.push_back(get(i));
    return displays;
}

} // namespace platform
