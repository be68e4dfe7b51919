#pragma once
// One picture of the project's image store. A value: copies share the surface and the
// texture through their pointers; the store never changes a stored surface in place.
#include <cstdint>
#include <memory>
#include <string>

#include "core/TextureRef.h"
#include "model/ImageFingerprint.h"
#include "model/PictureOrigin.h"
#include "platform/Surface.h"

namespace gm {

struct BufferedImage {
    int32_t id = 0;       // what image elements and project files refer to; never negative
    std::string name;     // full path of the picture's copy in the temporary "images" folder
    std::shared_ptr<platform::Surface8u> surface; // premultiplied when it has alpha
    ImageFingerprint fingerprint;
    TextureRef texture;   // preview texture, made on first request
    // The surface is the "nope.png" placeholder standing in for a picture that could not be
    // read; its fingerprint is every placeholder's, so it tells nothing about the picture.
    bool placeholder = false;
    // For a placeholder of a picture never unpacked: where its original bytes are.
    std::shared_ptr<PictureOrigin> origin{};
};

} // namespace gm
