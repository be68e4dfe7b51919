/*
 * Launches small App subclasses through App::launch and checks what the runner delivers to them:
 * lifecycle order, keys, mouse events with their times and modifiers, file drops and frame pacing.
 * Synthetic SDL events are queued from inside the running app, because the queue is read by the
 * loop that is under test. The apps die with the launch, so they write into vectors or a Recording
 * owned by the caller, and the expectations run after launch has returned. The later tests cover
 * the software renderer's thread limit, the window setters, the displays and the clipboard.
 */
#include "platform/App.h"
#include "platform/Clipboard.h"
#include "platform/Display.h"
#include "platform/Gl.h"
#include "platform/MatrixStack.h"
#include "platform/SdlVideo.h"
#include "support/GlTestContext.h"

#include "ServerButtonEvent.h"

#include <SDL.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
// value on error, so the comparison is with 1. A failed ASSERT leaves this helper but not its
// caller, which goes on with the next event.
void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

// Queued as if it had happened ms milliseconds ago (SDL_PushEvent would stamp it now).
void pushAged(SDL_Event e, Uint32 ms) {
    // Unsigned milliseconds: an age greater than the current tick count would wrap to a huge
    // stamp, so callers must keep ms below the time SDL has been running.
    e.common.timestamp = SDL_GetTicks() - ms;
    // SDL_ADDEVENT copies the event into the queue with its timestamp untouched and returns how
    // many were added. The type range plays no part when adding.
    ASSERT_EQ(SDL_PeepEvents(&e, 1, SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 1) << SDL_GetError();
}

// The scancode is looked up from the keycode, so both agree under the current layout. The
// modifiers are those the event itself claims; no real key is held down.
SDL_Event keyEvent(Uint32 type, SDL_Keycode sym, Uint16 mod) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = mod;
    return e;
}

// Text is UTF-8, and SDL_strlcpy cuts it to the event's fixed array while keeping the terminator.
SDL_Event textEvent(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    return e;
}

// The state is derived from the type, so a press and its state cannot disagree.
SDL_Event buttonEvent(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// Here state is the mask of buttons held during the motion: the tests expect a drag with
// SDL_BUTTON_LMASK and a plain move with 0.
SDL_Event motionEvent(int x, int y, Uint32 state) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = state;
    return e;
}

// SDL's convention is that whoever takes a drop event frees its file with SDL_free, so the name
// must be a heap copy made by SDL_strdup and not a literal. Begin and complete events carry no
// name.
SDL_Event dropEvent(Uint32 type, const char* file) {
    SDL_Event e{};
    e.type = type;
    e.drop.file = file ? SDL_strdup(file) : nullptr;
    return e;
}

// What the runner delivered, kept beyond the application object.
struct Recording {
    // Names of the callbacks in the order they came, across all kinds, so that a test can check
    // the order of setup, input, cleanup and destruction.
    std::vector<std::string> log;
    std::vector<KeyEvent> keys;
    std::vector<MouseEvent> mice;
    std::vector<FileDropEvent> drops;
    std::vector<std::string> args;
    int updates = 0, draws = 0;
    bool windowInConstructor = false, appInConstructor = false, borderless = false;
    glm::ivec2 size{0, 0};
    // Overwritten by each update, so the test sees the matrices of the last frame rather than
    // those of the first.
    glm::mat4 mvpAtUpdate{0.0f};
    glm::ivec4 viewportAtDraw{0};
    // Negative until an update has run, so the check for a first time of at least 0 also fails
    // when no frame came.
    double secondsAtFirstUpdate = -1, secondsAtLastUpdate = -1;
};

// Pushes synthetic events from setup and asks to quit after three frames.
class RecordingApp : public App {
public:
    // Asks for the window and for App::get() while still under construction: both must already
    // work here, before setup. The width of 160 comes from the settings in runRecordingApp, which
    // shows that they were applied by then.
    explicit RecordingApp(Recording& r) : mR(r) {
        mR.windowInConstructor = getWindow().getWidth() == 160;
        mR.appInConstructor = App::get() == this;
    }
    // Written through the reference, so the Recording must outlive the application object.
    ~RecordingApp() override { mR.log.push_back("destroyed"); }

    void setup() override {
        mR.log.push_back("setup");
        mR.args = getArgs();
        mR.borderless = getWindow().isBorderless();
        mR.size = getWindow().getSize();
        // No text event follows this press, as with a real Ctrl shortcut, so the character has to
        // come from the key itself.
        push(keyEvent(SDL_KEYDOWN, SDLK_z, KMOD_LCTRL));
        // The order matters: the text comes right after the press it belongs to and is expected to
        // be merged into that key event, giving code '/' with character '?'.
        push(keyEvent(SDL_KEYDOWN, SDLK_SLASH, KMOD_LSHIFT));
        push(textEvent("?"));
        push(keyEvent(SDL_KEYDOWN, SDLK_UP, KMOD_LALT));
        push(keyEvent(SDL_KEYUP, SDLK_UP, KMOD_NONE));
        push(keyEvent(SDL_KEYDOWN, SDLK_a, KMOD_NONE));
        push(textEvent("\xC3\xA4"));
        // Times before the launch read as the launch: the clock must be past the oldest age.
        while (getElapsedSeconds() < 0.5) SDL_Delay(10);
        // Pressed 400 ms and released 100 ms before the frame that hands both on.
        pushAged(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20), 400);
        // Queued between press and release with the left button in its mask, so it must arrive as
        // a drag. The same event with mask 0 after the release must arrive as a move.
        push(motionEvent(12, 22, SDL_BUTTON_LMASK));
        pushAged(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 12, 22), 100);
        push(motionEvent(30, 40, 0));
        push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 6));
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = 1;
        wheel.wheel.preciseY = 1.0f;
        wheel.wheel.mouseX = 7;
        wheel.wheel.mouseY = 8;
        push(wheel);
        // Begin and complete bracket the two names, which are expected to arrive together in one
        // FileDropEvent.
        push(dropEvent(SDL_DROPBEGIN, nullptr));
        push(dropEvent(SDL_DROPFILE, "/tmp/a b.gmp"));
        push(dropEvent(SDL_DROPFILE, "/tmp/c.png"));
        push(dropEvent(SDL_DROPCOMPLETE, nullptr));
    }
    void update() override {
        if (mR.updates == 0) mR.secondsAtFirstUpdate = getElapsedSeconds();
        mR.secondsAtLastUpdate = getElapsedSeconds();
        ++mR.updates;
        mR.mvpAtUpdate = MatrixStack::get().getModelViewProjection();
        // The quit is queued during the third update, and that frame is still drawn, so both
        // counters end at 3.
        if (mR.updates == 3) {
            SDL_Event quitEvent{};
            quitEvent.type = SDL_QUIT;
            push(quitEvent);
        }
    }
    void draw() override {
        ++mR.draws;
        // Writes four ints, which fill the ivec4 from its first component on. Read before anything
        // here touches the viewport, so it shows what the runner had set for the frame.
        glGetIntegerv(GL_VIEWPORT, &mR.viewportAtDraw[0]);
        glClearColorDepth({0.1f, 0.1f, 0.1f, 1.0f});
    }
    void mouseDown(MouseEvent e) override { record(e, "down"); }
    void mouseUp(MouseEvent e) override { record(e, "up"); }
    void mouseDrag(MouseEvent e) override { record(e, "drag"); }
    void mouseMove(MouseEvent e) override { record(e, "move"); }
    void mouseWheel(MouseEvent e) override { record(e, "wheel"); }
    void keyDown(KeyEvent e) override { mR.keys.push_back(e); mR.log.push_back("keyDown"); }
    void keyUp(KeyEvent e) override { mR.keys.push_back(e); mR.log.push_back("keyUp"); }
    void fileDrop(FileDropEvent e) override { mR.drops.push_back(e); mR.log.push_back("drop"); }
    void cleanup() override { mR.log.push_back("cleanup"); }

private:
    // Both lists grow together, so the n-th mouse name in the log belongs to mice[n]. The tests
    // rely on this when they index mice after checking the names.
    void record(const MouseEvent& e, const char* what) {
        mR.mice.push_back(e);
        mR.log.push_back(what);
    }
    Recording& mR;
};

// Runs the whole application once and hands back what it recorded. The factory captures r by
// reference, which holds because launch returns after the loop has ended and the application is
// destroyed.
Recording runRecordingApp() {
    Recording r;
    char arg0[] = "lumaweave", arg1[] = "show.gmp";
    char* argv[] = {arg0, arg1};
    int status = App::launch(
        2, argv,
        [](AppSettings& s) {
            s.size = {160, 120};
            s.hidden = true;
            s.vsync = false;
            s.frameRate = 0;
            s.borderless = true;
            s.title = "Lumaweave app test";
        },
        [&r] { return std::make_unique<RecordingApp>(r); });
    EXPECT_EQ(status, 0);
    return r;
}

} // namespace

TEST(App, RunsFramesUntilAQuitRequestThenCleansUp) {
    Recording r = runRecordingApp();
    ASSERT_FALSE(r.log.empty());
    EXPECT_EQ(r.log.front(), "setup");
    // Guards the index size() - 2 below and leaves room for setup, cleanup and destroyed as
    // separate entries.
    ASSERT_GE(r.log.size(), 3u);
    EXPECT_EQ(r.log[r.log.size() - 2], "cleanup");
    EXPECT_EQ(r.log.back(), "destroyed");
    // The quit pushed in the third update ends the loop before a fourth.
    EXPECT_EQ(r.updates, 3);
    EXPECT_EQ(r.draws, 3);
    EXPECT_TRUE(r.windowInConstructor);
    EXPECT_TRUE(r.appInConstructor);
    EXPECT_EQ(App::get(), nullptr);
    EXPECT_EQ(r.args, (std::vector<std::string>{"lumaweave", "show.gmp"}));
    EXPECT_TRUE(r.borderless);
    EXPECT_EQ(r.size, glm::ivec2(160, 120));
    EXPECT_GE(r.secondsAtLastUpdate, r.secondsAtFirstUpdate);
    EXPECT_GE(r.secondsAtFirstUpdate, 0.0);
    // Each frame starts with the window viewport and window matrices.
    EXPECT_EQ(r.viewportAtDraw, glm::ivec4(0, 0, 160, 120));
    // Window points have their origin at the top left with y pointing down: (0, 0) must land on
    // clip (-1, 1) and (160, 120) on (1, -1).
    glm::vec4 origin = r.mvpAtUpdate * glm::vec4(0, 0, 0, 1);
    glm::vec4 corner = r.mvpAtUpdate * glm::vec4(160, 120, 0, 1);
    EXPECT_NEAR(origin.x, -1.0f, 1e-6);
    EXPECT_NEAR(origin.y, 1.0f, 1e-6);
    EXPECT_NEAR(corner.x, 1.0f, 1e-6);
    EXPECT_NEAR(corner.y, -1.0f, 1e-6);
}

TEST(App, DeliversKeysWithTranslatedCodesAndTypedCharacters) {
    Recording r = runRecordingApp();
    struct Expected {
        const char* what;
        int code;
        // A code point, not bytes: the typed C3 A4 decodes to (0x03 << 6) | 0x24 = 0xE4. It is 0
        // for keys that type nothing, such as the arrows.
        uint32_t character;
        unsigned modifiers;
    } expected[] = {
        {"Ctrl+Z: no text from the system, the key's own character", 'z', 'z', Mod::Cmd},
        {"Shift+/: the text typed with the key wins", '/', '?', Mod::Shift},
        {"Alt+Up", Key::Up, 0, Mod::Alt},
        {"Up released", Key::Up, 0, 0},
        {"a typing a non-ASCII letter", 'a', 0xE4, 0},
    };
    // Fatal on purpose, since the loop below indexes r.keys by the size of the table.
    ASSERT_EQ(r.keys.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(r.keys[i].getCode(), expected[i].code) << expected[i].what;
        EXPECT_EQ(r.keys[i].getChar(), expected[i].character) << expected[i].what;
        EXPECT_EQ(r.keys[i].getModifiers(), expected[i].modifiers) << expected[i].what;
        EXPECT_FALSE(r.keys[i].isHandled());
    }
    // Text consumed with its key press is not delivered again as a key of its own.
    std::vector<std::string> keyLog;
    // rfind with position 0 can match at the start alone, so this is a prefix test that takes
    // keyDown and keyUp.
    for (const std::string& s : r.log)
        if (s.rfind("key", 0) == 0) keyLog.push_back(s);
    EXPECT_EQ(keyLog, (std::vector<std::string>{"keyDown", "keyDown", "keyDown", "keyUp", "keyDown"}));
}

TEST(App, DeliversMouseEventsAndDropsInWindowPoints) {
    Recording r = runRecordingApp();
    std::vector<std::string> mouseLog;
    for (const std::string& s : r.log)
        if (s == "down" || s == "up" || s == "drag" || s == "move" || s == "wheel") mouseLog.push_back(s);
    // Fixes the order first, which gives the indices below their meaning: 0 left press, 1 drag, 2
    // left release, 3 move, 4 right press, 5 wheel.
    ASSERT_EQ(mouseLog, (std::vector<std::string>{"down", "drag", "up", "move", "down", "wheel"}));
    ASSERT_EQ(r.mice.size(), 6u);
    EXPECT_EQ(r.mice[0].getPos(), glm::ivec2(10, 20));
    EXPECT_TRUE(r.mice[0].isLeft());
    EXPECT_TRUE(r.mice[0].isLeftDown());
    EXPECT_EQ(r.mice[1].getPos(), glm::ivec2(12, 22));
    EXPECT_TRUE(r.mice[1].isLeftDown());
    EXPECT_EQ(r.mice[1].getInitiator(), unsigned(MouseEvent::None));
    // isLeft tells which button the event is about, isLeftDown whether that button is held after
    // it. For a release the first is true and the second false.
    EXPECT_TRUE(r.mice[2].isLeft());
    EXPECT_FALSE(r.mice[2].isLeftDown());
    EXPECT_EQ(r.mice[3].getPos(), glm::ivec2(30, 40));
    EXPECT_TRUE(r.mice[4].isRight());
    EXPECT_FALSE(r.mice[4].isLeft());
    EXPECT_EQ(r.mice[5].getPos(), glm::ivec2(7, 8));
    EXPECT_FLOAT_EQ(r.mice[5].getWheelIncrement(), 1.0f);
    for (const MouseEvent& e : r.mice) EXPECT_FALSE(e.isHandled());
    // Presses and releases keep the user's timing; moves and wheel turns carry none.
    EXPECT_NEAR(r.mice[2].getTime() - r.mice[0].getTime(), 0.3, 0.002);
    // The release was stamped 100 ms before it was queued in setup, so its time must lie before
    // the first update even though it is delivered later.
    EXPECT_LE(r.mice[2].getTime(), r.secondsAtFirstUpdate);
    EXPECT_GE(r.mice[4].getTime(), r.mice[2].getTime());
    EXPECT_EQ(r.mice[1].getTime(), -1.0);
    EXPECT_EQ(r.mice[5].getTime(), -1.0);

    // Two dropped files make one event, with the names in drop order and the space in the first
    // one intact.
    ASSERT_EQ(r.drops.size(), 1u);
    EXPECT_EQ(r.drops[0].getFiles(),
              (std::vector<std::filesystem::path>{"/tmp/a b.gmp", "/tmp/c.png"}));
}

// Records presses and releases only; runs the events its setup and first update give it.
class PressApp : public App {
public:
    // The presses are written through a reference and stay with the caller after the application
    // is gone.
    PressApp(std::vector<MouseEvent>& presses, size_t expected, std::function<void(App&)> first)
        : mPresses(presses), mExpected(expected), mFirst(std::move(first)) {}
    void update() override {
        // The first update just queues or causes the events and returns, because they can be
        // delivered no earlier than the next pass of the loop.
        if (mUpdates++ == 0) {
            mFirst(*this);
            return;
        }
        // Frames go on until the presses arrive, at most a minute.
        if (mPresses.size() >= mExpected || getElapsedSeconds() - mStarted > 60.0) {
            SDL_Event quitEvent{};
            quitEvent.type = SDL_QUIT;
            push(quitEvent);
        }
    }
    void setup() override { mStarted = getElapsedSeconds(); }
    void mouseDown(MouseEvent e) override { mPresses.push_back(e); }
    void mouseUp(MouseEvent e) override { mPresses.push_back(e); }

private:
    std::vector<MouseEvent>& mPresses;
    // Counts presses and releases together, as both go into mPresses: one full click counts as
    // two.
    size_t mExpected;
    std::function<void(App&)> mFirst;
    int mUpdates = 0;
    double mStarted = 0.0;
};

// Returns whatever arrived, possibly fewer than expected when the time limit ended the run, so
// callers assert the size before they index. A test that clicks with the real pointer passes
// hidden as false.
std::vector<MouseEvent> runPressApp(bool hidden, size_t expected, std::function<void(App&)> first) {
    std::vector<MouseEvent> presses;
    int status = App::launch(
        0, nullptr,
        [hidden](AppSettings& s) {
            s.size = {160, 120};
            s.hidden = hidden;
            s.vsync = false;
            s.frameRate = 0;
            s.borderless = true;
        },
        [&] { return std::make_unique<PressApp>(presses, expected, first); });
    EXPECT_EQ(status, 0);
    return presses;
}

TEST(App, PressesTakeTheServersTimeOfEachPressNotTheTimeTheyWereRead) {
    // The server's clock starts 256 ms below the 32-bit limit: 0xFFFFFF00 + 450 wraps to 194, yet
    // the unsigned difference is still 450. Each server event is queued just before the button
    // event it is meant for.
    std::vector<MouseEvent> presses = runPressApp(true, 5, [](App&) {
        // All read in one frame; the server took them 450 ms and 50 ms apart, its clock near
        // wrapping.
        push(serverButtonEvent(true, 0xFFFFFF00u));
        push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20));
        push(serverButtonEvent(false, 0xFFFFFF00u + 450));
        push(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 20));
        push(serverButtonEvent(true, 0xFFFFFF00u + 500));
        push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20));
        // A server time is its own event's: a release made without one keeps SDL's stamp.
        push(serverButtonEvent(false, 0xFFFFFF00u + 850));
        push(motionEvent(11, 21, SDL_BUTTON_LMASK));
        // Were the server time at offset 850 taken for this release, it would lie 0.85 s after the
        // first press. The bound of 2 ms further down tells the two apart.
        pushAged(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 11, 21), 0);
        // Far ahead of the press the server time was tied to at: tied anew, not in the future.
        push(serverButtonEvent(true, 0xFFFFFF00u + 60000));
        push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20));
    });
    ASSERT_EQ(presses.size(), 5u);
    EXPECT_NEAR(presses[1].getTime() - presses[0].getTime(), 0.450, 1e-9);
    EXPECT_NEAR(presses[2].getTime() - presses[1].getTime(), 0.050, 1e-9);
    // (pushed before the first was read; SDL's clock counts whole milliseconds)
    EXPECT_LE(presses[3].getTime(), presses[0].getTime() + 0.002);
    // The server time alone would put this press a minute after the first, ahead of the clock.
    EXPECT_LE(presses[4].getTime(), App::getElapsedSeconds());
    EXPECT_GE(presses[4].getTime(), presses[0].getTime());
}

TEST(App, PointerEventsCarryTheModifiersOfTheirMomentNotOfTheLastKeyRead) {
    // Shift pressed, a click, Shift released: all read in one frame.
    std::vector<MouseEvent> presses = runPressApp(true, 4, [](App&) {
        // The presses come back as 0 and 1 for the click before Shift and 2 and 3 for the click
        // under it. The Shift release is read last, so modifiers taken from the state after
        // reading would miss it on the second click.
        push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20));
        push(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 20));
        push(keyEvent(SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT));
        push(buttonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20));
        push(buttonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 20));
        push(keyEvent(SDL_KEYUP, SDLK_LSHIFT, KMOD_NONE));
    });
    ASSERT_EQ(presses.size(), 4u);
    EXPECT_FALSE(presses[0].isShiftDown());
    EXPECT_TRUE(presses[2].isShiftDown());
    EXPECT_TRUE(presses[3].isShiftDown());
}

TEST(App, ClicksMadeWhileAFrameIsBusyKeepTheirSpacingAndModifiers) {
    // The clicks arrive while the first update holds the loop, so one pump reads them together.
    std::vector<MouseEvent> presses = runPressApp(false, 4, [](App& app) {
        // getPos is the window's place on the screen. 40 points in from its corner lies well
        // inside the 160 by 120 window, so the real pointer hits it.
        const glm::ivec2 at = app.getWindow().getPos() + glm::ivec2(40, 40);
        const std::string command = "xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                                    " click 1 sleep 0.4 keydown shift click 1 keyup shift";
        // std::system blocks until xdotool has finished, and this is what keeps the frame busy
        // while the clicks come in. A failure ends just this lambda; the application then runs on
        // to its time limit.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    });
    ASSERT_EQ(presses.size(), 4u);
    EXPECT_TRUE(presses[0].isLeftDown());
    // The script sleeps 0.4 s between the clicks; 10 ms of slack cover rounding. Times taken at
    // reading would lie almost together and fail.
    EXPECT_GE(presses[2].getTime() - presses[0].getTime(), 0.39);
    // Shift was up again when the frame read the click, but down when it was made.
    EXPECT_FALSE(presses[0].isShiftDown());
    EXPECT_TRUE(presses[2].isShiftDown());
}

TEST(App, SettingsFunctionCanEndBeforeTheWindow) {
    bool made = false;
    // Quitting from the settings function is a normal end: status 0, and the factory is never
    // called.
    int status = App::launch(
        0, nullptr, [](AppSettings& s) { s.quit = true; },
        [&made] {
            made = true;
            return std::make_unique<App>();
        });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(made);
}

namespace {

// At one frame in five hundred seconds, only wakeBy brings the next frame soon.
class WakingApp : public App {
public:
    explicit WakingApp(std::vector<double>& updates) : mUpdates(updates) {}
    void update() override {
        const double now = getElapsedSeconds();
        mUpdates.push_back(now);
        switch (mUpdates.size()) {
        case 1:
            // Asked for out of order, with the earliest in the middle, so neither "first call
            // wins" nor "last call wins" would give the right wait.
            wakeBy(now + 400.0);
            wakeBy(now + 0.05);
            wakeBy(now + 300.0);
            break;
        // A time already past means that the next frame comes at once.
        case 2: wakeBy(0.0); break;
        default: {
            SDL_Event quitEvent{};
            quitEvent.type = SDL_QUIT;
            push(quitEvent);
            // Without this the loop could sit out the rest of its 500 s frame before it gets to
            // the quit event.
            wakeBy(now);
        }
        }
    }

private:
    std::vector<double>& mUpdates;
};

} // namespace

TEST(App, SoftwareRendererThreadsAreCappedUnlessTheUserChoseACount) {
    const char* before = std::getenv("LP_NUM_THREADS");
    // Copied because setenv may invalidate the pointer from getenv. After this, before serves just
    // to tell whether the variable was set.
    const std::string kept = before ? before : "";
    // hardware_concurrency may return 0 when it is unknown, hence the lower bound: 0 or 1 gives
    // "1", 8 gives "2".
    const std::string capped = std::to_string(std::min(2u, std::max(1u, std::thread::hardware_concurrency())));
    struct Case {
        const char* set; // nullptr: not set
        std::string expected;
    };
    // "0" is in the list because it too is a choice of the user and must not be treated like an
    // unset variable.
    for (const Case& c : {Case{nullptr, capped}, Case{"6", "6"}, Case{"0", "0"}}) {
        SCOPED_TRACE(c.set ? c.set : "unset");
        if (c.set)
            setenv("LP_NUM_THREADS", c.set, 1);
        else
            unsetenv("LP_NUM_THREADS");
        limitSoftwareRendererThreads();
        const char* now = std::getenv("LP_NUM_THREADS");
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(now, c.expected);
    }
    // The environment belongs to the whole process, so later tests must find it as it was,
    // including the case of not being set.
    if (before)
        setenv("LP_NUM_THREADS", kept.c_str(), 1);
    else
        unsetenv("LP_NUM_THREADS");
}

TEST(App, AFrameCanEndTheFrameRatesWaitByAGivenTimeOrAtOnce) {
    std::vector<double> updates;
    int status = App::launch(
        0, nullptr,
        [](AppSettings& s) {
            s.size = {80, 60};
            s.hidden = true;
            s.vsync = false;
            s.frameRate = 0.002f;
        },
        [&updates] { return std::make_unique<WakingApp>(updates); });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(updates.size(), 3u);
    // The earliest time asked for holds, and the wait lasts until it.
    EXPECT_GE(updates[1] - updates[0], 0.05);
    // Less than the 300 s and 400 s that were also asked for and than the 500 s of a full frame,
    // so a wait that follows any of these fails, while a slow machine still passes.
    EXPECT_LT(updates[2] - updates[0], 250.0);
}

TEST(Window, SizePositionTitleAndBorderFollowTheSetters) {
    lwtest::GlTestContext context(120, 80);
    Window& w = context.window();
    EXPECT_EQ(w.getSize(), glm::ivec2(120, 80));
    // At a content scale of 1, points and pixels coincide, so the drawable size equals the window
    // size.
    EXPECT_EQ(w.getDrawableSize(), glm::ivec2(120, 80));
    EXPECT_FLOAT_EQ(w.getContentScale(), 1.0f);
    w.setTitle("Linux Lumaweave *");
    EXPECT_EQ(w.getTitle(), "Linux Lumaweave *");
    w.setSize({200, 150});
    EXPECT_EQ(w.getSize(), glm::ivec2(200, 150));
    EXPECT_FALSE(w.isBorderless());
    // Switched on and off again, so that a setter working in one direction alone is noticed.
    w.setBorderless(true);
    EXPECT_TRUE(w.isBorderless());
    w.setBorderless(false);
    EXPECT_FALSE(w.isBorderless());
    EXPECT_TRUE(w.isHidden());
    EXPECT_GE(w.getDisplay().index, 0);
}

TEST(Window, DisplaysHaveBoundsAndScale) {
    std::vector<Display> displays = Display::getDisplays();
    ASSERT_FALSE(displays.empty());
    for (const Display& d : displays) {
        EXPECT_GT(d.getWidth(), 0);
        EXPECT_GT(d.getHeight(), 0);
        EXPECT_FLOAT_EQ(d.contentScale, 1.0f);
    }
    EXPECT_EQ(displays[0].index, 0);
}

TEST(Clipboard, TextRoundTrips) {
    // SDL's clipboard belongs to its video subsystem, so the context stays alive through the test.
    lwtest::GlTestContext context;
    ASSERT_TRUE(Clipboard::setString("Kpoi \xC3\xA4 line"));
    EXPECT_TRUE(Clipboard::hasString());
    EXPECT_EQ(Clipboard::getString(), "Kpoi \xC3\xA4 line");
}
