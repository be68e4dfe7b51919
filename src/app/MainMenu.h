#pragma once
// The menu bar at the top of the application window: the File, Media, Edit, Track, Tools and
// Help menus and the Devices and Upload buttons. Nearly every row posts an event code that its
// owner takes in its own update; the exceptions are the track-view rows, the web rows and the
// submenus built from lists (recent projects, autosaves, recent libraries, export). Main thread
// only.
#include <memory>
#include <vector>

#include "ui/Content.h"

namespace gm {

class Button;
class Menu;
class SubmenuMenuItem;
class ProjectManager;
class Settings;
class ToolbarMenu;

class MainMenu : public Content {
public:
    MainMenu(Rectf& rect, Rectf& parentRect, std::shared_ptr<Settings> settings,
             std::shared_ptr<ProjectManager> projectManager);
    ~MainMenu() override;

    void update() override;
    void resize() override;

    // Each returns an empty pointer when its list is empty.
    std::shared_ptr<Menu> createRecentProjectSubmenu();
    std::shared_ptr<Menu> createOpenAutosaveSubmenu();
    std::shared_ptr<Menu> createRecentLibrariesSubmenu();
    // New Open Recent and Recent Libraries submenus; a row is enabled exactly when it has one.
    void refreshRecentPathSubmenus();
    void refreshAutosaveSubmenu();
    std::shared_ptr<Menu> createExportSubmenu();

    const std::shared_ptr<ToolbarMenu>& getToolbarMenu() const { return mToolbar; }
    const std::shared_ptr<Button>& getDevicesButton() const { return mDevicesButton; }
    const std::shared_ptr<Button>& getUploadButton() const { return mUploadButton; }
    const std::shared_ptr<SubmenuMenuItem>& getRecentProjectsItem() const { return mRecentProjectsItem; }
    const std::shared_ptr<SubmenuMenuItem>& getRecentLibrariesItem() const { return mRecentLibrariesItem; }
    const std::shared_ptr<SubmenuMenuItem>& getOpenAutosaveItem() const { return mOpenAutosaveItem; }
    bool isNoProportionalView() const { return mNoProportionalView; }
    int getLastTrackView() const { return mLastTrackView; }

private:
    std::shared_ptr<Menu> createFileMenu();
    std::shared_ptr<Menu> createMediaMenu();
    std::shared_ptr<Menu> createEditMenu();
    std::shared_ptr<Menu> createTrackMenu();
    std::shared_ptr<Menu> createToolsMenu();
    std::shared_ptr<Menu> createHelpMenu();

    // Gives the row its new child, or, while the row's old child is open, once it has closed:
    // an open submenu keeps its rows until it closes.
    void installSubmenu(const std::shared_ptr<SubmenuMenuItem>& row, const std::shared_ptr<Menu>& owner,
                        std::shared_ptr<Menu> child);
    void installPendingSubmenus();

    struct PendingSubmenu {
        std::shared_ptr<SubmenuMenuItem> row;
        std::shared_ptr<Menu> owner;
        std::shared_ptr<Menu> child;
    };

    std::shared_ptr<SubmenuMenuItem> mRecentProjectsItem;
    std::shared_ptr<SubmenuMenuItem> mRecentLibrariesItem;
    std::shared_ptr<SubmenuMenuItem> mOpenAutosaveItem;
    std::shared_ptr<Settings> mSettings;
    std::shared_ptr<ProjectManager> mProjectManager;
    bool mNoProportionalView = true;
    int mLastTrackView = 0;
    std::shared_ptr<ToolbarMenu> mToolbar;
    std::shared_ptr<Button> mDevicesButton;
    std::shared_ptr<Button> mUploadButton;
    std::shared_ptr<Menu> mFileMenu;
    std::shared_ptr<Menu> mMediaMenu;
    std::vector<PendingSubmenu> mPendingSubmenus;
    // Callbacks handed to the settings and the project side test it before reaching the menu.
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

} // namespace gm
