/*
 * Lays out a bar of A and B parts from the live total, split and type, and draws it with letters
 * under it. The update step compares those values with cached copies and lays the bar out again on
 * a change, so drawing works from ready segments. The order of the segments carries their meaning:
 * drawing derives a part's colour and letter from its index and the AB type, so layout and drawing
 * must change together.
 */
#include "config/BufferAbIndicator.h"

#include <algorithm>
#include <string>

#include "core/Draw.h"

namespace gm {

BufferAbIndicator::BufferAbIndicator(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, int* total,
                                     int* split, int* type, const Format& format)
    : BufferIndicator(parentRect, clipRect, offset, total, nullptr, format), split(split), type(type),
      cachedSplit(*split), cachedType(*type) {
    resize();
}

void BufferAbIndicator::resize() {
    setSize({width, 45.0f});
    updatePosition();
    // Must be set before the segments, which take their edges from it.
    bar = Rectf(position.x, position.y + 22.0f, position.x + width, position.y + 22.0f + barHeight);
    layoutSegments();
}

void BufferAbIndicator::layoutSegments() {
    segments.clear();
    const float n = float(*total), w = width;
    // Without LEDs there is no A part; a split beyond the buffer counts as the whole buffer.
    const float e = n > 0.0f ? float(std::min(*total, *split)) * (w / n) : 0.0f;
    const float l = bar.x1, r = bar.x2, t = bar.y1, b = bar.y2;
    auto add = [&](float x1, float x2) { segments.emplace_back(x1, t, x2, b); };
    // With w = 400, 100 LEDs and a split of 40, e is 160: type 0 gives A 0-160 and B 160-400; type
    // 1 centres A at 120-280; type 2 puts A at 0-80 and 320-400; type 3 gives each half an A of 80
    // followed by a B of 120.
    switch (*type) {
    case 0:
        add(l, l + e);
        add(l + e, r);
        break;
    case 1:
        add(l, l + (w - e) / 2.0f);
        add(l + (w - e) / 2.0f, l + e + (w - e) / 2.0f);
        add(l + e + (w - e) / 2.0f, r);
        break;
    case 2:
        add(l, l + e / 2.0f);
        add(l + e / 2.0f, l + w - e / 2.0f);
        add(l + w - e / 2.0f, r);
        break;
    case 3:
        add(l, l + e / 2.0f);
        add(l + e / 2.0f, l + w / 2.0f);
        add(l + w / 2.0f, l + w / 2.0f + e / 2.0f);
        add(l + w / 2.0f + e / 2.0f, l + w);
        break;
    default: break;
    }
}

void BufferAbIndicator::update() {
    if (!isVisible()) return;
    if (*total != cachedTotal) {
        resize();
        redraw = true;
        cachedTotal = *total;
    }
    if (*split != cachedSplit) {
        resize();
        redraw = true;
        cachedSplit = *split;
    }
    if (*type != cachedType) {
        resize();
        redraw = true;
        cachedType = *type;
    }
}

void BufferAbIndicator::draw() {
    if (!isVisible()) return;
    const ColorA colourA(1.0f, 0.0f, 0.71f, 1.0f), colourB(0.0f, 0.63f, 1.0f, 1.0f);
    const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
    const int t = *type;
    for (size_t k = 0; k < segments.size(); ++k) {
        // Even indices are A. Type 1 starts with B, so its index shifts by one; the shift of two
        // for type 2 keeps the parity.
        const size_t i = (t == 1 || t == 2) ? k + size_t(t) : k;
        Draw::rect(segments[k], i % 2 == 0 ? colourA : colourB);
    }
    auto label = [&](const std::string& text, float centre) {
        const float w = Draw::measureText(text, 13.0f).x;
        const float x = std::max(rect.x1, std::min(centre - w / 2.0f, rect.x2 - w));
        Draw::text(text, {x, rect.y2 - 3.0f}, white, 13.0f);
    };
    if (t == 0 || t == 3) {
        for (size_t k = 0; k < segments.size(); ++k)
            label(k % 2 == 0 ? "A" : "B", segments[k].x1 + segments[k].getWidth() / 2.0f);
    } else if ((t == 1 || t == 2) && segments.size() == 3) {
        const char* names1[] = {"B", "A", "A", "B"};
        const char* names2[] = {"A", "B", "B", "A"};
        // The middle part gets its letter at both its edges, the outer parts theirs at the bar's
        // ends; the clamp in label pulls the last one back inside.
        const float at[] = {segments[0].x1, segments[1].x1, segments[2].x1, rect.x2};
        for (int j = 0; j < 4; ++j) label(t == 1 ? names1[j] : names2[j], at[j]);
    }
    Draw::text("AB type:", {position.x, position.y + 10.0f}, white, 13.0f);
}

} // namespace gm
