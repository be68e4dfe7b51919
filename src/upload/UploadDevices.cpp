/*
 * Shows a column of rows, one per handle of the device list, and turns mouse clicks into selected
 * and active marks on those handles. update() compares the list's hash with the one stored at the
 * last rebuild and calls rebuild() when they differ. That replaces the rows and resets the Shift
 * anchor, since row numbers from the old list mean nothing in the new one, and then fits the
 * page's height to the new count.
 */
#include "upload/UploadDevices.h"

#include <algorithm>

#include "comm/DeviceList.h"
#include "core/Draw.h"
#include "platform/Log.h"
#include "upload/UploadSelectDevice.h"

namespace gm {

UploadDevices::UploadDevices(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<DeviceList> deviceList_)
    : Content(parentRect, clipRect), deviceList(std::move(deviceList_))
{
    background = ColorA(0.159f, 0.159f, 0.159f, 1.0f);
    rebuild();
}

std::shared_ptr<UploadSelectDevice> UploadDevices::getRow(size_t i) const
{
    return i < rows.size() ? rows[i] : nullptr;
}

void UploadDevices::rebuild()
{
    children.clear();
    rows.clear();
    anchor = -1;
    // Taken before the handles: a device arriving in between changes the value again and
    // brings another rebuild.
    listHash = deviceList->getUploadListHash();
    const std::vector<DeviceHandleRef> handles = deviceList->getHandles();
    for (size_t i = 0; i < handles.size(); ++i) {
        // Rows are placed relative to this page's own rectangle, at 0, 29, 58 and so on.
        auto row = std::make_shared<UploadSelectDevice>(*layoutRect, *parentRect, glm::vec2(30.0f, rowPitch * float(i)),
                                                        handles[i]);
        rows.push_back(row);
        children.push_back(row);
    }
    // The first device with a notice takes over the selection and the active mark. The notices of
    // all devices are cleared together, so a second one does not grab the selection at the next
    // rebuild.
    const std::vector<DeviceHandleRef> fresh = deviceList->getHandles();
    for (size_t i = 0; i < fresh.size(); ++i) {
        if (!fresh[i]->hasNotice())
            continue;
        for (const DeviceHandleRef& h : fresh)
            h->clearNotice();
        // Works through the rows, which is why they have to be built before this step.
        deselectAll();
        fresh[i]->select();
        deactivateAll();
        fresh[i]->setActive(true);
        anchor = int(i);
        break;
    }
    // Must be set before resize(), which computes the height from it.
    rowCount = int(rows.size());
    resize();
    requestRedraw();
}

// One selected target is enough to leave everything as it is, including the active mark.
void UploadDevices::selectFirstIfNone()
{
    const std::vector<DeviceHandleRef> handles = deviceList->getHandles();
    if (handles.empty())
        return;
    for (const DeviceHandleRef& h : handles)
        if (h->isSelected())
            return;
    handles.front()->select();
    handles.front()->setActive(true);
}

void UploadDevices::resize()
{
    // Negative without rows: the window then shows no scroll bar.
    setSize(parentRect->getWidth(), rowPitch * float(rowCount) - 10.0f);
    Content::resize();
    requestRedraw();
}

void UploadDevices::update()
{
    if (deviceList->getUploadListHash() != listHash)
        rebuild();
    for (const auto& row : rows)
        row->update();
}

void UploadDevices::draw()
{
    if (!visible)
        return;
    Draw::clear(Color(background));
    for (const auto& row : rows)
        row->draw();
}

void UploadDevices::deselectAll()
{
    for (const auto& row : rows) {
        row->getHandle()->deselect();
        row->requestRedraw();
    }
}

void UploadDevices::deactivateAll()
{
    for (const auto& row : rows)
        row->getHandle()->setActive(false);
}

void UploadDevices::mouseDown(MouseEvent& e)
{
    if (!visible)
        return;
    // Rows see the click first. If something in a row handles it, the selection stays untouched.
    for (const auto& row : rows)
        row->mouseDown(e);
    if (e.isHandled())
        return;
    for (int i = 0; i < int(rows.size()); ++i) {
        if (!rows[size_t(i)]->isMouseInside(e))
            continue;
        const auto& row = rows[size_t(i)];
        if (e.isShiftDown()) {
            deselectAll();
            if (anchor == -1) {
                anchor = i;
            } else {
                // The range works in both directions: anchor 4 and a click on row 1 select rows 1
                // to 4. The upper end is held to the last row so the index stays valid.
                const int last = std::min(std::max(anchor, i), int(rows.size()) - 1);
                for (int j = std::min(anchor, i); j <= last; ++j) {
                    rows[size_t(j)]->getHandle()->selectAndIdentify();
                    rows[size_t(j)]->requestRedraw();
                }
            }
            // Exactly the clicked row becomes active, not the whole range.
            deactivateAll();
            row->getHandle()->setActive(true);
            row->requestRedraw();
        } else if (e.isCmdDown()) {
            // Read before the toggle, because the branch below needs the state from before the
            // click.
            const bool wasActive = row->getHandle()->isActive();
            row->toggleSelection();
            if (row->getHandle()->isSelected()) {
                deactivateAll();
                row->getHandle()->setActive(true);
                row->requestRedraw();
            } else if (wasActive) {
                row->getHandle()->setActive(false);
                row->requestRedraw();
                // The active row was deselected, so the first row still selected, from the top,
                // takes over the mark. If none is selected, no row is active.
                for (const auto& other : rows) {
                    if (other->getHandle()->isSelected()) {
                        other->getHandle()->setActive(true);
                        other->requestRedraw();
                        break;
                    }
                }
            }
            anchor = i;
        } else {
            deselectAll();
            deactivateAll();
            row->getHandle()->selectAndIdentify();
            row->getHandle()->setActive(true);
            row->requestRedraw();
            anchor = i;
        }
    }
}

void UploadDevices::mouseUp(MouseEvent& e)
{
    if (!visible)
        return;
    for (const auto& row : rows)
        row->mouseUp(e);
}

} // namespace gm
