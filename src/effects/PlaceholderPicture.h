#pragma once
// The picture shown for an image element that has no preview texture ("nope.png" of the
// assets). Main thread, with a current GL context.
#include "core/TextureRef.h"

namespace gm {

class PlaceholderPicture {
public:
    // The placeholder as a texture repeating in both directions. The file is read once per GL
    // context (previews ask for it every frame); a file that cannot be read is logged once and
    // gives an empty reference from then on.
    static TextureRef getTexture();
};

} // namespace gm
