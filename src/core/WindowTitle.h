#pragma once
#include <string>

namespace gm {

extern std::string windowTitle;        // the composed title
extern std::string lastSetWindowTitle; // the title last handed to the window

// productName + appVersion + " " + platformName + "- " + project file name, with " (unsaved)"
// while the project is not saved. Call after a save, a load, a new project, an undo and a redo.
void composeWindowTitle();

// Hands windowTitle to the window when it changed; cheap enough to call every frame.
void updateWindowTitle();

} // namespace gm
