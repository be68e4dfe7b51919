/*
 * Turns a pressed library thumbnail into a new element on the lanes under the pointer. The grab
 * callback stores the tile and activates the manager; a drag then refreshes the target lanes and
 * the drop time, which draw() and the track list filters read. The release runs drop(), which
 * needs both the tile and the lanes, and deactivates the manager afterwards. The destructor
 * unregisters nothing, so the lambdas made in the constructor test a weak token before they touch
 * a member.
 */
#include "timeline/ElementFromLib.h"

#include "core/Actions.h"
#include "core/Draw.h"
#include "core/GeometryUtils.h"
#include "core/Globals.h"
#include "effects/Thumbnail.h"
#include "timeline/ElementPlacement.h"

namespace gm {

namespace {
// A drop this close to a group's top or bottom edge hits no lane of the group; this close to
// the border between two lanes it hits both.
constexpr float edgeMargin = 3.0f;
const ColorA outlineColor(1.0f, 1.0f, 1.0f, 0.3f);
} // namespace

ElementFromLib::ElementFromLib(const std::shared_ptr<TrackList>& trackList,
                               const std::shared_ptr<ElementPlacement>& placement)
    : TrackEventManager(trackList), placement(placement) {
    // Captured as a weak pointer: a shared copy inside the lambdas would keep the token alive, and
    // expired() would never turn true.
    std::weak_ptr<int> alive = aliveToken;
    libraryTileGrabbedAction.registerCallback([this, alive](std::shared_ptr<Thumbnail> pressed) {
        if (alive.expired()) return;
        tile = std::move(pressed);
        setActive(true);
    });
    // While a tile is carried the option panels read the prospective drop: its time, no length.
    this->trackList->addDurationFilter([this, alive](int duration) {
        if (alive.expired() || !isActive()) return duration;
        return 0;
    });
    this->trackList->addStartTimeFilter([this, alive](int start) {
        if (alive.expired() || !isActive()) return start;
        // dropTime is -1 before the first drag, which reads as time 0 here.
        return dropTime > 0 ? dropTime : 0;
    });
}

ElementFromLib::~ElementFromLib() = default;

void ElementFromLib::findTargetTracks(const glm::vec2& pos) {
    targetTracks.clear();
    const Rectf* view = trackList->getTimelineView();
    // Outside the view the list stays empty, so no outline is drawn and a release there creates
    // nothing.
    if (!view || !view->contains(pos)) return;
    for (const TrackGroupRef& group : trackList->getGroups(false)) {
        Rectf bounds = group->getBounds();
        bounds.y1 += edgeMargin;
        bounds.y2 -= edgeMargin;
        if (!bounds.contains(pos)) continue;
        for (const TrackRef& lane : group->getTracks()) {
            Rectf r = lane->getRect();
            // Two lanes meeting at y = 130 reach to 133 and from 127 here, so a pointer at 131
            // picks both.
            r.y1 -= edgeMargin;
            r.y2 += edgeMargin;
            if (r.contains(pos)) targetTracks.push_back(lane);
        }
    }
}

void ElementFromLib::mouseDrag(MouseEvent& e) {
    if (e.isHandled() || !isActive()) return;
    findTargetTracks(glm::vec2(e.getPos()));
    dropTime = timeUnderMouse;
    e.setHandled();
}

void ElementFromLib::drop() {
    if (!targetTracks.empty() && tile) {
        element = tile->createElement(trackList->getImages());
        if (element) {
            element->setTimes(timeUnderMouse, timeUnderMouse);
            dropTime = timeUnderMouse;
            placement->addElement(element, targetTracks, true);
        }
    }
    // Cleared even when no element was made, so that the next carry does not start with the lanes
    // or the tile of this one.
    targetTracks.clear();
    tile.reset();
}

void ElementFromLib::mouseUp(MouseEvent& e) {
    if (!isActive()) return;
    drop();
    setActive(false);
    e.setHandled();
}

void ElementFromLib::draw() {
    if (!isActive() || targetTracks.empty()) return;
    const Rectf* view = trackList->getTimelineView();
    Rectf outline;
    bool first = true;
    for (const TrackRef& lane : targetTracks) {
        const Rectf r = view ? utils::intersectRect(lane->getRect(), *view) : lane->getRect();
        // The first lane replaces the default rectangle instead of being united with it, so the
        // outline covers lanes alone.
        outline = first ? r : utils::unionRect(outline, r);
        first = false;
    }
    Draw::strokedRect(outline, outlineColor, 1.0f);
}

} // namespace gm
