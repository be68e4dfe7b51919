/*
 * Builds the application's menu bar and keeps its changing parts current. The constructor
 * assembles the menus once, joins them to a toolbar and adds two buttons; many rows just post an
 * event code, while others act on shared values, the project manager or the browser. Submenus made
 * from lists are built anew when the settings or an autosave report a change, and pass through
 * installSubmenu, which holds a replacement back while the old submenu is open. update puts such
 * replacements in place once it can and derives the proportional-view state from trackViewMode.
 * The callbacks given to the settings and the project manager point back at this object, so the
 * destructor has to cut them off.
 */
#include "app/MainMenu.h"

#include <algorithm>
#include <filesystem>

#include "core/Developer.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "core/Palette.h"
#include "core/TextUtils.h"
#include "platform/KeyCodes.h"
#include "platform/Browser.h"
#include "project/ProjectManager.h"
#include "project/Settings.h"
#include "widgets/Button.h"
#include "widgets/CheckboxMenuItem.h"
#include "widgets/EnumCheckboxMenuItem.h"
#include "widgets/MenuItem.h"
#include "widgets/SubmenuMenuItem.h"
#include "widgets/ToolbarMenu.h"

namespace gm {

namespace fs = std::filesystem;
namespace Key = platform::Key;
namespace Mod = platform::Mod;

namespace {

// Below this width the bar stops shrinking with its parent and runs past the parent's right edge;
// see resize.
constexpr float minimumWidth = 600.0f;

const char* const supportAddress = "https://lumaweave.app/support/";
const char* const productSiteName = "lumaweave.app";
const char* const productAddress = "https://lumaweave.app/";
const char* const demoFolderAddress = "https://lumaweave.app/demo-shows-and-patterns/";

// A modifier mask of 0 stands for the key pressed alone.
KeyShortcut plain(int key) { return KeyShortcut(0, key); }
KeyShortcut cmd(int key) { return KeyShortcut(Mod::Cmd, key); }

// A row that posts its code, with the global shortcut's text shown and a key of its own while
// its menu is open.
std::shared_ptr<MenuItem> eventRow(Menu& menu, const std::string& label, int code, KeyShortcut shown,
                                   KeyShortcut key) {
    auto row = menu.addGlobalActionItem(label, code);
    row->setShortcutText(shown);
    row->setHiddenShortcut(key);
    return row;
}

// The file or folder name without its last extension, non-ASCII characters as "?".
std::string pathLabel(fs::path path) {
    // A folder path that ends in a separator has an empty filename, and its stem would be an empty
    // label. Stepping to the parent drops just the separator: "/shows/old/" becomes "/shows/old",
    // which is labelled "old". Since stem cuts the last extension of folders too, a folder called
    // "v1.2" is labelled "v1".
    if (!path.has_filename() && path.has_parent_path()) path = path.parent_path();
    return utils::pathToAscii(path.stem(), '?');
}

} // namespace

// Registers for changes first, then builds the toolbar, the menus and the buttons. The File and
// Media menus are kept in members because installSubmenu later asks them which of their rows is
// open; the other four are handed straight to the toolbar.
MainMenu::MainMenu(Rectf& rect, Rectf& parentRect, std::shared_ptr<Settings> settings,
                   std::shared_ptr<ProjectManager> projectManager)
    : Content(rect, parentRect), mSettings(std::move(settings)), mProjectManager(std::move(projectManager)) {
    // This callback holds a plain this, so the destructor has to clear it; the autosave callback
    // below is guarded by a weak pointer instead.
    mSettings->onRecentChanged = [this] { refreshRecentPathSubmenus(); };
    // The project tree hands the callback to the main thread after each autosave; copies of it
    // may still be on their way when the menu goes.
    std::weak_ptr<bool> alive = mAlive;
    // The bar can be built without a project manager; createOpenAutosaveSubmenu then returns null
    // and its row stays without a submenu.
    if (mProjectManager)
        mProjectManager->setSavedCallback([this, alive] {
            // The test is enough without a lock because the callback and the destructor both run
            // on the main thread.
            if (!alive.expired()) refreshAutosaveSubmenu();
        });

    ToolbarMenu::Format barFormat;
    barFormat.align = UiComponent::alignLeft;
    barFormat.verticalAlign = UiComponent::alignRight; // bottom
    barFormat.width = -1.0f;
    barFormat.height = -1.0f;
    barFormat.color = colGrey16;
    barFormat.hoverColor = colGreyBlue;
    barFormat.iconWidth = 15.0f;
    barFormat.submenuPlacement = 1;
    mToolbar = std::make_shared<ToolbarMenu>(rect, parentRect, glm::vec2(15.0f, 0.0f), barFormat);
    mToolbar->setComponentName("main_menu");

    // Both menus have to exist before the title table below copies their pointers. Building them
    // also fills the row members that the refresh methods use.
    mFileMenu = createFileMenu();
    mMediaMenu = createMediaMenu();
    const std::pair<const char*, std::shared_ptr<Menu>> titles[] = {
        {"File", mFileMenu},          {"Media", mMediaMenu},        {"Edit", createEditMenu()},
        {"Track", createTrackMenu()}, {"Tools", createToolsMenu()}, {"Help", createHelpMenu()},
    };
    // Paired with the titles by position, so a new title needs a key at the same index or the loop
    // reads past the end of this array. Each key must differ from the others: 't' belongs to
    // Track, so Tools answers to Alt+A.
    const int titleKeys[] = {'f', 'm', 'e', 't', 'a', 'h'};
    for (size_t i = 0; i < std::size(titles); ++i) {
        auto title = mToolbar->addSubmenuItem(titles[i].first, titles[i].second);
        title->shortcut = KeyShortcut(Mod::Alt, titleKeys[i]);
    }

    // Returns a fresh format on each call, so a change made for one button does not reach the
    // other.
    auto buttonFormat = [](const std::string& label) {
        Button::Format format;
        format.setAlign(UiComponent::alignRight)
            .setVerticalAlign(UiComponent::alignRight) // bottom
            .setColorBackground(ColorA(colGrey16, 1.0f))
            .setColorPressedBackground(ColorA(colGrey16, 1.0f))
            .setSize({60.0f, 24.0f})
            .setLabel(label)
            .setColorText(ColorA(colWhite, 1.0f));
        return format;
    };
    mDevicesButton = std::make_shared<Button>(rect, parentRect, EventCode::showServiceDialog, glm::vec2(100.0f, 0.0f),
                                              buttonFormat("Devices"));
    Button::Format uploadFormat = buttonFormat("Upload");
    uploadFormat.setColorText(ColorA(colWhite, 1.0f));
    mUploadButton = std::make_shared<Button>(rect, parentRect, EventCode::showUploadDialog, glm::vec2(20.0f, 0.0f),
                                             uploadFormat);

    addChild(mToolbar);
    addChild(mDevicesButton);
    addChild(mUploadButton);
}

MainMenu::~MainMenu() {
    // The settings outlive the menu; their callback must not reach it afterwards.
    if (mSettings) mSettings->onRecentChanged = nullptr;
    // Dropped before the children go, so an autosave callback that arrives later finds the weak
    // pointer expired and leaves the menu alone.
    mAlive.reset();
    // Releases just the references held in the child list; the toolbar and buttons live on until
    // the members that share them are destroyed.
    children.clear();
}

// Keeps the rows of its two list submenus in members, so that a refresh can swap the submenu under
// an existing row and leave the rest of the menu as it is. When a list is empty the row is still
// added, with a null submenu, and a later refresh can fill it.
std::shared_ptr<Menu> MainMenu::createFileMenu() {
    std::shared_ptr<Menu> menu = Menu::create();
    eventRow(*menu, "New", EventCode::newProject, cmd('n'), plain('n'));
    eventRow(*menu, "Open...", EventCode::openProject, cmd('o'), plain('o'));
    mRecentProjectsItem =
        std::static_pointer_cast<SubmenuMenuItem>(menu->addSubmenuItem("Open Recent", createRecentProjectSubmenu()));
    mOpenAutosaveItem =
        std::static_pointer_cast<SubmenuMenuItem>(menu->addSubmenuItem("Open Autosave", createOpenAutosaveSubmenu()));
    eventRow(*menu, "Import...", EventCode::importProject, cmd('i'), plain('i'));
    menu->addSeparator();
    eventRow(*menu, "Save", EventCode::saveProject, cmd('s'), plain('s'));
    eventRow(*menu, "Save As...", EventCode::saveProjectAs, KeyShortcut(Mod::Cmd | Mod::Shift, 's'),
             KeyShortcut(Mod::Shift, 's'));
    menu->addSubmenuItem("Export", createExportSubmenu());
    return menu;
}

// The developer flag is read when the submenu is built, which the constructor does through
// createFileMenu. Changing the flag afterwards does not add or remove rows in a menu that already
// exists.
std::shared_ptr<Menu> MainMenu::createExportSubmenu() {
    std::shared_ptr<Menu> menu = Menu::create();
    menu->addGlobalActionItem("Export .qsf", EventCode::exportQsf);
    if (Developer::debugExport) {
        menu->addGlobalActionItem("Export kpoi...", EventCode::exportKpoi);
        menu->addGlobalActionItem("Export gm3...", EventCode::exportGm3);
    }
    return menu;
}

std::shared_ptr<Menu> MainMenu::createMediaMenu() {
    std::shared_ptr<Menu> menu = Menu::create();
    menu->addGlobalActionItem("Open Image Library...", EventCode::openLibrary);
    menu->addGlobalActionItem("Open Default Library", EventCode::openDefaultLibrary);
    // Kept for refreshRecentPathSubmenus, like the recent and autosave rows of the File menu.
    mRecentLibrariesItem = std::static_pointer_cast<SubmenuMenuItem>(
        menu->addSubmenuItem("Recent Libraries", createRecentLibrariesSubmenu()));
    menu->addSeparator();
    menu->addGlobalActionItem("Import Image...", EventCode::importImage);
    menu->addGlobalActionItem("Import Folder...", EventCode::importFolder);
    menu->addSeparator();
    menu->addGlobalActionItem("Load Music...", EventCode::loadMusic);
    menu->addGlobalActionItem("Remove Music", EventCode::removeMusic);
    return menu;
}

// The last argument of each row works while this menu is open, so those keys must differ within
// the menu, though other menus may use them again.
std::shared_ptr<Menu> MainMenu::createEditMenu() {
    std::shared_ptr<Menu> menu = Menu::create();
    eventRow(*menu, "Undo", EventCode::undo, cmd('z'), plain('u'));
    eventRow(*menu, "Redo", EventCode::redo, cmd('y'), plain('r'));
    menu->addSeparator();
    eventRow(*menu, "Copy", EventCode::copyElements, cmd('c'), plain('c'));
    eventRow(*menu, "Cut", EventCode::cutElements, cmd('x'), plain('x'));
    eventRow(*menu, "Paste", EventCode::pasteElements, cmd('v'), plain('p'));
    eventRow(*menu, "Delete", EventCode::deleteElements, plain(Key::Delete), plain('d'));
    menu->addSeparator();
    eventRow(*menu, "Select All", EventCode::selectAll, cmd('a'), plain('a'));
    menu->addSeparator();
    // The same key means two things here: 'c' is the global shortcut shown for this row, but
    // inside the open menu it already picks Copy, so this row answers to 's' there.
    eventRow(*menu, "Split on cursor", EventCode::splitOnCursor, plain('c'), plain('s'));
    return menu;
}

std::shared_ptr<Menu> MainMenu::createTrackMenu() {
    std::shared_ptr<Menu> menu = Menu::create();
    eventRow(*menu, "New", EventCode::newTrack, cmd('t'), plain('n'));
    // Needs the Cmd modifier because the bare Delete key is shown for deleting elements in the
    // Edit menu.
    eventRow(*menu, "Delete", EventCode::deleteTracks, cmd(Key::Delete), plain('d'));
    menu->addGlobalActionItem("Duplicate", EventCode::duplicateTracks);
    menu->addSeparator();

    // The check marks read the shared values; the rows only post the codes whose owners change them.
    auto collapsed = menu->addEnumCheckboxItem("Collapsed View", trackViewMode, 1);
    collapsed->callbacks.clear();
    collapsed->callbacks.push_back([] { postEvent(EventCode::toggleCollapsedView); });
    collapsed->setShortcutText(plain('v'));
    collapsed->setHiddenShortcut(plain('v'));

    std::shared_ptr<Menu> proportional = Menu::create();
    // The tick follows mNoProportionalView, which update works out again from trackViewMode, so it
    // also follows mode changes made outside this menu.
    auto none = proportional->addCheckboxItem("None", mNoProportionalView);
    none->callbacks.clear();
    none->callbacks.push_back([this] {
        // Modes 0 and 1 are already without a proportional view, so there is nothing to leave and
        // no refresh to post.
        if (trackViewMode != 2 && trackViewMode != 3) return;
        mNoProportionalView = true;
        // Goes back to the view that was in use before the proportional one: from mode 1 to 3 and
        // then "None" gives 1 again, not 0. The value comes from update, which records modes 0 and
        // 1 and leaves the record alone during 2 and 3.
        trackViewMode = mLastTrackView;
        postEvent(EventCode::refreshTrackView);
    });
    // The numbers are trackViewMode values and have to agree with the tests in StatusBar::update,
    // which names the same two modes in the status bar.
    const std::pair<const char*, int> proportionalModes[] = {{"All", 2}, {"Group Only", 3}};
    for (const auto& [label, mode] : proportionalModes) {
        auto row = proportional->addEnumCheckboxItem(label, trackViewMode, mode);
        // Added to the callbacks the row came with, which are not cleared here as they are for the
        // rows above. The event asks for the track view to be refreshed after the choice.
        row->callbacks.push_back([] { postEvent(EventCode::refreshTrackView); });
        // Shift+V toggles between the two.
        row->setShortcutText(KeyShortcut(Mod::Shift, 'v'));
    }
    menu->addSubmenuItem("Proportional View", proportional);
    menu->addSeparator();

    // Label and value are opposites: the row says "Hide" but is bound to markersVisible. Setting
    // unchecked to true turns the tick round, so it stands for hidden markers.
    auto markers = menu->addCheckboxItem("Hide Markers", markersVisible);
    markers->unchecked = true;
    markers->callbacks.clear();
    markers->callbacks.push_back([] { postEvent(EventCode::toggleMarkers); });
    markers->setShortcutText(plain('h'));
    markers->setHiddenShortcut(plain('h'));
    menu->addSeparator();

    menu->addGlobalActionItem("Merge", EventCode::mergeTracks);
    menu->addGlobalActionItem("Split", EventCode::splitTracks);
    return menu;
}

std::shared_ptr<Menu> MainMenu::createToolsMenu() {
    std::shared_ptr<Menu> menu = Menu::create();
    menu->addGlobalActionItem("Update Firmware", EventCode::showFirmwareUpdate);
    menu->addSeparator();
    menu->addGlobalActionItem("OSC Console...", EventCode::showOscConsole);
    auto osc = menu->addCheckboxItem("Use OSC", oscEnabled);
    osc->callbacks.clear();
    // The receiver switches and sets oscEnabled itself, which the tick shows.
    osc->callbacks.push_back([] { postEvent(EventCode::toggleOsc); });
    menu->addSeparator();
    menu->addGlobalActionItem("Live Control", EventCode::showLiveControl);
    return menu;
}

std::shared_ptr<Menu> MainMenu::createHelpMenu() {
    std::shared_ptr<Menu> menu = Menu::create();
    menu->addGlobalActionItem("Keyboard shorcuts", EventCode::showHelp)->setHiddenShortcut(plain('k'));
    // The web rows call the browser directly and post no event, so no other component has to be
    // running an update for them to work.
    menu->addItem("Support & Tutorials", [] { platform::openUrl(supportAddress); })
        ->setHiddenShortcut(plain('t'));
    menu->addItem(std::string("Go to ") + productSiteName, [] { platform::openUrl(productAddress); })
        ->setHiddenShortcut(plain('g'));
    menu->addItem("Demo shows & patterns", [] { platform::openUrl(demoFolderAddress); });
    menu->addGlobalActionItem("About Lumaweave", EventCode::showAbout)->setHiddenShortcut(plain('a'));
    return menu;
}

// Walks the list from its end, so the entry added last to the vector becomes the top row: A, B, C
// is shown as C, B, A.
std::shared_ptr<Menu> MainMenu::createRecentProjectSubmenu() {
    const std::vector<fs::path>& recent = mSettings->recentProjects;
    // Null, not an empty menu, is what makes installSubmenu disable the row.
    if (recent.empty()) return nullptr;
    std::shared_ptr<Menu> menu = Menu::create();
    for (auto it = recent.rbegin(); it != recent.rend(); ++it) {
        // Copied because the row's callback runs long after this loop, when the settings may have
        // changed the vector that the reference points into.
        const fs::path path = *it;
        // The manager checks that the file is still there and asks before unsaved work goes.
        menu->addItem(pathLabel(path), [this, path] { mProjectManager->openProject(path); });
    }
    return menu;
}

// Lists the autosaves in the order the manager gives them, unlike the recent lists, which are
// reversed.
std::shared_ptr<Menu> MainMenu::createOpenAutosaveSubmenu() {
    if (!mProjectManager) return nullptr;
    const std::vector<std::pair<std::string, fs::path>> autosaves = mProjectManager->getAutosaveList();
    if (autosaves.empty()) return nullptr;
    std::shared_ptr<Menu> menu = Menu::create();
    for (const auto& [label, file] : autosaves) {
        // The list is a local that ends with this method, so each callback needs a path of its
        // own. A named copy is used because C++17 does not let a lambda capture a structured
        // binding.
        const fs::path path = file;
        menu->addItem(utils::replaceNonAscii(label, '?'), [this, path] { mProjectManager->openAutosave(path); });
    }
    return menu;
}

std::shared_ptr<Menu> MainMenu::createRecentLibrariesSubmenu() {
    const std::vector<fs::path> recent = mSettings->recentLibraries;
    if (recent.empty()) return nullptr;
    std::shared_ptr<Menu> menu = Menu::create();
    for (auto it = recent.rbegin(); it != recent.rend(); ++it) {
        const fs::path path = *it;
        // Paths are compared as written, without looking at the disk, so the default folder
        // spelled another way gets its ordinary folder name.
        const std::string label = path == defaultLibraryPath ? "Default Library" : pathLabel(path);
        menu->addItem(label, [path] {
            // Set before the event is posted, so whoever handles the reload already sees the new
            // folder.
            libraryDir = path;
            postEvent(EventCode::reloadLibrary);
        });
    }
    return menu;
}

// Builds both submenus whichever list changed, since the settings callback carries no hint of
// which one it was.
void MainMenu::refreshRecentPathSubmenus() {
    installSubmenu(mRecentProjectsItem, mFileMenu, createRecentProjectSubmenu());
    installSubmenu(mRecentLibrariesItem, mMediaMenu, createRecentLibrariesSubmenu());
}

void MainMenu::refreshAutosaveSubmenu() { installSubmenu(mOpenAutosaveItem, mFileMenu, createOpenAutosaveSubmenu()); }

// Drops any waiting entry for the row first, so the newest child wins even when an older one was
// held back. If the owner reports this row as its open one, the child waits in mPendingSubmenus
// for a later update; otherwise it goes in at once. A null child is valid and leaves the row
// disabled.
void MainMenu::installSubmenu(const std::shared_ptr<SubmenuMenuItem>& row, const std::shared_ptr<Menu>& owner,
                              std::shared_ptr<Menu> child) {
    // A later refresh of the same row replaces one still waiting.
    mPendingSubmenus.erase(std::remove_if(mPendingSubmenus.begin(), mPendingSubmenus.end(),
                                          [&](const PendingSubmenu& p) { return p.row == row; }),
                           mPendingSubmenus.end());
    if (owner->getOpenSubmenuItem() == row.get()) {
        // The entry shares ownership of the row and its menu and takes over the child, so all
        // three stay alive while they wait.
        mPendingSubmenus.push_back({row, owner, std::move(child)});
        return;
    }
    row->submenu = std::move(child);
    // Has to follow the assignment above, as it asks the row about the submenu it now has.
    row->enabled = row->hasSubmenu();
}

void MainMenu::installPendingSubmenus() {
    // Taken out before the loop because installSubmenu erases from and adds to mPendingSubmenus,
    // which would invalidate an iteration over it. Entries whose row is still open are put back by
    // that call and tried again at the next update.
    std::vector<PendingSubmenu> waiting = std::move(mPendingSubmenus);
    mPendingSubmenus.clear();
    for (PendingSubmenu& p : waiting) installSubmenu(p.row, p.owner, std::move(p.child));
}

void MainMenu::update() {
    // While the bar is hidden, waiting submenus and the remembered track view stay as they are.
    if (!visible) return;
    // Modes 0 and 1 are the plain views. The last one seen is remembered here, so that "None" in
    // the Proportional View submenu can return to it.
    if (trackViewMode == 0 || trackViewMode == 1) {
        mLastTrackView = trackViewMode;
        mNoProportionalView = true;
    } else {
        mNoProportionalView = false;
    }
    // Done before the children update, so the toolbar already works with the new submenu in the
    // same pass.
    if (!mPendingSubmenus.empty()) installPendingSubmenus();
    for (const auto& child : children) child->update();
}

void MainMenu::resize() {
    setBackgroundColor(ColorA(colGrey16, 1.0f));
    // A copy, so that widening it leaves the parent's own rectangle untouched.
    Rectf r = *parentRect;
    // Moves just the right edge: a parent from 100 to 500 is 400 wide, so the bar spans 100 to
    // 700.
    if (r.getWidth() < minimumWidth) r.x2 = r.x1 + minimumWidth;
    *layoutRect = r;
    for (const auto& child : children) child->resize();
    requestRedraw();
}

} // namespace gm
