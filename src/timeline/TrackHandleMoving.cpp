/*
 * Turns a press on a track header into a reorder or a duplication of the selected groups. The
 * gesture runs from arm through mouseDrag, which decides when dragging starts and keeps dropIndex
 * current, to mouseUp, which commits through dropTracks. dropIndex counts gaps between groups: 0
 * is above the first, the group count is below the last, and -1 means no drop position. Drawing
 * and dropping both read it, so the line shows where the groups will land.
 */
#include "timeline/TrackHandleMoving.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/ExtendedMouseEvent.h"
#include "platform/App.h"

namespace gm {

TrackHandleMoving::TrackHandleMoving(std::shared_ptr<TrackList> trackList)
    : TrackEventManager(std::move(trackList)), clock(&platform::App::getElapsedSeconds) {}

void TrackHandleMoving::setClock(std::function<double()> c) {
    // An empty function restores the application clock, so clock can be called without a test.
    clock = c ? std::move(c) : std::function<double()>(&platform::App::getElapsedSeconds);
}

void TrackHandleMoving::arm(const glm::vec2& pos, float distance) {
    active = true;
    pressPos = pos;
    pressTime = clock();
    threshold = distance;
    dragging = false;
}

void TrackHandleMoving::followCmd(bool cmd) {
    if (cmd == copyMode) return;
    copyMode = cmd;
    // While armed but not yet dragging the system cursor stays, since the press may still turn out
    // to be a click.
    Cursor::setKind(dragging ? (copyMode ? cursorDragTrackCopy : cursorDragTrack) : cursorSystem);
}

void TrackHandleMoving::mouseDrag(MouseEvent& e) {
    if (e.isHandled() || !active) return;
    // The window's own events while it scrolls by itself carry no modifiers of the user.
    if (utils::isPlainMouseEvent(e)) followCmd(e.isCmdDown());
    if (!dragging) {
        const glm::vec2 d = glm::vec2(e.getPos()) - pressPos;
        // Squared lengths avoid a square root. With a threshold of 10, a move by (6, 8) gives 100,
        // which is not greater than 100, so the drag does not start yet. The hold time is tested
        // only when a drag event arrives.
        dragging = clock() - pressTime > holdSeconds || d.x * d.x + d.y * d.y > threshold * threshold;
    }
    if (dragging) {
        updateDropIndex(e);
        Cursor::setKind(copyMode ? cursorDragTrackCopy : cursorDragTrack);
    }
    // Taken even below the threshold, so an armed press does not also start another manager's
    // drag.
    e.setHandled();
}

void TrackHandleMoving::updateDropIndex(MouseEvent& e) {
    const Rectf* view = trackList->getTimelineView();
    const float x = float(e.getX()), y = float(e.getY());
    if (!view || x < view->x1 || x > view->x2 || y < view->y1 || y > view->y2) return;
    dropIndex = -1;
    const std::vector<TrackGroupRef>& groups = trackList->getGroups(false);
    // Top edges are tried first and the first hit wins. With tops at 100 and 200 and a last bottom
    // at 300, y = 210 gives 1, y = 290 gives 2 and y = 250 leaves -1.
    for (size_t i = 0; i < groups.size(); ++i) {
        if (std::abs(y - groups[i]->getBounds().y1) < dropDistance) {
            dropIndex = int(i);
            return;
        }
    }
    if (!groups.empty() && std::abs(y - groups.back()->getBounds().y2) < dropDistance) dropIndex = int(groups.size());
}

void TrackHandleMoving::draw() {
    if (dragging && dropIndex >= 0) drawDropLine();
}

void TrackHandleMoving::drawDropLine() {
    const Rectf* view = trackList->getTimelineView();
    const std::vector<TrackGroupRef>& groups = trackList->getGroups(false);
    if (!view || groups.empty() || dropIndex < 0) return;
    const float y = size_t(dropIndex) < groups.size() ? groups[size_t(dropIndex)]->getBounds().y1
                                                      : groups.back()->getBounds().y2;
    if (y < view->y1 || y > view->y2) return;
    Draw::line({view->x1, y}, {view->x2, y}, ColorA(1.0f, 1.0f, 1.0f, 0.8f), 3.0f);
}

void TrackHandleMoving::mouseUp(MouseEvent& e) {
    if (!active) return;
    active = false;
    // Without a drag the release is a click for the selection manager.
    if (!dragging) return;
    // An index equal to the group count is valid and appends after the last group.
    if (dropIndex >= 0 && uint32_t(dropIndex) <= trackList->getGroupCount()) dropTracks(e);
    dropIndex = -1;
    dragging = false;
    Cursor::setKind(cursorSystem);
    e.setHandled();
}

std::vector<TrackGroupRef> TrackHandleMoving::takeSelectedGroups(std::vector<TrackGroupRef>& groups, int& index) {
    std::vector<TrackGroupRef> taken, kept;
    const int before = index;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i]->isSelected()) {
            taken.push_back(groups[i]);
            // Compares with the index as it was on entry, because index itself shrinks. For A, B,
            // C, D with A and C selected and index 3, both lie before the gap, so index becomes 1
            // in the remaining B, D and the result is B, A, C, D.
            if (int(i) < before) --index;
        } else {
            kept.push_back(groups[i]);
        }
    }
    groups = std::move(kept);
    return taken;
}

std::vector<TrackGroupRef> TrackHandleMoving::cloneSelectedGroups(const std::vector<TrackGroupRef>& groups) {
    std::vector<TrackGroupRef> clones;
    for (const TrackGroupRef& group : groups) {
        if (!group->isSelected()) continue;
        TrackGroupRef copy = group->clone();
        // A clone is made inactive; the duplicate takes the active group's place.
        if (group->isActive()) copy->activate();
        clones.push_back(copy);
    }
    // Must follow the cloning, since the loop picks its sources by their selected flag.
    trackList->deselectAllGroups();
    return clones;
}

void TrackHandleMoving::dropTracks(MouseEvent&) {
    // A drop of nothing is no edit: the group list is not touched, so no undo step is taken.
    if (!trackList->hasSelectedGroup()) return;
    trackList->modifyGroups([this](std::vector<TrackGroupRef>& groups) {
        int index = dropIndex;
        // Copying leaves index alone because the sources stay in place; taking lowers it for each
        // group removed before the gap.
        const std::vector<TrackGroupRef> dropped =
            copyMode ? cloneSelectedGroups(groups) : takeSelectedGroups(groups, index);
        if (dropped.empty()) return;
        index = std::max(0, std::min(index, int(groups.size())));
        groups.insert(groups.begin() + index, dropped.begin(), dropped.end());
        trackList->setEdited(true);
    });
}

void TrackHandleMoving::keyDown(KeyEvent& e) {
    // An Escape that cancels the drag leaves the event handled and the manager inactive, so the
    // test below skips it.
    TrackEventManager::keyDown(e);
    if (!e.isHandled() && active) followCmd(e.isCmdDown());
}

void TrackHandleMoving::keyUp(KeyEvent& e) {
    if (!e.isHandled() && active) followCmd(e.isCmdDown());
}

bool TrackHandleMoving::cancel() {
    if (!active) return false;
    active = false;
    dragging = false;
    return true;
}

} // namespace gm
