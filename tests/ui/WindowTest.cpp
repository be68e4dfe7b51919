#include <memory>
#include <vector>

#include "TestWidgets.h"
#include "UiGlTest.h"
#include "core/Draw.h"
#include "core/DrawStack.h"
#include "platform/App.h"
#include "platform/FrameRequest.h"
#include "platform/Gl.h"
#include "ui/SimpleWindow.h"

using namespace gm;
using namespace lwtest;

namespace {

// A panel that counts how often it is drawn, so a test sees every render of its window.
class CountingContent : public Content {
public:
    using Content::Content;
    void draw() override {
        if (visible) ++draws;
        Content::draw();
    }
    int draws = 0;
};

const ColorA panelGrey(0.2f, 0.2f, 0.2f, 1.0f);

class WindowTest : public UiGlTest {
protected:
    std::shared_ptr<CountingContent> addPanel(Window& window) {
        auto panel = std::make_shared<CountingContent>(window.getContentRect(), window.getViewRect());
        panel->setBackgroundColor(panelGrey);
        window.addContent(panel);
        return panel;
    }
};

} // namespace

TEST_F(WindowTest, RendersIntoItsFrameBufferOnlyWhenSomethingChanged) {
    Screen screen(100, 80);
    Rectf area(10, 10, 90, 70);
    SimpleWindow window(area);
    auto panel = addPanel(window);
    auto box = std::make_shared<TestBox>(window.getContentRect(), window.getViewRect(), glm::vec2(5, 5),
                                         glm::vec2(20, 20));
    panel->addChild(box);
    panel->resize();

    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) screen.frame([&] { window.draw(); });
    };
    frames(5);
    EXPECT_EQ(panel->draws, 1); // the first frame renders, the others draw the cached picture

    // A hover change through the real event path re-renders once.
    MouseEvent over = mouseAt(20, 20);
    window.mouseMove(over);
    EXPECT_TRUE(over.isHandled());
    frames(3);
    EXPECT_EQ(panel->draws, 2);

    // Moving within the box changes nothing.
    MouseEvent within = mouseAt(22, 22);
    window.mouseMove(within);
    frames(3);
    EXPECT_EQ(panel->draws, 2);

    // A move another component already claimed takes the hover away: one render.
    MouseEvent taken = mouseAt(20, 20);
    taken.setHandled();
    window.mouseMove(taken);
    EXPECT_FALSE(box->hovered);
    frames(2);
    EXPECT_EQ(panel->draws, 3);

    box->setColour(ColorA(0, 1, 0, 1));
    frames(2);
    EXPECT_EQ(panel->draws, 4);
}

TEST_F(WindowTest, ContentScaleChangeMakesTheFrameBufferAnewAndRenders) {
    Screen screen(200, 160);
    Rectf area(0, 0, 50, 40);
    SimpleWindow window(area);
    auto panel = addPanel(window);
    screen.frame([&] { window.draw(); });
    ASSERT_TRUE(window.getFbo());
    EXPECT_EQ(window.getFbo()->getSize(), glm::ivec2(50, 40));
    const int before = panel->draws;

    // What the UI root does when the display changes: the next render makes the buffer anew.
    DrawStack::onDisplayChange(2.0f);
    window.invalidate();
    window.revalidate();
    screen.frame([&] { window.draw(); });
    ASSERT_TRUE(window.getFbo());
    EXPECT_EQ(window.getFbo()->getSize(), glm::ivec2(100, 80));
    const auto made = window.getFbo();
    EXPECT_EQ(panel->draws, before + 1);
    screen.frame([&] { window.draw(); });
    EXPECT_EQ(panel->draws, before + 1);

    // The same scale again keeps the frame buffer and does not render beyond the panel's own resize.
    window.invalidate();
    window.revalidate();
    EXPECT_EQ(window.getFbo(), made);
}

TEST_F(WindowTest, FrameBufferCoversTheViewInWholeDevicePixels) {
    DrawStack::setContentScale(2.0f);
    Screen screen(240, 100);
    Rectf area(10.25f, 0, 110.75f, 50);
    SimpleWindow window(area);
    addPanel(window);
    const auto shot = screen.frame([&] { window.draw(); });
    ASSERT_TRUE(window.getFbo());
    EXPECT_EQ(window.getFbo()->getSize(), glm::ivec2(202, 100));
    const Rgba grey = toRgba(panelGrey), black{0, 0, 0, 255};
    EXPECT_TRUE(pixelNear(shot, 19, 50, black));
    // The panel fills the view from half a device pixel in; the cache's outer columns hold
    // whatever of it covers their centres.
    EXPECT_TRUE(pixelNear(shot, 21, 50, grey));
    EXPECT_TRUE(pixelNear(shot, 220, 50, grey));
    EXPECT_TRUE(pixelNear(shot, 222, 50, black));
}

TEST_F(WindowTest, PanelSceneReadsBackPixelForPixel) {
    Screen screen(80, 60);
    Rectf area(8, 4, 72, 52);
    SimpleWindow window(area);
    auto panel = addPanel(window);
    Rectf& lay = window.getContentRect();
    Rectf& clip = window.getViewRect();
    const ColorA red(1, 0, 0, 1), blue(0, 0, 1, 1), green(0, 1, 0, 1);
    panel->addChild(std::make_shared<TestBox>(lay, clip, glm::vec2(4, 4), glm::vec2(20, 10), red));
    panel->addChild(std::make_shared<TestBox>(lay, clip, glm::vec2(4, 6), glm::vec2(16, 12), blue, 1, 1));
    // Reaches past the window's right edge: the frame buffer cuts it off.
    panel->addChild(std::make_shared<TestBox>(lay, clip, glm::vec2(50, 20), glm::vec2(30, 8), green));
    // A second panel of the stack, hidden: draws nothing.
    auto hidden = std::make_shared<Content>(lay, clip);
    hidden->setBackgroundColor(ColorA(1, 1, 0, 1));
    window.getContents().push(hidden);
    window.selectContent(0);
    panel->resize();

    const auto shot = screen.frame([&] { window.draw(); }, Color(1, 1, 1));
    auto expected = [&](int x, int y) -> Rgba {
        auto in = [&](float x1, float y1, float x2, float y2) { return x >= x1 && x < x2 && y >= y1 && y < y2; };
        if (!in(8, 4, 72, 52)) return {255, 255, 255, 255};
        if (in(58, 24, 72, 32)) return toRgba(green);
        if (in(52, 34, 68, 46)) return toRgba(blue);
        if (in(12, 8, 32, 18)) return toRgba(red);
        return toRgba(panelGrey);
    };
    int wrong = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            if (!pixelNear(shot, x, y, expected(x, y))) {
                if (++wrong < 5) ADD_FAILURE() << pixelNear(shot, x, y, expected(x, y)).message();
            }
    EXPECT_EQ(wrong, 0);

    // The frame buffer itself holds the window's area alone.
    const auto cached = window.getFbo()->readPixels8u();
    ASSERT_EQ(cached.getWidth(), 64);
    ASSERT_EQ(cached.getHeight(), 48);
    for (int y = 0; y < 48; y += 3)
        for (int x = 0; x < 64; x += 3) ASSERT_TRUE(pixelNear(cached, x, y, expected(x + 8, y + 4)));
}

TEST_F(WindowTest, InvalidatedWindowDrawsDirectlyAndMakesNoFrameBufferUntilRevalidated) {
    Screen screen(120, 80);
    Rectf area(0, 0, 60, 40);
    SimpleWindow window(area);
    auto panel = addPanel(window);
    screen.frame([&] { window.draw(); });
    const auto original = window.getFbo();
    const int before = panel->draws;

    window.invalidate();
    for (int w = 62; w <= 70; w += 2) {
        area = Rectf(0, 0, float(w), 40); // the owner moves the splitter
        window.resize();
        const auto shot = screen.frame([&] { window.draw(); });
        EXPECT_EQ(window.getFbo(), original); // no frame buffer while dragging
        // Drawn straight to the screen, clipped to the window's area plus the scissor's spare pixel.
        EXPECT_TRUE(pixelNear(shot, w - 1, 20, toRgba(panelGrey)));
        EXPECT_TRUE(pixelNear(shot, w + 2, 20, {0, 0, 0, 255}));
    }
    EXPECT_EQ(panel->draws, before + 5);

    window.revalidate();
    screen.frame([&] { window.draw(); });
    ASSERT_TRUE(window.getFbo());
    EXPECT_NE(window.getFbo(), original);
    EXPECT_EQ(window.getFbo()->getSize(), glm::ivec2(70, 40));
    screen.frame([&] { window.draw(); });
    EXPECT_EQ(panel->draws, before + 6);
}

// Start-up lays the windows out for the splash and again for the final window before the first
// frame draws them: no buffer is made for a size nothing is drawn at.
TEST_F(WindowTest, LayoutsBeforeTheFirstRenderMakeOneFrameBufferAtTheDrawnSize) {
    Screen screen(200, 160);
    Rectf area(0, 0, 70, 40);
    SimpleWindow window(area);
    auto panel = addPanel(window);
    for (const Rectf& r : {Rectf(0, 0, 90, 50), Rectf(0, 0, 120, 70), Rectf(10, 10, 160, 110)}) {
        window.setRect(r);
        EXPECT_FALSE(window.getFbo());
    }
    const auto shot = screen.frame([&] { window.draw(); });
    ASSERT_TRUE(window.getFbo());
    EXPECT_EQ(window.getFbo()->getSize(), glm::ivec2(150, 100));
    EXPECT_EQ(panel->draws, 1);
    EXPECT_TRUE(pixelNear(shot, 100, 80, toRgba(panelGrey)));
    const auto made = window.getFbo();
    screen.frame([&] { window.draw(); });
    EXPECT_EQ(window.getFbo(), made);
    EXPECT_EQ(panel->draws, 1);

    // A new size lets the old buffer go; the next render makes one at the new size and shows it.
    window.setRect(Rectf(0, 50, 100, 110));
    EXPECT_FALSE(window.getFbo());
    const auto resized = screen.frame([&] { window.draw(); });
    ASSERT_TRUE(window.getFbo());
    EXPECT_EQ(window.getFbo()->getSize(), glm::ivec2(100, 60));
    EXPECT_EQ(panel->draws, 2);
    EXPECT_TRUE(pixelNear(resized, 90, 80, toRgba(panelGrey)));
    EXPECT_TRUE(pixelNear(resized, 130, 80, {0, 0, 0, 255}));
}

TEST_F(WindowTest, SameDevicePixelSizeKeepsTheFrameBuffer) {
    Rectf area(0, 0, 60, 40);
    SimpleWindow window(area);
    addPanel(window);
    const auto original = window.getFbo();
    window.setRect(Rectf(5, 5, 65, 45));
    EXPECT_EQ(window.getFbo(), original);
    // A zero-wide area on a whole pixel leaves the old frame buffer in place.
    window.setRect(Rectf(10, 0, 10, 50));
    EXPECT_EQ(window.getFbo(), original);
}

TEST_F(WindowTest, AddingAndSelectingPanels) {
    Screen screen(60, 40);
    Rectf area(0, 0, 60, 40);
    SimpleWindow window(area);
    auto first = addPanel(window);
    screen.frame([&] { window.draw(); });
    auto second = addPanel(window);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(window.getCurrentContent(), second);
    screen.frame([&] { window.draw(); });
    EXPECT_EQ(first->draws, 1);
    EXPECT_EQ(second->draws, 1);

    window.selectContent(0);
    EXPECT_EQ(window.getCurrentContent(), first);
    screen.frame([&] { window.draw(); });
    EXPECT_EQ(first->draws, 2); // rendered anew

    window.selectContent(7);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(window.getCurrentContent());
}

namespace {

// A panel with news in every frame, as the turning prop of the preview: each render fills it
// with the next of two colours.
class AlwaysChangingContent : public Content {
public:
    using Content::Content;
    bool newRender() override { return true; }
    void draw() override {
        ++draws;
        Draw::rect(getParentRect(), draws % 2 == 1 ? ColorA(1, 0, 0, 1) : ColorA(0, 0, 1, 1));
    }
    int draws = 0;
};

} // namespace

TEST_F(WindowTest, AFrameDrawnInPartsRendersAChangingPanelOnceAndShowsThatRenderInEveryPart) {
    Screen screen(100, 80);
    Rectf area(0, 0, 100, 80);
    SimpleWindow window(area);
    auto panel = std::make_shared<AlwaysChangingContent>(window.getContentRect(), window.getViewRect());
    window.addContent(panel);
    // Three parts far apart: drawn in three passes.
    platform::FrameRegion region;
    region.add(platform::FrameBox{0, 0, 10, 10});
    region.add(platform::FrameBox{45, 35, 55, 45});
    region.add(platform::FrameBox{90, 70, 100, 80});
    for (int frame = 1; frame <= 2; ++frame) {
        const auto shot = screen.frame([&] {
            platform::App::drawClipped(region, {100, 80}, {100, 80}, [&] { window.draw(); });
        });
        EXPECT_EQ(panel->draws, frame);
        const Rgba shown = frame % 2 == 1 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
        for (const glm::ivec2 p : {glm::ivec2(5, 5), glm::ivec2(50, 40), glm::ivec2(95, 75)})
            EXPECT_TRUE(pixelNear(shot, p.x, p.y, shown)) << "frame " << frame;
        // Outside the parts the frame keeps what was there.
        EXPECT_TRUE(pixelNear(shot, 30, 20, Rgba{0, 0, 0, 255}));
        EXPECT_EQ(platform::App::drawPass(), 0);
    }
}

// The screen is given only the boxes a frame drawn in parts says it drew: every pixel drawn lies
// in them, and every pixel in them was drawn.
TEST_F(WindowTest, AFrameDrawnInPartsNamesTheDevicePixelsItDrew) {
    using platform::FrameBox;
    struct Case {
        const char* what;
        std::vector<FrameBox> parts; // none: the whole window asked for
        glm::ivec2 drawable;
        bool whole;
        int passes;
    } cases[] = {
        {"the whole window", {}, {100, 80}, true, 1},
        {"three parts far apart", {{0, 0, 10, 10}, {45, 35, 55, 45}, {90, 70, 100, 80}}, {100, 80}, false, 3},
        {"the same at twice the pixels", {{0, 0, 10, 10}, {45, 35, 55, 45}, {90, 70, 100, 80}}, {200, 160}, false, 3},
        {"two overlapping parts, in one pass over their bounds", {{10, 10, 50, 50}, {20, 20, 60, 60}}, {100, 80}, false,
         1},
        {"parts between the points' pixels", {{10.5f, 20.25f, 30.75f, 40.5f}}, {100, 80}, false, 1},
        {"a part reaching out of the window", {{90, 70, 130, 100}}, {100, 80}, false, 1},
        {"five eighths of the window, still a part", {{0, 0, 100, 50}}, {100, 80}, false, 1},
        {"parts over three quarters of the window", {{0, 0, 100, 61}}, {100, 80}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screen screen(c.drawable.x, c.drawable.y);
        platform::FrameRegion region;
        if (c.parts.empty()) region.addWhole();
        for (const FrameBox& b : c.parts) region.add(b);
        int passes = 0;
        platform::App::DrawnPixels drawn;
        const platform::Surface8u shot = screen.frame([&] {
            drawn = platform::App::drawClipped(region, {100, 80}, c.drawable, [&] {
                ++passes;
                glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT);
            });
        });
        EXPECT_EQ(drawn.whole, c.whole);
        EXPECT_EQ(passes, c.passes);
        if (!c.whole) { EXPECT_EQ(drawn.count, c.passes); }
        int wrong = 0;
        for (int y = 0; y < c.drawable.y; ++y)
            for (int x = 0; x < c.drawable.x; ++x) {
                bool inside = drawn.whole;
                for (int i = 0; i < drawn.count; ++i) {
                    const platform::PixelBox& b = drawn.boxes[i];
                    // GL's rows from the bottom, the picture's from the top.
                    const int row = c.drawable.y - 1 - y;
                    inside = inside || (x >= b.x && x < b.x + b.width && row >= b.y && row < b.y + b.height);
                }
                if (inside != (pixelAt(shot, x, y).r == 255)) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}
