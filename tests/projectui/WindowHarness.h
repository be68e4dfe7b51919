#pragma once
// A real application window for dialog tests: the dialog stack gets the window's mouse and key
// events, is updated and drawn every frame, and frames can be read back. A driver thread
// sends real X input with xdotool while the window runs on the test's thread.
#include <atomic>
#include <functional>
#include <string>

#include "core/Color.h"
#include "platform/Surface.h"

namespace lwtest {

struct WindowHarness {
    // Runs on the window's thread after the renderer is set up.
    std::function<void()> onSetup;
    // Runs at the start of every frame's update; returning true ends the run.
    std::function<bool(int frame)> onFrame;
    gm::Color clearColour{0.4f, 0.6f, 0.8f};
    std::string title = "Lumaweave dialog test";
    int width = 600;
    int height = 400;
    // A safety net against a test that never reaches its end: the run stops after this many
    // frames and the test fails on what it did not see.
    int maxFrames = 20000;

    // Set from onFrame: the next draw reads the frame back into capture, then clears it.
    bool captureNext = false;
    platform::Surface8u capture;
    std::atomic<int> framesRun{0};
    // Set once run returns; drivers stop waiting then.
    std::atomic<bool> finished{false};

    // Opens the window and runs frames until onFrame returns true; false when the window
    // could not be made.
    bool run();
};

// xdotool on the test's X display; the window id of the first shown window with this exact
// title, waiting for it to appear; empty when the harness finished first.
std::string findWindow(const std::string& title, const WindowHarness& harness);
bool xdo(const std::string& arguments);
// The colour at (x, y) of a frame read back, top row first.
struct Pixel {
    int r, g, b;
};
Pixel pixelAt(const platform::Surface8u& s, int x, int y);
bool near(Pixel p, int r, int g, int b, int tolerance = 3);

} // namespace lwtest
