// Linked into every test program. The window system and Mesa are loaded at run time when a
// window opens and unloaded when the video system shuts down; blocks they leak are then
// reported from an "<unknown module>" that no suppression can name. Kept loaded from the start,
// the leak report names the library a leak lies in, and the suppressions match it.
#include <dlfcn.h>

#include <initializer_list>

namespace {

[[maybe_unused]] const bool windowLibrariesKept = [] {
    for (const char* name : {"libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXrandr.so.2",
                             "libXss.so.1", "libXfixes.so.3", "libxkbcommon.so.0", "libXinerama.so.1",
                             "libGLX_mesa.so.0", "libGL.so.1", "libGLX.so.0", "libEGL.so.1", "libdbus-1.so.3",
                             "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(name, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    return true;
}();

} // namespace
