/*
 * Looks for the window at each call and keeps nothing, so a window registered later is found.
 */
#include "ui/AppWindowSize.h"

#include "core/AppWindow.h"
#include "platform/App.h"

namespace gm {

glm::ivec2 appWindowSize() {
    if (AppWindow* window = getAppWindow()) return window->getSize();
    if (platform::App* app = platform::App::get()) return app->getWindow().getSize();
    return {0, 0};
}

} // namespace gm
