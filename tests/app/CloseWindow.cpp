// Xlib apart from the tests: its macros clash with GoogleTest's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

namespace apptest {

// Asks the window to close the way a window manager's close button does; false without a display.
bool closeWindow(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    return true;
}

bool screenPixel(int x, int y, unsigned char rgb[3]) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image) {
        const unsigned long pixel = XGetPixel(image, 0, 0);
        rgb[0] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
        rgb[1] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
        rgb[2] = static_cast<unsigned char>(pixel & image->blue_mask);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return image != nullptr;
}

bool screenArea(int x, int y, int width, int height, std::vector<unsigned char>& rgb) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height), AllPlanes,
                              ZPixmap);
    if (image) {
        rgb.assign(size_t(width) * size_t(height) * 3, 0);
        for (int row = 0; row < height; ++row)
            for (int col = 0; col < width; ++col) {
                const unsigned long pixel = XGetPixel(image, col, row);
                unsigned char* out = &rgb[(size_t(row) * size_t(width) + size_t(col)) * 3];
                out[0] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
                out[1] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
                out[2] = static_cast<unsigned char>(pixel & image->blue_mask);
            }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return image != nullptr;
}

} // namespace apptest
