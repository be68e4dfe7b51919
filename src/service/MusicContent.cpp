/*
 * Lays out one remote's audio panel and keeps its picture in step with the uploader. The
 * constructor gives each button a callback into the uploader or the confirmation dialog. update
 * compares the uploader's bank names, percentage and status with the copies from the last frame,
 * and draw takes these values from the copies, not from the uploader. Row positions come from the
 * same offsets in the constructor and in draw, so a change to them moves the buttons and the
 * painted rows together.
 */
#include "service/MusicContent.h"

#include "comm/RemoteDevice.h"
#include "comm/RemoteProUploader.h"
#include "core/Draw.h"
#include "core/StatusMessages.h"
#include "platform/Log.h"
#include "service/MusicSelector.h"
#include "widgets/Button.h"
#include "widgets/CheckBox.h"
#include "widgets/ConfirmDialog.h"

namespace gm {

namespace {

constexpr float fontSize = 13.0f;
const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
const ColorA grey(0.442f, 0.442f, 0.458f, 1.0f);
const ColorA panelColour(0.159f, 0.159f, 0.159f, 1.0f);
const ColorA darkGrey(0.22f, 0.22f, 0.22f, 1.0f);
const ColorA lightGrey(0.44f, 0.44f, 0.44f, 1.0f);
const ColorA progressColour(0.0f, 0.477f, 0.797f, 1.0f);
// The bank colours of the upload dialog's tiles.
const ColorA bankColours[4] = {ColorA(1.0f, 0.0f, 0.71f, 1.0f), ColorA(0.0f, 0.63f, 1.0f, 1.0f),
                               ColorA(0.1f, 0.9f, 0.11f, 1.0f), ColorA(1.0f, 0.36f, 0.0f, 1.0f)};

Button::Format buttonFormat(const std::string& label, const glm::vec2& size, int align)
{
    return Button::Format()
        .setLabel(label)
        .setSize(size)
        .setAlign(align)
        .setVerticalAlign(UiComponent::alignLeft)
        .setFontSize(fontSize)
        .setColorBackground(darkGrey)
        .setColorHoverBackground(lightGrey)
        .setColorPressedBackground(panelColour)
        .setColorText(white);
}

} // namespace

MusicContent::MusicContent(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<RemoteDevice> remote_)
    : Content(parentRect, clipRect), remote(std::move(remote_))
{
    background = panelColour;
    // The callbacks hold the uploader by shared pointer, so it lives at least as long as a button
    // that calls it.
    const std::shared_ptr<RemoteProUploader> uploader = remote->remoteProUploader;
    uploader->loadFileList();

    const glm::vec2 topButton(147.0f, 25.0f);
    addChild(std::make_shared<Button>(parentRect, clipRect, [uploader] { uploader->uploadFile(); },
                                      margin + buttonOffset, buttonFormat("Upload File", topButton, UiComponent::alignLeft)));
    addChild(std::make_shared<Button>(parentRect, clipRect, [uploader] { uploader->eraseFile(); }, buttonOffset,
                                      buttonFormat("Erase File", topButton, UiComponent::alignCentre)));
    std::weak_ptr<RemoteDevice> weakRemote = remote;
    addChild(std::make_shared<Button>(
        parentRect, clipRect,
        [weakRemote] {
            // The click itself formats nothing; the uploader is reached only through the callback
            // given to the dialog.
            ConfirmDialog::showConfirm("\n    Are you sure you want to delete all files?", "Yes",
                                       [weakRemote] { formatConfirmed(weakRemote); });
        },
        margin + buttonOffset, buttonFormat("Format Memory", topButton, UiComponent::alignRight)));

    ScrollableSelector::Format listFormat;
    listFormat.width = 500.0f;
    listFormat.align = UiComponent::alignCentre;
    listFormat.columnTitles = {"File:", "Size:", "Bank:"};
    // These take 443 of the list's 500 and leave 57 for the third column, which is given no width.
    listFormat.columnWidths = {343.0f, 100.0f};
    listFormat.columnAligns = {0, 1, 1};
    listFormat.titleTextColor = Color(0.442f, 0.442f, 0.458f);
    listFormat.thumbColor = Color(0.442f, 0.442f, 0.458f);
    selector = std::make_shared<MusicSelector>(parentRect, clipRect, glm::vec2(0.0f, 45.0f), uploader, listFormat);
    addChild(selector);

    CheckBox::Format boxFormat;
    boxFormat.setLabel("Audio only:")
        .setGap(8)
        .setAlign(UiComponent::alignRight)
        .setVerticalAlign(UiComponent::alignLeft)
        .setBoxSide(1)
        .setBoxBackground(ColorA(0.12f, 0.12f, 0.12f, 1.0f))
        .setBoxPressedBackground(grey)
        .setBoxHoverBackground(ColorA(0.242f, 0.242f, 0.258f, 1.0f))
        .setLabelColor(white);
    audioOnlyBox = std::make_shared<CheckBox>(parentRect, clipRect, margin + statusOrigin,
                                              uploader->fileSystem.audioOnly, boxFormat);
    addChild(audioOnlyBox);

    // Banks count from 1 and rows from 0: bank 3 sits 60 below the first row, at 274 + 60 = 334.
    // The row button has the panel's colour, so it stands out only on hover or press, and draw
    // paints the tile and name over it.
    for (int bank = 1; bank <= 4; ++bank) {
        const glm::vec2 row = linksOrigin + rowStep * float(bank - 1);
        addChild(std::make_shared<Button>(parentRect, clipRect, [uploader, bank] { uploader->mapFile(bank); },
                                          margin + row,
                                          Button::Format()
                                              .setSize({400.0f, 20.0f})
                                              .setAlign(UiComponent::alignLeft)
                                              .setVerticalAlign(UiComponent::alignLeft)
                                              .setColorBackground(panelColour)
                                              .setColorHoverBackground(darkGrey)
                                              .setColorPressedBackground(lightGrey)));
        auto unlink = std::make_shared<Button>(parentRect, clipRect, [uploader, bank] { uploader->unlinkFile(bank); },
                                               margin + row,
                                               buttonFormat("Unlink", {80.0f, 20.0f}, UiComponent::alignRight));
        // Hidden to agree with the four empty names set below; update shows it once its bank has a
        // file.
        unlink->hide();
        unlinkButtons.push_back(unlink);
        addChild(unlink);
    }
    // Four empty names let draw index the list before the first update, and make that update
    // notice banks that are already linked.
    lastBankFiles = std::vector<std::string>(4);
}

void MusicContent::formatConfirmed(const std::weak_ptr<RemoteDevice>& weakRemote)
{
    // The locked pointer keeps the device alive until formatMemory has returned.
    const std::shared_ptr<RemoteDevice> device = weakRemote.lock();
    if (!device) {
        LW_LOG_W("Format of the remote Pro's memory dropped: the remote is gone");
        postStatusMessage("The remote is disconnected: its memory was not formatted", false);
        return;
    }
    device->remoteProUploader->formatMemory();
}

void MusicContent::update()
{
    // A hidden panel skips the comparison too, so changes made meanwhile are noticed at the first
    // update after it is shown.
    if (!visible)
        return;
    RemoteProUploader& uploader = *remote->remoteProUploader;
    // One copy serves the comparison, the buttons and the text, so they agree even if a reply
    // arrives in between. The loop below needs at least four names in it.
    const std::vector<std::string> bankFiles = uploader.fileSystem.getBankFiles();
    if (bankFiles != lastBankFiles) {
        redraw = true;
        lastBankFiles = bankFiles;
        for (size_t k = 0; k < 4; ++k) {
            if (bankFiles[k].empty())
                unlinkButtons[k]->hide();
            else
                unlinkButtons[k]->show();
        }
    }
    const int percent = uploader.getUploadPercent();
    if (percent != lastPercent) {
        redraw = true;
        lastPercent = percent;
    }
    const std::string status = uploader.getUploadStatus();
    if (status != lastStatus) {
        redraw = true;
        lastStatus = status;
    }
    // Runs last, after the unlink buttons have been shown or hidden for this frame.
    Content::update();
}

void MusicContent::draw()
{
    if (!visible)
        return;
    // The children go first: painted later, the row buttons' backgrounds would cover the tiles and
    // names.
    Content::draw();
    const glm::vec2 topLeft(layoutRect->x1, layoutRect->y1);
    const glm::vec2 barOrigin = topLeft + margin + glm::vec2(0.0f, 189.0f);
    Draw::rect(Rectf(barOrigin.x, barOrigin.y, barOrigin.x + 500.0f, barOrigin.y + 2.0f), darkGrey);
    // The bar is 500 wide, 5 for each percent: 40 percent fills 200. At 0 only the dark track
    // shows.
    if (lastPercent > 0)
        Draw::rect(Rectf(barOrigin.x, barOrigin.y, barOrigin.x + float(lastPercent) * 5.0f, barOrigin.y + 2.0f),
                   progressColour);
    Draw::text(lastStatus, topLeft + margin + glm::vec2(0.0f, 211.0f), white, fontSize);
    Draw::text("Link audio file to show:", topLeft + margin + glm::vec2(0.0f, 254.0f), white, fontSize);
    for (int bank = 1; bank <= 4; ++bank) {
        const glm::vec2 row = topLeft + margin + linksOrigin + rowStep * float(bank - 1);
        const std::string& name = lastBankFiles[size_t(bank - 1)];
        const bool linked = !name.empty();
        Draw::rect(Rectf(row.x, row.y, row.x + 20.0f, row.y + 20.0f), linked ? bankColours[bank - 1] : darkGrey);
        const std::string number = std::to_string(bank);
        // Half the text width centres the number in the 20 wide tile: a width of 8 gives 4, so the
        // text starts at 6 and leaves 6 on both sides.
        const float half = Draw::measureText(number, fontSize).x / 2.0f;
        Draw::text(number, {row.x + 10.0f - half, row.y + 14.0f}, linked ? white : grey, fontSize);
        Draw::text(linked ? name : std::string("<no file>"), row + glm::vec2(35.0f, 14.0f), linked ? white : grey,
                   fontSize);
    }
}

} // namespace gm
