#include "core/WindowTitle.h"

#include "core/AppWindow.h"
#include "core/Constants.h"
#include "core/Globals.h"

namespace gm {

std::string windowTitle;
std::string lastSetWindowTitle;

namespace {

// The title font has ASCII glyphs only: each multi-byte UTF-8 character becomes one '?'.
std::string asciiFileName(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        out += '?';
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return out;
}

} // namespace

void composeWindowTitle() {
    std::string title = std::string(productName) + appVersion + " " + platformName + "- " +
                        asciiFileName(currentProjectPath.filename().string());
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
