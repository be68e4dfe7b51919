#pragma once
// What the batched renderers do with the calls of Draw, DrawRealtime and DrawStack: queue
// quads, flush them, clear the target. The drawing layer implements it on OpenGL and installs
// it with Draw::setBackend once the context exists; without one every drawing call is dropped,
// so model code runs headless. Geometry, colours and text layout are worked out by the facades;
// a backend only batches vertices. Every operation defaults to doing nothing, so a test backend
// overrides only what it records.
#include <cstdint>
#include <string>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "core/Rect.h"
#include "core/TextureRef.h"

namespace gm {

// Counters of one renderer since its last resetStats; nothing depends on them.
struct DrawStats {
    uint32_t flushes = 0;   // batches drawn (one indexed draw call each)
    uint32_t quads = 0;     // quads queued
    uint32_t textures = 0;  // texture slots bound over all flushes
};

// The parameters of one pixel-column quad as DrawRealtime::texture takes them.
struct RealtimeQuad {
    bool useSmooth = false;
    float repeats = 1.0f;
    float columns = 1.0f;  // pattern width in texture columns
    float spacing = 0.0f;  // blank columns after each repetition
    float alpha = 1.0f;
    float grayscale = 0.0f;
    float temporalResolution = 0.0f;
    float fade = 0.0f;
    float offset = 0.0f;
};

class DrawBackend {
public:
    virtual ~DrawBackend() = default;

    // Builds the batch of Draw / of DrawRealtime; runs once each.
    virtual void init() {}
    virtual void initRealtime() {}
    virtual void cleanup() {}
    virtual void cleanupRealtime() {}

    // Clears the bound target at once; queued quads stay queued.
    virtual void clear(const Color& /*colour*/) {}

    // One quad of Draw: corners upper-left, upper-right, lower-left, lower-right; uv's
    // (x1, y1) goes to the upper-left corner. An empty texture draws the colours alone.
    virtual void quad(const Rectf& /*rect*/, const ColorA& /*left*/, const ColorA& /*right*/,
                      const TextureRef& /*texture*/, const Rectf& /*uv*/, float /*grayscale*/) {}
    // Four free vertices, untextured; triangles p0-p1-p2 and p2-p3-p1.
    virtual void quadPoints(const glm::vec2 (&/*points*/)[4], const ColorA (&/*colours*/)[4]) {}
    // One quad of DrawRealtime; the texture is not empty.
    virtual void realtimeQuad(const TextureRef& /*texture*/, const Rectf& /*rect*/, const RealtimeQuad& /*quad*/) {}

    // Draw::flush and DrawRealtime::flush: each does nothing when its own batch is empty,
    // otherwise both batches are empty afterwards with the realtime quads drawn first.
    virtual void flush() {}
    virtual void flushRealtime() {}

    virtual DrawStats getStats() const { return {}; }
    virtual DrawStats getRealtimeStats() const { return {}; }
    virtual void resetStats() {}
    virtual void resetRealtimeStats() {}

    // Whether glyph textures can be made: the font cache of Draw is used only then.
    virtual bool rendersText() const { return false; }
    // Size in UI points of text in the UI font; by default the font cache of Draw measures it,
    // or, for a backend without text, an estimate does.
    virtual glm::vec2 measureText(const std::string& text, float size);
};

} // namespace gm
