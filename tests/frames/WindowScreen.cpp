// Xlib apart from the tests: its macros clash with GoogleTest's names.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

namespace framestest {

// What the X server shows of the window, as RGBA rows from the bottom as GL reads them; false
// where it cannot be read whole (not an X11 window, not all of it on the screen). Read on the
// application's own connection, after every request it made before.
bool windowOnScreen(SDL_Window* window, std::vector<unsigned char>& rgba) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    XSync(display, False);
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, info.info.x11.window, &a) || a.map_state != IsViewable) return false;
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, info.info.x11.window, a.root, 0, 0, &x, &y, &child);
    const Screen* screen = a.screen;
    if (x < 0 || y < 0 || x + a.width > screen->width || y + a.height > screen->height) return false;
    XImage* image = XGetImage(display, a.root, x, y, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image) return false;
    rgba.assign(size_t(a.width) * size_t(a.height) * 4, 255);
    for (int row = 0; row < a.height; ++row)
        for (int col = 0; col < a.width; ++col) {
            const unsigned long pixel = XGetPixel(image, col, row);
            unsigned char* out = &rgba[(size_t(a.height - 1 - row) * size_t(a.width) + size_t(col)) * 4];
            out[0] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
            out[1] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
            out[2] = static_cast<unsigned char>(pixel & image->blue_mask);
        }
    XDestroyImage(image);
    return true;
}

} // namespace framestest
