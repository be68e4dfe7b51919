/*
 * Reads the server timestamp out of the X11 event inside an SDL system message; a build without
 * X11 gives an empty result for every message.
 */
#include "platform/ServerTime.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace platform {

std::optional<uint32_t> serverButtonTime(const SDL_SysWMmsg* msg) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!msg || msg->subsystem != SDL_SYSWM_X11) return std::nullopt;
    const XEvent& x = msg->msg.x11.event;
    if (x.type == ButtonPress || x.type == ButtonRelease) return uint32_t(x.xbutton.time);
#else
    (void)msg;
#endif
    return std::nullopt;
}

} // namespace platform
