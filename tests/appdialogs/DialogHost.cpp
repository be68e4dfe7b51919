#include "DialogHost.h"

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "core/ShaderCache.h"
#include "draw/GlDrawBackend.h"
#include "platform/Display.h"
#include "platform/Gl.h"
#include "platform/GlScoped.h"
#include "support/TestSupport.h"
#include "ui/DialogStack.h"
#include "ui/PictureCache.h"


namespace lwtest {

namespace {

// The dialogs are driven by moving the X pointer, which every window of a display shares: the
// tests get an X server of their own, so that other programs' tests running beside them on the
// same display neither see these clicks nor move the pointer under them.
class PrivateDisplay : public ::testing::Environment {
public:
    void start() {
        if (pid > 0) return;
        const std::string name = startPrivateXvfb("1280x1024x24", &pid);
        ASSERT_FALSE(name.empty()) << "cannot start Xvfb";
        setenv("DISPLAY", name.c_str(), 1);
    }
    void TearDown() override {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }

    pid_t pid = -1;
};

PrivateDisplay* privateDisplay =
    static_cast<PrivateDisplay*>(::testing::AddGlobalTestEnvironment(new PrivateDisplay));

// A step that never finishes would hold the test for ever; this many frames end it as failed.
constexpr int frameGuard = 3000;
const char windowTitle[] = "Lumaweave dialog test";

std::string point(const glm::vec2& p) { return std::to_string(int(p.x)) + " " + std::to_string(int(p.y)); }

} // namespace

void DialogHost::run(const std::function<void()>& build, const std::vector<Step>& steps,
                     const std::function<void()>& release) {
    privateDisplay->start();
    if (::testing::Test::HasFatalFailure()) return;
    char program[] = "appdialogs";
    char* argv[] = {program, nullptr};
    auto prepare = [](platform::AppSettings& settings) {
        settings.size = glm::ivec2(900, 700);
        settings.setPosition(glm::ivec2(20, 20));
        settings.title = windowTitle;
    };
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's software renderer allocates from the shader code it compiles for a window's
    // context; those blocks have no stack the leak checker can name or suppress. What the
    // window's lifetime allocates is left out of the leak check; everything else stays in it.
    __lsan::ScopedDisabler notCountedAsLeaks;
#endif
    const int status = platform::App::launch(1, argv, prepare, [&] {
        auto host = std::make_unique<DialogHost>();
        host->build = build;
        host->steps = steps;
        host->release = release;
        return host;
    });
    EXPECT_EQ(status, 0);
}

void DialogHost::setup() {
    gm::GlDrawBackend::install();
    gm::Draw::init();
    gm::DrawRealtime::init();
    canvas = platform::Fbo::create(getWindow().getWidth(), getWindow().getHeight());
    build();
}

void DialogHost::xdotool(const std::string& arguments) {
    std::string output;
    const int status = runCommand("xdotool " + arguments, &output);
    EXPECT_EQ(status, 0) << "xdotool " << arguments << ": " << output;
}

void DialogHost::update() {
    ++frames;
    auto list = gm::DialogStack::getOpenDialogs();
    gm::DialogStack::update(list);
    // The window is found once it is mapped and has shown a few frames.
    if (windowId.empty()) {
        if (frames < 5) return;
        std::string out;
        if (runCommand(std::string("xdotool search --name '^") + windowTitle + "$'", &out) != 0) return;
        windowId = out.substr(0, out.find('\n'));
        return;
    }
    if (frames > frameGuard || ::testing::Test::HasFatalFailure()) {
        ADD_FAILURE() << "step " << next << " did not finish";
        quit();
        return;
    }
    if (next < steps.size()) {
        if (steps[next](*this)) ++next;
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
        gm::Draw::flush();
        gm::DrawStack::pop();
    }
    lastFrame = canvas->readPixels8u();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, canvas->getId());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, canvas->getWidth(), canvas->getHeight(), 0, 0, canvas->getWidth(), canvas->getHeight(),
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

#define LW_ROUTE(name)                                        \
    void DialogHost::name(platform::MouseEvent e) {           \
        auto list = gm::DialogStack::getOpenDialogs();        \
        gm::DialogStack::name(list, e);                       \
    }
LW_ROUTE(mouseDown)
LW_ROUTE(mouseUp)
LW_ROUTE(mouseDrag)
LW_ROUTE(mouseMove)
LW_ROUTE(mouseWheel)
#undef LW_ROUTE

void DialogHost::cleanup() {
    release();
    gm::DialogStack::clear();
    canvas.reset();
    gm::Cursor::releaseCursors();
    gm::PictureCache::release();
    gm::ShaderCache::release();
    gm::GlDrawBackend::uninstall();
    gm::Draw::setBackend(nullptr);
}

DialogHost::Step DialogHost::click(std::function<glm::vec2()> p) {
    return [p](DialogHost& host) {
        host.xdotool("mousemove --window " + host.windowId + " " + point(p()) + " click 1");
        return true;
    };
}

DialogHost::Step DialogHost::wheelDown(const glm::vec2& p, int turns) {
    return [p, turns](DialogHost& host) {
        host.xdotool("mousemove --window " + host.windowId + " " + point(p) + " click --repeat " +
                     std::to_string(turns) + " --delay 20 5");
        return true;
    };
}

DialogHost::Step DialogHost::moveTo(const glm::vec2& p) {
    return [p](DialogHost& host) {
        host.xdotool("mousemove --window " + host.windowId + " " + point(p));
        return true;
    };
}

DialogHost::Step DialogHost::waitFrames(int count) {
    auto left = std::make_shared<int>(count);
    return [left](DialogHost&) { return --*left <= 0; };
}

DialogHost::Step DialogHost::until(std::function<bool()> condition, std::string what) {
    return [condition, what](DialogHost& host) {
        if (condition()) return true;
        if (host.frames >= frameGuard) ADD_FAILURE() << "never: " << what;
        return false;
    };
}

DialogHost::Step DialogHost::check(std::function<void(const platform::Surface8u&)> checks) {
    return [checks](DialogHost& host) {
        checks(host.lastFrame);
        return true;
    };
}

} // namespace lwtest
