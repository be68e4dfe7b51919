/*
 * Shows one device handle as a row and turns clicks and keys into selecting or renaming that
 * device. update compares the handle with the values last seen and requests a redraw on a
 * difference; draw then picks the colours and paints from the rectangles that resize worked out.
 * The name field holds a shortened name at rest and the full name during an edit, and commitName
 * compares its text with the device's name. Selection lives in the handle, not in the row, so it
 * outlasts a rebuild of the list.
 */
#include "service/ServiceListLine.h"

#include <cmath>

#include "comm/DeviceList.h"
#include "comm/RemoteDevice.h"
#include "comm/ZoFirmware.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/GlobalTextures.h"
#include "core/TimeUtils.h"
#include "platform/App.h"
#include "platform/GlTexture.h"
#include "platform/KeyCodes.h"

namespace gm {

// Shared by all rows, so replacing it changes the time source of each of them.
std::function<double()> ServiceListLine::clock = [] { return platform::App::getElapsedSeconds(); };

ServiceListLine::ServiceListLine(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset,
                                 std::shared_ptr<DeviceList> deviceList_, DeviceHandleRef handle_,
                                 std::function<void()> refresh_, std::function<void()> slavePaneRedraw_)
    : UiComponent(parentRect, clipRect, offset, alignLeft, alignLeft), deviceList(std::move(deviceList_)),
      handle(std::move(handle_)), refresh(std::move(refresh_)), slavePaneRedraw(std::move(slavePaneRedraw_))
{
    setSize({rowWidth, rowHeight});
    updatePosition();
    updateBankNames();
    TextArray::Format format;
    format.setTooltip("Set device name")
        .setSize({nameWidth, 22.0f})
        .setAlign(alignLeft)
        .setVerticalAlign(alignCentre)
        .setTextAlign(alignLeft)
        .setMaxLength(32)
        .setColorText(ColorA(1.0f, 1.0f, 1.0f, 1.0f))
        .setColorFocusText(ColorA(1.0f, 1.0f, 1.0f, 1.0f))
        .setColorBackground(ColorA(0.0f, 0.0f, 0.0f, 0.0f))
        .setColorBorder(ColorA(0.0f, 0.0f, 0.0f, 0.0f))
        .setColorFocusBackground(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
        .setColorFocusBorder(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f));
    nameField.setup(rect, clipRect, glm::vec2(4.0f, 2.0f), format);
    // The row takes the field's place in the keyboard focus.
    focusId = nameField.getFocusId();
    // Recording the current state here keeps the first update from taking it for a change.
    lastName = handle->getName();
    lastOutdated = handle->isFirmwareOutdated();
    updateNameText();
    resize();
}

ServiceListLine::~ServiceListLine() = default;

void ServiceListLine::updateBankNames()
{
    // The full names are kept for the comparison in update, so the shortening runs only when a
    // name changes. The limit of 126 px leaves 14 px free in a 140 px bank column.
    bankNames = handle->getBankNames();
    shortBankNames.clear();
    for (const std::string& name : bankNames)
        shortBankNames.push_back(utils::truncateText(name, true, 126.0f, fontSize));
}

void ServiceListLine::updateNameText()
{
    // Room is taken off for the icons that share the name's space: 220 px for a plain device, 175
    // for a slave, and 155 for a slave with outdated firmware.
    float width = nameWidth;
    if (handle->isSlaveHandle())
        width -= 45.0f;
    if (handle->isFirmwareOutdated())
        width -= 20.0f;
    currentNameWidth = width;
    nameField.setText(utils::truncateText(handle->getName(), true, std::floor(width), fontSize));
    nameField.updateLayout();
}

void ServiceListLine::showFullName()
{
    nameField.setText(handle->getName());
    nameField.updateLayout();
}

void ServiceListLine::resize()
{
    updatePosition();
    nameField.resize();
    // The icons are placed from the row's right edge. With x2 at 800 a slave's warning starts at
    // 157, its battery at 182 and its signal at 209; a device without the last two has its warning
    // at 198.
    const float x2 = rect.x2, y1 = rect.y1;
    if (handle->isSlaveHandle()) {
        signalRect = Rectf(x2 - 591.0f, y1 + 8.0f, x2 - 591.0f + 15.0f, y1 + 8.0f + 15.0f);
        batteryRect = Rectf(x2 - 618.0f, y1 + 11.0f, x2 - 618.0f + 21.0f, y1 + 11.0f + 11.0f);
        warningRect = Rectf(x2 - 643.0f, y1 + 7.0f, x2 - 643.0f + 27.0f, y1 + 7.0f + 19.0f);
    } else {
        signalRect = batteryRect = Rectf();
        warningRect = Rectf(x2 - 602.0f, y1 + 7.0f, x2 - 602.0f + 27.0f, y1 + 7.0f + 19.0f);
    }
    requestRedraw();
}

void ServiceListLine::update()
{
    if (handle->takeChanged())
        requestRedraw();
    if (handle->getBankNames() != bankNames) {
        updateBankNames();
        requestRedraw();
    }
    const std::string name = handle->getName();
    if (name != lastName) {
        lastName = name;
        // A name change that arrives during an edit must not overwrite the typed text. lastName is
        // updated all the same, and commitName later sets the field from the handle.
        if (!nameField.isEditing())
            updateNameText();
        requestRedraw();
    }
    const bool outdated = handle->isFirmwareOutdated();
    if (outdated != lastOutdated) {
        lastOutdated = outdated;
        if (!nameField.isEditing())
            updateNameText();
        requestRedraw();
    }
    if (handle->isMasterHandle() && handle->getStatusLine() == "pairing") {
        const double strength = handle->isOpenedInDialog() ? 0.5 : 0.2;
        const double t = clock();
        // A new period starts once more than 0.56 s have passed, which also covers the first flash
        // after a long pause.
        if (t - phaseStart > flashPeriod)
            phaseStart = t;
        // The alpha is a triangle wave: for an opened row it starts at 0.5, falls to 0 after 0.28
        // s and is back at 0.5 at 0.56 s. Other rows peak at 0.2.
        const double alpha = strength * 2.0 * std::fabs((t - phaseStart) / flashPeriod - 0.5);
        flashColour = ColorA(1.0f, 1.0f, 1.0f, float(alpha));
        flashActive = true;
        requestRedraw();
    } else if (flashActive) {
        // One more redraw after pairing ends removes the last flash from the screen.
        flashActive = false;
        requestRedraw();
    }
    nameField.update();
    // The detail pane is told while the redraw flag is still set; newRender clears it later. This
    // has to follow the field's update, which may itself ask for a redraw.
    if (handle->isOpenedInDialog() && (redraw || nameField.needsRedraw()) && slavePaneRedraw)
        slavePaneRedraw();
}

void ServiceListLine::updateColors()
{
    // Selection wins over hover, since it is tested last.
    currentBackground = hover ? hoveredBackground : normalBackground;
    if (handle->isOpenedInDialog())
        currentBackground = selectedBackground;
    // An unreachable device is grey whatever its mode. The group mode counts only for a reachable
    // one that has a remote device, as the pointer may be null.
    if (!handle->canUpload()) {
        currentText = currentIconTint = unreachableText;
    } else {
        currentText = reachableText;
        currentIconTint = iconTint;
        if (std::shared_ptr<RemoteDevice> remote = handle->getRemoteDevice())
            if (!remote->zoFirmware->isGroupMode())
                currentText = broadcastMasterText;
    }
    TextArray::Format format = nameField.getFormat();
    // The field takes a new colour only through another setup, so this runs just when the colour
    // differs. The text is read beforehand and put back afterwards.
    if (format.colorText != currentText) {
        format.setColorText(currentText);
        const std::string text = nameField.getText();
        nameField.setup(rect, getClipRect(), nameField.getOffset(), format);
        nameField.setText(text);
        nameField.updateLayout();
    }
}

void ServiceListLine::drawSignal()
{
    if (!handle->isSlaveHandle() || !signalIcon)
        return;
    // The whole icon is drawn in grey first and the coloured part goes over it, so the missing
    // bars stay visible as grey.
    Draw::textureTinted(signalIcon, signalRect, unreachableText);
    const int bars = handle->getSignalBars();
    if (bars < 1 || bars > 4)
        return;
    // Each bar stands for a quarter of the icon. With 3 bars and a texture 30 px wide, the left 22
    // texture pixels go into the left 11.25 px of the 15 px rectangle.
    const float share = 0.25f * float(bars);
    const int texWidth = signalIcon->getWidth();
    const int partWidth = int(std::floor(float(texWidth) * share));
    const Rectf part(signalRect.x1, signalRect.y1, signalRect.x1 + signalRect.getWidth() * share, signalRect.y2);
    // The tint runs from red to green: one bar gives red 1.5 and green 0, four bars give red 0.015
    // and green 1.485.
    const float step = 0.33f * float(bars - 1);
    Draw::textureAreaTinted(signalIcon, part, Area(0, 0, partWidth, signalIcon->getHeight()),
                            ColorA(1.5f * (1.0f - step), 1.5f * step, 0.0f, 1.0f));
}

void ServiceListLine::drawBattery()
{
    if (!handle->isSlaveHandle())
        return;
    const float level = handle->getBatteryLevel();
    // The charge bar lies 1 px inside the icon and is 17 px wide when full. A level of 0.5 gives
    // 8.5 px with red and green both at 0.75. The icon is drawn afterwards, over the bar.
    if (handle->canUpload() && level > 0.0f)
        Draw::rect(Rectf(batteryRect.x1 + 1.0f, batteryRect.y1 + 1.0f, batteryRect.x1 + 1.0f + 17.0f * level,
                         batteryRect.y1 + 1.0f + 9.0f),
                   ColorA(1.5f * (1.0f - level), 1.5f * level, 0.0f, 1.0f));
    if (serviceBatteryIcon)
        Draw::textureTinted(serviceBatteryIcon, batteryRect, currentText);
}

void ServiceListLine::draw()
{
    if (!isVisible())
        return;
    if (handle->mSeparatorBelow)
        Draw::line({rect.x1 + 7.0f, rect.y2 - 2.0f}, {rect.x2 - 20.0f, rect.y2 - 2.0f}, ColorA(1.0f, 1.0f, 1.0f, 0.3f),
                   1.0f);
    updateColors();
    // The flash goes beneath the row's translucent background, so a selected row still shows its
    // highlight while pairing.
    if (flashActive)
        Draw::rect(rect, flashColour);
    Draw::rect(rect, currentBackground);
    for (size_t i = 0; i < shortBankNames.size(); ++i)
        if (!shortBankNames[i].empty())
            Draw::text(shortBankNames[i], {rect.x2 - 565.0f + 140.0f * float(i), rect.y1 + 20.0f}, currentText,
                       fontSize);
    drawSignal();
    drawBattery();
    if (handle->isFirmwareOutdated() && handleWarningIcon)
        Draw::textureTinted(handleWarningIcon, warningRect, currentIconTint);
    nameField.draw();
}

void ServiceListLine::mouseMove(MouseEvent& e)
{
    if (e.isHandled())
        return;
    // An open edit gets the move before the visibility test, so it still follows the mouse when
    // the row is not visible.
    if (nameField.isEditing())
        nameField.mouseMove(e);
    if (!isVisible())
        return;
    const bool in = hits(e);
    if (in != hover) {
        hover = in;
        requestRedraw();
    }
}

void ServiceListLine::mouseDrag(MouseEvent& e)
{
    if (nameField.isEditing())
        nameField.mouseDrag(e);
}

void ServiceListLine::mouseDown(MouseEvent& e)
{
    if (e.isHandled())
        return;
    if (nameField.isEditing()) {
        nameField.mouseDown(e);
        if (!nameField.isEditing()) {
            // A click outside ends the edit without a rename.
            showFullName();
            requestRedraw();
        }
    }
    // A click that the field has handled stops here and does not select the row again.
    if (!e.isHandled() && isVisible() && hits(e) && e.isLeftDown()) {
        // This must be read before the selection is cleared, or each click would look like a new
        // selection.
        const bool wasSelected = handle->isOpenedInDialog();
        deviceList->clearOpenedInDialog();
        handle->setOpenedInDialog();
        handle->identify();
        requestRedraw();
        // A rebuild would drop the edit that the second click of a double click starts.
        if (!wasSelected && refresh)
            refresh();
    }
}

bool ServiceListLine::canRename()
{
    return (handle->isSlaveHandle() && handle->canUpload()) || handle->isZo2Handle() || handle->isKpoiHandle();
}

void ServiceListLine::mouseDoubleClick(MouseEvent& e)
{
    if (e.isHandled() || !isVisible() || !hits(e) || !canRename())
        return;
    // The field gets the press first so that the edit starts; then the full name replaces the
    // shortened one and is selected, so that typing replaces all of it.
    nameField.mouseDown(e);
    showFullName();
    nameField.selectAll();
    requestRedraw();
}

void ServiceListLine::keyDown(KeyEvent& e)
{
    if (!nameField.isEditing() || e.isHandled())
        return;
    const int code = e.getCode();
    const bool shift = e.isShiftDown();
    nameField.keyDown(e);
    // While a name is edited, each key counts as handled, even one without a case below, so that
    // it does not also act as a shortcut elsewhere.
    e.setHandled();
    switch (code) {
    case platform::Key::Tab:
        if (focusGroup) {
            if (shift)
                focusGroup->focusPrevious();
            else
                focusGroup->focusNext();
        }
        showFullName();
        break;
    case platform::Key::Return:
    case platform::Key::KpEnter: commitName(); break;
    // Puts the device's own name back over the typed text, so a later commitName finds nothing to
    // rename.
    case platform::Key::Escape: showFullName(); break;
    default: break;
    }
    requestRedraw();
}

void ServiceListLine::commitName()
{
    nameField.unfocus();
    const std::string text = nameField.getText();
    // An unchanged text sends nothing to the device. The comparison needs the full name in the
    // field: a shortened one would differ and be sent as a new name.
    if (text != handle->getName())
        handle->rename(text);
    updateNameText();
    // The device may report its new name only later; the next change of what it reports shows.
    lastName = handle->getName();
    if (Cursor::getKind() == cursorText)
        Cursor::setKind(cursorSystem);
    requestRedraw();
}

bool ServiceListLine::newRender()
{
    const bool own = redraw;
    redraw = false;
    // The field is asked in a statement of its own; inside the || it would be skipped whenever the
    // row itself needs drawing, and its request would stay pending.
    const bool field = nameField.newRender();
    return own || field;
}

void ServiceListLine::focus()
{
    // The full name goes in before the edit begins, because commitName would take a shortened text
    // for a rename.
    showFullName();
    nameField.focus();
    requestRedraw();
}

// Losing the focus through this call commits the typed name, unlike a click outside the field,
// which drops it.
void ServiceListLine::unfocus() { commitName(); }

} // namespace gm
