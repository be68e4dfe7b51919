#pragma once
// The elements of one lane row while the element moving drags or pastes them: out of any lane,
// with the time offset of the drag, an eased vertical position, height and opacity, the
// segment of the lane they came from and of the lane they would land on, and where the row
// is (free, on a lane, below or above the lanes). It draws the floating elements each frame
// and, on the drop, hands them over shifted in time and told about their new segment.
#include <climits>
#include <memory>
#include <vector>

#include <glm/vec2.hpp>

#include "model/AbstractElement.h"
#include "model/DeviceSegment.h"

namespace gm {

// Where a dragged row is: following the pointer, on a lane, below the last or above the first.
enum DragMode : int { dragFree = 0, dragOnLane = 1, dragBelow = 2, dragAbove = 3 };

class ElementDragGroup {
public:
    ElementDragGroup() = default;
    ElementDragGroup(std::vector<AbstractElementRef> elements, int grabTime, const DeviceSegment& segment,
                     float laneTop, float pointerY, float laneHeight);

    void setTarget(int time, int mode, float y, float height);
    void setTargetSegment(const DeviceSegment& segment);
    // One easing step; once per frame.
    void ease();
    // Draws the elements whose shifted span meets the visible time window.
    void draw(float originX);
    // Shifts the elements to the time and tells them their new segment; the lane places them.
    std::vector<AbstractElementRef> apply(int time);

    const std::vector<AbstractElementRef>& getElements() const { return elements; }
    int getSpanStart() const { return spanStart; }
    int getSpanEnd() const { return spanEnd; }
    bool isEmpty() const { return empty; }
    int getRowOffset() const { return rowOffset; }
    void setRowOffset(int offset) { rowOffset = offset; }
    int getTimeOffset() const { return timeOffset; }
    int getMode() const { return mode; }
    float getY() const { return y; }
    float getTargetY() const { return targetY; }
    float getHeight() const { return height; }
    float getTargetHeight() const { return targetHeight; }
    float getAlpha() const { return alpha; }
    float getTargetAlpha() const { return targetAlpha; }
    const DeviceSegment& getSourceSegment() const { return sourceSegment; }
    const DeviceSegment& getTargetSegment() const { return targetSegment; }

private:
    std::vector<AbstractElementRef> elements;
    int grabTime = 0;
    int spanStart = INT_MAX;
    int spanEnd = INT_MIN;
    float grabLaneY = 0.0f;
    float grabPointerY = 0.0f;
    float y = 0.0f;
    float targetY = 0.0f;
    DeviceSegment sourceSegment;
    DeviceSegment targetSegment;
    float height = 40.0f;
    float targetHeight = 40.0f;
    float alpha = 1.0f;
    float targetAlpha = 1.0f;
    bool empty = true;
    int mode = dragFree;
    int rowOffset = 0;
    int timeOffset = 0;
    int grabYOffset = 0;
};

} // namespace gm
