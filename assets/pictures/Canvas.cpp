#include "Canvas.h"

#include <algorithm>
#include <cmath>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace pictures {

Color Color::mix(Color x, Color y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Color Color::hue(float h) {
    h = h - std::floor(h);
    auto channel = [h](float offset) {
        float k = std::fmod(offset + h * 6, 6.0f);
        return std::clamp(std::min(k, 4 - k), 0.0f, 1.0f);
    };
    return {channel(5), channel(3), channel(1), 1};
}

Canvas::Canvas(int width, int height, float scale)
    : mWidth(width), mHeight(height), mScale(scale), mPixels(size_t(width) * size_t(height) * 4, 0.0f) {}

template <class Blend>
void Canvas::rasterise(const Shape& shape, float feather, Blend blend) {
    float soft = std::max(1.0f, feather * mScale);
    Box b = shape.bounds().grown(soft / mScale + 1 / mScale);
    int x1 = std::max(0, int(std::floor(b.x1 * mScale)));
    int y1 = std::max(0, int(std::floor(b.y1 * mScale)));
    int x2 = std::min(mWidth, int(std::ceil(b.x2 * mScale)));
    int y2 = std::min(mHeight, int(std::ceil(b.y2 * mScale)));
    for (int y = y1; y < y2; ++y) {
        for (int x = x1; x < x2; ++x) {
            Vec2 p{(float(x) + 0.5f) / mScale, (float(y) + 0.5f) / mScale};
            float coverage = std::clamp(0.5f - shape.distance(p) * mScale / soft, 0.0f, 1.0f);
            if (coverage > 0) blend(&mPixels[(size_t(y) * size_t(mWidth) + size_t(x)) * 4], p, coverage);
        }
    }
}

void Canvas::fill(const Shape& shape, Color color, float feather) {
    fill(shape, [color](Vec2) { return color; }, feather);
}

void Canvas::fill(const Shape& shape, const Paint& paint, float feather) {
    rasterise(shape, feather, [&paint](float* px, Vec2 p, float coverage) {
        Color c = paint(p);
        float a = c.a * coverage;
        px[0] = c.r * a + px[0] * (1 - a);
        px[1] = c.g * a + px[1] * (1 - a);
        px[2] = c.b * a + px[2] * (1 - a);
        px[3] = a + px[3] * (1 - a);
    });
}

void Canvas::erase(const Shape& shape) {
    rasterise(shape, 0, [](float* px, Vec2, float coverage) {
        for (int i = 0; i < 4; ++i) px[i] *= 1 - coverage;
    });
}

void Canvas::clear(Color c) {
    for (size_t i = 0; i < mPixels.size(); i += 4) {
        mPixels[i] = c.r * c.a;
        mPixels[i + 1] = c.g * c.a;
        mPixels[i + 2] = c.b * c.a;
        mPixels[i + 3] = c.a;
    }
}

std::vector<unsigned char> Canvas::rgba8() const {
    std::vector<unsigned char> out(mPixels.size());
    auto byte = [](float v) { return (unsigned char)std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    for (size_t i = 0; i < mPixels.size(); i += 4) {
        float a = mPixels[i + 3];
        // Colour under zero alpha is kept black so that identical pictures compress identically.
        for (int k = 0; k < 3; ++k) out[i + k] = a > 0 ? byte(mPixels[i + k] / a) : 0;
        out[i + 3] = byte(a);
    }
    return out;
}

bool Canvas::writePng(const std::string& path) const {
    std::vector<unsigned char> bytes = rgba8();
    return stbi_write_png(path.c_str(), mWidth, mHeight, 4, bytes.data(), mWidth * 4) != 0;
}

} // namespace pictures
