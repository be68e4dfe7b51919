#pragma once
// The pictures of the asset folder as textures, decoded once per GL context and shared by every
// widget that shows them: a cache by asset name. A new context (after the old one was
// destroyed) loads them afresh. Main thread only.
#include <string>

#include "core/TextureRef.h"

namespace gm {

class AssetTextures {
public:
    // Empty while no GL context exists; a missing or unreadable picture throws.
    static TextureRef get(const std::string& name);
    // Drops every texture while the context still exists (shut-down, tests).
    static void release();
    static size_t size();
};

} // namespace gm
