/*
 * Binds a device row to its DeviceHandle. The row keeps copies of the name, status code and
 * progress; update() compares them with the handle each frame and asks for a redraw when something
 * differs. Status codes up to 100 are percentages, higher ones are states that choose the text,
 * icon and colours.
 */
#include "upload/UploadSelectDevice.h"

#include "core/Draw.h"
#include "core/GlobalTextures.h"

namespace gm {

UploadSelectDevice::UploadSelectDevice(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset,
                                       DeviceHandleRef handle_)
    : UploadSelectHandle(parentRect, clipRect, offset), handle(std::move(handle_))
{
    statusCode = handle->getStatusCode();
    lastName = handle->getName();
    // setup() calls the virtual getName(), so it runs here, once handle is set, and not in the
    // base constructor, where this class's overrides are not yet in effect.
    setup({handle->getTypeText(), "Set device name", 32});
    updateStatusText();
    updateName();
}

void UploadSelectDevice::applyName()
{
    const std::string text = nameField.getText();
    // Unchanged text sends no rename to the device. updateName() runs either way, to put the
    // shortened name back in the field.
    if (text != getName()) {
        handle->rename(text);
        lastName = text;
    }
    updateName();
}

void UploadSelectDevice::update()
{
    // takeChanged() stands first so that it is called on every update. The quiet path still
    // updates the name field.
    if (!handle->takeChanged() && getName() == lastName && statusCode == handle->getStatusCode() &&
        cachedProgress == getProgress()) {
        nameField.update();
        return;
    }
    if (handle->getName() != lastName) {
        lastName = getName();
        updateName();
    }
    statusCode = handle->getStatusCode();
    cachedProgress = getProgress();
    requestRedraw();
    nameField.update();
}

void UploadSelectDevice::mouseDoubleClick(MouseEvent& e)
{
    // A radio slave can be renamed only while it can take uploads; USB devices have no such
    // condition.
    const bool renamable =
        (handle->isSlaveHandle() && handle->canUpload()) || handle->isZo2Handle() || handle->isKpoiHandle();
    if (renamable)
        startNameEdit(e);
}

void UploadSelectDevice::updateStatusText()
{
    // A code of 45 shows as "45%", while a code above 100 shows the device type.
    statusText = statusCode <= 100 ? std::to_string(statusCode) + "%" : getTypeText();
    if (statusTextWidget)
        statusTextWidget->update();
}

void UploadSelectDevice::drawStatus(const Color& textColour)
{
    // These two states show an icon in place of the text, so the base drawing is skipped. If the
    // texture is missing, the box stays without a symbol.
    if (statusCode == DeviceHandle::statusMessage || statusCode == DeviceHandle::statusWaiting) {
        const TextureRef& icon = statusCode == DeviceHandle::statusMessage ? handleWarningIcon : handleWaitingIcon;
        if (icon)
            Draw::textureTinted(icon, statusBox, ColorA(textColour, 1.0f));
        return;
    }
    updateStatusText();
    UploadSelectHandle::drawStatus(textColour);
}

void UploadSelectDevice::getColors(Color& background, Color& box, Color& text)
{
    // The base picks the colours first; the states below then replace single ones.
    UploadSelectHandle::getColors(background, box, text);
    if (statusCode == DeviceHandle::statusNotAvailable)
        text = isSelected() ? Color(0.442f, 0.442f, 0.458f) : Color(0.159f, 0.159f, 0.159f);
    if (statusCode == DeviceHandle::statusWaiting)
        box = background;
}

void UploadSelectDevice::toggleSelection()
{
    if (isSelected())
        handle->deselect();
    else
        handle->selectAndIdentify();
    requestRedraw();
}

} // namespace gm
