// The library panels in their scrolling window: the tile grid, the press that picks a tile up
// for the timeline, the empty panel's hint, and the two tabs.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "UiGlTest.h"
#include "core/Actions.h"
#include "core/Cursor.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "core/Palette.h"
#include "effects/CrossfadeThumbnail.h"
#include "effects/ZoDotsThumbnail.h"
#include "effects/ZoFlashThumbnail.h"
#include "effects/ZoGradientThumbnail.h"
#include "effects/ZoPulseThumbnail.h"
#include "effects/ZoRainbowThumbnail.h"
#include "effects/ZoSolidThumbnail.h"
#include "library/Library.h"
#include "library/LibraryTools.h"
#include "library/LibraryWindow.h"
#include "library/ZoLibrary.h"
#include "platform/MouseEvent.h"
#include "widgets/WindowSwitch.h"

using namespace gm;
using platform::MouseEvent;

namespace {

// What the tile action delivered since the test began.
std::vector<ThumbnailRef>& grabbed() {
    // Static, because the callback stays registered after a test ends and must have a list to
    // write to. All tests share it, which is why SetUp clears it.
    static std::vector<ThumbnailRef> list;
    // The initialiser of a local static runs once, on the first call, so each grabbed tile is
    // recorded once however often the function is called. That first call has to come before the
    // press to be observed; SetUp makes it.
    static const bool registered = [] {
        libraryTileGrabbedAction.registerCallback([](ThumbnailRef tile) { list.push_back(std::move(tile)); });
        return true;
    }();
    (void)registered;
    return list;
}

std::vector<int>& tabs() {
    // Same scheme as grabbed(): one registration on the first call, one list shared by the tests
    // and cleared in SetUp. It records the tab numbers in the order they were delivered.
    static std::vector<int> list;
    static const bool registered = [] {
        libraryTabAction.registerCallback([](int tab) { list.push_back(tab); });
        return true;
    }();
    (void)registered;
    return list;
}

MouseEvent pressAt(float x, float y, unsigned button = MouseEvent::Left) {
    return MouseEvent({int(x), int(y)}, button, button, 0);
}
MouseEvent releaseAt(float x, float y) { return MouseEvent({int(x), int(y)}, MouseEvent::Left, 0, 0); }

// Fixture that builds a window with two panels on demand. Actions and event codes are global, so
// SetUp empties what earlier tests left in them, and a test may call build() repeatedly to start
// from a fresh window.
class LibraryTest : public lwtest::UiGlTest {
protected:
    void SetUp() override {
        lwtest::UiGlTest::SetUp();
        grabbed().clear();
        tabs().clear();
        // Takes codes until neither is pending. One left over from an earlier test would otherwise
        // be delivered by the first update of the tools and show up in tabs().
        while (consumeEvent(EventCode::showEffectLibrary) || consumeEvent(EventCode::showImageLibrary)) {
        }
    }
    void TearDown() override {
        // The tabs test sets this global to 1, and other tests expect to start from 0.
        currentLibraryTab = 0;
        lwtest::UiGlTest::TearDown();
    }
    // A library window whose visible area is width wide (its bar keeps 16 px of room) with the
    // empty panel and the effect library, the latter shown.
    void build(float width, float height = 300.0f) {
        // With a width of 350 the area is 366 wide and the view 350. The top lies at 40 and not at
        // 0, so a tile position that ignored the window's own offset would be noticed.
        area = Rectf(0.0f, 40.0f, width + 16.0f, 40.0f + height);
        window = std::make_shared<LibraryWindow>(area);
        empty = std::make_shared<Library>(window->getContentRect(), window->getViewRect(), nullptr);
        effects = std::make_shared<ZoLibrary>(window->getContentRect(), window->getViewRect(), nullptr);
        window->addContent(empty);
        window->addContent(effects);
        // The index follows the order of the addContent() calls: 0 is the empty panel, 1 the
        // effect library.
        window->selectContent(1);
        window->update();
    }
    glm::vec2 tileCentre(int i) const {
        return effects->getTiles()[size_t(i)]->getPosition() + glm::vec2(Thumbnail::tileSize / 2.0f);
    }

    Rectf area;
    std::shared_ptr<LibraryWindow> window;
    std::shared_ptr<Library> empty;
    std::shared_ptr<ZoLibrary> effects;
};

TEST_F(LibraryTest, TheEffectLibraryHoldsItsSevenTilesInOrder) {
    build(350.0f);
    const std::vector<ThumbnailRef>& tiles = effects->getTiles();
    ASSERT_EQ(tiles.size(), 7u);
    // Each cast gives null for another type, so this pins the order as well as the kinds. The
    // other tests address tiles by index and depend on it.
    EXPECT_TRUE(std::dynamic_pointer_cast<ZoSolidThumbnail>(tiles[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZoGradientThumbnail>(tiles[1]));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZoRainbowThumbnail>(tiles[2]));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZoFlashThumbnail>(tiles[3]));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZoDotsThumbnail>(tiles[4]));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZoPulseThumbnail>(tiles[5]));
    EXPECT_TRUE(std::dynamic_pointer_cast<CrossfadeThumbnail>(tiles[6]));
}

// One window width and the grid expected from it. The gap is what a column has left beside its 80
// pixel tile, and the height is that of all rows. For 250: two columns of 125, a gap of 45, and
// seven tiles in four rows of 130, which makes 520.
struct GridCase {
    float width;
    int columns;
    float gap;
    float height;
};

TEST_F(LibraryTest, TheTilesFillAGridOfHundredPixelColumnsAndRowsOf130) {
    // The widths cover full and partly filled rows. At 800 there is room for eight columns but
    // just seven tiles, so one row of 130 is enough; at 60 the single column is narrower than its
    // tile and the gap turns negative.
    const GridCase cases[] = {
        {350.0f, 3, 350.0f / 3.0f - 80.0f, 390.0f},
        {100.0f, 1, 20.0f, 910.0f},
        {250.0f, 2, 45.0f, 520.0f},
        {800.0f, 8, 20.0f, 130.0f},
        {60.0f, 1, -20.0f, 910.0f}, // narrower than a column: one column, no division by zero
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.width);
        build(c.width, 200.0f);
        // Stops here if the view has another width, since the expected numbers below are all
        // worked out from it.
        ASSERT_FLOAT_EQ(window->getViewRect().getWidth(), c.width) << "the bar keeps its room";
        EXPECT_FLOAT_EQ(effects->getHeight(), c.height);
        EXPECT_FLOAT_EQ(effects->getWidth(), c.width);
        const std::vector<ThumbnailRef>& tiles = effects->getTiles();
        for (size_t i = 0; i < tiles.size(); ++i) {
            const int row = int(i) / c.columns, column = int(i) % c.columns;
            const glm::vec2 p = tiles[i]->getPosition();
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            // Half a gap stands before the first column and a whole one between tiles. At 250 the
            // two columns start at 22.5 and 147.5; at 60 the tile starts at -10, overhanging both
            // sides equally.
            EXPECT_NEAR(p.x, float(column) * (80.0f + c.gap) + c.gap / 2.0f, 1e-3f) << i;
            // 40 is the top of the window and 15 the space above the tile in its row, so the first
            // row's tiles start at 55 and the second row's at 185.
            EXPECT_FLOAT_EQ(p.y, 40.0f + float(row) * 130.0f + 15.0f) << i;
        }
    }
    build(350.0f);
    // Written out as numbers, apart from the formula above: 350 / 3 - 80 leaves a gap of 36.667,
    // half of which is 18.333.
    EXPECT_NEAR(effects->getTiles()[0]->getPosition().x, 18.333f, 1e-3f);
    EXPECT_NEAR(effects->getTiles()[1]->getPosition().x, 18.333f + 80.0f + 36.667f, 1e-3f);
}

TEST_F(LibraryTest, TheWheelScrollsOneRowAndTheVerticalBarAlwaysKeepsItsRoom) {
    build(350.0f, 200.0f); // 390 px of tiles in 200 px
    EXPECT_FALSE(window->getHorizontalBar().shown);
    EXPECT_TRUE(window->getVerticalBar().shown);
    MouseEvent wheel({100, 100}, 0, 0, 0, -1.0f);
    window->mouseWheel(wheel);
    // One wheel step is one row of tiles. The content can scroll by 390 - 200 = 190 pixels, so the
    // 130 is not cut short by the end of the range.
    EXPECT_FLOAT_EQ(window->getVerticalBar().getTarget(), 130.0f);
    build(350.0f, 600.0f); // everything fits: the bar is not needed, its room stays
    EXPECT_FALSE(window->getVerticalBar().shown);
    EXPECT_FLOAT_EQ(window->getViewRect().x2, 350.0f);
}

TEST_F(LibraryTest, APressPicksUpTheTileUnderItOnlyAndTheReleaseLetsGo) {
    build(350.0f);
    const glm::vec2 fifth = tileCentre(4);
    const glm::vec2 first = effects->getTiles()[0]->getPosition();
    struct PressCase {
        const char* name;
        glm::vec2 at;
        unsigned button;
        int expectedTile; // -1: nothing
    };
    // The points are offsets from the first tile at (18.33, 55). 90 to the right is past its 80
    // pixels but before the next tile at 135; 90 down is under the picture but still in its row of
    // 130. The last but one lies at y = 450, beyond the end of the rows at 430.
    const PressCase cases[] = {
        {"the middle of the fifth tile", fifth, MouseEvent::Left, 4},
        {"just inside the first tile's top-left corner", first + glm::vec2(1.0f, 1.0f), MouseEvent::Left, 0},
        {"the gap between two tiles", first + glm::vec2(90.0f, 40.0f), MouseEvent::Left, -1},
        {"the name under a tile", first + glm::vec2(40.0f, 90.0f), MouseEvent::Left, -1},
        {"below the last row", first + glm::vec2(40.0f, 3 * 130.0f + 5.0f), MouseEvent::Left, -1},
        {"the right button on a tile", fifth, MouseEvent::Right, -1},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        grabbed().clear();
        MouseEvent down = pressAt(c.at.x, c.at.y, c.button);
        window->mouseDown(down);
        if (c.expectedTile < 0) {
            EXPECT_TRUE(grabbed().empty());
        } else {
            ASSERT_EQ(grabbed().size(), 1u);
            // The action must deliver the library's own tile object, so pointers are compared.
            EXPECT_EQ(grabbed().front(), effects->getTiles()[size_t(c.expectedTile)]);
            EXPECT_TRUE(grabbed().front()->isPressed());
        }
        // Released away from the tile, over the timeline: no options shown, the tile lets go.
        MouseEvent up = releaseAt(c.at.x + 600.0f, c.at.y);
        window->mouseUp(up);
        // Checked after each case, also those that picked up nothing, so no tile stays pressed
        // into the next round.
        for (const ThumbnailRef& tile : effects->getTiles()) EXPECT_FALSE(tile->isPressed());
    }
    // The hidden panel takes no press.
    window->selectContent(0);
    // The press below goes to the place where the fifth tile lies in the effect library, which
    // still exists but is no longer the selected content.
    grabbed().clear();
    MouseEvent down = pressAt(fifth.x, fifth.y);
    window->mouseDown(down);
    EXPECT_TRUE(grabbed().empty());
}

TEST_F(LibraryTest, TheCarriedTileFollowsTheTimeUnderTheMouse) {
    build(350.0f);
    lwtest::Screen screen(1000, 500);
    const glm::vec2 p = tileCentre(0);
    MouseEvent down = pressAt(p.x, p.y);
    window->mouseDown(down);
    // No button changes during a drag, but the left one is still held.
    MouseEvent drag({600, 300}, 0, MouseEvent::Left, 0);
    window->mouseDrag(drag);
    for (int i = 0; i < 20; ++i) window->update(); // the ghost fades in
    // These globals decide the ghost's x: 400 + 15000 * 0.01 = 550. The pointer is at 600 instead,
    // so the two possible positions can be told apart.
    timelineOffsetX = 400.0f;
    timelineZoom = 0.01f;
    timeUnderMouse = 15000; // x = 550
    const platform::Surface8u shot = screen.frame([&] { window->drawOverlay(); });
    // 40 right of and 40 below the ghost's corner at (550, 300), the middle of an 80 pixel tile.
    // Brightness is tested and not an exact colour, because the ghost may be partly transparent.
    const lwtest::Rgba ghost = lwtest::pixelAt(shot, 590, 340);
    EXPECT_GT(ghost.r + ghost.g + ghost.b, 30) << "the ghost lies at the x of the time, the y of the pointer";
    EXPECT_TRUE(lwtest::pixelNear(shot, 540, 340, {0, 0, 0, 255}, 1)) << "nothing left of the time";
    EXPECT_TRUE(lwtest::pixelNear(shot, 590, 280, {0, 0, 0, 255}, 1)) << "nothing above the pointer";
    // These are globals and would otherwise carry over into the tests that follow.
    timelineOffsetX = 0.0f;
    timeUnderMouse = 0;
    MouseEvent up = releaseAt(600, 300);
    window->mouseUp(up);
}

TEST_F(LibraryTest, AnEmptyPanelShowsTheImportHintUnlessItIsLoading) {
    build(350.0f);
    window->selectContent(0);
    lwtest::Screen screen(400, 400);
    // Counts the bright pixels in the strip where the hint is written, 14 to 32 pixels below the
    // panel's top at 40. The panel is drawn by itself, so nothing from the window or the effect
    // tiles is counted.
    auto hintPixels = [&] {
        const platform::Surface8u shot = screen.frame([&] { empty->draw(); });
        int bright = 0;
        for (int y = 40 + 14; y < 40 + 32; ++y)
            for (int x = 25; x < 200; ++x) bright += lwtest::pixelAt(shot, x, y).r > 70 ? 1 : 0;
        return bright;
    };
    EXPECT_GT(hintPixels(), 50) << "\"Drop images here to import.\"";
    // An empty panel that is still loading may get tiles in a moment, so the strip must be
    // completely dark and not just dimmer.
    empty->setLoading(true);
    EXPECT_EQ(hintPixels(), 0);
}

TEST_F(LibraryTest, TheColorsTabPostsItsCodeAndTheNextUpdateSwitchesTheLibrary) {
    Rectf toolsRect(0.0f, 400.0f, 300.0f, 420.0f);
    Rectf clip = toolsRect;
    auto tools = std::make_shared<LibraryTools>(toolsRect, clip);
    tools->show();
    tools->resize();
    EXPECT_EQ(tools->getImagesTab()->getLabel().getText(), "Images");
    EXPECT_EQ(tools->getColorsTab()->getLabel().getText(), "Colors");
    EXPECT_EQ(tools->getImagesTab()->getValue(), 4);
    EXPECT_EQ(tools->getColorsTab()->getValue(), 3);
    // The two points lie 30 pixels inside the tabs, which start at 10 and 80. The presses further
    // down use the same points.
    for (const auto& [x, tip] : {std::pair<float, const char*>{40.0f, "Image library"}, {110.0f, "Solid color effects"}}) {
        MouseEvent hover({int(x), 410}, 0, 0, 0);
        tools->mouseMove(hover);
        EXPECT_EQ(Cursor::getTooltipText(), tip);
    }
    MouseEvent down = pressAt(80.0f + 30.0f, 410.0f);
    tools->mouseDown(down);
    MouseEvent up = releaseAt(80.0f + 30.0f, 410.0f);
    tools->mouseUp(up);
    // Press and release just post an event code. The action runs when update() takes that code, so
    // nothing has been recorded yet.
    EXPECT_TRUE(tabs().empty()) << "the switch waits for the update";
    tools->update();
    EXPECT_EQ(tabs(), std::vector<int>{1});
    // A code left in the queue would make a later update switch the library a second time.
    EXPECT_FALSE(consumeEvent(EventCode::showEffectLibrary)) << "the code was taken";
    // The tab bound to the library id draws in its pressed colour.
    currentLibraryTab = 1;
    lwtest::Screen screen(300, 440);
    platform::Surface8u shot = screen.frame([&] { tools->draw(); });
    // Both samples are taken 5 pixels inside a tab and near its lower edge, away from the label,
    // so they show the background colour.
    EXPECT_TRUE(lwtest::pixelNear(shot, 85, 418, lwtest::toRgba(ColorA(colBlue, 1.0f)), 2)) << "Colors pressed";
    EXPECT_TRUE(lwtest::pixelNear(shot, 15, 418, lwtest::toRgba(ColorA(colGrey16, 1.0f)), 2)) << "Images not";
    // The images tab asks for content 0.
    MouseEvent images = pressAt(10.0f + 30.0f, 410.0f);
    // No release is sent this time: the press alone posts the code, and the update that follows
    // delivers it.
    tools->mouseDown(images);
    tools->update();
    // The list was not cleared in between, so it shows both switches in order.
    EXPECT_EQ(tabs(), (std::vector<int>{1, 0}));
}

} // namespace
