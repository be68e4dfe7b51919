#pragma once
// The anchor of block selections on the timeline: a lane row and a time with a time range,
// from which Shift+click and Shift+arrow keys select every element of a block of lanes and
// times. It re-anchors on the main element whenever the track list reports a change of its
// groups or elements. One per composition, shared by the click selection and the key moving.
// Main thread only.
#include <memory>

#include <glm/vec2.hpp>

#include "model/TrackList.h"

namespace gm {

class SelectionOrigin {
public:
    // Registers update with the track list's groups- and elements-changed listeners.
    explicit SelectionOrigin(std::shared_ptr<TrackList> trackList);
    SelectionOrigin(const SelectionOrigin&) = delete;
    SelectionOrigin& operator=(const SelectionOrigin&) = delete;

    // A row of -1 is stored but leaves the valid flag as it was.
    void set(int row, int time, int start, int end);
    void setAt(const glm::vec2& point);
    // Anchors on the main element, or becomes invalid when there is none.
    void update();
    // Selects the block between the anchor and the row and time; deselects nothing.
    void selectTo(int row, int time);
    void selectToRange(int row, int start, int end);

    int getRow() const { return row; }
    int getTime() const { return time; }
    int getRangeStart() const { return rangeStart; }
    int getRangeEnd() const { return rangeEnd; }
    bool isValid() const { return valid; }

private:
    std::shared_ptr<TrackList> trackList;
    int row = -1;
    int time = -1;
    int rangeStart = -1;
    int rangeEnd = -1;
    bool valid = false;
    std::shared_ptr<int> aliveToken = std::make_shared<int>(0);
};

using SelectionOriginRef = std::shared_ptr<SelectionOrigin>;

} // namespace gm
