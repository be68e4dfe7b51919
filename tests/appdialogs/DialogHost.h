#pragma once
// A small application that shows dialogs of the dialog stack in a real window and runs a
// script of steps, one per frame until each reports done. Clicks and wheel turns are sent with
// xdotool, so they reach the dialogs through the X server and SDL like a user's; every frame is
// drawn into a frame buffer, read back and shown.
#include <functional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "platform/App.h"
#include "platform/GlFbo.h"
#include "platform/Surface.h"

namespace lwtest {

class DialogHost : public platform::App {
public:
    // True when the step is done; the next one runs from the next frame.
    using Step = std::function<bool(DialogHost&)>;

    // Opens the window, runs build once the drawing is ready, then the steps; returns when
    // they are done (or a step failed fatally). At the end release runs, for the test to drop
    // what it holds of the dialogs: their frame buffers must go while the context exists.
    // The dialog stack is emptied then too.
    static void run(const std::function<void()>& build, const std::vector<Step>& steps,
                    const std::function<void()>& release);

    // Steps.
    // The point is asked for when the step runs, once the dialogs exist.
    static Step click(std::function<glm::vec2()> point);
    static Step wheelDown(const glm::vec2& point, int turns);
    static Step moveTo(const glm::vec2& point);
    static Step waitFrames(int frames);
    static Step until(std::function<bool()> condition, std::string what);
    static Step check(std::function<void(const platform::Surface8u& frame)> checks);

    const platform::Surface8u& frame() const { return lastFrame; }

    void setup() override;
    void update() override;
    void draw() override;
    void mouseDown(platform::MouseEvent e) override;
    void mouseUp(platform::MouseEvent e) override;
    void mouseDrag(platform::MouseEvent e) override;
    void mouseMove(platform::MouseEvent e) override;
    void mouseWheel(platform::MouseEvent e) override;
    void cleanup() override;

private:
    void xdotool(const std::string& arguments);

    std::function<void()> build;
    std::function<void()> release;
    std::vector<Step> steps;
    size_t next = 0;
    int frames = 0;
    std::string windowId;
    platform::FboRef canvas;
    platform::Surface8u lastFrame;
};

} // namespace lwtest
