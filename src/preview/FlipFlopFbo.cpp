/*
 * Makes, releases and clears the pair of buffers; create() does not change which one is current,
 * and clear() blackens only that one.
 */
#include "preview/FlipFlopFbo.h"

#include "core/Draw.h"
#include "core/DrawStack.h"
#include "core/ScopedFboDraw.h"
#include "platform/Log.h"

namespace gm {

void FlipFlopFbo::create(const glm::vec2& size) {
    const int width = int(size.x);
    const int height = int(size.y);
    // The test runs on truncated sizes: 0.6 x 300 becomes 0 x 300 and releases both buffers.
    if (width <= 0 || height <= 0) {
        first.reset();
        second.reset();
        invalid = true;
        return;
    }
    LW_LOG_I("FlipFlopFBO size: " << width << " " << height);
    platform::FboFormat format;
    format.colorTexture(platform::TextureFormat().internal(GL_RGBA8).wrap(GL_CLAMP_TO_EDGE));
    first = platform::Fbo::create(width, height, format);
    second = platform::Fbo::create(width, height, format);
    invalid = false;
}

void FlipFlopFbo::clear() {
    const platform::FboRef& target = getCurrent();
    if (!target) return;
    DrawStack::push(glm::vec2(target->getSize()), {0, 0});
    {
        // The flush has to run while the target is bound and its frame still pushed, so that the
        // clear lands in this buffer.
        utils::ScopedFboDraw bound(target);
        Draw::clear(Color(0, 0, 0));
        Draw::flush();
        DrawStack::pop();
    }
}

glm::vec2 FlipFlopFbo::getSize() const {
    if (!first || !second) return {0, 0};
    return glm::vec2(first->getSize());
}

} // namespace gm
