#pragma once
// One lane of a group as a grouped element sees it: the lane's segment (its LED count is the
// height of the lane's band) and the lane's element over the slice, if any.
#include "model/AbstractElement.h"
#include "model/DeviceSegment.h"

namespace gm {

struct GroupLayer {
    DeviceSegment segment;
    AbstractElementRef element; // empty when the lane has nothing in the slice
};

} // namespace gm
