/*
 * Gathers the layers and the time range of one slice; a layer with an empty element is kept but
 * ignored by isEmpty.
 */
#include "effects/GroupLayerList.h"

namespace gm {

void GroupLayerList::add(const DeviceSegment& segment, const AbstractElementRef& element) {
    layers.push_back(GroupLayer{segment, element});
}

void GroupLayerList::setTimeRange(int start, int end) {
    startTime = start;
    endTime = end;
}

bool GroupLayerList::isEmpty() const {
    for (const GroupLayer& layer : layers)
        if (layer.element) return false;
    return true;
}

} // namespace gm
