#pragma once
// The input of GroupedElement::create: the layers of one slice in lane order and the slice's
// time range, which stays -1 until setTimeRange.
#include <vector>

#include "effects/GroupLayer.h"

namespace gm {

class GroupLayerList {
public:
    // Copies the segment and shares the element.
    void add(const DeviceSegment& segment, const AbstractElementRef& element);
    void setTimeRange(int start, int end);
    // True when no layer holds an element (also without layers).
    bool isEmpty() const;

    const std::vector<GroupLayer>& getLayers() const { return layers; }
    int getStartTime() const { return startTime; }
    int getEndTime() const { return endTime; }

private:
    std::vector<GroupLayer> layers;
    int startTime = -1;
    int endTime = -1;
};

} // namespace gm
