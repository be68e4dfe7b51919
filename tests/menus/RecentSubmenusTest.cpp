/*
 * Checks the two recent submenus of the main menu, projects under File and libraries under Media,
 * from the settings lists behind them to the click on a row. Most tests add entries through the
 * settings, then open the title, hover the row and compare the labels of the submenu shown. The
 * lists hold their newest entry last while the menus show it first. A chosen library must set the
 * global library folder and post one reload event, so the queue is drained just before such a
 * click.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "MainMenuFixture.h"
#include "core/EventCodes.h"
#include "widgets/SubmenuMenuItem.h"

using namespace gm;
using namespace barstest;
namespace fs = std::filesystem;

namespace {

class RecentSubmenusTest : public MainMenuTest {
protected:
    static std::vector<std::string> labels(const std::shared_ptr<Menu>& menu) {
        std::vector<std::string> out;
        if (menu)
            for (const auto& r : menu->getItems()) out.push_back(r->label.getText());
        return out;
    }
    // Opens the title's menu and hovers the row, which opens its submenu when it has one.
    std::shared_ptr<Menu> hoverRow(const std::string& titleName, const std::string& label) {
        // Repeated calls in one test start with no menu open, so the click on the title meets the
        // same state each time.
        Menu::closeOpenMenu();
        auto menu = openByClick(titleName);
        moveTo(centre(row(menu, label)->rect));
        frame();
        return shownChild(menu);
    }
};

using L = std::vector<std::string>;

} // namespace

TEST_F(RecentSubmenusTest, RecentProjectsNewestFirstAndAtMostEight) {
    auto recent = mainMenu->getRecentProjectsItem();
    EXPECT_FALSE(recent->enabled);
    EXPECT_FALSE(recent->hasSubmenu());
    // An empty list leaves the row without a submenu, so the hover shows nothing.
    EXPECT_EQ(hoverRow("File", "Open Recent"), nullptr);

    settings->addRecentProject("/a/One.gmp");
    EXPECT_TRUE(recent->enabled);
    EXPECT_EQ(labels(hoverRow("File", "Open Recent")), (L{"One"}));
    settings->addRecentProject("/b/Two.gmp");
    EXPECT_EQ(labels(hoverRow("File", "Open Recent")), (L{"Two", "One"}));
    // Opening a listed project again moves it to the top.
    settings->addRecentProject("/a/One.gmp");
    EXPECT_EQ(labels(hoverRow("File", "Open Recent")), (L{"One", "Two"}));

    // One and Two are listed already, so these seven make nine entries and the oldest must go.
    // That is Two, because One was moved ahead of it above.
    for (int i = 3; i <= 9; ++i) settings->addRecentProject("/p/P" + std::to_string(i) + ".gmp");
    EXPECT_EQ(labels(hoverRow("File", "Open Recent")), (L{"P9", "P8", "P7", "P6", "P5", "P4", "P3", "One"}));
}

TEST_F(RecentSubmenusTest, LabelsAreStemsInAscii) {
    // A name whose only dot is its first character has no extension to cut, and a path that ends
    // in a slash has an empty last part, so the label must come from the part before it.
    const std::pair<const char*, const char*> cases[] = {
        {"/music/Caf\xc3\xa9.gmp", "Caf?"},     // the two-byte character is one question mark
        {"/shows/summer.tour.gmp", "summer.tour"}, // only the last extension goes
        {"/shows/.hidden", ".hidden"},
        {"/shows/plain", "plain"},
        {"/shows/folder/", "folder"},
    };
    for (const auto& [path, label] : cases) {
        SCOPED_TRACE(path);
        // Clearing the list directly leaves each case with just its own entry; the add that
        // follows brings the submenu up to date.
        settings->recentProjects.clear();
        settings->addRecentProject(path);
        EXPECT_EQ(labels(mainMenu->getRecentProjectsItem()->getSubmenu()), (L{label}));
    }
}

TEST_F(RecentSubmenusTest, RecentLibrariesSetTheLibraryFolderAndReload) {
    EXPECT_FALSE(mainMenu->getRecentLibrariesItem()->enabled);
    // This path is set before the entries are added, because its row reads "Default Library" and
    // not the stem "library".
    defaultLibraryPath = "/data/Lumaweave3/library";
    settings->addRecentLibrary("/pictures/Neon");
    settings->addRecentLibrary(defaultLibraryPath);
    EXPECT_TRUE(mainMenu->getRecentLibrariesItem()->enabled);
    // A change of either list rebuilds both submenus.
    EXPECT_FALSE(mainMenu->getRecentProjectsItem()->enabled);

    std::shared_ptr<Menu> libraries = hoverRow("Media", "Recent Libraries");
    ASSERT_EQ(labels(libraries), (L{"Default Library", "Neon"}));
    // What opening the menus may have posted is dropped, so the codes checked below come from the
    // click.
    drainEvents();
    click(centre(libraries->getItems()[0]->rect));
    EXPECT_EQ(libraryDir, defaultLibraryPath);
    EXPECT_EQ(postedCodes(), std::vector<int>{EventCode::reloadLibrary});
    EXPECT_FALSE(Menu::isAnyMenuOpen());

    libraries = hoverRow("Media", "Recent Libraries");
    drainEvents();
    click(centre(libraries->getItems()[1]->rect));
    EXPECT_EQ(libraryDir, fs::path("/pictures/Neon"));
    EXPECT_EQ(postedCodes(), std::vector<int>{EventCode::reloadLibrary});
}

TEST_F(RecentSubmenusTest, AnOpenSubmenuKeepsItsRowsUntilItCloses) {
    settings->addRecentProject("/a/One.gmp");
    std::shared_ptr<Menu> shown = hoverRow("File", "Open Recent");
    ASSERT_EQ(labels(shown), (L{"One"}));
    settings->addRecentProject("/b/Two.gmp");
    frame();
    std::shared_ptr<Menu> file = title("File")->getSubmenu();
    // The same menu object with the same single row: the new entry neither replaces nor refills a
    // submenu on show.
    EXPECT_EQ(shownChild(file), shown);
    EXPECT_EQ(labels(shownChild(file)), (L{"One"}));
    // Leaving the row closes the old submenu; the new rows come with the next frame.
    moveTo(centre(row(file, "New")->rect));
    frame();
    EXPECT_EQ(labels(mainMenu->getRecentProjectsItem()->getSubmenu()), (L{"Two", "One"}));
    EXPECT_EQ(labels(hoverRow("File", "Open Recent")), (L{"Two", "One"}));
}

TEST_F(RecentSubmenusTest, StartsFromTheListsReadAtStart) {
    // The lists are filled directly, as if read from disk, and build() then makes a menu that must
    // read them itself. New is last in the list and so first in the submenu.
    settings->recentProjects = {"/a/Old.gmp", "/a/New.gmp"};
    settings->recentLibraries = {"/pictures/Neon"};
    build();
    EXPECT_EQ(labels(mainMenu->getRecentProjectsItem()->getSubmenu()), (L{"New", "Old"}));
    EXPECT_EQ(labels(mainMenu->getRecentLibrariesItem()->getSubmenu()), (L{"Neon"}));
    EXPECT_TRUE(mainMenu->getRecentProjectsItem()->enabled);
}
