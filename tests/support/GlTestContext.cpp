/*
 * Opens a hidden, fixed-size window with vsync off and holds it for as long as the object lives.
 */
#include "support/GlTestContext.h"

namespace lwtest {

GlTestContext::GlTestContext(int width, int height) {
    platform::AppSettings settings;
    settings.size = {width, height};
    settings.hidden = true;
    settings.resizable = false;
    settings.vsync = false;
    settings.title = "Lumaweave test";
    mWindow = std::make_unique<platform::Window>(settings);
}

GlTestContext::~GlTestContext() = default;

} // namespace lwtest
