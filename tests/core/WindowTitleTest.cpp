/*
 * Tests how the window title is built from currentProjectPath and projectSaved, and when it
 * reaches the registered window. composeWindowTitle puts the text in windowTitle and
 * updateWindowTitle hands it on, so the tests compose before they update. This state is global, so
 * the fixture resets it after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AppWindow.h"
#include "core/Globals.h"
#include "core/WindowTitle.h"

using namespace gm;

namespace {

class TitleRecorder : public AppWindow {
public:
    void setTitle(const std::string& title) override { titles.push_back(title); }
    glm::ivec2 getSize() const override { return {1280, 800}; }
    std::vector<std::string> titles;
};

class WindowTitleTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The recorder is a local of the test body and already destroyed here, so the global
        // pointer to it has to be dropped.
        setAppWindow(nullptr);
        currentProjectPath.clear();
        projectSaved = true;
        windowTitle.clear();
        lastSetWindowTitle.clear();
    }
};

} // namespace

TEST_F(WindowTitleTest, ComposesProductVersionPlatformAndFileName) {
    const struct {
        const char* path;
        bool saved;
        const char* title;
    } cases[] = {
        {"/home/u/newProject.gmp", false, "Lumaweave 4.0dav14 Linux - newProject.gmp (unsaved)"},
        {"/home/u/Show \xC3\xA4.gmp", true, "Lumaweave 4.0dav14 Linux - Show ?.gmp"},
        {"/data/\xE6\x97\xA5\xE6\x9C\xAC.gmp", true, "Lumaweave 4.0dav14 Linux - ??.gmp"},
        // A name cut inside a multi-byte character still gives one '?' for it.
        {"/data/ab\xC3", true, "Lumaweave 4.0dav14 Linux - ab?"},
    };
    for (const auto& c : cases) {
        currentProjectPath = c.path;
        projectSaved = c.saved;
        composeWindowTitle();
        EXPECT_EQ(windowTitle, c.title);
    }
}

TEST_F(WindowTitleTest, HandsTheTitleToTheWindowOnlyWhenItChanged) {
    TitleRecorder window;
    setAppWindow(&window);
    currentProjectPath = "/p/a.gmp";
    projectSaved = true;
    composeWindowTitle();
    updateWindowTitle();
    // The title is the same as in the call before, so the recorder must not get a second entry.
    updateWindowTitle();
    projectSaved = false;
    composeWindowTitle();
    updateWindowTitle();
    EXPECT_EQ(window.titles, (std::vector<std::string>{"Lumaweave 4.0dav14 Linux - a.gmp",
                                                       "Lumaweave 4.0dav14 Linux - a.gmp (unsaved)"}));
    EXPECT_EQ(lastSetWindowTitle, "Lumaweave 4.0dav14 Linux - a.gmp (unsaved)");
}

TEST_F(WindowTitleTest, TitleComposedBeforeTheWindowExistsReachesItLater) {
    currentProjectPath = "/p/b.gmp";
    composeWindowTitle();
    // This call must not count as a delivery, or the later one would see an unchanged title and
    // send nothing.
    updateWindowTitle(); // no window yet
    TitleRecorder window;
    setAppWindow(&window);
    updateWindowTitle();
    EXPECT_EQ(window.titles, (std::vector<std::string>{"Lumaweave 4.0dav14 Linux - b.gmp"}));
}
