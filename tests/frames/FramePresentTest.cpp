// The application presents a frame only when something on screen changed. The real
// application object runs in this process under Xvfb: every frame it presents is read back, and
// each trigger below (real X input through xdotool, playback, a turning prop, a fading status
// message, easing splitters, progress from another thread, a music file that finished loading)
// must bring new frames that show the change, while a still screen brings none. A frame drawn
// only in the parts that changed must equal the whole frame drawn anew at the same moment, and
// the screen, where only those parts may be put, must show the last frame presented.
#include <signal.h>
#include <sys/wait.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/Gui.h"
#include "app/StatusMessageOverlay.h"
#include "app/Lumaweave3App.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "effects/ZoSolidElement.h"
#include "model/TrackList.h"
#include "platform/Files.h"
#include "platform/Gl.h"
#include "platform/GlFbo.h"
#include "platform/GlScoped.h"
#include "preview/Waveform.h"
#include "support/TestSupport.h"

using namespace gm;
namespace fs = std::filesystem;

namespace framestest {
bool windowOnScreen(SDL_Window* window, std::vector<unsigned char>& rgba);
}

namespace {

// Frames after which a still screen counts as settled: far more than the frames a request
// keeps coming after it.
constexpr int quietFrames = 30;
// A safety net for a case that never reaches its end; the case fails on what it did not see.
constexpr int patience = 3000;

using Frame = std::vector<unsigned char>;

int differingPixels(const Frame& a, const Frame& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (size_t i = 0; i + 3 < a.size(); i += 4)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++n;
    return n;
}

class ProbeApp;

glm::vec2 centre(const Rectf& r) { return {(r.x1 + r.x2) * 0.5f, (r.y1 + r.y2) * 0.5f}; }

// One trigger: what sets it off, when it has done its work (checked once a frame after it
// fired), and how many frames it must present at least. `fire` and `done` run on the
// application's thread, at the start of a frame's update.
struct Trigger {
    std::string what;
    std::function<void(ProbeApp&)> fire;
    std::function<bool(ProbeApp&)> done;
    int minPresented = 1;
    // Whether the screen settles again after it (a turning prop keeps turning).
    bool settles = true;
    // Run once the case ended, to stop what it started.
    std::function<void(ProbeApp&)> undo;
    // Whether the last frame differs from the one before the trigger (a message that faded out
    // leaves the picture it found).
    bool changeStays = true;
};

Trigger trigger(std::string what, std::function<void(ProbeApp&)> fire, std::function<bool(ProbeApp&)> done,
                int minPresented = 1, bool settles = true, std::function<void(ProbeApp&)> undo = nullptr,
                bool changeStays = true) {
    return Trigger{std::move(what), std::move(fire), std::move(done), minPresented, settles, std::move(undo),
                   changeStays};
}

struct Outcome {
    std::string what;
    bool settledBefore = false, finished = false, changeStays = true;
    int presented = 0, changedPixels = 0;
    int distinctFrames = 0;
    // Frames drawn in parts, and the pixels of them that differ from the whole frame drawn anew.
    int partialFrames = 0, stalePixels = 0;
    // The pixels of the screen that differ from the last frame presented, at the case's end.
    int screenPixels = -1;
};

class ProbeApp : public Lumaweave3App {
public:
    std::vector<Trigger> triggers;
    // Owned by the test: the application is gone when the run returns.
    std::vector<Outcome>* outcomes = nullptr;
    uint64_t presented = 0;
    Frame last;

    void update() override {
        Lumaweave3App::update();
        if (getStage() != stageRunning) return;
        ++frame;
        step();
    }

    void framePresented() override {
        if (getStage() != stageRunning) return;
        ++presented;
        quiet = 0;
        const glm::ivec2 size = getWindow().getDrawableSize();
        Frame f = readFrame(size);
        if (!getDrawnRegion().whole) {
            // The same moment drawn whole into a picture of its own.
            if (!whole || whole->getSize() != size) whole = platform::Fbo::create(size.x, size.y);
            {
                platform::ScopedFramebuffer bound(whole);
                Lumaweave3App::draw();
            }
            platform::ScopedFramebuffer bound(whole, GL_READ_FRAMEBUFFER);
            ++partialFrames;
            stalePixels += differingPixels(f, readFrame(size));
        }
        if (!last.empty() && differingPixels(f, last) != 0) ++distinct;
        last = std::move(f);
    }
    int partialFrames = 0, stalePixels = 0;

    // Moves the X pointer to a point of the window, given in window points.
    void pointerTo(glm::vec2 p) const {
        const glm::ivec2 at = getWindow().getPos() + glm::ivec2(p);
        xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y));
    }
    // Runs xdotool beside the frame loop, which must go on while the input arrives.
    static void xdotool(const std::string& arguments) {
        std::thread([arguments] { lwtest::runCommand("xdotool " + arguments + " 2>&1"); }).detach();
    }

private:
    enum Phase { settling, watching, settlingAfter };

    static Frame readFrame(const glm::ivec2& size) {
        Frame f(size_t(size.x) * size_t(size.y) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, f.data());
        return f;
    }

    void step() {
        if (index >= triggers.size()) {
            quit();
            return;
        }
        Trigger& t = triggers[index];
        ++quiet;
        ++waited;
        switch (phase) {
        case settling:
            // The start posts a status message of its own ("Image library opened"); the overlay
            // shows messages one after another, so the triggers begin once it has had its frames.
            if (frame <= StatusMessageOverlay::cycleFrames + quietFrames) break;
            if (quiet >= quietFrames || waited > patience) {
                outcome = Outcome{t.what, quiet >= quietFrames};
                outcome.changeStays = t.changeStays;
                before = last;
                presentedBefore = presented;
                distinct = partialFrames = stalePixels = 0;
                waited = 0;
                phase = watching;
                t.fire(*this);
            }
            break;
        case watching:
            if ((t.done(*this) && int(presented - presentedBefore) >= t.minPresented) || waited > patience) {
                outcome.finished = waited <= patience;
                waited = 0;
                phase = settlingAfter;
            }
            break;
        case settlingAfter:
            if (!t.settles || quiet >= quietFrames || waited > patience) {
                outcome.presented = int(presented - presentedBefore);
                outcome.changedPixels = differingPixels(before, last);
                outcome.distinctFrames = distinct;
                outcome.partialFrames = partialFrames;
                outcome.stalePixels = stalePixels;
                if (Frame screen; framestest::windowOnScreen(getWindow().getNativeWindow(), screen))
                    outcome.screenPixels = differingPixels(screen, last);
                outcomes->push_back(outcome);
                if (t.undo) t.undo(*this);
                ++index;
                waited = 0;
                phase = settling;
            }
            break;
        }
    }

    size_t index = 0;
    Phase phase = settling;
    int frame = 0, quiet = 0, waited = 0, distinct = 0;
    uint64_t presentedBefore = 0;
    Frame before;
    Outcome outcome;
    platform::FboRef whole;
};

class FramePresentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An X server of its own: the test moves the pointer, which every window of a display
        // shares, and no other test program's window may cover or take it.
        if (const char* d = std::getenv("DISPLAY")) previousDisplay = d;
        const std::string display = lwtest::startPrivateXvfb("1920x1080x24", &xvfb);
        ASSERT_FALSE(display.empty()) << "no X server of its own";
        setenv("DISPLAY", display.c_str(), 1);
        home = platform::makeTempDir("lwframes");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        if (!home.empty()) fs::remove_all(home, ec);
        if (xvfb > 0) {
            kill(xvfb, SIGTERM);
            waitpid(xvfb, nullptr, 0);
        }
        if (previousDisplay.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", previousDisplay.c_str(), 1);
    }

    std::vector<Outcome> runApp(std::vector<Trigger> triggers) {
        std::vector<Outcome> outcomes;
        char arg0[] = "lumaweave-frames-test";
        char* argv[] = {arg0, nullptr};
        const int status = platform::App::launch(1, argv, &Lumaweave3App::prepareSettings, [&] {
            auto app = std::make_unique<ProbeApp>();
            app->triggers = std::move(triggers);
            app->outcomes = &outcomes;
            return app;
        });
        EXPECT_EQ(status, 0);
        return outcomes;
    }

    fs::path home;
    pid_t xvfb = -1;
    std::string previousDisplay;
};

// Each case: the screen settles, the trigger fires, new frames are presented and the last of
// them differs from the picture before; then the screen settles again.
TEST_F(FramePresentTest, EachTriggerPresentsTheChangeAndAStillScreenPresentsNothing) {
    const fs::path song = home / "tone.wav";
    ASSERT_EQ(lwtest::runCommand("sox -n -r 22050 -c 1 '" + song.string() + "' synth 1.5 sine 440 2>&1"), 0);

    auto framesAfter = [](int n) {
        return [n, seen = std::make_shared<int>(0)](ProbeApp&) { return ++*seen >= n; };
    };
    std::vector<Trigger> triggers;
    triggers.push_back(trigger("pointer moved over the timeline (X input)",
                        [](ProbeApp& a) { a.pointerTo(centre(a.getGui().getTimelineRect())); },
                        [](ProbeApp& a) { return a.presented > 0; }));
    triggers.push_back(trigger("a status message shown, then gone after its frames",
                               [](ProbeApp&) { postStatusMessage("Frames are presented on change", false); },
                               framesAfter(StatusMessageOverlay::cycleFrames + 10), 1, true, nullptr, false));
    triggers.push_back(trigger("progress set by another thread",
                        [](ProbeApp&) {
                            std::thread([] {
                                setStatusProgressText("Working");
                                std::lock_guard<std::mutex> lock(statusMessagesMutex);
                                statusProgressPercent = 40;
                            }).join();
                        },
                        framesAfter(5)));
    triggers.push_back(trigger("a music file finished loading on its thread",
                        [song](ProbeApp& a) { a.routePaths({song}); },
                        [](ProbeApp& a) { return a.getWaveform()->hasMusic() && !a.getWaveform()->isLoadingMusic(); }));
    triggers.push_back(trigger("playback",
                               [](ProbeApp&) {
                                   startMark = 0;
                                   endMark = 60000;
                                   postEvent(EventCode::play);
                               },
                               framesAfter(40), 30, false, [](ProbeApp&) { postEvent(EventCode::pause); }));
    triggers.push_back(trigger("an element put into the show from outside the interface",
                        [](ProbeApp& a) {
                            TrackGroupRef group = a.getTrackList()->addGroup(DeviceConfig(136), "frames");
                            auto element = std::make_shared<ZoSolidElement>(Color(0.0f, 0.8f, 0.2f));
                            element->setTimes(0, 2000);
                            group->getFirstTrack()->addElement(element, false);
                            a.getTrackList()->activateGroup(group, true);
                        },
                        framesAfter(5)));
    triggers.push_back(trigger("the preview's prop turning for the selected element",
                        [](ProbeApp& a) {
                            TrackList& list = *a.getTrackList();
                            list.selectElement(list.getGroup(0)->getFirstTrack()->getElements().front());
                            postEvent(EventCode::previewSelection);
                        },
                        framesAfter(60), 40, false,
                        [](ProbeApp&) { postEvent(EventCode::clearSelection); }));
    // Released after a drag to the left, the options panel eases nearly shut by itself. The
    // gesture goes in through the application's handlers, as the frame loop hands it on.
    triggers.push_back(trigger("the options splitter easing after a drag",
                               [](ProbeApp& a) {
                                   using platform::MouseEvent;
                                   // A point of the splitter that no window takes the pointer at.
                                   const Rectf r = a.getGui().getOptionsSplitterRect();
                                   glm::ivec2 p(centre(r));
                                   for (int x = int(r.x1); x <= int(r.x2); ++x) {
                                       p.x = x;
                                       a.mouseMove(MouseEvent(p, MouseEvent::None, 0, 0));
                                       if (a.getGui().isOptionsSplitterHovered()) break;
                                   }
                                   const glm::ivec2 to = p - glm::ivec2(100, 0);
                                   a.mouseDown(MouseEvent(p, MouseEvent::Left, MouseEvent::Left, 0));
                                   a.mouseDrag(MouseEvent(to, MouseEvent::None, MouseEvent::Left, 0));
                                   a.mouseUp(MouseEvent(to, MouseEvent::Left, 0, 0));
                               },
                               [](ProbeApp& a) {
                                   const Gui& gui = a.getGui();
                                   return !gui.isAnimating() && gui.getOptionsWidth() == 10.0f;
                               },
                               5));

    const std::vector<Outcome> outcomes = runApp(std::move(triggers));
    ASSERT_EQ(outcomes.size(), 8u);
    for (const Outcome& o : outcomes) {
        SCOPED_TRACE(o.what);
        std::printf("%-60s presented %4d, %4d distinct, %4d in parts, %7d pixels changed\n", o.what.c_str(),
                    o.presented, o.distinctFrames, o.partialFrames, o.changedPixels);
        EXPECT_EQ(o.stalePixels, 0) << "frames drawn in parts missed a change";
        EXPECT_EQ(o.screenPixels, 0) << "the screen does not show the last frame presented (-1: not read)";
        EXPECT_TRUE(o.settledBefore) << "the still screen before it kept presenting frames";
        EXPECT_TRUE(o.finished) << "it did not finish; " << o.presented << " frames presented";
        if (o.changeStays)
            EXPECT_GT(o.changedPixels, 0) << "the last frame presented does not show the change";
        else
            EXPECT_EQ(o.changedPixels, 0) << "the last frame presented still shows what went away";
    }
    // Animations bring frames of their own, beyond the few an input or a request brings.
    EXPECT_GE(outcomes[1].distinctFrames, 2) << "the status message was not shown and taken away";
    EXPECT_GE(outcomes[4].distinctFrames, 20) << "the play cursor did not move frame by frame";
    EXPECT_GE(outcomes[6].distinctFrames, 20) << "the prop did not turn frame by frame";
    EXPECT_GE(outcomes[7].distinctFrames, 6) << "the splitter did not ease frame by frame";
    // Playing and a turning prop change a small part of the window: most frames draw only that.
    EXPECT_GE(outcomes[4].partialFrames, 20) << "playing drew the whole window frame after frame";
    EXPECT_GE(outcomes[6].partialFrames, 20) << "the turning prop drew the whole window frame after frame";
}

} // namespace
