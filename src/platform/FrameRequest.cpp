#include "platform/FrameRequest.h"

#include <algorithm>
#include <mutex>

namespace platform {

namespace {

std::mutex mutex;
// The first frame draws everything.
FrameRegion pending = [] {
    FrameRegion r;
    r.requested = r.whole = true;
    return r;
}();

} // namespace

namespace {

FrameBox bounds(const FrameBox& a, const FrameBox& b) {
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

float area(const FrameBox& b) { return (b.x2 - b.x1) * (b.y2 - b.y1); }

// Two boxes are drawn as one when that adds no more than a sliver: a column and a window it
// crosses stay apart, a box inside another disappears.
bool mergeable(const FrameBox& a, const FrameBox& b) {
    return area(bounds(a, b)) <= area(a) + area(b) + 64.0f;
}

} // namespace

void FrameRegion::add(const FrameBox& box) {
    if (box.empty()) return;
    requested = true;
    if (whole) return;
    // Boxes that overlap much become one; the rest stay apart, drawn each on its own.
    FrameBox b = absorbOverlapping(box);
    if (boxCount == maxBoxes) {
        // One box too many: the two whose bounds add the least area become one, so that the
        // columns a moving cursor leaves join each other rather than a window far from them.
        FrameBox all[maxBoxes + 1];
        std::copy(boxes, boxes + boxCount, all);
        all[maxBoxes] = b;
        int first = 0, second = 1;
        float least = -1.0f;
        for (int i = 0; i <= maxBoxes; ++i)
            for (int j = i + 1; j <= maxBoxes; ++j) {
                const float added = area(bounds(all[i], all[j])) - area(all[i]) - area(all[j]);
                if (least < 0.0f || added < least) {
                    least = added;
                    first = i;
                    second = j;
                }
            }
        const FrameBox joined = bounds(all[first], all[second]);
        boxCount = 0;
        for (int i = 0; i <= maxBoxes; ++i)
            if (i != first && i != second) boxes[boxCount++] = all[i];
        b = absorbOverlapping(joined);
    }
    boxes[boxCount++] = b;
}

FrameBox FrameRegion::absorbOverlapping(FrameBox b) {
    for (bool merged = true; merged;) {
        merged = false;
        for (int i = 0; i < boxCount; ++i) {
            if (!mergeable(boxes[i], b)) continue;
            b = bounds(boxes[i], b);
            boxes[i] = boxes[--boxCount];
            merged = true;
            break;
        }
    }
    return b;
}

void FrameRegion::add(const FrameRegion& other) {
    if (!other.requested) return;
    requested = true;
    if (other.whole) {
        whole = true;
        boxCount = 0;
        return;
    }
    for (int i = 0; i < other.boxCount; ++i) add(other.boxes[i]);
}

void requestFrame() {
    std::lock_guard<std::mutex> lock(mutex);
    pending.requested = true;
    pending.whole = true;
    pending.boxCount = 0;
}

void requestFrame(const FrameBox& part) {
    if (part.empty()) return;
    std::lock_guard<std::mutex> lock(mutex);
    pending.add(part);
}

bool takeFrameRequest() { return takeFrameRegion().requested; }

FrameRegion takeFrameRegion() {
    std::lock_guard<std::mutex> lock(mutex);
    const FrameRegion r = pending;
    pending = FrameRegion();
    return r;
}

} // namespace platform
