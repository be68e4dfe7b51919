#pragma once
// Base of the service dialog's detail panes: the device the dialog selected, the detail title
// the pane writes, the button style of the panes, and the lines and buttons several panes share
// (firmware line with its update button, used memory with its bar, Device Config with its access
// rule, Ping, Erase Chip). A pane reads everything it shows from its handle each frame and asks
// for a redraw only on a change. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include <glm/vec2.hpp>

#include "comm/DeviceHandle.h"
#include "ui/Content.h"
#include "widgets/Button.h"

namespace gm {

class DeviceList;
class ImgButton;
class MemoryIndicator;
class RemoteDevice;
class SimpleText;

class ServiceDetailContent : public Content {
public:
    static constexpr float fontSize = 13.0f;

    ServiceDetailContent(Rectf& paneRect, Rectf& visibleRect, std::shared_ptr<DeviceList> deviceList,
                         std::string* title);
    ~ServiceDetailContent() override;

    void update() override;
    void resize() override;
    void draw() override {}
    // Reads the selected device again and rebuilds the pane.
    virtual void init() {}
    // Drops the components and the device of a pane that is no longer shown, so that an
    // unplugged device is not kept alive by a hidden pane.
    virtual void release();

    void addConfigButton(const glm::vec2& offset);
    void addPingButton(const glm::vec2& offset);
    void addEraseChipButton(const glm::vec2& offset);
    void addFirmwareInfo(const glm::vec2& offset);
    void addMemoryInfo(const glm::vec2& offset);
    void updateFirmwareInfo();
    void updateMemoryInfo();
    // verticalAlign: 0 top, 1 bottom.
    static Button::Format makeButtonFormat(int verticalAlign, const std::string& label = std::string());

    // The Device Config button's rule: free access, or the prompt for the access code.
    void openDeviceConfig();
    // Erase Chip: the confirmation that suits the device, then the erase of its whole memory.
    void eraseChip();

    // Bound as the "active" flag of the lockable buttons: while true they ignore clicks.
    bool locked = false;

    const DeviceHandleRef& getHandle() const { return handle; }
    const glm::vec2& getTextOrigin() const { return textOrigin; }
    const std::string& getFirmwareString() const { return firmwareString; }
    const std::shared_ptr<SimpleText>& getFirmwareText() const { return firmwareText; }
    const std::shared_ptr<ImgButton>& getUpdateButton() const { return updateButton; }
    const std::shared_ptr<Button>& getConfigButton() const { return configButton; }
    const std::shared_ptr<Button>& getPingButton() const { return pingButton; }
    const std::shared_ptr<Button>& getEraseButton() const { return eraseButton; }
    const std::string& getUsedMemoryText() const { return usedMemoryText; }
    const std::shared_ptr<MemoryIndicator>& getMemoryIndicator() const { return memoryIndicator; }

    // What a confirmation tells when its device left before the answer.
    static const char* const deviceGoneText;

protected:
    // The steps every pane's init starts with: no components, the selected device, the title
    // and the columns. False without a selected device.
    bool beginInit();
    void finishInit();
    // The title follows the device's name as it reports it, a rename included.
    void followTitle();
    void fillBackground();
    void text(const std::string& line, const glm::vec2& offset, const ColorA& colour = ColorA(1, 1, 1, 1));
    // The pane's device as it is when a confirmation is answered: a fresh handle while it is
    // still connected, else empty. Holds the device only weakly.
    std::function<DeviceHandleRef()> deviceLater() const;
    // The same for a remote.
    std::function<std::shared_ptr<RemoteDevice>()> remoteLater() const;
    // Runs action with the device of `later`, or tells that it is gone.
    static void withDevice(const std::function<DeviceHandleRef()>& later,
                           const std::function<void(DeviceHandle&)>& action);
    // Sets the firmware line's look; a redraw only when the colour changes.
    void showFirmware(const std::shared_ptr<SimpleText>& label, std::string& target, const std::string& text,
                      bool outdated, const std::shared_ptr<ImgButton>& button);
    std::shared_ptr<ImgButton> makeUpdateButton(const glm::vec2& offset);

    std::shared_ptr<DeviceList> deviceList;
    DeviceHandleRef handle;
    std::string* title;
    glm::vec2 textOrigin{7.0f, 20.0f};
    glm::vec2 topColumn{7.0f, 2.0f};
    glm::vec2 bottomColumn{7.0f, 2.0f};
    std::shared_ptr<SimpleText> firmwareText;
    std::string firmwareString;
    std::shared_ptr<ImgButton> updateButton;
    std::shared_ptr<Button> configButton;
    std::shared_ptr<Button> pingButton;
    std::shared_ptr<Button> eraseButton;
    std::string usedMemoryText;
    std::shared_ptr<SimpleText> usedMemoryLabel;
    std::shared_ptr<MemoryIndicator> memoryIndicator;
};

} // namespace gm
