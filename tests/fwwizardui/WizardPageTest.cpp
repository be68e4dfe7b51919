// The wizard's dialog and page: size, the widgets each state shows, the tiles' places and what
// each button calls, the inert buttons of page 4, the file check box and "PDF manual".
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <sys/stat.h>

#include "WizardUiSupport.h"
#include "firmware/ExternalTooltip.h"
#include "firmware/KpoiSelector.h"
#include "platform/Browser.h"
#include "platform/FrameRequest.h"
#include "ui/FormatedPage.h"
#include "widgets/CheckBox.h"
#include "widgets/ProgressCircle.h"

using namespace gm;
using lwtest::Rgba;

namespace {

class WizardPageTest : public lwtest::WizardUiTest {
protected:
    void setPage(int state, int target, bool fromFile = false)
    {
        w.manager->state = state;
        w.manager->target = target;
        w.manager->fromFile = fromFile;
        dialogFrame();
    }

    // The shown widgets by name; a menu counts when all its widgets are shown.
    std::set<std::string> shown()
    {
        UpdateFwContent& p = page();
        std::set<std::string> out;
        auto add = [&](const std::shared_ptr<UiComponent>& widget, const std::string& name) {
            if (widget && !widget->isHidden())
                out.insert(name);
        };
        auto addMenu = [&](const UpdateFwContent::WidgetList& menu, const std::string& name) {
            bool all = !menu.empty();
            for (const auto& widget : menu)
                all = all && !widget->isHidden();
            if (all)
                out.insert(name);
            else
                for (const auto& widget : menu)
                    EXPECT_TRUE(widget->isHidden()) << name << " is partly shown";
        };
        add(p.getCancelButton(), "Cancel");
        add(p.getRetryButton(), "Retry");
        add(p.getBootloaderUpdateButton(), "Update after bootloader");
        add(p.getSelectFileButton(), "Select file...");
        add(p.getUpdateButton(), "Update");
        add(p.getBackButton(), "Back");
        add(p.getDoneButton(), "Done");
        add(p.getHintLine(), "hint");
        add(p.getKpoiSelector(), "devices");
        addMenu(p.getFamilyMenu(), "family");
        addMenu(p.getRemoteMenu(), "remote");
        addMenu(p.getKpoiMenu(), "kpoi");
        addMenu(p.getZoMenu(), "zo");
        return out;
    }

    // The tiles of a menu, by label, in their order.
    std::vector<std::shared_ptr<Button>> tiles(const UpdateFwContent::WidgetList& menu)
    {
        std::vector<std::shared_ptr<Button>> out;
        for (const auto& widget : menu)
            if (auto button = std::dynamic_pointer_cast<Button>(widget); button && button->getHeight() == 147.0f)
                out.push_back(button);
        return out;
    }
    std::shared_ptr<Button> tile(const UpdateFwContent::WidgetList& menu, const std::string& label)
    {
        for (const auto& t : tiles(menu))
            if (t->getLabel().getText() == label)
                return t;
        return nullptr;
    }
};

const Rgba pageGrey{41, 41, 41, 255};
const Rgba tileGrey{56, 56, 56, 255};

} // namespace

TEST_F(WizardPageTest, DialogIs800By500AndCentred)
{
    open();
    EXPECT_EQ(dialog->getRect(), Rectf(100, 100, 900, 600));
    const auto frame = draw();
    // The page's grey inside, the dimmed application outside.
    EXPECT_TRUE(lwtest::pixelNear(frame, 110, 590, pageGrey, 2));
    EXPECT_TRUE(lwtest::pixelNear(frame, 50, 50, Rgba{0, 0, 0, 255}, 2));
    // A bigger window keeps the size and the centre.
    appWindow.size = {1600, 1000};
    dialog->resize();
    EXPECT_EQ(dialog->getRect(), Rectf(400, 250, 1200, 750));
}

TEST_F(WizardPageTest, EachStateShowsItsWidgets)
{
    using S = std::set<std::string>;
    struct Case {
        int state, target;
        bool fromFile;
        S widgets;
    };
    const std::vector<Case> cases = {
        {0, -1, false, S{"family", "hint"}},
        {1, -1, false, S{"remote", "Back", "hint"}},
        {2, -1, false, S{"kpoi", "Back", "hint"}},
        {3, -1, false, S{"zo", "Back", "hint"}},
        {4, 0, false, S{"Cancel", "Update"}},
        {4, 0, true, S{"Cancel", "Select file..."}},
        {5, 1, false, S{"Cancel", "Update"}},
        {5, 6, false, S{"Cancel", "Update", "devices"}},
        {6, 6, true, S{"Cancel", "Select file...", "devices"}},
        {5, 7, false, S{"Cancel", "Update"}}, // never for the ZO chips of KPOI devices
        {7, 0, false, S{}},
        {8, 5, false, S{"Cancel", "Retry"}},
        {9, 5, false, S{"Update after bootloader"}},
        {10, 1, false, S{"Done"}},
        // A menu state left with a target shows no menu.
        {2, 6, false, S{}},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.state) + ", target " + std::to_string(c.target));
        setPage(c.state, c.target, c.fromFile);
        EXPECT_EQ(shown(), c.widgets);
        // The page text is never hidden; the circle shows only a reported percentage.
        EXPECT_FALSE(page().getFormatedPage()->isHidden());
        EXPECT_EQ(page().getProgress(), -1);
        if (c.state >= 4 && c.state <= 6) {
            EXPECT_EQ(page().isUpdateInert(), c.state == 4);
            EXPECT_EQ(page().isSelectFileInert(), c.state == 4);
        }
    }
}

TEST_F(WizardPageTest, TilesSitWhereTheMenusPutThem)
{
    struct Case {
        int state;
        const UpdateFwContent::WidgetList& (UpdateFwContent::*menu)() const;
        std::vector<std::string> labels;
        std::vector<float> left; // from the page's left edge
    };
    // Centred tiles: the page's centre 400 plus the offset, minus half a tile.
    const float c = 400.0f - 73.5f;
    const std::vector<Case> cases = {
        {0, &UpdateFwContent::getFamilyMenu, {"ZO Remote", "ZO Device", "KPOI Device"}, {c - 167, c, c + 167}},
        {1, &UpdateFwContent::getRemoteMenu, {"ZO Remote", "ZO Remote Pro"}, {c - 84, c + 84}},
        {2, &UpdateFwContent::getKpoiMenu, {"1. ZO Chip KPOI4", "1. ZO Chip KPOI5", "2. KPOI Chip"}, {c - 167, c, c + 167}},
        {3, &UpdateFwContent::getZoMenu, {"ZO Device", "ZO2 Device"}, {243, 410}},
    };
    open();
    const Rectf d = dialog->getRect();
    for (const Case& k : cases) {
        SCOPED_TRACE("state " + std::to_string(k.state));
        setPage(k.state, -1);
        const auto menuTiles = tiles((page().*k.menu)());
        ASSERT_EQ(menuTiles.size(), k.labels.size());
        const auto frame = draw();
        for (size_t i = 0; i < menuTiles.size(); ++i) {
            SCOPED_TRACE(k.labels[i]);
            const Rectf r = menuTiles[i]->getRect();
            EXPECT_EQ(menuTiles[i]->getLabel().getText(), k.labels[i]);
            EXPECT_EQ(r.x1, d.x1 + k.left[i]);
            EXPECT_EQ(r.getWidth(), 147.0f);
            EXPECT_EQ(r.y1, d.y1 + std::floor((500.0f - 147.0f) / 2.0f));
            // Drawn there: the tile's grey just inside its corners, the page's just outside.
            EXPECT_TRUE(lwtest::pixelNear(frame, int(r.x1) + 3, int(r.y1) + 3, tileGrey, 2));
            EXPECT_TRUE(lwtest::pixelNear(frame, int(r.x2) - 3, int(r.y2) - 3, tileGrey, 2));
            EXPECT_TRUE(lwtest::pixelNear(frame, int(r.x1) - 3, int(r.y1) + 3, pageGrey, 2));
        }
    }
}

TEST_F(WizardPageTest, ZoLightSwitchAddsAThirdTileAndMovesTheRow)
{
    Developer::enableZoLightUpdate = true;
    open();
    setPage(3, -1);
    const auto zo = tiles(page().getZoMenu());
    ASSERT_EQ(zo.size(), 3u);
    const float x1 = dialog->getRect().x1;
    EXPECT_EQ(zo[0]->getRect().x1, x1 + 159.5f);
    EXPECT_EQ(zo[1]->getRect().x1, x1 + 326.5f);
    EXPECT_EQ(zo[2]->getRect().x1, x1 + 493.5f);
    EXPECT_EQ(zo[2]->getLabel().getText(), "ZO Light");
    draw();
    click(*zo[2]);
    EXPECT_EQ(w.manager->state, 4);
    EXPECT_EQ(w.manager->target, 4);
}

TEST_F(WizardPageTest, EveryButtonCallsItsOperation)
{
    struct Case {
        int state, target;
        std::string button; // a tile's label, or a bottom button
        int nextState, nextTarget;
    };
    const std::vector<Case> cases = {
        {0, -1, "ZO Remote", 1, -1},
        {0, -1, "ZO Device", 3, -1},
        {0, -1, "KPOI Device", 2, -1},
        {1, -1, "ZO Remote", 4, 0},
        {1, -1, "ZO Remote Pro", 4, 1},
        {2, -1, "1. ZO Chip KPOI4", 4, 7},
        {2, -1, "1. ZO Chip KPOI5", 4, 8},
        {2, -1, "2. KPOI Chip", 4, 6},
        {3, -1, "ZO Device", 4, 2},
        {3, -1, "ZO2 Device", 4, 5},
        {1, -1, "Back", 0, -1},
        {3, -1, "Back", 0, -1},
        {4, 1, "Cancel", 1, -1},
        {8, 6, "Cancel", 0, -1},
        {8, 0, "Retry", 4, 0},
        {10, 5, "Done", 3, -1},
        {10, 6, "Done", 2, -1},
        // Without a ready remote the update after the bootloader waits.
        {9, 5, "Update after bootloader", 9, 5},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE("state " + std::to_string(c.state) + ", " + c.button);
        setPage(c.state, c.target);
        std::shared_ptr<Button> button;
        const UpdateFwContent& p = page();
        if (c.button == "Back")
            button = p.getBackButton();
        else if (c.button == "Cancel")
            button = p.getCancelButton();
        else if (c.button == "Retry")
            button = p.getRetryButton();
        else if (c.button == "Done")
            button = p.getDoneButton();
        else if (c.button == "Update after bootloader")
            button = p.getBootloaderUpdateButton();
        else
            for (const auto* menu : {&p.getFamilyMenu(), &p.getRemoteMenu(), &p.getKpoiMenu(), &p.getZoMenu()})
                if (auto t = tile(*menu, c.button); t && !t->isHidden())
                    button = t;
        ASSERT_TRUE(button && !button->isHidden());
        draw();
        click(*button);
        EXPECT_EQ(w.manager->state, c.nextState);
        EXPECT_EQ(w.manager->target, c.nextTarget);
    }
}

TEST_F(WizardPageTest, UpdateIsInertUntilTheDeviceIsFound)
{
    open();
    // Without a target the library's Update ends on page 8, which shows that a click went through.
    setPage(4, -1);
    ASSERT_FALSE(page().getUpdateButton()->isHidden());
    const Rectf r = page().getUpdateButton()->getRect();
    EXPECT_TRUE(lwtest::pixelNear(draw(), int(r.x1) + 3, int(r.y1) + 3, tileGrey, 2));
    click(*page().getUpdateButton());
    EXPECT_EQ(w.manager->state, 4);
    // Drawn in the highlight colour while inert.
    const ColorA inertText = page().getUpdateButton()->getCurrentTextColor();
    EXPECT_NE(inertText.r, 1.0f);

    setPage(6, -1);
    EXPECT_FALSE(page().isUpdateInert());
    draw();
    EXPECT_EQ(page().getUpdateButton()->getCurrentTextColor().r, 1.0f);
    click(*page().getUpdateButton());
    EXPECT_EQ(w.manager->state, 8);
    EXPECT_EQ(w.manager->resultText.paragraphs.at(0).text, "ERROR Firmware file");
}

TEST_F(WizardPageTest, FileCheckBoxOnlyWithTheDeveloperSwitch)
{
    open();
    EXPECT_FALSE(page().getFromFileCheckBox());
    for (const auto& widget : page().getChildren())
        EXPECT_FALSE(std::dynamic_pointer_cast<CheckBox>(widget));

    DialogStack::clear();
    dialog.reset();
    Developer::firmwareFromFile = true;
    open();
    const auto box = page().getFromFileCheckBox();
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->isHidden());
    const Rectf d = dialog->getRect(), r = box->getRect();
    EXPECT_EQ(r.x2, d.x2 - 40.0f);
    EXPECT_EQ(r.y2, d.y2 - 40.0f);
    draw();
    // The box stands right of its label.
    click(r.x2 - 8.0f, r.y1 + 8.0f);
    EXPECT_TRUE(w.manager->fromFile);

    // The target chosen after it offers "Select file..." in place of the library's Update.
    click(*tile(page().getFamilyMenu(), "ZO Remote"));
    dialogFrame();
    EXPECT_TRUE(box->isHidden());
    click(*tile(page().getRemoteMenu(), "ZO Remote Pro"));
    dialogFrame();
    EXPECT_EQ(w.manager->state, 4);
    EXPECT_FALSE(page().getSelectFileButton()->isHidden());
    EXPECT_TRUE(page().getUpdateButton()->isHidden());
}

TEST_F(WizardPageTest, PdfManualHandsTheSupportPageToTheBrowser)
{
    const auto launcher = w.dir.path() / "launcher";
    const auto record = w.dir.path() / "args";
    lwtest::writeFile(launcher, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" + record.string() + ".tmp\"\nmv \"" +
                                    record.string() + ".tmp\" \"" + record.string() + "\"\n");
    chmod(launcher.c_str(), 0755);
    platform::setBrowserProgram(launcher.string());
    open();
    const auto manual = page().getManualButton();
    ASSERT_FALSE(manual->isHidden());
    const Rectf d = dialog->getRect(), r = manual->getRect();
    EXPECT_EQ(centre(r).x, centre(d).x);
    EXPECT_EQ(r.y2, d.y2 - 40.0f);
    draw();
    click(*manual);
    EXPECT_TRUE(lwtest::waitFor([&] { return std::filesystem::exists(record); }));
    platform::setBrowserProgram("");
    EXPECT_EQ(lwtest::readFile(record), std::string("https://lumaweave.app/support/#firmware") + '\0');
    EXPECT_EQ(w.manager->state, 0);
}

TEST_F(WizardPageTest, WaitingPagesAndResultsWakeTheNextFrame)
{
    open();
    // The window draws only on request: the pages that poll a device ask for the next frame.
    for (int state : {4, 5, 7}) {
        setPage(state, 5);
        platform::takeFrameRequest();
        dialogFrame();
        EXPECT_TRUE(platform::takeFrameRequest()) << state;
    }
    for (int state : {0, 3, 8, 10}) {
        setPage(state, state == 0 || state == 3 ? -1 : 5);
        dialogFrame();
        platform::takeFrameRequest();
        dialogFrame();
        EXPECT_FALSE(platform::takeFrameRequest()) << state;
    }
    // A result from an updater's thread wakes the frame that applies it.
    std::thread([&] { w.manager->callbackFinishUpdate(FormatedText("finished"), false); }).join();
    EXPECT_TRUE(platform::takeFrameRequest());
    std::thread([&] { w.manager->callbackAfterBootloader(); }).join();
    EXPECT_TRUE(platform::takeFrameRequest());
}

TEST_F(WizardPageTest, ClosingHandsTheWizardBackToItsModel)
{
    open();
    // The close button sits 12 px in from the right edge and 10 px down from the top.
    const Rectf d = dialog->getRect(), close = dialog->getCloseButton().getRect();
    EXPECT_EQ(close.x2, d.x2 - 12.0f);
    EXPECT_EQ(close.y1, d.y1 + 10.0f);

    // Closed on a result page: the next opening starts at the family menu.
    setPage(10, 5);
    draw();
    click(centre(close).x, centre(close).y);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(w.manager->state, 0);
    EXPECT_EQ(w.manager->target, -1);

    // Closed with Escape while a remote's update runs: it goes on, and reopening shows it.
    open();
    setPage(7, 0);
    auto list = dialogFrame();
    gm::KeyEvent escape = lwtest::keyPress(platform::Key::Escape);
    DialogStack::keyDown(list, escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(w.manager->state, 7);
    EXPECT_EQ(w.manager->target, 0);
    open();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(w.manager->state, 7);
}
