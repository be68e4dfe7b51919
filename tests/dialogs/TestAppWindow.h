#pragma once
// The application window as dialogs and menus see it: a registered AppWindow of a given size,
// unregistered again when the test ends.
#include <string>

#include "core/AppWindow.h"

namespace lwtest {

class TestAppWindow : public gm::AppWindow {
public:
    TestAppWindow(int width, int height) : size(width, height) { gm::setAppWindow(this); }
    ~TestAppWindow() override { gm::setAppWindow(nullptr); }
    void setTitle(const std::string&) override {}
    glm::ivec2 getSize() const override { return size; }

    glm::ivec2 size;
};

} // namespace lwtest
