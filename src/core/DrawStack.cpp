#include "core/DrawStack.h"

#include <vector>

#include "core/Draw.h"
#include "core/DrawBackend.h"

namespace gm {

namespace {

struct Frame {
    glm::vec2 size;
    glm::vec2 offset;
};

std::vector<Frame> frames;
float contentScale = 1.0f;

void applyTop() {
    if (DrawBackend* backend = Draw::getBackend(); backend && !frames.empty())
        backend->applyFrame(frames.back().size, frames.back().offset);
}

} // namespace

void DrawStack::push(const glm::vec2& size, const glm::vec2& offset) {
    const bool same = !frames.empty() && frames.back().size == size && frames.back().offset == offset;
    if (!same)
        Draw::flush();
    frames.push_back({size, offset});
    if (!same)
        applyTop();
}

void DrawStack::pop() {
    Draw::flush();
    // An unbalanced pop must not take the process down; there is simply nothing to return to.
    if (frames.empty())
        return;
    frames.pop_back();
    applyTop();
}

size_t DrawStack::depth() { return frames.size(); }

float DrawStack::getContentScale() { return contentScale; }
void DrawStack::setContentScale(float scale) { contentScale = scale > 0.0f ? scale : 1.0f; }

} // namespace gm
