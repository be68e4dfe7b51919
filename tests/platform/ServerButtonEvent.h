#pragma once

#include <SDL.h>

// The system event SDL queues before the events it makes of an X button press or release taken
// by the server at serverMs; a system event of no window server where SDL has no X11.
SDL_Event serverButtonEvent(bool press, Uint32 serverMs);
