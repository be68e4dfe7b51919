/*
 * Holds the fixed corner from which a block selection grows. A track list change runs update,
 * which takes the first main element in row order, while set and setAt place the corner directly
 * until the next change.
 */
#include "timeline/SelectionOrigin.h"

#include <algorithm>
#include <utility>

namespace gm {

SelectionOrigin::SelectionOrigin(std::shared_ptr<TrackList> trackList) : trackList(std::move(trackList)) {
    // The shared track list may outlive this object, so the listener checks the token before it
    // touches this.
    std::weak_ptr<int> alive = aliveToken;
    auto listener = [this, alive] {
        if (!alive.expired()) update();
    };
    this->trackList->addGroupsChangedListener(listener);
    this->trackList->addElementsChangedListener(listener);
}

void SelectionOrigin::set(int row, int time, int start, int end) {
    this->row = row;
    this->time = time;
    rangeStart = start;
    rangeEnd = end;
    if (row != -1) valid = true;
}

void SelectionOrigin::setAt(const glm::vec2& point) {
    const int t = trackList->timeAt(point);
    set(trackList->getTrackIndexAtY(point), t, t, t);
}

void SelectionOrigin::update() {
    const std::vector<TrackRef> tracks = trackList->getTracks(false);
    for (size_t r = 0; r < tracks.size(); ++r) {
        for (const AbstractElementRef& element : tracks[r]->getElements()) {
            if (!element->isMain()) continue;
            row = int(r);
            // The middle of the element: start 1000 and duration 500 give 1250.
            time = element->getStartTime() + element->getDuration() / 2;
            rangeStart = element->getStartTime();
            rangeEnd = element->getEndTime();
            valid = true;
            return;
        }
    }
    valid = false;
}

void SelectionOrigin::selectTo(int row, int time) {
    if (!valid) return;
    trackList->selectRange(this->row, row, this->time, time);
}

void SelectionOrigin::selectToRange(int row, int start, int end) {
    if (!valid) return;
    // The union of both ranges: 1000-2000 and 1500-3000 select 1000-3000.
    trackList->selectRange(this->row, row, std::min(rangeStart, start), std::max(end, rangeEnd));
}

} // namespace gm
