#include "core/Draw.h"

#include "core/DrawBackend.h"
#include "core/TextLine.h"

namespace gm {

namespace {
DrawBackend* installedBackend = nullptr;
} // namespace

void Draw::setBackend(DrawBackend* backend) { installedBackend = backend; }
DrawBackend* Draw::getBackend() { return installedBackend; }

void Draw::rect(const Rectf& rect, const ColorA& colour) {
    if (installedBackend)
        installedBackend->rect(rect, colour);
}

void Draw::gradientRect(const Rectf& rect, const ColorA& left, const ColorA& right) {
    if (installedBackend)
        installedBackend->gradientRect(rect, left, right);
}

void Draw::fadedRect(const Color& colour, const Rectf& rect, bool fadeIn, float alpha, float grayscale) {
    if (installedBackend)
        installedBackend->fadedRect(colour, rect, fadeIn, alpha, grayscale);
}

void Draw::strokedRectInner(const Rectf& rect, const ColorA& colour, float thickness) {
    if (installedBackend)
        installedBackend->strokedRectInner(rect, colour, thickness);
}

void Draw::texture(const TextureRef& texture, const Rectf& rect) {
    if (installedBackend)
        installedBackend->texture(texture, rect, std::nullopt, ColorA(1.0f), 0.0f, 0);
}

void Draw::textureTinted(const TextureRef& texture, const Rectf& rect, const ColorA& tint) {
    if (installedBackend)
        installedBackend->texture(texture, rect, std::nullopt, tint, 0.0f, 0);
}

void Draw::textureArea(const TextureRef& texture, const Rectf& rect, const Area& area) {
    if (installedBackend)
        installedBackend->texture(texture, rect, area, ColorA(1.0f), 0.0f, 0);
}

void Draw::textureAreaAlpha(const TextureRef& texture, const Rectf& rect, const Area& area, float alpha) {
    if (installedBackend)
        installedBackend->texture(texture, rect, area, ColorA(1.0f, 1.0f, 1.0f, alpha), 0.0f, 0);
}

void Draw::textureAreaAlphaGrayscale(const TextureRef& texture, const Rectf& rect, const Area& area,
                                     float grayscale, float alpha) {
    if (installedBackend)
        installedBackend->texture(texture, rect, area, ColorA(1.0f, 1.0f, 1.0f, alpha), grayscale, 0);
}

void Draw::textureAreaFaded(const TextureRef& texture, const Rectf& rect, const Area& area, bool fadeIn,
                            float alpha, float grayscale) {
    if (installedBackend)
        installedBackend->texture(texture, rect, area, ColorA(1.0f, 1.0f, 1.0f, alpha), grayscale,
                                  fadeIn ? 1 : -1);
}

void Draw::textLine(const TextLine& line, const glm::vec2& offset) {
    if (installedBackend && !line.getText().empty())
        installedBackend->textLine(line, offset);
}

glm::vec2 Draw::measureText(const std::string& text, float fontSize) {
    if (installedBackend)
        return installedBackend->measureText(text, fontSize);
    // Without the UI font: an average glyph advance, enough for layout that only needs a size.
    return {0.55f * fontSize * float(text.size()), 1.2f * fontSize};
}

void Draw::clear(const Color& colour) {
    if (installedBackend)
        installedBackend->clear(colour);
}

void Draw::flush() {
    if (installedBackend)
        installedBackend->flush();
}

} // namespace gm
