/*
 * Paints each group's lanes as columns stacked in a narrow upright strip, for the moment of the
 * play cursor. layout computes the strips in group order, so an index means the same group in
 * draw, mouseMove and mouseDown. update only switches visibility with the preview mode; a changed
 * group count is noticed in draw, which then lays out again. newRender compares remembered values
 * with the current ones and asks for a frame on a difference.
 */
#include "preview/VerticalMonitor.h"

#include "core/ChangeCheck.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "core/TimeUtils.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"
#include "preview/Visualization.h"

namespace gm {

VerticalMonitor::VerticalMonitor(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset,
                                 std::shared_ptr<TrackList> trackList_, std::shared_ptr<PreviewSettings> settings)
    : UiComponent(parentRect, clipRect, offset, alignCentre, alignCentre), trackList(std::move(trackList_)),
      previewSettings(std::move(settings)) {
    resize();
}

VerticalMonitor::~VerticalMonitor() = default;

void VerticalMonitor::layout() {
    // Leaves before the width is divided by the group count.
    if (trackList->isEmpty()) {
        strips.clear();
        return;
    }
    const Rectf area(rect.x1 + 40.0f, rect.y1, rect.x2 - 40.0f, rect.y2);
    const unsigned n = trackList->getGroupCount();
    slotWidth = area.getWidth() / float(n);
    // A strip takes 84 percent of the height and is ten times as tall as wide. A 680 by 500 panel
    // with 4 groups has slots of 150 and strips of 42 by 420.
    float H = area.getHeight() * 0.84f;
    float W = H * 0.1f;
    // A slot must hold one and a half strip widths, which keeps neighbours apart. If it cannot,
    // both sides shrink in the same ratio: 12 groups in that panel have slots of 50, so the strips
    // become 33.3 by 333.3.
    if (1.5f * W > slotWidth) {
        W = slotWidth / 1.5f;
        H = W / 0.1f;
    }
    strips.clear();
    for (unsigned i = 0; i < n; ++i) {
        const float x = area.x1 + float(i) * slotWidth + slotWidth * 0.5f - W * 0.5f;
        const float y = area.y1 + (area.getHeight() - H) * 0.5f;
        strips.emplace_back(x, y, x + W, y + H);
    }
}

void VerticalMonitor::update() {
    if (previewSettings->previewMode != shownMode) {
        shownMode = previewSettings->previewMode;
        if (shownMode == 2)
            show();
        else
            hide();
    }
}

void VerticalMonitor::resize() {
    setSize(getParentRect().getSize());
    updatePosition();
    layout();
}

void VerticalMonitor::draw() {
    if (!isVisible()) return;
    const std::vector<TrackGroupRef>& groups = trackList->getGroups();
    if (groups.size() != strips.size()) layout();
    for (size_t i = 0; i < groups.size() && i < strips.size(); ++i) {
        const TrackGroupRef& group = groups[i];
        const Rectf& strip = strips[i];
        struct Band {
            Rectf rect;
            TrackRef lane;
        };
        std::vector<Band> bands;
        const int lanes = group->getTrackCount();
        if (group->getDeviceConfig().getType() == 10 && lanes == 1) {
            // A single lane of this type fills both halves, 210 each in a strip 420 high. The
            // second rectangle has y1 greater than y2, which is what flips it.
            const float h = strip.getHeight() / 2.0f;
            bands.push_back({Rectf(strip.x1, strip.y1, strip.x2, strip.y1 + h), group->getTrack(0)});
            // The lower blade upside down: top edge at the strip's bottom.
            bands.push_back({Rectf(strip.x1, strip.y2, strip.x2, strip.y1 + h), group->getTrack(0)});
        } else if (lanes > 0) {
            const float h = strip.getHeight() / float(lanes);
            for (int k = 0; k < lanes; ++k)
                bands.push_back({Rectf(strip.x1, strip.y1 + k * h, strip.x2, strip.y1 + (k + 1) * h), group->getTrack(k)});
        }
        for (const Band& band : bands) {
            if (!band.lane) continue;
            AbstractElementRef element = band.lane->getElementAtCursor();
            const DeviceSegment& segment = band.lane->getDeviceSegment();
            // Skipping ends only this band; the group's other bands and its name are still drawn.
            if (!element || !element->canDrawRealtime(segment)) continue;
            // Takes the unlimited scale and the plain pattern width, where StaticMonitor passes
            // getScaleMicroS and the effective width. The last argument is the time since the
            // element's start.
            visualization::drawPoiColumn(element->getTexture(), band.rect, segment.resolution, playing,
                                         float(element->getUnlimitedScaleMicroS(segment)),
                                         float(element->getEffectiveSpacing(segment)),
                                         float(element->getPatternWidth(segment)),
                                         float(timeCursor - element->getStartTime()));
        }
        // Cut to the slot instead of the narrower strip, so a name may run past the strip's right
        // edge.
        const std::string name = utils::truncateText(group->getName(), true, slotWidth, 13.0f);
        const ColorA colour = group->isActive() ? ColorA(1, 1, 1, 1) : ColorA(0.2421f, 0.2421f, 0.2578f, 1);
        Draw::text(name, glm::vec2(strip.x1, strip.y2 + 15.0f), colour, 13.0f);
    }
}

// The margin takes in the name too, whose text is placed 15 below the strip.
Rectf VerticalMonitor::hitArea(const Rectf& strip) {
    return Rectf(strip.x1, strip.y1 - 16.0f, strip.x2, strip.y2 + 16.0f);
}

bool VerticalMonitor::inClip(const MouseEvent& event) const {
    return getClipRect().contains(glm::vec2(event.getPos()));
}

void VerticalMonitor::mouseMove(MouseEvent& event) {
    if (!enabled || event.isHandled() || !inClip(event)) return;
    const glm::vec2 p(event.getPos());
    for (size_t i = 0; i < strips.size(); ++i) {
        const Rectf area = hitArea(strips[i]);
        // Until the next draw, strips may hold more entries than there are groups, so the index is
        // tested before getGroup.
        if (area.contains(p) && i < trackList->getGroupCount())
            Cursor::setTooltip(trackList->getGroup(unsigned(i))->getName(), area);
    }
}

void VerticalMonitor::mouseDown(MouseEvent& event) {
    if (!enabled || event.isHandled() || !inClip(event)) return;
    const glm::vec2 p(event.getPos());
    // A strip is at most two thirds of its slot wide, so the hit areas do not overlap and the
    // first match is the only one.
    for (size_t i = 0; i < strips.size(); ++i)
        if (hitArea(strips[i]).contains(p)) {
            trackList->selectGroup(int(i));
            postEvent(EventCode::scrollToSelectedTrack);
            return;
        }
}

bool VerticalMonitor::newRender() {
    if (isVisible()) {
        if (trackList->updateCurrentElements(seenCurrentElements)) redraw = true;
        if (trackList->updateMainElementIndices(seenMainElements)) redraw = true;
        if (utils::updateIfChanged(shownSelection, trackList->getSelectedTrackIndex())) redraw = true;
        // A header renames its group without telling anyone; the labels here show the names.
        if (utils::updateIfChanged(shownNames, trackList->getGroups(),
                                   [](const TrackGroupRef& group) -> const std::string& { return group->getName(); }))
            redraw = true;
        if (utils::updateIfChanged(shownPlaying, playing)) redraw = true;
        // The columns depend on the time inside the element, so each cursor move needs a frame.
        // SquareMonitor, with its fixed picture area, does without this check.
        if (utils::updateIfChanged(shownCursor, timeCursor)) redraw = true;
    }
    const bool r = redraw;
    // Cleared even while hidden, so a pending request is reported once and not kept.
    redraw = false;
    return r;
}

} // namespace gm
