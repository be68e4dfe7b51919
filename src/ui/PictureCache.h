#pragma once
// Pictures of the asset folder that dialogs, menus, pages and widgets draw, each decoded into a
// texture on first use and shared by every user for as long as the OpenGL context lives; a new
// context loads them afresh. Main thread only.
#include <string>

#include "core/TextureRef.h"

namespace gm {

class PictureCache {
public:
    // Empty while no GL context exists, and when the picture cannot be loaded (logged once);
    // drawing an empty texture draws nothing textured, and the failure is not retried every frame.
    static const TextureRef& get(const std::string& assetName);
    static bool isCached(const std::string& assetName);
    static size_t size();
    // Drops every texture while the context still exists (shut-down, tests).
    static void release();
};

} // namespace gm
