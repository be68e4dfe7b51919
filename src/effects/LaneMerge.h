#pragma once
// The lane merge behind mergeGroupTracks: the group's time line cut at every element edge
// and at the start and end marks, and every slice in which some lane has an element made
// into grouped elements on one new lane. Main thread: with forExport the lanes are prepared
// for export first.
#include "model/DeviceSegment.h"
#include "model/Track.h"

namespace gm {

class TrackGroup;

TrackRef mergeLanes(const TrackGroup& group, const DeviceSegment& target, bool forExport);

// Makes mergeLanes the model's mergeGroupTracks; the application calls it at start.
void installLaneMerge();

} // namespace gm
