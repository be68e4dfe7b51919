/*
 * Maps an LED range onto a strip of pixels and draws that piece with shader settings that continue
 * the whole bar's colours. Changes to the total or the range are noticed in update, which has the
 * strip and the chip laid out anew; draw relies on the start and width computed there.
 */
#include "config/BufferSegmentIndicator.h"

#include <algorithm>
#include <cstdlib>

#include "core/Draw.h"
#include "ui/PictureCache.h"

namespace gm {

BufferSegmentIndicator::BufferSegmentIndicator(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, int* total,
                                               int* from, int* to, int segmentIndex, float* hueOffset,
                                               const Format& format)
    : BufferIndicator(parentRect, clipRect, offset, total, hueOffset, format), from(from), to(to), cachedFrom(*from),
      cachedTo(*to), segmentIndex(segmentIndex) {
    resize();
}

void BufferSegmentIndicator::resize() {
    setSize({width, height});
    updatePosition();
    const float x = position.x, y = position.y;
    bar = Rectf(x, y + 7.0f, x + width, y + 7.0f + barHeight);
    // Without LEDs the range has no width; the chip then stands at the left end.
    const float d = *total > 0 ? width / float(*total) : 0.0f;
    const int lo = std::min(*from, *to);
    // Both ends count: with 100 LEDs on 442 pixels, 10 to 19 is 10 LEDs, starting at 44.2 and 44.2
    // wide; 19 to 10 gives the same strip.
    const int n = std::abs(*to - *from) + 1;
    segmentWidth = d * float(n);
    segmentStart = d * float(lo);
    segment = Rectf(bar.x1 + segmentStart, bar.y1, bar.x1 + segmentStart + segmentWidth, bar.y2);
    float f = segmentStart;
    // A reversed range begins at its right edge, so the chip is centred there, at 88.4 for 19 to
    // 10.
    if (*to < *from) f += segmentWidth;
    float chipLeft = f - height / 2.0f;
    chipLeft = std::max(chipLeft, 0.0f);
    chipLeft = std::min(chipLeft, width - height);
    chip = Rectf(x + chipLeft, y, x + chipLeft + height, y + height);
}

void BufferSegmentIndicator::update() {
    if (!isVisible()) return;
    bool changed = false;
    if (*total != cachedTotal) {
        cachedTotal = *total;
        changed = true;
    }
    if (*from != cachedFrom) {
        cachedFrom = *from;
        changed = true;
    }
    if (*to != cachedTo) {
        cachedTo = *to;
        changed = true;
    }
    if (changed) {
        resize();
        redraw = true;
    }
    animate();
}

void BufferSegmentIndicator::draw() {
    if (!isVisible()) return;
    // A zero width would divide by zero. The scale grows as the piece shrinks and the offset moves
    // by its start: 110.5 pixels from 221 of 442 give a scale of 4.8 and a shift of about 0.417.
    if (segmentWidth > 0.0f)
        drawStrip(segment, *hueOffset - segmentStart / (width * hueScale), (width / segmentWidth) * hueScale);
    if (segmentIndex != 0) return;
    Draw::rect(Rectf(chip.x1 - 1.0f, chip.y1 - 1.0f, chip.x2 + 1.0f, chip.y2 + 1.0f),
               ColorA(0.159f, 0.159f, 0.159f, 1.0f));
    const TextureRef& picture = PictureCache::get("zoChip.png");
    if (picture) Draw::texture(picture, chip);
}

} // namespace gm
