/*
 * Plays a scripted user against the dialogs in a real window and lets the script look at the
 * pixels. After setup has prepared drawing and built the dialogs, each update moves the dialogs on
 * and runs at most one step, and each draw renders them into the canvas, whose copy the check
 * steps receive. Input takes the long way round: a step starts xdotool, the window system delivers
 * the event, and the routing methods pass it to the open menu and the dialogs. A script therefore
 * has to wait between an input and the check of its effect. No step runs before the window has
 * been found and given the focus.
 */
#include "DialogHost.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif


#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "core/ShaderCache.h"
#include "draw/GlDrawBackend.h"
#include "platform/Gl.h"
#include "platform/GlScoped.h"
#include "support/TestSupport.h"
#include "ui/DialogStack.h"
#include "ui/PictureCache.h"
#include "widgets/Menu.h"

namespace lwtest {

namespace {

// A step that never finishes would hold the test for ever; one that takes this long ends it as
// failed. A time, not a count of frames: a loaded machine draws fewer frames while the devices
// and the window system it waits for are slower too.
constexpr auto stepTimeLimit = std::chrono::seconds(lwtest::hangSeconds);
// Also the pattern by which update searches for the window, so it must stay free of characters
// special in a regular expression.
const char windowTitle[] = "Lumaweave dialog test";

// Whole pixels for xdotool, fractions cut off: (12.9, 40.2) becomes "12 40".
std::string point(const glm::vec2& p) { return std::to_string(int(p.x)) + " " + std::to_string(int(p.y)); }

} // namespace

glm::ivec2 DialogHost::windowSize{width, height};

void DialogHost::run(const std::function<void()>& build, const std::vector<Step>& steps,
                     const std::function<void()>& release, const std::function<void()>& everyFrame,
                     const std::function<void()>& drawAlso) {
    char program[] = "dialogs";
    char* argv[] = {program, nullptr};
    auto prepare = [](platform::AppSettings& settings) {
        settings.size = windowSize;
        settings.setPosition(glm::ivec2(0, 0));
        settings.title = windowTitle;
        settings.resizable = false;
    };
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's software renderer allocates from the shader code it compiles for a window's
    // context without a stack the leak checker can name; the window's lifetime is left out.
    __lsan::ScopedDisabler notCountedAsLeaks;
#endif
    // The callbacks are copied into the host, while the lambda refers to run's own arguments.
    const int status = platform::App::launch(1, argv, prepare, [&] {
        auto host = std::make_unique<DialogHost>();
        host->build = build;
        host->steps = steps;
        host->release = release;
        host->everyFrame = everyFrame;
        host->drawAlso = drawAlso;
        return host;
    });
    EXPECT_EQ(status, 0);
}

bool DialogHost::stepOverdue() const { return std::chrono::steady_clock::now() - stepStart > stepTimeLimit; }

void DialogHost::setup() {
    // Starts the time limit for finding the window; each finished step starts it afresh.
    stepStart = std::chrono::steady_clock::now();
    gm::GlDrawBackend::install();
    gm::Draw::init();
    gm::DrawRealtime::init();
    canvas = platform::Fbo::create(getWindow().getWidth(), getWindow().getHeight());
    build();
}

// Waits for the command to end. A failure marks the test as failed but does not stop the script.
void DialogHost::xdotool(const std::string& arguments) {
    std::string output;
    const int status = runCommand("xdotool " + arguments, &output);
    EXPECT_EQ(status, 0) << "xdotool " << arguments << ": " << output;
}

void DialogHost::update() {
    ++frames;
    if (everyFrame) everyFrame();
    // As the application's Gui: the open popup menu first, then the dialogs.
    if (auto menu = gm::Menu::getOpenMenu()) menu->update();
    auto list = gm::DialogStack::getOpenDialogs();
    gm::DialogStack::update(list);
    if (windowId.empty()) {
        if (frames < 5) return;
        if (stepOverdue()) {
            ADD_FAILURE() << "the test window was never found";
            quit();
            return;
        }
        std::string out;
        // Finding no window gives a non-zero status, and the search is repeated in the next frame
        // until the time limit.
        if (runCommand(std::string("xdotool search --name '^") + windowTitle + "$'", &out) != 0) return;
        // The output has one window per line; the first is taken.
        windowId = out.substr(0, out.find('\n'));
        xdotool("windowfocus " + windowId);
        stepStart = std::chrono::steady_clock::now();
        return;
    }
    // A fatal assertion inside a step only leaves the function it stands in, so the script is
    // stopped here, in the following update.
    if (stepOverdue() || ::testing::Test::HasFatalFailure()) {
        ADD_FAILURE() << "step " << next << " did not finish";
        quit();
        return;
    }
    if (next < steps.size()) {
        // A step that returns false is called again in the next frame, so it must bear repeated
        // calls.
        if (steps[next](*this)) {
            ++next;
            stepStart = std::chrono::steady_clock::now();
        }
    } else {
        quit();
    }
}

void DialogHost::draw() {
    const glm::vec2 size(getWindow().getSize());
    {
        platform::ScopedFramebuffer bound(canvas);
        platform::ScopedViewport viewport(0, 0, canvas->getWidth(), canvas->getHeight());
        gm::DrawStack::push(size, {0, 0});
        gm::Draw::clear(gm::Color(0.3f, 0.5f, 0.3f));
        gm::DialogStack::draw(gm::DialogStack::getOpenDialogs());
        if (drawAlso) drawAlso();
        if (auto menu = gm::Menu::getOpenMenu()) menu->draw();
        // Has to happen while the canvas is still bound and before its pixels are read, or pending
        // drawing would be missing from the frame.
        gm::Draw::flush();
        gm::DrawStack::pop();
    }
    lastFrame = canvas->readPixels8u();
    // Copies the canvas to the window, frame buffer 0, at the same size.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, canvas->getId());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, canvas->getWidth(), canvas->getHeight(), 0, 0, canvas->getWidth(), canvas->getHeight(),
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Defines one event method. The menu comes first, as in update, and the list of dialogs is fetched
// after it, so that it reflects what the menu did.
#define LW_ROUTE(name, Event)                                 \
    void DialogHost::name(platform::Event e) {                \
        if (auto menu = gm::Menu::getOpenMenu()) menu->name(e); \
        auto list = gm::DialogStack::getOpenDialogs();        \
        gm::DialogStack::name(list, e);                       \
    }
LW_ROUTE(mouseDown, MouseEvent)
LW_ROUTE(mouseUp, MouseEvent)
LW_ROUTE(mouseDrag, MouseEvent)
LW_ROUTE(mouseMove, MouseEvent)
LW_ROUTE(mouseWheel, MouseEvent)
LW_ROUTE(keyDown, KeyEvent)
LW_ROUTE(keyUp, KeyEvent)
#undef LW_ROUTE

void DialogHost::cleanup() {
    // The order counts: first the test's own references, then the dialogs, then canvas and caches,
    // and the drawing backend last, after everything that may hold its resources.
    release();
    gm::DialogStack::clear();
    canvas.reset();
    gm::Cursor::releaseCursors();
    gm::PictureCache::release();
    gm::ShaderCache::release();
    gm::GlDrawBackend::uninstall();
    gm::Draw::setBackend(nullptr);
}

// The black rectangle covers the dialog background before draw runs. The picture is copied out by
// a check step after three frames, and run returns only when the script is over, so the local
// frame can be captured by reference.
platform::Surface8u DialogHost::drawOnce(const std::function<void()>& draw) {
    platform::Surface8u frame;
    run([] {}, {waitFrames(3), check([&](const platform::Surface8u& f) { frame = f; })}, [] {}, {}, [&] {
        gm::Draw::rect(gm::Rectf(0.0f, 0.0f, float(width), float(height)), gm::ColorA(0.0f, 0.0f, 0.0f, 1.0f));
        draw();
    });
    return frame;
}

DialogHost::Step DialogHost::click(std::function<glm::vec2()> p) {
    return [p](DialogHost& host) {
        host.xdotool("mousemove --window " + host.windowId + " " + point(p()) + " click 1");
        return true;
    };
}

DialogHost::Step DialogHost::moveTo(std::function<glm::vec2()> p) {
    return [p](DialogHost& host) {
        host.xdotool("mousemove --window " + host.windowId + " " + point(p()));
        return true;
    };
}

// Leaves the button down; a later releaseAt has to let it go.
DialogHost::Step DialogHost::pressAt(std::function<glm::vec2()> p) {
    return [p](DialogHost& host) {
        host.xdotool("mousemove --window " + host.windowId + " " + point(p()) + " mousedown 1");
        return true;
    };
}

DialogHost::Step DialogHost::releaseAt(std::function<glm::vec2()> p) {
    return [p](DialogHost& host) {
        host.xdotool("mousemove --window " + host.windowId + " " + point(p()) + " mouseup 1");
        return true;
    };
}

// Button 5 is the wheel turned down in X; each turn is one click of it, 20 ms apart.
DialogHost::Step DialogHost::wheelDown(const glm::vec2& p, int turns) {
    return [p, turns](DialogHost& host) {
        host.xdotool("mousemove --window " + host.windowId + " " + point(p) + " click --repeat " +
                     std::to_string(turns) + " --delay 20 5");
        return true;
    };
}

DialogHost::Step DialogHost::key(const std::string& keys) {
    return [keys](DialogHost& host) {
        host.xdotool("key " + keys);
        return true;
    };
}

// The text stands between single quotes in the command, so it must not contain one.
DialogHost::Step DialogHost::type(const std::string& text) {
    return [text](DialogHost& host) {
        host.xdotool("type --delay 30 '" + text + "'");
        return true;
    };
}

// Steps are copied into the host, and the copies share this counter. A count of 3 gives 2, 1, 0
// and ends at the third call; 0 ends at the first. The counter is not reset, so a step used in a
// second run would end at once.
DialogHost::Step DialogHost::waitFrames(int count) {
    auto left = std::make_shared<int>(count);
    return [left](DialogHost&) { return --*left <= 0; };
}

DialogHost::Step DialogHost::until(std::function<bool()> condition, std::string what) {
    return [condition, what](DialogHost& host) {
        if (condition()) return true;
        if (host.stepOverdue()) ADD_FAILURE() << "never: " << what;
        return false;
    };
}

DialogHost::Step DialogHost::check(std::function<void(const platform::Surface8u&)> checks) {
    return [checks](DialogHost& host) {
        checks(host.lastFrame);
        return true;
    };
}

DialogHost::Step DialogHost::act(std::function<void()> action) {
    return [action](DialogHost&) {
        action();
        return true;
    };
}

} // namespace lwtest
