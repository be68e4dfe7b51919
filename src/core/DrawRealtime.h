#pragma once
// The renderer of element textures as LED pixel columns. Quads queue in the installed
// DrawBackend and are drawn before Draw's queue on the next flush.
#include "core/Rect.h"
#include "core/TextureRef.h"

namespace gm {

class DrawRealtime {
public:
    // widthColumns is the texture's pattern width and spacingColumns the dark gap after it, both
    // in LED columns. Throws std::invalid_argument for an empty texture.
    static void textureTimed(const TextureRef& texture, const Rectf& rect, bool smoothing, float repeats,
                             float widthColumns, float spacingColumns, float alpha, float temporalResolution,
                             float fade, float offset);
    // For elements being dragged: no smoothing or timing, colours moved towards grey.
    static void textureGrayscale(const TextureRef& texture, const Rectf& rect, float repeats, float widthColumns,
                                 float spacingColumns, float grayscale, float alpha);
    static void flush();
};

} // namespace gm
