#pragma once
// A small application that shows the dialog stack in a real window on the tests' display and
// runs a script of steps, one per frame until each reports done. Clicks, wheel turns, keys and
// typing come from xdotool through the X server and SDL like a user's; every frame is drawn
// into a frame buffer, read back and shown.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Rect.h"
#include "platform/App.h"
#include "platform/GlFbo.h"
#include "platform/Surface.h"
#include "support/PixelChecks.h"

namespace lwtest {

// Where a click on r lands.
inline glm::vec2 centre(const gm::Rectf& r) { return {r.x1 + r.getWidth() * 0.5f, r.y1 + r.getHeight() * 0.5f}; }

// Pixels of the frame inside r brighter than a dialog's panel: text.
inline int brightPixels(const platform::Surface8u& frame, const gm::Rectf& r) {
    int count = 0;
    for (int y = int(r.y1); y < int(r.y2); ++y)
        for (int x = int(r.x1); x < int(r.x2); ++x)
            if (pixelAt(frame, x, y).r > 160) ++count;
    return count;
}

class DialogHost : public platform::App {
public:
    using Step = std::function<bool(DialogHost&)>;

    static constexpr int width = 1000;
    static constexpr int height = 760;
    // The window of the next run; a program whose dialogs are laid out for another size sets it.
    static glm::ivec2 windowSize;

    // Opens the window, runs build once drawing is ready, then the steps; release runs at the
    // end, while the context still exists, for the test to drop what it holds of the dialogs.
    // everyFrame runs at the start of every update, as the application's own per-frame work;
    // drawAlso after the dialogs in every frame, for components tested on their own.
    static void run(const std::function<void()>& build, const std::vector<Step>& steps,
                    const std::function<void()>& release, const std::function<void()>& everyFrame = {},
                    const std::function<void()>& drawAlso = {});

    // One frame with draw run over a black window, read back; for components tested alone.
    static platform::Surface8u drawOnce(const std::function<void()>& draw);

    // The point is asked for when the step runs.
    static Step click(std::function<glm::vec2()> point);
    static Step moveTo(std::function<glm::vec2()> point);
    // The left button pressed or released at the point; moves between them are drags.
    static Step pressAt(std::function<glm::vec2()> point);
    static Step releaseAt(std::function<glm::vec2()> point);
    static Step wheelDown(const glm::vec2& point, int turns);
    // xdotool key names ("Escape", "Return", "ctrl+a").
    static Step key(const std::string& keys);
    static Step type(const std::string& text);
    static Step waitFrames(int frames);
    static Step until(std::function<bool()> condition, std::string what);
    static Step check(std::function<void(const platform::Surface8u& frame)> checks);
    static Step act(std::function<void()> action);

    const platform::Surface8u& frame() const { return lastFrame; }

    void setup() override;
    void update() override;
    void draw() override;
    void mouseDown(platform::MouseEvent e) override;
    void mouseUp(platform::MouseEvent e) override;
    void mouseDrag(platform::MouseEvent e) override;
    void mouseMove(platform::MouseEvent e) override;
    void mouseWheel(platform::MouseEvent e) override;
    void keyDown(platform::KeyEvent e) override;
    void keyUp(platform::KeyEvent e) override;
    void cleanup() override;

private:
    void xdotool(const std::string& arguments);
    bool stepOverdue() const;

    std::function<void()> build;
    std::function<void()> release;
    std::function<void()> everyFrame;
    std::function<void()> drawAlso;
    std::vector<Step> steps;
    size_t next = 0;
    int frames = 0;
    std::chrono::steady_clock::time_point stepStart;
    std::string windowId;
    platform::FboRef canvas;
    platform::Surface8u lastFrame;
};

} // namespace lwtest
