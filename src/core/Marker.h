#pragma once

namespace gm {

// One timeline marker. committedTime is the time as of the last change check, so that a moved
// marker counts as an edit; snappable is set when the marker is created.
struct Marker {
    int time = 0;
    int committedTime = 0;
    bool selected = false;
    bool snappable = true;
};

} // namespace gm
