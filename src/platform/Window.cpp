/*
 * Creates the SDL window and its OpenGL context, passes size, place, title and visibility calls on
 * to SDL, and tells listeners when the window's display or scale changes. The constructor makes
 * the window and then the context; the destructor releases them in reverse. Size, title and flags
 * are not cached, so the getters ask SDL afresh. showParts depends on a yes from showsParts, and
 * checkDisplayChange compares with values that the constructor records.
 */
#include "platform/Window.h"

#include "platform/Gl.h"
#include "platform/MatrixStack.h"
#include "platform/SdlVideo.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <cstring>
#include <epoxy/glx.h>
#include <stdexcept>

namespace platform {

Window::Window(const AppSettings& settings) {
    ensureSdlVideo();
    // SDL picks the window's pixel format from these attributes, so they must be set before
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);

    Uint32 flags = SDL_WINDOW_OPENGL;
    flags |= settings.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (settings.borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (settings.highDensity) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    int x = settings.positionSet ? settings.position.x : int(SDL_WINDOWPOS_CENTERED_DISPLAY(0));
    int y = settings.positionSet ? settings.position.y : int(SDL_WINDOWPOS_CENTERED_DISPLAY(0));
    // A size of zero or less becomes 1 on that axis: 0 by 600 opens as 1 by 600.
    int w = settings.size.x > 0 ? settings.size.x : 1;
    int h = settings.size.y > 0 ? settings.size.y : 1;

    mWindow = SDL_CreateWindow(settings.title.c_str(), x, y, w, h, flags);
    if (!mWindow) throw std::runtime_error(std::string("Cannot create the window: ") + SDL_GetError());
    mContext = SDL_GL_CreateContext(mWindow);
    if (!mContext) {
        // The text is copied first, as destroying the window may replace SDL's error. The
        // destructor does not run when a constructor throws, so the window has to go here.
        std::string reason = SDL_GetError();
        SDL_DestroyWindow(mWindow);
        throw std::runtime_error("Cannot create an OpenGL 3.3 core context: " + reason);
    }
    SDL_GL_MakeCurrent(mWindow, mContext);
    // Without vsync (or where the driver refuses it) the frame-rate bound keeps the pace.
    SDL_GL_SetSwapInterval(settings.vsync ? 1 : 0);
    mId = SDL_GetWindowID(mWindow);
    glContextCreated();
    MatrixStack::get().reset();
    // Recorded so that the first checkDisplayChange reports a real change and not the members'
    // start values.
    mLastDisplay = SDL_GetWindowDisplayIndex(mWindow);
    mLastScale = getContentScale();
}

Window::~Window() {
    if (mContext) {
        // glContextDestroyed runs while the context still exists and is current, so GL calls are
        // still possible at that point.
        SDL_GL_MakeCurrent(mWindow, mContext);
        glContextDestroyed();
        SDL_GL_DeleteContext(mContext);
    }
    if (mWindow) SDL_DestroyWindow(mWindow);
}

glm::ivec2 Window::getSize() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(mWindow, &w, &h);
    return {w, h};
}

void Window::setSize(const glm::ivec2& size) { SDL_SetWindowSize(mWindow, size.x, size.y); }

glm::ivec2 Window::getPos() const {
    int x = 0, y = 0;
    SDL_GetWindowPosition(mWindow, &x, &y);
    return {x, y};
}

void Window::setPos(const glm::ivec2& pos) { SDL_SetWindowPosition(mWindow, pos.x, pos.y); }

std::string Window::getTitle() const {
    const char* t = SDL_GetWindowTitle(mWindow);
    return t ? t : "";
}

void Window::setTitle(const std::string& title) { SDL_SetWindowTitle(mWindow, title.c_str()); }

bool Window::isBorderless() const { return (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_BORDERLESS) != 0; }

void Window::setBorderless(bool borderless) { SDL_SetWindowBordered(mWindow, borderless ? SDL_FALSE : SDL_TRUE); }

bool Window::isHidden() const { return (SDL_GetWindowFlags(mWindow) & SDL_WINDOW_HIDDEN) != 0; }

void Window::show() { SDL_ShowWindow(mWindow); }

void Window::hide() { SDL_HideWindow(mWindow); }

glm::ivec2 Window::getDrawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(mWindow, &w, &h);
    return {w, h};
}

float Window::getContentScale() const {
    glm::ivec2 points = getSize();
    glm::ivec2 pixels = getDrawableSize();
    // A window without width would divide by zero; it counts as scale 1. Otherwise 1600 pixels
    // over 800 points give 2.
    if (points.x <= 0 || pixels.x <= 0) return 1.0f;
    return float(pixels.x) / float(points.x);
}

Display Window::getDisplay() const {
    int index = SDL_GetWindowDisplayIndex(mWindow);
    // SDL answers with a negative index on failure; display 0 then stands in.
    Display d = Display::get(index < 0 ? 0 : index);
    d.contentScale = getContentScale();
    return d;
}

void Window::makeCurrent() { SDL_GL_MakeCurrent(mWindow, mContext); }

void Window::swapBuffers() { SDL_GL_SwapWindow(mWindow); }

namespace {

bool softwareRenderer() {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer) return false;
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer"})
        if (std::strstr(renderer, name)) return true;
    return false;
}

} // namespace

bool Window::showsParts() {
    if (mShowsParts >= 0) return mShowsParts == 1;
    // Stored before the tests, so that an early return below also settles the answer as no. The
    // first call therefore needs the window's context current.
    mShowsParts = 0;
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo expects the caller to fill in the SDL version first.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(mWindow, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    ::Display* display = glXGetCurrentDisplay();
    if (!display || !glXGetCurrentDrawable()) return false;
    if (!epoxy_has_glx_extension(display, DefaultScreen(display), "GLX_MESA_copy_sub_buffer")) return false;
    mShowsParts = softwareRenderer() ? 1 : 0;
    return mShowsParts == 1;
}

// The top 10 rows of a drawable 600 pixels high have y = 590.
void Window::showParts(const PixelBox* boxes, int count) {
    ::Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    for (int i = 0; i < count; ++i)
        glXCopySubBufferMESA(display, drawable, boxes[i].x, boxes[i].y, boxes[i].width, boxes[i].height);
}

void Window::connectDisplayChange(std::function<void()> callback) { mDisplayChange.push_back(std::move(callback)); }

void Window::checkDisplayChange() {
    int display = SDL_GetWindowDisplayIndex(mWindow);
    float scale = getContentScale();
    if (display == mLastDisplay && scale == mLastScale) return;
    // Stored before the callbacks run, so that a callback which checks again finds no change and
    // does not recurse. A callback must not connect another, since that could move the list being
    // walked.
    mLastDisplay = display;
    mLastScale = scale;
    for (auto& callback : mDisplayChange) callback();
}

} // namespace platform
