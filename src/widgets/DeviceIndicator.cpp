/*
 * Shows the connection state as a line of text with an icon, either for the active device or as a
 * count of all devices. update() drives it: updateText() derives text, icon and colours from the
 * device list, and the result is compared with what was last shown, so that layout and redraw
 * happen only on a change. resize() turns the text into rectangles that draw() merely uses. In the
 * count mode it also acts as a button, with a tooltip and a click that asks for the service
 * dialog.
 */
#include "widgets/DeviceIndicator.h"

#include <cmath>
#include <mutex>

#include "comm/DeviceHandle.h"
#include "comm/DeviceList.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/GlobalTextures.h"

namespace gm {

namespace {

constexpr float fontSize = 13.0f;
constexpr float iconWidth = 27.0f;
constexpr float iconHeight = 19.0f;

} // namespace

// deviceList must not be null: setup() already reads it.
DeviceIndicator::DeviceIndicator(Rectf& parentRect, Rectf& clipRect, glm::vec2 offset,
                                 std::shared_ptr<DeviceList> deviceList, const Format& format)
    : UiComponent(parentRect, clipRect, offset, format.align, format.verticalAlign), mDeviceList(std::move(deviceList))
{
    setup(format);
}

void DeviceIndicator::setup(const Format& format)
{
    mShowActiveDevice = format.showActiveDevice;
    mIconColorNone = format.iconColorNone;
    mIconColorConnected = format.iconColorConnected;
    mIconColorOutdated = format.iconColorOutdated;
    mTextColorNone = format.textColorNone;
    mTextColorConnected = format.textColorConnected;
    mTextColorOutdated = format.textColorOutdated;
    mIcon = handleUsbIcon;
    // Must come before resize(), which measures mText.
    updateText();
    resize();
}

// The lock covers only this read, so the count is a snapshot and the list may change before the
// caller's next query.
size_t DeviceIndicator::countDevices() const
{
    std::lock_guard<std::mutex> lock(mDeviceList->mMutex);
    return mDeviceList->mDevices.size();
}

bool DeviceIndicator::showsWarning() const
{
    // Uses the state stored by update() and not a fresh query, so that resize() and draw() agree
    // on whether room was made for the warning.
    return !mShowActiveDevice && mOutdated;
}

std::string DeviceIndicator::getHandleText(DeviceHandle& handle)
{
    const std::string firmware = handle.getFirmwareText();
    // Without a firmware text the name stands alone, with no trailing space.
    return firmware.empty() ? handle.getName() : handle.getName() + " " + firmware;
}

void DeviceIndicator::updateText()
{
    const size_t count = countDevices();
    // Can be null although devices are connected; the text then falls back to the count.
    DeviceHandleRef active = count != 0 && mShowActiveDevice ? mDeviceList->getActiveHandle() : nullptr;
    if (count == 0) {
        // A second instance of the application finds the ports held by the first.
        const std::vector<std::string> held = mDeviceList->getHeldPorts();
        mText = "No device connected";
        // One held port P gives "No device connected: P is held by another program"; two are
        // joined by a comma and take "are".
        for (size_t i = 0; i < held.size(); ++i)
            mText += (i == 0 ? ": " : ", ") + held[i];
        if (!held.empty())
            mText += held.size() == 1 ? " is held by another program" : " are held by another program";
        mIcon = handleUsbIcon;
        mIconState = 0;
        mIconColor = mIconColorNone;
        mTextColor = mTextColorNone;
    } else if (active) {
        mIconColor = mIconColorConnected;
        mTextColor = mTextColorConnected;
        mText = getHandleText(*active);
        if (active->isSlaveHandle()) {
            // A slave handle that cannot take an upload loses its name to "Not in range" but keeps
            // the connected colours. mIconState changes along with the icon so that update() can
            // notice it.
            if (active->canUpload()) {
                mIcon = handleRemoteIcon;
                mIconState = 1;
            } else {
                mIcon = handleNotInRangeIcon;
                mIconState = 2;
                mText = "Not in range";
            }
        } else {
            mIcon = handleUsbIcon;
            mIconState = 0;
        }
    } else {
        const bool outdated = !mShowActiveDevice && mDeviceList->isAnyFirmwareOutdated();
        mIconColor = outdated ? mIconColorOutdated : mIconColorConnected;
        mTextColor = outdated ? mTextColorOutdated : mTextColorConnected;
        mText = "Connected devices: " + std::to_string(count);
    }
    // Moves the colour halfway to ColorA(1.0f), so a channel of 0.5 becomes 0.75. Repeated updates
    // do not add up, because each branch above assigns the colour afresh.
    if (!mShowActiveDevice && mHover)
        mTextColor = (mTextColor + ColorA(1.0f)) / 2.0f;
}

void DeviceIndicator::update()
{
    updateText();
    const size_t count = countDevices();
    if (count != mDeviceCount) {
        mDeviceCount = count;
        requestRedraw();
    }
    const bool outdated = mDeviceList->isAnyFirmwareOutdated();
    if (outdated != mOutdated) {
        // Stored before resize(), which asks showsWarning() whether to reserve the extra width.
        mOutdated = outdated;
        resize();
        requestRedraw();
    }
    if (!mShowActiveDevice)
        mTooltip = mOutdated ? "Firmware is out of date" : "Open device list";
    // The width follows the text, so a new text needs a new layout and not just a redraw.
    if (mText != mShownText) {
        mShownText = mText;
        resize();
        requestRedraw();
    }
    if (mIconState != mShownIconState || mHover != mShownHover) {
        mShownIconState = mIconState;
        mShownHover = mHover;
        requestRedraw();
    }
}

void DeviceIndicator::resize()
{
    mWarningRect = Rectf(0.0f, 0.0f, iconWidth, iconHeight);
    glm::vec2 content = Draw::measureText(mText, fontSize) + glm::vec2(0.0f, 3.0f);
    if (showsWarning())
        content.x += iconWidth;
    // The 34 is the gap of 7 plus the icon's 27: a text 100 wide gives 134, or 161 with the
    // warning icon in front.
    setSize({std::round(content.x + 34.0f), std::round(content.y)});
    updatePosition();
    // rect is read only now, after updatePosition() has applied the new size.
    const float iconLeft = rect.x1 + content.x + 7.0f;
    mIconRect = Rectf(iconLeft, rect.y1, iconLeft + iconWidth, rect.y1 + iconHeight);
    mTextPos = {rect.x1, rect.y2 - 4.0f};
    if (showsWarning()) {
        mTextPos.x += iconWidth;
        mWarningRect = Rectf(rect.x1, rect.y1 - 1.0f, rect.x1 + iconWidth, rect.y1 - 1.0f + iconHeight);
    }
}

void DeviceIndicator::draw()
{
    if (!isVisible())
        return;
    if (showsWarning())
        Draw::textureTinted(handleWarningIcon, mWarningRect, mIconColor);
    Draw::textureTinted(mIcon, mIconRect, mIconColor);
    Draw::text(mText, mTextPos, mTextColor, fontSize);
}

void DeviceIndicator::mouseMove(MouseEvent& event)
{
    if (event.isHandled())
        return;
    // Kept for later: updateText() brightens the text by it, and mouseDown() uses it in place of a
    // hit test of its own.
    mHover = hits(event);
    if (!mShowActiveDevice && mHover)
        Cursor::setTooltip(mTooltip, rect);
}

void DeviceIndicator::mouseDown(MouseEvent& event)
{
    if (event.isHandled() || !mHover || !event.isLeft() || mShowActiveDevice)
        return;
    // Only posts the request; opening the dialog is left to whoever handles the event.
    postEvent(EventCode::showServiceDialog);
}

} // namespace gm
