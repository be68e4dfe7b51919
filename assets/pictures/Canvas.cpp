/*
 * Draws distance-based shapes into a buffer of premultiplied float RGBA and saves it as an 8-bit
 * PNG. Both fills and the eraser go through rasterise, which works out how much of each pixel a
 * shape covers and leaves the blending to its caller. Shapes and paints see design units while the
 * loops count pixels, so mScale converts between the two. Values stay floating point until rgba8,
 * which writePng calls before handing the bytes to stb.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <zlib.h>

namespace {
// stb's own deflate is several times slower than zlib for the larger pictures.
unsigned char* zlibCompress(unsigned char* data, int length, int* outLength, int quality) {
    // compressBound gives the worst-case size, so compress2 cannot run out of room; it then lowers
    // size to the bytes really written.
    uLongf size = compressBound(uLong(length));
    auto* out = static_cast<unsigned char*>(std::malloc(size));
    if (!out || compress2(out, &size, data, uLong(length), std::clamp(quality, 1, 9)) != Z_OK) {
        std::free(out);
        return nullptr;
    }
    *outLength = int(size);
    // stb releases this buffer with free unless told otherwise, hence malloc above rather than
    // new.
    return out;
}
} // namespace

// Must be defined before the include below, because stb's implementation picks its compressor
// while it is being compiled.
#define STBIW_ZLIB_COMPRESS zlibCompress
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace pictures {

Color Color::mix(Color x, Color y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Color Color::hue(float h) {
    // Keeps only the fraction of a turn, so -0.25 becomes 0.75 and callers may pass any offset.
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
    // The soft edge is at least one pixel wide, which anti-aliases plain fills; a feather of 1.5
    // at scale 2 gives 3 pixels.
    float soft = std::max(1.0f, feather * mScale);
    Box b = shape.bounds().grown(soft / mScale + 1 / mScale);
    int x1 = std::max(0, int(std::floor(b.x1 * mScale)));
    int y1 = std::max(0, int(std::floor(b.y1 * mScale)));
    int x2 = std::min(mWidth, int(std::ceil(b.x2 * mScale)));
    int y2 = std::min(mHeight, int(std::ceil(b.y2 * mScale)));
    // Distances change by at most one unit per unit moved, so one sample at the centre of a
    // block tells whether the whole block lies clear of the shape's soft edge.
    const int block = 8;
    const float reach = block * 0.7072f;  // half the block's diagonal, in pixels
    for (int by = y1; by < y2; by += block) {
        for (int bx = x1; bx < x2; bx += block) {
            int ex = std::min(bx + block, x2), ey = std::min(by + block, y2);
            Vec2 centre{(float(bx) + float(ex)) * 0.5f / mScale, (float(by) + float(ey)) * 0.5f / mScale};
            float d = shape.distance(centre) * mScale;
            if ((d - reach) / soft >= 0.5f) continue;
            // Blocks wholly inside skip the per-pixel distance, the costly part; only blocks near
            // the edge measure every pixel.
            bool inside = (d + reach) / soft <= -0.5f;
            for (int y = by; y < ey; ++y) {
                for (int x = bx; x < ex; ++x) {
                    Vec2 p{(float(x) + 0.5f) / mScale, (float(y) + 0.5f) / mScale};
                    // Coverage is one half on the outline and fades over soft pixels: with soft 1,
                    // a centre 0.25 pixels outside gets 0.25.
                    float coverage = inside ? 1.0f : std::clamp(0.5f - shape.distance(p) * mScale / soft, 0.0f, 1.0f);
                    if (coverage > 0) blend(&mPixels[(size_t(y) * size_t(mWidth) + size_t(x)) * 4], p, coverage);
                }
            }
        }
    }
}

void Canvas::fill(const Shape& shape, Color color, float feather) {
    fill(shape, [color](Vec2) { return color; }, feather);
}

void Canvas::fill(const Shape& shape, const Paint& paint, float feather) {
    // Paint returns straight alpha, so colour is multiplied by a here to match the premultiplied
    // buffer.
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
        // All four channels shrink together, so a partly erased pixel keeps its hue.
        for (int i = 0; i < 4; ++i) px[i] *= 1 - coverage;
    });
}

// Replaces every pixel instead of blending, so earlier drawing is lost.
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
        // Undoes the premultiplication: stored 0.25 at alpha 0.5 is colour 0.5, written as 128.
        float a = mPixels[i + 3];
        // Colour under zero alpha is kept black so that identical pictures compress identically.
        for (int k = 0; k < 3; ++k) out[i + k] = a > 0 ? byte(mPixels[i + k] / a) : 0;
        out[i + 3] = byte(a);
    }
    return out;
}

bool Canvas::writePng(const std::string& path) const {
    std::vector<unsigned char> bytes = rgba8();
    stbi_write_png_compression_level = 6;  // zlib's default: near the smallest files at a fraction of the time
    return stbi_write_png(path.c_str(), mWidth, mHeight, 4, bytes.data(), mWidth * 4) != 0;
}

} // namespace pictures
