#include <cmath>

#include "WidgetTestSupport.h"
#include "core/ColourUtils.h"
#include "core/Draw.h"
#include "platform/KeyCodes.h"
#include "widgets/ColorWheel.h"

using namespace gm;
using namespace lwtest;

namespace {

// A wheel of 175 at (10.5, 10.5): its centre falls on the whole point (98, 98).
class ColorWheelTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        wheel = std::make_unique<ColorWheel>(parent, clip, glm::vec2(10.5f, 10.5f), &colour,
                                             ColorWheel::Format().setSize(175));
    }
    void click(int x, int y, unsigned modifiers = 0) {
        gm::MouseEvent down = mouseAt(x, y, platform::MouseEvent::Left, modifiers);
        wheel->mouseDown(down);
        gm::MouseEvent up = releaseAt(x, y);
        wheel->mouseUp(up);
        wheel->update();
    }
    void dragTo(int x, int y, unsigned modifiers = 0) {
        gm::MouseEvent e({x, y}, platform::MouseEvent::None, platform::MouseEvent::Left, modifiers);
        wheel->mouseDrag(e);
    }
    // A point at a hue and a distance from the centre (angles grow clockwise on screen).
    static glm::ivec2 at(float hue, float radius) {
        const float a = hue * 6.2831855f;
        return {int(std::lround(98.0f + radius * std::cos(a))), int(std::lround(98.0f + radius * std::sin(a)))};
    }
    Color colour{1.0f, 0.0f, 0.0f};
    std::unique_ptr<ColorWheel> wheel;
};

} // namespace

TEST_F(ColorWheelTest, GeometryOfA175Square) {
    EXPECT_FLOAT_EQ(wheel->getThickness(), 14.0f);
    EXPECT_FLOAT_EQ(wheel->getOuterRadius(), 87.5f);
    EXPECT_FLOAT_EQ(wheel->getInnerRadius(), 73.5f);
    EXPECT_EQ(wheel->getCenter(), glm::vec2(98.0f, 98.0f));
    // Red: the hue corner points right, 69.5 from the centre (k = 4).
    EXPECT_NEAR(wheel->getCorners()[0].x, 98.0f + 69.5f, 1e-3);
    EXPECT_NEAR(wheel->getCorners()[0].y, 98.0f, 1e-3);
    EXPECT_NEAR(glm::length(wheel->getTriangleMarker() - wheel->getCorners()[0]), 0.0f, 1e-2);
}

TEST_F(ColorWheelTest, RingClicksPickTheHueAtTheirAngle) {
    struct Case {
        glm::ivec2 point;
        float hue;
    };
    const Case cases[] = {
        {{98 + 80, 98}, 0.0f},
        {{98, 98 + 80}, 0.25f}, // a quarter turn clockwise on screen
        {{98, 98 - 80}, 0.75f},
        {{98 - 80, 98}, 0.5f},
        {{160, 160}, 0.125f}, // 87.7 from the centre: within a point of the outer edge
    };
    for (const Case& c : cases) {
        colour = Color(1, 0, 0);
        wheel->update();
        click(c.point.x, c.point.y);
        EXPECT_NEAR(wheel->getHsv().x, c.hue, 1e-4) << c.point.x << "," << c.point.y;
        const Color want = utils::hsvToRgbSmooth(c.hue, 1.0f, 1.0f);
        EXPECT_NEAR(colour.r, want.r, 1e-4);
        EXPECT_NEAR(colour.g, want.g, 1e-4);
        EXPECT_NEAR(colour.b, want.b, 1e-4);
    }
}

TEST_F(ColorWheelTest, ShiftSnapsTheHueToTwelveSteps) {
    const glm::ivec2 start = at(0.5f, 80);
    struct Case {
        float hue, want;
    };
    for (const Case& c : {Case{0.04f, 0.0f}, Case{0.045f, 1.0f / 12.0f}, Case{0.97f, 1.0f}, Case{0.3f, 1.0f / 3.0f}}) {
        gm::MouseEvent down = pressAt(start.x, start.y);
        wheel->mouseDown(down);
        ASSERT_TRUE(wheel->isDraggingHue());
        // Far out, so that the whole-point position keeps the hue's rounding.
        const glm::ivec2 p = at(c.hue, 1000);
        dragTo(p.x, p.y, platform::Mod::Shift);
        EXPECT_NEAR(wheel->getHsv().x, c.want, 1e-5) << c.hue;
        EXPECT_TRUE(wheel->isDiscrete());
        dragTo(p.x, p.y);
        EXPECT_FALSE(wheel->isDiscrete()) << "Shift released";
        gm::KeyEvent shift(platform::Key::LShift, 0, platform::Mod::Shift);
        wheel->keyDown(shift);
        EXPECT_TRUE(wheel->isDiscrete()) << "Shift pressed during a ring drag";
        gm::MouseEvent up = releaseAt(500, 500);
        wheel->mouseUp(up);
        EXPECT_FALSE(wheel->isDiscrete());
        EXPECT_FALSE(wheel->isDraggingHue()) << "a release anywhere ends the drag";
    }
}

TEST_F(ColorWheelTest, TrianglePicksSaturationAndValue) {
    const auto corners = wheel->getCorners(); // hue, black, white; red points right
    auto mid = [](glm::vec2 a, glm::vec2 b) { return (a + b) * 0.5f; };
    auto inside = [](glm::vec2 corner) { return corner + (glm::vec2(98, 98) - corner) * 0.03f; };
    struct Case {
        glm::vec2 point;
        float s, v, tolerance;
        bool checkS = true;
    };
    const Case cases[] = {
        {mid(corners[0], corners[2]), 0.5f, 1.0f, 0.02f},
        {mid(corners[0], corners[1]), 1.0f, 0.5f, 0.02f},
        {{98, 98}, 0.5f, 2.0f / 3.0f, 1e-4f},
        // Whole points just inside the corners.
        {inside(corners[2]), 0.0001f, 1.0f, 0.04f},
        {inside(corners[1]), 0.0001f, 0.0001f, 0.04f, false}, // s is s / v there: any value
    };
    for (const Case& c : cases) {
        colour = Color(1, 0, 0);
        wheel->update();
        click(int(std::lround(c.point.x)), int(std::lround(c.point.y)));
        if (c.checkS) { EXPECT_NEAR(wheel->getHsv().y, c.s, c.tolerance) << c.point.x << "," << c.point.y; }
        EXPECT_NEAR(wheel->getHsv().z, c.v, c.tolerance) << c.point.x << "," << c.point.y;
        EXPECT_NEAR(wheel->getHsv().x, 0.0f, 1e-4) << "the hue stays";
    }
    // Beyond the hue corner but within 6 points of the marker: the triangle, not the ring, takes it.
    colour = Color(0.5f, 0.2f, 0.2f);
    wheel->update();
    colour = Color(1, 0, 0);
    wheel->update();
    gm::MouseEvent down = pressAt(171, 98);
    wheel->mouseDown(down);
    EXPECT_TRUE(wheel->isDraggingTriangle());
    EXPECT_FALSE(wheel->isDraggingHue());
    EXPECT_NEAR(glm::length(wheel->getTriangleMarker() - corners[0]), 0.0f, 0.01f) << "onto the outline";
    gm::MouseEvent up = releaseAt(171, 98);
    wheel->mouseUp(up);
    // Between the triangle and the ring, away from the marker: nothing.
    const glm::ivec2 gap = at(1.0f / 6.0f, 70);
    gm::MouseEvent between = pressAt(gap.x, gap.y);
    wheel->mouseDown(between);
    EXPECT_FALSE(wheel->isDraggingTriangle());
    EXPECT_FALSE(wheel->isDraggingHue());
}

TEST_F(ColorWheelTest, FollowsTheColourAndKeepsAHueDragOffTheRing) {
    colour = Color(0.5f, 0.5f, 0.5f);
    wheel->update();
    const auto& c = wheel->getCorners();
    const glm::vec2 m = wheel->getTriangleMarker();
    const glm::vec2 edge = c[2] - c[1], rel = m - c[1];
    EXPECT_NEAR(edge.x * rel.y - edge.y * rel.x, 0.0f, 1e-2) << "grey sits on the black-white edge";

    colour = Color(1, 0, 0);
    wheel->update();
    gm::MouseEvent down = pressAt(98 + 80, 98);
    wheel->mouseDown(down);
    dragTo(98, 400); // far below, outside the square
    wheel->update();
    EXPECT_NEAR(wheel->getHsv().x, 0.25f, 1e-4);
    EXPECT_EQ(colour, utils::hsvToRgbSmooth(0.25f, 1.0f, 1.0f)) << "written at the next update";

    // Events someone else took, and a hidden wheel, change nothing.
    gm::MouseEvent up = releaseAt(0, 0);
    wheel->mouseUp(up);
    gm::MouseEvent taken = handled(pressAt(98 + 80, 98));
    wheel->mouseDown(taken);
    EXPECT_FALSE(wheel->isDraggingHue());
    wheel->hide();
    gm::MouseEvent hiddenPress = pressAt(98 + 80, 98);
    wheel->mouseDown(hiddenPress);
    EXPECT_FALSE(wheel->isDraggingHue());
}

TEST_F(ColorWheelTest, DrawsTheRingAndTheTriangle) {
    Screen screen(200, 200);
    auto frame = screen.frame([&] { wheel->draw(); gm::Draw::flush(); });
    for (float hue : {0.25f, 0.5f, 0.75f, 0.125f}) {
        const glm::ivec2 p = at(hue, 80.5f);
        EXPECT_TRUE(pixelNear(frame, p.x, p.y, toRgba(ColorA(utils::hsvToRgbSmooth(hue, 1, 1), 1)), 3)) << hue;
    }
    EXPECT_TRUE(pixelNear(frame, 12, 12, {0, 0, 0, 255})) << "outside the ring";
    // The triangle: white toward the white corner, black toward the black one, through the
    // hue's colour near its corner (the marker sits there for red).
    const auto& c = wheel->getCorners();
    const glm::vec2 centre(98, 98);
    auto near = [&](const glm::vec2& corner) {
        const glm::vec2 p = corner + (centre - corner) * 0.12f;
        return glm::ivec2(int(p.x), int(p.y));
    };
    const glm::ivec2 white = near(c[2]), black = near(c[1]);
    EXPECT_GT(pixelAt(frame, white.x, white.y).g, 190);
    EXPECT_LT(pixelAt(frame, black.x, black.y).r, 40);
    const Rgba middle = pixelAt(frame, 98 + 20, 98);
    EXPECT_GT(middle.r, middle.g + 40) << "reddish between the centre and the hue corner";
}
