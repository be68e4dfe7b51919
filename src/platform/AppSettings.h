#pragma once
// How the application window is made; filled by the settings function before it exists.
#include <glm/glm.hpp>

#include <string>

namespace platform {

struct AppSettings {
    glm::ivec2 size{1280, 800};
    // Unset: centred on the first display.
    bool positionSet = false;
    glm::ivec2 position{0, 0};
    bool borderless = false;
    bool resizable = true;
    // Asks for a drawable in device pixels on high-density displays.
    bool highDensity = false;
    // A window that is never shown: off-screen work and tests.
    bool hidden = false;
    bool vsync = true;
    // Upper bound of frames per second (also without vsync); 0 = unbounded.
    float frameRate = 60.0f;
    std::string title = "Lumaweave";
    // Set by the settings function to end before the window is made.
    bool quit = false;

    void setPosition(const glm::ivec2& p) { position = p; positionSet = true; }
};

} // namespace platform
