/*
 * Supplies what the buffer bars share: hover tracking, the scrolling hue offset and the shader
 * strip. Mouse events only set a flag; a bar that scrolls calls animate from its update, and its
 * draw then passes the offset on to drawStrip.
 */
#include "config/BufferIndicator.h"

#include "core/Draw.h"
#include "core/ShaderCache.h"
#include "platform/GlslProg.h"

namespace gm {

BufferIndicator::BufferIndicator(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, int* total,
                                 float* hueOffset, const Format& format)
    : UiComponent(parentRect, clipRect, offset, format.align, format.verticalAlign), width(format.width),
      hueOffset(hueOffset), total(total), cachedTotal(*total) {}

void BufferIndicator::setup(Rectf& parentRect_, Rectf& clipRect_, const glm::vec2& offset_, const Format& format) {
    parentRect = &parentRect_;
    clipRect = &clipRect_;
    offset = offset_;
    align = format.align;
    verticalAlign = format.verticalAlign;
    width = format.width;
    // The qualified call skips a derived bar's override, so its strip rectangle is not laid out
    // here.
    UiComponent::resize();
}

void BufferIndicator::mouseMove(MouseEvent& e) {
    if (!isVisible()) return;
    hovered = hits(e);
}

void BufferIndicator::mouseDrag(MouseEvent& e) { mouseMove(e); }

void BufferIndicator::animate() {
    if (!hovered || hueOffset == nullptr) return;
    *hueOffset += 0.005f;
    // Wrapping keeps the hue within one turn; at 0.005 a step that is about 200 calls.
    if (*hueOffset >= 1.0f) *hueOffset -= 1.0f;
    redraw = true;
}

std::shared_ptr<platform::GlslProg> BufferIndicator::stripProgram() {
    return ShaderCache::find("bufferIndicator.frag");
}

void BufferIndicator::drawStrip(const Rectf& rect, float hue, float scale) {
    Draw::flush();
    auto prog = stripProgram();
    if (!prog) return;
    prog->uniform("iHueOffset", hue);
    prog->uniform("iScale", scale);
    ShaderCache::drawRect(*prog, rect);
}

} // namespace gm
