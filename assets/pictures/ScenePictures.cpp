// Larger pictures: the splash, the missing-picture placeholder, the crossfade tile,
// the club masks of the preview and the circle that tints every drawn disc.
#include "Motifs.h"
#include "Picture.h"
#include "StrokeFont.h"

#include <algorithm>
#include <cmath>

namespace pictures {

namespace {

constexpr float kPi = 3.14159265358979f;

// Shown alone in the 700 x 400 start-up window: the product name under poi light trails.
void splash(Canvas& c) {
    float w = c.designWidth(), h = c.designHeight();
    c.fill(Shape::rect({0, 0, w, h}), [h](Vec2 p) {
        return Color::mix({0.06f, 0.06f, 0.08f, 1}, {0.13f, 0.12f, 0.17f, 1}, p.y / h);
    });
    Vec2 centre{w * 0.5f, h * 0.5f};
    auto hueByAngle = [centre](float offset) {
        return [centre, offset](Vec2 p) {
            float a = std::atan2(p.y - centre.y, p.x - centre.x) / (2 * kPi);
            return Color::hue(a + offset);
        };
    };
    struct Trail {
        float radius, a0, a1, offset;
    };
    for (Trail t : {Trail{168, 195, 335, 0.15f}, Trail{150, 15, 155, 0.55f}, Trail{186, 30, 95, 0.8f}}) {
        Shape arc = Shape::arc(centre, t.radius, t.a0, t.a1, 4);
        c.fill(Shape::arc(centre, t.radius, t.a0, t.a1, 12), [&](Vec2 p) { return hueByAngle(t.offset)(p).withAlpha(0.22f); }, 10);
        c.fill(arc, hueByAngle(t.offset));
        std::vector<Vec2> heads = arcPoints(centre, t.radius, t.radius, t.a1, t.a1, 1);
        c.fill(Shape::circle(heads[0], 10), Color{1, 1, 1, 0.25f}, 8);
        c.fill(Shape::circle(heads[0], 5), kWhite);
    }
    const std::string name = "LUMAWEAVE";
    float height = 54, stroke = 7;
    float textWidth = StrokeFont::width(name, height, stroke) - stroke;
    Shape text = StrokeFont::text(name, {centre.x - textWidth * 0.5f, centre.y - height * 0.5f}, height, stroke);
    c.fill(text.grown(3), Color{0, 0, 0, 0.5f}, 6);
    c.fill(text, kWhite);
}

// Stands in for any picture that cannot be read; image elements may show it as LED columns.
void placeholder(Canvas& c) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            c.fill(Shape::rect({x * 8.0f, y * 8.0f, x * 8.0f + 8, y * 8.0f + 8}), Color::grey((x + y) % 2 ? 0.3f : 0.42f));
    Color red{0.9f, 0.12f, 0.12f, 1};
    c.fill(Shape::ring({32, 32}, 19, 6) | Shape::line({19, 45}, {45, 19}, 6), red);
}

// The library's crossfade tile: one colour handing over to another.
void crossfadeTile(Canvas& c) {
    Color a{1, 0, 0.71f, 1}, b{0, 0.63f, 1, 1};
    c.fill(Shape::rect({0, 0, 80, 80}), [a, b](Vec2 p) {
        float t = std::clamp((p.x - 18) / 44, 0.0f, 1.0f);
        return Color::mix(a, b, t * t * (3 - 2 * t));
    });
    c.fill(Shape::line({18, 66}, {62, 14}, 3) | Shape::line({18, 14}, {62, 66}, 3), Color::grey(1, 0.85f));
}

// Half widths of a juggling club along its length (t = 0 at the top of the body,
// t = 1 at the end of the knob), in units of the club's full width.
Shape clubShape(Box b) {
    struct Point {
        float t, r;
    };
    const std::vector<Point> profile = {{0.0f, 0.0f},  {0.012f, 0.24f}, {0.05f, 0.38f}, {0.16f, 0.46f}, {0.3f, 0.48f},
                                        {0.44f, 0.43f}, {0.56f, 0.3f},  {0.64f, 0.17f}, {0.7f, 0.12f},  {0.93f, 0.11f}};
    float w = b.x2 - b.x1, h = b.y2 - b.y1, cx = (b.x1 + b.x2) * 0.5f;
    // Catmull-Rom through the profile for a smooth outline.
    std::vector<Point> smooth;
    for (size_t i = 0; i + 1 < profile.size(); ++i) {
        Point p0 = profile[i ? i - 1 : 0], p1 = profile[i], p2 = profile[i + 1], p3 = profile[std::min(i + 2, profile.size() - 1)];
        for (int k = 0; k < 12; ++k) {
            float s = k / 12.0f, s2 = s * s, s3 = s2 * s;
            auto cr = [&](float a0, float a1, float a2, float a3) {
                return 0.5f * (2 * a1 + (a2 - a0) * s + (2 * a0 - 5 * a1 + 4 * a2 - a3) * s2 + (3 * a1 - a0 - 3 * a2 + a3) * s3);
            };
            smooth.push_back({cr(p0.t, p1.t, p2.t, p3.t), cr(p0.r, p1.r, p2.r, p3.r)});
        }
    }
    smooth.push_back(profile.back());
    std::vector<Vec2> outline;
    for (const Point& p : smooth) outline.push_back({cx + p.r * w, b.y1 + p.t * h});
    for (auto it = smooth.rbegin(); it != smooth.rend(); ++it) outline.push_back({cx - it->r * w, b.y1 + it->t * h});
    return Shape::polygon(outline) | Shape::circle({cx, b.y1 + 0.955f * h}, 0.16f * w);
}

constexpr float kLedEnd = 0.62f;  // the LEDs light the body down to this share of the length

// Laid over the static club preview: black around the club, the body left clear so the
// pattern shows through, the handle and knob covered in grey.
void clubMask(Canvas& c) {
    float w = c.designWidth(), h = c.designHeight();
    Box b{w * 0.04f, h * 0.02f, w * 0.96f, h * 0.98f};
    Shape club = clubShape(b);
    Shape body = club & Shape::rect({0, 0, w, b.y1 + (b.y2 - b.y1) * kLedEnd});
    c.clear(kBlack);
    c.erase(body);
    c.fill(club - body, Color::grey(0.22f));
    c.fill(club.outline(2), Color::grey(0.45f));
}

// Sampled by the animated club shader: alpha is the club's silhouette (pointing up, knob
// at the bottom), the colour is white where the LEDs light the body and dark grey on the
// handle and knob.
void clubAnimatedMask(Canvas& c) {
    float w = c.designWidth(), h = c.designHeight();
    Box b{w * 0.04f, h * 0.02f, w * 0.96f, h * 0.98f};
    Shape club = clubShape(b);
    Shape body = club & Shape::rect({0, 0, w, b.y1 + (b.y2 - b.y1) * kLedEnd});
    c.fill(club - body, Color::grey(0.3f));
    c.fill(body, kWhite);
}

// White disc whose alpha fills the square: every circle the renderer draws is this, tinted.
void circle(Canvas& c) { c.fill(Shape::circle({32, 32}, 31.6f), kWhite); }

} // namespace

std::vector<Picture> scenePictures() {
    return {
        {"splash.png", 700, 400, 1, splash},
        {"nope.png", 64, 64, 1, placeholder},
        {"thumbCrossfade.png", 160, 160, 2, crossfadeTile},
        {"clubMask.png", 160, 512, 1, clubMask},
        {"clubAnimatedMask.png", 80, 256, 1, clubAnimatedMask},
        {"circle.png", 128, 128, 2, circle},
    };
}

} // namespace pictures
