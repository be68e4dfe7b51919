#pragma once
// The application runner: one window, a frame loop of update then draw (vsync and a
// frame-rate bound), and the input between frames delivered to overridable handlers. With
// present-on-request on, every frame is updated but drawn and presented only when a frame was
// requested (FrameRequest.h; every input event requests one). The picture is then kept in a
// frame buffer of the drawable's size: a request that names parts of the window draws the frame
// once per part, clipped to it (the scissor box), over the kept picture, which is then copied to
// the window and presented (only the parts drawn, where the window can show parts).
// Before each frame's update the viewport covers the drawable and the matrices are the
// window matrices (MatrixStack), so drawing coordinates are window points.
// Leaves out: several windows, touch input, the application's own double clicks.
#include "platform/AppSettings.h"
#include "platform/FileDropEvent.h"
#include "platform/FrameRequest.h"
#include "platform/GlFbo.h"
#include "platform/KeyEvent.h"
#include "platform/MouseEvent.h"
#include "platform/Window.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class App {
public:
    using Prepare = std::function<void(AppSettings&)>;
    using Factory = std::function<std::unique_ptr<App>()>;

    // Starts the video system, runs prepare (it may read the displays and change the
    // settings, or set quit), makes the window, constructs the application, calls setup,
    // runs frames until quit, calls cleanup and destroys the application, then the window.
    // Returns 0, or 1 when the window could not be made (the reason goes to stderr).
    static int launch(int argc, char** argv, const Prepare& prepare, const Factory& make);

    App();
    virtual ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    virtual void setup() {}
    virtual void update() {}
    virtual void draw() {}
    virtual void mouseDown(MouseEvent) {}
    virtual void mouseUp(MouseEvent) {}
    virtual void mouseWheel(MouseEvent) {}
    virtual void mouseMove(MouseEvent) {}
    // A move while a button is held.
    virtual void mouseDrag(MouseEvent) {}
    virtual void keyDown(KeyEvent) {}
    virtual void keyUp(KeyEvent) {}
    // The window's size changed (by the user or by setSize).
    virtual void resize() {}
    virtual void fileDrop(FileDropEvent) {}
    virtual void cleanup() {}
    // With present-on-request on: the frame was drawn into the kept picture, which is bound
    // for reading, just before it goes to the window.
    virtual void framePresented() {}
    // The window was closed or the process asked to end (SIGTERM, SIGINT); returning
    // false keeps the application running.
    virtual bool quitRequested() { return true; }

    // Ends the loop after the current frame.
    void quit() { mQuit = true; }
    bool isQuitting() const { return mQuit; }

    Window& getWindow() { return *mWindow; }
    const Window& getWindow() const { return *mWindow; }
    // The command line, index 0 the program path.
    const std::vector<std::string>& getArgs() const { return mArgs; }
    // The mouse position in window points, also outside the window.
    glm::ivec2 getMousePos() const;

    // Off by default: every frame is drawn and presented.
    void setPresentOnRequest(bool on) { mPresentOnRequest = on; }
    bool isPresentingOnRequest() const { return mPresentOnRequest; }
    // Frames drawn and presented so far (getElapsedFrames counts every frame's update).
    uint64_t getPresentedFrames() const { return mPresented; }
    // What the frame being drawn covers: the whole window, or the parts drawn anew.
    const FrameRegion& getDrawnRegion() const { return mDrawn; }

    // Which pass of drawClipped is being drawn: 0 for the first or only one. The later passes
    // draw the same frame again inside other boxes: they show what the first one rendered and
    // must not take the frame's changes again.
    static int drawPass();
    // What drawClipped drew: the whole drawable, or these boxes of it.
    struct DrawnPixels {
        bool whole = true;
        int count = 0;
        PixelBox boxes[FrameRegion::maxBoxes];
    };
    // Calls draw once for the whole drawable, or once per part of the region, clipped to that
    // part; points are turned into device pixels by the drawable's size and the window's.
    static DrawnPixels drawClipped(const FrameRegion& region, const glm::ivec2& windowSize,
                                   const glm::ivec2& drawableSize, const std::function<void()>& draw);
    // Puts the kept picture (the drawable's size) on the window's screen: only the boxes drawn
    // where the window shows parts, else all of it, copied to the back buffer and swapped.
    static void showKept(Window& window, const FboRef& kept, const DrawnPixels& drawn);

    void setFrameRate(float fps) { mFrameRate = fps; }
    float getFrameRate() const { return mFrameRate; }
    // The wait that keeps frames to the frame rate ends, after this frame, by this time
    // (getElapsedSeconds; a time passed ends it at once): a step due then is not put off to
    // the frame after. For this frame only; the earliest time asked for holds.
    void wakeBy(double elapsedSeconds) { mWakeBy = std::min(mWakeBy, elapsedSeconds); }
    // Presented frames per second averaged over the sample interval (1 s by default).
    double getAverageFps() const { return mAverageFps; }
    void setFpsSampleInterval(double seconds) { mFpsInterval = seconds; }
    uint64_t getElapsedFrames() const { return mFrames; }

    // The running application; null outside launch.
    static App* get();
    // Seconds since launch (since the process started, before it).
    static double getElapsedSeconds();
    static void showCursor();
    static void hideCursor();

private:
    // A change often reaches the screen a frame or two after its cause (a code taken in the
    // next update, a flag acted on by the next frame): a request keeps frames coming that long.
    static constexpr int lingerFrames = 2;

    void runLoop();
    bool presentThisFrame();
    // Draws the frame into the kept picture and puts it on the screen.
    void presentKept();
    void pumpEvents();
    void deliverDrop();
    // When the press or release about to be delivered happened, on getElapsedSeconds' clock.
    double pressTime(uint32_t sdlTimestamp, std::optional<uint32_t> serverMs);

    Window* mWindow = nullptr;
    std::vector<std::string> mArgs;
    bool mQuit = false;
    float mFrameRate = 60.0f;
    double mWakeBy = std::numeric_limits<double>::infinity();
    double mAverageFps = 0.0, mFpsInterval = 1.0, mFpsStart = 0.0;
    uint64_t mFrames = 0, mFpsFrames = 0, mPresented = 0;
    bool mPresentOnRequest = false;
    // The regions asked for in the last frames, this frame's at mFrames % its size.
    FrameRegion mRecent[lingerFrames + 1];
    FrameRegion mDrawn;
    FboRef mKept;
    std::vector<std::filesystem::path> mDropped;
    // The window server's time (ms) of the press being read, and its tie to our clock.
    // The modifiers as of the last key event delivered: SDL's own state is the one after every
    // event read so far, which may include a release the pointer event came before.
    uint16_t mModState = 0;
    std::optional<uint32_t> mServerPressTime;
    uint32_t mServerClockBase = 0, mLastServerPress = 0;
    bool mHasServerClock = false;
    double mServerClockSeconds = 0.0;
};

} // namespace platform
