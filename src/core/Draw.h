#pragma once
// The batched 2-D renderer every panel, widget and element draws through: quads, lines,
// circles, textures and text, all queued until a flush. Static members only. The calls reach
// the installed DrawBackend (the drawing layer's OpenGL renderer); with none installed they are
// dropped and measuring estimates, which is what headless runs and tests of the model need.
// Coordinates are UI points of the current drawing frame (DrawStack), y downwards.
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "core/Color.h"
#include "core/DrawBackend.h"
#include "core/Rect.h"
#include "core/TextureRef.h"

namespace platform {
class TextureFont;
}

namespace gm {

class TextLine;

class Draw {
public:
    // The caller keeps the backend alive while it is installed; nullptr uninstalls.
    static void setBackend(DrawBackend* backend);
    static DrawBackend* getBackend();

    // Builds the batch and loads "circle.png"; once, after the OpenGL context exists.
    static void init();
    static void cleanup();
    // Clears the current target to (colour, 1) and its depth; queued quads stay queued.
    static void clear(const Color& colour);
    // Draws what DrawRealtime queued, then what Draw queued, and empties both. Does nothing
    // while Draw's own batch is empty.
    static void flush();

    // uv (0, 1)-(1, 0): the whole texture upright.
    static const Rectf fullTextureRect;

    // The primitive: left edge in leftColor, right edge in rightColor; uv (x1, y1) at the
    // upper-left corner. An empty texture draws the colours alone.
    static void quad(const Rectf& rect, const ColorA& leftColor, const ColorA& rightColor,
                     const TextureRef& texture, const Rectf& uv, float grayscale);

    static void rect(const Rectf& rect, const ColorA& color);
    static void gradientRect(const Rectf& rect, const ColorA& left, const ColorA& right);
    // Alpha runs from 0 at the left edge to alpha at the right one with fadeLeft, the other
    // way round without; grayscale 0-1 moves the colour towards its grey.
    static void fadedRect(const Color& color, const Rectf& rect, bool fadeLeft, float alpha, float grayscale);

    static void texture(const TextureRef& texture, const Rectf& rect);
    static void textureAlpha(const TextureRef& texture, const Rectf& rect, float alpha);
    static void textureTinted(const TextureRef& texture, const Rectf& rect, const ColorA& color);
    // area in texels, y from the picture's top; beyond the texture it repeats or clamps as the
    // texture's wrap mode says.
    static void textureArea(const TextureRef& texture, const Rectf& rect, const Area& area);
    static void textureAreaTinted(const TextureRef& texture, const Rectf& rect, const Area& area, const ColorA& color);
    static void textureAreaAlpha(const TextureRef& texture, const Rectf& rect, const Area& area, float alpha);
    static void textureAreaGrayscale(const TextureRef& texture, const Rectf& rect, const Area& area, float grayscale);
    static void textureAreaAlphaGrayscale(const TextureRef& texture, const Rectf& rect, const Area& area,
                                          float grayscale, float alpha);
    static void textureAreaFaded(const TextureRef& texture, const Rectf& rect, const Area& area, bool fadeLeft,
                                 float alpha, float grayscale);
    static void circle(const glm::vec2& centre, const ColorA& color, float radius);
    // The rectangle p1-p2 as given, not normalised.
    static void ellipse(const glm::vec2& p1, const glm::vec2& p2, const ColorA& color);

    // Triangles p0-p1-p2 and p2-p3-p1: p0 and p3 are opposite corners.
    static void quadPoints(const glm::vec2& p0, const glm::vec2& p1, const glm::vec2& p2, const glm::vec2& p3,
                           const ColorA& c0, const ColorA& c1, const ColorA& c2, const ColorA& c3);
    static void diamond(const glm::vec2& centre, const ColorA& color, float s);
    static void triangle(const glm::vec2& p0, const glm::vec2& p1, const glm::vec2& p2, const ColorA& color);
    // Throws std::invalid_argument "Line thickness can't be <= 0." and queues nothing for a
    // thickness not above 0. A line of no length is skipped.
    static void lineXY(float x1, float y1, float x2, float y2, const ColorA& color, float thickness);
    static void line(const glm::vec2& p1, const glm::vec2& p2, const ColorA& color, float thickness);
    // An open polyline one pixel wide, point p at offset + p * scale (a zoomed time axis needs
    // no copy of the points). Drawn over what was flushed before it; the caller flushes first.
    static void polyline(const std::vector<glm::vec2>& points, const glm::vec2& offset, const glm::vec2& scale,
                         const ColorA& color);
    // Outline centred on the edges, corners closed.
    static void strokedRect(const Rectf& rect, const ColorA& color, float thickness);
    // Outline inside the rectangle; the corner squares are covered twice.
    static void strokedRectInner(const Rectf& rect, const ColorA& color, float thickness);

    // The UI font rasterised at size x content scale, cached per exact size; nullptr while no
    // backend is installed. Valid until clearFontCache. Load failures throw.
    static platform::TextureFont* getFont(float size);
    static void clearFontCache();
    static size_t getFontCacheSize();

    // position is the left end of the first baseline.
    static void text(const std::string& text, const glm::vec2& position, const ColorA& color, float size);
    // Draws a line from its cached glyph layout, laying it out first when stale; an empty text
    // draws nothing.
    static void textLine(TextLine& line, const glm::vec2& offset);
    // Width and height in UI points of one line of text in the UI font.
    static glm::vec2 measureText(const std::string& text, float size);
    // Widest line and the whole height, for texts with "\n" line breaks.
    static glm::vec2 measureMultilineText(const std::string& text, float size);

    static void resetStats();
    static DrawStats getStats();
};

} // namespace gm
