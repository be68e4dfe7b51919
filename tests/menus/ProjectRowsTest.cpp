// The main menu's rows that reach the project side: the recent projects and the autosaves, on a
// real project tree and project manager writing and reading real archives.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BarsTestSupport.h"
#include "ProjectTreeTestSupport.h"
#include "app/MainMenu.h"
#include "project/LegacyProjectTree.h"
#include "project/ProjectManager.h"
#include "project/Settings.h"
#include "support/TestSupport.h"
#include "widgets/SubmenuMenuItem.h"
#include "widgets/ToolbarMenu.h"

using namespace gm;
namespace fs = std::filesystem;

namespace {

// The project side stands ready after SetUp, but the menu comes only with build(), so a test can
// write autosaves first and see the menu find them, or build first and see it follow a later
// change.
class ProjectRowsTest : public barstest::BarsTest {
protected:
    void SetUp() override {
        BarsTest::SetUp();
        projtest::clearStatusMessages();
        session = std::make_unique<projtest::Session>(appData.path());
        settings->setup(session->preview, session->list, nullptr, nullptr);
        legacy = std::make_shared<LegacyProjectTree>(session->list, session->music);
        // The callback captures the fixture, so the manager must not outlive it; TearDown lets go
        // of the menu, which shares the manager, and then of the manager itself.
        manager = std::make_shared<ProjectManager>(session->tree, legacy, session->history, settings, session->list,
                                                   [this] { reset(); });
        manager->setClock([this] { return session->clock; });
        manager->newProject();
        // Events posted while the project side was set up would otherwise still be queued when the
        // test begins.
        barstest::drainEvents();
    }
    void TearDown() override {
        BarsTest::TearDown();
        // Users go before what they were built on: the menu and its window, then the manager, then
        // the legacy tree, and last the session that owns the list, tree and history.
        mainMenu.reset();
        window.reset();
        manager.reset();
        legacy.reset();
        session.reset();
        projtest::clearStatusMessages();
        resetProjectState();
        appDataDir.clear();
    }
    void reset() {
        session->history->reset();
        std::error_code ec;
        // The error code keeps a failed removal from throwing; create_directories has none and
        // would throw.
        fs::remove_all(tempDir, ec);
        fs::create_directories(tempDir / "images");
        // The tests rely on this name: a first autosave ends in "newProject", and the path must
        // still be this one after a click on a missing file.
        currentProjectPath = tempDir / "newProject.gmp";
        resetProjectState();
        session->list->reset();
    }
    void build() {
        window = makeWindow(barRect);
        mainMenu = std::make_shared<MainMenu>(window->getContentRect(), window->getViewRect(), settings, manager);
        window->addContent(mainMenu);
        frame();
    }
    std::vector<Window*> windows() override { return {window.get()}; }

    std::shared_ptr<Menu> fileMenu() { return mainMenu->getToolbarMenu()->getItems()[0]->getSubmenu(); }
    // Opens File, hovers the row and returns the submenu it shows, if any.
    std::shared_ptr<Menu> hoverFileRow(const std::string& label) {
        // A test may call this more than once, so each call starts with no menu open.
        Menu::closeOpenMenu();
        click(barstest::centre(mainMenu->getToolbarMenu()->getItems()[0]->rect));
        // A label that matches no row moves nothing, and the result is then whatever submenu File
        // shows by itself.
        for (const auto& r : fileMenu()->getItems())
            if (r->label.getText() == label) moveTo(barstest::centre(r->rect));
        frame();
        AbstractMenuItem* open = fileMenu()->getOpenSubmenuItem();
        return open ? open->getSubmenu() : nullptr;
    }
    // A null menu gives an empty list, so a test can compare the rows of a row without a submenu
    // too.
    static std::vector<std::string> labels(const std::shared_ptr<Menu>& menu) {
        std::vector<std::string> out;
        if (menu)
            for (const auto& r : menu->getItems()) out.push_back(r->label.getText());
        return out;
    }
    fs::path writeAutosave(const std::string& name) {
        const fs::path folder = appData / "autosave";
        fs::create_directories(folder);
        // The group stays in the live list after the save, so a test that loads the file back
        // resets the list first.
        session->addGroup("Saved", 2);
        session->tree->saveProject(folder / name);
        // The file must be complete before build() lets the menu look for autosaves.
        EXPECT_TRUE(session->finishSaves());
        return folder / name;
    }

    lwtest::TempDir appData;
    lwtest::TempDir outside;
    Rectf barRect{0.0f, 0.0f, 1280.0f, 30.0f};
    std::unique_ptr<projtest::Session> session;
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    std::shared_ptr<LegacyProjectTree> legacy;
    std::shared_ptr<ProjectManager> manager;
    std::unique_ptr<SimpleWindow> window;
    std::shared_ptr<MainMenu> mainMenu;
};

using L = std::vector<std::string>;

} // namespace

// The later day has the earlier time of day, 01:02:03 against 09:15:30, so sorting by time alone
// would fail here. In the label the time comes before the date, and the two bytes of the accented
// letter become one question mark.
TEST_F(ProjectRowsTest, AutosavesListedNewestFirstWithAsciiLabels) {
    writeAutosave("Autosave-2026.12.13-09.15-30-Show.gmp");
    writeAutosave("Autosave-2026.12.14-01.02-03-Caf\xc3\xa9.gmp");
    build();
    EXPECT_TRUE(mainMenu->getOpenAutosaveItem()->enabled);
    EXPECT_EQ(labels(hoverFileRow("Open Autosave")),
              (L{"01:02:03   2026.12.14   Caf?", "09:15:30   2026.12.13   Show"}));
}

TEST_F(ProjectRowsTest, TheFirstAutosaveEnablesTheRow) {
    build();
    EXPECT_FALSE(mainMenu->getOpenAutosaveItem()->enabled);
    EXPECT_EQ(hoverFileRow("Open Autosave"), nullptr);
    // The hover above left File open; the autosave should meet a closed menu.
    Menu::closeOpenMenu();

    session->addGroup("A", 3);
    session->tree->autosave();
    // The project tree hands the finished autosave to the main thread's update.
    ASSERT_TRUE(session->finishSaves());
    // The menu was built while there was no autosave, so the row has to change with the finished
    // save.
    EXPECT_TRUE(mainMenu->getOpenAutosaveItem()->enabled);
    const std::vector<std::string> shown = labels(hoverFileRow("Open Autosave"));
    ASSERT_EQ(shown.size(), 1u);
    // Time and date depend on the clock, so only the last 10 characters, the length of
    // "newProject", are compared. A shorter label would wrap the start position and make substr
    // throw.
    EXPECT_EQ(shown[0].substr(shown[0].size() - 10), "newProject");
}

TEST_F(ProjectRowsTest, AutosaveRowOpensThatAutosave) {
    const fs::path file = writeAutosave("Autosave-2026.12.13-09.15-30-Show.gmp");
    // With the list emptied, the one group found after the load can only come from the file.
    session->list->reset();
    projectSaved = true;
    build();
    std::shared_ptr<Menu> autosaves = hoverFileRow("Open Autosave");
    ASSERT_EQ(labels(autosaves).size(), 1u);
    click(barstest::centre(autosaves->getItems()[0]->rect));
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    ASSERT_TRUE(session->finishLoad());
    ASSERT_EQ(session->list->getGroupCount(true), 1u);
    EXPECT_EQ(session->list->getGroups(true)[0]->getName(), "Saved");
}

TEST_F(ProjectRowsTest, RecentProjectRowsOpenTheirFileAndLeaveAGoneOneAlone) {
    const fs::path show = outside / "Show.gmp";
    session->addGroup("Shown", 1);
    session->tree->saveProject(show);
    ASSERT_TRUE(session->finishSaves());
    session->list->reset();
    projectSaved = true;
    build();
    // Both entries are added after build(), so the existing menu has to take them up. Gone.gmp is
    // never written, and as the later entry it is row 0.
    settings->addRecentProject(show);
    settings->addRecentProject(outside / "Gone.gmp");
    std::shared_ptr<Menu> recent = hoverFileRow("Open Recent");
    ASSERT_EQ(labels(recent), (L{"Gone", "Show"}));

    // The row of a file that is gone still shows and runs; the manager leaves the show alone.
    click(barstest::centre(recent->getItems()[0]->rect));
    EXPECT_FALSE(Menu::isAnyMenuOpen());
    EXPECT_FALSE(session->tree->isLoadRunning());
    EXPECT_EQ(currentProjectPath.filename(), "newProject.gmp");

    recent = hoverFileRow("Open Recent");
    click(barstest::centre(recent->getItems()[1]->rect));
    ASSERT_TRUE(session->finishLoad());
    ASSERT_EQ(session->list->getGroupCount(true), 1u);
    EXPECT_EQ(session->list->getGroups(true)[0]->getName(), "Shown");
}
