/*
 * Builds the widgets of the firmware update page once, then shows and hides them as the update
 * goes on. Clicks are passed to UpdateFwManager; every update reads its progress, state and target
 * back, and updateVisibility turns state and target into the set of shown widgets. A new step of
 * the update therefore needs its place in updateVisibility as well as its widgets in the
 * constructor.
 */
#include "firmware/UpdateFwContent.h"

#include "core/Developer.h"
#include "firmware/ExternalTooltip.h"
#include "firmware/KpoiSelector.h"
#include "firmware/UpdateFwManager.h"
#include "platform/Browser.h"
#include "platform/FrameRequest.h"
#include "ui/FormatedPage.h"
#include "widgets/Button.h"
#include "widgets/CheckBox.h"
#include "widgets/ProgressCircle.h"

namespace gm {

namespace {

constexpr float buttonWidth = 147.0f;
constexpr float tileGap = 20.0f;
constexpr float pageWidth = 800.0f;

// The align values follow the three formats made in the constructor: 0 is left, 1 is right and 2
// is centre.
Button::Format buttonFormat(int align, const glm::vec2& size = {buttonWidth, 25.0f})
{
    return Button::Format()
        .setSize(size)
        .setColorBackground(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
        .setColorHoverBackground(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setColorPressedBackground(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
        .setAlign(align)
        .setVerticalAlign(1);
}

void setShown(UiComponent& widget, bool shown)
{
    if (shown)
        widget.show();
    else
        widget.hide();
}

void setShown(const UpdateFwContent::WidgetList& widgets, bool shown)
{
    for (const auto& widget : widgets)
        setShown(*widget, shown);
}

} // namespace

UpdateFwContent::UpdateFwContent(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<UpdateFwManager> manager)
    : Content(parentRect, clipRect), manager(std::move(manager))
{
    background = ColorA(0.159f, 0.159f, 0.159f, 1.0f);
    // The callbacks capture this raw pointer. The page's shared pointer keeps the manager alive,
    // so a callback must not outlive the page unless something else holds the manager.
    UpdateFwManager* m = this->manager.get();
    const Button::Format left = buttonFormat(0), right = buttonFormat(1), centre = buttonFormat(2);
    // The buttons at the left share one place, and so do those at the right. updateVisibility has
    // to keep them apart by showing at most one on each side.
    const glm::vec2 corner(40.0f, 40.0f);
    // For the buttons without an inert flag; "Select file..." and "Update" take one and are made
    // separately.
    auto button = [&](std::function<void()> call, const Button::Format& format, const std::string& label) {
        auto made = std::make_shared<Button>(parentRect, clipRect, std::move(call), corner,
                                             Button::Format(format).setLabel(label));
        children.push_back(made);
        return made;
    };
    cancelButton = button([m] { m->abort(); }, left, "Cancel");
    retryButton = button([m] { m->retry(); }, right, "Retry");
    bootloaderUpdateButton = button([m] { m->updateAfterBootloader(); }, right, "Update");
    selectFileButton = std::make_shared<Button>(parentRect, clipRect, [m] { m->selectFile(); }, corner, selectFileInert,
                                                Button::Format(right).setLabel("Select file..."));
    children.push_back(selectFileButton);
    updateButton = std::make_shared<Button>(parentRect, clipRect, [m] { m->updateFromLibrary(); }, corner, updateInert,
                                            Button::Format(right).setLabel("Update"));
    children.push_back(updateButton);
    backButton = button([m] { m->done(); }, left, "Back");
    doneButton = button([m] { m->done(); }, right, "Done");

    hintLine = std::make_shared<ExternalTooltip>(parentRect, clipRect);
    // Points at the string inside hintLine, so that tooltip must not be replaced once the buttons
    // have been given the pointer.
    std::string* hint = &hintLine->text;

    manualButton = std::make_shared<Button>(parentRect, clipRect, [] { platform::openUrl(manualAddress); },
                                            glm::vec2(0.0f, 40.0f), Button::Format(centre).setLabel("PDF manual"));
    manualButton->setHoverText(hint, "For detailed update instructions\n download PDF manual.");
    children.push_back(manualButton);
    familyMenu.push_back(manualButton);

    Button::Format tile = buttonFormat(2, {buttonWidth, buttonWidth});
    tile.setVerticalAlign(2);
    // Captures tile by reference, so each call uses the alignment tile has at that moment. The
    // switch to align 0 further down affects only the tiles added after it.
    auto addTile = [&](WidgetList& menu, float x, std::function<void()> call, const std::string& label,
                       const std::string& hoverText) {
        auto made = std::make_shared<Button>(parentRect, clipRect, std::move(call), glm::vec2(x, 0.0f),
                                             Button::Format(tile).setLabel(label));
        made->setHoverText(hint, hoverText);
        children.push_back(made);
        menu.push_back(made);
    };
    // One tile and its gap, 147 + 20 = 167, which puts the three family tiles at -167, 0 and 167
    // around the centre.
    const float step = buttonWidth + tileGap;
    addTile(familyMenu, -step, [m] { m->selectRemoteMenu(); }, "ZO Remote",
            "Choose this option to update your Glimra\nZO remote or ZO remote Pro controller.");
    addTile(familyMenu, 0.0f, [m] { m->selectZoMenu(); }, "ZO Device",
            "Choose this option to update your Glimra\nZO or ZO2 devices.");
    addTile(familyMenu, step, [m] { m->selectKpoiMenu(); }, "KPOI Device",
            "Choose this option to update your Glimra\nKiro Poi or Kiro Wand.");
    // Two tiles stand half a step to each side: 167 / 2 = 83.5, rounded to 84, which leaves a gap
    // of 21 between them.
    addTile(remoteMenu, -84.0f, [m] { m->selectRemoteClassic(); }, "ZO Remote",
            "Select to update:\nClassic ZO remote controller.");
    addTile(remoteMenu, 84.0f, [m] { m->selectRemotePro(); }, "ZO Remote Pro",
            "Select to update:\nZO remote Pro controller.");
    addTile(kpoiMenu, -step, [m] { m->selectKpoiZoChip(); }, "1. ZO Chip KPOI4",
            "Select to update:\nThe ZO chip of the Kiro Poi 4 / Wand (step 1).");
    addTile(kpoiMenu, 0.0f, [m] { m->selectKpoi5ZoChip(); }, "1. ZO Chip KPOI5",
            "Select to update:\nThe ZO chip of the Kiro Poi 5 (step 1).");
    addTile(kpoiMenu, step, [m] { m->selectKpoiChip(); }, "2. KPOI Chip",
            "Select to update:\nThe KPOI chip of the Kiro Poi / Wand (step 2).");

    // The ZO menu's tiles are centred as a row from the page's left edge.
    tile.setAlign(0);
    const int zoTiles = Developer::enableZoLightUpdate ? 3 : 2;
    // Two tiles make a row of 2 * 147 + 20 = 314, starting at (800 - 314) / 2 = 243. Three make
    // 481 and start at 159.5.
    const float x0 = (pageWidth - (float(zoTiles) * buttonWidth + float(zoTiles - 1) * tileGap)) * 0.5f;
    addTile(zoMenu, x0, [m] { m->selectZo1(); }, "ZO Device",
            "Select to update:\nZO Poi, ZO Staff, ZO Hoop, ZO Club,\nZO Buugeng, ZO Wand and the ZO chip");
    addTile(zoMenu, x0 + step, [m] { m->selectZo2(); }, "ZO2 Device",
            "Select to update:\nKiro Hoop, ZO2 LED Club, ZO2 LED Buugeng,\nZO2 Cyr Wheel, ZO2 chip");
    if (Developer::enableZoLightUpdate)
        addTile(zoMenu, x0 + 2.0f * step, [m] { m->selectZo1Light(); }, "ZO Light", "Select to update:\nZO Light");

    // The check box is made only under this switch, so other code must not count on it being
    // there. As part of familyMenu it is shown and hidden with the family tiles.
    if (Developer::firmwareFromFile) {
        fromFileCheckBox = std::make_shared<CheckBox>(parentRect, clipRect, corner, m->fromFile,
                                                      CheckBox::Format()
                                                          .setLabel("Select firmware from file:")
                                                          .setTooltip("This option is for experienced user")
                                                          .setGap(8)
                                                          .setAlign(1)
                                                          .setVerticalAlign(1)
                                                          .setBoxSide(1));
        children.push_back(fromFileCheckBox);
        familyMenu.push_back(fromFileCheckBox);
    }

    formatedPage = std::make_shared<FormatedPage>(parentRect, clipRect, glm::vec2(60.0f, 42.0f), &m->text);
    children.push_back(formatedPage);
    progressCircle = std::make_shared<ProgressCircle>(
        parentRect, clipRect, glm::vec2(0.0f), progress,
        ProgressCircle::Format().text(Color(1.0f, 1.0f, 1.0f)).full(Color(0.0f, 0.63f, 1.0f)).empty(Color(0.08f, 0.08f, 0.08f)).aligned(2, 2).side(155.0f).font(20.0f));
    children.push_back(progressCircle);
    kpoiSelector = std::make_shared<KpoiSelector>(parentRect, clipRect, glm::vec2(0.0f, 150.0f),
                                                  this->manager->deviceList, KpoiSelector::pageFormat());
    children.push_back(kpoiSelector);
    // Last, so that it draws over everything.
    children.push_back(hintLine);

    for (const auto& child : children)
        child->resize();
    // Picks the right menu before the first update; until then the widgets would keep the
    // visibility they were made with, the four menus on top of each other.
    updateVisibility();
}

UpdateFwContent::~UpdateFwContent() = default;

void UpdateFwContent::update()
{
    // The device search and a running update are polled once per frame; the window draws only
    // on request, so the page asks for the next frame while it waits on a device. It names only
    // the progress circle's box: what the polling changes on the page is reported by
    // newRender, which redraws the dialog whole.
    const int s = manager->state;
    // A hidden page, or one in another state, asks for no frame here.
    if (visible && (s == 4 || s == 5 || s == 7)) {
        const Rectf& r = progressCircle->getRect();
        platform::requestFrame(platform::FrameBox{r.x1, r.y1, r.x2, r.y2});
    }
    // Progress and visibility are brought up to date before Content::update, so that it works with
    // this frame's values.
    progress = manager->getProgress();
    updateVisibility();
    Content::update();
}

bool UpdateFwContent::newRender()
{
    // The manager is asked even while the page is hidden, though its answer is then dropped.
    const bool managerChanged = manager->newRender();
    if (!visible)
        return false;
    // Stored before the two answers are joined: calling it behind the || would skip
    // Content::newRender whenever the manager reports a change.
    const bool pageChanged = Content::newRender();
    return managerChanged || pageChanged;
}

void UpdateFwContent::draw()
{
    if (!visible)
        return;
    Content::draw();
}

void UpdateFwContent::updateVisibility()
{
    const int t = manager->target;
    const int s = manager->state;
    // A target of -1 means that none is chosen yet. Only then does the state pick a menu: 0
    // family, 1 remote, 2 KPOI, 3 ZO. Once a target is set, all four menus and the hint line are
    // hidden, whatever the state.
    const bool noTarget = t == -1;
    setShown(familyMenu, noTarget && s == 0);
    setShown(remoteMenu, noTarget && s == 1);
    setShown(kpoiMenu, noTarget && s == 2);
    setShown(zoMenu, noTarget && s == 3);
    setShown(*backButton, noTarget && s >= 1 && s <= 3);
    setShown(*hintLine, noTarget);

    // State 7 is left out here and in the tests below, so no button is shown during it and the
    // user cannot cancel from the page.
    setShown(*cancelButton, s == 4 || s == 5 || s == 6 || s == 8);
    // In states 4 to 6 fromFile decides which of the two buttons takes the right-hand place. Both
    // flags are true in state 4 and false in 5 and 6; in other states they keep their last value,
    // which does not matter while both buttons are hidden.
    if (s >= 4 && s <= 6) {
        selectFileInert = updateInert = s == 4;
        setShown(*selectFileButton, manager->fromFile);
        setShown(*updateButton, !manager->fromFile);
    } else {
        selectFileButton->hide();
        updateButton->hide();
    }
    setShown(*retryButton, s == 8);
    setShown(*bootloaderUpdateButton, s == 9);
    setShown(*doneButton, s == 10);
    // The device list needs target 6 and state 5 or 6. In state 4, where the buttons are inert, it
    // stays hidden.
    setShown(*kpoiSelector, (s == 5 || s == 6) && t == 6);
}

} // namespace gm
