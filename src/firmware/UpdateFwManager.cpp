/*
 * Moves the wizard from page to page. A menu choice sets target and page 4; update() first applies
 * queued results, then turns page 4 into 5 when the device is there and back into 4 when it is
 * gone. The start methods set page 7 and start the updater, whose result waits in the inbox until
 * the next update() or the closing of the dialog and then gives page 8, 9 or 10. From there
 * retry(), abort() and done() lead back. Devices are looked up anew in each method, because one
 * can go away between two frames.
 */
#include "firmware/UpdateFwManager.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "comm/DeviceList.h"
#include "comm/FirmwareConfig.h"
#include "comm/KpoiDevice.h"
#include "comm/RemoteDevice.h"
#include "comm/RemoteProUploader.h"
#include "comm/RemoteUpdater.h"
#include "comm/ZoFirmware.h"
#include "core/UpdateTexts.h"
#include "platform/Dialogs.h"
#include "platform/FrameRequest.h"
#include "platform/Log.h"

namespace gm {

namespace fs = std::filesystem;

namespace {

// A firmware text with no line: what the library gives for a file it does not have.
bool hasNoLines(const std::string& firmware)
{
    // An empty text and "\r\n\r\n" both count as having no lines; " \n" does not, because the
    // space is a character outside the set.
    return firmware.find_first_not_of("\r\n") == std::string::npos;
}

} // namespace

// The callbacks capture the inbox, not this. mInbox is declared last in the class, yet its
// initialiser has run before this body, so the copies taken here already point to the queue.
UpdateFwManager::UpdateFwManager(std::shared_ptr<DeviceList> deviceList) : deviceList(std::move(deviceList))
{
    // The window draws only on request: a result must wake the frame that applies it.
    callbackFinishUpdate = [inbox = mInbox](FormatedText result, bool failed) {
        {
            std::lock_guard<std::mutex> lock(inbox->mutex);
            inbox->results.push_back({false, std::move(result), failed});
        }
        // Called after the lock is released, so the woken main thread does not find the inbox
        // still held here.
        platform::requestFrame();
    };
    callbackAfterBootloader = [inbox = mInbox] {
        {
            std::lock_guard<std::mutex> lock(inbox->mutex);
            inbox->results.push_back({true, FormatedText(), false});
        }
        platform::requestFrame();
    };
}

void UpdateFwManager::applyResults()
{
    std::vector<Result> results;
    {
        std::lock_guard<std::mutex> lock(mInbox->mutex);
        // Swapping empties the queue in one short step, and the results are then applied without
        // the lock, so a reporting thread does not wait for page texts to be built.
        results.swap(mInbox->results);
    }
    // Results are applied in order of arrival, so the last one decides the page: a bootloader
    // result followed by a failure in the same batch ends on page 8, not 9.
    for (const Result& result : results) {
        if (result.afterBootloader)
            afterBootloader();
        else
            finishUpdate(result.text, result.failed);
    }
}

void UpdateFwManager::finishUpdate(const FormatedText& result, bool failed)
{
    resultText = result;
    state = failed ? 8 : 10;
}

void UpdateFwManager::afterBootloader()
{
    // The text is built for the target selected now, when the result is applied, not when it was
    // queued.
    state = 9;
    resultText = bootloaderText(target);
}

// Bit n of the mask stands for target n; 0x1BC has bits 2, 3, 4, 5, 7 and 8 set. Target 7: 0x1BC
// >> 7 is 3, whose low bit is 1, so true. Target 6: 0x1BC >> 6 is 6, low bit 0, so false.
// hasTarget() must come first, since shifting by -1 is undefined.
bool UpdateFwManager::isRadioPropTarget(int target)
{
    return hasTarget(target) && ((0x1BC >> target) & 1) != 0;
}

void UpdateFwManager::update()
{
    applyResults();
    // A running radio update falls back to waiting when the remote is gone or the updater no
    // longer has a prop's uid. Queued results were applied above, so an update that has just
    // reported is on page 8, 9 or 10 by now and keeps its result.
    if (state == 7 && isRadioPropTarget(target)) {
        const auto remote = deviceList->getReadyRemote();
        if (!remote || remote->remoteUpdater->getUid().empty())
            state = 4;
    }
    if (state == 4 && isTargetPresent(true))
        state = 5;
    // Asked without starting a search: losing the device only turns the page back to 4, and the
    // next update() may search again from there.
    if (state == 5 && !isTargetPresent(false))
        state = 4;
}

// For a wired target the device itself must be listed. For a radio prop a ready remote is not
// enough: its updater must also hold the uid of a prop that answered, so page 4 lasts until then.
bool UpdateFwManager::isTargetPresent(bool startSearch)
{
    switch (target) {
    case 0:
        return bool(deviceList->getClassicRemote());
    case 1:
        return bool(deviceList->getRemotePro());
    case 6:
        return bool(deviceList->getKpoiDevice());
    default:
        break;
    }
    if (!isRadioPropTarget(target))
        return false;
    const auto remote = deviceList->getReadyRemote();
    if (!remote)
        return false;
    RemoteUpdater& updater = *remote->remoteUpdater;
    // The search starts once: it sets the updater's progress to 0.
    if (startSearch && updater.progress == -1 && !remote->getMasterUid().empty())
        updater.prepareUpdateSlaveFw(callbackFinishUpdate, target, false);
    return !updater.getUid().empty();
}

// The text is rebuilt on every call, even when false is returned. If the progress differs while
// changed is still set, changed stays set and gives one more redraw on the next call.
bool UpdateFwManager::newRender()
{
    text = buildText();
    const int progress = getProgress();
    if (progress != lastProgress) {
        lastProgress = progress;
        return true;
    }
    if (changed) {
        changed = false;
        return true;
    }
    return false;
}

// Each kind of target keeps its progress in a different object. The value is loaded from there
// each time, and a device that has gone gives the same -1 as a page without an update.
int UpdateFwManager::getProgress()
{
    if (state != 7)
        return -1;
    if (target == 0) {
        const auto remote = deviceList->getClassicRemote();
        return remote ? remote->remoteUpdater->progress.load() : -1;
    }
    if (target == 1) {
        const auto remote = deviceList->getRemotePro();
        return remote ? remote->remoteProUploader->percent.load() : -1;
    }
    if (target == 6) {
        const auto device = deviceList->getKpoiDevice();
        return device ? device->firmwareProgress.load() : -1;
    }
    if (isRadioPropTarget(target)) {
        const auto remote = deviceList->getReadyRemote();
        return remote ? remote->remoteUpdater->progress.load() : -1;
    }
    return -1;
}

void UpdateFwManager::onDialogShown() { deviceList->setOpenedDialog(); }

void UpdateFwManager::onDialogClosed()
{
    deviceList->setClosedDialog();
    // A result may have arrived since the last update(), and the tests below need the page it
    // leads to. With page 7 and a queued success, this gives page 10 and the wizard resets instead
    // of staying on the running page.
    applyResults();
    if (state <= 3 || state == 10 || !hasTarget(target)) {
        target = -1;
        state = 0;
        return;
    }
    if (!isRadioPropTarget(target))
        return; // an update of a remote or a KPOI chip goes on; reopening shows its page again
    if (state == 9) {
        // The new bootloader is in place; the remote must leave update mode, and a later
        // update from the menu finds the prop again for its application.
        endRadioPropSearch();
        target = -1;
        state = 0;
        return;
    }
    // For a radio prop this ends the search from pages 4 to 6 and clears page 8. On page 7 it
    // changes nothing, so a running update goes on behind the closed dialog.
    abort();
}

void UpdateFwManager::selectRemoteMenu()
{
    state = 1;
    LW_LOG_I("Remote menu selected");
}

void UpdateFwManager::selectKpoiMenu()
{
    state = 2;
    LW_LOG_I("KPOI menu selected");
}

void UpdateFwManager::selectZoMenu()
{
    state = 3;
    LW_LOG_I("ZO menu selected");
}

// Sets target and page together, because update() looks for the device of the current target as
// soon as the page is 4.
void UpdateFwManager::selectTarget(int newTarget, const char* logText)
{
    target = newTarget;
    state = 4;
    LW_LOG_I(logText);
}

void UpdateFwManager::selectRemoteClassic() { selectTarget(0, "ZO remote selected"); }
void UpdateFwManager::selectRemotePro() { selectTarget(1, "ZO remote pro selected"); }
void UpdateFwManager::selectZo1() { selectTarget(2, "ZO device selected"); }
void UpdateFwManager::selectZo1Cube() { selectTarget(3, "ZO Cube device selected"); }
void UpdateFwManager::selectZo1Light() { selectTarget(4, "ZO Light device selected"); }
void UpdateFwManager::selectZo2() { selectTarget(5, "ZO2 device selected"); }
void UpdateFwManager::selectKpoiChip() { selectTarget(6, "KPOI chip selected"); }
void UpdateFwManager::selectKpoiZoChip() { selectTarget(7, "KPOI4 ZO chip selected"); }
void UpdateFwManager::selectKpoi5ZoChip() { selectTarget(8, "KPOI5 ZO chip selected"); }

// The name part may stand anywhere in the file name, and case counts. "my_zo2-app-1.gbc" passes
// for target 5, whose list has "zo2-app-", and fails for target 2, where no entry occurs in it.
bool UpdateFwManager::isFirmwareFileForTarget(const std::string& fileName, int target)
{
    // The outer index is the target number, so the rows must stay in target order, with one row
    // for each target from 0 to 8.
    static const std::vector<std::vector<std::string>> prefixes = {
        {"REMOTE", "ctrl-app", "remote-app-", "ctrl2-app-"},
        {"zoremotepro_", "brindel-app-", "brindel-bouper-"},
        {"zo1_slave-", "zo1-app-", "zo1-bouper-"},
        {"zo1-twin_"},
        {"zo1-light_slave-"},
        {"zo2_slave-", "zo2-app-"},
        {"qiv-poi"},
        {"KPOI4", "zo1-kpoi_"},
        {"kpoi5-"},
    };
    // Guards the index below: -1 cast to size_t would be far outside the table.
    if (!hasTarget(target))
        return false;
    const std::string name = fs::path(fileName).filename().string();
    for (const std::string& prefix : prefixes[size_t(target)])
        if (name.find(prefix) != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> UpdateFwManager::getFileExtensions(int target)
{
    if (target == 0)
        return {"ghex"};
    if (target == 1)
        return {"ghex", "fwu"};
    if (target == 6)
        return {"hex"};
    if (isRadioPropTarget(target))
        return {"gbc"};
    return {"xyz"};
}

bool UpdateFwManager::readFirmwareFile(const std::string& path, std::string& text)
{
    std::error_code error;
    // The size is checked before anything is read, so an oversized file never gets into memory; a
    // file of exactly maxFileSize is accepted. The error_code form turns a missing file into a
    // logged failure instead of an exception.
    const auto size = fs::file_size(path, error);
    if (error || size > FirmwareConfig::maxFileSize) {
        LW_LOG_E("Firmware file not read: " << (error ? error.message() : "larger than the library allows"));
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        LW_LOG_E("Firmware file not read: cannot open it");
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// A chosen file must exist and carry a name that fits the target before an updater sees it. If the
// device has gone by then, no update starts and the page stays as it was.
void UpdateFwManager::selectFile()
{
    LW_LOG_I("SelectFile");
    const fs::path path = platform::Dialogs::getOpenFilePath({}, getFileExtensions(target));
    std::error_code error;
    // A cancelled file dialog gives an empty path and ends on page 6 like a wrong file.
    if (path.empty() || !fs::exists(path, error)) {
        state = 6;
        return;
    }
    const std::string name = path.filename().string();
    LW_LOG_I("Selected firmware: " << name);
    if (!isFirmwareFileForTarget(name, target) || !fs::exists(path, error) || !hasTarget(target)) {
        state = 6;
        return;
    }
    // The updaters other than the remote Pro's take the file's text: an unreadable file gives page 6.
    const auto readThen = [&](const std::function<void(const std::string&)>& start) {
        std::string firmware;
        if (!readFirmwareFile(path.string(), firmware)) {
            state = 6;
            return;
        }
        // Page 7 is set only once the text is in memory, so an unreadable file does not show the
        // running page first.
        state = 7;
        start(firmware);
    };
    if (target == 0) {
        if (const auto remote = deviceList->getClassicRemote())
            readThen([&](const std::string& firmware) {
                remote->remoteUpdater->updateRemoteFw(firmware, name, callbackFinishUpdate);
            });
    } else if (target == 1) {
        if (const auto remote = deviceList->getRemotePro()) {
            // This uploader gets the path and not the text, so readFirmwareFile() and its size cap
            // are not applied here.
            state = 7;
            remote->remoteProUploader->updateFirmwareFromFile(callbackFinishUpdate, path);
        }
    } else if (target == 6) {
        if (const auto device = deviceList->getKpoiDevice())
            readThen([&](const std::string& firmware) { device->setUpdateFw(firmware, name, callbackFinishUpdate); });
    } else if (const auto remote = deviceList->getReadyRemote()) {
        // The finish callback is the one the search in state 4 gave the updater.
        readThen([&](const std::string& firmware) { remote->remoteUpdater->updateSlaveFromFile(firmware, name); });
    }
}

void UpdateFwManager::reportNoFirmwareInLibrary()
{
    LW_LOG_W("Firmware update: no firmware in the firmware library for target " << target);
    resultText = utils::updateFailedText(
        "Error, no firmware for this device is in the firmware library",
        "Import a firmware package (.gfw): drop it on the window or give it on the command line.");
    state = 8;
}

// The firmware is checked before page 7 is set for targets 0, 1 and 6, so an empty library gives
// page 8 without starting the updater. Without a device the method returns and leaves the page
// alone. A result that arrives during the start call is only queued, so it is applied after page 7
// is set.
void UpdateFwManager::updateFromLibrary()
{
    if (!hasTarget(target)) {
        resultText = FormatedText("ERROR Firmware file");
        state = 8;
        return;
    }
    const std::shared_ptr<FirmwareConfig>& library = deviceList->getFirmwareConfig();
    if (target == 0) {
        const auto remote = deviceList->getClassicRemote();
        if (!remote)
            return;
        // Both kinds of remote share target 0; the kind read from the device picks the file. A
        // remote whose firmware is not known yet gets the classic one.
        const bool newRemote = remote->zoFirmware && remote->zoFirmware->kind == RemoteDevice::KIND_NEW;
        const std::string firmware = newRemote ? library->loadNewRemoteFirmware() : library->loadRemoteFirmware();
        const std::string name = newRemote ? library->getNewRemoteFileName() : library->getRemoteFileName();
        if (hasNoLines(firmware)) {
            reportNoFirmwareInLibrary();
            return;
        }
        state = 7;
        remote->remoteUpdater->updateRemoteFw(firmware, name, callbackFinishUpdate);
    } else if (target == 1) {
        const auto remote = deviceList->getRemotePro();
        if (!remote)
            return;
        // Both chips' files, before either chip is touched.
        std::error_code error;
        const fs::path cypress = library->getRemoteProCypressPath();
        // On failure file_size() returns the largest value, not 0, so the error test at the end is
        // what catches it.
        if (hasNoLines(library->loadRemoteProNordicFirmware()) || cypress.empty() ||
            !fs::is_regular_file(cypress, error) || fs::file_size(cypress, error) == 0 || error) {
            reportNoFirmwareInLibrary();
            return;
        }
        state = 7;
        remote->remoteProUploader->updateFirmware(callbackFinishUpdate);
    } else if (target == 6) {
        const auto device = deviceList->getKpoiDevice();
        if (!device)
            return;
        std::string firmware, name;
        if (device->isGeneration4()) {
            firmware = library->loadKpoiFirmware();
            name = library->getKpoiFileName();
        } else if (device->isGeneration5()) {
            firmware = library->loadKpoi5Firmware();
            name = library->getKpoi5FileName();
        } else if (device->isGeneration3()) {
            firmware = library->loadKpoi3Firmware();
            name = library->getKpoi3FileName();
        } else {
            // No generation matches, so there is no file to choose: nothing starts and the page
            // stays.
            return;
        }
        if (hasNoLines(firmware)) {
            reportNoFirmwareInLibrary();
            return;
        }
        state = 7;
        device->setUpdateFw(firmware, name, callbackFinishUpdate);
    } else {
        const auto remote = deviceList->getReadyRemote();
        if (!remote)
            return;
        state = 7;
        // Only the bootloader callback is passed here; the finish callback went to the updater
        // with the search.
        remote->remoteUpdater->updateSlaveFromLibrary(callbackAfterBootloader);
    }
}

void UpdateFwManager::updateAfterBootloader()
{
    const auto remote = deviceList->getReadyRemote();
    if (!remote)
        return;
    state = 7;
    remote->remoteUpdater->updateAfterBootloader();
}

// Wired targets and updates from a file go back to page 4, and update() moves on to 5 once the
// device is present. A radio prop updated from the library restarts at once on page 7.
void UpdateFwManager::retry()
{
    LW_LOG_I("Retry");
    if (!hasTarget(target))
        return;
    if (!isRadioPropTarget(target) || fromFile) {
        state = 4;
        return;
    }
    const auto remote = deviceList->getReadyRemote();
    if (!remote) {
        state = 4;
        return;
    }
    RemoteUpdater& updater = *remote->remoteUpdater;
    // Progress -1 means that no search is under way, so one is started first, this time with true
    // as the last argument. If the updater still has no uid at the next update(), the page drops
    // back to 4.
    if (updater.progress == -1 && !remote->getMasterUid().empty())
        updater.prepareUpdateSlaveFw(callbackFinishUpdate, target, true);
    state = 7;
    updater.updateSlaveFromLibrary(callbackAfterBootloader);
}

void UpdateFwManager::endRadioPropSearch()
{
    if (const auto remote = deviceList->getReadyRemote())
        remote->remoteUpdater->endOfUpdateSlaveFw();
}

// Where it leads depends on target and page. Radio props go to the family menu from pages 4, 5, 6
// and 8 and stay put on 7, 9 and 10; remotes go to the remote menu; the KPOI chip goes to the
// family menu.
void UpdateFwManager::abort()
{
    LW_LOG_I("Abort");
    if (!hasTarget(target)) {
        // Without a target no page past the menus can go anywhere else.
        if (state >= 4) {
            target = -1;
            state = 0;
        }
        return;
    }
    if (isRadioPropTarget(target)) {
        if (state == 4 || state == 5 || state == 6) {
            // The search holds the remote in update mode with its queue locked.
            endRadioPropSearch();
            target = -1;
            state = 0;
        } else if (state == 8) {
            target = -1;
            state = 0;
        }
        return;
    }
    if (target == 0 || target == 1) {
        target = -1;
        state = 1;
        return;
    }
    target = -1;
    state = 0;
}

// Returns to the menu the target was picked from, so several devices of one family can be updated
// in a row. Targets 7 and 8 are radio props but belong to the KPOI menu: 7 gives page 2, 5 gives
// page 3. The page is chosen before target is cleared, since it depends on it.
void UpdateFwManager::done()
{
    LW_LOG_I("Done");
    if (target == 0 || target == 1)
        state = 1;
    else if (target >= 2 && target <= 5)
        state = 3;
    else if (target >= 6 && target <= 8)
        state = 2;
    else
        state = 0;
    target = -1;
}

} // namespace gm
