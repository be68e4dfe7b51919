#pragma once
// An RGBA picture drawn in design units (UI points) at a fixed pixel scale, with
// anti-aliased shape filling and PNG output.
#include "Shape.h"

#include <functional>
#include <string>
#include <vector>

namespace pictures {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    Color withAlpha(float alpha) const { return {r, g, b, alpha}; }
    static Color grey(float v, float alpha = 1) { return {v, v, v, alpha}; }
    static Color mix(Color x, Color y, float t);
    // Hue in turns (0..1), full saturation and value.
    static Color hue(float h);
};

const Color kWhite{1, 1, 1, 1};
const Color kBlack{0, 0, 0, 1};

class Canvas {
public:
    using Paint = std::function<Color(Vec2)>;

    // width and height in pixels; one design unit covers `scale` pixels.
    Canvas(int width, int height, float scale);

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    float scale() const { return mScale; }
    // Size in design units.
    float designWidth() const { return mWidth / mScale; }
    float designHeight() const { return mHeight / mScale; }

    // Source-over; `feather` widens the soft edge (design units) for glows.
    void fill(const Shape& shape, Color color, float feather = 0);
    void fill(const Shape& shape, const Paint& paint, float feather = 0);
    // Removes coverage (destination-out): holes that let the tint or background through.
    void erase(const Shape& shape);
    void clear(Color color);

    // 8-bit straight-alpha pixels, rows top to bottom.
    std::vector<unsigned char> rgba8() const;
    bool writePng(const std::string& path) const;

private:
    template <class Blend>
    void rasterise(const Shape& shape, float feather, Blend blend);

    int mWidth, mHeight;
    float mScale;
    std::vector<float> mPixels;  // premultiplied RGBA
};

} // namespace pictures
