#pragma once
// What the batched renderers do with the drawing calls of Draw, DrawRealtime and DrawStack.
// The drawing layer implements it on OpenGL and installs it with Draw::setBackend; without one
// the calls are dropped, so model code runs headless. Calls only queue work until flush.
#include <optional>
#include <string>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "core/Rect.h"
#include "core/TextureRef.h"

namespace gm {

class TextLine;

// The values one pixel-column quad hands to the realtime shader per vertex.
struct RealtimeQuad {
    float alpha = 1.0f;
    float repeats = 1.0f;
    float spacingFraction = 0.0f; // spacing / (width + spacing), in columns
    float smoothing = 0.0f;       // 1 or 0
    float temporalResolution = 0.0f;
    float fade = 0.0f;            // 0 full strength, +1 fading out to the right, -1 to the left
    float offset = 0.0f;          // phase shift in repetitions
    float grayscale = 0.0f;
};

class DrawBackend {
public:
    virtual ~DrawBackend() = default;

    virtual void rect(const Rectf& rect, const ColorA& colour) = 0;
    virtual void gradientRect(const Rectf& rect, const ColorA& left, const ColorA& right) = 0;
    virtual void fadedRect(const Color& colour, const Rectf& rect, bool fadeIn, float alpha, float grayscale) = 0;
    virtual void strokedRectInner(const Rectf& rect, const ColorA& colour, float thickness) = 0;
    // One call serves every texture variant of Draw: area in texels, none for the whole texture;
    // fade 0 none, 1 alpha rising left to right, -1 falling.
    virtual void texture(const TextureRef& texture, const Rectf& rect, const std::optional<Area>& area,
                         const ColorA& tint, float grayscale, int fade) = 0;
    virtual void textLine(const TextLine& line, const glm::vec2& offset) = 0;
    virtual glm::vec2 measureText(const std::string& text, float fontSize) = 0;
    virtual void clear(const Color& colour) = 0;

    virtual void realtimeQuad(const TextureRef& texture, const Rectf& rect, const RealtimeQuad& quad) = 0;

    // Draws the realtime queue, then the plain queue, and empties both.
    virtual void flush() = 0;
    // Sets the projection of a drawing frame: size in pixels, y downwards, moved by offset.
    virtual void applyFrame(const glm::vec2& size, const glm::vec2& offset) = 0;
};

} // namespace gm
