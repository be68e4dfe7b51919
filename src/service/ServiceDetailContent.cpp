/*
 * Builds and refreshes the parts that the detail panes share. A pane's init calls beginInit, adds
 * its components and ends with finishInit, which lays them out; its update then refreshes the
 * title, firmware and memory strings from the handle. Labels are bound to string members, so new
 * text reaches them by assignment. Confirmations don't keep the handle: they carry a function that
 * looks the device up again in the device list when the answer comes.
 */
#include "service/ServiceDetailContent.h"

#include "comm/DeviceHandleKinds.h"
#include "comm/DeviceList.h"
#include "comm/KpoiDevice.h"
#include "comm/RemoteDevice.h"
#include "comm/SlaveDevice.h"
#include "comm/SlaveList.h"
#include "comm/Zo2Device.h"
#include "comm/ZoMainVariables.h"
#include "core/Developer.h"
#include "core/Draw.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/ImgButton.h"
#include "widgets/MemoryIndicator.h"
#include "widgets/SimpleText.h"

namespace gm {

namespace {

const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
const ColorA amber(1.0f, 0.752f, 0.0f, 1.0f);

// An exact, case-sensitive match; openDeviceConfig uses it to decide whether the prompt is needed.
bool isFreeProductId(const std::string& productId) { return productId == "F000" || productId == "F030"; }

// A new handle on the USB device while the list still holds it; none once it is gone.
template <typename Handle, typename Device, typename Listed>
std::function<DeviceHandleRef()> whileListed(std::weak_ptr<DeviceList> weakList, const std::shared_ptr<Device>& device,
                                            Listed listed)
{
    // Captured weakly, so a prompt left open does not prolong the life of the device or, through
    // weakList, of the list.
    std::weak_ptr<Device> weak = device;
    return [weakList, weak, listed]() -> DeviceHandleRef {
        auto list = weakList.lock();
        auto alive = weak.lock();
        if (!list || !alive)
            return nullptr;
        // Being alive is not enough: another owner may still hold a device that has left the list.
        // The member pointer names the DeviceList getter to search, which lets one template serve
        // both USB device kinds.
        for (const auto& other : ((*list).*listed)())
            if (other == alive)
                return std::make_shared<Handle>(alive);
        return nullptr;
    };
}

} // namespace

const char* const ServiceDetailContent::deviceGoneText = "The device is no longer connected: nothing was sent";

// The title string belongs to the caller and is written through a plain pointer, so it must
// outlive the pane.
ServiceDetailContent::ServiceDetailContent(Rectf& paneRect, Rectf& visibleRect, std::shared_ptr<DeviceList> deviceList_,
                                           std::string* title_)
    : Content(paneRect, visibleRect), deviceList(std::move(deviceList_)), title(title_)
{
    background = ColorA(0.159f, 0.159f, 0.159f, 1.0f);
    Content::resize();
}

ServiceDetailContent::~ServiceDetailContent() = default;

Button::Format ServiceDetailContent::makeButtonFormat(int verticalAlign, const std::string& label)
{
    Button::Format format;
    format.setSize({147.0f, 25.0f})
        .setAlign(UiComponent::alignLeft)
        .setVerticalAlign(verticalAlign)
        .setColorBackground(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
        .setColorHoverBackground(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setColorPressedBackground(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
        .setColorText(white)
        .setTextAlign(UiComponent::alignCentre)
        .setFontSize(fontSize)
        .setLabel(label);
    return format;
}

void ServiceDetailContent::release()
{
    children.clear();
    firmwareText.reset();
    updateButton.reset();
    configButton.reset();
    // The click handler of this button owns a copy of the handle. Resetting only the handle member
    // would leave that copy alive.
    pingButton.reset();
    eraseButton.reset();
    usedMemoryLabel.reset();
    memoryIndicator.reset();
    handle.reset();
}

// On false the handle is empty and the title keeps its old text. The caller should still run
// finishInit, so that the empty pane is laid out and redrawn.
bool ServiceDetailContent::beginInit()
{
    children.clear();
    firmwareText.reset();
    updateButton.reset();
    configButton.reset();
    pingButton.reset();
    eraseButton.reset();
    usedMemoryLabel.reset();
    memoryIndicator.reset();
    // Taken once per init. A later change of selection reaches this pane only when init runs
    // again.
    handle = deviceList->getDialogHandle();
    if (!handle)
        return false;
    // Base point for the lines drawn by text(): a pane whose corner is at (100, 50) gets the
    // origin (107, 70).
    textOrigin = glm::vec2(layoutRect->x1, layoutRect->y1) + glm::vec2(7.0f, 20.0f);
    topColumn = bottomColumn = glm::vec2(7.0f, 2.0f);
    *title = handle->getName();
    return true;
}

// Called after the components are added, because resize lays out just the children present at that
// moment.
void ServiceDetailContent::finishInit() { resize(); }

void ServiceDetailContent::followTitle()
{
    if (!handle)
        return;
    const std::string name = handle->getName();
    if (*title != name) {
        *title = name;
        requestRedraw();
    }
}

// The order matters: layoutRect is copied from parentRect before the text origin is computed from
// it and before the children, which were built on both rectangles, lay themselves out again.
void ServiceDetailContent::resize()
{
    // The pane never scrolls: it is the window's visible area.
    setSize(0.0f, 0.0f);
    scrollOffset = {0.0f, 0.0f};
    *layoutRect = *parentRect;
    textOrigin = glm::vec2(layoutRect->x1, layoutRect->y1) + glm::vec2(7.0f, 20.0f);
    topColumn = bottomColumn = glm::vec2(7.0f, 2.0f);
    for (const auto& child : children)
        child->resize();
    redraw = true;
}

void ServiceDetailContent::update() { Content::update(); }

void ServiceDetailContent::fillBackground() { Draw::rect(*parentRect, background); }

// The offset counts from textOrigin, not from the pane's corner: {0, 30} in a pane at (0, 0) draws
// at (7, 50).
void ServiceDetailContent::text(const std::string& line, const glm::vec2& offset, const ColorA& colour)
{
    Draw::text(line, textOrigin + offset, colour, fontSize);
}

// Its three background colours equal the pane's background, so only the image stands out. It
// starts hidden, and showFirmware reveals it once the firmware is reported as outdated.
std::shared_ptr<ImgButton> ServiceDetailContent::makeUpdateButton(const glm::vec2& offset)
{
    Button::Format format;
    format.setTooltip("Update Firmware")
        .setSize({18.0f, 18.0f})
        .setAlign(UiComponent::alignLeft)
        .setVerticalAlign(UiComponent::alignLeft)
        .setColorBackground(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
        .setColorHoverBackground(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
        .setColorPressedBackground(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
        .setColorText(amber)
        .setImagePadding({0.0f, 0.0f});
    auto button = std::make_shared<ImgButton>(*layoutRect, *parentRect, EventCode::showFirmwareUpdate, offset,
                                              "bUpdate.png", format);
    button->hide();
    return button;
}

// The label gets the address of firmwareString, a member, so the pointer stays valid as long as
// the pane does. With the offset (7, 62) the text sits at (7, 70) and the update button at (134,
// 67).
void ServiceDetailContent::addFirmwareInfo(const glm::vec2& offset)
{
    firmwareText = std::make_shared<SimpleText>(
        *layoutRect, *parentRect, offset + glm::vec2(0.0f, 8.0f), &firmwareString,
        SimpleText::Format(white, UiComponent::alignLeft, UiComponent::alignLeft, UiComponent::alignLeft, -1, false,
                           false, fontSize));
    updateButton = makeUpdateButton(offset + glm::vec2(127.0f, 5.0f));
    addChild(firmwareText);
    addChild(updateButton);
}

// target must be the string the label is bound to, since a change of text alone is passed on only
// through that binding. A null label or button makes the call do nothing, so it may run before a
// pane has built them.
void ServiceDetailContent::showFirmware(const std::shared_ptr<SimpleText>& label, std::string& target,
                                        const std::string& text, bool outdated,
                                        const std::shared_ptr<ImgButton>& button)
{
    if (!label || !button)
        return;
    target = text;
    const ColorA colour = outdated ? amber : white;
    SimpleText::Format format(colour, UiComponent::alignLeft, UiComponent::alignLeft, UiComponent::alignLeft, -1,
                              false, false, fontSize);
    // The label's own colour serves as the memory of the last state, so the setup is repeated only
    // when outdated flips. The hidden flag of the button plays the same part below.
    if (label->getColour() != colour) {
        label->setup(*layoutRect, *parentRect, label->getOffset(), &target, format);
        label->resize();
        label->requestRedraw();
    }
    if (outdated && button->isHidden()) {
        button->show();
        requestRedraw();
    } else if (!outdated && !button->isHidden()) {
        button->hide();
        requestRedraw();
    }
}

void ServiceDetailContent::updateFirmwareInfo()
{
    if (!handle)
        return;
    showFirmware(firmwareText, firmwareString, "Firmware: " + handle->getFirmwareText(), handle->isFirmwareOutdated(),
                 updateButton);
}

// The label is placed 8 px and the bar 38 px below the offset: with (7, 92) they land at y 100 and
// 130. The bar is set to use the dialog's handle, so it is given the device list instead of this
// pane's handle.
void ServiceDetailContent::addMemoryInfo(const glm::vec2& offset)
{
    usedMemoryLabel = std::make_shared<SimpleText>(
        *layoutRect, *parentRect, offset + glm::vec2(0.0f, 8.0f), &usedMemoryText,
        SimpleText::Format(white, UiComponent::alignLeft, UiComponent::alignLeft, UiComponent::alignLeft, -1, false,
                           false, fontSize));
    MemoryIndicator::Format format;
    format.align = UiComponent::alignLeft;
    format.verticalAlign = UiComponent::alignLeft;
    format.useDialogHandle = true;
    format.background = ColorA(0.08f, 0.08f, 0.08f, 1.0f);
    format.sideMargin = 30.0f;
    format.width = 147.0f;
    format.fullWidth = false;
    memoryIndicator = std::make_shared<MemoryIndicator>(*layoutRect, *parentRect, offset + glm::vec2(0.0f, 38.0f),
                                                        deviceList, format);
    addChild(usedMemoryLabel);
    addChild(memoryIndicator);
}

// Assigning the string is enough, as the label was built on its address.
void ServiceDetailContent::updateMemoryInfo()
{
    if (!handle)
        return;
    usedMemoryText = "Used memory: " + handle->getMemoryUsageText();
}

// Unlike Ping and Erase Chip, this button is not given the locked flag, so locking the pane does
// not disable it. The click reads the handle at that moment.
void ServiceDetailContent::addConfigButton(const glm::vec2& offset)
{
    if (!handle)
        return;
    configButton = std::make_shared<Button>(*layoutRect, *parentRect, [this] { openDeviceConfig(); }, offset,
                                            makeButtonFormat(UiComponent::alignRight, "Device Config"));
    addChild(configButton);
}

void ServiceDetailContent::addPingButton(const glm::vec2& offset)
{
    if (!handle)
        return;
    // The copy ties the button to the device of this init, whatever happens to the handle member
    // later.
    DeviceHandleRef target = handle;
    pingButton = std::make_shared<Button>(*layoutRect, *parentRect, [target] { target->identify(); }, offset, locked,
                                          makeButtonFormat(UiComponent::alignRight, "Ping"));
    addChild(pingButton);
}

void ServiceDetailContent::addEraseChipButton(const glm::vec2& offset)
{
    if (!handle)
        return;
    eraseButton = std::make_shared<Button>(*layoutRect, *parentRect, [this] { eraseChip(); }, offset, locked,
                                           makeButtonFormat(UiComponent::alignRight, "Erase Chip"));
    addChild(eraseButton);
}

// Only Zo2 and slave devices can lead to the prompt; for other kinds free stays true and the
// config opens at once. A slave with product id "F030" also opens directly, while one with a
// different id needs Developer::advancedZoConfig or the code. Both ways end in the same event.
void ServiceDetailContent::openDeviceConfig()
{
    if (!handle)
        return;
    bool free = true;
    if (std::shared_ptr<Zo2Device> zo2 = handle->getZo2Device())
        free = Developer::advancedZoConfig || isFreeProductId(zo2->getMainVariables().productId);
    else if (handle->getSlaveDevice())
        free = Developer::advancedZoConfig || isFreeProductId(handle->getProductIdText());
    if (free) {
        postEvent(EventCode::showDeviceConfig);
        return;
    }
    ConfirmDialog::showPasswordPrompt("Enter password to allow device config.", deviceConfigAccessCode,
                                      [] { postEvent(EventCode::showDeviceConfig); });
}

void ServiceDetailContent::eraseChip()
{
    if (!handle)
        return;
    // The answer acts on the device asked about, not on whatever the pane shows by then.
    auto later = deviceLater();
    auto erase = [later] { withDevice(later, [](DeviceHandle& device) { device.formatMemory(); }); };
    // Generation 3 and 4 Kpoi devices get the format question; older ones and devices that are no
    // Kpoi get the question about erasing shows. The two prompts differ only in the question,
    // since both are handed the same erase function.
    std::shared_ptr<KpoiDevice> kpoi = handle->getKpoiDevice();
    if (kpoi && (kpoi->isGeneration3() || kpoi->isGeneration4()))
        ConfirmDialog::confirmFormat(erase);
    else
        ConfirmDialog::confirmEraseShows(erase);
}

// An empty function counts as a device that is gone. The local handle keeps the device wrapper
// alive during the call, so action must not store the reference it receives.
void ServiceDetailContent::withDevice(const std::function<DeviceHandleRef()>& later,
                                      const std::function<void(DeviceHandle&)>& action)
{
    DeviceHandleRef device = later ? later() : nullptr;
    if (!device) {
        postStatusMessage(deviceGoneText, false);
        return;
    }
    action(*device);
}

// Picks the lookup by device kind now and runs it when the answer comes. The result can be called
// more than once and searches the list anew each time. Without a handle, or for a kind not covered
// here, it yields an empty handle, which withDevice reports as a device that is gone.
std::function<DeviceHandleRef()> ServiceDetailContent::deviceLater() const
{
    std::weak_ptr<DeviceList> weakList = deviceList;
    if (std::shared_ptr<KpoiDevice> kpoi = handle ? handle->getKpoiDevice() : nullptr)
        return whileListed<KpoiHandle>(weakList, kpoi, &DeviceList::getKpoiDevices);
    if (std::shared_ptr<Zo2Device> zo2 = handle ? handle->getZo2Device() : nullptr)
        return whileListed<Zo2DeviceHandle>(weakList, zo2, &DeviceList::getZo2Devices);
    if (std::shared_ptr<SlaveDevice> slave = handle ? handle->getSlaveDevice() : nullptr) {
        std::weak_ptr<SlaveDevice> weak = slave;
        return [weakList, weak]() -> DeviceHandleRef {
            auto list = weakList.lock();
            auto device = weak.lock();
            if (!list || !device)
                return nullptr;
            // A slave's handle needs its remote as well, so the search goes through the slaves of
            // each listed remote. If the slave has meanwhile turned up under another remote, the
            // new handle names that one.
            for (const auto& remote : list->getRemotes())
                for (const auto& listed : remote->slaveList->getSlaves(false))
                    if (listed == device)
                        return std::make_shared<SlaveHandle>(remote, device);
            return nullptr;
        };
    }
    return [] { return DeviceHandleRef(); };
}

std::function<std::shared_ptr<RemoteDevice>()> ServiceDetailContent::remoteLater() const
{
    std::weak_ptr<DeviceList> weakList = deviceList;
    // Without a handle, or with a device that has no remote, this stays empty and the lookup
    // returns null on every call.
    std::weak_ptr<RemoteDevice> weak = handle ? handle->getRemoteDevice() : nullptr;
    return [weakList, weak]() -> std::shared_ptr<RemoteDevice> {
        auto list = weakList.lock();
        auto remote = weak.lock();
        if (!list || !remote)
            return nullptr;
        // As with the USB devices, the remote must still be listed; a pointer that merely locks
        // could belong to a remote that was removed.
        for (const auto& listed : list->getRemotes())
            if (listed == remote)
                return remote;
        return nullptr;
    };
}

} // namespace gm
