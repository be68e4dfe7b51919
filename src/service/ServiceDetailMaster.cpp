/*
 * Runs the pane of a remote: pairing, firmware state, and commands to the remote and its group.
 * init builds the buttons for the remote of the selected handle; update then follows the remote's
 * pairing flag and firmware kind, swapping buttons, locking commands and keeping the pair type
 * drop-down in step. Commands without a question act on the remote directly, while confirmed ones
 * look it up again when answered. draw adds the status lines that have no component of their own.
 */
#include "service/ServiceDetailMaster.h"

#include "comm/RemoteDevice.h"
#include "comm/ZoFirmware.h"
#include "core/Draw.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/StatusMessages.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/ImgButton.h"
#include "widgets/SimpleText.h"

namespace gm {

namespace {

const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);

// Runs action on the remote asked about when it is still connected, else tells that it is gone.
void withRemote(const std::function<std::shared_ptr<RemoteDevice>()>& later,
                const std::function<void(RemoteDevice&)>& action)
{
    // The local pointer owns the remote for the whole action, even if the device list drops it
    // meanwhile.
    std::shared_ptr<RemoteDevice> remote = later();
    if (!remote) {
        postStatusMessage(ServiceDetailContent::deviceGoneText, false);
        return;
    }
    action(*remote);
}

} // namespace

// lockable chooses the constructor that binds the locked flag. The two Finish Pairing buttons must
// not be lockable: locked is true during pairing, so they would ignore the very click that ends
// it.
std::shared_ptr<Button> ServiceDetailMaster::makeButton(const glm::vec2& offset, int verticalAlign,
                                                        const std::string& label, std::function<void()> onClick,
                                                        bool lockable)
{
    std::shared_ptr<Button> button =
        lockable ? std::make_shared<Button>(*layoutRect, *parentRect, std::move(onClick), offset, locked,
                                            makeButtonFormat(verticalAlign, label))
                 : std::make_shared<Button>(*layoutRect, *parentRect, std::move(onClick), offset,
                                            makeButtonFormat(verticalAlign, label));
    addChild(button);
    return button;
}

void ServiceDetailMaster::release()
{
    ServiceDetailContent::release();
    remote.reset();
    addToGroupButton = newPairingButton = firstFinishButton = secondFinishButton = uploadAudioButton = nullptr;
    resetButton = turnOffButton = standbyButton = blackoutButton = nullptr;
    secondFirmwareText.reset();
    secondUpdateButton.reset();
    pairTypeBox.reset();
}

void ServiceDetailMaster::init()
{
    // beginInit resets only the shared components. This also drops the previous remote, the second
    // firmware line and the pairing buttons, so a failed init leaves none of them behind.
    release();
    // beginInit has to come first, as it sets the handle that is asked for its remote. A selected
    // device without a remote ends here with an empty pane.
    if (!beginInit() || !(remote = handle->getRemoteDevice())) {
        finishInit();
        return;
    }
    // A plain pointer will do for buttons that act at once, because the remote member holds the
    // object while the pane keeps its buttons. Answers to prompts come later and use the lookup
    // instead.
    RemoteDevice* r = remote.get();
    auto later = remoteLater();

    // Set before the drop-down is made, so that it starts on the remote's present mode.
    if (!remote->pairing.load())
        remote->broadcastPairing = remote->zoFirmware->getMode() != "G";
    // Both copies start equal, so the first syncPairType does not take the initial value for a
    // choice of the user. Mode "G" gives false, which is the "Group" option.
    pairTypeChoice = pairTypeSynced = remote->broadcastPairing.load();
    ToolbarMenu::Format menuFormat;
    menuFormat.align = UiComponent::alignRight;
    menuFormat.height = 20.0f;
    menuFormat.color = Color(0.22f, 0.22f, 0.22f);
    menuFormat.hoverColor = Color(0.442f, 0.442f, 0.458f);
    menuFormat.iconWidth = 4.0f;
    menuFormat.submenuPlacement = 1;
    // Built on pairTypeChoice itself, which is how a pick in the drop-down becomes visible to
    // syncPairType.
    pairTypeBox = std::make_shared<Combobox<bool>>(*layoutRect, *parentRect, glm::vec2(46.0f, 2.0f), pairTypeChoice,
                                                   menuFormat);
    pairTypeBox->setVerticalAlign(UiComponent::alignLeft);
    pairTypeBox->addOption("Broadcast", true, true);
    pairTypeBox->addOption("Group", false, true);
    addChild(pairTypeBox);

    addToGroupButton = makeButton({7.0f, 32.0f}, UiComponent::alignLeft, "Add to Group",
                                  [this, r] {
                                      // Set before pairing starts, so that update knows which of
                                      // the two buttons Finish Pairing has to replace.
                                      pairingMode = 1;
                                      r->groupAdd(false);
                                  },
                                  true);
    firstFinishButton = makeButton({7.0f, 32.0f}, UiComponent::alignLeft, "Finish Pairing", [r] { r->groupStop(); },
                                   false);
    newPairingButton = makeButton({7.0f, 62.0f}, UiComponent::alignLeft, "New Pairing",
                                  [this, later] {
                                      ConfirmDialog::showConfirm("\nForget all units and start a new pairing?", "Yes",
                                                                 [this, later] {
                                                                     withRemote(later, [this](RemoteDevice& device) {
                                                                         // Reached only after a "Yes" with the remote still
                                                                         // connected, so a declined prompt leaves pairingMode
                                                                         // alone. The answer writes to this pane, which must
                                                                         // therefore outlive the prompt.
                                                                         pairingMode = 2;
                                                                         device.groupAdd(true);
                                                                     });
                                                                 });
                                  },
                                  true);
    secondFinishButton = makeButton({7.0f, 62.0f}, UiComponent::alignLeft, "Finish Pairing", [r] { r->groupStop(); },
                                    false);
    // Each shares its place with the button it replaces, so only one of a pair may be visible at a
    // time; update does the swap.
    firstFinishButton->hide();
    secondFinishButton->hide();

    // The firmware lines follow the drawn lines (status, pair type, group size and, but on a
    // remote Pro, hardware) at the same 30 px step, so that no two lines share their rows.
    if (remote->zoFirmware->kind.load() == 2) {
        addFirmwareInfo({7.0f, 180.0f});
        // Repeats by hand the layout that addFirmwareInfo would give at (7, 210): text 8 px lower
        // at y 218, button at (134, 215). Keep the numbers in step if that method changes.
        secondFirmwareText = std::make_shared<SimpleText>(
            *layoutRect, *parentRect, glm::vec2(7.0f, 218.0f), &secondFirmwareString,
            SimpleText::Format(white, UiComponent::alignLeft, UiComponent::alignLeft, UiComponent::alignLeft, -1,
                               false, false, fontSize));
        secondUpdateButton = makeUpdateButton({134.0f, 215.0f});
        addChild(secondFirmwareText);
        addChild(secondUpdateButton);
    } else {
        addFirmwareInfo({7.0f, 210.0f});
    }

    resetButton = makeButton({7.0f, 2.0f}, UiComponent::alignRight, "Reset Remote",
                             [later] {
                                 ConfirmDialog::showConfirm("\nReset ZO remote to factory default?", "Reset", [later] {
                                     withRemote(later, [](RemoteDevice& device) { device.userReset(); });
                                 });
                             },
                             true);
    turnOffButton = makeButton({7.0f, 32.0f}, UiComponent::alignRight, "Turn off Devices",
                               [later] {
                                   ConfirmDialog::showConfirm("\nTurn off all paired devices?", "Turn off", [later] {
                                       withRemote(later, [](RemoteDevice& device) { device.switchOffAll(); });
                                   });
                               },
                               true);
    standbyButton = makeButton({7.0f, 62.0f}, UiComponent::alignRight, "Standby", [r] { r->standby(); }, true);
    blackoutButton = makeButton({7.0f, 92.0f}, UiComponent::alignRight, "Blackout", [r] { r->blackout(); }, true);
    addPingButton({7.0f, 122.0f});
    // Made for each remote, whatever its kind; update hides it unless the kind is 2.
    uploadAudioButton = makeButton({7.0f, 152.0f}, UiComponent::alignRight, "Upload Audio",
                                   [] { postEvent(EventCode::showMusicDialog); }, true);
    finishInit();
}

// Carries the pair type both ways, with pairTypeSynced as the last value both sides agreed on. If
// all are true and the user picks Group, the choice differs and false is written to the remote. If
// the remote turns false by itself, the choice still equals the synced value, so the drop-down
// follows. When both change in the same frame, the user's pick wins.
void ServiceDetailMaster::syncPairType()
{
    if (pairTypeChoice != pairTypeSynced) {
        remote->broadcastPairing = pairTypeChoice;
        pairTypeSynced = pairTypeChoice;
        return;
    }
    const bool current = remote->broadcastPairing.load();
    if (current != pairTypeSynced)
        pairTypeChoice = pairTypeSynced = current;
}

void ServiceDetailMaster::update()
{
    if (!visible)
        return;
    if (handle && remote) {
        if (handle->takeStatusChanged())
            requestRedraw();
        syncPairType();
        const bool pairing = remote->pairing.load();
        // A device that cannot take uploads now locks the commands, as does a running pairing.
        locked = handle->canUpload() ? pairing : true;
        // pairingMode is not cleared when pairing ends, so it counts only together with the
        // pairing flag.
        const bool firstReplaced = pairing && pairingMode == 1;
        const bool secondReplaced = pairing && pairingMode == 2;
        // The hidden flag holds the previous state, so the swap and the redraw happen once per
        // change and not on each frame.
        if (firstReplaced != addToGroupButton->isHidden()) {
            addToGroupButton->setHidden(firstReplaced);
            firstFinishButton->setHidden(!firstReplaced);
            requestRedraw();
        }
        if (secondReplaced != newPairingButton->isHidden()) {
            newPairingButton->setHidden(secondReplaced);
            secondFinishButton->setHidden(!secondReplaced);
            requestRedraw();
        }
        if (remote->zoFirmware->kind.load() != 2) {
            updateFirmwareInfo();
            if (!uploadAudioButton->isHidden()) {
                uploadAudioButton->hide();
                requestRedraw();
            }
        } else {
            if (uploadAudioButton->isHidden()) {
                uploadAudioButton->show();
                requestRedraw();
            }
            showFirmware(firmwareText, firmwareString,
                         "Nordic Fw: " + std::to_string(remote->zoFirmware->firmwareDate.load()),
                         remote->needsFirmwareUpdate(), updateButton);
            // If the kind became 2 only after init, the second label and button were never built;
            // showFirmware then returns without doing anything.
            showFirmware(secondFirmwareText, secondFirmwareString,
                         "Cypress Fw: " + std::to_string(remote->zoFirmware->secondChipDate.load()),
                         remote->needsCypressFirmwareUpdate(), secondUpdateButton);
        }
    }
    // Comes after the block above, so the lockable buttons handle this frame's clicks with the new
    // locked value.
    for (const auto& child : children)
        child->update();
}

void ServiceDetailMaster::draw()
{
    if (!visible)
        return;
    fillBackground();
    text("Pair type: ", {0.0f, -4.0f});
    if (handle)
        text("Status: " + handle->getStatusLine(), {0.0f, 90.0f});
    if (remote) {
        // Taken from the remote's firmware state and not from the drop-down, so this line and the
        // drop-down can differ.
        const bool group = remote->zoFirmware->getMode() == "G";
        text(std::string("Pair type: ") + (group ? "group" : "broadcast"), {0.0f, 120.0f},
             group ? white : ColorA(0.0f, 1.0f, 1.0f, 1.0f));
        text("Group size: " + std::to_string(remote->groupSize), {0.0f, 150.0f});
        // Uses the same test as init, because kind 2 places its first firmware line at this
        // height.
        if (remote->zoFirmware->kind.load() != 2)
            text("HW: " + remote->getHardwareId(), {0.0f, 180.0f});
    }
    for (const auto& child : children)
        child->draw();
}

} // namespace gm
