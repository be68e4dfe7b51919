// Device and state icons: the global icon textures, the element badges and the service
// list's gauges. White on transparent (tinted by their users) unless a note says otherwise.
#include "Motifs.h"
#include "Picture.h"

namespace pictures {

using namespace motifs;

namespace {

// The device indicator, upload rows and service rows draw these in 27 x 19 point boxes.
void handleUsb(Canvas& c) { c.fill(usbSymbol({13, 9.5f}, 20, false), kWhite); }
void handleRemote(Canvas& c) { c.fill(antenna({13.5f, 5}, 12.5f, true), kWhite); }

void handleNotInRange(Canvas& c) {
    Shape slash = Shape::line({6.5f, 17}, {20.5f, 2}, 1.5f);
    c.fill(antenna({13.5f, 5}, 12.5f, true) - slash.grown(1.3f), kWhite);
    c.fill(slash, kWhite);
}

void handleWaiting(Canvas& c) {
    Shape glass = Shape::polygon({{9.5f, 3.5f}, {17.5f, 3.5f}, {14.2f, 9.5f}, {17.5f, 15.5f}, {9.5f, 15.5f}, {12.8f, 9.5f}});
    Shape sand = Shape::polygon({{11, 15}, {16, 15}, {13.5f, 11.5f}}) | Shape::polygon({{11.8f, 5.8f}, {15.2f, 5.8f}, {13.5f, 8.6f}});
    c.fill(glass.outline(1.2f) | sand | Shape::line({8.5f, 2.5f}, {18.5f, 2.5f}, 1.5f) | Shape::line({8.5f, 16.5f}, {18.5f, 16.5f}, 1.5f),
           kWhite);
}

void handleWarning(Canvas& c) { c.fill(warningTriangle({4.5f, 0.8f, 22.5f, 18.4f}), kWhite); }

// Filter tabs of the service list, 25 x 30 points, stretched over the tab.
void filterUsb(Canvas& c) { c.fill(usbSymbol({12.5f, 15}, 23, true), kWhite); }

void filterRemote(Canvas& c) {
    Shape body = Shape::roundRect({8, 8, 17, 26}, 2.2f);
    Shape keys = Shape::circle({12.5f, 12}, 1.8f) | Shape::rect({10.2f, 16, 11.8f, 17.6f}) | Shape::rect({13.2f, 16, 14.8f, 17.6f}) |
                 Shape::rect({10.2f, 19.2f, 11.8f, 20.8f}) | Shape::rect({13.2f, 19.2f, 14.8f, 20.8f});
    Shape aerial = Shape::line({15, 8}, {17.5f, 3}, 1.3f) | Shape::circle({17.6f, 3}, 1.2f);
    c.fill((body - keys) | aerial, kWhite);
}

// The row fills the 17 x 9 inside with the charge colour before laying this over it.
void battery(Canvas& c) {
    c.fill(Shape::rect({0.5f, 0.5f, 18.5f, 10.5f}).outline(1) | Shape::rect({19, 3.5f, 21, 7.5f}), kWhite);
}

// Four bars, one per quarter of the width: the row draws the left quarters for the bar count.
void signal(Canvas& c) {
    Shape bars = Shape::rect({0.8f, 11.5f, 3.2f, 15.5f});
    for (int i = 1; i < 4; ++i) {
        float x = 4.0f * i;
        bars = bars | Shape::rect({x + 0.8f, 11.5f - 3.6f * i, x + 3.2f, 15.5f});
    }
    c.fill(bars, kWhite);
}

void warning(Canvas& c) { c.fill(warningTriangle({1, 1.5f, 17, 16.5f}), kWhite); }

// Drawn untinted over greyed elements of lanes whose hardware cannot show them.
void alert(Canvas& c) {
    Box b{0.3f, 0.2f, 13.7f, 12.8f};
    c.fill(warningBody(b), Color{1, 0.72f, 0.05f, 1});
    c.fill(warningMark(b), Color::grey(0.1f));
}

// Drawn untinted at the data end of a buffer segment: the chip the range starts from.
void zoChip(Canvas& c) {
    // Pins as long bars under the body, so only their ends show on each side.
    auto pinPair = [](float p) {
        return Shape::rect({p - 0.6f, 1.5f, p + 0.6f, 16.5f}) | Shape::rect({1.5f, p - 0.6f, 16.5f, p + 0.6f});
    };
    Shape pins = pinPair(6.2f) | pinPair(9) | pinPair(11.8f);
    c.fill(pins, Color::grey(0.72f));
    c.fill(Shape::roundRect({4, 4, 14, 14}, 1.2f), Color::grey(0.14f));
    c.fill(Shape::roundRect({4, 4, 14, 14}, 1.2f).outline(0.7f), Color::grey(0.55f));
    c.fill(Shape::circle({6.3f, 6.3f}, 0.9f), Color{0.1f, 0.7f, 1, 1});
}

Shape lock(Vec2 o, float s, bool locked) {
    Shape body = Shape::roundRect({o.x + 2.6f * s, o.y + 6.4f * s, o.x + 11.4f * s, o.y + 13.2f * s}, 1.2f * s);
    Shape keyhole = Shape::circle({o.x + 7 * s, o.y + 9.2f * s}, 1.1f * s) |
                    Shape::line({o.x + 7 * s, o.y + 9.2f * s}, {o.x + 7 * s, o.y + 11.4f * s}, 0.9f * s);
    float top = locked ? 4.6f : 3.2f, rightEnd = locked ? 6.4f : top + 0.6f;
    Shape shackle = Shape::line({o.x + 4.5f * s, o.y + 6.6f * s}, {o.x + 4.5f * s, o.y + top * s}, 1.5f * s) |
                    Shape::arc({o.x + 7 * s, o.y + top * s}, 2.5f * s, 180, 360, 1.5f * s) |
                    Shape::line({o.x + 9.5f * s, o.y + top * s}, {o.x + 9.5f * s, o.y + rightEnd * s}, 1.5f * s);
    return (body - keyhole) | shackle;
}

void lockLocked(Canvas& c) { c.fill(lock({0, 0}, 1, true), kWhite); }
void lockUnlocked(Canvas& c) { c.fill(lock({0, 0}, 1, false), kWhite); }

// Corner brackets around a 2 x 2 block of pixels: the picture keeps its own resolution.
Shape originalSize(float s) {
    auto corner = [s](float x, float y, float dx, float dy) {
        return Shape::polyline({{(x + dx * 3.5f) * s, y * s}, {x * s, y * s}, {x * s, (y + dy * 3.5f) * s}}, 1.3f * s);
    };
    Shape pixels = Shape::rect({4.6f * s, 4.6f * s, 6.7f * s, 6.7f * s}) | Shape::rect({7.3f * s, 4.6f * s, 9.4f * s, 6.7f * s}) |
                   Shape::rect({4.6f * s, 7.3f * s, 6.7f * s, 9.4f * s}) | Shape::rect({7.3f * s, 7.3f * s, 9.4f * s, 9.4f * s});
    return corner(1.5f, 1.5f, 1, 1) | corner(12.5f, 1.5f, -1, 1) | corner(1.5f, 12.5f, 1, -1) | corner(12.5f, 12.5f, -1, -1) |
           pixels;
}

void keepOriginalSize(Canvas& c) { c.fill(originalSize(1), kWhite); }

// The element badges are drawn over any pattern colour, so they carry a dark rim.
void lockOutlined(Canvas& c) { fillOutlined(c, lock({0, 0.2f}, 12.0f / 14.0f, true), 0.9f); }
void keepOriginalSizeOutlined(Canvas& c) { fillOutlined(c, originalSize(10.0f / 14.0f), 0.8f); }

void fpsOutlined(Canvas& c) {
    Shape watch = Shape::ring({6.5f, 7}, 3.9f, 1.4f) | Shape::rect({5.4f, 1.1f, 7.6f, 2.5f}) |
                  Shape::line({6.5f, 7}, {6.5f, 4.6f}, 1.1f) | Shape::line({6.5f, 7}, {8.2f, 7.9f}, 1.1f) |
                  Shape::line({10, 2.6f}, {11, 3.6f}, 1.1f);
    fillOutlined(c, watch, 0.9f);
}

void brightness(Canvas& c) {
    Shape sun = Shape::circle({8, 8}, 3);
    for (int i = 0; i < 8; ++i) {
        std::vector<Vec2> ray = arcPoints({8, 8}, 5, 5, 45.0f * i, 45.0f * i, 1);
        std::vector<Vec2> tip = arcPoints({8, 8}, 7, 7, 45.0f * i, 45.0f * i, 1);
        sun = sun | Shape::line(ray[0], tip[0], 1.4f);
    }
    c.fill(sun, kWhite);
}

} // namespace

std::vector<Picture> statusPictures() {
    return {
        {"handleUsb.png", 54, 38, 2, handleUsb},
        {"handleRemote.png", 54, 38, 2, handleRemote},
        {"handleNotInRange.png", 54, 38, 2, handleNotInRange},
        {"handleWaiting.png", 54, 38, 2, handleWaiting},
        {"handleWarning.png", 54, 38, 2, handleWarning},
        {"filterUsb.png", 50, 60, 2, filterUsb},
        {"filterRemote.png", 50, 60, 2, filterRemote},
        {"serviceBattery.png", 42, 22, 2, battery},
        {"iconSignal.png", 32, 32, 2, signal},
        {"warning.png", 36, 36, 2, warning},
        {"alert.png", 28, 26, 2, alert},
        {"zoChip.png", 36, 36, 2, zoChip},
        {"iconLockLocked.png", 28, 28, 2, lockLocked},
        {"iconLockUnlocked.png", 28, 28, 2, lockUnlocked},
        {"iconLockOutlined.png", 24, 24, 2, lockOutlined},
        {"iconKeepOriginalSize.png", 28, 28, 2, keepOriginalSize},
        {"iconKeepOriginalSizeOutlined.png", 20, 20, 2, keepOriginalSizeOutlined},
        {"iconFpsOutlined.png", 26, 24, 2, fpsOutlined},
        {"iconBrightness.png", 32, 32, 2, brightness},
    };
}

} // namespace pictures
