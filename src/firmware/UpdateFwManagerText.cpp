// The wizard's page texts: a title, then the menu hint, the target's instructions, the running
// updater's progress or the result.
#include "firmware/UpdateFwManager.h"

#include "comm/DeviceList.h"
#include "comm/KpoiDevice.h"
#include "comm/RemoteDevice.h"
#include "comm/RemoteProUploader.h"
#include "comm/RemoteUpdater.h"

namespace gm {

namespace {

// Alignment values shared by the texts and the pictures of these pages.
constexpr int left = 0;
constexpr int centred = 2;

void addPicture(FormatedText& text, int id, int alignment, float x, float y, float width, float height)
{
    text.images.push_back({id, alignment, {x, y}, {width, height}});
}

// Targets 0, 1 and 6 get an empty noun, because their pages spell out the device themselves. The
// noun goes into the middle of sentences, so it has no article and no full stop.
std::string nounFor(int target)
{
    switch (target) {
    case 2:
    case 4:
        return "ZO device";
    case 3:
        return "LED cube";
    case 5:
        return "ZO2 device";
    case 7:
        return "KPOI4 device";
    case 8:
        return "KPOI5 device";
    default:
        return "";
    }
}

} // namespace

// The ZO and KPOI menus are tested before target, because choosing a menu does not clear target
// and a leftover one must not title the menu. The family and remote menus have no test of their
// own and get the default title while no target is set.
std::string UpdateFwManager::getTitle()
{
    if (state == 3)
        return "ZO device firmware update";
    if (state == 2)
        return "Update KPOI firmware";
    switch (target) {
    case 0:
        return "ZO remote firmware update";
    case 1:
        return "ZO remote Pro firmware update";
    case 2:
    case 3:
    case 4:
        return "ZO device firmware update";
    case 5:
        return "ZO2 device firmware update";
    case 6:
        return "KPOI device firmware update";
    case 7:
        return "KPOI4 device ZO chip firmware update";
    case 8:
        return "KPOI5 device ZO chip firmware update";
    default:
        return "Update Firmware";
    }
}

std::string UpdateFwManager::getDeviceNoun() { return nounFor(target); }

// Starts from an empty page on every call, so nothing of the previous page remains. Pages 8, 9 and
// 10 show the stored result; pages 4, 5 and 7 ask the method of the target, which picks its text
// by state again.
FormatedText UpdateFwManager::buildText()
{
    FormatedText page;
    page.addTitle(getTitle()).addSpace(58);
    switch (state) {
    case 2:
        page.addText("Select ZO chip then continue with KPOI chip", centred);
        break;
    case 3:
        page.addText("Select ZO device", centred);
        break;
    case 6:
        page.addText("Error, incorrect file selected.", centred);
        break;
    case 8:
    case 9:
    case 10:
        // The result was stored when it was applied, so this page no longer needs the device and
        // stays readable after it is unplugged.
        page.append(resultText);
        break;
    default:
        // Pages 0 and 1 arrive here as well, normally without a target, and get the selection
        // hint.
        if (!hasTarget(target))
            page.addText("Select device", centred);
        else if (state == 4 || state == 5 || state == 7) {
            if (target == 0)
                page.append(remoteClassicText());
            else if (target == 1)
                page.append(remoteProText());
            else if (target == 6)
                page.append(kpoiChipText());
            else
                page.append(radioPropText());
        }
        break;
    }
    return page;
}

// Page 4 says how to connect, page 5 what to press, and page 7 shows the updater's own text. If
// the remote is gone on page 7, the result is empty and only the title remains.
FormatedText UpdateFwManager::remoteClassicText()
{
    FormatedText text;
    if (state == 4) {
        text.addText("Connect the ZO remote to your computer\nand turn it ON.", centred);
        addPicture(text, 0, centred, 35, 130, 233, 229);
    } else if (state == 5) {
        // The leading std::string is needed: both parts are character literals, which + cannot
        // join.
        text.addText(std::string("The ZO remote is now ready to be updated.\n\n") +
                         (fromFile ? "Select firmware file for ZO remote." : "Press the Update button."),
                     centred);
    } else if (state == 7) {
        if (const auto remote = deviceList->getClassicRemote())
            text.append(remote->remoteUpdater->getProgressText());
    }
    return text;
}

FormatedText UpdateFwManager::remoteProText()
{
    FormatedText text;
    if (state == 4) {
        text.addText("Connect the ZO remote Pro to your computer\nand turn it ON.", centred);
        addPicture(text, 1, centred, -33, 148, 322, 188);
    } else if (state == 5) {
        // As with the classic remote, fromFile changes only the last sentence: it asks for a file
        // instead of the Update button.
        text.addText(std::string("The ZO remote Pro is now ready to be updated.\n\n") +
                         (fromFile ? "Select firmware file for ZO remote." : "Press the Update button."),
                     centred);
    } else if (state == 7) {
        if (const auto remote = deviceList->getRemotePro())
            text.append(remote->remoteProUploader->getProgressText());
    }
    return text;
}

FormatedText UpdateFwManager::kpoiChipText()
{
    FormatedText text;
    if (state == 4) {
        text.addText("Turn your KPOI device on and connect it to your computer.", centred);
        addPicture(text, 9, centred, 0, 136, 294, 124);
    } else if (state == 5) {
        text.addSpace(208);
        // The name and version are read from the device now, so the lookup is tested again
        // although page 5 means it was present at the last update().
        if (const auto device = deviceList->getKpoiDevice())
            text.addText("Selected: " + device->getName() + " firmware " + device->getFirmwareVersionText() + "\n" +
                             (fromFile ? "Select firmware file for KPOI chip." : "Press the Update button."),
                         centred);
        else
            text.addText("", centred);
    } else if (state == 7) {
        if (const auto device = deviceList->getKpoiDevice())
            text.append(device->getUpdatingText());
    }
    return text;
}

// Pages 4 and 5 share one text while a remote is ready: the prop has to be put into update mode by
// hand whether or not it has answered yet. The other hints on page 4 are about getting a remote
// ready first.
FormatedText UpdateFwManager::radioPropText()
{
    FormatedText text;
    const auto remote = deviceList->getReadyRemote();
    if (state == 7) {
        if (remote)
            text.append(remote->remoteUpdater->getProgressText());
    } else if (state == 5 || (state == 4 && remote)) {
        text.append(radioPropReadyText());
    } else if (state == 4) {
        // Tells two cases apart: no remote is listed at all, so a cable is needed, or one is
        // listed but not ready, so it should be restarted.
        if (deviceList->getRemotes().empty()) {
            text.addText("Connect ZO remote to your computer\nwith a USB cable.", centred);
            addPicture(text, 4, centred, 0, 184, 266, 136);
        } else {
            text.addText("Turn the ZO remote OFF / ON.", centred);
            addPicture(text, 5, centred, 25, 136, 212, 122);
        }
    }
    return text;
}

// Builds the instructions around the noun, so target 5 reads "First, make sure your ZO2 device is
// turned OFF." The cube has its own wording because the remote has to be held near its master
// tube, not near the cube as a whole.
FormatedText UpdateFwManager::radioPropReadyText()
{
    FormatedText text;
    const std::string noun = getDeviceNoun();
    const auto remote = deviceList->getReadyRemote();
    // A lost prop replaces the whole instructions, since it is already blinking and only the
    // distance and a new try matter.
    if (remote && remote->remoteUpdater->isLost()) {
        text.addText("The " + noun + " not responding.\n\n" + "Make sure the LEDs are blinking in green color and\n" +
                         (target == 3 ? std::string("try moving the ZO remote closer to the master tube.\n\n")
                                      : "try moving the ZO remote closer to the " + noun + ".\n\n") +
                         "Then click the Update button again.",
                     centred);
        addPicture(text, 7, centred, 0, 220, 454, 154);
        return text;
    }
    text.addText("First, make sure your " + noun + " is turned OFF.", centred);
    text.addSpace(45);
    text.addTextAt("Now press its button 10 times quickly.\n\n"
                   "The LEDs should start blinking in green color\n"
                   "every second, indicating the " +
                       noun + " is ready\n" + "for the update.\n\n" +
                       (target == 3 ? std::string("Then place your ZO remote close to the master\n"
                                                  "tube and click the Update button.")
                                    : "Then place your ZO remote close to the " + noun + "\n" +
                                          "and click the Update button."),
                   left, 340);
    // The picture follows the device: 11 for the ZO chips of KPOI devices, 12 for the cube, and 6
    // for targets 2, 4 and 5. The first two share one size, the last is smaller and placed
    // differently.
    if (target == 7 || target == 8)
        addPicture(text, 11, left, 0, 135, 308, 178);
    else if (target == 3)
        addPicture(text, 12, left, 0, 135, 308, 178);
    else
        addPicture(text, 6, left, 60, 120, 230, 190);
    return text;
}

// Static and given the target, so it depends on nothing but its argument. afterBootloader() stores
// the text as the result, and page 9 then shows it without building it again.
FormatedText UpdateFwManager::bootloaderText(int target)
{
    const std::string noun = nounFor(target);
    FormatedText text;
    text.addText("The upload of the new bootloader has been finished!\nStatus: SUCCESS.\n", centred);
    text.addSpace(10);
    text.addTextAt("\n1. Turn the " + noun + " OFF and ON.\n" + "2. The " + noun +
                       " will blink rapidly in blue color (updating the bootloader), and restart.\n" +
                       "3. If not restarted, turn it ON manually.\n" + "4. Click the Update button.\n",
                   left, 85);
    // Only the ZO chips of KPOI devices have their own picture here; the cube shares picture 8
    // with the other props, unlike on the instructions page.
    if (target == 7 || target == 8)
        addPicture(text, 10, centred, 0, 250, 518, 115);
    else
        addPicture(text, 8, centred, 0, 250, 518, 115);
    return text;
}

} // namespace gm
