#pragma once
// One thing the user can upload: a track group, or one device of a group whose configuration
// splits it over several devices. The manager's list owns the entries; rows keep plain
// pointers to them and must be rebuilt whenever the list is.
#include <functional>

#include "model/TrackGroup.h"

namespace gm {

class UploadTrackEntry {
public:
    UploadTrackEntry(TrackGroupRef group, unsigned devicePart, std::function<void()> selectCallback);

    // Clears the selection of every entry (the callback), selects this one and makes its group
    // the timeline's active group.
    void select();
    bool isSelected() const { return selected; }
    const TrackGroupRef& getGroup() const { return group; }
    unsigned getDevicePart() const { return devicePart; }

    TrackGroupRef group;
    // 0-based device within the group's configuration; 0 without per-device segments.
    unsigned devicePart = 0;
    std::function<void()> selectCallback;
    bool selected = false;
};

} // namespace gm
