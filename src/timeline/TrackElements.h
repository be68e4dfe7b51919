#pragma once
// A lane with some of its elements: the editing managers keep one per lane of the active view
// for selections, drags and the element clipboard.
#include <memory>
#include <vector>

#include "model/AbstractElement.h"
#include "model/Track.h"

namespace gm {

struct TrackElements {
    TrackRef track;
    std::vector<AbstractElementRef> elements;
};

} // namespace gm
