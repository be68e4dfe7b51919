/*
 * Builds a MainMenu as the content of a bar window and lets tests find titles and rows by label,
 * open them by mouse and read what they show. SetUp sets the shared globals before build() creates
 * the menu. A test that changes a global afterwards calls frame() to let the menu update, or
 * build() to start again with new objects.
 */
#pragma once
// The main menu in its menu-bar window, with the shared values it reads reset around each test.
#include <memory>
#include <string>

#include "BarsTestSupport.h"
#include "app/MainMenu.h"
#include "core/Developer.h"
#include "core/Globals.h"
#include "project/Settings.h"
#include "widgets/SubmenuMenuItem.h"
#include "widgets/TextDrawable.h"
#include "widgets/ToolbarMenu.h"

namespace barstest {

using namespace gm;

class MainMenuTest : public BarsTest {
protected:
    void SetUp() override {
        BarsTest::SetUp();
        trackViewMode = 0;
        markersVisible = true;
        oscEnabled = false;
        Developer::debugExport = false;
        build();
    }
    void TearDown() override {
        // The base closes the open menu and the dialogs first, while the window and the menu still
        // exist.
        BarsTest::TearDown();
        trackViewMode = 0;
        markersVisible = true;
        oscEnabled = false;
        Developer::debugExport = false;
        defaultLibraryPath.clear();
        libraryDir.clear();
    }
    void build() {
        Menu::closeOpenMenu();
        window.reset();
        mainMenu.reset();
        // The window gets barRect by reference: a test assigns a new rectangle to the member and
        // calls resize() to lay the bar out again.
        window = makeWindow(barRect);
        mainMenu = std::make_shared<MainMenu>(window->getContentRect(), window->getViewRect(), settings, nullptr);
        window->addContent(mainMenu);
        frame();
    }
    std::vector<Window*> windows() override { return {window.get()}; }

    // The first title with this exact text wins. A miss records a failure and returns null, so the
    // test goes on until the caller checks the pointer.
    std::shared_ptr<AbstractMenuItem> title(const std::string& name) {
        for (const auto& t : mainMenu->getToolbarMenu()->getItems())
            if (t->label.getText() == name) return t;
        ADD_FAILURE() << "no title " << name;
        return nullptr;
    }
    static std::shared_ptr<AbstractMenuItem> row(const std::shared_ptr<Menu>& menu, const std::string& label) {
        for (const auto& r : menu->getItems())
            if (r->label.getText() == label) return r;
        ADD_FAILURE() << "no row " << label;
        return nullptr;
    }
    // Opens the title's menu by clicking the title; returns the menu.
    std::shared_ptr<Menu> openByClick(const std::string& name) {
        auto t = title(name);
        click(centre(t->rect));
        return t->getSubmenu();
    }
    // The menu shown under the open bar, or the submenu open inside it.
    static std::shared_ptr<Menu> shownChild(const std::shared_ptr<Menu>& menu) {
        AbstractMenuItem* item = menu->getOpenSubmenuItem();
        return item ? item->getSubmenu() : nullptr;
    }
    // A row with nothing at the right and a row with something other than text there both give "",
    // since dynamic_cast yields null for either.
    static std::string shownShortcut(const AbstractMenuItem& r) {
        auto* text = dynamic_cast<TextDrawable*>(r.rightDrawable.get());
        return text ? text->getLabel().getText() : "";
    }

    Rectf barRect{0.0f, 0.0f, 1280.0f, 30.0f};
    std::shared_ptr<Settings> settings = std::make_shared<Settings>();
    std::unique_ptr<SimpleWindow> window;
    std::shared_ptr<MainMenu> mainMenu;
};

} // namespace barstest
