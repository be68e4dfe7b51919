// Opens the application window and keeps it cleared until the application shell takes
// over this entry point.
#include "platform/App.h"
#include "platform/Display.h"
#include "platform/Gl.h"

#include <glm/glm.hpp>
#include <memory>

namespace gm {

class EmptyWindowApp : public platform::App {
public:
    void draw() override { platform::glClearColorDepth({0.159f, 0.159f, 0.159f, 1.0f}); }
};

} // namespace gm

int main(int argc, char** argv) {
    auto prepare = [](platform::AppSettings& settings) {
        platform::Display display = platform::Display::getDisplays().front();
        // Leaves room for the desktop's panels on small displays.
        glm::ivec2 size = glm::min(glm::ivec2(1280, 800), display.getSize() - glm::ivec2(100, 100));
        size = glm::max(size, glm::ivec2(320, 200));
        settings.size = size;
        settings.setPosition(display.position + (display.getSize() - size) / 2);
        settings.title = "Lumaweave";
    };
    return platform::App::launch(argc, argv, prepare, [] { return std::make_unique<gm::EmptyWindowApp>(); });
}
