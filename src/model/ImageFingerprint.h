#pragma once
// A cheap content fingerprint of a picture: its size and weighted sums of 100 sampled pixels.
// It tells the image store whether a picture with a name it already holds is the same
// picture. Deterministic within a run; never written to a file.
#include <cstdint>

#include "platform/Surface.h"

namespace gm {

struct ImageFingerprint {
    int32_t width = 0;
    int32_t height = 0;
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;

    bool operator==(const ImageFingerprint& o) const {
        return width == o.width && height == o.height && red == o.red && green == o.green && blue == o.blue;
    }
    bool operator!=(const ImageFingerprint& o) const { return !(*this == o); }
};

// Safe on any thread: it draws from a generator of its own, not from rand(). A surface
// without pixels gives its size with zero sums.
ImageFingerprint computeImageFingerprint(const platform::Surface8u& surface);

} // namespace gm
