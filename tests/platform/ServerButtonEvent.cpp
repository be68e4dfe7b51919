/*
 * Builds the event around one static message, so a returned event has to be queued before the next
 * call, which overwrites the message that both would point at.
 */
#include "ServerButtonEvent.h"

#include <SDL_syswm.h>

SDL_Event serverButtonEvent(bool press, Uint32 serverMs) {
    // SDL copies the message when the event is queued.
    static SDL_SysWMmsg msg;
    msg = SDL_SysWMmsg{};
    SDL_VERSION(&msg.version);
#if defined(SDL_VIDEO_DRIVER_X11)
    msg.subsystem = SDL_SYSWM_X11;
    msg.msg.x11.event.type = press ? ButtonPress : ButtonRelease;
    msg.msg.x11.event.xbutton.time = serverMs;
#else
    (void)press;
    (void)serverMs;
#endif
    SDL_Event e{};
    e.type = SDL_SYSWMEVENT;
    e.syswm.msg = &msg;
    return e;
}
