#pragma once
// mergeGroupTracks: all lanes of a group merged into one lane of grouped elements, for export
// and for drawing a multi-lane group as one lane. Grouped elements live in the effects library,
// above the model, so the effects library installs the merge at start-up; until then the
// merge yields no lane (and says so once in the log).
#include <functional>

#include "model/DeviceSegment.h"
#include "model/Track.h"

namespace gm {

class TrackGroup;

using MergeGroupTracksFunction = std::function<TrackRef(const TrackGroup&, const DeviceSegment&, bool forExport)>;

void setMergeGroupTracksFunction(MergeGroupTracksFunction function);

// An empty pointer for a group without lanes or while no merge is installed.
TrackRef mergeGroupTracks(const TrackGroup& group, const DeviceSegment& target, bool forExport);

} // namespace gm
