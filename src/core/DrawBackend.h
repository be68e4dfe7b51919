#pragma once
// What the batched renderers do with the calls of Draw, DrawRealtime and DrawStack. The drawing
// layer implements it on OpenGL (GlDrawBackend) and installs it with Draw::setBackend once the
// context exists; without one every drawing call is dropped, so model code runs headless.
//
// Two levels: the operations as the facades call them (rect, texture, textLine ...), each with a
// default that builds its quads from the two primitives (quad, quadPoints); and the primitives,
// which a renderer batches. A renderer overrides the primitives; a test recorder overrides the
// operations it wants to see. Every default of a primitive does nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "core/Rect.h"
#include "core/TextureRef.h"

namespace gm {

class TextLine;

// Counters of one renderer since its last resetStats; nothing depends on them.
struct DrawStats {
    uint32_t flushes = 0;  // batches drawn
    uint32_t runs = 0;     // indexed draw calls over all flushes (runs of few textures each)
    uint32_t quads = 0;    // quads queued
    uint32_t textures = 0; // texture slots filled over all flushes
    uint32_t reusedUploads = 0; // flushes drawn from vertices uploaded before
};

// The parameters of one pixel-column quad as DrawRealtime::texture takes them.
struct RealtimeQuad {
    bool useSmooth = false;
    float repeats = 1.0f;
    float columns = 1.0f; // pattern width in texture columns
    float spacing = 0.0f; // blank columns after each repetition
    float alpha = 1.0f;
    float grayscale = 0.0f;
    float temporalResolution = 0.0f;
    float fade = 0.0f;
    float offset = 0.0f;
};

class DrawBackend {
public:
    virtual ~DrawBackend() = default;

    // Operations ---------------------------------------------------------------------------

    virtual void rect(const Rectf& rect, const ColorA& colour);
    virtual void gradientRect(const Rectf& rect, const ColorA& left, const ColorA& right);
    // fadeIn: alpha 0 at the left edge rising to alpha at the right one; else the reverse.
    virtual void fadedRect(const Color& colour, const Rectf& rect, bool fadeIn, float alpha, float grayscale);
    // Outline of four lines inside the rectangle.
    virtual void strokedRectInner(const Rectf& rect, const ColorA& colour, float thickness);
    // Every texture form of Draw: area in texels (none: the whole texture), the tint on both
    // edges, fade 0 none, 1 alpha rising left to right, -1 falling.
    virtual void texture(const TextureRef& texture, const Rectf& rect, const std::optional<Area>& area,
                         const ColorA& tint, float grayscale, int fade);
    // An open polyline one device pixel wide; point p lands at offset + p * scale. The default
    // queues a line quad per segment; a renderer draws it at once as a line strip.
    virtual void polyline(const std::vector<glm::vec2>& points, const glm::vec2& offset, const glm::vec2& scale,
                          const ColorA& colour);
    // Draws the line's glyph layout, which Draw::textLine has brought up to date.
    virtual void textLine(const TextLine& line, const glm::vec2& offset);
    // Size in UI points of text in the UI font: the font cache of Draw measures it when this
    // backend renders text, an estimate otherwise.
    virtual glm::vec2 measureText(const std::string& text, float size);
    // A drawing frame became the top one (after the queues were flushed).
    virtual void applyFrame(const glm::vec2& /*size*/, const glm::vec2& /*offset*/) {}

    // Primitives ----------------------------------------------------------------------------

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
    // Whether glyph textures can be made: the font cache of Draw is used only then.
    virtual bool rendersText() const { return false; }

    virtual DrawStats getStats() const { return {}; }
    virtual DrawStats getRealtimeStats() const { return {}; }
    virtual void resetStats() {}
    virtual void resetRealtimeStats() {}

    // A quad of the given thickness centred on the segment; a segment of no length draws nothing.
    // The thickness is checked by Draw.
    void line(const glm::vec2& p1, const glm::vec2& p2, const ColorA& colour, float thickness);
};

} // namespace gm
