/*
 * Builds a page of four bank tiles, a device indicator, a memory bar and an erase button, all tied
 * to whichever device the list reports as active. Each update() fetches that device afresh, takes
 * its message and decides whether the tiles and the erase button show; draw() and the message
 * helpers then work from the state it left. Wrapped message lines are cached until the text, the
 * width or the line limit changes. An erase passes through a confirmation that remembers the
 * device it asked about and looks for it in the list again before formatting.
 */
#include "upload/UploadBanks.h"

#include <algorithm>
#include <cmath>

#include "comm/DeviceList.h"
#include "comm/KpoiDevice.h"
#include "comm/SlaveDevice.h"
#include "comm/ZoFirmware.h"
#include "core/Draw.h"
#include "core/Globals.h"
#include "core/StatusMessages.h"
#include "core/TimeUtils.h"
#include "platform/Log.h"
#include "upload/UploadManager.h"
#include "upload/UploadSelectBank.h"
#include "widgets/Button.h"
#include "widgets/ConfirmDialog.h"
#include "widgets/DeviceIndicator.h"
#include "widgets/MemoryIndicator.h"

namespace gm {

namespace {

constexpr float fontSize = 13.0f;
const char* fastUploadHint = "Note: for faster uploads, use USB connection.";
const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
const ColorA amber(1.0f, 0.752f, 0.0f, 1.0f);

const Color bankColours[4] = {Color(1.0f, 0.0f, 0.71f), Color(0.0f, 0.63f, 1.0f), Color(0.1f, 0.9f, 0.11f),
                              Color(1.0f, 0.36f, 0.0f)};

// What update() needs to know about a slave, copied out in one go. The default date of -1 lies
// below slaveEraseDate, so a value that was never filled in cannot pass the erase test.
struct SlaveFacts {
    int firmwareDate = -1;
    bool banksLoaded = false;
    std::string productId;
};

// Returns copies, so the caller decides what to show without holding the slave's lock. The slave's
// mZoFirmware must be set, because its mutex is used here.
SlaveFacts slaveFacts(SlaveDevice& slave)
{
    SlaveFacts facts;
    const ZoMainVariables variables = slave.getMainVariables();
    facts.firmwareDate = variables.firmwareVersion;
    facts.productId = variables.productId;
    // Guards the read of mBanksLoaded and is released on return. The main variables were already
    // copied into a local before it.
    std::lock_guard<std::recursive_mutex> lock(slave.mZoFirmware->infoMutex);
    facts.banksLoaded = slave.mBanksLoaded;
    return facts;
}

} // namespace

UploadBanks::UploadBanks(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<UploadManager> uploadManager,
                         std::shared_ptr<DeviceList> deviceList_)
    : Content(parentRect, clipRect), deviceList(std::move(deviceList_))
{
    background = ColorA(0.22f, 0.22f, 0.22f, 1.0f);
    // Uses the member: the parameter deviceList_ was moved from in the initialiser list.
    activeTarget = deviceList->getActiveHandle();

    for (int bank = 0; bank < 4; ++bank) {
        // The tiles step down by 37 from 60, so banks 0 to 3 start at 60, 97, 134 and 171, above
        // the message text at 225.
        auto tile = std::make_shared<UploadSelectBank>(parentRect, clipRect, glm::vec2(30.0f, 60.0f + 37.0f * float(bank)),
                                                       bank, bankColours[bank], uploadManager, deviceList);
        tiles.push_back(tile);
        addChild(tile);
    }

    DeviceIndicator::Format indicatorFormat;
    indicatorFormat.align = UiComponent::alignLeft;
    indicatorFormat.verticalAlign = UiComponent::alignRight; // bottom
    indicatorFormat.iconColorNone = ColorA(0.442f, 0.442f, 0.458f, 1.0f);
    indicatorFormat.iconColorConnected = ColorA(0.0f, 1.0f, 0.0f, 1.0f);
    indicatorFormat.iconColorOutdated = amber;
    indicatorFormat.textColorNone = white;
    indicatorFormat.textColorConnected = ColorA(0.0f, 1.0f, 0.0f, 1.0f);
    indicatorFormat.textColorOutdated = amber;
    indicatorFormat.showActiveDevice = true;
    deviceIndicator =
        std::make_shared<DeviceIndicator>(parentRect, clipRect, glm::vec2(30.0f, 35.0f), deviceList, indicatorFormat);
    addChild(deviceIndicator);

    Button::Format eraseFormat;
    eraseFormat.setAlign(UiComponent::alignRight)
        .setVerticalAlign(UiComponent::alignRight) // bottom
        .setSize({70.0f, 27.0f})
        .setColorBackground(ColorA(0.22f, 0.22f, 0.22f, 1.0f))
        .setColorHoverBackground(ColorA(0.44f, 0.44f, 0.44f, 1.0f))
        .setColorPressedBackground(ColorA(0.159f, 0.159f, 0.159f, 1.0f))
        .setLabel("Erase Chip")
        .setTooltip("Complete format of chip memory.\n\t\t\t\t\t\t\tUse when experiencing upload or\n\t\t\t\t\t\t\t"
                    "playback issues.");
    eraseChipButton = std::make_shared<Button>(parentRect, clipRect, [this] { formatMemory(); },
                                               glm::vec2(30.0f, 90.0f), eraseFormat);
    addChild(eraseChipButton);

    MemoryIndicator::Format barFormat;
    barFormat.align = UiComponent::alignCentre;
    barFormat.verticalAlign = UiComponent::alignRight; // bottom
    barFormat.useDialogHandle = false;
    barFormat.background = ColorA(0.159f, 0.159f, 0.159f, 1.0f);
    barFormat.sideMargin = 30.0f;
    barFormat.width = 100.0f;
    barFormat.fullWidth = true;
    memoryIndicator = std::make_shared<MemoryIndicator>(parentRect, clipRect, glm::vec2(0.0f, 65.0f), deviceList,
                                                        barFormat);
    addChild(memoryIndicator);

    for (const auto& child : children)
        child->resize();
    for (const auto& tile : tiles)
        tile->hide();
    // Has to agree with eraseShown, which starts as false. update() touches the button only when
    // the two states differ, so a button left visible here would stay visible for a device that
    // cannot be erased.
    eraseChipButton->hide();
}

// Adds the page's corner to the offset that update() sets: a page at (500, 100) with the offset
// (30, 225) gives (530, 325). Until an active device has been seen the offset is zero and the
// result is the corner itself.
glm::vec2 UploadBanks::getMessagePosition() const
{
    return glm::vec2(layoutRect->x1, layoutRect->y1) + messagePosition;
}

void UploadBanks::update()
{
    activeTarget = deviceList->getActiveHandle();
    // Emptied before the device is looked at, so that no text of an earlier device stays when none
    // is active.
    message.clear();
    bool eraseAllowed = false;
    if (activeTarget) {
        const std::shared_ptr<SlaveDevice> slave = activeTarget->getSlaveDevice();
        SlaveFacts facts;
        if (slave)
            facts = slaveFacts(*slave);
        // Dates are compared as plain integers, and the limit itself counts: 20180814 passes,
        // 20180813 does not.
        const bool slaveErases = slave && facts.firmwareDate >= slaveEraseDate;
        eraseAllowed = activeTarget->isKpoiHandle() || activeTarget->isZo2Handle() || slaveErases;
        message = activeTarget->takeMessage();
        // Compares with the last text seen, so a repeated message asks for no further redraw.
        if (message != lastMessage) {
            lastMessage = message;
            requestRedraw();
        }
        messagePosition = {30.0f, 225.0f};
        memoryLabelPosition = {30.0f, -99.0f};
        // Only slave handles have to wait for their banks. A slave handle that yields no device
        // counts as not loaded, so its tiles are hidden.
        const bool showTiles = !activeTarget->isSlaveHandle() || (slave && facts.banksLoaded);
        for (const auto& tile : tiles) {
            if (showTiles)
                tile->show();
            else
                tile->hide();
        }
    } else {
        for (const auto& tile : tiles)
            tile->hide();
    }
    if (eraseAllowed != eraseShown) {
        if (eraseAllowed)
            eraseChipButton->show();
        else
            eraseChipButton->hide();
        eraseShown = eraseAllowed;
        requestRedraw();
    }
    // Comes last, so the children update with the visibility settled above.
    for (const auto& child : children)
        child->update();
}

// Any message takes precedence over the hint. The device is asked anew on each call, and a slave
// without a product id gets no hint.
bool UploadBanks::showsFastUploadHint()
{
    if (!message.empty() || !activeTarget || !activeTarget->isSlaveHandle())
        return false;
    const std::shared_ptr<SlaveDevice> slave = activeTarget->getSlaveDevice();
    if (!slave)
        return false;
    const std::string productId = slave->getMainVariables().productId;
    return !productId.empty() && productId[0] == 'F';
}

void UploadBanks::draw()
{
    if (!visible)
        return;
    Content::draw();
    const glm::vec2 topLeft(layoutRect->x1, layoutRect->y1);
    Draw::text("Select bank:", topLeft + glm::vec2(30.0f, 40.0f), white, fontSize);
    // The message, or the hint while there is none; either wraps inside the page.
    const std::vector<std::string>& lines = getMessageLines();
    // With an empty message the only lines there can be are the hint's, so amber marks the hint
    // and white a device message.
    const ColorA& colour = message.empty() ? amber : white;
    // Lines are 16 apart: with the offset 225 they stand at 225, 241, 257 and so on below the
    // page's top.
    for (size_t i = 0; i < lines.size(); ++i)
        Draw::text(lines[i], topLeft + messagePosition + glm::vec2(0.0f, float(i) * messageLineHeight), colour,
                   fontSize);
    if (activeTarget)
        Draw::text("Memory usage:", glm::vec2(layoutRect->x1 + 30.0f, layoutRect->y2 - memoryLabelBottom), white,
                   fontSize);
}

// Returns a reference to the cached lines. Its contents change when a later call finds another
// text, width or line limit, so copy them if they must last.
const std::vector<std::string>& UploadBanks::getMessageLines()
{
    const std::string text = message.empty() && showsFastUploadHint() ? std::string(fastUploadHint) : message;
    // The left offset serves as the margin on both sides: a page 345 wide with an offset of 30
    // leaves 285 for text.
    const float width = layoutRect->getWidth() - 2.0f * messagePosition.x;
    // Down to "Memory usage:" and the "Erase Chip" button beside it, whichever stands higher.
    const float below = std::min(layoutRect->y2 - memoryLabelBottom, eraseChipButton->getRect().y1);
    const float room = below - (layoutRect->y1 + messagePosition.y);
    // Rounds down to whole lines: a room of 175 holds 10 lines of 16. The floor of one line also
    // covers a page too short for text, where a negative room must not reach the unsigned
    // conversion and maxLines - 1 below must stay a valid index.
    const size_t maxLines = size_t(std::max(1.0f, std::floor(room / messageLineHeight)));
    // Wrapped once per text and size of the page, not every frame.
    if (text != wrappedText || width != wrappedWidth || maxLines != wrappedMaxLines) {
        wrappedText = text;
        wrappedWidth = width;
        wrappedMaxLines = maxLines;
        wrappedLines = text.empty() ? std::vector<std::string>() : utils::wrapText(text, width, fontSize);
        // What does not fit above the memory label ends in dots on the last line that does.
        if (wrappedLines.size() > maxLines) {
            std::string rest = wrappedLines[maxLines - 1];
            for (size_t i = maxLines; i < wrappedLines.size(); ++i)
                rest += " " + wrappedLines[i];
            wrappedLines.resize(maxLines);
            wrappedLines.back() = utils::truncateText(rest, true, width, fontSize);
        }
    }
    return wrappedLines;
}

void UploadBanks::keyDown(KeyEvent& e)
{
    if (!e.isHandled()) {
        for (size_t i = 0; i < tiles.size(); ++i) {
            // Key '1' matches tile 0 and key '4' tile 3. The bank sent to the upload comes from
            // the tile, not from the key.
            if (e.getChar() != uint32_t('1' + i))
                continue;
            tiles[i]->getUploadManager()->uploadTrackToBank(unsigned(tiles[i]->getBank()));
            currentBank = int(i);
        }
    }
    if (visible)
        for (const auto& child : children)
            child->keyDown(e);
}

// Compares the devices behind the handles, so two different handle objects can still match. The
// first kind of device that a yields decides the comparison; if it yields none, the answer is
// false, even when b has none either.
bool UploadBanks::sameDevice(DeviceHandle& a, DeviceHandle& b)
{
    if (auto kpoi = a.getKpoiDevice())
        return kpoi == b.getKpoiDevice();
    if (auto zo2 = a.getZo2Device())
        return zo2 == b.getZo2Device();
    if (auto slave = a.getSlaveDevice())
        return slave == b.getSlaveDevice();
    return false;
}

void UploadBanks::formatMemory()
{
    if (!activeTarget)
        return;
    // The question is about this device: the answer goes to it, not to whichever device is
    // active when the user answers.
    const DeviceHandleRef target = activeTarget;
    // Captures the list and the target by value and not the page, so the answer can still be
    // carried out if the page is gone by then.
    auto action = [devices = deviceList, target] { eraseConfirmed(*devices, target); };
    const std::shared_ptr<KpoiDevice> kpoi = target->getKpoiDevice();
    // Only the wording of the question depends on the device; both dialogs receive the same
    // action.
    if (kpoi && (kpoi->isGeneration3() || kpoi->isGeneration4()))
        ConfirmDialog::confirmFormat(action);
    else
        ConfirmDialog::confirmEraseShows(action);
}

void UploadBanks::eraseConfirmed(DeviceList& devices, const DeviceHandleRef& target)
{
    // Searches the list as it is now, at the time of the answer. The first match ends the search,
    // so the target is formatted at most once.
    for (const DeviceHandleRef& handle : devices.getHandles()) {
        if (sameDevice(*handle, *target)) {
            target->formatMemory();
            return;
        }
    }
    LW_LOG_I("Erase Chip: " + target->getName() + " is gone");
    postStatusMessage("The device was disconnected before the erase was confirmed: nothing was erased.", false);
}

} // namespace gm
