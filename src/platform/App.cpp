#include "platform/App.h"

#include "platform/FrameRequest.h"
#include "platform/Gl.h"
#include "platform/GlScoped.h"
#include "platform/MatrixStack.h"
#include "platform/SdlVideo.h"
#include "platform/ServerTime.h"

#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <thread>
#include <utility>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point gStart = Clock::now();
App* gApp = nullptr;
// Handed from launch to the App constructor, so the window is there during construction.
Window* gLaunchWindow = nullptr;
int gDrawPass = 0;
std::vector<std::string> gLaunchArgs;

unsigned buttonFromSdl(Uint8 button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return MouseEvent::Left;
    case SDL_BUTTON_MIDDLE: return MouseEvent::Middle;
    case SDL_BUTTON_RIGHT: return MouseEvent::Right;
    default: return MouseEvent::None;
    }
}

unsigned buttonsFromSdlState(Uint32 state) {
    unsigned b = 0;
    if (state & SDL_BUTTON_LMASK) b |= MouseEvent::Left;
    if (state & SDL_BUTTON_MMASK) b |= MouseEvent::Middle;
    if (state & SDL_BUTTON_RMASK) b |= MouseEvent::Right;
    return b;
}

// First code point of UTF-8 text; 0 for empty or broken text.
uint32_t firstCodePoint(const char* text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    if (!s[0]) return 0;
    if (s[0] < 0x80) return s[0];
    int extra = (s[0] & 0xE0) == 0xC0 ? 1 : (s[0] & 0xF0) == 0xE0 ? 2 : (s[0] & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0) return 0;
    uint32_t c = s[0] & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (s[i] & 0x3F);
    }
    return c;
}

// SDL queues a key press and the text it typed one after the other in the same pump.
// Taking the text here gives one key event with both; without text (Ctrl held, keys
// that type nothing) the key's own character stands in.
uint32_t typedCharacter(const SDL_KeyboardEvent& key) {
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_TEXTINPUT) {
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
        if (uint32_t c = firstCodePoint(next.text.text)) return c;
    }
    return fallbackCharacter(key.keysym.sym, key.keysym.mod);
}

KeyEvent keyEventFromSdl(const SDL_KeyboardEvent& key, uint32_t character) {
    return KeyEvent(translateKeyCode(key.keysym.sym), character, translateModifiers(key.keysym.mod), key.keysym.sym,
                    key.repeat != 0);
}

} // namespace

App::App() : mWindow(gLaunchWindow), mArgs(gLaunchArgs) { gApp = this; }

App::~App() {
    if (gApp == this) gApp = nullptr;
}

App* App::get() { return gApp; }

double App::getElapsedSeconds() { return std::chrono::duration<double>(Clock::now() - gStart).count(); }

void App::showCursor() { SDL_ShowCursor(SDL_ENABLE); }

void App::hideCursor() { SDL_ShowCursor(SDL_DISABLE); }

glm::ivec2 App::getMousePos() const {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    return glm::ivec2(x, y) - mWindow->getPos();
}

int App::launch(int argc, char** argv, const Prepare& prepare, const Factory& make) {
    gStart = Clock::now();
    AppSettings settings;
    std::unique_ptr<Window> window;
    try {
        limitSoftwareRendererThreads();
        ensureSdlVideo();
        // The window system's own events carry the time the server took a press.
        SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
        if (prepare) prepare(settings);
        if (settings.quit) return 0;
        window = std::make_unique<Window>(settings);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    gLaunchWindow = window.get();
    gLaunchArgs.assign(argv, argv + argc);
    std::unique_ptr<App> app = make();
    gLaunchWindow = nullptr;
    gLaunchArgs.clear();
    if (!app) return 1;
    app->mFrameRate = settings.frameRate;
    app->setup();
    app->runLoop();
    app->cleanup();
    app.reset();
    window.reset();
    SDL_Quit();
    return 0;
}

void App::runLoop() {
    mModState = uint16_t(SDL_GetModState());
    mFpsStart = getElapsedSeconds();
    while (!mQuit) {
        double frameStart = getElapsedSeconds();
        pumpEvents();
        if (mQuit) break;

        glm::ivec2 pixels = mWindow->getDrawableSize();
        glViewport(0, 0, pixels.x, pixels.y);
        MatrixStack::get().reset();
        MatrixStack::get().setMatricesWindow(mWindow->getSize());
        update();
        if (presentThisFrame()) {
            if (mPresentOnRequest) {
                presentKept();
            } else {
                draw();
                mWindow->swapBuffers();
            }
            ++mPresented;
            ++mFpsFrames;
        }

        ++mFrames;
        double now = getElapsedSeconds();
        if (now - mFpsStart >= mFpsInterval) {
            mAverageFps = double(mFpsFrames) / (now - mFpsStart);
            mFpsStart = now;
            mFpsFrames = 0;
        }
        if (mFrameRate > 0.0f) {
            const double rest = std::min(1.0 / double(mFrameRate) - (now - frameStart), mWakeBy - now);
            if (rest > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(rest));
        }
        mWakeBy = std::numeric_limits<double>::infinity();
    }
}

bool App::presentThisFrame() {
    mDrawn = FrameRegion();
    mDrawn.addWhole();
    if (!mPresentOnRequest) return true;
    // What a request names is drawn again in the frames it keeps coming.
    mRecent[mFrames % (lingerFrames + 1)] = takeFrameRegion();
    FrameRegion region;
    for (const FrameRegion& recent : mRecent) region.add(recent);
    mDrawn = region;
    return region.requested;
}

App::DrawnPixels App::drawClipped(const FrameRegion& region, const glm::ivec2& windowSize,
                                  const glm::ivec2& drawableSize, const std::function<void()>& draw) {
    DrawnPixels drawn;
    if (region.whole) {
        draw();
        return drawn;
    }
    const float sx = windowSize.x > 0 ? float(drawableSize.x) / float(windowSize.x) : 1.0f;
    const float sy = windowSize.y > 0 ? float(drawableSize.y) / float(windowSize.y) : 1.0f;
    // Each part costs a pass over everything drawn: parts that cover much of the window are
    // drawn in one pass over their bounds, or over the whole window. Only past three quarters:
    // on a software renderer every pixel of the whole window costs its copy to the screen too.
    FrameBox bounds = region.boxes[0];
    float sum = 0.0f;
    for (int i = 0; i < region.boxCount; ++i) {
        const FrameBox& b = region.boxes[i];
        sum += (b.x2 - b.x1) * (b.y2 - b.y1);
        bounds = {std::min(bounds.x1, b.x1), std::min(bounds.y1, b.y1), std::max(bounds.x2, b.x2),
                  std::max(bounds.y2, b.y2)};
    }
    const float window = float(windowSize.x) * float(windowSize.y);
    if (region.boxCount == 0 || sum >= 0.75f * window) {
        draw();
        return drawn;
    }
    drawn.whole = false;
    const float boundsArea = (bounds.x2 - bounds.x1) * (bounds.y2 - bounds.y1);
    const FrameBox* boxes = region.boxes;
    int count = region.boxCount;
    if (boundsArea <= 1.5f * sum) {
        boxes = &bounds;
        count = 1;
    }
    for (int i = 0; i < count; ++i) {
        const FrameBox& b = boxes[i];
        // Outwards to whole pixels, GL's rows counted from the bottom.
        const int x1 = std::max(0, int(std::floor(b.x1 * sx)));
        const int x2 = std::min(drawableSize.x, int(std::ceil(b.x2 * sx)));
        const int y1 = std::max(0, drawableSize.y - int(std::ceil(b.y2 * sy)));
        const int y2 = std::min(drawableSize.y, drawableSize.y - int(std::floor(b.y1 * sy)));
        if (x2 <= x1 || y2 <= y1) continue;
        drawn.boxes[drawn.count++] = PixelBox{x1, y1, x2 - x1, y2 - y1};
        ScopedScissor scissor(x1, y1, x2 - x1, y2 - y1);
        draw();
        ++gDrawPass;
    }
    gDrawPass = 0;
    return drawn;
}

void App::showKept(Window& window, const FboRef& kept, const DrawnPixels& drawn) {
    const int w = kept->getWidth(), h = kept->getHeight();
    ScopedFramebuffer read(kept, GL_READ_FRAMEBUFFER);
    ScopedFramebuffer write(GLuint(0), GL_DRAW_FRAMEBUFFER);
    if (!drawn.whole && window.showsParts()) {
        // The screen holds the rest of the picture already: the back buffer's other pixels,
        // whatever they are, never reach it.
        for (int i = 0; i < drawn.count; ++i) {
            const PixelBox& b = drawn.boxes[i];
            glBlitFramebuffer(b.x, b.y, b.x + b.width, b.y + b.height, b.x, b.y, b.x + b.width, b.y + b.height,
                              GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        window.showParts(drawn.boxes, drawn.count);
        return;
    }
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    window.swapBuffers();
}

int App::drawPass() { return gDrawPass; }

void App::presentKept() {
    const glm::ivec2 pixels = mWindow->getDrawableSize();
    if (pixels.x <= 0 || pixels.y <= 0) {
        mWindow->swapBuffers();
        return;
    }
    if (!mKept || mKept->getSize() != pixels) {
        // A new picture has nothing kept in it yet.
        Fbo::Format format;
        format.colorTexture(TextureFormat().internal(GL_RGBA8).filter(GL_NEAREST));
        mKept = Fbo::create(pixels.x, pixels.y, format);
        mDrawn.addWhole();
    }
    DrawnPixels drawn;
    {
        ScopedFramebuffer bound(mKept);
        drawn = drawClipped(mDrawn, mWindow->getSize(), pixels, [this] { draw(); });
        framePresented();
    }
    showKept(*mWindow, mKept, drawn);
}

void App::deliverDrop() {
    if (mDropped.empty()) return;
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    FileDropEvent event(std::move(mDropped), glm::ivec2(x, y) - mWindow->getPos());
    mDropped.clear();
    fileDrop(event);
}

double App::pressTime(uint32_t sdlTimestamp, std::optional<uint32_t> serverMs) {
    const double now = getElapsedSeconds();
    if (serverMs) {
        // SDL stamps an event when it reads it, which a busy frame can put off past the next
        // press: the server's clock keeps the user's own spacing. It is tied to ours at a press
        // as it is read; a press that would then lie ahead of our clock ties it anew, unless it
        // follows the last within a second, whose spacing is kept as it was.
        const uint32_t ms = *serverMs;
        double seconds = mServerClockSeconds + double(int32_t(ms - mServerClockBase)) / 1000.0;
        if (!mHasServerClock || (seconds > now && int32_t(ms - mLastServerPress) >= 1000)) {
            mServerClockBase = ms;
            mServerClockSeconds = now;
            mHasServerClock = true;
            seconds = now;
        }
        mLastServerPress = ms;
        return std::max(0.0, seconds);
    }
    // The event's age on SDL's millisecond clock, taken from now on ours.
    const Uint32 age = SDL_GetTicks() - sdlTimestamp;
    return std::max(0.0, now - (age < 0x80000000u ? double(age) / 1000.0 : 0.0));
}

void App::pumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Input, exposure, size: whatever arrives may change or spoil the picture.
        requestFrame();
        if (e.type == SDL_SYSWMEVENT) {
            if (std::optional<uint32_t> ms = serverButtonTime(e.syswm.msg)) mServerPressTime = ms;
            continue;
        }
        // A server time belongs to the event made from its own server event, which follows it.
        const std::optional<uint32_t> serverTime = std::exchange(mServerPressTime, std::nullopt);
        switch (e.type) {
        case SDL_QUIT:
            if (quitRequested()) quit();
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                if (quitRequested()) quit();
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                mWindow->checkDisplayChange();
                resize();
                break;
            case SDL_WINDOWEVENT_MOVED:
            case SDL_WINDOWEVENT_DISPLAY_CHANGED:
                mWindow->checkDisplayChange();
                break;
            default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            unsigned button = buttonFromSdl(e.button.button);
            if (button == MouseEvent::None) break;
            bool down = e.type == SDL_MOUSEBUTTONDOWN;
            unsigned held = buttonsFromSdlState(SDL_GetMouseState(nullptr, nullptr));
            held = down ? (held | button) : (held & ~button);
            MouseEvent event({e.button.x, e.button.y}, button, held, translateModifiers(mModState));
            event.setTime(pressTime(e.button.timestamp, serverTime));
            if (down) mouseDown(event);
            else mouseUp(event);
            break;
        }
        case SDL_MOUSEMOTION: {
            unsigned held = buttonsFromSdlState(e.motion.state);
            MouseEvent event({e.motion.x, e.motion.y}, MouseEvent::None, held,
                             translateModifiers(mModState));
            if (held) mouseDrag(event);
            else mouseMove(event);
            break;
        }
        case SDL_MOUSEWHEEL: {
            float increment = e.wheel.preciseY;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) increment = -increment;
            if (increment == 0.0f) break; // sideways scrolling has no use here
            MouseEvent event({e.wheel.mouseX, e.wheel.mouseY}, MouseEvent::None,
                             buttonsFromSdlState(SDL_GetMouseState(nullptr, nullptr)),
                             translateModifiers(mModState), increment);
            mouseWheel(event);
            break;
        }
        case SDL_KEYDOWN: {
            mModState = e.key.keysym.mod;
            uint32_t c = typedCharacter(e.key);
            keyDown(keyEventFromSdl(e.key, c));
            break;
        }
        case SDL_KEYUP:
            mModState = e.key.keysym.mod;
            keyUp(keyEventFromSdl(e.key, fallbackCharacter(e.key.keysym.sym, e.key.keysym.mod)));
            break;
        case SDL_DROPBEGIN:
            mDropped.clear();
            break;
        case SDL_DROPFILE:
            if (e.drop.file) {
                mDropped.emplace_back(e.drop.file);
                SDL_free(e.drop.file);
            }
            break;
        case SDL_DROPTEXT:
            if (e.drop.file) SDL_free(e.drop.file);
            break;
        case SDL_DROPCOMPLETE:
            deliverDrop();
            break;
        default: break;
        }
        if (mQuit) break;
    }
    // Files that came without a completion event still arrive, as one drop.
    deliverDrop();
}

} // namespace platform
