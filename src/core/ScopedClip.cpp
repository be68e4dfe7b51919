#include "core/ScopedClip.h"

#include <algorithm>
#include <cmath>

#include <glm/vec4.hpp>

#include "core/Draw.h"
#include "core/DrawRealtime.h"
#include "core/DrawStack.h"
#include "platform/Gl.h"
#include "platform/GlScoped.h"

namespace gm::utils {

namespace {

void flushBoth() {
    Draw::flush();
    DrawRealtime::flush();
}

// The rectangle's device pixels in the viewport, GL's rows counted from the bottom: its corners
// through the frame's projection, right in a frame buffer and in the window alike, whatever the
// content scale.
void toDevicePixels(const Rectf& rect, int& x1, int& y1, int& x2, int& y2) {
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const glm::mat4& projection = DrawStack::getProjection();
    auto toDevice = [&](float x, float y) {
        const glm::vec4 clip = projection * glm::vec4(x, y, 0.0f, 1.0f);
        return glm::vec2(float(viewport[0]) + (clip.x + 1.0f) * 0.5f * float(viewport[2]),
                         float(viewport[1]) + (clip.y + 1.0f) * 0.5f * float(viewport[3]));
    };
    const glm::vec2 a = toDevice(rect.x1, rect.y1), b = toDevice(rect.x2, rect.y2);
    x1 = int(std::lround(std::min(a.x, b.x)));
    x2 = int(std::lround(std::max(a.x, b.x)));
    y1 = int(std::lround(std::min(a.y, b.y)));
    y2 = int(std::lround(std::max(a.y, b.y)));
}

} // namespace

ScopedClip::ScopedClip(const Rectf& rect) {
    flushBoth();
    if (platform::glContextToken() == 0) return;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    toDevicePixels(rect, x1, y1, x2, y2);
    platform::clipToScissor(x1, y1, x2, y2);
    scissor.emplace(x1, y1, std::max(0, x2 - x1), std::max(0, y2 - y1));
}

bool meetsClip(const Rectf& rect) {
    if (platform::glContextToken() == 0) return true;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Outwards by a pixel: a rectangle whose edge falls between pixels may still touch one.
    toDevicePixels(rect, x1, y1, x2, y2);
    --x1;
    --y1;
    ++x2;
    ++y2;
    platform::clipToScissor(x1, y1, x2, y2);
    return x2 > x1 && y2 > y1;
}

ScopedClip::~ScopedClip() { flushBoth(); }

} // namespace gm::utils
