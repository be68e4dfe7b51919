#pragma once
// One frame of the application's Gui as the application makes it, for the benchmarks of its
// dialogs: the update (the parts the caller runs before the Gui, then the Gui, the history and
// the event queue), the parts the Gui asks to redraw (every part when whole), drawn into the
// kept window-sized picture and copied to the window. The draw waits for the GPU, so that its
// figure is the frame's whole cost.
#include <glm/vec2.hpp>

#include "BenchSupport.h"
#include "app/Gui.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "core/EventQueue.h"
#include "model/History.h"
#include "platform/App.h"
#include "platform/FrameRequest.h"
#include "platform/Gl.h"
#include "platform/GlFbo.h"
#include "platform/GlScoped.h"

namespace bench {

struct GuiFrameSeconds {
    double update = 0.0;
    double draw = 0.0; // 0 when the frame asked for no drawing
    bool drawn = false;
};

template <typename Before>
GuiFrameSeconds guiFrame(gm::Gui& gui, gm::History& history, gm::Cursor& cursor, const platform::FboRef& target,
                         bool whole, Before&& before)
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
        {
            platform::ScopedFramebuffer bound(target);
            platform::ScopedViewport viewport(0, 0, width, height);
            platform::App::drawClipped(region, {width, height}, {width, height}, [&] {
                gm::DrawStack::push(glm::vec2(width, height), {0, 0});
                gm::Draw::clear(gm::Color(0, 0, 0));
                gui.draw();
                cursor.draw();
                gm::Draw::flush();
                gm::DrawRealtime::flush();
                gm::DrawStack::pop();
            });
        }
        platform::ScopedFramebuffer read(target, GL_READ_FRAMEBUFFER);
        platform::ScopedFramebuffer write(GLuint(0), GL_DRAW_FRAMEBUFFER);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glFinish();
    });
    return s;
}

} // namespace bench
