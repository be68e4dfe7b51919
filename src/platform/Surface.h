#pragma once
// 8-bit RGB and RGBA pixel surfaces on the CPU. Row 0 is the top row of the picture;
// rows are tightly packed (rowBytes = width * channels).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform {

class Surface8u {
public:
    Surface8u() = default;
    Surface8u(int width, int height, bool alpha)
        : mWidth(width > 0 ? width : 0), mHeight(height > 0 ? height : 0), mChannels(alpha ? 4 : 3),
          mData(size_t(mWidth) * size_t(mHeight) * size_t(mChannels), 0) {}

    int getWidth() const { return mWidth; }
    int getHeight() const { return mHeight; }
    bool hasAlpha() const { return mChannels == 4; }
    int getChannels() const { return mChannels; }
    size_t getRowBytes() const { return size_t(mWidth) * size_t(mChannels); }
    bool empty() const { return mData.empty(); }

    uint8_t* getData() { return mData.data(); }
    const uint8_t* getData() const { return mData.data(); }
    uint8_t* pixel(int x, int y) { return mData.data() + (size_t(y) * size_t(mWidth) + size_t(x)) * size_t(mChannels); }
    const uint8_t* pixel(int x, int y) const { return mData.data() + (size_t(y) * size_t(mWidth) + size_t(x)) * size_t(mChannels); }

    void setPixel(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        // One copy of the pixel's bytes; GCC's overflow check misreads separate stores here.
        const uint8_t v[4] = {r, g, b, a};
        std::memcpy(pixel(x, y), v, size_t(mChannels));
    }
    bool operator==(const Surface8u& o) const {
        return mWidth == o.mWidth && mHeight == o.mHeight && mChannels == o.mChannels && mData == o.mData;
    }
    bool operator!=(const Surface8u& o) const { return !(*this == o); }

private:
    int mWidth = 0, mHeight = 0, mChannels = 3;
    std::vector<uint8_t> mData;
};

} // namespace platform
