/*
 * Keeps one map from asset name to texture for the whole process, tied to the GL context it was
 * filled under. Only get checks that context; release and size work on whatever the map holds.
 */
#include "widgets/AssetTextures.h"

#include <cstdint>
#include <map>

#include "platform/Files.h"
#include "platform/Gl.h"
#include "platform/GlTexture.h"
#include "platform/ImageIo.h"

namespace gm {

namespace {

struct Cache {
    uint64_t context = 0;
    std::map<std::string, TextureRef> textures;
};

Cache& cache() {
    static Cache c;
    return c;
}

} // namespace

TextureRef AssetTextures::get(const std::string& name) {
    const uint64_t context = platform::glContextToken();
    // Token 0 means no context; the map is left as it is.
    if (context == 0) return {};
    Cache& c = cache();
    if (c.context != context) {
        // Textures of a destroyed context are dead names: never hand them out again.
        c.textures.clear();
        c.context = context;
    }
    auto found = c.textures.find(name);
    if (found != c.textures.end()) return found->second;
    // If loading throws, no entry is stored and the next request tries again.
    TextureRef texture = platform::Texture2d::create(platform::loadImage(platform::assetDir() / name));
    c.textures.emplace(name, texture);
    return texture;
}

void AssetTextures::release() {
    cache().textures.clear();
}

size_t AssetTextures::size() {
    return cache().textures.size();
}

} // namespace gm
