// The preview's hover tooltips in a real window: the panel runs in an application window of
// its own, xdotool moves the X pointer over a strip of the vertical monitor, a cell of the square
// monitor and the speed field, and the frames the window shows are read back. The window
// runs in a child process (this program, filtered to the disabled case below), because the
// application runner ends the video system that the other drawing tests of this program share.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <limits.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "core/Globals.h"
#include "draw/GlDrawBackend.h"
#include "effects/ZoSolidElement.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "platform/App.h"
#include "platform/Gl.h"
#include "preview/Preview.h"
#include "preview/SquareMonitor.h"
#include "preview/VerticalMonitor.h"
#include "support/TestSupport.h"
#include "widgets/TextArrayNumeric.h"

using namespace gm;

namespace {

constexpr int windowWidth = 800, windowHeight = 400;
const char* const windowTitle = "Lumaweave preview tooltips";
// Frames a wait may take before the case gives up; far more than the tooltip's 0.3 s need.
constexpr int patience = 900;

struct Pixel {
    int r, g, b;
};

// One frame of the window, row 0 at the top.
struct Frame {
    std::vector<uint8_t> rgba;
    Pixel at(int x, int y) const {
        x = std::clamp(x, 0, windowWidth - 1);
        y = std::clamp(y, 0, windowHeight - 1);
        const uint8_t* p = &rgba[(size_t(windowHeight - 1 - y) * windowWidth + size_t(x)) * 4];
        return {p[0], p[1], p[2]};
    }
};

// The tooltip's box is filled with (0.08, 0.08, 0.08) and its text is white.
bool isBoxFill(const Pixel& p) { return std::abs(p.r - 20) <= 2 && std::abs(p.g - 20) <= 2 && std::abs(p.b - 20) <= 2; }
bool isWhite(const Pixel& p) { return p.r > 200 && p.g > 200 && p.b > 200; }

int countIn(const Frame& f, const Rectf& box, bool (*test)(const Pixel&)) {
    int n = 0;
    for (int y = int(box.y1) + 2; y < int(box.y2) - 2; ++y)
        for (int x = int(box.x1) + 2; x < int(box.x2) - 2; ++x)
            n += test(f.at(x, y)) ? 1 : 0;
    return n;
}

// One hover: where the pointer goes, and the tooltip text expected there (none when empty).
struct Hover {
    std::string what;
    int mode;
    std::function<glm::vec2()> point;
    std::string text;
};

class TooltipApp : public platform::App {
public:
    void setup() override {
        GlDrawBackend::install();
        Draw::init();
        DrawRealtime::init();
        Cursor::getInstance().setup(nullptr, nullptr);
        Cursor::getInstance().clearTooltip();
        timeCursor = 500;
        playing = false;
        trackList->setup(&area, &view);
        for (const char* name : {"Left blade", "A much longer group name"}) {
            TrackGroupRef g = trackList->addGroup(DeviceConfig(136), name);
            auto e = std::make_shared<ZoSolidElement>(Color(0, 0.6f, 0));
            e->setTimes(0, 1000);
            g->getFirstTrack()->addElement(e, false);
        }
        trackList->activateGroup(trackList->getGroup(0), true);
        panel = std::make_shared<Preview>(panelRect, panelRect, trackList, settings);
        panel->show();
        panel->resize();
        window = findWindow();
        EXPECT_FALSE(window.empty()) << "xdotool does not find the window";
        if (window.empty()) quit();
    }

    void cleanup() override {
        panel.reset();
        trackList->reset();
        Cursor::getInstance().clearTooltip();
        GlDrawBackend::uninstall();
    }

    void mouseMove(platform::MouseEvent e) override {
        Cursor::getInstance().onMouseMove(e);
        panel->mouseMove(e);
        lastMove = glm::ivec2(e.getPos());
        ++moves;
    }

    void update() override {
        Cursor::getInstance().update();
        panel->update();
        if (script.empty()) return;
        if (!script.front()()) {
            if (++waited > patience) {
                ADD_FAILURE() << "gave up waiting: " << stage;
                quit();
            }
            return;
        }
        script.erase(script.begin());
        waited = 0;
        if (script.empty()) quit();
    }

    void draw() override {
        DrawStack::push(glm::vec2(getWindow().getSize()), {0, 0});
        panel->draw();
        Cursor::getInstance().draw();
        Draw::flush();
        DrawRealtime::flush();
        DrawStack::pop();
        if (capture) {
            capture(read());
            capture = nullptr;
        }
    }

    // Moves the X pointer into the window and waits for the event to come back through it.
    void movePointer(glm::ivec2 to) {
        const int before = moves;
        std::string out;
        const int status = lwtest::runCommand(
            "xdotool mousemove --window " + window + " " + std::to_string(to.x) + " " + std::to_string(to.y), &out);
        EXPECT_EQ(status, 0) << out;
        target = to;
        movesBefore = before;
    }
    bool pointerArrived() const { return moves > movesBefore && lastMove == target; }

    std::shared_ptr<TrackList> trackList = std::make_shared<TrackList>();
    std::shared_ptr<PreviewSettings> settings = std::make_shared<PreviewSettings>();
    std::shared_ptr<Preview> panel;
    std::vector<std::function<bool()>> script;
    std::string stage;
    std::function<void(const Frame&)> capture;

private:
    static std::string findWindow() {
        std::string out;
        if (lwtest::runCommand("xdotool search --pid " + std::to_string(getpid()) + " --name '^" +
                                   std::string(windowTitle) + "$'",
                               &out) != 0)
            return "";
        return out.substr(0, out.find('\n'));
    }
    Frame read() const {
        Frame f;
        f.rgba.resize(size_t(windowWidth) * windowHeight * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, windowWidth, windowHeight, GL_RGBA, GL_UNSIGNED_BYTE, f.rgba.data());
        return f;
    }

    Rectf area{0, 0, 800, 400}, view{0, 0, 800, 400};
    Rectf panelRect{0, 0, float(windowWidth), float(windowHeight)};
    std::string window;
    int moves = 0, movesBefore = 0, waited = 0;
    glm::ivec2 lastMove{-1, -1}, target{-1, -1};
};

TooltipApp* app = nullptr;

// The steps of one hover: pointer to a neutral spot until no tooltip is left, a frame there,
// then the pointer to the point until the tooltip is fully shown, and a frame of it.
void addHover(TooltipApp& a, const Hover& h) {
    auto before = std::make_shared<Frame>();
    a.script.push_back([&a, h] {
        a.stage = h.what + ": switching the mode";
        a.settings->previewMode = h.mode;
        return true;
    });
    a.script.push_back([&a] { return a.panel->getVerticalMonitor() != nullptr; }); // one frame for the layout
    a.script.push_back([&a] {
        a.movePointer({3, 3}); // the panel's corner: no control, no monitor
        return true;
    });
    a.script.push_back([&a] {
        return a.pointerArrived() && Cursor::getInstance().getTooltipState() == Cursor::tooltipIdle;
    });
    a.script.push_back([&a, before] {
        a.capture = [before](const Frame& f) { *before = f; };
        return true;
    });
    a.script.push_back([&a, h] {
        a.stage = h.what + ": moving the pointer";
        const glm::vec2 p = h.point();
        a.movePointer({int(p.x), int(p.y)});
        return true;
    });
    auto arrival = std::make_shared<double>(-1.0);
    a.script.push_back([&a, h, arrival] {
        a.stage = h.what + ": waiting for the pointer and the tooltip";
        if (!a.pointerArrived()) return false;
        if (*arrival < 0.0) *arrival = platform::App::getElapsedSeconds();
        // Where none may come, long enough past the tooltip's delay that one would show.
        if (h.text.empty()) return platform::App::getElapsedSeconds() - *arrival > 3 * Cursor::tooltipDelay;
        return Cursor::getInstance().getTooltipState() == Cursor::tooltipShown;
    });
    a.script.push_back([&a, h, before] {
        a.capture = [h, before](const Frame& f) {
            SCOPED_TRACE(h.what);
            Cursor& c = Cursor::getInstance();
            if (h.text.empty()) {
                EXPECT_EQ(c.getTooltipState(), Cursor::tooltipIdle);
                EXPECT_EQ(Cursor::getTooltipText(), "");
                return;
            }
            EXPECT_EQ(Cursor::getTooltipText(), h.text);
            const Rectf box = c.getTooltipBox();
            // The box fits the text: five points of padding on either side.
            EXPECT_NEAR(box.getWidth(), Draw::measureMultilineText(h.text, 13.0f).x + 10.0f, 1.0f);
            const int inside = (int(box.x2) - int(box.x1) - 4) * (int(box.y2) - int(box.y1) - 4);
            const int fill = countIn(f, box, isBoxFill), text = countIn(f, box, isWhite);
            EXPECT_GT(fill, inside / 2) << "the box is not drawn at " << box.x1 << "," << box.y1;
            EXPECT_GT(text, 15) << "no text in the box";
            // Its right edge ends the fill: beyond it lies the panel again.
            const int mid = int((box.y1 + box.y2) / 2);
            EXPECT_TRUE(isBoxFill(f.at(int(box.x2) - 3, mid)));
            EXPECT_FALSE(isBoxFill(f.at(int(box.x2) + 2, mid)));
            // Before the hover nothing of it was there.
            EXPECT_LT(countIn(*before, box, isBoxFill), inside / 10);
            EXPECT_EQ(countIn(*before, box, isWhite), 0);
        };
        return true;
    });
}

} // namespace

// Run by PreviewTooltipsInAWindow.ShowTheNamesAndTheSpeedHint in a process of its own.
TEST(PreviewTooltipWindow, DISABLED_Run) {
    char arg0[] = "test_preview";
    char* argv[] = {arg0, nullptr};
    const int result = platform::App::launch(
        1, argv,
        [](platform::AppSettings& s) {
            s.size = {windowWidth, windowHeight};
            s.title = windowTitle;
            s.vsync = false;
            s.resizable = false;
        },
        [] {
            auto a = std::make_unique<TooltipApp>();
            app = a.get();
            TooltipApp& t = *a;
            auto strip = [&t](size_t i) {
                const Rectf s = t.panel->getVerticalMonitor()->getStrips().at(i);
                return glm::vec2((s.x1 + s.x2) / 2, (s.y1 + s.y2) / 2);
            };
            addHover(t, {"vertical strip 1", 2, [strip] { return strip(1); }, "A much longer group name"});
            // Just above the strip still counts (16 points), as the click does.
            addHover(t, {"above vertical strip 0", 2,
                         [&t] {
                             const Rectf s = t.panel->getVerticalMonitor()->getStrips().at(0);
                             return glm::vec2((s.x1 + s.x2) / 2, s.y1 - 12);
                         },
                         "Left blade"});
            addHover(t, {"between the strips", 2,
                         [&t] {
                             const auto& s = t.panel->getVerticalMonitor()->getStrips();
                             return glm::vec2((s.at(0).x2 + s.at(1).x1) / 2, (s.at(0).y1 + s.at(0).y2) / 2);
                         },
                         ""});
            addHover(t, {"square cell 0", 0,
                         [&t] {
                             const Rectf c = t.panel->getSquareMonitor()->getCells().at(0);
                             return glm::vec2((c.x1 + c.x2) / 2, (c.y1 + c.y2) / 2);
                         },
                         "Left blade"});
            addHover(t, {"speed field", 0,
                         [&t] {
                             const Rectf r = t.panel->getSpeedField(1)->getRect();
                             return glm::vec2((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
                         },
                         "Visualization rotations per minute"});
            return std::unique_ptr<platform::App>(std::move(a));
        });
    EXPECT_EQ(result, 0);
    app = nullptr;
}

TEST(PreviewTooltipsInAWindow, ShowTheNamesAndTheSpeedHint) {
    char self[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string out;
    const int status = lwtest::runCommand(std::string("'") + self +
                                              "' --gtest_also_run_disabled_tests --gtest_filter=PreviewTooltipWindow.DISABLED_Run",
                                          &out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}
