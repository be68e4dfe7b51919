#pragma once
// A named view: a subset of the track list's groups in an order of its own. While a view is
// active the timeline shows, lays out, selects and edits only its groups.
#include <string>
#include <vector>

#include "model/TrackGroup.h"

namespace gm {

struct TrackFilter {
    std::string name;
    // Shared with the track list's groups; a group may sit in several views.
    std::vector<TrackGroupRef> groups;
    // For each entry of groups, its position in the track list's groups (updateFilterIndices).
    std::vector<int> indices;
};

} // namespace gm
