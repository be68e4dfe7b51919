#pragma once
// The drawing frames of the batched renderers (target size in UI points, offset, and the
// orthographic projection made from them) and the display's content scale, with the helpers
// that snap UI points to device pixels. Static members only; main thread only.
#include <cstddef>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

#include "core/Rect.h"

namespace gm {

class DrawStack {
public:
    // Queued quads belong to the frame they were queued in, so both renderers are flushed
    // before the projection changes; a push equal to the top frame (and the first push) keeps
    // batching. The caller sets the GL viewport to the target.
    static void push(const glm::vec2& size, const glm::vec2& offset);
    // Flushes Draw, then DrawRealtime, then returns to the previous frame. An unbalanced pop
    // only flushes.
    static void pop();
    static size_t depth();

    // The top frame's projection: drawing point p lands at p - offset inside a frame whose
    // x runs 0..w to clip -1..1 and y 0..h to clip 1..-1. Identity while no frame is pushed.
    static const glm::mat4& getProjection();
    // The top frame's size; (0, 0) while no frame is pushed.
    static const glm::vec2& getSize();
    // The top frame's offset; (0, 0) while no frame is pushed.
    static glm::vec2 getOffset();

    // Device pixels per UI point of the display showing the window; 1 until set. A scale not
    // above 0 is taken as 1.
    static void setContentScale(float scale);
    static float getContentScale();
    static float getInverseContentScale();
    // The window moved to another display: stores its content scale and empties the font
    // cache, whether or not the scale changed. The caller then re-creates its frame buffers.
    static void onDisplayChange(float windowContentScale);
};

namespace utils {

// s = content scale; rounding is half away from zero.
glm::vec2 toDevicePixels(const glm::vec2& v);
float toDevicePixels(float v);
glm::vec2 fromDevicePixels(const glm::vec2& v);
float fromDevicePixels(float v);
glm::vec2 floorToDevicePixels(const glm::vec2& v);
glm::vec2 roundToDevicePixels(const glm::vec2& v);
float roundToDevicePixels(float v);
// The smallest device-pixel-aligned rectangle holding rect, in UI points.
Rectf expandRectToDevicePixels(const Rectf& rect);
// The same in device pixels: frame-buffer sizes and scissor boxes.
Rectf rectToDevicePixels(const Rectf& rect);

} // namespace utils

} // namespace gm
