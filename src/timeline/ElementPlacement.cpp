/*
 * Carries clones of one element under the pointer until a button press or release drops them on
 * the lanes. addElement makes the clones but only sets pending; the first move or drag activates
 * the manager, and follow then updates the lane range and the times. finish inserts the clones
 * inside the range and reset returns to the idle state. The code relies on copies running parallel
 * to getTracks(false): index i means the same lane in both, and firstTrack and lastTrack are
 * indices into them, -1 while there is no range.
 */
#include "timeline/ElementPlacement.h"

#include <algorithm>

#include "core/Actions.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "effects/ImgElement.h"
#include "timeline/ElementListUtils.h"

namespace gm {

namespace {
constexpr unsigned shiftBit = 8;
} // namespace

ElementPlacement::ElementPlacement(const std::shared_ptr<TrackList>& trackList) : EditingElementsManager(trackList) {
    // One lane filter for the manager's lifetime: while placing, the main element's lane is the
    // first target lane.
    std::weak_ptr<int> alive = filterToken;
    this->trackList->addSelectedTrackFilter([this, alive, held = laneFilterHeld](TrackRef lane) {
        (void)held;
        // The token is tested first: the list may hold this lambda longer than the manager lives,
        // and the other two tests read members through this. Once the manager is gone or idle, the
        // lane passes through unchanged.
        if (alive.expired() || !isActive() || targetTracks.empty()) return lane;
        return targetTracks.front();
    });
}

void ElementPlacement::addElement(AbstractElementRef element, std::vector<TrackRef> tracks, bool spread) {
    if (!element) return;
    spreadImages = spread;
    targetTracks = std::move(tracks);
    anchorTime = element->getStartTime();
    trackList->deselectAllElements();
    trackList->selectElement(element);
    createCopies(element);
    // Not active yet, so a button press or release that arrives before the first move is ignored
    // by finish and cannot drop the copies at once.
    pending = true;
}

void ElementPlacement::createCopies(const AbstractElementRef& element) {
    copies.clear();
    const size_t n = trackList->getTrackCount();
    copies.reserve(n);
    // Lanes outside the current range get a clone too, so the range can grow and shrink during the
    // move without cloning again.
    for (size_t i = 0; i < n; ++i) copies.push_back(element->clone());
    announceCopies();
}

void ElementPlacement::activate(unsigned modifiers) {
    // Key events are ignored while inactive, so a Shift pressed before the first move is known
    // only from the modifiers of the mouse event.
    setShiftDown((modifiers & shiftBit) != 0);
    setActive(true);
}

void ElementPlacement::mouseMove(MouseEvent& e) {
    if (pending) {
        activate(e.getModifiers());
        pending = false;
    }
    follow(e);
}

void ElementPlacement::mouseDrag(MouseEvent& e) {
    if (pending) activate(e.getModifiers());
    follow(e);
}

void ElementPlacement::follow(MouseEvent& e) {
    if (!isActive()) return;
    updateTrackRange(glm::vec2(e.getPos()));
    updateCopyTimes();
    e.setHandled();
}

// Spans the range from the lowest to the highest index among the target lanes and the lane under
// the pointer. With a target at index 2, a pointer over lane 5 gives 2 to 5, and over lane 0 it
// gives 0 to 2.
void ElementPlacement::updateTrackRange(const glm::vec2& pos) {
    const std::vector<TrackRef> lanes = trackList->getTracks(false);
    std::vector<int> indices;
    bool hit = false;
    for (size_t i = 0; i < lanes.size(); ++i) {
        if (lanes[i]->getRect().contains(pos)) {
            indices.push_back(int(i));
            hit = true;
        }
        for (const TrackRef& target : targetTracks)
            if (target == lanes[i]) indices.push_back(int(i));
    }
    // A pointer between lanes keeps the range it had. Only while there is no range yet do the
    // target lanes alone define one.
    if (indices.empty() || (!hit && firstTrack != -1)) return;
    firstTrack = *std::min_element(indices.begin(), indices.end());
    lastTrack = *std::max_element(indices.begin(), indices.end());
    applyImageLayout();
}

// The anchor stays put and the pointer may lie on either side of it: with anchor 1000, a pointer
// at 400 gives 400 to 1000 and one at 1500 gives 1000 to 1500.
void ElementPlacement::updateCopyTimes() {
    const int start = std::min(timeUnderMouse, anchorTime);
    const int end = std::max(anchorTime, timeUnderMouse);
    for (const AbstractElementRef& copy : copies) copy->setTimes(start, end);
    trackList->setChanged();
}

void ElementPlacement::setShiftDown(bool down) {
    if (down == shiftDown) return;
    shiftDown = down;
    applyImageLayout();
    trackList->setChanged();
}

// With Shift, one picture runs over the whole lane range, across group borders. Without it, a
// library drop is spread separately within the lanes of each group, and other elements are only
// announced.
void ElementPlacement::applyImageLayout() {
    if (shiftDown) {
        spreadImagesOverRange();
        return;
    }
    announceCopies();
    if (spreadImages) spreadImagesInGroups();
}

void ElementPlacement::announceCopies() {
    elementsPlacedAction(utils::makeElementDevicePairs(copies, trackList->getTracks(false)));
}

void ElementPlacement::spreadImagesOverRange() {
    const std::vector<TrackRef> lanes = trackList->getTracks(false);
    const int count = int(std::min(lanes.size(), copies.size()));
    if (firstTrack < 0 || firstTrack >= count || lastTrack < 0 || lastTrack >= count) return;
    const std::vector<TrackRef> range(lanes.begin() + firstTrack, lanes.begin() + lastTrack + 1);
    for (int i = firstTrack; i <= lastTrack; ++i)
        if (auto image = std::dynamic_pointer_cast<ImgElement>(copies[size_t(i)]))
            spreadImageOverTracks(*image, lanes[size_t(i)], range, true);
}

void ElementPlacement::spreadImagesInGroups() {
    const int count = int(std::min(trackList->getTrackCount(), copies.size()));
    if (firstTrack < 0 || firstTrack >= count || lastTrack < 0 || lastTrack >= count) return;
    // Counts lanes through all groups, so it serves as an index into copies. This needs the groups
    // to list their lanes in the same order as getTracks(false).
    int index = 0;
    for (const TrackGroupRef& group : trackList->getGroups(false)) {
        const std::vector<TrackRef>& lanes = group->getTracks();
        std::vector<TrackRef> collected;
        std::vector<int> collectedIndex;
        for (const TrackRef& lane : lanes) {
            if (index >= firstTrack && index <= lastTrack) {
                collected.push_back(lane);
                collectedIndex.push_back(index);
            }
            ++index;
        }
        // A group of one lane has nothing to spread over. The skip comes after the counting loop,
        // so index stays in step for the groups that follow.
        if (lanes.size() < 2) continue;
        for (size_t k = 0; k < collected.size(); ++k)
            if (auto image = std::dynamic_pointer_cast<ImgElement>(copies[size_t(collectedIndex[k])]))
                spreadImageOverTracks(*image, collected[k], collected, false);
    }
}

void ElementPlacement::spreadImageOverTracks(ImgElement& image, const TrackRef& lane, const std::vector<TrackRef>& lanes,
                                             bool lockSize) {
    // Physical length of a lane: its resolution divided by its LED density, so 60 at a density of
    // 30 gives 2. Lanes with different densities thus get their true share of the picture.
    auto length = [](const TrackRef& t) {
        const DeviceSegment& s = t->getDeviceSegment();
        return double(s.resolution) / double(s.hardware.ledDensity);
    };
    double above = 0.0, below = 0.0, own = 1.0;
    bool passed = false;
    for (const TrackRef& t : lanes) {
        if (t == lane) {
            own = length(t);
            passed = true;
        } else if (passed) {
            below += length(t);
        } else {
            above += length(t);
        }
    }
    const DeviceSegment& segment = lane->getDeviceSegment();
    image.setRepeatV(1.0);
    if (!image.isTemplate()) image.markDirty();
    // The offsets are measured in lengths of this lane, and negative values push the picture's
    // borders out beyond it. For lanes of length 1, 2 and 1, the middle one gets -0.5 at the top
    // and -0.5 at the bottom.
    image.setOffsetTop(segment, float(-above / own));
    image.setOffsetBottom(segment, float(-below / own));
    if (lockSize) {
        image.setRepeats(segment, 1.0);
        image.setLockSizing(true, segment);
    }
}

void ElementPlacement::placeCopies() {
    trackList->deselectAllGroups();
    const std::vector<TrackRef> lanes = trackList->getTracks(false);
    // Only the copies inside the range are inserted; without a range none are, and the rest are
    // dropped by reset.
    if (firstTrack >= 0)
        for (int i = firstTrack; i <= lastTrack && i < int(lanes.size()) && i < int(copies.size()); ++i)
            lanes[size_t(i)]->addElement(copies[size_t(i)], true);
    trackList->pickMainElement();
    if (!copies.empty()) showOptionsAction(copies.front()->getType());
    trackList->removeUnusedImages();
    snapGuidesAction(std::vector<int>{});
    eventQueue.postEvent(EventCode::previewSelection);
}

// Must follow placeCopies, which still needs the copies and the range. targetTracks keeps its old
// lanes, which the lane filter ignores while the manager is inactive.
void ElementPlacement::reset() {
    shiftDown = false;
    pending = false;
    copies.clear();
    firstTrack = lastTrack = -1;
    setActive(false);
}

void ElementPlacement::finish(MouseEvent& e) {
    if (!isActive()) return;
    placeCopies();
    reset();
    e.setHandled();
}

// Press and release share finish, and whichever comes first places the copies. The other then
// finds the manager inactive and is left unhandled.
void ElementPlacement::mouseDown(MouseEvent& e) { finish(e); }

void ElementPlacement::mouseUp(MouseEvent& e) { finish(e); }

void ElementPlacement::keyDown(KeyEvent& e) {
    TrackEventManager::keyDown(e);
    if (e.isHandled() || !isActive()) return;
    // Applied on the key event itself, so the picture layout changes without waiting for a mouse
    // move.
    setShiftDown((e.getModifiers() & shiftBit) != 0);
    e.setHandled();
}

void ElementPlacement::keyUp(KeyEvent& e) {
    if (e.isHandled() || !isActive()) return;
    setShiftDown((e.getModifiers() & shiftBit) != 0);
    e.setHandled();
}

bool ElementPlacement::cancel() {
    if (isActive()) {
        reset();
        trackList->setChanged();
    }
    return false;
}

void ElementPlacement::drawEdited() {
    if (!isActive() || firstTrack < 0) return;
    const std::vector<TrackRef> lanes = trackList->getTracks(false);
    // Has the same bounds as the loop in placeCopies, so the lanes that show a copy are the ones
    // that will receive it.
    for (int i = firstTrack; i <= lastTrack && i < int(lanes.size()) && i < int(copies.size()); ++i) {
        const TrackRef& lane = lanes[size_t(i)];
        copies[size_t(i)]->draw(lane->getDeviceSegment(), lane->getRect(), lane->getLeft(), 0.8f);
    }
}

std::vector<AbstractElementRef> ElementPlacement::editedElements() { return copies; }

} // namespace gm
