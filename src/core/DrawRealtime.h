#pragma once
// The renderer of element textures as LED pixel columns: one quad per element, the columns,
// their repetitions and the blank spacing worked out per pixel by its shader. Static members
// only; quads queue in the installed DrawBackend (dropped without one) and are drawn under
// Draw's quads of the same flush.
#include "core/DrawBackend.h"
#include "core/Rect.h"
#include "core/TextureRef.h"

namespace gm {

class DrawRealtime {
public:
    // Builds the batch and the program from "drawRealtime.frag"; once, right after Draw::init.
    static void init();
    static void cleanup();

    // columns is the texture's pattern width, spacing the blank columns after each repetition,
    // repeats how many times pattern plus spacing fit into rect. temporalResolution > 0 puts
    // the columns on a grid of that many steps per repetition; fade 0 is full strength, +1
    // fades out towards the right edge, -1 towards the left; offset shifts the pattern by that
    // fraction of a repetition. An empty texture queues nothing.
    static void texture(const TextureRef& texture, const Rectf& rect, bool useSmooth, float repeats, float columns,
                        float spacing, float alpha, float grayscale, float temporalResolution, float fade,
                        float offset);
    // The timeline's form, without grayscale. Throws std::invalid_argument "Texture must be
    // provided for realtime drawing." for an empty texture.
    static void textureTimed(const TextureRef& texture, const Rectf& rect, bool useSmooth, float repeats,
                             float columns, float spacing, float alpha, float temporalResolution, float fade,
                             float offset);
    // For elements being dragged: no smoothing or timing, colours moved towards grey.
    static void textureGrayscale(const TextureRef& texture, const Rectf& rect, float repeats, float columns,
                                 float spacing, float grayscale, float alpha);

    // Draws the queued columns, then Draw's queue; does nothing while this batch is empty.
    static void flush();

    static void resetStats();
    static DrawStats getStats();
};

} // namespace gm
