#pragma once
// One show bank of the upload dialog's active device: a square in the bank's colour, the name of
// the show stored there (or "Empty") and an Erase button. A click on the name uploads the
// selected track entry into the bank and makes it the bank the devices play. Main thread only.
#include <memory>
#include <string>

#include "core/Color.h"
#include "ui/UiComponent.h"

namespace gm {

class Button;
class DeviceList;
class UploadManager;

class UploadSelectBank : public UiComponent {
public:
    UploadSelectBank(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, int bank, const Color& bankColour,
                     std::shared_ptr<UploadManager> uploadManager, std::shared_ptr<DeviceList> deviceList);
    ~UploadSelectBank() override;

    // No active device, or nothing stored in the bank.
    bool isBankEmpty() const;

    void update() override;
    void draw() override;
    void resize() override;
    void mouseMove(MouseEvent& e) override;
    void mouseDown(MouseEvent& e) override;
    void mouseUp(MouseEvent& e) override;
    bool newRender() override;

    int getBank() const { return bank; }
    const std::shared_ptr<UploadManager>& getUploadManager() const { return uploadManager; }
    const std::string& getBankName() const { return bankName; }
    const std::string& getShortenedName() const { return shortenedName; }
    Button& getEraseButton() const { return *eraseButton; }
    // In window points.
    const Rectf& getNameArea() const { return placedNameArea; }
    const Rectf& getColourSquare() const { return placedColourSquare; }
    const glm::vec2& getTextPosition() const { return textPosition; }
    bool isPressed() const { return pressed; }
    bool isHovered() const { return hovered; }

private:
    bool hovered = false;
    bool pressed = false;
    bool hasName = false;
    int bank;
    ColorA normalBackground{0.22f, 0.22f, 0.22f, 1.0f};
    ColorA bankColour;
    ColorA hoveredBackground{0.44f, 0.44f, 0.44f, 1.0f};
    ColorA pressedBackground{0.66f, 0.66f, 0.66f, 1.0f};
    glm::vec2 textPosition{0.0f, 0.0f};
    glm::vec2 size{0.0f, 27.0f};
    Rectf nameArea;
    Rectf placedNameArea;
    Rectf colourSquare;
    Rectf placedColourSquare;
    std::string bankName;
    std::string shortenedName;
    int maxTextWidth = 0;
    std::shared_ptr<Button> eraseButton;
    std::shared_ptr<UploadManager> uploadManager;
    std::shared_ptr<DeviceList> deviceList;
};

} // namespace gm
