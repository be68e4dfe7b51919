/*
 * Shows a prop in motion by turning a time into a rotation and the track's elements into time
 * spans drawn against it. update advances the time and sets rotation, collectSpans picks the
 * elements, draw converts their times to rotations for the picture code, and newRender tells
 * whether a redraw is due. followCursor selects the time source: timeCursor, or loopTime for the
 * range loopStart to loopEnd. Span times and rotation must stay on the same scale, so a change in
 * collectSpans may need a matching one in update.
 */
#include "preview/AnimatedMonitor.h"

#include <algorithm>
#include <climits>

#include "core/Actions.h"
#include "core/ChangeCheck.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "model/PlaceElement.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "platform/App.h"
#include "platform/Log.h"
#include "preview/Visualization.h"

namespace gm {

AnimatedMonitor::AnimatedMonitor(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset,
                                 std::shared_ptr<TrackList> trackList_, std::shared_ptr<PreviewSettings> settings)
    : UiComponent(parentRect, clipRect, offset, alignCentre, alignCentre), trackList(std::move(trackList_)),
      previewSettings(std::move(settings)), lastPreviewPlay(previewSettings->previewPlay),
      now([] { return platform::App::getElapsedSeconds(); }) {
    // The observer holds a weak reference, so an edit reported after the monitor is gone does
    // nothing.
    std::weak_ptr<bool> flag = editing;
    elementEditedAction.registerCallback([flag](bool value) {
        if (auto f = flag.lock()) *f = value;
    });
    // The size must be settled first: FboLedClub creates its buffers from rect in its constructor.
    resize();
    LW_LOG_I("siz: " << rect.getWidth() << " " << rect.getHeight());
    fboLedClub = std::make_shared<FboLedClub>(rect, &rotation, trackList, previewSettings);
}

AnimatedMonitor::~AnimatedMonitor() = default;

float AnimatedMonitor::getRpm() const { return previewSettings->getRpm(trackList->getActiveGroup()); }

void AnimatedMonitor::setRpm(float rpm) { previewSettings->setRpm(trackList->getActiveGroup(), rpm); }

float AnimatedMonitor::timeToRotations(int64_t ms) const { return previewTiming::toRotations(ms, getRpm()); }

int AnimatedMonitor::periodMs() const { return previewTiming::rotationPeriodMs(getRpm()); }

void AnimatedMonitor::update() {
    if (previewSettings->previewMode != lastPreviewMode) {
        lastPreviewMode = previewSettings->previewMode;
        if (lastPreviewMode == 0)
            show();
        else
            hide();
    }
    if (playing) {
        followCursor = true;
    } else if (!followCursor && previewSettings->previewPlay) {
        const double t = now();
        // loopTime grows without wrapping, 0.25 s adding 250 ms; collectSpans does the wrapping.
        // While an element is edited it stays at 0, and lastTime still moves on so that the loop
        // does not jump afterwards.
        loopTime = *editing ? 0 : loopTime + int((t - lastTime) * 1000.0);
        lastTime = t;
    }
    if (consumeEvent(EventCode::togglePreviewFlag)) previewSettings->previewPlay = !previewSettings->previewPlay;
    if (previewSettings->previewPlay != lastPreviewPlay) {
        loopTime = 0;
        // Restarting the clock here keeps the stopped period out of the loop time.
        lastTime = now();
        lastPreviewPlay = previewSettings->previewPlay;
        redraw = true;
        if (lastPreviewPlay) fboLedClub->setRefresh();
    }
    // Must run before rotation changes: it records the previous frame's rotation, from which the
    // club's next step is measured. Run afterwards, it would see no movement and the trail would
    // stand still.
    fboLedClub->update();
    if (followCursor)
        rotation = previewSettings->previewPlay ? timeToRotations(timeCursor) : 0.0f;
    else
        rotation = timeToRotations(loopTime);
}

void AnimatedMonitor::showCursor() {
    followCursor = true;
    fboLedClub->setRefresh();
}

void AnimatedMonitor::showSelection() {
    followCursor = false;
    if (TrackGroupRef group = trackList->getActiveGroup()) {
        // Selected elements at 1000 to 1500 and 2000 to 2600 make a loop of 1000 to 2600. With
        // nothing selected the range stays INT_MAX to 0, for which collectSpans returns no spans.
        int first = INT_MAX;
        int last = 0;
        for (const TrackRef& track : group->getTracks())
            for (const AbstractElementRef& e : track->getSelectedElements()) {
                first = std::min(first, e->getStartTime());
                last = std::max(last, e->getEndTime());
            }
        loopStart = first;
        loopEnd = last;
        loopTime = 0;
        lastTime = now();
    }
    fboLedClub->setRefresh();
}

// Lists the elements to show on the prop's path, with times on the scale of rotation. It also sets
// beginAndEnd, so it is more than a query. An absent group or merged track gives an empty list.
std::vector<ElementSpan> AnimatedMonitor::collectSpans() {
    std::vector<ElementSpan> spans;
    TrackGroupRef group = trackList->getActiveGroup();
    if (!group) return spans;
    TrackRef lane = group->getMergedTrack();
    if (!lane) return spans;
    const std::vector<AbstractElementRef>& elements = lane->getElements();
    const int P = periodMs();
    if (followCursor) {
        const int t = timeCursor;
        if (!elements.empty()) beginAndEnd = previewSettings->previewPlay;
        // The lane is in time order: only the elements near the cursor are looked at, so that
        // the cost of a frame does not grow with the show.
        if (previewSettings->previewPlay) {
            // An element counts until one rotation after its end. With t = 2000 and P = 500 the
            // search starts at 1501: an element that ended at 1500 has just dropped out. The
            // 64-bit arithmetic and the INT_MIN bound prevent an overflow.
            const int64_t from = std::max<int64_t>(int64_t(t) - P + 1, INT_MIN);
            const auto [first, last] = utils::elementsInSpan(elements, int(from), t);
            for (size_t i = first; i < last; ++i) {
                const AbstractElementRef& e = elements[i];
                if (e->getStartTime() <= t && int64_t(t) < int64_t(e->getEndTime()) + P)
                    spans.push_back({e->getStartTime(), e->getEndTime(), e});
            }
        } else {
            const auto [first, last] = utils::elementsInSpan(elements, t, t);
            for (size_t i = first; i < last; ++i) {
                const AbstractElementRef& e = elements[i];
                if (e->getStartTime() <= t && t < e->getEndTime()) {
                    // Rotation is 0 while stopped, so the element is moved to begin one rotation
                    // before that. With P = 500 an element from 300 to 800 becomes -500 to 0.
                    spans.push_back({-P, (e->getEndTime() - e->getStartTime()) - P, e});
                    break;
                }
            }
        }
        return spans;
    }
    beginAndEnd = true;
    std::vector<AbstractElementRef> candidates;
    const auto [first, last] = utils::elementsInSpan(elements, loopStart, loopEnd);
    for (size_t i = first; i < last; ++i) {
        const AbstractElementRef& e = elements[i];
        // Unselected elements count too if they lie wholly inside the loop; one that reaches over
        // either end is left out.
        if (e->getStartTime() >= loopStart && e->getEndTime() <= loopEnd) candidates.push_back(e);
    }
    const int L = loopEnd - loopStart;
    // A loop of no length cannot repeat.
    if (candidates.empty() || L <= 0) return spans;
    int lo, hi, shift;
    if (!previewSettings->previewPlay || *editing) {
        lo = 0;
        hi = P;
        shift = -P;
    } else {
        // lo to hi is the last rotation folded into the loop, and shift moves it back so that it
        // ends at loopTime. With P = 500, L = 1200 and loopTime = 1800, lo is 100, hi 600 and
        // shift 1200: the window lands on 1300 to 1800.
        lo = (loopTime - P) % L;
        hi = lo + P;
        shift = loopTime - hi;
    }
    // The window may cross the loop's end several times. As lo stays below L, copies up to P / L +
    // 1 are enough to reach hi: P = 500 and L = 200 need i from 0 to 3.
    for (int i = 0; i <= P / L + 1; ++i)
        for (const AbstractElementRef& e : candidates) {
            const int s = e->getStartTime() - loopStart + i * L;
            const int en = e->getEndTime() - loopStart + i * L;
            if (s < hi && lo < en) spans.push_back({s + shift, en + shift, e});
        }
    return spans;
}

void AnimatedMonitor::draw() {
    if (!isVisible()) return;
    const DeviceConfig config = trackList->getActiveDeviceConfig();
    const DeviceSegment segment = config.getMergedSegment();
    TrackGroupRef group = trackList->getActiveGroup();
    const bool severalLanes = group && group->getTrackCount() > 1;
    const bool animating = previewSettings->previewPlay && (followCursor || !*editing);
    const std::vector<ElementSpan> spans = collectSpans();
    const PreviewSettings& s = *previewSettings;
    const int leds = config.getResolution();
    // The club renderer takes the whole list at once because its trail carries over between
    // frames; the other props are drawn span by span.
    if (config.getVisualization() == VIS_CLUB) {
        fboLedClub->draw(spans, config, segment, animating);
        return;
    }
    for (const ElementSpan& span : spans) {
        AbstractElement& e = *span.element;
        const TextureRef texture = e.getTexture();
        const float start = timeToRotations(span.start);
        const float end = timeToRotations(span.end);
        const float columnTime = float(e.getScaleMicroS(segment));
        const float spacing = float(e.getEffectiveSpacing(segment));
        const float width = float(e.getEffectivePatternWidth(segment));
        switch (config.getVisualization()) {
        case VIS_HOOP:
            visualization::drawHoopAnimated(texture, rect, leds, s.previewHoopRpm, columnTime, spacing, width, rotation,
                                            start, end, beginAndEnd, animating, config.getHoopGeometry());
            break;
        case VIS_BUUGENG:
            visualization::drawBuugengAnimated(texture, rect, leds, s.previewBuugengRpm, columnTime, spacing, width,
                                               rotation, start, end, beginAndEnd, animating, 0.2554f,
                                               s.previewFlipBuugeng, config.getType() == 10);
            break;
        case VIS_CYR_WHEEL:
            visualization::drawCyrWheelAnimated(texture, rect, leds, s.previewWheelRpm, columnTime, spacing, width,
                                                rotation, start, end, beginAndEnd, animating);
            break;
        case VIS_WAND:
            visualization::drawWandAnimated(texture, rect, leds, s.previewWandRpm, columnTime, spacing, width, rotation,
                                            start, end, beginAndEnd, animating, config.getLinearGeometry());
            break;
        case VIS_STAFF:
            visualization::drawStaffAnimated(texture, rect, leds, s.previewStaffRpm, columnTime, spacing, width,
                                             rotation, start, end, beginAndEnd, animating);
            break;
        default:
            // An element that cannot be drawn in real time is left out when the group has a single
            // track.
            if (e.canDrawRealtime(segment) || severalLanes)
                visualization::drawPoiRing(texture, rect, leds, s.previewPoiRpm, columnTime, spacing, width, rotation,
                                           start, end, beginAndEnd, config.getPoiGeometry(), animating, true, true);
            break;
        }
    }
}

bool AnimatedMonitor::newRender() {
    // While hidden, the changes below are not looked at, so they are still found once the monitor
    // is visible.
    if (!isVisible()) {
        const bool r = redraw;
        redraw = false;
        return r;
    }
    if (trackList->getMainElement() && !followCursor && previewSettings->previewPlay) redraw = true;
    if (playing && previewSettings->previewPlay) {
        const size_t count = collectSpans().size();
        // The old count gives one more redraw after the last span has gone, which clears it from
        // the picture.
        if (count > 0 || spanCount != 0) redraw = true;
        spanCount = count;
    }
    if (timeCursor != lastCursor) {
        lastCursor = timeCursor;
        if (!playing && previewSettings->previewPlay && followCursor) redraw = true;
    }
    // These tests stay separate instead of being joined by ||, because a call that is skipped
    // would leave its remembered state behind and cause a late redraw.
    if (trackList->updateCurrentElements(seenCurrentElements)) redraw = true;
    if (trackList->updateMainElementIndices(seenMainElements)) redraw = true;
    if (utils::updateIfChanged(lastGroupIndex, trackList->getActiveGroupIndex())) redraw = true;
    if (utils::updateIfChanged(lastPlaying, playing)) redraw = true;
    const DeviceConfig config = trackList->getActiveDeviceConfig();
    if (utils::updateIfChanged(deviceConfig, config)) redraw = true;
    const bool r = redraw;
    redraw = false;
    return r;
}

void AnimatedMonitor::resize() {
    const float side = std::min(getParentRect().getWidth(), getParentRect().getHeight());
    setSize({side, side});
    updatePosition();
}

} // namespace gm
