#pragma once

#include <cstdint>
#include <optional>

struct SDL_SysWMmsg;

namespace platform {

// The window server's time (its milliseconds) of a button press or release that SDL passed on
// as a system event; nothing for any other event. Kept apart from the code that includes SDL's
// event names, since the X11 headers define names such as None and Bool as macros.
std::optional<uint32_t> serverButtonTime(const SDL_SysWMmsg* msg);

} // namespace platform
