#include "model/ImageFingerprint.h"

#include <algorithm>
#include <random>

namespace gm {

ImageFingerprint computeImageFingerprint(const platform::Surface8u& surface) {
    ImageFingerprint f;
    f.width = surface.getWidth();
    f.height = surface.getHeight();
    if (surface.empty() || f.width <= 0 || f.height <= 0)
        return f;

    // A generator of our own with a fixed seed: the project threads compute fingerprints
    // while the main thread runs, and the C library's generator is neither thread-safe nor ours.
    std::minstd_rand random(256);
    // The sums wrap on overflow like the int32 they are; unsigned arithmetic keeps that defined.
    uint32_t red = 0, green = 0, blue = 0;
    for (int i = 0; i < 100; ++i) {
        const int x = std::clamp(int(random() % uint32_t(f.width)), 0, f.width - 1);
        const int y = std::clamp(int(random() % uint32_t(f.height)), 0, f.height - 1);
        const uint8_t* p = surface.pixel(x, y);
        red += uint32_t(random()) * p[0];
        green += uint32_t(random()) * p[1];
        blue += uint32_t(random()) * p[2];
    }
    f.red = int32_t(red);
    f.green = int32_t(green);
    f.blue = int32_t(blue);
    return f;
}

} // namespace gm
