/*
 * Passes each call on to the backend installed in Draw and holds no state of its own. The backend
 * is looked up anew on every call, so a newly installed one takes effect at once. The timed and
 * grayscale forms fill in fixed values and go through texture, which packs the parameters into one
 * RealtimeQuad.
 */
#include "core/DrawRealtime.h"

#include <stdexcept>

#include "core/Draw.h"

namespace gm {

// The backend must be installed first; without one this does nothing and is not repeated later.
void DrawRealtime::init() {
    if (DrawBackend* backend = Draw::getBackend())
        backend->initRealtime();
}

void DrawRealtime::cleanup() {
    if (DrawBackend* backend = Draw::getBackend())
        backend->cleanupRealtime();
}

void DrawRealtime::texture(const TextureRef& texture, const Rectf& rect, bool useSmooth, float repeats,
                           float columns, float spacing, float alpha, float grayscale, float temporalResolution,
                           float fade, float offset) {
    DrawBackend* backend = Draw::getBackend();
    if (!backend || !texture)
        return;
    // Eight of the parameters are floats, so a swapped pair would still compile. Values are passed
    // on without clamping.
    RealtimeQuad quad;
    quad.useSmooth = useSmooth;
    quad.repeats = repeats;
    quad.columns = columns;
    quad.spacing = spacing;
    quad.alpha = alpha;
    quad.grayscale = grayscale;
    quad.temporalResolution = temporalResolution;
    quad.fade = fade;
    quad.offset = offset;
    backend->realtimeQuad(texture, rect, quad);
}

void DrawRealtime::textureTimed(const TextureRef& texture, const Rectf& rect, bool useSmooth, float repeats,
                                float columns, float spacing, float alpha, float temporalResolution, float fade,
                                float offset) {
    // Checked here because texture would drop the quad silently; the exception comes even with no
    // backend installed.
    if (!texture)
        throw std::invalid_argument("Texture must be provided for realtime drawing.");
    DrawRealtime::texture(texture, rect, useSmooth, repeats, columns, spacing, alpha, 0.0f, temporalResolution, fade,
                          offset);
}

void DrawRealtime::textureGrayscale(const TextureRef& texture, const Rectf& rect, float repeats, float columns,
                                    float spacing, float grayscale, float alpha) {
    // grayscale and alpha change places here, since texture takes alpha first.
    DrawRealtime::texture(texture, rect, false, repeats, columns, spacing, alpha, grayscale, 0.0f, 0.0f, 0.0f);
}

void DrawRealtime::flush() {
    if (DrawBackend* backend = Draw::getBackend())
        backend->flushRealtime();
}

void DrawRealtime::resetStats() {
    if (DrawBackend* backend = Draw::getBackend())
        backend->resetRealtimeStats();
}

DrawStats DrawRealtime::getStats() {
    DrawBackend* backend = Draw::getBackend();
    return backend ? backend->getRealtimeStats() : DrawStats();
}

} // namespace gm
