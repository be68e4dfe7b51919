#pragma once
// The scheduler of the show upload: the selectable entries (one per track group of the active
// view and per device of a split configuration) and the running uploads. The application owns
// one and updates it once per frame on the main thread; the upload dialog and its pages share it.
#include <memory>
#include <vector>

#include "upload/UploadRelation.h"
#include "upload/UploadTrackEntry.h"

namespace gm {

class DeviceList;
class TrackList;

class UploadManager {
public:
    UploadManager(std::shared_ptr<DeviceList> deviceList, std::shared_ptr<TrackList> trackList);

    // Updates every relation and drops those with nothing left to do.
    void update();
    // Uploads the selected entry to the selected free targets; bank 0-3. Leaves currentBank alone.
    void uploadTrackToBank(unsigned bank);
    // Rebuilds the entries from the active view; the active group's first entry, else the
    // first entry, is selected. Pointers to the old entries become invalid.
    void createListForUpload();
    // Both wrap around.
    void selectNextTrack();
    void selectPreviousTrack();
    bool hasSelectedTrack() const;
    // Throws std::runtime_error when no entry is selected.
    UploadTrackEntry& getSelectedTrack();

    std::vector<UploadTrackEntry>& getEntries() { return entries; }
    const std::vector<UploadTrackEntry>& getEntries() const { return entries; }
    const std::vector<std::shared_ptr<UploadRelation>>& getRelations() const { return relations; }
    const std::shared_ptr<DeviceList>& getDeviceList() const { return deviceList; }
    const std::shared_ptr<TrackList>& getTrackList() const { return trackList; }

private:
    void clearSelection();
    void selectAt(size_t index);

    std::shared_ptr<DeviceList> deviceList;
    std::shared_ptr<TrackList> trackList;
    std::vector<std::shared_ptr<UploadRelation>> relations;
    std::vector<UploadTrackEntry> entries;
};

} // namespace gm
