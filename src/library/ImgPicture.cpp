/*
 * Decodes a picture file and multiplies its colour by alpha in place, which must happen once only,
 * as a second pass would darken it again.
 */
#include "library/ImgPicture.h"

#include "platform/ImageIo.h"

namespace gm {

void premultiplyAlpha(platform::Surface8u& surface) {
    if (!surface.hasAlpha()) return;
    uint8_t* p = surface.getData();
    const size_t count = size_t(surface.getWidth()) * size_t(surface.getHeight());
    for (size_t i = 0; i < count; ++i, p += 4) {
        const unsigned a = p[3];
        // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100.
        for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] * a + 127) / 255);
    }
}

std::shared_ptr<platform::Surface8u> loadLibraryPicture(const std::filesystem::path& path) {
    auto surface = std::make_shared<platform::Surface8u>(platform::loadImage(path));
    premultiplyAlpha(*surface);
    return surface;
}

} // namespace gm
