/*
 * Lays out four windows inside the dialog's rectangle, fills them with the track list, device
 * list, banks and header, and passes drawing, resizing and keys on to them. computeRects() derives
 * the window areas from the dialog's rectangle, so it runs before the windows are created and
 * again on each resize. Opening the dialog rebuilds both lists and reports the opening to the
 * device list; closing it releases the keyboard focus and reports that too.
 */
#include "upload/UploadDialog.h"

#include "comm/DeviceList.h"
#include "core/Draw.h"
#include "core/DrawStack.h"
#include "core/Focusable.h"
#include "platform/KeyCodes.h"
#include "ui/ScrollableWindow.h"
#include "ui/SimpleWindow.h"
#include "upload/UploadBanks.h"
#include "upload/UploadDevices.h"
#include "upload/UploadHeaderContent.h"
#include "upload/UploadTracks.h"

namespace gm {

namespace {

constexpr float headerHeight = 60.0f;
constexpr float listBottom = 35.0f;
constexpr float listWidth = 258.0f;
// Two lists of 258 end at 516, which leaves a gap of 10 before the banks.
constexpr float banksLeft = 526.0f;

ScrollBar::Format listBarFormat()
{
    ScrollBar::Format format;
    format.trackColor = Color(0.345f, 0.345f, 0.345f);
    format.normalColor = Color(0.44f, 0.44f, 0.44f);
    format.hoverColor = Color(0.442f, 0.442f, 0.458f);
    format.thickness = 12.0f;
    return format;
}

} // namespace

UploadDialog::UploadDialog(std::shared_ptr<DeviceList> deviceList_, std::shared_ptr<UploadManager> uploadManager,
                           const Format& format)
    : Dialog(format), deviceList(std::move(deviceList_))
{
    // Comes first because the windows below are constructed from these rectangles.
    computeRects();

    auto tracksWindow = std::make_shared<ScrollableWindow>(tracksRect);
    tracksWindow->setWheelScrollsVertical();
    tracksWindow->getHorizontalBar().disabled = true;
    tracksWindow->setScrollBarFormat(listBarFormat());
    tracks = std::make_shared<UploadTracks>(tracksWindow->getContentRect(), tracksWindow->getViewRect(), uploadManager);
    tracksWindow->addContent(tracks);

    auto devicesWindow = std::make_shared<ScrollableWindow>(devicesRect);
    devicesWindow->setWheelScrollsVertical();
    devicesWindow->getHorizontalBar().disabled = true;
    devicesWindow->setScrollBarFormat(listBarFormat());
    devices = std::make_shared<UploadDevices>(devicesWindow->getContentRect(), devicesWindow->getViewRect(), deviceList);
    devicesWindow->addContent(devices);

    auto banksWindow = std::make_shared<SimpleWindow>(banksRect);
    banks = std::make_shared<UploadBanks>(banksWindow->getContentRect(), banksWindow->getViewRect(), uploadManager,
                                          deviceList);
    banksWindow->addContent(banks);

    auto headerWindow = std::make_shared<SimpleWindow>(headerRect);
    header = std::make_shared<UploadHeaderContent>(headerWindow->getContentRect(), headerWindow->getViewRect());
    headerWindow->addContent(header);

    // The order in which draw() paints the windows and keyDown() offers them a key.
    windows = {tracksWindow, devicesWindow, banksWindow, headerWindow};
}

UploadDialog::~UploadDialog() = default;

// For a dialog at (100, 50) with a height of 500, the tracks span x 100 to 358 and the devices 358
// to 616, both from y 110 to 515. The banks span x 626 to 971 over the full height.
void UploadDialog::computeRects()
{
    const float x = rect.x1, y = rect.y1, h = rect.getHeight();
    tracksRect = Rectf(x, y + headerHeight, x + listWidth, y + h - listBottom);
    devicesRect = Rectf(x + listWidth, y + headerHeight, x + 2.0f * listWidth, y + h - listBottom);
    banksRect = Rectf(x + banksLeft, y, x + dialogWidth, y + h);
    // Built from the devices' rectangle, so that one must be set first. The header ends where the
    // lists begin.
    headerRect = Rectf(x, y, devicesRect.x2, devicesRect.y1);
}

// The rectangles are kept up to date even while the dialog is hidden; the windows and the close
// button are laid out only when it is visible.
void UploadDialog::resize()
{
    updateRect();
    computeRects();
    if (!visible)
        return;
    for (const auto& window : windows)
        window->resize();
    closeButton->resize();
}

void UploadDialog::draw()
{
    if (!visible)
        return;
    const glm::vec2 window(getWindowSize());
    // Needs the matching pop at the end, so any early return has to stay above this line.
    DrawStack::push(window, {0.0f, 0.0f});
    Draw::rect(Rectf(0.0f, 0.0f, window.x, window.y), ColorA(0.0f, 0.0f, 0.0f, 0.5f));
    Draw::rect(rect, ColorA(0.159f, 0.159f, 0.159f, 1.0f));
    for (const auto& w : windows)
        w->draw();
    if (showCloseButton)
        closeButton->draw();
    const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
    // Drawn after the windows because both captions lie inside the header's area, which would
    // otherwise paint over them. At 20 above the lists they stand 40 below the dialog's top, level
    // with "Select bank:" on the banks page.
    Draw::text("Select track:", glm::vec2(tracksRect.x1, tracksRect.y1) + glm::vec2(30.0f, -20.0f), white, 13.0f);
    Draw::text("Select devices:", glm::vec2(devicesRect.x1, devicesRect.y1) + glm::vec2(30.0f, -20.0f), white, 13.0f);
    DrawStack::pop();
}

void UploadDialog::keyDown(KeyEvent& e)
{
    // Escape while a name is being edited drops the edit instead of closing the dialog.
    if (visible && !e.isHandled() && e.getCode() == platform::Key::Escape && Focusable::focusedId != -1)
        for (const auto& window : windows)
            window->keyDown(e);
    // Runs in every case and gets the same event, so it can see whether a window has already
    // handled the key.
    Dialog::keyDown(e);
}

void UploadDialog::onShow()
{
    for (const auto& window : windows)
        window->getContents().requestRedraw();
    tracks->rebuild();
    devices->rebuild();
    // Follows the rebuild, which may itself select a device that has a notice. The first target is
    // chosen only if nothing is selected after that.
    devices->selectFirstIfNone();
    deviceList->setOpenedDialog();
}

void UploadDialog::onClose()
{
    // No row may keep the keyboard: the timeline's keys wait for a free focus.
    Focusable::focusedId = -1;
    deviceList->setClosedDialog();
}

} // namespace gm
