/*
 * Lays the track groups out as a near-square grid and paints, for each lane, part of the texture
 * of the element at the play cursor. layoutCells fills cells in group order, so a cell's index is
 * also the group index that draw and the mouse handlers use. update follows the preview mode and a
 * changed group count, and newRender compares remembered values with the current ones to decide
 * whether a frame is due.
 */
#include "preview/SquareMonitor.h"

#include <algorithm>
#include <cmath>

#include "core/ChangeCheck.h"
#include "core/Cursor.h"
#include "core/Draw.h"
#include "core/EventCodes.h"
#include "core/EventQueue.h"
#include "core/Globals.h"
#include "core/TimeUtils.h"
#include "model/PreviewSettings.h"
#include "model/TrackList.h"

namespace gm {

namespace {
const ColorA kInactive(0.2421f, 0.2421f, 0.2578f, 1.0f);
const Area kPictureArea(0, 0, 200, 200);
} // namespace

SquareMonitor::SquareMonitor(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset,
                             std::shared_ptr<TrackList> trackList_, std::shared_ptr<PreviewSettings> settings)
    : UiComponent(parentRect, clipRect, offset, alignCentre, alignCentre), trackList(std::move(trackList_)),
      previewSettings(std::move(settings)) {
    lastGroupCount = trackList->getGroupCount();
    resize();
}

SquareMonitor::~SquareMonitor() = default;

void SquareMonitor::resize() {
    setSize(getParentRect().getSize());
    updatePosition();
    layoutCells();
}

void SquareMonitor::layoutCells() {
    cells.clear();
    const unsigned n = trackList->getGroupCount();
    const float w = rect.getWidth(), h = rect.getHeight();
    if (n == 0 || w <= 0.0f || h <= 0.0f) return;
    // f is one over the side of a square of area w * h / n, so cx * cy equals n before rounding.
    // With n = 5 in 400 by 200, cx is about 3.16 and cy about 1.58.
    const float f = std::sqrt(float(n)) / std::sqrt(w * h);
    const float cx = w * f, cy = h * f;
    const float fx = std::floor(cx), fy = std::floor(cy);
    int columns, rows;
    float side;
    glm::vec2 cell;
    // The count with the smaller fraction is rounded down and the other is derived from it, so
    // that columns * rows still covers n. In the example 0.58 > 0.16 gives 3 columns, ceil(5 / 3)
    // = 2 rows, cells of 133.3 by 100 and a side of 100.
    if (cy - fy > cx - fx) {
        // A floor of zero would be a divisor below; returning here leaves cells empty.
        if (fx <= 0.0f) return;
        columns = int(fx);
        rows = int(std::ceil(float(n) / fx));
        cell = {w / float(columns), h / float(rows)};
        // Rounding the columns down makes the cell wider than the ideal square and no taller, so
        // the height is the limit. The other branch mirrors this with the width.
        side = std::min(170.0f, cell.y);
    } else {
        if (fy <= 0.0f) return;
        rows = int(fy);
        columns = int(std::ceil(float(n) / fy));
        cell = {w / float(columns), h / float(rows)};
        side = std::min(170.0f, cell.x);
    }
    const glm::vec2 margin((cell.x - side) / 2.0f, (cell.y - side) / 2.0f);
    for (unsigned i = 0; i < n; ++i) {
        const int column = int(i) % columns;
        const int row = int(i) / columns;
        const glm::vec2 at = position + margin + glm::vec2(column * cell.x, row * cell.y);
        // 13 in on every side and 13 up: 26 below remain for the name.
        cells.emplace_back(at.x + 13.0f, at.y, at.x + side - 13.0f, at.y + side - 26.0f);
    }
}

void SquareMonitor::update() {
    if (previewSettings->previewMode != lastPreviewMode) {
        lastPreviewMode = previewSettings->previewMode;
        if (lastPreviewMode == 0 || lastPreviewMode == 1)
            show();
        else
            hide();
    }
    // lastGroupCount stands still while hidden, so a count that changed meanwhile is caught by the
    // first update after showing.
    if (isVisible() && trackList->getGroupCount() != lastGroupCount) {
        lastGroupCount = trackList->getGroupCount();
        layoutCells();
    }
}

bool SquareMonitor::newRender() {
    if (isVisible()) {
        // The checks are separate statements instead of one || chain because each also moves its
        // own mark; a skipped one would report its change again on the next call.
        if (trackList->updateCurrentElements(seenCurrentElements)) redraw = true;
        if (trackList->updateMainElementIndices(seenMainElements)) redraw = true;
        if (utils::updateIfChanged(lastSelectedTrack, trackList->getSelectedTrackIndex())) redraw = true;
        // A header renames its group without telling anyone; the labels here show the names.
        if (utils::updateIfChanged(shownNames, trackList->getGroups(),
                                   [](const TrackGroupRef& group) -> const std::string& { return group->getName(); }))
            redraw = true;
        if (utils::updateIfChanged(lastPlaying, playing)) redraw = true;
    }
    const bool r = redraw;
    redraw = false;
    return r;
}

void SquareMonitor::draw() {
    if (!isVisible()) return;
    const std::vector<TrackGroupRef>& groups = trackList->getGroups();
    // The groups may have changed since the last update. The loop still tests both sizes, because
    // layoutCells can leave no cells.
    if (groups.size() != cells.size()) layoutCells();
    for (size_t i = 0; i < groups.size() && i < cells.size(); ++i) {
        const TrackGroupRef& group = groups[i];
        const Rectf& cell = cells[i];
        auto picture = [](const TrackRef& lane, const Rectf& target) {
            if (!lane) return;
            AbstractElementRef element = lane->getElementAtCursor();
            if (element && element->canDrawRealtime(lane->getDeviceSegment()))
                Draw::textureArea(element->getTexture(), target, kPictureArea);
        };
        const int lanes = group->getTrackCount();
        // One lane fills both halves: in a cell 74 high the upper picture spans 0 to 37 and the
        // lower one runs from 74 back to 37.
        if (group->getDeviceConfig().getType() == 10 && lanes == 1) {
            const float half = cell.getHeight() / 2.0f;
            picture(group->getTrack(0), Rectf(cell.x1, cell.y1, cell.x2, cell.y1 + half));
            // Mirrored upside down: top and bottom edges exchanged.
            picture(group->getTrack(0), Rectf(cell.x1, cell.y1 + 2.0f * half, cell.x2, cell.y1 + half));
        } else if (lanes > 0) {
            const float band = cell.getHeight() / float(lanes);
            for (int k = 0; k < lanes; ++k)
                picture(group->getTrack(k), Rectf(cell.x1, cell.y1 + k * band, cell.x2, cell.y1 + (k + 1) * band));
        }
        const ColorA colour = group->isActive() ? ColorA(1, 1, 1, 1) : kInactive;
        Draw::strokedRect(cell, colour, 1.0f);
        if (cell.getWidth() > 20.0f)
            Draw::text(utils::truncateText(group->getName(), true, cell.getWidth(), 13.0f),
                       glm::vec2(cell.x1, cell.y2 + 15.0f), colour, 13.0f);
    }
}

bool SquareMonitor::accepts(const MouseEvent& event) const {
    return !hidden && !event.isHandled() && getClipRect().contains(glm::vec2(event.getPos()));
}

void SquareMonitor::mouseDown(MouseEvent& event) {
    if (!accepts(event)) return;
    const glm::vec2 p(event.getPos());
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i].contains(p)) {
            trackList->selectGroup(int(i));
            postEvent(EventCode::scrollToSelectedTrack);
            return;
        }
}

void SquareMonitor::mouseMove(MouseEvent& event) {
    if (!accepts(event)) return;
    const glm::vec2 p(event.getPos());
    for (size_t i = 0; i < cells.size(); ++i) {
        // The area reaches 16 past the cell to take in the name, drawn at y2 + 15, whereas a click
        // counts only inside the cell. Cells can outlast a removed group until the next layout,
        // hence the index test.
        const Rectf area(cells[i].x1, cells[i].y1 - 16.0f, cells[i].x2, cells[i].y2 + 16.0f);
        if (area.contains(p) && i < trackList->getGroupCount())
            Cursor::setTooltip(trackList->getGroup(unsigned(i))->getName(), area);
    }
}

} // namespace gm
