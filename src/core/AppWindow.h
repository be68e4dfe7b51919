#pragma once
// What the core needs of the application's one window. The application shell registers its
// window at start-up; until then (and in headless runs) no window is set.
#include <string>

#include <glm/vec2.hpp>

namespace gm {

class AppWindow {
public:
    virtual ~AppWindow() = default;
    virtual void setTitle(const std::string& title) = 0;
    // Size in window pixels; the window's bounds are (0, 0) to this size.
    virtual glm::ivec2 getSize() const = 0;
};

// The registered window, or nullptr. The caller keeps the window alive while it is set.
void setAppWindow(AppWindow* window);
AppWindow* getAppWindow();

} // namespace gm
