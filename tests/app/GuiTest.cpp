// The main window's root through the calls the application makes: window sizes, platform mouse
// events in the order the application delivers them, frames updated and drawn into a frame
// buffer of the window's size and read back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/AboutDialog.h"
#include "app/Gui.h"
#include "app/HelpDialog.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/DrawStack.h"
#include "core/Globals.h"
#include "core/Palette.h"
#include "core/ShaderCache.h"
#include "model/History.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "platform/GlFbo.h"
#include "platform/GlScoped.h"
#include "preview/Waveform.h"
#include "project/Settings.h"
#include "support/GlDrawEnvironment.h"
#include "support/PixelChecks.h"
#include "support/TestSupport.h"
#include "ui/PictureCache.h"
#include "ui/Window.h"
#include "widgets/Menu.h"
#include "../dialogs/TestAppWindow.h"

using namespace gm;
using platform::MouseEvent;

namespace {

[[maybe_unused]] const bool environmentAdded = lwtest::addGlDrawEnvironment([] {
    Cursor::releaseCursors();
    PictureCache::release();
    ShaderCache::release();
});

} // namespace

namespace gm {
void PrintTo(const Rectf& r, std::ostream* out) { *out << "(" << r.x1 << ", " << r.y1 << ", " << r.x2 << ", " << r.y2 << ")"; }
} // namespace gm

namespace {

lwtest::Rgba rgba(const Color& c) {
    auto byte = [](float v) { return int(v * 255.0f + 0.5f); };
    return {byte(c.r), byte(c.g), byte(c.b), 255};
}

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        lwtest::useInstalledGlDrawBackend();
        Cursor::setKind(cursorSystem);
    }
    void TearDown() override {
        gui.reset();
        lwtest::unwindDrawStack();
    }

    void build(int width, int height) {
        gui.reset();
        window.reset(); // unregisters itself
        window = std::make_unique<lwtest::TestAppWindow>(width, height);
        gui = std::make_unique<Gui>();
        gui->setup(std::make_shared<Waveform>(), trackList, nullptr, std::make_shared<History>(),
                   std::make_shared<Settings>(), std::make_shared<PreviewSettings>(), nullptr, nullptr);
    }
    void resizeTo(int width, int height) {
        window->size = {width, height};
        gui->resize();
    }

    static MouseEvent at(float x, float y, bool leftHeld = false, unsigned initiator = MouseEvent::None) {
        return MouseEvent({int(x), int(y)}, initiator, leftHeld ? MouseEvent::Left : 0u, 0);
    }
    void move(float x, float y) {
        MouseEvent e = at(x, y);
        gui->mouseMove(e);
    }
    void press(float x, float y) {
        MouseEvent e = at(x, y, true, MouseEvent::Left);
        gui->mouseDown(e);
    }
    void drag(float x, float y) {
        MouseEvent e = at(x, y, true);
        gui->mouseDrag(e);
    }
    void release(float x, float y) {
        MouseEvent e = at(x, y, false, MouseEvent::Left);
        gui->mouseUp(e);
    }
    void doubleClick(float x, float y) {
        MouseEvent e = at(x, y, true, MouseEvent::Left);
        gui->mouseDoubleClick(e);
    }
    // Frames until the panel sizes rest; the number of frames it took.
    int settle(int limit = 100) {
        int frames = 0;
        while (gui->isAnimating() && frames < limit) {
            gui->update();
            ++frames;
        }
        return frames;
    }
    platform::Surface8u frame() {
        const glm::ivec2 size = window->size;
        if (!fbo || fbo->getSize() != size) fbo = platform::Fbo::create(size.x, size.y);
        {
            platform::ScopedFramebuffer bound(fbo);
            platform::ScopedViewport viewport(0, 0, size.x, size.y);
            DrawStack::push(glm::vec2(size), {0, 0});
            Draw::clear(Color(0, 0, 0));
            gui->draw();
            DrawStack::pop();
        }
        return fbo->readPixels8u();
    }

    std::shared_ptr<TrackList> trackList = std::make_shared<TrackList>();
    std::unique_ptr<lwtest::TestAppWindow> window;
    std::unique_ptr<Gui> gui;
    platform::FboRef fbo;
};

struct LayoutCase {
    int width, height;
    Rectf library, preview, libraryTools, timelineTools, options, timeline, statusBar;
};

} // namespace

TEST_F(GuiTest, WindowsAreLaidOutForEachWindowSize) {
    // W x H after the 800 x 600 floor; the lower part 356 high, library 400, options 250.
    const LayoutCase cases[] = {
        {1280, 800, {0, 29, 400, 444}, {400, 29, 1280, 444}, {0, 445, 244, 472}, {244, 445, 1280, 472},
         {0, 472, 250, 776}, {250, 472, 1280, 776}, {0, 776, 1280, 800}},
        {1024, 700, {0, 29, 400, 344}, {400, 29, 1024, 344}, {0, 345, 244, 372}, {244, 345, 1024, 372},
         {0, 372, 250, 676}, {250, 372, 1024, 676}, {0, 676, 1024, 700}},
        {800, 600, {0, 29, 400, 244}, {400, 29, 800, 244}, {0, 245, 244, 272}, {244, 245, 800, 272},
         {0, 272, 250, 576}, {250, 272, 800, 576}, {0, 576, 800, 600}},
        // Below the floor the layout is that of 800 x 600, cut off by the window's edges.
        {700, 500, {0, 29, 400, 244}, {400, 29, 800, 244}, {0, 245, 244, 272}, {244, 245, 800, 272},
         {0, 272, 250, 576}, {250, 272, 800, 576}, {0, 576, 800, 600}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        build(c.width, c.height);
        const float W = std::max(800.0f, float(c.width));
        EXPECT_EQ(gui->getMenuBarRect(), Rectf(0, 0, W, 28));
        EXPECT_EQ(gui->getLibraryRect(), c.library);
        EXPECT_EQ(gui->getPreviewRect(), c.preview);
        EXPECT_EQ(gui->getLibraryToolsRect(), c.libraryTools);
        EXPECT_EQ(gui->getTimelineToolsRect(), c.timelineTools);
        EXPECT_EQ(gui->getOptionsRect(), c.options);
        EXPECT_EQ(gui->getTimelineRect(), c.timeline);
        EXPECT_EQ(gui->getStatusBarRect(), c.statusBar);
        EXPECT_EQ(gui->getLibrarySplitterRect(), Rectf(398, 29, 402, c.library.y2));
        EXPECT_EQ(gui->getLowerSplitterRect(), Rectf(0, c.library.y2 - 2, W, c.library.y2 + 2));
        EXPECT_EQ(gui->getOptionsSplitterRect(), Rectf(248, c.options.y1 + 35, 252, c.options.y2));
        // Every window follows its rectangle.
        ASSERT_EQ(gui->getWindows().size(), 8u);
        const Rectf expected[] = {Rectf(0, 0, W, 28), c.library, c.preview, c.libraryTools,
                                  c.timelineTools, c.options, c.timeline, c.statusBar};
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(gui->getWindows()[i]->getParentRect(), expected[i]) << "window " << i;
        gui.reset();
    }
}

TEST_F(GuiTest, ResizingKeepsAFullWidthLibraryFullAndANarrowerOneItsWidth) {
    build(1280, 800);
    move(400, 200);
    press(400, 200);
    drag(1275, 200); // into the right snap zone
    settle();
    release(1275, 200);
    EXPECT_EQ(gui->getLibraryWidth(), 1280.0f);
    resizeTo(1400, 800);
    EXPECT_EQ(gui->getLibraryWidth(), 1400.0f);
    EXPECT_EQ(gui->getPreviewRect().getWidth(), 0.0f);

    gui.reset();
    build(1280, 800);
    resizeTo(1000, 800);
    EXPECT_EQ(gui->getLibraryWidth(), 400.0f);
}

TEST_F(GuiTest, LibrarySplitterSnapsClosedShowsItsGripTabAndTheTabOpensIt) {
    build(1280, 800);
    move(400, 200);
    EXPECT_TRUE(gui->isLibrarySplitterHovered());
    EXPECT_EQ(Cursor::getKind(), cursorResizeHorizontal);
    press(400, 200);
    drag(25, 200);
    EXPECT_EQ(gui->getLibraryWidth(), 25.0f);
    EXPECT_EQ(gui->getTargetLibraryWidth(), 0.0f);
    // Held still, the library eases shut over a few frames.
    gui->update();
    EXPECT_FLOAT_EQ(gui->getLibraryWidth(), 15.0f);
    EXPECT_GT(settle(), 2);
    EXPECT_EQ(gui->getLibraryWidth(), 0.0f);
    release(25, 200);

    // The 10 x 60 tab at the left edge, half-way down the library.
    const Rectf tab = gui->getLibraryHandleRect();
    EXPECT_EQ(tab, Rectf(0, 29 + (444 - 29) / 2.0f - 30, 10, 29 + (444 - 29) / 2.0f + 30));
    move(5, tab.y1 + 30);
    EXPECT_EQ(gui->getLibraryHandleColour(), ColorA(colGreyBlue, 1.0f));
    platform::Surface8u shot = frame();
    EXPECT_TRUE(lwtest::pixelNear(shot, 5, int(tab.y1 + 30), rgba(colGreyBlue), 2));
    EXPECT_FALSE(lwtest::pixelNear(shot, 15, int(tab.y1 + 30), rgba(colGreyBlue), 2));

    press(5, tab.y1 + 30);
    release(5, tab.y1 + 30);
    EXPECT_TRUE(gui->isAnimating());
    settle();
    EXPECT_EQ(gui->getLibraryWidth(), 400.0f);
    EXPECT_EQ(gui->getPreviewRect().x1, 400.0f);
}

TEST_F(GuiTest, LibraryDraggedBackOutOfTheSnapZoneFollowsTheMouse) {
    build(1280, 800);
    move(400, 200);
    press(400, 200);
    drag(25, 200);
    gui->update();
    drag(300, 200);
    EXPECT_FALSE(gui->isAnimating());
    gui->update();
    EXPECT_EQ(gui->getLibraryWidth(), 300.0f);
    drag(320, 200);
    EXPECT_EQ(gui->getLibraryWidth(), 320.0f);
    release(320, 200);
    settle();
    EXPECT_EQ(gui->getLibraryWidth(), 320.0f);
}

TEST_F(GuiTest, OptionsSplitterRestsNearlyClosedOrOpen) {
    build(1280, 800);
    const float y = 600;
    move(250, y);
    EXPECT_TRUE(gui->isOptionsSplitterHovered());
    press(250, y);
    drag(200, y);
    EXPECT_EQ(gui->getOptionsWidth(), 200.0f);
    release(200, y);
    settle();
    EXPECT_EQ(gui->getOptionsWidth(), 10.0f);

    move(10, y);
    press(10, y);
    drag(120, y);
    release(120, y);
    settle();
    EXPECT_EQ(gui->getOptionsWidth(), 250.0f);
    EXPECT_EQ(gui->getTimelineRect().x1, 250.0f);

    // A drag beyond the default width leaves the width as it was.
    move(250, y);
    press(250, y);
    drag(400, y);
    EXPECT_EQ(gui->getOptionsWidth(), 250.0f);
    release(400, y);
}

TEST_F(GuiTest, DoubleClicksOnTheOptionsSplitterCloseAndOpenIt) {
    build(1280, 800);
    const float y = 600;
    move(250, y);
    doubleClick(250, y);
    EXPECT_EQ(gui->getTargetOptionsWidth(), 0.0f);
    settle();
    EXPECT_EQ(gui->getOptionsWidth(), 0.0f);
    const Rectf tab = gui->getOptionsHandleRect();
    EXPECT_EQ(tab.x1, 0.0f);
    platform::Surface8u shot = frame();
    EXPECT_TRUE(lwtest::pixelNear(shot, 5, int(tab.y1 + 30), rgba(colGrey16), 2));

    // Nearly closed at 10, a double click opens it again.
    gui.reset();
    build(1280, 800);
    move(250, y);
    press(250, y);
    drag(100, y);
    release(100, y);
    settle();
    ASSERT_EQ(gui->getOptionsWidth(), 10.0f);
    move(10, y);
    doubleClick(10, y);
    settle();
    EXPECT_EQ(gui->getOptionsWidth(), 250.0f);
}

TEST_F(GuiTest, LowerSplitterSnapsBelowTheMenuBarAndHoldsAboveTheStrip) {
    build(1280, 800);
    const float y = 444;
    move(600, y);
    EXPECT_TRUE(gui->isLowerSplitterHovered());
    EXPECT_EQ(Cursor::getKind(), cursorResizeVertical);
    press(600, y);
    drag(600, 10);
    settle();
    EXPECT_EQ(gui->getLowerHeight(), 800.0f - 28.0f);
    EXPECT_EQ(gui->getLibraryRect().getHeight(), -1.0f); // the library and preview have no room left
    release(600, 10);

    gui.reset();
    build(1280, 800);
    move(600, y);
    press(600, y);
    drag(600, 790);
    // The tool strip (27) and the status bar (24) stay.
    EXPECT_EQ(gui->getLowerHeight(), 51.0f);
    settle();
    EXPECT_EQ(gui->getLowerHeight(), 51.0f);
    release(600, 790);
    EXPECT_EQ(gui->getStatusBarRect(), Rectf(0, 776, 1280, 800));
}

TEST_F(GuiTest, ADoubleClickOnTheLibrarySplitterEasesOnlyTheLibrary) {
    build(1280, 800);
    // The lower part snaps, then is dragged back into the middle.
    move(600, 444);
    press(600, 444);
    drag(600, 10);
    gui->update();
    drag(600, 400);
    EXPECT_FALSE(gui->isAnimating());
    release(600, 400);
    ASSERT_EQ(gui->getLowerHeight(), 400.0f);

    move(400, 100);
    press(400, 100);
    drag(600, 100);
    release(600, 100);
    ASSERT_EQ(gui->getLibraryWidth(), 600.0f);
    move(600, 100);
    doubleClick(600, 100);
    const int frames = settle();
    EXPECT_GT(frames, 3);
    EXPECT_EQ(gui->getLibraryWidth(), 400.0f);
    EXPECT_EQ(gui->getLowerHeight(), 400.0f);
}

TEST_F(GuiTest, TheCornerOfTwoSplittersShowsTheDiagonalCursorAndLeavingResetsIt) {
    build(1280, 800);
    move(400, 444);
    EXPECT_EQ(Cursor::getKind(), cursorResizeDiagonal);
    move(700, 100);
    EXPECT_EQ(Cursor::getKind(), cursorSystem);
    EXPECT_FALSE(gui->isLibrarySplitterHovered());
    // Another kind set by a panel is left alone once the splitters gave the cursor back.
    Cursor::setKind(cursorText);
    move(710, 100);
    EXPECT_EQ(Cursor::getKind(), cursorText);
}

TEST_F(GuiTest, AHandledMoveClearsTheHoverSoThePressDoesNotGrab) {
    build(1280, 800);
    MouseEvent e = at(400, 200);
    e.setHandled();
    gui->mouseMove(e);
    EXPECT_FALSE(gui->isLibrarySplitterHovered());
    press(400, 200);
    drag(300, 200);
    EXPECT_EQ(gui->getLibraryWidth(), 400.0f);
}

TEST_F(GuiTest, TheFrameShowsTheStripBackgroundAndTheEdgeLines) {
    build(1280, 800);
    gui->update();
    platform::Surface8u shot = frame();
    // The blue line under the library, the grey-blue one under the menu bar.
    EXPECT_TRUE(lwtest::pixelNear(shot, 200, 445, rgba(colBlue), 2));
    EXPECT_TRUE(lwtest::pixelNear(shot, 640, 28, rgba(colGreyBlue), 2));
    // No grip tabs while both panels are open.
    EXPECT_FALSE(lwtest::pixelNear(shot, 2, 236, rgba(colGreyBlue), 2));
}

TEST_F(GuiTest, DialogCodesOpenTheirDialogsOneOccurrenceAFrame) {
    build(1280, 800);
    while (consumeEvent(EventCode::showAbout) || consumeEvent(EventCode::showHelp)) {
    }
    postEvent(EventCode::showAbout);
    postEvent(EventCode::showHelp);
    postEvent(EventCode::showHelp);
    gui->update();
    const DialogStack::List open = DialogStack::getOpenDialogs();
    ASSERT_EQ(open.size(), 2u);
    // Events reach the newest registration first: the about dialog lies above the help.
    EXPECT_NE(std::dynamic_pointer_cast<AboutDialog>(open.front()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<HelpDialog>(open.back()), nullptr);
    // The second help code waits for the next frame.
    EXPECT_TRUE(consumeEvent(EventCode::showHelp));
    EXPECT_FALSE(consumeEvent(EventCode::showHelp));
    // A dialog opened later comes over the one open before it (as the audio file manager over
    // the service dialog that opens it).
    postEvent(EventCode::showHelp);
    gui->update();
    EXPECT_NE(std::dynamic_pointer_cast<HelpDialog>(DialogStack::getOpenDialogs().front()), nullptr);
}

TEST_F(GuiTest, TheTimelineToolBarIsDrawnInItsWindowAndItsButtonsReachTheirTakers) {
    build(1280, 800);
    while (eventQueue.size() > 0) eventQueue.discardEvent(eventQueue.getCodes().front());
    gui->update();
    const Rectf bar = gui->getTimelineToolsRect();
    platform::Surface8u shot = frame();
    // The bar's grey, and the white play triangle of the button 200 px from its left edge.
    EXPECT_TRUE(lwtest::pixelNear(shot, int(bar.x1) + 190, int(bar.y1) + 5, rgba(colGrey16), 2));
    int brightest = 0;
    for (int y = int(bar.y1) + 4; y < int(bar.y2) - 4; ++y)
        for (int x = int(bar.x1) + 201; x < int(bar.x1) + 219; ++x)
            brightest = std::max(brightest, lwtest::pixelAt(shot, x, y).r);
    EXPECT_GT(brightest, 200);

    // Zoom in, at the right end of the bar, zooms the timeline in the next frame.
    const float zoom = timelineZoom;
    const float y = (bar.y1 + bar.y2) / 2;
    move(bar.x2 - 30, y);
    press(bar.x2 - 30, y);
    release(bar.x2 - 30, y);
    gui->update();
    EXPECT_GT(timelineZoom, zoom);

    // The new-track shortcut's code opens the bar's drop-down.
    postEvent(EventCode::openNewTrackMenu);
    gui->update();
    EXPECT_TRUE(Menu::isAnyMenuOpen());
    Menu::closeOpenMenu();
}
