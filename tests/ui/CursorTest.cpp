/*
 * Checks the cursor singleton: the pictures it draws around the mouse, the switch between the
 * system arrow and a drawn cursor, and the tooltip's timing, place and look. The fixture replaces
 * the clock and the window size, so a test sets the time by hand and steps frames by calling
 * update. Mouse moves and drags go in through the same handlers the application uses. Drawing is
 * checked by reading pixels back from an off-screen frame.
 */
#include <cmath>
#include <map>

#include "TestWidgets.h"
#include "UiGlTest.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/DrawStack.h"
#include "platform/GlTexture.h"

using namespace gm;
using namespace lwtest;

namespace {

constexpr int windowWidth = 200, windowHeight = 160;

// The cursor outlives each test, so SetUp brings it to a known state and TearDown takes away the
// clock that reads a member of the fixture.
class CursorTest : public UiGlTest {
protected:
    void SetUp() override {
        UiGlTest::SetUp();
        Cursor& c = cursor();
        c.setClock([this] { return now; });
        c.setWindowSizeSource([] { return glm::ivec2(windowWidth, windowHeight); });
        // The first callback counts returns to the system arrow, the second counts changes to a
        // drawn cursor.
        c.setup([this] { ++systemCalls; }, [this] { ++drawnCalls; });
        c.clearTooltip();
        Cursor::setTooltip("", Rectf());
        c.clearTooltip();
        Cursor::setKind(-1);
        move(100, 100);
        c.update();
        // The reset above may itself cause a switch, so the counters start from zero only after
        // it.
        systemCalls = drawnCalls = 0;
    }
    void TearDown() override {
        Cursor::setKind(-1);
        cursor().clearTooltip();
        cursor().setClock(nullptr);
        cursor().setWindowSizeSource(nullptr);
        UiGlTest::TearDown();
    }
    static Cursor& cursor() { return Cursor::getInstance(); }
    // What the application hands the cursor for each mouse move.
    void move(int x, int y) { cursor().onMouseMove(mouseAt(x, y)); }
    void drag(int x, int y) { cursor().onMouseDrag(mouseAt(x, y, platform::MouseEvent::None)); }

    // An opaque single-colour texture, so the green channel alone tells a covered pixel from an
    // uncovered one.
    static TextureRef makeSolid() {
        platform::Surface8u s(4, 4, true);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) s.setPixel(x, y, 0, 255, 0, 255);
        return platform::Texture2d::create(s, platform::TextureFormat().filter(GL_NEAREST));
    }

    // The time in seconds that the cursor's clock returns; it moves only when a test changes it.
    double now = 10.0;
    int systemCalls = 0, drawnCalls = 0;
};

} // namespace

TEST_F(CursorTest, LoadsElevenPicturesAndDrawsThemInsideTheirRectangles) {
    cursor().loadCursors();
    ASSERT_EQ(Cursor::images.size(), 11u);
    Screen screen(windowWidth, windowHeight);
    move(100, 80);
    for (const auto& [kind, image] : Cursor::images) {
        ASSERT_TRUE(image.texture) << kind;
        Cursor::setKind(kind);
        const auto shot = screen.frame([] { cursor().draw(); });
        // The picture rectangles are relative to the mouse, so the mouse position of (100, 80) is
        // added.
        const Rectf r(image.rect.x1 + 100, image.rect.y1 + 80, image.rect.x2 + 100, image.rect.y2 + 80);
        int ink = 0, outside = 0;
        for (int y = 0; y < windowHeight; ++y)
            for (int x = 0; x < windowWidth; ++x) {
                const Rgba p = pixelAt(shot, x, y);
                // Black counts as background, so black parts of a picture add no ink.
                if (p.r + p.g + p.b == 0) continue;
                ++ink;
                // A pixel is outside only when it lies wholly beyond an edge, which lets partly
                // covered border pixels pass.
                if (x + 1 < r.x1 || x > r.x2 || y + 1 < r.y1 || y > r.y2) ++outside;
            }
        EXPECT_GT(ink, 10) << "kind " << kind;
        EXPECT_EQ(outside, 0) << "kind " << kind;
    }
}

TEST_F(CursorTest, EachKindCoversItsRectangleAroundTheMouse) {
    cursor().loadCursors();
    // The pictures are shared static state. The copy is put back at the end of the test, and since
    // the checks are EXPECT, a failed one still gets there.
    const std::map<int, CursorImage> pictures = Cursor::images;
    // Opaque stand-ins show exactly where each picture lands.
    const auto solid = makeSolid();
    for (auto& entry : Cursor::images) entry.second.texture = solid;

    const struct {
        int kind;
        Rectf expected;
    } cases[] = {
        {0, {90, 93, 110, 107}},    {1, {93.5f, 90.5f, 106.5f, 109.5f}}, {2, {90, 90, 110, 110}},
        {3, {95.5f, 91, 104.5f, 109}}, {4, {90, 90, 122, 110}},          {5, {90, 90, 122, 110}},
        {6, {100, 100, 119, 115}},  {7, {100, 100, 119, 115}},           {8, {100, 100, 119, 115}},
        {9, {100, 100, 119, 115}},  {10, {90, 93, 124, 115}},
    };
    // At content scale 2 every edge, the half points included, falls between device pixels.
    DrawStack::setContentScale(2.0f);
    Screen screen(2 * windowWidth, 2 * windowHeight);
    move(100, 100);
    for (const auto& c : cases) {
        Cursor::setKind(c.kind);
        const auto shot = screen.frame([] { cursor().draw(); });
        int wrong = 0;
        for (int y = 0; y < 2 * windowHeight; ++y)
            for (int x = 0; x < 2 * windowWidth; ++x) {
                // Pixel centres fall on quarter points: around the edge 93.5, pixel 186 has its
                // centre at 93.25 and pixel 187 at 93.75, so no centre lies on an edge.
                const float cx = (float(x) + 0.5f) / 2.0f, cy = (float(y) + 0.5f) / 2.0f;
                const bool covered =
                    cx >= c.expected.x1 && cx < c.expected.x2 && cy >= c.expected.y1 && cy < c.expected.y2;
                if (pixelAt(shot, x, y).g != (covered ? 255 : 0)) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "kind " << c.kind;
    }
    // The system arrow and kinds without a picture draw nothing.
    for (int kind : {-1, 42}) {
        Cursor::setKind(kind);
        const auto shot = screen.frame([] { cursor().draw(); });
        // Device pixel (200, 200) is the mouse point (100, 100) at scale 2.
        EXPECT_EQ(pixelAt(shot, 200, 200).g, 0) << kind;
    }
    Cursor::images = pictures;
}

TEST_F(CursorTest, SystemArrowAndDrawnCursorSwitchOnlyAtTransitions) {
    cursor().loadCursors();
    // The counts are running totals, so the order of the steps matters.
    const struct {
        int kind;
        int system, drawn;
    } steps[] = {
        {0, 0, 1},  // arrow -> picture hides the arrow
        {3, 0, 1},  // picture -> picture: neither
        {-1, 1, 1}, // back to the arrow
        {4, 1, 2},
        {42, 2, 2}, // a kind without a picture is the arrow
    };
    for (const auto& s : steps) {
        Cursor::setKind(s.kind);
        cursor().update();
        EXPECT_EQ(systemCalls, s.system) << "kind " << s.kind;
        EXPECT_EQ(drawnCalls, s.drawn) << "kind " << s.kind;
    }
    // Makes a drawn cursor active again, so that leaving the window has something to switch back
    // from.
    Cursor::setKind(2);
    cursor().update();
    EXPECT_TRUE(cursor().isDrawnCursorActive());
    // Leaving the window brings the arrow back and resets the kind.
    move(windowWidth, 50);
    cursor().update();
    EXPECT_EQ(Cursor::currentKind, -1);
    EXPECT_FALSE(cursor().isDrawnCursorActive());
    EXPECT_EQ(systemCalls, 3);
}

TEST_F(CursorTest, TooltipWaitsFadesInAndFadesOutOverFrames) {
    const Rectf area(80, 80, 140, 100);
    Cursor::setTooltip("Play", area);
    EXPECT_EQ(cursor().getTooltipState(), Cursor::tooltipPending);
    // Repeating the request every frame does not delay it.
    for (double t : {10.1, 10.2, 10.29}) {
        // The delay counts from the first request at 10.0: 0.29 seconds later the tooltip is still
        // waiting, and at 0.31 it starts to appear.
        now = t;
        Cursor::setTooltip("Play", area);
        cursor().update();
        EXPECT_EQ(cursor().getTooltipState(), Cursor::tooltipPending) << t;
        EXPECT_EQ(cursor().getTooltipAlpha(), 0.0f);
    }
    now = 10.31;
    std::vector<float> alphas;
    for (int frame = 0; frame < 5; ++frame) {
        // The clock stands still here, so the fade is counted in updates: each adds 0.2 to the
        // alpha, and the fifth reaches 1.
        cursor().update();
        alphas.push_back(cursor().getTooltipAlpha());
    }
    EXPECT_NEAR(alphas[0], 0.2f, 1e-6);
    EXPECT_NEAR(alphas[3], 0.8f, 1e-6);
    EXPECT_EQ(alphas[4], 1.0f);
    EXPECT_EQ(cursor().getTooltipState(), Cursor::tooltipShown);

    move(120, 90); // within the area: stays
    cursor().update();
    EXPECT_EQ(cursor().getTooltipState(), Cursor::tooltipShown);
    // The area ends at x = 140. The move itself starts the fade-out, without waiting for an
    // update.
    move(150, 90);
    EXPECT_EQ(cursor().getTooltipState(), Cursor::tooltipFadingOut);
    int frames = 0;
    // The limit of 20 keeps a fade that does not end from hanging the test. Five float steps of
    // 0.2 leave a tiny rest above 0, so a sixth frame is needed.
    while (cursor().getTooltipState() == Cursor::tooltipFadingOut && frames < 20) {
        cursor().update();
        ++frames;
        if (frames == 5) {
            EXPECT_GT(cursor().getTooltipAlpha(), 0.0f); // just above 0 after five steps
        }
    }
    EXPECT_EQ(frames, 6);
    EXPECT_EQ(cursor().getTooltipState(), Cursor::tooltipIdle);
    EXPECT_EQ(Cursor::getTooltipText(), "");

    // A new text restarts the delay.
    Cursor::setTooltip("Stop", area);
    now = 10.5;
    // Only 0.19 seconds have passed since the new request. The mouse is outside the area already,
    // but update alone does not cancel a tooltip; a move does.
    cursor().update();
    EXPECT_EQ(cursor().getTooltipState(), Cursor::tooltipPending);
}

TEST_F(CursorTest, LeavingOrDraggingCancelsAPendingTooltip) {
    const Rectf area(80, 80, 140, 100);
    move(100, 90);
    Cursor::setTooltip("Play", area);
    move(10, 10);
    // Ten frames of 0.1 seconds go well past the delay, so a tooltip that was still pending would
    // show.
    for (int frame = 0; frame < 10; ++frame) {
        now += 0.1;
        cursor().update();
        EXPECT_EQ(cursor().getTooltipAlpha(), 0.0f);
    }
    EXPECT_EQ(Cursor::getTooltipText(), "");

    move(100, 90);
    Cursor::setTooltip("Pause", area);
    now += 0.4;
    cursor().update();
    EXPECT_EQ(cursor().getTooltipState(), Cursor::tooltipFadingIn);
    // The new position is still inside the area, so it is the drag that ends the tooltip.
    drag(101, 90);
    EXPECT_EQ(cursor().getTooltipState(), Cursor::tooltipFadingOut);
}

TEST_F(CursorTest, TooltipTextShowsQuestionMarksForNonAscii) {
    // The escapes are a two-byte and a three-byte UTF-8 sequence, and each becomes one question
    // mark rather than one per byte. The letter after \xBC is not a hex digit, so it ends the
    // escape.
    Cursor::setTooltip("Gr\xC3\xBCn \xE2\x82\xAC", Rectf(0, 0, 10, 10));
    EXPECT_EQ(Cursor::getTooltipText(), "Gr?n ?");
}

TEST_F(CursorTest, TooltipBoxLiesBelowTheMouseAndInsideTheWindow) {
    const glm::vec2 text = Draw::measureMultilineText("Play", 13.0f);
    // The area follows the mouse, and showTooltipNow skips the delay, so the box can be read
    // without stepping the clock.
    auto box = [&](int x, int y) {
        move(x, y);
        Cursor::setTooltip("Play", Rectf(float(x) - 5, float(y) - 5, float(x) + 5, float(y) + 5));
        cursor().showTooltipNow();
        return cursor().getTooltipBox();
    };
    // The box starts 20 below the mouse and is larger than its text by 10 across and 6 down.
    EXPECT_EQ(box(50, 50), Rectf(50, 70, 60 + text.x, 76 + text.y));
    // Near the bottom it moves above the mouse, 10 points clear of it.
    const Rectf low = box(50, windowHeight - 10);
    EXPECT_EQ(low.y2, windowHeight - 20);
    EXPECT_EQ(low.y1, windowHeight - 20 - (text.y + 6));
    // At the right edge it is pushed back inside.
    const Rectf right = box(windowWidth - 5, 50);
    EXPECT_EQ(right.x2, windowWidth);
    // The box is moved, not cut: its width stays the text's plus 10.
    EXPECT_EQ(right.getWidth(), text.x + 10);
}

TEST_F(CursorTest, TooltipDrawsShadowBoxOutlineAndText) {
    move(40, 40);
    const Rectf area(30, 30, 50, 50);
    Cursor::setTooltip("Play", area);
    now += 0.31;
    for (int frame = 0; frame < 5; ++frame) cursor().update();
    ASSERT_EQ(cursor().getTooltipAlpha(), 1.0f);
    const Rectf b = cursor().getTooltipBox();
    Screen screen(windowWidth, windowHeight);
    // A white background makes the translucent shadow measurable: 255 * 0.67 is about 171.
    const auto shot = screen.frame([] { cursor().draw(); }, Color(1, 1, 1));
    EXPECT_TRUE(pixelNear(shot, int(b.x1) + 2, int(b.y2) - 2, toRgba(ColorA(0.08f, 0.08f, 0.08f, 1)), 2));
    EXPECT_TRUE(pixelNear(shot, int(b.x1) + 20, int(b.y1), toRgba(ColorA(0.442f, 0.442f, 0.458f, 1)), 2));
    // The shadow shows below and right of the box, at a third black.
    EXPECT_TRUE(pixelNear(shot, int(b.x2) + 2, int(b.y2) + 2, {171, 171, 171, 255}, 2));
    EXPECT_TRUE(pixelNear(shot, int(b.x2) + 4, int(b.y2) + 5, {255, 255, 255, 255}));
    // White glyphs somewhere inside the box.
    int white = 0;
    // The loop stays clear of the outline, and the box colour is far darker than the limit of 200,
    // so what it counts is text.
    for (int y = int(b.y1) + 2; y < int(b.y2) - 1; ++y)
        for (int x = int(b.x1) + 2; x < int(b.x2) - 1; ++x) white += pixelAt(shot, x, y).r > 200;
    EXPECT_GT(white, 5);
}
