/*
 * Wires the interaction managers to one track list and passes events through them in slot order.
 * Moves and drags first refresh the shared time under the mouse, so the managers work with the
 * time of the current event. update lets the track list and the managers act, then compares the
 * area rectangle and the marks with their last seen values to decide on a new layout or a redraw.
 * newRender finally reports whether the whole area or only some lanes need drawing.
 */
#include "timeline/Composition.h"

#include <algorithm>
#include <utility>

#include "core/ChangeCheck.h"
#include "core/Globals.h"
#include "core/TimeUtils.h"
#include "timeline/ElementAreaSelection.h"
#include "timeline/ElementDragCrossfade.h"
#include "timeline/ElementFromLib.h"
#include "timeline/ElementKeyMoving.h"
#include "timeline/ElementModifCorners.h"
#include "timeline/ElementMouseMoving.h"
#include "timeline/ElementMultiselect.h"
#include "timeline/ElementPlacement.h"
#include "timeline/ElementResizing.h"
#include "timeline/ElementVerticalResizing.h"
#include "timeline/SnappingManager.h"
#include "timeline/TimeRuler.h"
#include "timeline/TimelineState.h"
#include "timeline/TrackHandleEditing.h"
#include "timeline/TrackHandleMoving.h"
#include "timeline/TrackHandleSelection.h"
#include "timeline/TrackHeaderEditor.h"
#include "timeline/TrackRightClicking.h"
#include "widgets/SimpleText.h"

namespace gm {

Composition::Composition(Rectf& rect, Rectf& viewRect, std::shared_ptr<TrackList> trackList,
                         std::shared_ptr<TimeRuler> timeRuler)
    : Content(rect, viewRect), trackList(std::move(trackList)), timeRuler(std::move(timeRuler)) {
    redraw = true;
    *layoutRect = Rectf(0.0f, 0.0f, utils::msToPixels(60000) + 400.0f, 240.0f);
    lastRect = *layoutRect;
    lastEndMark = endMark;
    const SimpleText::Format format(ColorA(0.2421f, 0.2421f, 0.2578f, 1.0f), 2, 2, 0, -1, false, false, 13.0f);
    emptyText = std::make_shared<SimpleText>(viewRect, viewRect, glm::vec2(0.0f, 0.0f),
                                             std::string("Click \"New track\" to add track(s)."), format);
    setup();
}

Composition::~Composition() {
    // Each manager is held both by the dispatch list and by its slot, so both are emptied, ahead
    // of the track list and the ruler that managers were given.
    managers.clear();
    for (TrackEventManagerRef& slot : slots) slot.reset();
    selectionOrigin.reset();
    emptyText.reset();
    timeRuler.reset();
    trackList.reset();
}

void Composition::setup() {
    // Created first because the multiselect and key moving managers share this one object.
    selectionOrigin = std::make_shared<SelectionOrigin>(trackList);
    installTrackHeaderEditor();
    setManager(ManagerSlot::trackRightClicking, std::make_shared<TrackRightClicking>(trackList));
    // The order of creation follows what the constructors need, not the dispatch order: handle
    // selection takes the moving manager, and three element managers take the placement.
    // setManager sorts them by slot.
    auto handleMoving = std::make_shared<TrackHandleMoving>(trackList);
    setManager(ManagerSlot::trackHandleEditing, std::make_shared<TrackHandleEditing>(trackList));
    setManager(ManagerSlot::trackHandleMoving, handleMoving);
    setManager(ManagerSlot::trackHandleSelection, std::make_shared<TrackHandleSelection>(trackList, handleMoving));
    auto placement = std::make_shared<ElementPlacement>(trackList);
    setManager(ManagerSlot::elementPlacement, placement);
    setManager(ManagerSlot::elementFromLib, std::make_shared<ElementFromLib>(trackList, placement));
    setManager(ManagerSlot::elementModifCorners, std::make_shared<ElementModifCorners>(trackList, placement));
    setManager(ManagerSlot::elementDragCrossfade, std::make_shared<ElementDragCrossfade>(trackList, placement));
    setManager(ManagerSlot::elementResizing, std::make_shared<ElementResizing>(trackList));
    auto verticalResizing = std::make_shared<ElementVerticalResizing>(trackList);
    setManager(ManagerSlot::elementVerticalResizing, verticalResizing);
    setManager(ManagerSlot::elementAreaSelection, std::make_shared<ElementAreaSelection>(trackList));
    auto mouseMoving = std::make_shared<ElementMouseMoving>(trackList);
    setManager(ManagerSlot::elementMouseMoving, mouseMoving);
    setManager(ManagerSlot::elementMultiselect, std::make_shared<ElementMultiselect>(trackList, selectionOrigin));
    setManager(ManagerSlot::elementKeyMoving, std::make_shared<ElementKeyMoving>(trackList, selectionOrigin));
    // Last: it snaps the gestures of the managers made before it.
    auto snapping = std::make_shared<SnappingManager>(trackList, mouseMoving, verticalResizing,
                                                      getManager(ManagerSlot::elementFromLib), placement,
                                                      getManager(ManagerSlot::elementResizing), timeRuler);
    // The snapping manager holds the vertical resizing manager, so the pointer stays valid.
    ElementVerticalResizing* vertical = verticalResizing.get();
    snapping->setVerticalEdge([vertical] { return vertical->getEdgeTime(); },
                              [vertical](bool snapped) { vertical->setSnapped(snapped); });
    setManager(ManagerSlot::snapping, snapping);
}

void Composition::setManager(ManagerSlot slot, TrackEventManagerRef manager) {
    slots[size_t(slot)] = std::move(manager);
    // The list is rebuilt in slot order, so elementFromLib runs after elementModifCorners although
    // setup fills it earlier. The dispatch loops iterate over this vector, so a manager must not
    // cause a call to setManager from within its handlers.
    managers.clear();
    for (const TrackEventManagerRef& m : slots)
        if (m) managers.push_back(m);
}

const TrackEventManagerRef& Composition::getManager(ManagerSlot slot) const { return slots[size_t(slot)]; }

bool Composition::slotActive(ManagerSlot slot) const {
    // An empty slot counts as inactive.
    const TrackEventManagerRef& m = slots[size_t(slot)];
    return m && m->isActive();
}

// Dragging in the time ruler counts here too, though the ruler is not one of the managers.
bool Composition::isEditingInTime() const {
    return slotActive(ManagerSlot::elementResizing) || slotActive(ManagerSlot::elementMouseMoving) ||
           slotActive(ManagerSlot::elementVerticalResizing) || slotActive(ManagerSlot::elementAreaSelection) ||
           slotActive(ManagerSlot::elementPlacement) || (timeRuler && timeRuler->isDragging());
}

// Moving a track handle appears only here, and plain resizing and the ruler only in
// isEditingInTime; the four other gestures work in both directions and are in both lists.
bool Composition::isEditingAcrossTracks() const {
    return slotActive(ManagerSlot::trackHandleMoving) || slotActive(ManagerSlot::elementMouseMoving) ||
           slotActive(ManagerSlot::elementVerticalResizing) || slotActive(ManagerSlot::elementAreaSelection) ||
           slotActive(ManagerSlot::elementPlacement);
}

bool Composition::isEditing() const { return isEditingInTime() || isEditingAcrossTracks(); }

float Composition::getMinZoom() const {
    const float viewWidth = parentRect->getWidth();
    // The smaller zoom wins, so that both lengths fit. With a view of 1600 px, music of 180000 ms
    // and an end mark of 239999, the candidates are 1600 / 300000 = 0.0053 and 1200 / 240000 =
    // 0.005, so 0.005 is returned. The 400 px match the margin in updateWidth, and the + 1 avoids
    // a division by zero.
    return std::min(viewWidth / float(musicLength + 120000), (viewWidth - 400.0f) / float(endMark + 1));
}

void Composition::updateHeight() {
    Rectf& r = *layoutRect;
    const Rectf& v = *parentRect;
    const float h = trackList->getHeight();
    // Tracks lower than the view stretch the area to fill it. Otherwise the top edge, which
    // carries the scroll position, stays and only the bottom moves.
    if (v.getHeight() > h) {
        r.y1 = v.y1;
        r.y2 = v.y2;
    } else {
        r.y2 = r.y1 + h;
    }
}

void Composition::updateWidth() {
    Rectf& r = *layoutRect;
    const Rectf& v = *parentRect;
    // The larger of the two end marks keeps the area from shrinking while lastEndMark lags behind
    // during a drag to the left.
    const float w = std::max(utils::msToPixels(std::max(endMark, lastEndMark)) + 400.0f,
                             utils::msToPixels(musicLength + 120000));
    if (v.getWidth() > w) {
        r.x1 = v.x1;
        r.x2 = v.x2;
    } else {
        // The left edge may lie left of the view when scrolled, but never to the right of it,
        // which would leave a gap. With the view at 0 and a width of 1500, an edge at 50 becomes 0
        // and the right edge 1500.
        r.x1 = std::min(r.x1, v.x1);
        r.x2 = r.x1 + w;
    }
}

void Composition::updateSize() {
    updateHeight();
    updateWidth();
    trackList->layout();
    emptyText->resize();
    redraw = true;
}

// From the last pointer position of a move or a drag: the last drag alone would leave a pointer
// that only moved (a wheel zoom) with a stale time.
void Composition::updateMouseTime() { timeUnderMouse = utils::pixelsToMs(lastPointerPos.x - layoutRect->x1); }

void Composition::updateSizeAndMouseTime() {
    updateSize();
    updateMouseTime();
}

void Composition::update() {
    if (!visible) return;
    trackList->update();
    for (const TrackEventManagerRef& m : managers) m->update();
    // Checked after the managers have run, so a scroll or zoom made by one of them is laid out in
    // the same frame.
    if (*layoutRect != lastRect) resize();
    if (endMark != lastEndMark) {
        // While the end mark is dragged to the left the area keeps its width until the drop.
        if (!endMarkDragging || endMark > lastEndMark) {
            // Set before updateSize, because updateWidth takes the larger of both marks: going
            // from 90000 to 60000, the area could not shrink otherwise.
            lastEndMark = endMark;
            updateSize();
        }
        redraw = true;
    }
    // The start mark does not affect the size, so a redraw is enough.
    if (utils::updateIfChanged(lastStartMark, startMark)) redraw = true;
}

void Composition::resize() {
    if (!visible) return;
    updateSize();
    // updateSize may move the edges itself, so the rectangle is recorded afterwards; recorded
    // earlier, it would trigger another resize in the next update.
    lastRect = *layoutRect;
}

void Composition::setMouseTime(const MouseEvent& e) {
    // The time is counted from the area's left edge: with x1 scrolled to -200, a pointer at 300
    // lies 500 px into the timeline.
    timeUnderMouse = utils::pixelsToMs(float(e.getX()) - layoutRect->x1);
    timelineOffsetX = layoutRect->x1;
}

void Composition::mouseMove(MouseEvent& e) {
    setMouseTime(e);
    for (const TrackEventManagerRef& m : managers) m->mouseMove(e);
    // Stored after the dispatch and used by updateMouseTime, which has no event to read the
    // position from.
    lastPointerPos = glm::vec2(e.getPos());
}

void Composition::mouseDrag(MouseEvent& e) {
    setMouseTime(e);
    for (const TrackEventManagerRef& m : managers) m->mouseDrag(e);
    lastDragPos = glm::vec2(e.getPos());
    lastPointerPos = lastDragPos;
}

void Composition::mouseDown(MouseEvent& e) {
    // The loop does not stop at a handled event, so the later managers receive it as well. Unlike
    // a move or a drag, a press does not recompute the time under the mouse.
    for (const TrackEventManagerRef& m : managers) m->mouseDown(e);
}

void Composition::mouseUp(MouseEvent& e) {
    for (const TrackEventManagerRef& m : managers) m->mouseUp(e);
}

void Composition::mouseWheel(MouseEvent& e) {
    for (const TrackEventManagerRef& m : managers) m->mouseWheel(e);
}

void Composition::mouseDoubleClick(MouseEvent& e) {
    for (const TrackEventManagerRef& m : managers) m->mouseDoubleClick(e);
}

void Composition::keyDown(KeyEvent& e) {
    for (const TrackEventManagerRef& m : managers) m->keyDown(e);
}

void Composition::keyUp(KeyEvent& e) {
    for (const TrackEventManagerRef& m : managers) m->keyUp(e);
}

void Composition::show() {
    visible = true;
    redraw = true;
    // update and resize do nothing while hidden, so the layout is brought up to date here.
    updateSize();
    lastRect = *layoutRect;
    lastEndMark = endMark;
}

void Composition::draw() {
    if (!visible) return;
    trackList->draw();
    if (trackList->getGroupsSize(false) == 0) emptyText->draw();
}

void Composition::drawOverlay() {
    if (!visible) return;
    for (const TrackEventManagerRef& m : managers) m->draw();
}

bool Composition::newRender() {
    bool lanesOnly = false;
    // Asked on every call, even when redraw is already set, so that the list's pending change is
    // taken along with the full redraw.
    const bool listChanged = trackList->consumeChanged(renderLanes, lanesOnly);
    // Must be worked out before redraw is cleared below: a pending full redraw rules out drawing
    // the lanes alone.
    lanesRender = !redraw && lanesOnly;
    if (redraw || listChanged) {
        redraw = false;
        return true;
    }
    return false;
}

} // namespace gm
