#pragma once
// Limits what the Draw and DrawRealtime facades draw to a rectangle of the current drawing frame
// for one scope: whatever was queued before is drawn unclipped when the scope starts, whatever
// is queued inside it is drawn clipped when it ends. Inside a clip already in force the two
// boxes intersect. Without a GL context (headless) nothing is drawn anyway and nothing is
// clipped. Main thread only.
#include <optional>

#include "core/Rect.h"
#include "platform/GlScoped.h"

namespace gm::utils {

class ScopedClip {
public:
    explicit ScopedClip(const Rectf& rect);
    ~ScopedClip();
    ScopedClip(const ScopedClip&) = delete;
    ScopedClip& operator=(const ScopedClip&) = delete;

private:
    std::optional<platform::ScopedScissor> scissor;
};

// Whether any of the rectangle (in the current drawing frame) lies inside the clip in force:
// true without one, and without a GL context. A part that draws nothing outside its rectangle
// may skip its drawing when false.
bool meetsClip(const Rectf& rect);

} // namespace gm::utils
