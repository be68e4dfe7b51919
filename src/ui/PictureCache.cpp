/*
 * Loads pictures through a map from asset name to texture that is tied to one OpenGL context;
 * get() checks the context before each lookup and starts over when it has changed.
 */
#include "ui/PictureCache.h"

#include <map>

#include "platform/Files.h"
#include "platform/Gl.h"
#include "platform/GlTexture.h"
#include "platform/ImageIo.h"
#include "platform/Log.h"

namespace gm {

namespace {

std::map<std::string, TextureRef>& cache() {
    static std::map<std::string, TextureRef> pictures;
    return pictures;
}

// The context the cached textures belong to.
uint64_t cacheContext = 0;

} // namespace

const TextureRef& PictureCache::get(const std::string& assetName) {
    static const TextureRef none;
    const uint64_t context = platform::glContextToken();
    // Returning before the lookup stores nothing, so the picture can still load once a context
    // exists.
    if (context == 0) return none;
    auto& pictures = cache();
    if (context != cacheContext) {
        // Textures of a destroyed context are dead names: a new context loads every picture afresh.
        pictures.clear();
        cacheContext = context;
    }
    auto found = pictures.find(assetName);
    if (found != pictures.end()) return found->second;
    TextureRef texture;
    try {
        texture = platform::Texture2d::create(platform::loadImage(platform::assetDir() / assetName));
    } catch (const std::exception& e) {
        LW_LOG_EXC("Can't load picture " + assetName, e);
    }
    // A failed load is stored too, as an empty texture. References into a std::map survive later
    // inserts but not clear(), so a result must not be kept across a context change or release().
    return pictures.emplace(assetName, std::move(texture)).first->second;
}

bool PictureCache::isCached(const std::string& assetName) { return cache().count(assetName) > 0; }

size_t PictureCache::size() { return cache().size(); }

void PictureCache::release() { cache().clear(); }

} // namespace gm
