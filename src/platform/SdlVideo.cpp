#include "platform/SdlVideo.h"

#include <SDL.h>
#include <stdexcept>
#include <string>

namespace platform {

void ensureSdlVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return;
    // SDL keeps the screen saver away by default; an editor left open should not.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw std::runtime_error(std::string("Cannot start the video system: ") + SDL_GetError());
}

} // namespace platform
