#pragma once
// The right-hand column of the upload dialog: the four bank tiles of the active device, its
// pending device message (or the hint for slow radio targets), the connection line, the memory
// bar and "Erase Chip". The keys 1 to 4 upload the selected track entry into banks 0 to 3 of
// every selected device and make that bank the one the devices play. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "comm/DeviceHandle.h"
#include "ui/Content.h"

namespace gm {

class Button;
class DeviceIndicator;
class DeviceList;
class MemoryIndicator;
class UploadManager;
class UploadSelectBank;

class UploadBanks : public Content {
public:
    // Slaves from this firmware date can erase their whole show memory.
    static constexpr int slaveEraseDate = 20180814;

    UploadBanks(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<UploadManager> uploadManager,
                std::shared_ptr<DeviceList> deviceList);

    // Asks before the whole show memory of the active device is formatted or erased.
    void formatMemory();

    void update() override;
    void keyDown(KeyEvent& e) override;
    void draw() override;

    // Whether both handles stand for the same physical device.
    static bool sameDevice(DeviceHandle& a, DeviceHandle& b);

    const std::shared_ptr<UploadSelectBank>& getTile(size_t bank) const { return tiles[bank]; }
    Button& getEraseChipButton() const { return *eraseChipButton; }
    MemoryIndicator& getMemoryIndicator() const { return *memoryIndicator; }
    DeviceIndicator& getDeviceIndicator() const { return *deviceIndicator; }
    const std::string& getMessage() const { return message; }
    // In window points.
    glm::vec2 getMessagePosition() const;
    // The hint shown for slaves whose product id begins with F, while there is no message.
    bool showsFastUploadHint();
    // The message (or the hint) as drawn: wrapped to the page's width less its margins, at most
    // as many lines as fit above "Memory usage:" and "Erase Chip".
    const std::vector<std::string>& getMessageLines();

    static constexpr float messageLineHeight = 16.0f;
    // "Memory usage:" stands this far above the page's bottom.
    static constexpr float memoryLabelBottom = 99.0f;

private:
    // Nothing but a message when the device went away while the question was open.
    static void eraseConfirmed(DeviceList& devices, const DeviceHandleRef& target);

    std::shared_ptr<Button> eraseChipButton;
    bool eraseShown = false;
    std::shared_ptr<DeviceList> deviceList;
    DeviceHandleRef activeTarget;
    std::vector<std::shared_ptr<UploadSelectBank>> tiles;
    std::shared_ptr<DeviceIndicator> deviceIndicator;
    std::shared_ptr<MemoryIndicator> memoryIndicator;
    std::string message;
    std::string lastMessage;
    std::string wrappedText;
    float wrappedWidth = 0.0f;
    size_t wrappedMaxLines = 0;
    std::vector<std::string> wrappedLines;
    glm::vec2 messagePosition{0.0f, 0.0f};
    glm::vec2 memoryLabelPosition{0.0f, 0.0f};
};

} // namespace gm
