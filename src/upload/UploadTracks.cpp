#include "upload/UploadTracks.h"

#include "platform/KeyCodes.h"
#include "upload/UploadManager.h"
#include "upload/UploadSelectTrack.h"

namespace gm {

UploadTracks::UploadTracks(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<UploadManager> uploadManager_)
    : Content(parentRect, clipRect), uploadManager(std::move(uploadManager_))
{
    background = ColorA(0.159f, 0.159f, 0.159f, 1.0f);
    rebuild();
}

std::shared_ptr<UploadSelectTrack> UploadTracks::getRow(size_t i) const
{
    return i < rows.size() ? rows[i] : nullptr;
}

void UploadTracks::rebuild()
{
    // The rows point into the entry list: they go before it is rebuilt.
    children.clear();
    rows.clear();
    uploadManager->createListForUpload();
    // The group holds the rows weakly, so released rows leave it by themselves.
    focusGroup = FocusGroup::create();
    std::vector<UploadTrackEntry>& entries = uploadManager->getEntries();
    for (size_t i = 0; i < entries.size(); ++i) {
        auto row = std::make_shared<UploadSelectTrack>(*layoutRect, *parentRect, glm::vec2(30.0f, rowPitch * float(i)),
                                                       &entries[i], uploadManager->getTrackList());
        row->setFocusGroup(focusGroup);
        focusGroup->add(row);
        rows.push_back(row);
        children.push_back(row);
    }
    rowCount = int(entries.size());
    resize();
    requestRedraw();
}

void UploadTracks::resize()
{
    setSize(parentRect->getWidth(), rowPitch * float(rowCount) - 10.0f);
    Content::resize();
    requestRedraw();
}

void UploadTracks::update()
{
    // Also while hidden: the progress of a running generation is followed.
    for (const auto& row : rows)
        row->update();
}

void UploadTracks::keyDown(KeyEvent& e)
{
    // The rows first: a name field being edited marks the arrows it takes as handled.
    for (const auto& row : rows)
        row->keyDown(e);
    if (!e.isHandled()) {
        if (e.getCode() == platform::Key::Up)
            uploadManager->selectPreviousTrack();
        else if (e.getCode() == platform::Key::Down)
            uploadManager->selectNextTrack();
    }
    requestRedraw();
}

} // namespace gm
