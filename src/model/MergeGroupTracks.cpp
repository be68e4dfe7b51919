/*
 * Guards and forwards the lane merge: a group without tracks is answered before the installed
 * function is even looked up, so it never triggers the log warning.
 */
#include "model/MergeGroupTracks.h"

#include <atomic>
#include <utility>

#include "model/TrackGroup.h"
#include "platform/Log.h"

namespace gm {

namespace {

// Built on first use, so an installer running during static initialisation still finds a
// constructed function.
MergeGroupTracksFunction& installedMerge() {
    static MergeGroupTracksFunction merge;
    return merge;
}

} // namespace

void setMergeGroupTracksFunction(MergeGroupTracksFunction function) { installedMerge() = std::move(function); }

TrackRef mergeGroupTracks(const TrackGroup& group, const DeviceSegment& target, bool forExport) {
    if (group.getTrackCount() == 0) return {};
    const MergeGroupTracksFunction& merge = installedMerge();
    if (!merge) {
        static std::atomic<bool> reported{false};
        // exchange returns the old value, so one caller logs even when several arrive together.
        if (!reported.exchange(true)) LW_LOG_W("No lane merge installed; multi-lane groups have no merged lane");
        return {};
    }
    return merge(group, target, forExport);
}

} // namespace gm
