/*
 * Runs a real window around the dialog stack and supplies the tools to drive and inspect it. run()
 * launches a HarnessApp that works directly on the caller's WindowHarness: each update counts the
 * frame, calls onFrame and then updates the stack, and draw paints it and, on request, copies the
 * pixels into capture. Meanwhile a driver thread finds the window by title and sends input through
 * xdotool, watching the atomic finished flag to know when to give up. pixelAt and near then
 * compare colours of a captured frame.
 */
#include "WindowHarness.h"

#include <cstdlib>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "core/AppWindow.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "core/ShaderCache.h"
#include "draw/GlDrawBackend.h"
#include "platform/App.h"
#include "platform/Gl.h"
#include "support/TestSupport.h"
#include "ui/DialogStack.h"
#include "ui/PictureCache.h"

namespace lwtest {

namespace {

class HarnessApp : public platform::App, public gm::AppWindow {
public:
    explicit HarnessApp(WindowHarness& h) : h(h) {}

    void setTitle(const std::string&) override {}
    glm::ivec2 getSize() const override { return App::getWindow().getSize(); }

    void setup() override {
        gm::GlDrawBackend::install();
        gm::Draw::init();
        gm::DrawRealtime::init();
        gm::setAppWindow(this);
        // Comes last, so the hook can already use the drawing code and the app window.
        if (h.onSetup) h.onSetup();
    }
    void update() override {
        ++h.framesRun;
        // Counting comes first, so onFrame sees 1 on the first frame. It is still called on the
        // frame that reaches maxFrames.
        if ((h.onFrame && h.onFrame(h.framesRun)) || h.framesRun >= h.maxFrames) quit();
        gm::DialogStack::update(gm::DialogStack::getOpenDialogs());
    }
    void draw() override {
        const glm::vec2 size(getSize());
        gm::DrawStack::push(size, {0.0f, 0.0f});
        gm::Draw::clear(h.clearColour);
        gm::DialogStack::draw(gm::DialogStack::getOpenDialogs());
        gm::DialogStack::drawOverlay(gm::DialogStack::getOpenDialogs());
        // Must come before the read-back, or drawing still queued would be absent from the
        // capture.
        gm::Draw::flush();
        gm::DrawStack::pop();
        if (h.captureNext) {
            h.captureNext = false;
            // glReadPixels counts framebuffer pixels, which can differ from the window's size on a
            // scaled display.
            const glm::ivec2 pixels = getWindow().getDrawableSize();
            std::vector<unsigned char> rows(size_t(pixels.x) * size_t(pixels.y) * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, pixels.x, pixels.y, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
            platform::Surface8u s(pixels.x, pixels.y, true);
            for (int y = 0; y < pixels.y; ++y)
                for (int x = 0; x < pixels.x; ++x) {
                    // OpenGL delivers the bottom row first, so rows are flipped: at a height of
                    // 400, y = 0 reads row 399.
                    const unsigned char* p = &rows[(size_t(pixels.y - 1 - y) * size_t(pixels.x) + size_t(x)) * 4];
                    s.setPixel(x, y, p[0], p[1], p[2], p[3]);
                }
            h.capture = std::move(s);
        }
    }
    void mouseDown(platform::MouseEvent e) override { gm::DialogStack::mouseDown(gm::DialogStack::getOpenDialogs(), e); }
    void mouseUp(platform::MouseEvent e) override { gm::DialogStack::mouseUp(gm::DialogStack::getOpenDialogs(), e); }
    void mouseMove(platform::MouseEvent e) override { gm::DialogStack::mouseMove(gm::DialogStack::getOpenDialogs(), e); }
    void mouseDrag(platform::MouseEvent e) override { gm::DialogStack::mouseDrag(gm::DialogStack::getOpenDialogs(), e); }
    void mouseWheel(platform::MouseEvent e) override { gm::DialogStack::mouseWheel(gm::DialogStack::getOpenDialogs(), e); }
    void keyDown(platform::KeyEvent e) override { gm::DialogStack::keyDown(gm::DialogStack::getOpenDialogs(), e); }
    void keyUp(platform::KeyEvent e) override { gm::DialogStack::keyUp(gm::DialogStack::getOpenDialogs(), e); }
    void cleanup() override {
        // Dialogs and caches are released while the GL backend is still installed; the app window
        // pointer is cleared last, before this object goes.
        gm::DialogStack::clear();
        gm::Cursor::releaseCursors();
        gm::PictureCache::release();
        gm::ShaderCache::release();
        gm::Draw::clearFontCache();
        gm::GlDrawBackend::uninstall();
        gm::setAppWindow(nullptr);
    }

private:
    WindowHarness& h;
};

} // namespace

bool WindowHarness::run() {
    char arg0[] = "lumaweave-test";
    char* argv[] = {arg0, nullptr};
    const int status = platform::App::launch(
        1, argv,
        [this](platform::AppSettings& s) {
            s.size = {width, height};
            s.setPosition({0, 0});
            s.hidden = false;
            s.vsync = false;
            s.frameRate = 60.0f;
            s.resizable = false;
            s.title = title;
        },
        [this] { return std::make_unique<HarnessApp>(*this); });
    // Set after a failed launch too, so that waiting drivers leave their loops. Nothing resets it
    // or framesRun, so each harness serves one run.
    finished = true;
    return status == 0;
}

std::string findWindow(const std::string& title, const WindowHarness& harness) {
    while (!harness.finished) {
        std::string out;
        // The title becomes part of a quoted regular expression, so quotes or pattern characters
        // in it would change the search. Error output is dropped to keep it out of the id.
        if (runCommand("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null", &out) == 0 && !out.empty())
            return out.substr(0, out.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

bool xdo(const std::string& arguments) {
    std::string out;
    return runCommand("xdotool " + arguments + " 2>&1", &out) == 0;
}

Pixel pixelAt(const platform::Surface8u& s, int x, int y) {
    const uint8_t* p = s.pixel(x, y);
    return {int(p[0]), int(p[1]), int(p[2])};
}

bool near(Pixel p, int r, int g, int b, int tolerance) {
    // The bounds are inclusive and apply per channel: with tolerance 3, a wanted 100 accepts 97 to
    // 103.
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

} // namespace lwtest
