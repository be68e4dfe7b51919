/*
 * Lays out the ruler, composition, music row and scroll bars, and turns wheel, event codes and
 * edge scrolling into changes of the scroll offset and zoom. The offset is the hub: whoever
 * changes it, the next update finds it different from the last laid out one, and resize moves the
 * content rect, which the parts share. pollRender gathers the parts' redraw requests until draw
 * uses them up. After a purely horizontal scroll by whole device pixels, draw shifts the cached
 * pictures and renders only what the move uncovered; other changes render a part again.
 */
#include "timeline/TimelineWindow.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/Actions.h"
#include "core/Draw.h"
#include "core/DrawStack.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/ExtendedMouseEvent.h"
#include "core/GeometryUtils.h"
#include "core/Globals.h"
#include "core/PixelGrid.h"
#include "core/TimeUtils.h"
#include "platform/App.h"

namespace gm {

namespace {

// How far a tick's label reaches to either side of the tick, in points.
constexpr float rulerLabelReach = 64.0f;

// The floor is the content's minimum zoom, except when the current zoom is already below it: then
// it is the current zoom. With a minimum of 0.05 and a current 0.02, zooming out stays at 0.02 and
// zooming in to 0.036 is allowed instead of jumping to 0.05. The upper limit is applied last and
// wins.
float clampedZoom(double requested, float current, float minZoom) {
    const double lower = std::max(double(minTimelineZoom), double(std::min(current, minZoom)));
    return float(std::min(double(maxTimelineZoom), std::max(requested, lower)));
}

} // namespace

// The rects are handed out by address or reference before they have their final values; resize at
// the end fills them in. They must therefore stay members that are assigned to, never replaced.
TimelineWindow::TimelineWindow(Rectf& parentRect, std::shared_ptr<TrackList> trackList,
                               std::shared_ptr<Waveform> waveform, std::shared_ptr<History> history)
    : ScrollableWindow(parentRect), windowRect(parentRect), waveform(std::move(waveform)),
      trackList(std::move(trackList)), history(std::move(history)) {
    contentRect = parentRect;
    lastContentSize = contentRect.getSize();
    setupScrollBars();
    this->trackList->setup(&contentRect, &compositionRect);

    // The composition takes the ruler, so the ruler has to exist first.
    timeRuler = std::make_shared<TimeRuler>(contentRect, windowRect, this->trackList);
    composition = std::make_shared<Composition>(contentRect, compositionRect, this->trackList, timeRuler);
    music = std::make_shared<Music>(contentRect, musicRect, this->waveform);
    // The push order fixes the indices used for render requests and drawing: 0 is the composition,
    // 1 the ruler, 2 the music row.
    contents.push(composition);
    contents.push(timeRuler);
    contents.push(music);
    contents.showAll();

    std::weak_ptr<int> alive = aliveToken;
    trackAddedAction.registerCallback([this, alive] {
        if (alive.expired()) return;
        // The largest useful offset, which brings the bottom of the content, and the new track
        // with it, into view.
        verticalBar.scrollTo(contentRect.getHeight() - compositionRect.getHeight());
    });
    // The restored show is sized into the content rect by the next update; scrolling before
    // that would clamp against the size the show had while it was being rebuilt.
    if (this->history) this->history->afterRestore = [this, alive] {
        if (!alive.expired()) scrollToSelectionPending = true;
    };
    resize();
}

// The history is shared and may live on, so the hook that captures this window is taken out of it.
TimelineWindow::~TimelineWindow() {
    if (history) history->afterRestore = nullptr;
}

// Both bars write into the one scroll offset. The plain wheel scrolls through time and Shift with
// the wheel through the tracks, so the two bars never answer the same wheel setting.
void TimelineWindow::setupScrollBars() {
    scrollOffset = {0.0f, 0.0f};
    collapsed = false;
    verticalBar.vertical = true;
    horizontalBar.vertical = false;
    verticalBar.shiftWheel = true;
    verticalBar.plainWheel = false;
    verticalBar.step = 40.0f;
    verticalBar.wheelStep = 40.0f;
    horizontalBar.plainWheel = true;
    horizontalBar.shiftWheel = false;
    verticalBar.setup(&contentRect, &compositionRect, &scrollOffset);
    horizontalBar.setup(&contentRect, &areaRect, &scrollOffset);
}

// Stacks the ruler, a gap, the composition, a gap and the music row above the horizontal bar. With
// an area from 0 to 400 the composition runs from 36 to 349 and the music row from 350 to 400. In
// a low area the composition keeps 80 and the music row gives way: at height 150 it gets 117 to
// 150, and at 100 its rect is inverted, 101 to 100, which drawing has to skip.
void TimelineWindow::layoutParts() {
    const Rectf& p = *parentRect;
    areaRect = Rectf(p.x1, p.y1, p.x2 - barThickness, p.y2 - barThickness);
    rulerRect = Rectf(areaRect.x1, areaRect.y1, areaRect.x2, areaRect.y1 + TimeRuler::height);
    compositionRect = Rectf(areaRect.x1, areaRect.y1 + 36.0f, areaRect.x2, 0.0f);
    const float t = areaRect.y2 - 49.0f - compositionRect.y1;
    compositionRect.y2 = t >= 80.0f ? areaRect.y2 - 51.0f : std::min(areaRect.y2, compositionRect.y1 + 80.0f);
    musicRect = Rectf(areaRect.x1, compositionRect.y2 + 1.0f, areaRect.x2, areaRect.y2);
    compositionRect = utils::roundRectToDevicePixels(compositionRect);
    musicRect = utils::roundRectToDevicePixels(musicRect);
}

void TimelineWindow::updateFbo() {
    if (invalidated) return;
    resizeFbo(fbo, compositionRect);
    resizeFbo(rulerFbo, rulerRect);
    resizeFbo(musicFbo, musicRect);
}

// Content that fits has no bar, and its offset goes back to 0, or it would stay shifted with
// nothing to scroll it back. This has to run before placeContent, which uses the offset.
void TimelineWindow::updateScrollBars() {
    verticalBar.shown = contentRect.getHeight() > compositionRect.getHeight();
    if (!verticalBar.shown) scrollOffset.y = 0.0f;
    horizontalBar.shown = contentRect.getWidth() > compositionRect.getWidth();
    if (!horizontalBar.shown) scrollOffset.x = 0.0f;
    verticalBar.layout();
    horizontalBar.layout();
}

// Keeps the size and moves only the corner. Its left edge is the x of time 0: with the view
// starting at 0 and an offset of 300 it lies at -300.
void TimelineWindow::placeContent() {
    const glm::vec2 size = contentRect.getSize();
    const float x = compositionRect.x1 - scrollOffset.x, y = compositionRect.y1 - scrollOffset.y;
    contentRect = Rectf(x, y, x + size.x, y + size.y);
}

// Each step needs the one before: the part rects, the content size from the composition, the bars
// and offset from both, the content position from the offset, and only then the parts' own layout.
// The last offset and size are stored at the end, so update does not take this layout for a new
// scroll.
void TimelineWindow::resize() {
    contents.requestRedraw();
    const Rectf p = *parentRect;
    // Below 16 in either direction nothing is laid out, and update and draw do nothing until a
    // resize finds enough room again.
    if (p.getHeight() < 16.0f || p.getWidth() < 16.0f) {
        collapsed = true;
        return;
    }
    collapsed = false;
    layoutParts();
    updateFbo();
    composition->updateHeight();
    composition->updateWidth();
    windowRect = p;
    updateScrollBars();
    placeContent();
    contents.resize();
    lastScrollOffset = scrollOffset;
    lastContentSize = contentRect.getSize();
}

void TimelineWindow::update() {
    if (collapsed) return;
    if (scrollOffset != lastScrollOffset) {
        // The old offset and the layout comparison have to be taken before resize, which
        // overwrites all the values they are made from.
        const glm::vec2 before = lastScrollOffset;
        const bool sameLayout = contentRect.getSize() == lastContentSize && windowRect == *parentRect;
        // What changed before the scroll renders as it would have without it.
        pollRender();
        resize();
        // The pointer stands still while the content moves, so another time now lies under it.
        composition->updateMouseTime();
        takeScrollRender(before, sameLayout);
    }
    if (contentRect.getSize() != lastContentSize) resize();
    // Comes after the resize above, so the scroll limits already belong to the restored content.
    if (scrollToSelectionPending) {
        scrollToSelectionPending = false;
        scrollToSelection();
    }

    if (autoScrollLeft) horizontalBar.scrollBackward(autoScrollStep.x);
    if (autoScrollRight) horizontalBar.scrollForward(autoScrollStep.x);
    if (autoScrollUp) verticalBar.scrollBackward(autoScrollStep.y);
    if (autoScrollDown) verticalBar.scrollForward(autoScrollStep.y);
    if (isAutoScrolling()) {
        // The running gesture follows the content scrolling under a pointer that stands still.
        utils::ExtendedMouseEvent replay;
        static_cast<platform::MouseEvent&>(replay) = lastMouseEvent;
        replay.setHandled(false);
        const glm::vec2 clamped(std::clamp(lastMousePos.x, compositionRect.x1, compositionRect.x2),
                                std::clamp(lastMousePos.y, compositionRect.y1, compositionRect.y2));
        replay.platform::MouseEvent::setPos(glm::ivec2(clamped));
        replay.setPos(glm::ivec2(lastMousePos));
        if (lastMouseKind == 0)
            contents.mouseMove(replay);
        else
            contents.mouseDrag(replay);
    }

    // Taken before the bars update, so that a scroll asked for by an event is known to the bars in
    // this same update.
    takeEventCodes();

    verticalBar.update();
    // Offset and easing state are read before the bar's step, since snapEasedScroll needs to know
    // where the step started.
    const float before = scrollOffset.x;
    const bool wasEasing = horizontalBar.isAnimating();
    horizontalBar.update();
    snapEasedScroll(before, wasEasing);
    music->cancelLoadOnEscape();
    contents.update();
}

// Writes the cursor at once besides sending the seek, so that a later event of the same update,
// such as followCursor, already reads the new time.
void TimelineWindow::seekTo(int timeMs) {
    timeCursor = timeMs;
    seekAction(timeMs);
}

// The codes are tested one by one, not as alternatives, so several can take effect in one update,
// in the order given here.
void TimelineWindow::takeEventCodes() {
    if (consumeEvent(EventCode::zoomIn)) zoomIn();
    if (consumeEvent(EventCode::zoomOut)) zoomOut();
    if (consumeEvent(EventCode::pageRight)) {
        horizontalBar.scrollForward(areaWidth());
        // Counted from the offset before the page turn, 1.5 widths is the middle of the next page:
        // offset 1000 and width 800 give pixel 2200, halfway between 1800 and 2600. The time is
        // then kept between the marks. While playing, only the view moves.
        if (!playing)
            seekTo(std::min(endMark, std::max(startMark, utils::pixelsToMs(1.5f * areaWidth() + scrollOffset.x))));
    }
    if (consumeEvent(EventCode::pageLeft)) {
        horizontalBar.scrollBackward(areaWidth());
        // The middle of the previous page: offset 1000 and width 800 give pixel 600, halfway
        // between 200 and 1000.
        if (!playing)
            seekTo(std::min(endMark, std::max(startMark, utils::pixelsToMs(scrollOffset.x - 0.5f * areaWidth()))));
    }
    if (consumeEvent(EventCode::goToStart)) {
        // The first request goes to the start mark and centres it; repeated with the cursor
        // already there, it scrolls on to time 0. The end works alike, with the end of the
        // content.
        if (timeCursor != startMark) {
            seekTo(startMark);
            horizontalBar.scrollTo(utils::msToPixels(startMark) - areaWidth() / 2.0f);
        } else {
            horizontalBar.scrollTo(0.0f);
        }
    }
    if (consumeEvent(EventCode::goToEnd)) {
        if (timeCursor != endMark) {
            seekTo(endMark);
            horizontalBar.scrollTo(utils::msToPixels(endMark) - areaWidth() / 2.0f);
        } else {
            horizontalBar.scrollTo(contentRect.getWidth() - areaWidth());
        }
    }
    if (consumeEvent(EventCode::scrollToStartMark)) centerOnTime(startMark);
    if (consumeEvent(EventCode::followCursor)) {
        // On a whole device pixel, as the eased steps toward it, so that the pictures move.
        const float s = DrawStack::getContentScale();
        horizontalBar.scrollTo(std::round((utils::msToPixels(timeCursor) - 50.0f) * s) / s);
    }
    if (consumeEvent(EventCode::selectFocusedTrack)) {
        for (const TrackGroupRef& group : trackList->getGroups(false)) {
            if (group->getHandle() && group->getHandle()->isEditing())
                group->activate();
            else
                group->deselectAll();
        }
        scrollToSelectedTrack();
    }
    if (consumeEvent(EventCode::scrollToSelectedTrack)) scrollToSelectedTrack();
    if (consumeEvent(EventCode::scrollToSelection)) scrollToSelection();
}

// Rounds an eased step to a whole device pixel, so that the cached pictures can be shifted.
// Rounding goes in the direction of travel, so a small step is never rounded back to nothing. At
// scale 2, from 100 towards 200, an offset of 130.3 becomes 130.5. The step that ends the easing
// is left alone.
void TimelineWindow::snapEasedScroll(float before, bool wasEasing) {
    if (!wasEasing || !horizontalBar.isAnimating() || scrollOffset.x == before) return;
    const float s = DrawStack::getContentScale();
    const float target = horizontalBar.getTarget();
    const float x = (target > before ? std::ceil(scrollOffset.x * s) : std::floor(scrollOffset.x * s)) / s;
    // The product is negative or zero once rounding has reached or passed the target, in either
    // direction: at scale 1 a target of 200.3 and an offset of 200.1 round to 201, so the target
    // itself is used.
    scrollOffset.x = (target - x) * (target - before) <= 0.0f ? target : x;
    // The bar placed its thumb for the unrounded offset, so it is placed again.
    horizontalBar.updateThumb();
    horizontalBar.updateThumbRect();
}

// Decides how a scroll gets onto the screen. Requests made before it were collected by pollRender,
// so those discarded here come from the layout alone.
void TimelineWindow::takeScrollRender(const glm::vec2& before, bool sameLayout) {
    // The parts asked to be redrawn because they were laid out at the new offset.
    contents.newRenderAt(0);
    contents.newRenderAt(1);
    contents.newRenderAt(2);
    // The move is measured in device pixels: at scale 2, from 100 to 130.5 is 61 and can be
    // shifted, while 100 to 100.25 is half a pixel and cannot. The tolerance absorbs float
    // rounding.
    const float s = DrawStack::getContentScale();
    const float moved = (scrollOffset.x - before.x) * s;
    const float whole = std::round(moved);
    if (sameLayout && scrollOffset.y == before.y && std::fabs(moved - whole) < 1e-3f) {
        // Adds up, because several updates may scroll before the next draw uses the shift.
        pictureShift += int(whole);
        shiftPending = true;
        return;
    }
    // Drawn at a fraction of a pixel from where it was, nothing of the pictures can be kept.
    pictureShift = 0;
    shiftPending = false;
    compositionNeedsRender = rulerNeedsRender = musicNeedsRender = true;
    compositionLanesOnly = false;
}

void TimelineWindow::setZoomClamped(float requested) {
    setZoom(clampedZoom(requested, timelineZoom, composition->getMinZoom()));
}

// Zooms around the play cursor. A cursor in view moves 40% of the way to the middle; one out of
// view is centred. With width 1000, the cursor at 700 in view and at 3000 in the zoomed content,
// the offset is 0.4 * 2500 + 0.6 * 2300 = 2380, which puts it at 620.
void TimelineWindow::zoomTo(float requested) {
    const float a = utils::msToPixels(timeCursor) + contentRect.x1 - areaRect.x1;
    setZoomClamped(requested);
    const float c = utils::msToPixels(timeCursor);
    const float w = areaWidth();
    const float v = (a < 0.0f || a > w) ? 1.0f : 0.4f;
    const float target = (c - w / 2.0f) * v + (c - a) * (1.0f - v);
    // The content takes its new size before the scroll is set, as the bar's limits depend on it.
    composition->updateSizeAndMouseTime();
    horizontalBar.setScroll(target);
    resize();
}

// The factors are not inverse: in and then out again gives 1.8 * 0.6 = 1.08 times the old zoom.
void TimelineWindow::zoomIn() { zoomTo(timelineZoom * 1.8f); }
void TimelineWindow::zoomOut() { zoomTo(timelineZoom * 0.6f); }

void TimelineWindow::centerOnTime(int timeMs) {
    horizontalBar.scrollTo(utils::msToPixels(timeMs) - areaWidth() / 2.0f);
}

void TimelineWindow::mouseWheel(MouseEvent& e) {
    const glm::vec2 p(e.getPos());
    if (windowRect.contains(p) && (e.isAltDown() || e.isCmdDown())) {
        // The exact time under the pointer, not the rounded mouse time, so that a run of wheel
        // steps keeps the same time under it.
        const double pointerX = double(p.x);
        const double time = (pointerX - double(contentRect.x1)) / double(timelineZoom);
        // One step up multiplies the zoom by 1.4, one down by 0.6. Steps of -2.5 or less give zero
        // or a negative zoom, which the clamp raises to its floor.
        const double requested = (double(e.getWheelIncrement()) * 0.4 + 1.0) * double(timelineZoom);
        setZoom(clampedZoom(requested, timelineZoom, composition->getMinZoom()));
        composition->updateSize();
        // Reads the zoom after the clamp. With the view at 0, content at -100 and pointer at 400,
        // zoom 0.1 gives time 5000; at 0.14 that is pixel 700, so the offset becomes 300 and the
        // time stays under the pointer.
        horizontalBar.setScroll(float(time * double(timelineZoom) - (pointerX - double(compositionRect.x1))));
        resize();
        // Run as a mouse move because the content under the pointer was laid out anew.
        mouseMove(e);
    }
    verticalBar.mouseWheel(e);
    horizontalBar.mouseWheel(e);
    contents.mouseWheel(e);
}

void TimelineWindow::mouseMove(MouseEvent& e) {
    ScrollableWindow::mouseMove(e);
    // The kind, event and position are kept so that update can repeat them while edge scrolling
    // runs: 0 is a move, 1 a drag.
    lastMouseKind = 0;
    lastMouseEvent = e;
    updateAutoScroll(glm::vec2(e.getPos()));
    lastMousePos = glm::vec2(e.getPos());
}

void TimelineWindow::mouseDrag(MouseEvent& e) {
    ScrollableWindow::mouseDrag(e);
    lastMouseKind = 1;
    lastMouseEvent = e;
    updateAutoScroll(glm::vec2(e.getPos()));
    lastMousePos = glm::vec2(e.getPos());
}

void TimelineWindow::mouseUp(MouseEvent& e) {
    ScrollableWindow::mouseUp(e);
    stopAutoScroll();
}

void TimelineWindow::stopAutoScroll() {
    autoScrollLeft = autoScrollRight = autoScrollUp = autoScrollDown = false;
}

// Edge scrolling is decided anew for each mouse event. It starts 10 inside the composition's
// border, only during an edit, and only along the axes that edit can change, so trimming in time
// does not scroll the tracks.
void TimelineWindow::updateAutoScroll(const glm::vec2& p) {
    stopAutoScroll();
    if (!composition->isEditing()) return;
    const Rectf r(compositionRect.x1 + 10.0f, compositionRect.y1 + 10.0f, compositionRect.x2 - 10.0f,
                  compositionRect.y2 - 10.0f);
    if (r.contains(p)) return;
    if (composition->isEditingInTime()) {
        autoScrollLeft = p.x < r.x1;
        autoScrollRight = p.x > r.x2;
    }
    if (composition->isEditingAcrossTracks()) {
        autoScrollUp = p.y < r.y1;
        autoScrollDown = p.y > r.y2;
    }
    // The distance beyond the inner rect is the step per update, so scrolling gets faster as the
    // pointer moves away.
    autoScrollStep = utils::distanceOutside(p, r);
}

// Scrolls as little as needed. Without a main element, or with the cursor inside it, the cursor is
// what has to be visible; otherwise it is the element's start. If that time is in view already,
// nothing moves.
void TimelineWindow::scrollToMainElement() {
    const AbstractElementRef e = trackList->getMainElement();
    const int cur = timeCursor;
    const bool inView = visibleStartTime <= cur && cur <= visibleEndTime;
    if (!e) {
        if (!inView) centerOnTime(cur);
        return;
    }
    const bool cursorInside = e->getStartTime() <= cur && cur <= e->getEndTime();
    if (cursorInside && !inView) {
        centerOnTime(cur);
        return;
    }
    const int t = cursorInside ? cur : e->getStartTime();
    if (t < visibleStartTime)
        horizontalBar.scrollTo(utils::msToPixels(t) - 10.0f);
    else if (t > visibleEndTime)
        horizontalBar.scrollTo(utils::msToPixels(t - utils::pixelsToMs(areaWidth()) + e->getDuration()) + 10.0f);
}

// Track rects are already scrolled, so the first track's top is subtracted to get a distance
// inside the content. With the first track at -64 and the wanted one at 10, the offset becomes 74.
// A track below the view is aligned with its bottom edge instead.
void TimelineWindow::scrollToSelectedTrack() {
    const TrackRef lane = trackList->getMainElementTrack();
    if (!lane) return;
    const std::vector<TrackRef> tracks = trackList->getTracks(false);
    if (tracks.empty()) return;
    const float firstTop = tracks.front()->getRect().y1;
    const Rectf& r = lane->getRect();
    if (r.y1 < compositionRect.y1) verticalBar.scrollTo(r.y1 - firstTop);
    if (r.y2 > compositionRect.y2) verticalBar.scrollTo(r.y2 - firstTop - compositionRect.getHeight());
}

void TimelineWindow::scrollToSelection() {
    scrollToMainElement();
    scrollToSelectedTrack();
}

// Collects the parts' requests into flags that stay set until draw clears them, so calling it
// several times per frame loses nothing. A pending shift also counts as something to draw.
bool TimelineWindow::pollRender() {
    if (collapsed) return false;
    if (contents.newRenderAt(0)) {
        Rectf lanes;
        const bool lanesOnly = composition->isLanesRender(lanes);
        // Whole pixels around lanes whose edges may fall between pixels.
        lanes = Rectf(lanes.x1 - 2.0f, lanes.y1 - 2.0f, lanes.x2 + 2.0f, lanes.y2 + 2.0f);
        // The first request since the last draw sets the area, further lane requests widen it, and
        // one request for the whole composition overrides them until the next draw.
        if (!compositionNeedsRender) {
            compositionLanesOnly = lanesOnly;
            compositionLanes = lanes;
        } else if (compositionLanesOnly && lanesOnly) {
            compositionLanes = Rectf(std::min(compositionLanes.x1, lanes.x1), std::min(compositionLanes.y1, lanes.y1),
                                     std::max(compositionLanes.x2, lanes.x2), std::max(compositionLanes.y2, lanes.y2));
        } else {
            compositionLanesOnly = false;
        }
        compositionNeedsRender = true;
    }
    if (contents.newRenderAt(1)) rulerNeedsRender = true;
    if (contents.newRenderAt(2)) musicNeedsRender = true;
    return compositionNeedsRender || rulerNeedsRender || musicNeedsRender || shiftPending || invalidated;
}

void TimelineWindow::drawBackground() {
    // The three opaque pictures cover most of the window: the background goes only around them
    // (each strip a pixel into its neighbours, which are drawn over it), so that the software
    // renderer does not fill those pixels twice.
    const ColorA colour(0.08f, 0.08f, 0.08f, 1.0f);
    const Rectf& p = *parentRect;
    // Drawn straight to the screen, or with a picture still missing, the parts cover less.
    if (invalidated || !texture || !rulerTexture || !musicTexture) {
        Draw::rect(p, colour);
        return;
    }
    const Rectf* pictures[] = {&rulerRect, &compositionRect, &musicRect};
    float y = p.y1;
    for (const Rectf* r : pictures) {
        // In a low window the music row can have no height, and its inverted rect must not move y.
        if (r->getWidth() <= 0.0f || r->getHeight() <= 0.0f) continue;
        // y is the bottom of the last picture less the one-pixel overlap: after a ruler ending at
        // 35 it is 34, so the gap before a composition at 36 is filled from 34 to 37.
        if (r->y1 > y) Draw::rect(Rectf(p.x1, y, p.x2, r->y1 + 1.0f), colour);
        if (r->x1 > p.x1) Draw::rect(Rectf(p.x1, r->y1 - 1.0f, r->x1 + 1.0f, r->y2 + 1.0f), colour);
        if (r->x2 < p.x2) Draw::rect(Rectf(r->x2 - 1.0f, r->y1 - 1.0f, p.x2, r->y2 + 1.0f), colour);
        y = std::max(y, r->y2 - 1.0f);
    }
    if (y < p.y2) Draw::rect(Rectf(p.x1, y, p.x2, p.y2), colour);
}

// Draws one part in one of three ways: the cached picture as usual when nothing was scrolled, a
// whole render when the picture cannot be shifted, or a shift followed by renders of the areas it
// left wrong.
void TimelineWindow::drawPart(bool needsRender, const Rectf& rect, int contentIndex, platform::FboRef& target,
                              platform::FboRef& spare, TextureRef& picture, const Rectf* part, bool movable,
                              float margin, const Rectf* fixedArea) {
    if (!shiftPending || invalidated) {
        drawCached(needsRender, rect, contentIndex, target, picture, part);
        return;
    }
    Draw::flush();
    // A whole render asked for besides the scroll covers it.
    if ((needsRender && !part) || !movable || !shiftPicture(target, spare, picture, pictureShift)) {
        drawCached(true, rect, contentIndex, target, picture);
        return;
    }
    const Rectf e = utils::expandRectToDevicePixels(rect);
    // The shift in points, positive when the view moved to later times and the picture to the
    // left. 61 device pixels at scale 2 are 30.5, so the composition renders the last 30.5 on the
    // right, while the ruler renders 94.5 there and 64 at the left edge for its labels.
    const float d = float(pictureShift) / DrawStack::getContentScale();
    if (d > 0.0f) {
        const Rectf strip(e.x2 - d - margin, e.y1, e.x2, e.y2);
        renderToFbo(rect, contentIndex, target, picture, &strip);
        if (margin > 0.0f) {
            const Rectf edge(e.x1, e.y1, e.x1 + margin, e.y2);
            renderToFbo(rect, contentIndex, target, picture, &edge);
        }
    } else if (d < 0.0f) {
        const Rectf strip(e.x1, e.y1, e.x1 - d + margin, e.y2);
        renderToFbo(rect, contentIndex, target, picture, &strip);
        if (margin > 0.0f) {
            const Rectf edge(e.x2 - margin, e.y1, e.x2, e.y2);
            renderToFbo(rect, contentIndex, target, picture, &edge);
        }
    }
    if (fixedArea) {
        // Where it stands now and where the move took its old picture.
        const Rectf fixedParts(std::min(fixedArea->x1, fixedArea->x1 - d), fixedArea->y1,
                               std::max(fixedArea->x2, fixedArea->x2 - d), fixedArea->y2);
        // For a band from 0 to 100 and a shift of 30, the old copy now lies from -30 to 70, so -30
        // to 100 is rendered; for -30 it is 0 to 130.
        renderToFbo(rect, contentIndex, target, picture, &fixedParts);
    }
    // Lanes that changed besides the scroll are rendered last, onto the picture already shifted,
    // and the finished picture is then drawn without another render.
    if (part) renderToFbo(rect, contentIndex, target, picture, part);
    drawCached(false, rect, contentIndex, target, picture);
}

void TimelineWindow::draw() {
    if (collapsed) return;
    // The later passes of a frame drawn in parts show what the first pass rendered.
    if (platform::App::drawPass() == 0) pollRender();
    drawBackground();
    // The group headers stay at the left edge while the lanes scroll under them.
    Rectf headers;
    // Without groups the header rect is never set. The flag is then passed on as not movable, so
    // that a scroll renders the composition whole and the band is not used.
    bool anyHeader = false;
    for (const TrackGroupRef& group : trackList->getGroups(false)) {
        const Rectf& r = group->getHandle()->getRect();
        headers = anyHeader ? utils::unionRect(headers, r) : r;
        anyHeader = true;
    }
    // Rounded up and widened by 2, so that header edges falling between pixels are rendered again
    // too.
    const Rectf headerBand(compositionRect.x1, compositionRect.y1, std::ceil(headers.x2) + 2.0f, compositionRect.y2);
    drawPart(compositionNeedsRender, compositionRect, 0, fbo, compositionSpare, texture,
             compositionLanesOnly ? &compositionLanes : nullptr, anyHeader, 0.0f, &headerBand);
    // Cleared only after the call, which chooses by it between the lanes and the whole picture.
    compositionLanesOnly = false;
    // The status text and the load button stand still in the row.
    drawPart(musicNeedsRender, musicRect, 2, musicFbo, musicSpare, musicTexture, nullptr, !waveform->drawsStatus(),
             0.0f, nullptr);
    // A tick's label reaches beside it, also into view from a tick out of view.
    drawPart(rulerNeedsRender, rulerRect, 1, rulerFbo, rulerSpare, rulerTexture, nullptr, true, rulerLabelReach,
             nullptr);
    // Reset once all three parts are drawn, since they share one shift. Later passes of the frame
    // find nothing pending and show the cached pictures.
    compositionNeedsRender = rulerNeedsRender = musicNeedsRender = false;
    shiftPending = false;
    pictureShift = 0;
    verticalBar.draw();
    horizontalBar.draw();
    Draw::flush();
}

} // namespace gm
