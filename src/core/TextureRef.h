#pragma once
// Textures are the platform layer's; the core only passes references to them around.
#include <memory>

namespace platform {
class Texture2d;
}

namespace gm {

using TextureRef = std::shared_ptr<platform::Texture2d>;

} // namespace gm
