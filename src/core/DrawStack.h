#pragma once
// The stack of drawing frames (viewport size and offset) and the display's content scale.
// Main thread only.
#include <cstddef>

#include <glm/vec2.hpp>

namespace gm {

class DrawStack {
public:
    // Queued drawing belongs to the frame it was queued in, so the queues are flushed before the
    // projection changes; pushing a frame equal to the top one keeps batching.
    static void push(const glm::vec2& size, const glm::vec2& offset);
    // Flushes, then returns to the previous frame.
    static void pop();
    static size_t depth();

    // UI points to device pixels on the current display.
    static float getContentScale();
    static void setContentScale(float scale);
};

} // namespace gm
