/*
 * Keeps the list of track entries that can be uploaded, with their selection, and turns a bank
 * number into a running upload. createListForUpload() fills the entries, uploadTrackToBank()
 * combines the selected one with the current targets into a relation, and update() has to be
 * called repeatedly to advance the relations and drop the finished ones.
 */
#include "upload/UploadManager.h"

#include <algorithm>
#include <stdexcept>

#include "comm/DeviceList.h"
#include "core/StatusMessages.h"
#include "core/TextUtils.h"
#include "model/TrackList.h"
#include "platform/Log.h"

namespace gm {

UploadManager::UploadManager(std::shared_ptr<DeviceList> deviceList, std::shared_ptr<TrackList> trackList)
    : deviceList(std::move(deviceList)), trackList(std::move(trackList))
{
}

void UploadManager::update()
{
    for (const auto& relation : relations)
        relation->update();
    // Removal waits until each relation has been updated, so one that finishes in this pass is
    // dropped in the same pass.
    relations.erase(std::remove_if(relations.begin(), relations.end(),
                                   [](const std::shared_ptr<UploadRelation>& r) { return r->isFinished(); }),
                    relations.end());
}

void UploadManager::uploadTrackToBank(unsigned bank)
{
    LW_LOG_I("upload: " << bank);
    // Keeps getSelectedTrack() below from throwing when nothing is selected.
    if (entries.empty() || !hasSelectedTrack())
        return;
    const UploadTrackEntry& entry = getSelectedTrack();
    const auto& tracks = entry.group->getTracks();
    // A single track with an element is enough; the group counts as empty only if all its tracks
    // are.
    const bool anyElement = std::any_of(tracks.begin(), tracks.end(),
                                        [](const TrackRef& track) { return track->getElementCount() > 0; });
    if (!anyElement) {
        postStatusMessage("Uploaded track is empty.", false);
        return;
    }
    // Without a device list the targets are empty, and the call ends without a message.
    std::vector<DeviceHandleRef> targets = deviceList ? deviceList->getUploadTargets() : std::vector<DeviceHandleRef>{};
    if (targets.empty())
        return;
    LW_LOG_I(utils::threadLogPrefix() << "Creating upload relation...");
    relations.push_back(
        std::make_shared<UploadRelation>(deviceList, std::move(targets), entry.group, entry.devicePart, bank));
}

void UploadManager::createListForUpload()
{
    entries.clear();
    if (!trackList)
        return;
    const std::vector<TrackGroupRef> groups = trackList->getGroups(false);
    // Reserved up front: select() runs while the list grows, and the callbacks must not see
    // the entries move.
    size_t count = 0;
    // A group without segments still gets one entry: groups with 0, 3 and 1 segments need 1 + 3 +
    // 1 = 5. The loop below must use the same rule, or the reserve would be too small.
    for (const TrackGroupRef& group : groups)
        count += std::max<size_t>(1, group->getDeviceConfig().getDeviceSegments().size());
    entries.reserve(count);
    for (const TrackGroupRef& group : groups) {
        const size_t parts = std::max<size_t>(1, group->getDeviceConfig().getDeviceSegments().size());
        for (size_t part = 0; part < parts; ++part) {
            // The callback holds this manager's address, so the entries must not be used after it
            // is gone or has moved.
            entries.emplace_back(group, unsigned(part), [this] { clearSelection(); });
            if (part == 0 && group->isActive())
                entries.back().select();
        }
    }
    // Falls back to the first entry, so a list with entries does not start without a selection.
    if (!entries.empty() && !hasSelectedTrack())
        entries.front().select();
}

// Clears the entries' marks and the groups' selection in the track list together, so the two do
// not drift apart.
void UploadManager::clearSelection()
{
    for (UploadTrackEntry& entry : entries)
        entry.selected = false;
    if (trackList)
        trackList->deselectAllGroups();
}

// The index must be below the number of entries; it is not checked here.
void UploadManager::selectAt(size_t index)
{
    clearSelection();
    entries[index].select();
}

void UploadManager::selectNextTrack()
{
    if (entries.empty())
        return;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].selected) {
            // Wraps at the end: with 3 entries, 2 leads to 0. The return matters, as going on
            // would meet the newly selected entry and advance again.
            selectAt((i + 1) % entries.size());
            return;
        }
    entries.front().select();
}

void UploadManager::selectPreviousTrack()
{
    if (entries.empty())
        return;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].selected) {
            // Adds the size before subtracting so the unsigned index cannot drop below zero: with
            // 3 entries, 0 gives (0 + 3 - 1) % 3 = 2.
            selectAt((i + entries.size() - 1) % entries.size());
            return;
        }
    entries.front().select();
}

bool UploadManager::hasSelectedTrack() const
{
    return std::any_of(entries.begin(), entries.end(), [](const UploadTrackEntry& e) { return e.selected; });
}

// Throws when nothing is selected, so ask hasSelectedTrack() first. The reference lasts only until
// the entries are rebuilt.
UploadTrackEntry& UploadManager::getSelectedTrack()
{
    for (UploadTrackEntry& entry : entries)
        if (entry.selected)
            return entry;
    throw std::runtime_error("No track selected for upload.");
}

} // namespace gm
