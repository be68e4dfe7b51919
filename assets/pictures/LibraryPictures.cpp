// The pictures of the default image library ("defaultLib.zip"): small opaque pictures, as tall
// as a poi's LED strip, that look well swept across the props.
#include "Picture.h"

#include <cmath>

namespace pictures {

namespace {

constexpr float kPi = 3.14159265358979f;

void rainbow(Canvas& c) {
    const float w = c.designWidth(), h = c.designHeight();
    // The hue makes one full turn across the width, so the right edge runs on into the left when
    // the picture repeats.
    c.fill(Shape::rect({0, 0, w, h}), [w](Vec2 p) { return Color::hue(p.x / w); });
}

void star(Canvas& c) {
    const float w = c.designWidth(), h = c.designHeight();
    c.clear(kBlack);
    std::vector<Vec2> points;
    for (int i = 0; i < 10; ++i) {
        // Starts at minus a quarter turn, which is up because y grows downwards, then steps 36
        // degrees; even points are tips and odd ones notches. At height 72 the radii are 33.12 and
        // 14.4.
        const float a = -kPi / 2 + float(i) * kPi / 5;
        const float r = (i % 2 == 0 ? 0.46f : 0.2f) * h;
        points.push_back({w / 2 + r * std::cos(a), h / 2 + r * std::sin(a)});
    }
    c.fill(Shape::polygon(points), Color{1.0f, 0.85f, 0.1f, 1});
}

void sun(Canvas& c) {
    const float w = c.designWidth(), h = c.designHeight();
    c.clear({0.05f, 0.1f, 0.35f, 1});
    const Vec2 centre{w / 2, h / 2};
    for (int i = 0; i < 12; ++i) {
        const float a = float(i) * kPi / 6;
        // Rays start at 0.25 h, outside the 0.22 h disc: 18 against 15.84 pixels at height 72.
        c.fill(Shape::line({centre.x + 0.25f * h * std::cos(a), centre.y + 0.25f * h * std::sin(a)},
                           {centre.x + 0.47f * h * std::cos(a), centre.y + 0.47f * h * std::sin(a)}, 3),
               Color{1.0f, 0.6f, 0.0f, 1});
    }
    c.fill(Shape::circle(centre, 0.22f * h), Color{1.0f, 0.9f, 0.2f, 1});
}

void waves(Canvas& c) {
    const float w = c.designWidth(), h = c.designHeight();
    c.clear(kBlack);
    for (int band = 0; band < 3; ++band) {
        std::vector<Vec2> line;
        for (int x = 0; x <= 48; ++x) {
            const float px = w * float(x) / 48.0f;
            // Bands centre on 0.25, 0.5 and 0.75 of the height, each shifted by one radian. The
            // sine completes two periods over the width, so a band ends at the height where it
            // began.
            line.push_back({px, h * (0.25f + 0.25f * float(band)) + 0.12f * h * std::sin(px / w * 4 * kPi + float(band))});
        }
        c.fill(Shape::polyline(line, 5), Color::hue(0.5f + 0.12f * float(band)));
    }
}

void checker(Canvas& c) {
    const float w = c.designWidth(), h = c.designHeight();
    // Four rows fix the cell size, and columns are added until one would start past the right
    // edge: 144 by 72 gives 18-pixel cells in 8 columns. Cells with an odd x + y stay black.
    const float cell = h / 4;
    c.clear(kBlack);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; float(x) * cell < w; ++x)
            if ((x + y) % 2 == 0) c.fill(Shape::rect({float(x) * cell, float(y) * cell, float(x + 1) * cell, float(y + 1) * cell}), Color::hue(float(x) / 12));
}

} // namespace

// At scale 1 a design unit is one pixel, so the fixed stroke widths above are pixels too.
std::vector<Picture> libraryPictures() {
    return {
        {"rainbow.png", 200, 72, 1, rainbow},
        {"star.png", 72, 72, 1, star},
        {"sun.png", 72, 72, 1, sun},
        {"waves.png", 240, 72, 1, waves},
        {"checker.png", 144, 72, 1, checker},
    };
}

} // namespace pictures
