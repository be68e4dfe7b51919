#pragma once
// A hidden window with a current OpenGL 3.3 core context for tests that draw into
// frame buffers (run under Xvfb with Mesa's software renderer).
#include "platform/Window.h"

#include <memory>

namespace lwtest {

class GlTestContext {
public:
    explicit GlTestContext(int width = 64, int height = 64);
    ~GlTestContext();
    GlTestContext(const GlTestContext&) = delete;
    GlTestContext& operator=(const GlTestContext&) = delete;

    platform::Window& window() { return *mWindow; }

private:
    std::unique_ptr<platform::Window> mWindow;
};

} // namespace lwtest
