/*
 * Draws the full colour strip with a title and the end numbers. The title is a stored text that
 * update rebuilds when the total changes, before it lets the hue advance.
 */
#include "config/BufferSizeIndicator.h"

#include "core/Draw.h"
#include "core/TextUtils.h"

namespace gm {

BufferSizeIndicator::BufferSizeIndicator(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, int* total,
                                         float* hueOffset, const Format& format)
    : BufferIndicator(parentRect, clipRect, offset, total, hueOffset, format) {
    resize();
    // The base constructor has already cached the total, so update would see no change and never
    // build the first label.
    updateLabel();
}

void BufferSizeIndicator::updateLabel() { label = "Resolution: " + utils::toString(*total); }

void BufferSizeIndicator::resize() {
    setSize({width, 45.0f});
    updatePosition();
    bar = Rectf(position.x, position.y + 22.0f, position.x + width, position.y + 22.0f + barHeight);
}

void BufferSizeIndicator::update() {
    if (!isVisible()) return;
    // No new layout is needed: the strip spans the full width whatever the total.
    if (*total != cachedTotal) {
        redraw = true;
        cachedTotal = *total;
        updateLabel();
    }
    animate();
}

void BufferSizeIndicator::draw() {
    if (!isVisible()) return;
    drawStrip(bar, *hueOffset, hueScale);
    const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
    Draw::text(label, {position.x, position.y + 10.0f}, white, 13.0f);
    Draw::text("#1", {rect.x1, rect.y2 - 3.0f}, white, 13.0f);
    const std::string last = "#" + utils::toString(*total);
    Draw::text(last, {rect.x2 - Draw::measureText(last, 13.0f).x, rect.y2 - 3.0f}, white, 13.0f);
}

} // namespace gm
