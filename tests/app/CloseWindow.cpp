// Xlib apart from the tests: its macros clash with GoogleTest's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/TestSupport.h"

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
    // With NoEventMask the server delivers the event to the client that created the window,
    // whatever events that client has selected.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
    // True says only that the request was sent. Whether and when the window closes is for the
    // caller to wait for.
    return true;
}

// Reads from the root window, so x and y are screen coordinates and the colour is that of whatever
// window is on top there. The point must lie on the screen: XGetImage raises BadMatch otherwise,
// which Xlib's default handler answers by ending the process. On false, rgb keeps its old
// contents.
bool screenPixel(int x, int y, unsigned char rgb[3]) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image) {
        const unsigned long pixel = XGetPixel(image, 0, 0);
        // The shifts expect 8 bits a channel with red highest and blue lowest: pixel 0x00A1FF
        // gives 0, 161, 255.
        rgb[0] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
        rgb[1] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
        rgb[2] = static_cast<unsigned char>(pixel & image->blue_mask);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return image != nullptr;
}

// The same reading for a whole rectangle, fetched as one image so that all its pixels belong
// together. rgb is resized to width * height * 3 bytes, rows from the top without padding; on
// false it is left as it was.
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
                // In an area 400 wide, row 2 and column 5 start at byte (2 * 400 + 5) * 3 = 2415.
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

namespace {

// file:// URI of an absolute path, every byte but the unreserved ones and '/' escaped.
std::string fileUri(const std::string& path) {
    std::string uri = "file://";
    // Unsigned, because isalnum must not get a negative value and %02X has to print bytes above
    // 127 as two digits.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += char(c);
        } else {
            // Room for the percent sign, two digits and the terminator: a space becomes %20.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

} // namespace

// Drops the files onto the window as a file manager does (XDND, version 5): enter, one position
// at (rootX, rootY), the drop once the window accepts, the file list handed over through the
// selection, until the window says it is finished. False without a display, when the window
// refuses, or when it does not finish within 60 s.
bool dropFiles(unsigned long window, const std::vector<std::string>& paths, int rootX, int rootY) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    auto atom = [display](const char* name) { return XInternAtom(display, name, False); };
    const Atom enter = atom("XdndEnter"), position = atom("XdndPosition"), status = atom("XdndStatus"),
               drop = atom("XdndDrop"), leave = atom("XdndLeave"), finished = atom("XdndFinished"),
               selection = atom("XdndSelection"), uriList = atom("text/uri-list"), copy = atom("XdndActionCopy");
    // Never mapped: the window only gives the drag an identity, as the sender named in each
    // message and as the owner of the selection.
    const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Owned before the first message, since the target fetches the file list through this
    // selection.
    XSetSelectionOwner(display, selection, source, CurrentTime);
    std::string list;
    for (const std::string& path : paths) list += fileUri(path) + "\r\n";

    auto send = [&](Atom type, long l1, long l2, long l3, long l4) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(source);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    };
    // The top byte carries the protocol version. Bit 0 stays clear, which means that the offered
    // types, here just one, fit in the message itself.
    send(enter, 5L << 24, long(uriList), 0, 0);
    // x goes in the upper 16 bits and y in the lower: (300, 200) is sent as 300 * 65536 + 200 =
    // 19661000.
    send(position, 0, (long(rootX) << 16) | long(rootY), CurrentTime, long(copy));

    bool dropped = false, refused = false, done = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lwtest::hangSeconds);
    while (!done && !refused && std::chrono::steady_clock::now() < end) {
        // XPending comes before poll because events Xlib has already read no longer show on the
        // socket. The 200 ms limit brings the loop back to its deadline when the window stays
        // silent.
        if (!XPending(display)) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 200);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == status) {
            // Bit 0 of the status is the window's consent to a drop at this position.
            if (!(event.xclient.data.l[1] & 1)) {
                refused = true;
            } else if (!dropped) {
                // Sent for the first consent only; dropped keeps later status messages from
                // starting a second drop.
                send(drop, 0, CurrentTime, 0, 0);
                dropped = true;
            }
        } else if (event.type == ClientMessage && event.xclient.message_type == finished) {
            done = true;
        } else if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // None tells the requestor that the conversion was refused, and it stays so for any
            // target but the URI list.
            reply.xselection.property = None;
            if (request.target == uriList) {
                // The data has to be in the requestor's property before the notification goes out,
                // as that is its signal to read it.
                XChangeProperty(display, request.requestor, request.property, uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
                reply.xselection.property = request.property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        }
    }
    // Without a drop, after a refusal or a timeout, the target still has to be told that the drag
    // is over. After a drop no leave is due.
    if (!dropped) send(leave, 0, 0, 0, 0);
    XDestroyWindow(display, source);
    XCloseDisplay(display);
    return done;
}

} // namespace apptest
