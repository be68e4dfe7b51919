#pragma once
// One frame of the application's Gui as the application makes it, for the benchmarks of its
// dialogs: the update (the parts the caller runs before the Gui, then the Gui, the history and
// the event queue), the parts the Gui asks to redraw (every part when whole), drawn into the
// kept window-sized picture and copied to the window. The draw waits for the GPU, so that its
// figure is the frame's whole cost.
#include <glm/vec2.hpp>

#include "BenchSupport.h"
#include "app/Gui.h"
#include "core/AppWindow.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "core/EventQueue.h"
#include "core/ShaderCache.h"
#include "draw/GlDrawBackend.h"
#include "effects/ModelHooks.h"
#include "model/History.h"
#include "platform/App.h"
#include "platform/FrameRequest.h"
#include "platform/Gl.h"
#include "platform/GlFbo.h"
#include "platform/GlScoped.h"
#include "platform/Window.h"
#include "ui/PictureCache.h"

namespace bench {

// The hidden window the Gui benchmarks draw in, with the drawing layer installed, the
// application window the Gui takes its size from, and the kept window-sized picture; all of it
// released again at the end, while the context still exists.
class GuiBench {
public:
    // Shown, the copies to the screen cost what they cost the application.
    GuiBench(int width, int height, const char* title, bool shown = false)
        : window(settings(width, height, title, shown)), appWindow(glm::ivec2(width, height))
    {
        gm::GlDrawBackend::install();
        gm::Draw::init();
        gm::DrawRealtime::init();
        gm::installModelHooks();
        gm::setAppWindow(&appWindow);
        target = platform::Fbo::create(width, height);
    }
    ~GuiBench()
    {
        gm::Cursor::releaseCursors();
        gm::PictureCache::release();
        gm::ShaderCache::release();
        gm::setAppWindow(nullptr);
        target.reset();
        gm::GlDrawBackend::uninstall();
    }
    GuiBench(const GuiBench&) = delete;
    GuiBench& operator=(const GuiBench&) = delete;

    platform::FboRef target;
    platform::Window& getWindow() { return window; }

private:
    class SizedWindow : public gm::AppWindow {
    public:
        explicit SizedWindow(glm::ivec2 size) : size(size) {}
        void setTitle(const std::string&) override {}
        glm::ivec2 getSize() const override { return size; }

    private:
        glm::ivec2 size;
    };
    static platform::AppSettings settings(int width, int height, const char* title, bool shown)
    {
        platform::AppSettings s;
        s.size = {width, height};
        s.hidden = !shown;
        s.vsync = false;
        s.title = title;
        return s;
    }

    platform::Window window;
    SizedWindow appWindow;
};

struct GuiFrameSeconds {
    double update = 0.0;
    double draw = 0.0; // 0 when the frame asked for no drawing
    bool drawn = false;
};

template <typename Before>
GuiFrameSeconds guiFrame(gm::Gui& gui, gm::History& history, gm::Cursor& cursor, platform::Window& window,
                         const platform::FboRef& target, bool whole, Before&& before)
{
    const int width = target->getWidth(), height = target->getHeight();
    GuiFrameSeconds s;
    s.update = seconds([&] {
        before();
        cursor.update();
        gui.update();
        history.update();
        gm::eventQueue.dropOrphanCodes();
        platform::FrameRegion region;
        gui.pollRender(region);
        if (region.whole || whole)
            platform::requestFrame();
        else
            for (int i = 0; i < region.boxCount; ++i)
                platform::requestFrame(region.boxes[i]);
    });
    const platform::FrameRegion region = platform::takeFrameRegion();
    s.drawn = region.requested;
    if (!s.drawn)
        return s;
    s.draw = seconds([&] {
        platform::App::DrawnPixels drawn;
        {
            platform::ScopedFramebuffer bound(target);
            platform::ScopedViewport viewport(0, 0, width, height);
            drawn = platform::App::drawClipped(region, {width, height}, {width, height}, [&] {
                gm::DrawStack::push(glm::vec2(width, height), {0, 0});
                gm::Draw::clear(gm::Color(0, 0, 0));
                gui.draw();
                cursor.draw();
                gm::Draw::flush();
                gm::DrawRealtime::flush();
                gm::DrawStack::pop();
            });
        }
        platform::App::showKept(window, target, drawn);
        glFinish();
    });
    return s;
}

} // namespace bench
