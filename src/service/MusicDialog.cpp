/*
 * Builds the upload panel on showing and ties it to one remote. onShow takes the selected remote,
 * lays the dialog out and puts a content made for that remote into a window; update compares the
 * content's remote with the current selection on each visible frame and closes on a mismatch.
 * Drawing dims the whole window first, then paints the dialog over it.
 */
#include "service/MusicDialog.h"

#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "comm/RemoteDevice.h"
#include "core/Draw.h"
#include "core/DrawStack.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "service/MusicContent.h"
#include "ui/SimpleWindow.h"

namespace gm {

MusicDialog::MusicDialog(std::shared_ptr<DeviceList> deviceList_, Dialog::Format format)
    : Dialog(format), deviceList(std::move(deviceList_))
{
    resize();
}

void MusicDialog::resize()
{
    // Must run first, because contentRect is cut from rect: a rect with y from 100 to 500 gives a
    // content area from 170 to 490.
    updateRect();
    contentRect = Rectf(rect.x1, rect.y1 + 70.0f, rect.x2, rect.y2 - 10.0f);
    if (!visible)
        return;
    for (const auto& window : windows)
        window->resize();
    closeButton->resize();
}

std::shared_ptr<RemoteDevice> MusicDialog::selectedRemote() const
{
    const DeviceHandleRef handle = deviceList ? deviceList->getDialogHandle() : nullptr;
    return handle ? handle->getRemoteDevice() : nullptr;
}

void MusicDialog::update()
{
    if (!visible)
        return;
    if (consumeEvent(EventCode::escape)) {
        close();
        return;
    }
    const std::shared_ptr<RemoteDevice> remote = selectedRemote();
    // Remotes are compared by pointer, so a different object closes the dialog. A null content,
    // which onShow leaves without a remote, closes it too.
    if (!remote || !content || remote != content->getRemote()) {
        close();
        return;
    }
    closeButton->update();
    for (const auto& window : windows)
        window->update();
}

void MusicDialog::draw()
{
    if (!visible)
        return;
    const glm::vec2 window(getWindowSize());
    DrawStack::push(window, {0.0f, 0.0f});
    Draw::rect(Rectf(0.0f, 0.0f, window.x, window.y), ColorA(0.0f, 0.0f, 0.0f, 0.5f));
    Draw::rect(rect, ColorA(0.159f, 0.159f, 0.159f, 1.0f));
    const std::string title = "Upload Audio";
    const float titleWidth = Draw::measureText(title, 18.0f).x;
    Draw::text(title, {rect.x1 + (rect.getWidth() - titleWidth) / 2.0f, rect.y1 + 55.0f},
               ColorA(1.0f, 1.0f, 1.0f, 1.0f), 18.0f);
    for (const auto& w : windows)
        w->draw();
    if (showCloseButton)
        closeButton->draw();
    DrawStack::pop();
}

void MusicDialog::onShow()
{
    // Opened again while open: the new opening replaces the old panel.
    windows.clear();
    content.reset();
    const std::shared_ptr<RemoteDevice> remote = selectedRemote();
    if (!remote)
        return;
    resize();
    auto window = std::make_shared<SimpleWindow>(contentRect);
    // Made after the window, since it works in the window's own rectangles.
    content = std::make_shared<MusicContent>(window->getContentRect(), window->getViewRect(), remote);
    window->addContent(content);
    windows.push_back(window);
}

void MusicDialog::onClose()
{
    windows.clear();
    content.reset();
}

} // namespace gm
