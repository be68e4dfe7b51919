/*
 * Shows one upload entry as a row, reading selection, progress and name through the entry pointer
 * and keeping only display texts of its own. Progress comes from the group's data caches and
 * becomes the status text whenever the status is drawn. A committed name goes from the field into
 * the group, then comes back to the row through updateName.
 */
#include "upload/UploadSelectTrack.h"

#include "model/DataCache.h"
#include "model/TrackGroup.h"
#include "model/TrackHandle.h"
#include "model/TrackList.h"
#include "upload/UploadTrackEntry.h"

namespace gm {

UploadSelectTrack::UploadSelectTrack(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset,
                                     UploadTrackEntry* entry_, std::shared_ptr<TrackList> trackList_)
    : UploadSelectHandle(parentRect, clipRect, offset), entry(entry_), trackList(std::move(trackList_))
{
    // Part numbers are shown from 1, so device part 0 gives "1"; without device segments the text
    // stays empty. It is set before updateName, which leaves room for the number box.
    if (!entry->getGroup()->getDeviceConfig().getDeviceSegments().empty())
        numberText = std::to_string(entry->getDevicePart() + 1);
    setup({getPartLabel(), "Set track name", 50});
    updateName();
}

bool UploadSelectTrack::isCurrent() { return entry->isSelected(); }

int UploadSelectTrack::getProgressBank() { return DataCache::getFirstStatus(entry->getGroup()->getDataCaches()); }

int UploadSelectTrack::getProgress()
{
    return DataCache::getProgressForPart(entry->getGroup()->getDataCaches(), int(entry->getDevicePart()));
}

void UploadSelectTrack::activate()
{
    entry->select();
    requestRedraw();
}

std::string UploadSelectTrack::getName() { return entry->getGroup()->getName(); }

void UploadSelectTrack::applyName()
{
    const TrackGroupRef& group = entry->getGroup();
    const std::string text = nameField.getText();
    // An unchanged text skips this block, so closing the field without an edit does not mark the
    // project as edited.
    if (text != group->getName()) {
        // Through the group, which updates its header and marks itself changed, and through the
        // track list, so that the rename is saved and undone like any other edit.
        group->setName(text);
        if (trackList) {
            trackList->setChanged();
            trackList->setEdited(true);
        }
    }
    if (const auto& handle = group->getHandle()) {
        handle->updateName();
        handle->resizeToName();
    }
    updateName();
}

void UploadSelectTrack::drawStatus(const Color& textColour)
{
    // The text is refreshed before the base class draws it.
    updateStatusText(getProgress());
    UploadSelectHandle::drawStatus(textColour);
}

void UploadSelectTrack::updateStatusText(int progress)
{
    // A negative progress means there is none to show: -1 gives the part label, 0 gives "0%" and
    // 45 gives "45%".
    statusText = progress >= 0 ? std::to_string(progress) + "%" : getPartLabel();
    if (statusTextWidget)
        statusTextWidget->update();
}

// With segments of resolution 60 and 144, part 1 gives "144" and part 2 gives "?"; without
// segments the configuration's own label is used.
std::string UploadSelectTrack::getPartLabel()
{
    const DeviceConfig& config = entry->getGroup()->getDeviceConfig();
    const auto& parts = config.getDeviceSegments();
    if (parts.empty())
        return config.getResolutionLabel();
    if (entry->getDevicePart() < parts.size())
        return std::to_string(parts[entry->getDevicePart()].resolution);
    return "?";
}

} // namespace gm
