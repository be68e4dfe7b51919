// Illustrations of the firmware update wizard's steps and outcomes. They are drawn in
// colour on the dialog's dark background (the page tints them white, which keeps them as
// they are) and sized at twice the points each page draws them at.
#include "Motifs.h"
#include "Picture.h"
#include "StrokeFont.h"

#include <cmath>
#include <string>

namespace pictures {

using namespace motifs;

namespace {

// Lights are passed around as pointers to these colours, with null meaning off; at namespace scope
// they outlive each drawing call.
const Color kBody{0.2f, 0.21f, 0.24f, 1};
const Color kEdge = Color::grey(0.62f);
const Color kCable = Color::grey(0.7f);
const Color kGreen{0.15f, 0.9f, 0.3f, 1};
const Color kBlue{0.15f, 0.5f, 1, 1};
const Color kLedOff = Color::grey(0.38f);
const Color kArrowGrey = Color::grey(0.5f);
const Color kScreen{0.1f, 0.28f, 0.45f, 1};

// The edge goes on second because its band reaches 0.8 to either side of the outline, and the body
// would cover the inner half.
void device(Canvas& c, const Shape& shape) {
    c.fill(shape, kBody);
    c.fill(shape.outline(1.6f), kEdge);
}

// A light that glows in its colour, or a dull dot when off.
void led(Canvas& c, Vec2 at, float r, const Color* color) {
    if (!color) {
        c.fill(Shape::circle(at, r), kLedOff);
        return;
    }
    // The faint halo comes first so that the solid dot stays on top of it.
    c.fill(Shape::circle(at, r * 2.6f), color->withAlpha(0.35f), r * 2);
    c.fill(Shape::circle(at, r), *color);
}

// Short rays around a point at the given angles (degrees, screen convention): the light is blinking.
const std::vector<float> kAllRound = {22.5f, 67.5f, 112.5f, 157.5f, 202.5f, 247.5f, 292.5f, 337.5f};
// Leaves out up and down, where an upright prop's tube carries on.
const std::vector<float> kSideways = {-25, 0, 25, 155, 180, 205};
// The same for a prop lying on its side: no rays along the tube.
const std::vector<float> kUpDown = {-115, -90, -65, 65, 90, 115};

// Each ray runs outwards between two radii: around (115, 40) with 18 and 28, angle 0 gives a line
// from (133, 40) to (143, 40). Pick inner larger than the device's half width, or the ray starts
// on its body.
void blinkRays(Canvas& c, Vec2 at, float inner, float outer, Color color, const std::vector<float>& angles) {
    for (float a : angles) {
        Vec2 p0 = arcPoints(at, inner, inner, a, a, 1)[0], p1 = arcPoints(at, outer, outer, a, a, 1)[0];
        c.fill(Shape::line(p0, p1, 2), color);
    }
}

void laptop(Canvas& c, Box b) {
    float w = b.x2 - b.x1, h = b.y2 - b.y1;
    // The lid takes the middle 80% of the width and the top 82% of the height; the base below
    // widens to the full box at its bottom edge.
    Box lid{b.x1 + w * 0.1f, b.y1, b.x2 - w * 0.1f, b.y1 + h * 0.82f};
    device(c, Shape::roundRect(lid, 4));
    // The blend is measured over the lid, not the inset screen, so it never quite reaches either
    // end colour. For a lid 73.8 high it runs from about 0.08 at the screen's top to 0.92 at its
    // bottom.
    c.fill(Shape::rect({lid.x1 + 6, lid.y1 + 6, lid.x2 - 6, lid.y2 - 6}), [lid](Vec2 p) {
        return Color::mix(kScreen, {0.05f, 0.12f, 0.22f, 1}, (p.y - lid.y1) / (lid.y2 - lid.y1));
    });
    // Growing by 1 rounds the corners, and makes the base reach slightly beyond the given box.
    device(c, Shape::polygon({{lid.x1 - 2, lid.y2 + 2}, {lid.x2 + 2, lid.y2 + 2}, {b.x2, b.y2}, {b.x1, b.y2}}).grown(1));
}

// The classic remote: a handheld with one big key, a status light and a short aerial.
void remote(Canvas& c, Box b, const Color* light) {
    float w = b.x2 - b.x1, h = b.y2 - b.y1, cx = (b.x1 + b.x2) * 0.5f;
    // Drawn before the body, which starts at 12% of the height and so hides the aerial's lower
    // end.
    c.fill(Shape::roundRect({b.x2 - w * 0.3f, b.y1, b.x2 - w * 0.14f, b.y1 + h * 0.2f}, 2), kEdge);
    device(c, Shape::roundRect({b.x1, b.y1 + h * 0.12f, b.x2, b.y2}, w * 0.22f));
    led(c, {cx, b.y1 + h * 0.28f}, w * 0.07f, light);
    c.fill(Shape::circle({cx, b.y1 + h * 0.55f}, w * 0.22f), Color::grey(0.45f));
    c.fill(Shape::circle({cx, b.y1 + h * 0.55f}, w * 0.22f).outline(1.2f), kEdge);
    // The socket sits at the bottom centre and sticks out by 1; cables to this remote aim for the
    // same x.
    c.fill(Shape::roundRect({cx - w * 0.15f, b.y2 - h * 0.06f, cx + w * 0.15f, b.y2 + 1}, 1), Color::grey(0.1f));
}

// The remote Pro: a wider unit with a display and a row of keys.
void remotePro(Canvas& c, Box b, const Color* light) {
    float w = b.x2 - b.x1, h = b.y2 - b.y1;
    device(c, Shape::roundRect(b, 10));
    c.fill(Shape::roundRect({b.x1 + w * 0.12f, b.y1 + h * 0.14f, b.x2 - w * 0.12f, b.y1 + h * 0.5f}, 3), kScreen);
    for (int i = 0; i < 4; ++i) {
        // Keys sit at 20, 40, 60 and 80% of the width, which keeps the row centred.
        float x = b.x1 + w * (0.2f + 0.2f * i);
        c.fill(Shape::circle({x, b.y1 + h * 0.72f}, w * 0.06f), Color::grey(0.45f));
    }
    led(c, {b.x2 - w * 0.1f, b.y1 + h * 0.07f + 2}, 2.5f, light);
}

// The last point is the centre of the plug, so the path must not be empty. The plug is 8 wide and
// 12 high whatever the direction, which suits a path that ends in a vertical run.
void cable(Canvas& c, std::vector<Vec2> path) {
    c.fill(Shape::polyline(path, 3), kCable);
    Vec2 end = path.back();
    c.fill(Shape::roundRect({end.x - 4, end.y - 6, end.x + 4, end.y + 6}, 1.5f), kCable);
}

Shape powerSymbol(Vec2 centre, float r, float width) {
    // The arc covers 280 degrees and leaves its gap from 230 to 310, centred on straight up (270),
    // where the bar passes through.
    return Shape::arc(centre, r, -50, 230, width) | Shape::line({centre.x, centre.y - r * 1.25f}, {centre.x, centre.y - r * 0.2f}, width);
}

// A ZO prop: a tube of lights with its button on the lower cap.
void zoProp(Canvas& c, Vec2 top, float length, const Color* lights) {
    float w = 22;
    device(c, Shape::roundRect({top.x - w * 0.5f, top.y, top.x + w * 0.5f, top.y + length}, w * 0.5f));
    // About one light per 16 units, so a length below 16 gives none. A prop of 130 gets 8.
    int n = int(length / 16);
    // Spreads the lights from 12 below the top to 18 above the bottom; for a length of 130 they
    // are 100 / 7, about 14.3, apart. The max avoids dividing by zero when there is a single
    // light.
    for (int i = 0; i < n; ++i) led(c, {top.x, top.y + 12 + (length - 30) * float(i) / float(std::max(1, n - 1))}, 3.2f, lights);
    c.fill(Shape::roundRect({top.x - 6, top.y + length, top.x + 6, top.y + length + 5}, 2), Color::grey(0.55f));
}

// A KPOI device: a ball-shaped head with a strap loop above it.
void kpoi(Canvas& c, Vec2 centre, float r, const Color* lights) {
    // The ring's lowest point is 1.07 r above the centre, inside the neck's span of 0.85 to 1.15
    // r, so strap, neck and head connect at any size. The head is drawn afterwards and covers the
    // neck's lower end.
    c.fill(Shape::ring({centre.x, centre.y - r * 1.45f}, r * 0.38f, 3), kEdge);
    c.fill(Shape::roundRect({centre.x - r * 0.2f, centre.y - r * 1.15f, centre.x + r * 0.2f, centre.y - r * 0.85f}, 2), kEdge);
    device(c, Shape::circle(centre, r));
    for (int i = 0; i < 6; ++i) {
        // Six lights at 30, 90 and so on up to 330 degrees, with a seventh in the centre.
        float a = 60.0f * i + 30;
        led(c, arcPoints(centre, r * 0.55f, r * 0.55f, a, a, 1)[0], r * 0.1f, lights);
    }
    led(c, centre, r * 0.1f, lights);
}

// The button with ten marks beside it: press it ten times quickly.
void tenPresses(Canvas& c, Vec2 button, float r) {
    c.fill(Shape::circle(button, r), Color::grey(0.8f));
    c.fill(Shape::ring(button, r * 1.6f, 1.5f), Color::grey(0.8f, 0.6f));
    // Only the starting offset scales with r; the marks stay 6 apart. For a button at x = 115 with
    // r = 6 they run from 130.6 to 184.6, clear of the ring around the button.
    for (int i = 0; i < 10; ++i) c.fill(Shape::circle({button.x + r * 2.6f + 6.0f * i, button.y}, 2.2f), kGreen);
}

Shape bigArrow(Vec2 from, Vec2 to) { return arrow(from, to, 5, 14, 11); }

void radioWaves(Canvas& c, Vec2 source, float a0, float a1, Color color) {
    for (float r : {16.0f, 28.0f, 40.0f}) c.fill(Shape::arc(source, r, a0, a1, 3), color);
}

void stepNumber(Canvas& c, Vec2 centre, const std::string& digit) {
    c.fill(Shape::circle(centre, 8), Color::grey(0.35f));
    // Takes off the trailing stroke gap that width includes, so the ink is what gets centred. For
    // "1" that is 6.1 - 1.6 = 4.5, and the text starts 2.25 left of the centre.
    float w = StrokeFont::width(digit, 9, 1.6f) - 1.6f;
    c.fill(StrokeFont::text(digit, {centre.x - w * 0.5f, centre.y - 4.5f}, 9, 1.6f), kWhite);
}

void connectRemote(Canvas& c) {
    laptop(c, {48, 8, 186, 100});
    remote(c, {90, 118, 144, 206}, &kGreen);
    // Leaves at the laptop's right edge, passes the remote on the right and comes up from below at
    // x = 117, the middle of its box from 90 to 144. Moving either device means moving these
    // points too.
    cable(c, {{186, 95}, {205, 95}, {205, 222}, {117, 222}, {117, 214}});
    c.fill(powerSymbol({172, 175}, 10, 3), kGreen);
}

void connectRemotePro(Canvas& c) {
    laptop(c, {10, 42, 140, 130});
    remotePro(c, {184, 30, 312, 160}, &kGreen);
    // Ends at x = 248, the middle of the unit. The plug spans y 158 to 170 and is drawn last, so
    // it overlaps the unit's bottom edge at 160.
    cable(c, {{140, 126}, {162, 126}, {162, 176}, {248, 176}, {248, 164}});
}

// The mark is given in picture coordinates, not relative to the disc, so it has to be centred on
// (25.5, 25) by its caller.
void badge(Canvas& c, Color color, const Shape& mark) {
    c.fill(Shape::circle({25.5f, 25}, 24), color);
    c.fill(mark, kWhite);
}

void success(Canvas& c) { badge(c, {0.13f, 0.7f, 0.3f, 1}, tick({11, 11, 40, 39}, 5)); }

void failed(Canvas& c) {
    badge(c, {0.85f, 0.18f, 0.18f, 1}, Shape::line({16, 15.5f}, {35, 34.5f}, 5) | Shape::line({35, 15.5f}, {16, 34.5f}, 5));
}

void remoteConnect(Canvas& c) {
    laptop(c, {8, 22, 120, 112});
    remote(c, {200, 16, 248, 118}, nullptr);
    // The plug's top is at y = 126, 8 below the remote, so the cable shows as not yet plugged in;
    // the arrow beside it points up across that gap.
    cable(c, {{120, 106}, {150, 106}, {150, 128}, {224, 128}, {224, 132}});
    c.fill(arrow({240, 136}, {240, 121}, 3, 7, 5), kGreen);
}

void remoteTurnOn(Canvas& c) {
    remote(c, {34, 10, 86, 112}, nullptr);
    Vec2 centre{150, 61};
    c.fill(powerSymbol(centre, 20, 5), kWhite);
    // The head sits at 340 degrees, 10 beyond the arc's end, and its direction roughly follows the
    // circle there.
    c.fill(Shape::arc(centre, 38, 200, 330, 3.5f) | arrowHead(arcPoints(centre, 38, 38, 340, 340, 1)[0], {0.45f, 1}, 9, 6),
           kGreen);
    // The same arrow turned by half a circle: 180 added to the angles and the head's direction
    // negated.
    c.fill(Shape::arc(centre, 38, 20, 150, 3.5f) | arrowHead(arcPoints(centre, 38, 38, 160, 160, 1)[0], {-0.45f, -1}, 9, 6),
           Color::grey(0.6f));
}

void unitTurnOn(Canvas& c) {
    zoProp(c, {115, 12}, 130, &kGreen);
    // The rays start 18 from the axis, beyond the tube's half width of 11.
    for (float y : {40.0f, 90.0f}) blinkRays(c, {115, y}, 18, 28, kGreen, kSideways);
    tenPresses(c, {115, 166}, 6);
}

void unitMoveCloser(Canvas& c) {
    remote(c, {30, 22, 80, 128}, &kGreen);
    radioWaves(c, {95, 60}, -40, 40, kArrowGrey);
    c.fill(bigArrow({110, 128}, {300, 128}), kGreen);
    Shape horizontalProp = Shape::roundRect({330, 66, 440, 88}, 11);
    device(c, horizontalProp);
    for (int i = 0; i < 6; ++i) led(c, {342 + 17.0f * i, 77}, 3.2f, &kGreen);
    // Centred on the tube, whose box runs from 330 to 440 and 66 to 88.
    blinkRays(c, {385, 77}, 18, 28, kGreen, kUpDown);
}

// Four steps after a new bootloader: off and on, blinking blue, on again, then update.
template <class DrawDevice>
void afterBootloader(Canvas& c, DrawDevice drawDevice, float deviceY, float rayRadius, const std::vector<float>& rayAngles) {
    const float step = 130;
    for (int i = 0; i < 4; ++i) {
        // Columns are centred at x = 55, 185, 315 and 445. The drawDevice calls below repeat the
        // first three as plain numbers, so a new step width has to be carried over to them.
        float x = 55 + step * i;
        stepNumber(c, {x - 40, 12}, std::string(1, char('1' + i)));
        // Three arrows for the gaps between four columns. They are drawn before the devices, so a
        // wide device covers an arrow's tail rather than the other way round.
        if (i < 3) c.fill(bigArrow({x + 40, 58}, {x + 88, 58}), kArrowGrey);
    }
    drawDevice(55, nullptr);
    c.fill(powerSymbol({95, 92}, 8, 3), kWhite);
    drawDevice(185, &kBlue);
    // deviceY has to match the height at which drawDevice places its device, since the callback is
    // told only x and the lights.
    blinkRays(c, {185, deviceY}, rayRadius, rayRadius + 10, kBlue, rayAngles);
    drawDevice(315, &kGreen);
    c.fill(powerSymbol({355, 92}, 8, 3), kGreen);
    c.fill(Shape::roundRect({415, 40, 480, 76}, 6), Color::grey(0.35f));
    c.fill(Shape::roundRect({415, 40, 480, 76}, 6).outline(1.6f), kEdge);
    c.fill(arrow({447.5f, 70}, {447.5f, 46}, 4, 10, 8), kGreen);
}

void unitAfterBootloader(Canvas& c) {
    // Capturing the canvas by reference is fine because afterBootloader calls this before it
    // returns and does not keep it.
    afterBootloader(c, [&c](float x, const Color* lights) {
        Shape tube = Shape::roundRect({x - 50, 47, x + 50, 69}, 11);
        device(c, tube);
        // Offsets run from -38 to 38, symmetric about the column.
        for (int i = 0; i < 6; ++i) led(c, {x - 38 + 15.2f * i, 58}, 3, lights);
    }, 58, 18, kUpDown);
}

void kpoiTurnOn(Canvas& c) {
    laptop(c, {8, 20, 124, 112});
    kpoi(c, {236, 72}, 36, &kGreen);
    // Drawn after the head, whose lowest point is y = 108, so the plug from 104 to 116 lies over
    // its edge.
    cable(c, {{124, 106}, {160, 106}, {160, 118}, {236, 118}, {236, 110}});
    c.fill(powerSymbol({276, 24}, 8, 3), kGreen);
}

void kpoiAfterBootloader(Canvas& c) {
    // The centre height 62 appears twice, for the device and for its rays; radius 32 clears the
    // head's 26.
    afterBootloader(c, [&c](float x, const Color* lights) { kpoi(c, {x, 62}, 26, lights); }, 62, 32, kAllRound);
}

void kpoiBootmode(Canvas& c) {
    kpoi(c, {150, 88}, 46, &kGreen);
    // No ray points straight up, so the strap stands between those at 247.5 and 292.5 degrees.
    blinkRays(c, {150, 88}, 56, 66, kGreen, kAllRound);
    tenPresses(c, {150, 162}, 6);
}

// An LED cube seen from above one corner, lights on its three visible faces.
void cubeBootmode(Canvas& c) {
    Vec2 top{150, 18};
    float s = 62;
    // Steps along the cube's three edge directions. 0.87 and 0.5 are close to the cosine and sine
    // of 30 degrees, so the edges come out about equally long on the picture.
    Vec2 right{s * 0.87f, s * 0.5f}, left{-s * 0.87f, s * 0.5f}, down{0, s};
    // The corner nearest the viewer, shared by the three visible faces; here it is (150, 80).
    Vec2 centre = top + right + left;
    Shape upper = Shape::polygon({top, top + right, centre, top + left});
    Shape leftFace = Shape::polygon({top + left, centre, centre + down, top + left + down});
    Shape rightFace = Shape::polygon({centre, top + right, top + right + down, centre + down});
    c.fill(upper, {0.26f, 0.27f, 0.31f, 1});
    c.fill(leftFace, {0.18f, 0.19f, 0.22f, 1});
    c.fill(rightFace, {0.14f, 0.15f, 0.17f, 1});
    c.fill((upper | leftFace | rightFace).outline(1.6f) | Shape::line(centre, centre + down, 1.6f) |
               Shape::line(top + left, centre, 1.6f) | Shape::line(centre, top + right, 1.6f),
           kEdge);
    for (int i = 1; i < 4; ++i)
        for (int j = 1; j < 4; ++j) {
            // Quarters 1 to 3 in both directions give nine lights per face and keep them off the
            // edges, where neighbouring faces would double them.
            float u = i / 4.0f, v = j / 4.0f;
            led(c, top + right * u + left * v, 3, &kGreen);
            // Each face uses its own corner and two edge vectors: this one starts at the left
            // corner and runs towards the near corner and down.
            led(c, top + left + (centre - (top + left)) * u + down * v, 3, &kGreen);
            led(c, centre + (top + right - centre) * u + down * v, 3, &kGreen);
        }
    // Centred on the upper face at (150, 49). Radius 70 clears the cube's half width of about 54,
    // and the four sideways angles avoid the button row below.
    blinkRays(c, top + right * 0.5f + left * 0.5f, 70, 82, kGreen, {-25, 25, 155, 205});
    tenPresses(c, {150, 162}, 6);
}

} // namespace

// The drawing functions work in points, half the pixel sizes listed: the badge centre (25.5, 25)
// is the middle of a 102 x 100 picture. A new size therefore needs its function's coordinates
// adjusted as well.
std::vector<Picture> wizardPictures() {
    return {
        {"ufwimgRemote.png", 466, 458, 2, connectRemote},
        {"ufwimgRemotePro.png", 644, 376, 2, connectRemotePro},
        {"ufwimgSuccess.png", 102, 100, 2, success},
        {"ufwimgFailed.png", 102, 100, 2, failed},
        {"ufwimgRemoteConnect.png", 532, 272, 2, remoteConnect},
        {"ufwimgRemoteTurnOn.png", 424, 244, 2, remoteTurnOn},
        {"ufwimgUnitTurnOn.png", 460, 380, 2, unitTurnOn},
        {"ufwimgUnitMoveCloser.png", 908, 308, 2, unitMoveCloser},
        {"ufwimgUnitAfterBouper.png", 1036, 230, 2, unitAfterBootloader},
        {"ufwimgKpoiTurnOn.png", 588, 248, 2, kpoiTurnOn},
        {"ufwimgKpoiAfterBouper.png", 1036, 230, 2, kpoiAfterBootloader},
        {"ufwimgKpoiBootmode.png", 616, 356, 2, kpoiBootmode},
        {"ufwimgCubeBootmode.png", 616, 356, 2, cubeBootmode},
    };
}

} // namespace pictures
