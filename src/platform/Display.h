#pragma once
// The displays of the system with their bounds and content scale.
// SDL 2 on X11 never scales windows: window points are device pixels there, so the
// content scale is 1 unless the window system gives a drawable larger than the window.
#include <glm/glm.hpp>

#include <string>
#include <vector>

namespace platform {

struct Display {
    int index = 0;
    std::string name;
    glm::ivec2 position{0, 0};
    glm::ivec2 size{0, 0};
    float contentScale = 1.0f;

    int getWidth() const { return size.x; }
    int getHeight() const { return size.y; }
    const glm::ivec2& getSize() const { return size; }

    // In the system's order, the primary display first. Starts SDL's video subsystem
    // when needed; throws std::runtime_error when there is none (no display server).
    static std::vector<Display> getDisplays();
    static Display get(int index);
};

} // namespace platform
