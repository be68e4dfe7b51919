#pragma once
// The batched 2-D renderer's calls as every part makes them. They forward to the installed
// DrawBackend (the drawing layer's OpenGL renderer); with none installed they are dropped and
// measureText estimates, which is what headless runs and tests of the model need.
#include <string>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "core/Rect.h"
#include "core/TextureRef.h"

namespace gm {

class DrawBackend;
class TextLine;

class Draw {
public:
    // The caller keeps the backend alive while it is installed; nullptr uninstalls.
    static void setBackend(DrawBackend* backend);
    static DrawBackend* getBackend();

    static void rect(const Rectf& rect, const ColorA& colour);
    static void gradientRect(const Rectf& rect, const ColorA& left, const ColorA& right);
    // Alpha runs between alpha and 0 across the rectangle: from the left edge with fadeIn false,
    // towards the right edge with fadeIn true. grayscale 0-1 moves the colour towards its grey.
    static void fadedRect(const Color& colour, const Rectf& rect, bool fadeIn, float alpha, float grayscale);
    static void strokedRectInner(const Rectf& rect, const ColorA& colour, float thickness);

    static void texture(const TextureRef& texture, const Rectf& rect);
    static void textureTinted(const TextureRef& texture, const Rectf& rect, const ColorA& tint);
    static void textureArea(const TextureRef& texture, const Rectf& rect, const Area& area);
    static void textureAreaAlpha(const TextureRef& texture, const Rectf& rect, const Area& area, float alpha);
    static void textureAreaAlphaGrayscale(const TextureRef& texture, const Rectf& rect, const Area& area,
                                          float grayscale, float alpha);
    static void textureAreaFaded(const TextureRef& texture, const Rectf& rect, const Area& area, bool fadeIn,
                                 float alpha, float grayscale);

    // An empty text draws nothing.
    static void textLine(const TextLine& line, const glm::vec2& offset);
    // Width and height in UI points of one line of text in the UI font.
    static glm::vec2 measureText(const std::string& text, float fontSize);
    static void clear(const Color& colour);

    // Draws what DrawRealtime queued, then what Draw queued, and empties both.
    static void flush();
};

} // namespace gm
