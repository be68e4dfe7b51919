#include "platform/SdlVideo.h"

#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace platform {

void limitSoftwareRendererThreads() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    setenv("LP_NUM_THREADS", std::to_string(std::min(2u, cores)).c_str(), 0);
}

void ensureSdlVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return;
    // SDL keeps the screen saver away by default; an editor left open should not.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw std::runtime_error(std::string("Cannot start the video system: ") + SDL_GetError());
    // Without a display SDL falls back to an invisible window that runs for ever; only a
    // driver asked for by name (SDL_VIDEODRIVER) may be one of those.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (invisible && !SDL_getenv("SDL_VIDEODRIVER")) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // A display that is named but cannot be reached is told by its name.
        std::string named;
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
            const char* value = SDL_getenv(variable);
            if (value && *value)
                named += std::string(named.empty() ? "" : ", ") + variable + "=\"" + value + "\"";
        }
        throw std::runtime_error(named.empty()
                                     ? "No display to open a window on: DISPLAY (X11) or WAYLAND_DISPLAY is not set."
                                     : "No display to open a window on: cannot open the display " + named + ".");
    }
}

} // namespace platform
