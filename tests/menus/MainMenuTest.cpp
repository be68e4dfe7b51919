/*
 * Drives the main menu with simulated mouse and key events and checks the event codes it posts,
 * the shared values it changes and the pixels it draws. Most row checks run from one table,
 * rowCases, which is walked by clicking, by pressing row keys and by comparing the shown shortcuts
 * with the global ones. Codes stay in the queue, because no test here dispatches them, so tests
 * drain it before an action whose codes they compare. Web rows start a program instead of posting,
 * so a substitute script on PATH records their addresses.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "MainMenuFixture.h"
#include "app/Keyboard.h"
#include "app/MainMenu.h"
#include "core/Developer.h"
#include "core/EventCodes.h"
#include "core/Globals.h"
#include "platform/KeyCodes.h"
#include "project/Settings.h"
#include "support/TestSupport.h"
#include "widgets/Button.h"
#include "widgets/MenuItem.h"
#include "widgets/SubmenuMenuItem.h"
#include "widgets/TextDrawable.h"
#include "widgets/ToolbarMenu.h"

using namespace gm;
using namespace barstest;
namespace fs = std::filesystem;
namespace Key = platform::Key;
namespace Mod = platform::Mod;

namespace {

// One menu row and what it should show and do. The shown shortcut and the key are separate things:
// Undo shows Ctrl+Z, which works from the main window, but is chosen by plain 'u' while the Edit
// menu is open.
struct RowCase {
    const char* title;
    const char* submenu; // row of the title's menu that opens the row's menu, or null
    const char* label;
    const char* shown;   // shortcut text at the right, "" for none
    int key;             // key matched while the menu is open, 0 for none
    // Tells apart rows that share a letter: in the File menu 's' alone is Save and 's' with Shift
    // is Save As.
    unsigned keyModifiers;
    int code;            // posted when chosen, -1 for none
    bool enabled;
};

// Three tests walk this table, so a new row is checked by click, by key if it has one, and against
// the global shortcuts if it shows one. Rows that do not fit the pattern have their own tests:
// "None" posts a code in proportional view only, and the web rows post nothing.
const RowCase rowCases[] = {
    {"File", nullptr, "New", "Ctrl+N", 'n', 0, EventCode::newProject, true},
    {"File", nullptr, "Open...", "Ctrl+O", 'o', 0, EventCode::openProject, true},
    {"File", nullptr, "Import...", "Ctrl+I", 'i', 0, EventCode::importProject, true},
    {"File", nullptr, "Save", "Ctrl+S", 's', 0, EventCode::saveProject, true},
    {"File", nullptr, "Save As...", "Ctrl+Shift+S", 's', Mod::Shift, EventCode::saveProjectAs, true},
    {"File", "Export", "Export .qsf", "", 0, 0, EventCode::exportQsf, true},
    {"Media", nullptr, "Open Image Library...", "", 0, 0, EventCode::openLibrary, true},
    {"Media", nullptr, "Open Default Library", "", 0, 0, EventCode::openDefaultLibrary, true},
    {"Media", nullptr, "Import Image...", "", 0, 0, EventCode::importImage, true},
    {"Media", nullptr, "Import Folder...", "", 0, 0, EventCode::importFolder, true},
    {"Media", nullptr, "Load Music...", "", 0, 0, EventCode::loadMusic, true},
    {"Media", nullptr, "Remove Music", "", 0, 0, EventCode::removeMusic, true},
    {"Edit", nullptr, "Undo", "Ctrl+Z", 'u', 0, EventCode::undo, true},
    {"Edit", nullptr, "Redo", "Ctrl+Y", 'r', 0, EventCode::redo, true},
    {"Edit", nullptr, "Copy", "Ctrl+C", 'c', 0, EventCode::copyElements, true},
    {"Edit", nullptr, "Cut", "Ctrl+X", 'x', 0, EventCode::cutElements, true},
    {"Edit", nullptr, "Paste", "Ctrl+V", 'p', 0, EventCode::pasteElements, true},
    {"Edit", nullptr, "Delete", "Delete", 'd', 0, EventCode::deleteElements, true},
    {"Edit", nullptr, "Select All", "Ctrl+A", 'a', 0, EventCode::selectAll, true},
    {"Edit", nullptr, "Split on cursor", "C", 's', 0, EventCode::splitOnCursor, true},
    {"Track", nullptr, "New", "Ctrl+T", 'n', 0, EventCode::newTrack, true},
    {"Track", nullptr, "Delete", "Ctrl+Delete", 'd', 0, EventCode::deleteTracks, true},
    {"Track", nullptr, "Duplicate", "", 0, 0, EventCode::duplicateTracks, true},
    {"Track", nullptr, "Collapsed View", "V", 'v', 0, EventCode::toggleCollapsedView, true},
    {"Track", nullptr, "Hide Markers", "H", 'h', 0, EventCode::toggleMarkers, true},
    {"Track", nullptr, "Merge", "", 0, 0, EventCode::mergeTracks, true},
    {"Track", nullptr, "Split", "", 0, 0, EventCode::splitTracks, true},
    {"Track", "Proportional View", "All", "Shift+V", 0, 0, EventCode::refreshTrackView, true},
    {"Track", "Proportional View", "Group Only", "Shift+V", 0, 0, EventCode::refreshTrackView, true},
    {"Tools", nullptr, "Update Firmware", "", 0, 0, EventCode::showFirmwareUpdate, true},
    {"Tools", nullptr, "OSC Console...", "", 0, 0, EventCode::showOscConsole, true},
    {"Tools", nullptr, "Use OSC", "", 0, 0, EventCode::toggleOsc, true},
    {"Tools", nullptr, "Live Control", "", 0, 0, EventCode::showLiveControl, true},
    {"Help", nullptr, "Keyboard shorcuts", "", 'k', 0, EventCode::showHelp, true},
    {"Help", nullptr, "About Lumaweave", "", 'a', 0, EventCode::showAbout, true},
};

} // namespace

// Comparing whole vectors checks two things at once: exactly one child has the name, and it is the
// very object that getToolbarMenu() returns.
TEST_F(MainMenuTest, TheTitleBarIsTheOneChildNamedMainMenu) {
    std::vector<UiComponent*> named;
    for (const auto& child : mainMenu->getChildren())
        if (child->getComponentName() == "main_menu") named.push_back(child.get());
    EXPECT_EQ(named, std::vector<UiComponent*>{mainMenu->getToolbarMenu().get()});
}

// Each pass must start from a closed bar, so Escape ends it, and a single Escape has to close the
// title's menu and the bar together. Letters are unique among the titles: 't' belongs to Track,
// and Tools answers to 'a'.
TEST_F(MainMenuTest, TitlesInOrderWithAltKeys) {
    const std::vector<std::pair<std::string, int>> titles = {{"File", 'f'},  {"Media", 'm'}, {"Edit", 'e'},
                                                             {"Track", 't'}, {"Tools", 'a'}, {"Help", 'h'}};
    const auto& items = mainMenu->getToolbarMenu()->getItems();
    ASSERT_EQ(items.size(), titles.size());
    for (size_t i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE(titles[i].first);
        EXPECT_EQ(items[i]->label.getText(), titles[i].first);
        EXPECT_EQ(shownShortcut(*items[i]), "");
        // Alt+letter opens the title's menu from the closed bar.
        ASSERT_TRUE(key(titles[i].second, Mod::Alt));
        EXPECT_EQ(Menu::getOpenMenu(), mainMenu->getToolbarMenu());
        // The open menu is the bar itself; the title's menu hangs below it as the submenu of the
        // open item. That is why the line above compares with the bar and this one looks one level
        // down.
        EXPECT_EQ(shownChild(mainMenu->getToolbarMenu()), items[i]->getSubmenu());
        key(Key::Escape);
        EXPECT_FALSE(Menu::isAnyMenuOpen());
    }
    // The queue was drained in SetUp and not since, so this covers all six titles: opening and
    // closing menus posts nothing.
    EXPECT_TRUE(postedCodes().empty());
}

// The same menu serves all the rows, so state carries over from one to the next. Choosing "All"
// leaves trackViewMode at 2, for example, and "Group Only" is then chosen from that mode.
TEST_F(MainMenuTest, RowsShowTheirShortcutsAndPostTheirCodesWhenClicked) {
    for (const RowCase& c : rowCases) {
        SCOPED_TRACE(std::string(c.title) + " / " + c.label);
        drainEvents();
        std::shared_ptr<Menu> menu = openByClick(c.title);
        ASSERT_TRUE(menu);
        ASSERT_EQ(shownChild(mainMenu->getToolbarMenu()), menu);
        if (c.submenu) {
            auto parentRow = row(menu, c.submenu);
            // Hovering the parent row is enough to open its submenu; no click is sent. For "Export
            // .qsf" the pointer goes to File, then Export, then the row itself.
            moveTo(centre(parentRow->rect));
            menu = parentRow->getSubmenu();
            ASSERT_EQ(shownChild(title(c.title)->getSubmenu()), menu);
        }
        auto r = row(menu, c.label);
        ASSERT_TRUE(r);
        EXPECT_EQ(shownShortcut(*r), c.shown);
        EXPECT_EQ(r->enabled, c.enabled);
        click(centre(r->rect));
        if (c.code >= 0) {
            // The whole queue is compared, so a row that posted its code twice, or posted another
            // one as well, would fail. Choosing a row must also close the whole menu chain.
            EXPECT_EQ(postedCodes(), std::vector<int>{c.code});
            EXPECT_FALSE(Menu::isAnyMenuOpen());
        } else {
            EXPECT_TRUE(postedCodes().empty());
        }
        Menu::closeOpenMenu();
    }
}

// Sends the same key twice, first with the menus closed and then with the row's menu open. The
// first must go unhandled and post nothing, or typing a plain letter such as 'n' in the main
// window would start a new project.
TEST_F(MainMenuTest, RowKeysRunRowsOnlyWhileTheirMenuIsOpen) {
    for (const RowCase& c : rowCases) {
        if (!c.key) continue;
        SCOPED_TRACE(std::string(c.title) + " / " + c.label);
        drainEvents();
        // Closed menus leave the row's key to the rest of the window.
        EXPECT_FALSE(key(c.key, c.keyModifiers));
        EXPECT_TRUE(postedCodes().empty());
        // Opening by mouse posts nothing, so the queue checked after the key press holds the row's
        // code alone.
        click(centre(title(c.title)->rect));
        ASSERT_TRUE(Menu::isAnyMenuOpen());
        EXPECT_TRUE(key(c.key, c.keyModifiers));
        EXPECT_EQ(postedCodes(), std::vector<int>{c.code});
        EXPECT_FALSE(Menu::isAnyMenuOpen());
    }
}

TEST_F(MainMenuTest, MenusHoldTheirRowsInOrder) {
    auto labels = [](const std::shared_ptr<Menu>& menu) {
        std::vector<std::string> out;
        // Separators are items with an empty label; they are listed as "-" so that their positions
        // are checked too.
        for (const auto& r : menu->getItems()) out.push_back(r->label.getText().empty() ? "-" : r->label.getText());
        return out;
    };
    using L = std::vector<std::string>;
    EXPECT_EQ(labels(title("File")->getSubmenu()), (L{"New", "Open...", "Open Recent", "Open Autosave", "Import...",
                                                      "-", "Save", "Save As...", "Export"}));
    EXPECT_EQ(labels(title("Media")->getSubmenu()),
              (L{"Open Image Library...", "Open Default Library", "Recent Libraries", "-", "Import Image...",
                 "Import Folder...", "-", "Load Music...", "Remove Music"}));
    EXPECT_EQ(labels(title("Edit")->getSubmenu()), (L{"Undo", "Redo", "-", "Copy", "Cut", "Paste", "Delete", "-",
                                                      "Select All", "-", "Split on cursor"}));
    EXPECT_EQ(labels(title("Track")->getSubmenu()),
              (L{"New", "Delete", "Duplicate", "-", "Collapsed View", "Proportional View", "-", "Hide Markers", "-",
                 "Merge", "Split"}));
    EXPECT_EQ(labels(row(title("Track")->getSubmenu(), "Proportional View")->getSubmenu()),
              (L{"None", "All", "Group Only"}));
    EXPECT_EQ(labels(title("Tools")->getSubmenu()),
              (L{"Update Firmware", "-", "OSC Console...", "Use OSC", "-", "Live Control"}));
    // Without the developer switch the export submenu has the script export alone.
    EXPECT_EQ(labels(row(title("File")->getSubmenu(), "Export")->getSubmenu()), (L{"Export .qsf"}));

    Developer::debugExport = true;
    // This replaces the window and the whole menu, so rows and submenus fetched earlier belong to
    // the old objects. The export submenu is therefore looked up again below before it is clicked.
    build();
    EXPECT_EQ(labels(row(title("File")->getSubmenu(), "Export")->getSubmenu()),
              (L{"Export .qsf", "Export kpoi...", "Export gm3..."}));
    auto exportMenu = row(title("File")->getSubmenu(), "Export")->getSubmenu();
    const std::pair<const char*, int> debugRows[] = {{"Export kpoi...", EventCode::exportKpoi},
                                                     {"Export gm3...", EventCode::exportGm3}};
    for (const auto& [label, code] : debugRows) {
        drainEvents();
        openByClick("File");
        moveTo(centre(row(title("File")->getSubmenu(), "Export")->rect));
        click(centre(row(exportMenu, label)->rect));
        EXPECT_EQ(postedCodes(), std::vector<int>{code}) << label;
    }
}

// Modes 2 and 3 are the proportional ones. "None" has to return to whichever of 0 and 1 was in use
// before, which the menu can know only if it was updated while that mode was set.
TEST_F(MainMenuTest, NoneRestoresTheModeFromBeforeProportionalView) {
    auto proportional = row(title("Track")->getSubmenu(), "Proportional View")->getSubmenu();
    auto choose = [&](const std::string& label) {
        // Drops the codes of the case before, so that each comparison sees the result of one
        // choice.
        drainEvents();
        openByClick("Track");
        moveTo(centre(row(title("Track")->getSubmenu(), "Proportional View")->rect));
        click(centre(row(proportional, label)->rect));
    };
    struct Case {
        // The mode outside proportional view, which for the first two "None" cases is not the mode
        // at the moment of the click.
        int modeBefore;
        const char* chosen;
        int modeAfter;
        std::vector<int> posted;
    };
    const Case cases[] = {
        // "All" and "Group Only" set the mode themselves, then ask for a new layout.
        {1, "All", 2, {EventCode::refreshTrackView}},
        {0, "Group Only", 3, {EventCode::refreshTrackView}},
        // "None" goes back to the mode last seen outside proportional view.
        {1, "None", 1, {EventCode::refreshTrackView}},
        {0, "None", 0, {EventCode::refreshTrackView}},
        // Outside proportional view "None" changes nothing.
        {1, "None", 1, {}},
        {0, "None", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chosen) + " from " + std::to_string(c.modeBefore));
        trackViewMode = c.modeBefore;
        // Lets the menu see the starting mode before it is overwritten below. In the case {1,
        // "None", 1}, the mode is 1 for one frame, then 2 for one frame, and the click must bring
        // back 1. Without this frame the menu would not be updated between the two assignments.
        frame();
        // An expected code marks the "None" cases that start inside proportional view. Those with
        // an empty list stay in mode 0 or 1, where the click must post nothing.
        if (std::string(c.chosen) == "None" && !c.posted.empty()) {
            trackViewMode = 2;
            frame();
        }
        choose(c.chosen);
        EXPECT_EQ(trackViewMode, c.modeAfter);
        EXPECT_EQ(postedCodes(), c.posted);
    }
}

// The values must be unchanged after the clicks, since nothing here handles the posted codes: any
// change would have come from the row itself. This differs from the proportional rows, which set
// the mode themselves and then post.
TEST_F(MainMenuTest, CheckRowsOnlyPostAndFollowTheSharedValues) {
    auto track = title("Track")->getSubmenu();
    // "Collapsed View" in mode 3 posts the toggle and leaves the mode to its owner.
    trackViewMode = 3;
    frame();
    openByClick("Track");
    click(centre(row(track, "Collapsed View")->rect));
    EXPECT_EQ(trackViewMode, 3);
    EXPECT_EQ(postedCodes(), std::vector<int>{EventCode::toggleCollapsedView});

    drainEvents();
    openByClick("Track");
    click(centre(row(track, "Hide Markers")->rect));
    // SetUp made the markers visible, and they must still be so although "Hide Markers" was
    // chosen.
    EXPECT_TRUE(markersVisible);
    EXPECT_EQ(postedCodes(), std::vector<int>{EventCode::toggleMarkers});
}

namespace {

// Bright pixels in the icon column of a row: the check mark is white, the rest of the row is
// dark or blue.
int tickPixels(const platform::Surface8u& s, const AbstractMenuItem& r) {
    int n = 0;
    for (int y = int(r.rect.y1) + 1; y < int(r.rect.y2) - 1; ++y)
        for (int x = int(r.rect.x1) + 1; x < int(r.rect.x1) + 23; ++x) {
            const lwtest::Rgba p = lwtest::pixelAt(s, x, y);
            if (p.r > 200 && p.g > 200 && p.b > 200) ++n;
        }
    return n;
}

} // namespace

// Sets the shared values directly, without choosing any row, and reads the marks from the picture.
// A mark kept as the row's own state, changed only by clicks, would fail here.
TEST_F(MainMenuTest, CheckMarksAreDrawnFromTheSharedValues) {
    auto track = title("Track")->getSubmenu();
    auto proportionalRow = row(track, "Proportional View");
    auto proportional = proportionalRow->getSubmenu();
    // Returns one picture with both the Track menu and its submenu open, so the marks of all five
    // rows come from the same frame. Closing first makes every case open the menus anew.
    auto openProportional = [&] {
        Menu::closeOpenMenu();
        openByClick("Track");
        // The mouse stays on the row that opened the submenu: no row with a tick is hovered.
        moveTo(centre(proportionalRow->rect));
        frame();
        return draw();
    };
    struct Case {
        int mode;
        bool markersShown;
        bool none, all, group, collapsed, hideMarkers;
    };
    // "None" is marked in both modes 0 and 1, while "Collapsed View" is marked in mode 1 alone.
    // "Hide Markers" is marked when markersShown is false, the reverse of the value it follows.
    const Case cases[] = {
        {0, true, true, false, false, false, false},
        {1, false, true, false, false, true, true},
        {2, true, false, true, false, false, false},
        {3, true, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        trackViewMode = c.mode;
        markersVisible = c.markersShown;
        frame();
        platform::Surface8u s = openProportional();
        EXPECT_EQ(tickPixels(s, *row(proportional, "None")) > 0, c.none);
        EXPECT_EQ(tickPixels(s, *row(proportional, "All")) > 0, c.all);
        EXPECT_EQ(tickPixels(s, *row(proportional, "Group Only")) > 0, c.group);
        EXPECT_EQ(tickPixels(s, *row(track, "Collapsed View")) > 0, c.collapsed);
        EXPECT_EQ(tickPixels(s, *row(track, "Hide Markers")) > 0, c.hideMarkers);
    }
}

// The content is never narrower than 600, even in a window of 500. The upload button then ends at
// 580 and the devices button at 500, both measured from the content's right end and not from the
// window's.
TEST_F(MainMenuTest, NarrowBarIsLaidOutAtSixHundredWithButtonsAtTheRightEnd) {
    barRect = Rectf(0, 0, 500, 30);
    window->resize();
    EXPECT_EQ(window->getContentRect().getWidth(), 600.0f);
    EXPECT_EQ(mainMenu->getUploadButton()->getRect().x2, 600.0f - 20.0f);
    EXPECT_EQ(mainMenu->getDevicesButton()->getRect().x2, 600.0f - 100.0f);
    EXPECT_EQ(mainMenu->getUploadButton()->getRect().y2, 30.0f);
    EXPECT_EQ(mainMenu->getToolbarMenu()->getRect().x1, 15.0f);

    // Widening again shows that 600 is a lower limit and not a width that sticks: the buttons move
    // on to 1260 and 1180.
    barRect = Rectf(0, 0, 1280, 30);
    window->resize();
    EXPECT_EQ(mainMenu->getUploadButton()->getRect().x2, 1280.0f - 20.0f);
    EXPECT_EQ(mainMenu->getDevicesButton()->getRect().x2, 1280.0f - 100.0f);
}

// Checks the request and not the dialog: the click has to post exactly one code, which stays in
// the queue.
TEST_F(MainMenuTest, DevicesButtonOpensTheServiceDialog) {
    const auto& button = mainMenu->getDevicesButton();
    EXPECT_TRUE(button->isEnabled());
    click(centre(button->getRect()));
    EXPECT_EQ(postedCodes(), std::vector<int>{EventCode::showServiceDialog});
}

TEST_F(MainMenuTest, UploadButtonOpensTheUploadDialog) {
    const auto& button = mainMenu->getUploadButton();
    EXPECT_TRUE(button->isEnabled());
    click(centre(button->getRect()));
    EXPECT_EQ(postedCodes(), std::vector<int>{EventCode::showUploadDialog});
}

namespace {

// Stands in for xdg-open at the front of PATH and notes the addresses it was given.
class FakeBrowser {
public:
    // The old PATH is copied before setenv, which may invalidate the pointer that getenv returned.
    // The script's directory goes in front, so the lookup finds this xdg-open before an installed
    // one, while the shell's other commands are still found behind it. The script appends with >>,
    // so addresses from separate starts collect in one file, one on each line.
    FakeBrowser() : oldPath(std::getenv("PATH") ? std::getenv("PATH") : "") {
        lwtest::writeFile(dir / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (dir / "opened").string() +
                                                "'\n");
        fs::permissions(dir / "xdg-open", fs::perms::owner_all);
        setenv("PATH", (dir.path().string() + ":" + oldPath).c_str(), 1);
    }
    // Runs before the members are destroyed, so PATH stops naming the directory while dir still
    // exists.
    ~FakeBrowser() { setenv("PATH", oldPath.c_str(), 1); }
    // The addresses opened so far, once count of them have arrived (the browser starts on its
    // own; the wait only guards against a hang).
    std::vector<std::string> opened(size_t count) {
        std::vector<std::string> lines;
        // Up to 3000 reads with 10 ms pauses between them, about 30 seconds in all. After that the
        // lines found so far are returned, possibly fewer than count, so callers assert the size
        // before they index.
        for (int i = 0; i < 3000 && lines.size() < count; ++i) {
            if (i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Each pass reads the file from its start, so lines from the pass before must go or
            // they would be counted twice.
            lines.clear();
            std::error_code ec;
            // The file appears only when the script first runs; until then the loop keeps waiting.
            // The error_code overload reports trouble without throwing.
            if (!fs::exists(dir / "opened", ec)) continue;
            std::istringstream text(lwtest::readFile(dir / "opened"));
            for (std::string line; std::getline(text, line);) lines.push_back(line);
        }
        return lines;
    }

    lwtest::TempDir dir;
    std::string oldPath;
};

} // namespace

// Opens four pages in this order: row 1 by key, row 2 by click, row 3 by click, and row 2 again by
// key. The address list therefore has a known order, and its second and fourth entries must match
// while the three rows differ from each other.
TEST_F(MainMenuTest, WebRowsOpenTheirPagesInTheBrowser) {
    FakeBrowser browser;
    auto help = title("Help")->getSubmenu();
    std::vector<std::string> labels;
    for (const auto& r : help->getItems()) labels.push_back(r->label.getText());
    ASSERT_EQ(labels.size(), 5u);
    EXPECT_EQ(labels[0], "Keyboard shorcuts");
    EXPECT_EQ(labels[1], "Support & Tutorials");
    EXPECT_EQ(labels[2].rfind("Go to ", 0), 0u);
    EXPECT_EQ(labels[3], "Demo shows & patterns");
    EXPECT_EQ(labels[4], "About Lumaweave");

    // By the row's key and by clicks; each browser start is awaited before the next, so that
    // the addresses arrive in order.
    click(centre(title("Help")->rect));
    EXPECT_TRUE(key('t'));
    ASSERT_EQ(browser.opened(1).size(), 1u);
    openByClick("Help");
    click(centre(help->getItems()[2]->rect));
    ASSERT_EQ(browser.opened(2).size(), 2u);
    openByClick("Help");
    click(centre(help->getItems()[3]->rect));
    ASSERT_EQ(browser.opened(3).size(), 3u);
    openByClick("Help");
    // 'g' must choose the same row that was clicked second, which the comparison of opened[1] with
    // opened[3] confirms.
    EXPECT_TRUE(key('g'));
    const std::vector<std::string> opened = browser.opened(4);
    ASSERT_EQ(opened.size(), 4u);
    for (const std::string& address : opened) EXPECT_EQ(address.rfind("https://", 0), 0u) << address;
    EXPECT_EQ(opened[1], opened[3]);
    EXPECT_NE(opened[0], opened[1]);
    EXPECT_NE(opened[1], opened[2]);
    EXPECT_NE(opened[0], opened[2]);
    // The product row names the site it opens.
    EXPECT_NE(opened[1].find(labels[2].substr(6)), std::string::npos);
    EXPECT_TRUE(postedCodes().empty());
}

// Guards against a menu text that promises a shortcut the keyboard does not have, or has for
// another command. The texts are compared exactly, so toString() must give the same spelling and
// modifier order as the menu, as in "Ctrl+Shift+S".
TEST_F(MainMenuTest, ShownShortcutsAreTheGlobalShortcutsOfTheSameCommand) {
    Keyboard keyboard;
    keyboard.setup();
    for (const RowCase& c : rowCases) {
        const std::string shown = c.shown;
        if (shown.empty()) continue;
        SCOPED_TRACE(std::string(c.title) + " / " + c.label + " " + shown);
        // Collects every match instead of stopping at the first, so a shortcut bound to two
        // commands fails the comparison with a single expected code.
        std::vector<int> codes;
        for (const ShortcutEvent& entry : keyboard.getEventShortcuts())
            if (entry.shortcut.toString() == shown) codes.push_back(entry.code);
        // Copy, cut and paste belong to the timeline's own keys.
        if (c.code == EventCode::copyElements || c.code == EventCode::cutElements ||
            c.code == EventCode::pasteElements) {
            EXPECT_TRUE(codes.empty());
            continue;
        }
        // Shift+V toggles between the two proportional modes the rows set.
        const int expected = c.code == EventCode::refreshTrackView ? EventCode::toggleProportionalView : c.code;
        EXPECT_EQ(codes, std::vector<int>{expected});
    }
}
