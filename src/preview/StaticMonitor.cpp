/*
 * Shows one moment of the active group's merged lane, with the time taken either from the play
 * cursor or from a private looping clock. followCursor selects between them: updateKeyTimes clears
 * it and derives the loop from the selected elements, while playback or requestRender sets it
 * again. update refits the component and advances the clock, newRender decides whether a frame is
 * due, and draw turns the chosen time into a position within the element for the drawing function
 * of the visualization.
 */
#include "preview/StaticMonitor.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>

#include "core/ChangeCheck.h"
#include "core/Globals.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "platform/App.h"
#include "preview/Visualization.h"

namespace gm {

namespace {
// Exact float comparison is enough here, since fitSize repeats the same arithmetic and gives equal
// values for equal input.
bool sameRect(const Rectf& a, const Rectf& b) { return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2; }
} // namespace

StaticMonitor::StaticMonitor(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset,
                             std::shared_ptr<TrackList> trackList_, std::shared_ptr<PreviewSettings> settings)
    : UiComponent(parentRect, clipRect, offset, alignCentre, alignCentre), trackList(std::move(trackList_)),
      previewSettings(std::move(settings)), now([] { return platform::App::getElapsedSeconds(); }) {
    fitSize();
    resize();
}

StaticMonitor::~StaticMonitor() = default;

// The height is the parent's shorter side c and the width a share of it. With c = 400 the hoop,
// buugeng and cyr wheel get 400 by 400, a club 125 by 400 and the rest 40 by 400.
void StaticMonitor::fitSize() {
    const DeviceConfig config = trackList->getActiveDeviceConfig();
    const float c = std::min(getParentRect().getWidth(), getParentRect().getHeight());
    float width;
    switch (config.getVisualization()) {
    case VIS_HOOP:
    case VIS_BUUGENG:
    case VIS_CYR_WHEEL: width = c; break;
    case VIS_CLUB: width = 0.3125f * c; break;
    default: width = 0.1f * c; break;
    }
    setSize({width, c});
}

void StaticMonitor::resize() {
    updatePosition();
    lastSizeRect = sizeRect;
    redraw = true;
}

void StaticMonitor::requestRender() { followCursor = true; }

void StaticMonitor::updateKeyTimes() {
    followCursor = false;
    TrackGroupRef group = trackList->getActiveGroup();
    if (!group) return;
    // The seeds keep both sets from being empty. Elements at 1000 to 3000 and 5000 to 6000 give a
    // loop from 1000 to 6000, gap included; with none selected it is INT_MAX to 0, which update
    // treats as empty.
    std::set<int> starts{INT_MAX};
    std::set<int> ends{0};
    for (const TrackRef& lane : group->getTracks())
        for (const AbstractElementRef& e : lane->getSelectedElements()) {
            starts.insert(e->getStartTime());
            ends.insert(e->getEndTime());
        }
    loopStart = *starts.begin();
    ownTime = loopStart;
    loopEnd = *ends.rbegin();
}

bool StaticMonitor::hasElementAtCursor() const {
    TrackGroupRef group = trackList->getActiveGroup();
    if (!group) return false;
    for (const TrackRef& lane : group->getTracks())
        if (lane->getElementAtCursor()) return true;
    return false;
}

void StaticMonitor::update() {
    if (previewSettings->previewMode != lastPreviewMode) {
        lastPreviewMode = previewSettings->previewMode;
        if (lastPreviewMode == 1)
            show();
        else
            hide();
    }
    if (hidden) return;
    // Refitted on every visible update, because the active group, and with it the visualization,
    // can change while the parent keeps its size.
    fitSize();
    if (!sameRect(sizeRect, lastSizeRect)) resize();
    if (playing) {
        // Stays set after playback stops, until the next updateKeyTimes.
        followCursor = true;
    } else if (!followCursor) {
        const double t = now();
        // Milliseconds since the last reading. The clock is not read while hidden or following the
        // cursor, so the first step afterwards spans that whole pause. In a loop from 1000 to 6000
        // at 5990, a step of 16 reaches the end and goes back to 1000.
        const double step = (t - lastClock) * 1000.0;
        lastClock = t;
        // An empty loop stays at its start; a long pause must not overflow the time.
        if (loopEnd <= loopStart || step >= double(loopEnd) - double(ownTime))
            ownTime = loopStart;
        else
            ownTime += int(step);
    }
}

bool StaticMonitor::newRender() {
    if (isVisible()) {
        if (trackList->updateCurrentElements(seenCurrentElements)) redraw = true;
        if (trackList->updateMainElementIndices(seenMainElements)) redraw = true;
        if (utils::updateIfChanged(lastSelectedTrack, trackList->getSelectedTrackIndex())) redraw = true;
        if (utils::updateIfChanged(lastPlaying, playing)) redraw = true;
        // The own clock moves without timeCursor changing, so it needs a frame on every call.
        if (trackList->getMainElement() && !followCursor) redraw = true;
        if (timeCursor != lastCursor) {
            lastCursor = timeCursor;
            // During playback, a cursor passing where no lane has an element asks for no frame
            // here; while stopped, each move does.
            if (!playing || hasElementAtCursor()) redraw = true;
        }
        const DeviceConfig config = trackList->getActiveDeviceConfig();
        if (utils::updateIfChanged(lastConfig, config)) redraw = true;
    }
    const bool r = redraw;
    redraw = false;
    return r;
}

void StaticMonitor::draw() {
    if (!isVisible()) return;
    TrackGroupRef group = trackList->getActiveGroup();
    if (!group) return;
    bool moving = playing;
    const DeviceConfig config = trackList->getActiveDeviceConfig();
    const DeviceSegment segment = config.getMergedSegment();
    TrackRef lane = group->getMergedTrack();
    if (!lane) return;
    AbstractElementRef element;
    int position;
    if (followCursor) {
        element = lane->getElementAtCursor();
        // Time since the element's start: a cursor at 5200 in an element starting at 5000 gives
        // 200.
        position = element ? timeCursor - element->getStartTime() : 0;
    } else {
        element = lane->getElementAt(ownTime);
        position = element ? ownTime - element->getStartTime() : 0;
        // The own clock counts as motion even though playing is false.
        moving = true;
    }
    if (!element) return;
    const TextureRef texture = element->getTexture();
    const float columnTime = float(element->getScaleMicroS(segment));
    const float spacing = float(element->getEffectiveSpacing(segment));
    const float width = float(element->getEffectivePatternWidth(segment));
    const int leds = segment.resolution;
    const float t = float(position);
    switch (config.getVisualization()) {
    case VIS_HOOP:
    case VIS_CYR_WHEEL: {
        const float thickness = (config.getType() == 4 || config.getType() == 5) ? 0.076f : 0.0527f;
        visualization::drawHoopCircle(texture, rect, leds, moving, columnTime, spacing, width, t, thickness);
        break;
    }
    case VIS_BUUGENG:
        visualization::drawBuugengStatic(texture, rect, leds, moving, columnTime, spacing, width, t,
                                         config.getType() == 10);
        break;
    case VIS_CLUB:
        visualization::drawClubStatic(texture, rect, leds, moving, columnTime, spacing, width, t,
                                      previewSettings->previewFlipClub);
        break;
    default:
        visualization::drawPoiColumn(texture, rect, leds, moving, columnTime, spacing, width, t);
        break;
    }
}

} // namespace gm
