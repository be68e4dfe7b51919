/*
 * Paints the time scale with its marks, markers and play cursor, and edits them from mouse and
 * keys. Time 0 lies at the left edge of viewRect, and msToPixels gives the distance from there.
 * mouseDown chooses a gesture by setting its flag, mouseDrag applies timeUnderMouse to it, and
 * mouseUp clears the flags and switches snapping back on. Marks, markers and cursor are shared
 * state that SnappingManager reads too; its line colour and guides come back through two actions.
 */
#include "timeline/TimeRuler.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Actions.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "core/Palette.h"
#include "core/TimeUtils.h"
#include "timeline/TimelineState.h"
#include "ui/PictureCache.h"

namespace gm {

namespace {

// Must stay in ascending order, because majorTickInterval takes the first one that is wide enough.
const std::vector<int> majorIntervals{10,    20,    50,    100,    200,    500,    1000,    2000,    5000,
                                      10000, 20000, 30000, 60000, 120000, 300000, 600000, 1200000, 2400000};
// Parallel to majorIntervals: the entry at an index is the minor step for the interval at that
// index. Each step divides its interval evenly, so the minor ticks meet the next major one.
const std::vector<int> minorSteps{1,    1,    10,   10,   10,    100,   100,   100,   1000,
                                  1000, 1000, 1000, 10000, 10000, 60000, 60000, 60000, 60000};

const Color hoverBlue{0.0784f, 0.5882f, 0.8745f};
const ColorA magenta{1.0f, 0.0f, 0.8f, 1.0f};

bool contains(const Rectf& r, const glm::vec2& p) { return r.contains(p); }

} // namespace

TimeRuler::TimeRuler(Rectf& viewRect, Rectf& windowRect, std::shared_ptr<TrackList> trackList)
    : Content(viewRect, windowRect), viewRect(&viewRect), windowRect(&windowRect), tickIntervals(majorIntervals),
      tickSteps(minorSteps), cursorHeadColor(colBlue), trackList(std::move(trackList)) {
    startHandleTexture = PictureCache::get("tri02.png");
    endHandleTexture = PictureCache::get("tri01.png");
    lastStartMark = startMark;
    lastEndMark = endMark;
    lastZoom = timelineZoom;
    // Laid out here as well as on show, so that a ruler not yet shown answers hit tests.
    const bool wasVisible = visible;
    // resize does nothing while visible is false, so the flag is raised for this one call and then
    // put back.
    visible = true;
    TimeRuler::resize();
    visible = wasVisible;
    redraw = true;

    // The actions keep these callbacks, which hold a plain this. The token expires with the ruler
    // and turns a later call into a no-op.
    std::weak_ptr<int> alive = aliveToken;
    snapGuideColorAction.registerCallback([this, alive](ColorA colour) {
        // Sets the target only; update moves the drawn colour towards it.
        if (!alive.expired()) mouseLineTarget = colour;
    });
    snapGuidesAction.registerCallback([this, alive](std::vector<int> guides) {
        if (!alive.expired()) snapGuides = std::move(guides);
    });
}

TimeRuler::~TimeRuler() = default;

// Picks the shortest interval whose labels stand at least 120 pixels apart. At 0.1 pixel per
// millisecond 1000 gives 100 pixels and is too narrow, so 2000 with its 200 pixels is taken. When
// zoomed out beyond the list the longest interval is used.
int TimeRuler::majorTickInterval(float zoom) {
    for (int interval : majorIntervals)
        if (utils::msToPixels(interval, zoom) >= 120.0f) return interval;
    return majorIntervals.back();
}

int TimeRuler::minorTickStep(int interval) {
    for (size_t i = 0; i < majorIntervals.size(); ++i)
        if (majorIntervals[i] == interval) return minorSteps[i];
    return minorSteps.back();
}

void TimeRuler::resize() {
    if (!visible) return;
    const Rectf& w = *windowRect;
    rulerRect = Rectf(w.x1, w.y1, w.x2, w.y1 + height);
    // The mark band begins where the marker band ends, at 25, so a press between 16 and 35 belongs
    // to one kind of handle or the other.
    markBand = Rectf(w.x1, w.y1 + 25.0f, w.x2, w.y1 + 35.0f);
    markerBand = Rectf(w.x1, w.y1 + 16.0f, w.x2, w.y1 + 25.0f);
    redraw = true;
    lastViewRect = *viewRect;
}

void TimeRuler::show() {
    // Has to be set before resize, which returns at once for a hidden ruler.
    visible = true;
    redraw = true;
    resize();
}

void TimeRuler::update() {
    if (!visible) return;
    if (*viewRect != lastViewRect) resize();
    const Rectf& w = *windowRect;
    const Rectf& v = *viewRect;
    // The visible range ends 16 pixels before the window's right edge. The overlay and cursorBox
    // test against these two times, so they are refreshed on every update of a visible ruler.
    visibleEndTime = utils::pixelsToMs(w.x2 - v.x1 - 16.0f);
    visibleStartTime = utils::pixelsToMs(w.x1 - v.x1);

    if (consumeEvent(EventCode::addMarker)) addMarker(timeCursor);
    if (consumeEvent(EventCode::deleteMarkers)) {
        deleteSelectedMarkers();
        redraw = true;
    }
    if (consumeEvent(EventCode::toggleMarkers)) {
        markersVisible = !markersVisible;
        redraw = true;
    }

    ColorA& c = mouseLineColor;
    const ColorA& t = mouseLineTarget;
    if (c.r != t.r || c.g != t.g || c.b != t.b || c.a != t.a) {
        // Covers 30 percent of the remaining way per update: from 0 to 1 it passes 0.3, 0.51 and
        // 0.657. Below a distance of 0.01 it takes the target exactly, so the comparison above
        // becomes equal and the easing ends.
        auto ease = [](float& value, float target) {
            value += 0.3f * (target - value);
            if (std::fabs(target - value) < 0.01f) value = target;
        };
        ease(c.r, t.r);
        ease(c.g, t.g);
        ease(c.b, t.b);
        ease(c.a, t.a);
    }
}

// Asking also resets: the flag is cleared and the current values are remembered, so a second call
// without a change in between returns false.
bool TimeRuler::newRender() {
    bool changed = redraw;
    if (startMark != lastStartMark || endMark != lastEndMark || timelineZoom != lastZoom) changed = true;
    lastStartMark = startMark;
    lastEndMark = endMark;
    lastZoom = timelineZoom;
    redraw = false;
    return changed;
}

bool TimeRuler::isDragging() const {
    // A pressed marker counts only once it has moved. SnappingManager uses this answer to decide
    // whether the mouse time should snap to all its targets.
    return startMarkDragging || endMarkDraggingLocal || markersMoved || cursorDragging;
}

bool TimeRuler::inside(const Rectf& r) const { return contains(r, lastMousePos); }

glm::vec2 TimeRuler::markerPoint(int time) const {
    // The same height at which drawMarkers centres the diamonds, so hit tests match the picture.
    return {viewRect->x1 + utils::msToPixels(time), windowRect->y1 + 20.0f};
}

// ---- drawing ----

void TimeRuler::draw() {
    if (!visible) return;
    const Rectf& w = *windowRect;
    const Rectf& v = *viewRect;
    Draw::rect(rulerRect, ColorA(0.0f, 0.0f, 0.0f, 1.0f));
    Draw::rect(markBand, ColorA(colBlue, 1.0f));
    const float xs = v.x1 + utils::msToPixels(startMark);
    const float xe = v.x1 + utils::msToPixels(endMark);
    Draw::rect(Rectf(xs, w.y1 + 32.0f, xe, w.y1 + 35.0f), magenta);
    const float hw = handleRect.getWidth(), hh = handleRect.getHeight();
    // The start handle extends to the right of its time and the end handle to the left, so both
    // point into the marked range.
    Draw::texture(startHandleTexture, Rectf(xs, w.y1 + 25.0f, xs + hw, w.y1 + 25.0f + hh));
    Draw::texture(endHandleTexture, Rectf(xe - hw, w.y1 + 25.0f, xe, w.y1 + 25.0f + hh));
    drawTicks();
}

void TimeRuler::drawTicks() {
    const Rectf& w = *windowRect;
    const Rectf& v = *viewRect;
    lastTicks.clear();
    lastMinorTicks.clear();
    const int left = utils::pixelsToMs(w.x1 - v.x1);
    const int span = utils::pixelsToMs(w.getWidth());
    // Added in 64 bits, as is the loop variable, so that far times cannot overflow an int before
    // the loop ends.
    const long long last = static_cast<long long>(left) + span;
    const int interval = majorTickInterval(timelineZoom);
    const int step = minorTickStep(interval);
    const bool withMillis = interval < 1000;
    // Rounds down to a whole interval: 3450 with an interval of 2000 starts at 2000, left of the
    // window, so the minor ticks that follow it are still drawn. A negative time rounds towards
    // zero, so -300 starts at 0.
    long long t = left - left % interval;
    const ColorA white(1.0f, 1.0f, 1.0f, 1.0f);
    size_t label = 0;
    for (; t <= last; t += interval) {
        const int time = int(t);
        const float x = v.x1 + utils::msToPixels(time);
        Draw::line({x, w.y1 + 24.0f}, {x, w.y1 + 35.0f}, white, 1.0f);
        // Starts one step in and stops before the next major tick, so neither major tick is drawn
        // over.
        for (long long m = t + step; m < t + interval; m += step) {
            const float mx = v.x1 + utils::msToPixels(int(m));
            Draw::line({mx, w.y1 + 30.0f}, {mx, w.y1 + 35.0f}, white, 1.0f);
            lastMinorTicks.push_back(mx);
        }
        // The labels keep their glyph layouts from frame to frame while their texts stay.
        if (label == labelCache.size()) labelCache.emplace_back(std::string(), 10.0f);
        TextLine& line = labelCache[label++];
        const std::string text = utils::formatTime(time, withMillis);
        if (line.getText() != text) line.setText(text);
        line.setPosition({x, w.y1 + 20.0f}, 1);
        Draw::textLine(line, {0.0f, 0.0f});
        lastTicks.push_back({time, x, text});
    }
}

void TimeRuler::drawOverlay() {
    if (!visible) return;
    const Rectf& w = *windowRect;
    const Rectf& v = *viewRect;
    if (w.getHeight() <= 16.0f) return;
    if (visibleStartTime <= timeUnderMouse && timeUnderMouse <= visibleEndTime && contains(w, lastMousePos)) {
        const float x = v.x1 + utils::msToPixels(timeUnderMouse);
        Draw::line({x, w.y1 + 3.0f}, {x, w.y2}, mouseLineColor, 1.0f);
    }
    if (markersVisible) drawMarkers();
    if (visibleStartTime <= timeCursor && timeCursor <= visibleEndTime) {
        const float x = v.x1 + utils::msToPixels(timeCursor);
        Draw::line({x, w.y1 + 3.0f}, {x, w.y2 - 16.0f}, ColorA(1.0f, 1.0f, 1.0f, 0.5f), 1.0f);
        Draw::diamond({x, w.y1 + 6.0f}, ColorA(cursorHeadColor, 1.0f), 5.0f);
    }
}

Rectf TimeRuler::cursorBox(int timeMs) const {
    const Rectf& w = *windowRect;
    // The conditions under which drawOverlay leaves out the cursor; the empty rectangle says there
    // is nothing to cover.
    if (!visible || w.getHeight() <= 16.0f || timeMs < visibleStartTime || timeMs > visibleEndTime) return Rectf();
    const float x = viewRect->x1 + utils::msToPixels(timeMs);
    // The head is a diamond of radius 5 around x.
    constexpr float margin = 8.0f;
    // Rounded outwards to whole pixels: an x of 100.4 gives 92 to 109.
    return Rectf(std::floor(x - margin), w.y1, std::ceil(x + margin), w.y2);
}

void TimeRuler::drawMarkers() {
    const Rectf& w = *windowRect;
    // The list is sorted: start at the first marker in view, stop after the last.
    auto first = std::lower_bound(markers.begin(), markers.end(), visibleStartTime,
                                  [](const Marker& m, int time) { return m.time < time; });
    for (auto it = first; it != markers.end() && it->time <= visibleEndTime; ++it) {
        const float x = viewRect->x1 + utils::msToPixels(it->time);
        ColorA colour(1.0f, 1.0f, 0.2f, 0.6f);
        // The guide colour goes before the selection colour, so a snap stays visible on a selected
        // marker.
        if (isSnapGuide(it->time))
            colour = magenta;
        else if (it->selected)
            colour = ColorA(1.0f, 1.0f, 0.666f, 1.0f);
        Draw::line({x, w.y1 + 24.0f}, {x, w.y2 - 16.0f}, colour, 1.0f);
        Draw::diamond({x, w.y1 + 20.0f}, colour, 4.0f);
    }
}

// ---- mouse ----

void TimeRuler::mouseMove(MouseEvent& e) {
    if (!visible) return;
    lastMousePos = glm::vec2(e.getPos());
    // Equality is enough here because SnappingManager sets timeUnderMouse to a mark within its
    // catch distance.
    if (inside(markBand) && (timeUnderMouse == endMark || timeUnderMouse == startMark)) {
        Cursor::setKind(cursorResizeHorizontal);
        resizeCursorShown = true;
    } else if (resizeCursorShown) {
        Cursor::setKind(cursorSystem);
        resizeCursorShown = false;
    }
    cursorHeadColor = inside(rulerRect) && timeUnderMouse == timeCursor ? hoverBlue : colBlue;
}

// Returns the time of the nearest marker, not its index, or -1 for none.
int TimeRuler::markerAt(const MouseEvent& e) const {
    const glm::vec2 p(e.getPos());
    if (!contains(markerBand, p) || markers.empty()) return -1;
    int hit = -1;
    // Squared pixels, so a marker must be closer than 6: an offset of (3, 4) gives 25 and hits,
    // (6, 0) gives 36 and does not.
    float best = 36.0f;
    for (const Marker& marker : markers) {
        const glm::vec2 d = markerPoint(marker.time) - p;
        const float distance = d.x * d.x + d.y * d.y;
        if (distance < best) {
            best = distance;
            hit = marker.time;
        }
    }
    return hit;
}

void TimeRuler::mouseDown(MouseEvent& e) {
    if (!visible || e.isHandled()) return;
    lastMousePos = glm::vec2(e.getPos());
    const int hit = markerAt(e);
    const bool leftDown = e.isLeft() || e.isLeftDown();
    if (!inside(rulerRect) || !leftDown || e.isAltDown()) {
        deselectAllMarkers();
        return;
    }
    // Tested before the start mark, so when both lie on the same time the end mark is the one
    // grabbed.
    if (timeUnderMouse == endMark && inside(markBand)) {
        endMarkDraggingLocal = true;
        endMarkDragging = true;
        // A mark that follows the mouse must not attract it, or it would cling to where it is.
        snapToEndMark = false;
        return;
    }
    if (timeUnderMouse == startMark && inside(markBand)) {
        startMarkDragging = true;
        snapToStartMark = false;
        return;
    }
    if (hit >= 0 && markersVisible) {
        const int index = markerIndex(hit);
        if (e.isCmdDown()) {
            toggleMarkerSelection(hit);
        } else if (e.isShiftDown()) {
            selectMarkerRange(hit);
        } else if (markers[size_t(index)].selected) {
            // The selection stays as it is, so that a drag can move the whole group. If no drag
            // follows, mouseUp reduces it to this marker.
            anchorMarker = index;
        } else {
            deselectAllMarkers();
            markers[size_t(index)].selected = true;
            anchorMarker = index;
            // The same seek as the clock's own, so playing music and following devices jump too.
            timeCursor = hit;
            seekAction(hit);
        }
        markerClickPending = true;
        // Asked again because a Ctrl+click may just have deselected the marker, and then there is
        // nothing to drag.
        if (isMarkerSelected(hit)) {
            markerDragArmed = true;
            lastDragTime = timeUnderMouse;
            // Must follow the selection changes above, since it freezes exactly the markers
            // selected now.
            freezeSelectedMarkers();
        }
        trackList->deselectAllElements();
        redraw = true;
        return;
    }
    deselectAllMarkers();
    seekToMouse();
    cursorDragging = true;
    // The cursor follows the mouse from here on, so it cannot be a snap target as well.
    snapToCursor = false;
}

void TimeRuler::mouseDrag(MouseEvent& e) {
    if (!visible) return;
    lastMousePos = glm::vec2(e.getPos());
    if (e.isHandled()) return;
    // A time at or before the start mark is ignored and the end mark keeps its last accepted
    // place.
    if (endMarkDraggingLocal && timeUnderMouse > startMark) {
        endMark = timeUnderMouse;
        redraw = true;
    }
    if (startMarkDragging) {
        if (timeUnderMouse >= 0 && timeUnderMouse < endMark) {
            startMark = timeUnderMouse;
            redraw = true;
        }
    } else if (markerDragArmed) {
        markersMoved = true;
        // Moves by the change since the last event, which keeps the distances within the group: a
        // mouse going 1000, 1040, 1030 moves it by 40 and then by -10.
        moveSelectedMarkers(timeUnderMouse - lastDragTime);
        lastDragTime = timeUnderMouse;
    }
    if (cursorDragging) seekToMouse();
}

void TimeRuler::mouseUp(MouseEvent& e) {
    if (markerClickPending) {
        // A plain click that moved nothing leaves just the clicked marker selected. This has to
        // run before the sorting below, because anchorMarker is an index into the list as it
        // stands.
        if (!e.isShiftDown() && !e.isCmdDown() && !markersMoved && anchorMarker >= 0 &&
            size_t(anchorMarker) < markers.size()) {
            deselectAllMarkers();
            markers[size_t(anchorMarker)].selected = true;
        }
        markerClickPending = false;
    }
    // During the drag the list may be out of order and hold times below 0; both are put right on
    // release.
    if (markersMoved) {
        removeNegativeMarkers();
        sortMarkers();
        markersMoved = false;
    }
    markerDragArmed = false;
    cursorDragging = false;
    startMarkDragging = false;
    endMarkDraggingLocal = false;
    snapToCursor = true;
    snapToStartMark = true;
    snapToEndMark = true;
    makeMarkersSnappable();
    endMarkDragging = false;
}

void TimeRuler::seekToMouse() {
    // Left of time 0 the mouse time is negative, and the cursor stops at 0.
    timeCursor = std::max(timeUnderMouse, 0);
    seekAction(timeCursor);
    postEvent(EventCode::previewCursor);
}

// ---- keys ----

void TimeRuler::keyDown(KeyEvent& e) {
    if (e.isHandled()) return;
    // Ctrl+O, Ctrl+I and the like belong to the application's shortcuts.
    if (e.isCmdDown() || e.isAltDown()) return;
    switch (e.getCode()) {
    case 'm':
        // A held key repeats, but adds one marker until a key is released. The repeats are still
        // marked handled.
        if (markerKeyArmed) {
            addMarker(timeCursor);
            markerKeyArmed = false;
        }
        e.setHandled();
        break;
    case 'o':
        // Before the start mark the cursor gives an empty range: cursor 500 and start 800 put the
        // end at 800.
        endMark = std::max(timeCursor, startMark);
        redraw = true;
        e.setHandled();
        break;
    case 'i':
        // Limited on both sides: not after the end mark and not below 0.
        startMark = std::max(0, std::min(timeCursor, endMark));
        redraw = true;
        e.setHandled();
        break;
    default:
        break;
    }
}

void TimeRuler::keyUp(KeyEvent&) { markerKeyArmed = true; }

// ---- markers ----

void TimeRuler::addMarker(int time) {
    markersVisible = true;
    deselectAllMarkers();
    if (markerIndex(timeCursor) >= 0) return;
    markers.push_back(Marker{time, time, false, true});
    sortMarkers();
    redraw = true;
}

void TimeRuler::deleteSelectedMarkers() {
    markers.erase(std::remove_if(markers.begin(), markers.end(), [](const Marker& m) { return m.selected; }),
                  markers.end());
    // The index would point at a different marker once others are erased.
    anchorMarker = -1;
    sortMarkers();
}

void TimeRuler::moveSelectedMarkers(int deltaMs) {
    for (Marker& marker : markers)
        if (marker.selected) marker.time += deltaMs;
}

void TimeRuler::toggleMarkerSelection(int time) {
    const int index = markerIndex(time);
    if (index < 0) return;
    Marker& marker = markers[size_t(index)];
    marker.selected = !marker.selected;
    if (marker.selected) anchorMarker = index;
}

void TimeRuler::selectMarkerRange(int time) {
    const int c = markerIndex(time);
    if (c < 0) return;
    const int a = anchorMarker;
    deselectAllMarkers();
    // Without an anchor a is -1, so a range to index 3 covers 0 to 3. The limit below keeps an
    // outdated anchor inside the list.
    const int from = std::max(std::min(c, a), 0);
    const int to = std::min(std::max(c, a), int(markers.size()) - 1);
    for (int i = from; i <= to; ++i) markers[size_t(i)].selected = true;
    // The clicked marker becomes the anchor, so the next Shift+click continues from it.
    anchorMarker = c;
}

void TimeRuler::selectMarkersAt(int time) {
    for (Marker& marker : markers)
        if (marker.time == time) marker.selected = true;
}

bool TimeRuler::isMarkerSelected(int time) const {
    const int index = markerIndex(time);
    return index >= 0 && markers[size_t(index)].selected;
}

void TimeRuler::deselectAllMarkers() {
    for (Marker& marker : markers) marker.selected = false;
}

void TimeRuler::freezeSelectedMarkers() {
    for (Marker& marker : markers)
        if (marker.selected) marker.snappable = false;
}

void TimeRuler::makeMarkersSnappable() {
    for (Marker& marker : markers) marker.snappable = true;
}

void TimeRuler::removeNegativeMarkers() {
    markers.erase(std::remove_if(markers.begin(), markers.end(), [](const Marker& m) { return m.time < 0; }),
                  markers.end());
}

void TimeRuler::sortMarkers() {
    // drawMarkers searches by halves and needs this order, and unique finds only neighbours. Of
    // markers with the same time the one that stood first in the list survives: dragging 2000 onto
    // 1000 leaves the marker that was at 1000.
    std::stable_sort(markers.begin(), markers.end(), [](const Marker& a, const Marker& b) { return a.time < b.time; });
    markers.erase(std::unique(markers.begin(), markers.end(),
                              [](const Marker& a, const Marker& b) { return a.time == b.time; }),
                  markers.end());
}

int TimeRuler::markerIndex(int time) const {
    // A plain scan, so it also works while a drag has the list out of order.
    for (size_t i = 0; i < markers.size(); ++i)
        if (markers[i].time == time) return int(i);
    return -1;
}

bool TimeRuler::hasSelectedMarker() const {
    return std::any_of(markers.begin(), markers.end(), [](const Marker& m) { return m.selected; });
}

bool TimeRuler::isSnapGuide(int time) const {
    // Compares exactly, because a snap puts the guide on the marker's own time.
    return std::find(snapGuides.begin(), snapGuides.end(), time) != snapGuides.end();
}

} // namespace gm
