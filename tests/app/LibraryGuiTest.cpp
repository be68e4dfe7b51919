// The library area of the main window: the "Colors" tab switches the library window to the
// effect tiles at the next update and draws pressed; the "Images" tab brings back the picture
// library.
#include <gtest/gtest.h>

#include <memory>

#include "app/Gui.h"
#include "core/Draw.h"
#include "core/DrawStack.h"
#include "core/Globals.h"
#include "core/Palette.h"
#include "library/ZoLibrary.h"
#include "model/History.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "platform/GlFbo.h"
#include "platform/GlScoped.h"
#include "preview/Waveform.h"
#include "project/Settings.h"
#include "support/GlDrawEnvironment.h"
#include "support/PixelChecks.h"
#include "ui/Window.h"
#include "../dialogs/TestAppWindow.h"

using namespace gm;
using platform::MouseEvent;

namespace {

// Drives a Gui with no event loop: click() hands mouse events straight to it, the test calls
// update() itself, and frame() draws off screen. The chosen tab and the library window are
// globals, so the result of a click is read from them and not from the Gui.
class LibraryGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        lwtest::useInstalledGlDrawBackend();
        // This global outlives a test: left at 1 by an earlier one, it would name the Colors tab
        // before anything was clicked.
        currentLibraryTab = 0;
        window = std::make_unique<lwtest::TestAppWindow>(1280, 800);
        gui = std::make_unique<Gui>();
        gui->setup(std::make_shared<Waveform>(), std::make_shared<TrackList>(), nullptr, std::make_shared<History>(),
                   std::make_shared<Settings>(), std::make_shared<PreviewSettings>(), nullptr, nullptr);
    }
    void TearDown() override {
        // The reverse of SetUp: the Gui is destroyed while its window still exists.
        gui.reset();
        window.reset();
        currentLibraryTab = 0;
        lwtest::unwindDrawStack();
    }
    void click(glm::vec2 p) {
        MouseEvent down({int(p.x), int(p.y)}, MouseEvent::Left, MouseEvent::Left, 0);
        gui->mouseDown(down);
        MouseEvent up({int(p.x), int(p.y)}, MouseEvent::Left, 0, 0);
        gui->mouseUp(up);
    }
    // The target is as large as the window, so points taken from the Gui's rectangles serve
    // unchanged as pixel coordinates in the result. The framebuffer is made on the first call and
    // reused after that.
    platform::Surface8u frame() {
        if (!fbo) fbo = platform::Fbo::create(1280, 800);
        platform::ScopedFramebuffer bound(fbo);
        platform::ScopedViewport viewport(0, 0, 1280, 800);
        DrawStack::push(glm::vec2(1280, 800), {0, 0});
        Draw::clear(Color(0, 0, 0));
        gui->draw();
        DrawStack::pop();
        return fbo->readPixels8u();
    }
    // Judged by the content's type, so a window with no content also counts as not showing the
    // effects.
    bool effectsShown() const { return std::dynamic_pointer_cast<ZoLibrary>(libraryWin->getCurrentContent()) != nullptr; }

    std::unique_ptr<lwtest::TestAppWindow> window;
    std::unique_ptr<Gui> gui;
    platform::FboRef fbo;
};

TEST_F(LibraryGuiTest, TheColorsTabShowsTheEffectTilesAtTheNextUpdate) {
    gui->update();
    EXPECT_FALSE(effectsShown()) << "the picture panel first";
    const Rectf tools = gui->getLibraryToolsRect();
    const Rectf library = gui->getLibraryRect();
    // The Colors tab is taken to begin 80 px into the tool area and the Images tab 10 px; 30 px
    // more lands inside the tab, here at tools.x1 + 110.
    const glm::vec2 colors(tools.x1 + 80.0f + 30.0f, tools.y1 + 10.0f);
    click(colors);
    // The click alone must leave the content as it was; the swap belongs to the next update().
    EXPECT_FALSE(effectsShown());
    gui->update();
    EXPECT_TRUE(effectsShown());
    EXPECT_EQ(currentLibraryTab, 1);
    gui->update();
    platform::Surface8u shot = frame();
    // Corners of the tabs, clear of their labels.
    EXPECT_TRUE(lwtest::pixelNear(shot, int(tools.x1 + 83.0f), int(tools.y1 + 3.0f), {0, 122, 203, 255}, 2))
        << "Colors pressed";
    EXPECT_TRUE(lwtest::pixelNear(shot, int(tools.x1 + 13.0f), int(tools.y1 + 3.0f), {41, 41, 41, 255}, 2))
        << "Images not";
    // The first tile, a solid square in the default colour, in the first grid cell.
    const auto tiles = std::static_pointer_cast<ZoLibrary>(libraryWin->getCurrentContent())->getTiles();
    const glm::vec2 first = tiles.front()->getPosition() + glm::vec2(40.0f, 40.0f);
    EXPECT_GE(first.x, library.x1);
    const lwtest::Rgba tile = lwtest::pixelAt(shot, int(first.x), int(first.y));
    // The frame was cleared to black, a sum of 0, so more than 60 means something was drawn; the
    // exact colour is left open.
    EXPECT_GT(tile.r + tile.g + tile.b, 60) << "a tile is drawn there";
    click({tools.x1 + 10.0f + 30.0f, tools.y1 + 10.0f});
    gui->update();
    EXPECT_FALSE(effectsShown());
    EXPECT_EQ(currentLibraryTab, 0);
}

} // namespace
