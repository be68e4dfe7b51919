#pragma once
// Two frame buffers of one size used in turn: the current one is drawn into while the other
// holds the previous picture. Their colour textures clamp to the edge. Main thread, with a GL
// context current.
#include <glm/vec2.hpp>

#include "platform/GlFbo.h"

namespace gm {

class FlipFlopFbo {
public:
    // Both buffers at the size truncated to whole pixels; a size of 0 or less releases them.
    // Logs "FlipFlopFBO size: " with the width and height when it makes them.
    void create(const glm::vec2& size);
    // Clears the current buffer to opaque black.
    void clear();
    const platform::FboRef& getCurrent() const { return current ? second : first; }
    const platform::FboRef& getOther() const { return current ? first : second; }
    void swap() { current = !current; }
    // The first buffer's size; (0, 0) while a buffer is missing.
    glm::vec2 getSize() const;
    float getWidth() const { return getSize().x; }
    bool isInvalid() const { return invalid; }

private:
    bool current = false;
    bool invalid = true;
    platform::FboRef first;
    platform::FboRef second;
};

} // namespace gm
