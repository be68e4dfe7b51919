#pragma once
// The detail pane of a radio remote: its pair type, the pairing buttons (replaced by Finish
// Pairing while a pairing they started runs), its firmware lines (two chips on a remote Pro),
// status, group size and hardware, and the commands for the remote or all its slaves: Reset
// Remote, Turn off Devices, Standby, Blackout, Ping and, on a remote Pro, Upload Audio. Commands
// only queue lines for the remote's serial thread. Main thread only.
#include <memory>
#include <string>

#include "service/ServiceDetailContent.h"
#include "widgets/Combobox.h"

namespace gm {

class ImgButton;
class RemoteDevice;
class SimpleText;

class ServiceDetailMaster : public ServiceDetailContent {
public:
    using ServiceDetailContent::ServiceDetailContent;

    void init() override;
    void release() override;
    void update() override;
    void draw() override;

    // 1 after Add to Group, 2 after New Pairing: which button a running pairing replaced.
    int pairingMode = 1;

    const std::shared_ptr<Button>& getAddToGroupButton() const { return addToGroupButton; }
    const std::shared_ptr<Button>& getNewPairingButton() const { return newPairingButton; }
    const std::shared_ptr<Button>& getFirstFinishButton() const { return firstFinishButton; }
    const std::shared_ptr<Button>& getSecondFinishButton() const { return secondFinishButton; }
    const std::shared_ptr<Button>& getUploadAudioButton() const { return uploadAudioButton; }
    const std::shared_ptr<Button>& getResetButton() const { return resetButton; }
    const std::shared_ptr<Button>& getTurnOffButton() const { return turnOffButton; }
    const std::shared_ptr<Button>& getStandbyButton() const { return standbyButton; }
    const std::shared_ptr<Button>& getBlackoutButton() const { return blackoutButton; }
    const std::shared_ptr<Combobox<bool>>& getPairTypeBox() const { return pairTypeBox; }
    const std::shared_ptr<ImgButton>& getSecondUpdateButton() const { return secondUpdateButton; }
    const std::string& getSecondFirmwareString() const { return secondFirmwareString; }

private:
    // The drop-down edits a copy: the remote's flag is atomic, written also on its serial thread.
    void syncPairType();
    std::shared_ptr<Button> makeButton(const glm::vec2& offset, int verticalAlign, const std::string& label,
                                       std::function<void()> onClick, bool lockable);

    std::shared_ptr<Button> addToGroupButton;
    std::shared_ptr<Button> newPairingButton;
    std::shared_ptr<Button> firstFinishButton;
    std::shared_ptr<Button> secondFinishButton;
    std::shared_ptr<Button> uploadAudioButton;
    std::shared_ptr<Button> resetButton;
    std::shared_ptr<Button> turnOffButton;
    std::shared_ptr<Button> standbyButton;
    std::shared_ptr<Button> blackoutButton;
    std::shared_ptr<RemoteDevice> remote;
    std::shared_ptr<SimpleText> secondFirmwareText;
    std::string secondFirmwareString;
    std::shared_ptr<ImgButton> secondUpdateButton;
    std::shared_ptr<Combobox<bool>> pairTypeBox;
    bool pairTypeChoice = true;
    bool pairTypeSynced = true;
};

} // namespace gm
