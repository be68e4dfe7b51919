#include "core/DrawRealtime.h"

#include <stdexcept>

#include "core/Draw.h"
#include "core/DrawBackend.h"

namespace gm {

namespace {

// A pattern without width or spacing has no gap; the plain quotient would be NaN there.
float spacingFraction(float widthColumns, float spacingColumns) {
    const float period = widthColumns + spacingColumns;
    return period > 0.0f ? spacingColumns / period : 0.0f;
}

} // namespace

void DrawRealtime::textureTimed(const TextureRef& texture, const Rectf& rect, bool smoothing, float repeats,
                                float widthColumns, float spacingColumns, float alpha, float temporalResolution,
                                float fade, float offset) {
    if (!texture)
        throw std::invalid_argument("Texture must be provided for realtime drawing.");
    DrawBackend* backend = Draw::getBackend();
    if (!backend)
        return;
    RealtimeQuad quad;
    quad.alpha = alpha;
    quad.repeats = repeats;
    quad.spacingFraction = spacingFraction(widthColumns, spacingColumns);
    quad.smoothing = smoothing ? 1.0f : 0.0f;
    quad.temporalResolution = temporalResolution;
    quad.fade = fade;
    quad.offset = offset;
    backend->realtimeQuad(texture, rect, quad);
}

void DrawRealtime::textureGrayscale(const TextureRef& texture, const Rectf& rect, float repeats,
                                    float widthColumns, float spacingColumns, float grayscale, float alpha) {
    DrawBackend* backend = Draw::getBackend();
    if (!backend)
        return;
    RealtimeQuad quad;
    quad.alpha = alpha;
    quad.repeats = repeats;
    quad.spacingFraction = spacingFraction(widthColumns, spacingColumns);
    quad.grayscale = grayscale;
    backend->realtimeQuad(texture, rect, quad);
}

void DrawRealtime::flush() {
    Draw::flush();
}

} // namespace gm
