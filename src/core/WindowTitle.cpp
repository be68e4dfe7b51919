#include "core/WindowTitle.h"

#include "core/AppWindow.h"
#include "core/Constants.h"
#include "core/Globals.h"
#include "core/TextUtils.h"

namespace gm {

std::string windowTitle;
std::string lastSetWindowTitle;

void composeWindowTitle() {
    // The title font has ASCII glyphs only.
    std::string title = std::string(productName) + appVersion + " " + platformName + "- " +
                        utils::pathToAscii(currentProjectPath.filename(), '?');
    if (!projectSaved.load())
        title += " (unsaved)";
    windowTitle = title;
}

void updateWindowTitle() {
    if (windowTitle == lastSetWindowTitle)
        return;
    AppWindow* window = getAppWindow();
    // Without a window the title stays pending, so the first registered window still gets it.
    if (!window)
        return;
    lastSetWindowTitle = windowTitle;
    window->setTitle(windowTitle);
}

} // namespace gm
