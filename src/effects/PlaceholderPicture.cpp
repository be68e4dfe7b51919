/*
 * Keeps one texture in a function-local static and hands out references to it until the GL context
 * token changes.
 */
#include "effects/PlaceholderPicture.h"

#include <cstdint>
#include <exception>

#include "platform/Files.h"
#include "platform/Gl.h"
#include "platform/GlTexture.h"
#include "platform/ImageIo.h"
#include "platform/Log.h"

namespace gm {

namespace {

// A texture belongs to the context it was made in; a new context loads the picture again.
struct PlaceholderCache {
    uint64_t context = 0;
    bool tried = false;
    TextureRef texture;
};

} // namespace

TextureRef PlaceholderPicture::getTexture() {
    static PlaceholderCache cache;
    const uint64_t context = platform::glContextToken();
    // Token 0 leaves the cache untouched, so a texture already loaded is still there if the same
    // token comes back.
    if (context == 0) return {};
    if (!cache.tried || cache.context != context) {
        cache = PlaceholderCache();
        cache.context = context;
        // Set before the load, so a load that throws also counts as tried and is not repeated on
        // the next call.
        cache.tried = true;
        try {
            const platform::Surface8u picture = platform::loadImage(platform::assetDir() / "nope.png");
            cache.texture = platform::Texture2d::create(picture, platform::TextureFormat().wrap(GL_REPEAT));
        } catch (const std::exception& e) {
            LW_LOG_EXC("Failed to load the missing-image picture", e);
        }
    }
    return cache.texture;
}

} // namespace gm
