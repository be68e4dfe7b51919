/*
 * Scrolls by whole rows but draws at a finer offset: input changes topRow and scrollTarget, and
 * update() brings scrollCurrent to that target over several frames. Rows, thumb and hit tests are
 * computed from scrollCurrent, so a click lands on the row seen at that moment. Items come from
 * the subclass on demand; when their number changes, update() clamps the scroll and gives a list
 * without a selection its first row. The rectangles come from layout(), which has to run again
 * after a move or resize.
 */
#include "ui/ScrollableSelector.h"

#include <algorithm>
#include <cmath>

#include "core/Draw.h"

namespace gm {

namespace {

bool inside(const Rectf& r, const MouseEvent& e) { return r.contains(glm::vec2(e.getX(), e.getY())); }

Rectf moved(const Rectf& r, const glm::vec2& by) { return Rectf(r.x1 + by.x, r.y1 + by.y, r.x2 + by.x, r.y2 + by.y); }

} // namespace

ScrollableSelector::ScrollableSelector(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, Format format)
    : UiComponent(parentRect, clipRect, offset, format.align, format.verticalAlign), textColor(format.textColor),
      titleTextColor(format.titleTextColor), backgroundColor(format.backgroundColor),
      titleBackgroundColor(format.titleBackgroundColor), thumbColor(format.thumbColor),
      selectedColor(format.selectedColor), hoverColor(format.hoverColor), columnTitles(std::move(format.columnTitles)),
      rowHeight(format.rowHeight), columnWidths(std::move(format.columnWidths)),
      columnAligns(std::move(format.columnAligns)), visibleRows(format.visibleRows) {
    // Title and footer add two rows to the visible ones: 6 rows of 20 points give a height of 160.
    setSize({format.width, float(visibleRows + 2) * rowHeight});
    layout();
}

ScrollableSelector::~ScrollableSelector() = default;

void ScrollableSelector::layout() {
    updatePosition();
    const float w = sizeRect.getWidth(), h = sizeRect.getHeight(), r = rowHeight, v = float(visibleRows);
    titleRect = moved(Rectf(0, 0, w, r), position);
    listRect = moved(Rectf(0, r, w, r + v * r), position);
    footerRect = moved(Rectf(0, r + v * r, w, h), position);
    // The bar lies over the rightmost 12 points of the list, so hit tests have to try it before
    // the rows.
    scrollBarRect = Rectf(listRect.x2 - 12.0f, listRect.y1, listRect.x2, listRect.y2);
}

int ScrollableSelector::getMaxTopRow() { return std::max(0, int(getItemCount()) - visibleRows); }

bool ScrollableSelector::hasSelection() {
    for (const auto& item : getItems())
        if (item->isSelected()) return true;
    return false;
}

// Uses the eased offset, not the target: with rows of 20 and an offset of 40, row 3 starts 20
// points below the list's top. Rows scrolled out get rectangles outside the list, so callers test
// the bounds themselves.
Rectf ScrollableSelector::getRowRect(int i) const {
    const float top = listRect.y1 + float(i) * rowHeight - scrollCurrent;
    return Rectf(listRect.x1, top, listRect.x1 + sizeRect.getWidth(), top + rowHeight);
}

bool ScrollableSelector::isRightAligned(size_t column) const {
    return column < columnAligns.size() && columnAligns[column] == 1;
}

float ScrollableSelector::getColumnOffset(size_t column) const {
    if (columnWidths.empty()) return 0.0f;
    float offset = 0.0f;
    // Columns past the last width reuse it: widths 100 and 50 put column 3 at 100 + 50 + 50 = 200.
    for (size_t k = 0; k < column; ++k) offset += columnWidths[std::min(k, columnWidths.size() - 1)];
    return offset;
}

Rectf ScrollableSelector::getThumbRect() {
    const float t = scrollBarRect.getHeight();
    const size_t n = getItemCount();
    if (n <= size_t(visibleRows)) return scrollBarRect;
    // With 12 rows of 20, 6 of them visible and a 120 point track, an offset of 60 puts the thumb
    // 30 down and makes it 60 long.
    const float top = scrollBarRect.y1 + scrollCurrent * t / (float(n) * rowHeight);
    return Rectf(scrollBarRect.x1, top, scrollBarRect.x2, top + float(visibleRows) * t / float(n));
}

// Does not clamp, so callers pass a row from 0 to getMaxTopRow(). Only the target jumps; update()
// moves the list.
void ScrollableSelector::setTopRow(int row) {
    if (row == topRow) return;
    topRow = row;
    scrollTarget = float(topRow) * rowHeight;
    redraw = true;
}

void ScrollableSelector::scrollToMouse(const MouseEvent& e) {
    const int m = getMaxTopRow();
    const float t = scrollBarRect.getHeight();
    // The track's height maps onto 0 to m: with m = 6 and 120 points, a mouse 45 down gives 2.25,
    // so row 2. A drag may leave the track, hence the clamp.
    const int row = int(std::round(float(m) / t * (float(e.getY()) - scrollBarRect.y1)));
    setTopRow(std::clamp(row, 0, m));
}

void ScrollableSelector::updateHover(const MouseEvent& e) {
    const int before = hoveredRow;
    const size_t n = getItemCount();
    if (inside(scrollBarRect, e) && n > size_t(visibleRows)) {
        hoveredRow = -1;
    } else if (inside(listRect, e)) {
        if (n > 0) {
            hoveredRow = -1;
            for (size_t i = 0; i < n; ++i)
                if (inside(getRowRect(int(i)), e)) {
                    hoveredRow = int(i);
                    break;
                }
        }
    } else {
        hoveredRow = -1;
    }
    if (hoveredRow != before) redraw = true;
}

void ScrollableSelector::update() {
    if (!isVisible() || !enabled) return;
    const size_t count = getItemCount();
    if (count != knownItemCount) {
        redraw = true;
        knownItemCount = count;
        if (topRow > getMaxTopRow()) {
            topRow = getMaxTopRow();
            scrollTarget = float(topRow) * rowHeight;
        }
        if (count != 0 && !hasSelection()) {
            const auto items = getItems();
            // getItems() and getItemCount() are separate overrides, so the list itself is checked
            // before front().
            if (!items.empty()) items.front()->select();
        }
    }
    if (scrollCurrent != scrollTarget) {
        // Half the remaining distance goes each frame, and the snap below half a point ends the
        // easing instead of letting it creep on. A move of one 20 point row takes seven updates.
        if (std::abs(scrollTarget - scrollCurrent) < 0.5f)
            scrollCurrent = scrollTarget;
        else
            scrollCurrent += (scrollTarget - scrollCurrent) * 0.5f;
        // The row under a still mouse changes as the list moves.
        updateHover(lastMouseEvent);
        redraw = true;
    }
}

void ScrollableSelector::drawColumns(const std::vector<std::string>& texts, float left, float top,
                                     const Color& colour) const {
    for (size_t j = 0; j < texts.size(); ++j) {
        float x = left + 5.0f + getColumnOffset(j);
        // The anchor is this text's right edge, so it starts its own width further left.
        if (isRightAligned(j)) x -= Draw::measureText(texts[j], 13.0f).x;
        Draw::text(texts[j], {x, top + 13.0f}, ColorA(colour, 1.0f), 13.0f);
    }
}

void ScrollableSelector::draw() {
    if (!isVisible()) return;
    Draw::rect(listRect, ColorA(backgroundColor, 1.0f));
    const auto items = getItems();
    for (size_t i = 0; i < items.size(); ++i) {
        const Rectf row = getRowRect(int(i));
        // Rows partly outside the list are covered by the title and footer drawn after them.
        if (!(row.y1 > titleRect.y1 && row.y2 < footerRect.y2)) continue;
        if (int(i) == hoveredRow) Draw::rect(row, hoverColor);
        // Drawn after the hover fill, so with opaque colours a selected row looks selected even
        // under the mouse.
        if (items[i]->isSelected()) Draw::rect(row, selectedColor);
        drawColumns(items[i]->getTexts(), row.x1, row.y1, textColor);
    }
    Draw::rect(titleRect, ColorA(titleBackgroundColor, 1.0f));
    drawColumns(columnTitles, rect.x1, rect.y1, titleTextColor);
    Draw::rect(footerRect, ColorA(titleBackgroundColor, 1.0f));
    if (getItemCount() > size_t(visibleRows)) {
        Draw::rect(scrollBarRect, ColorA(backgroundColor, 1.0f));
        const Rectf thumb = getThumbRect();
        Draw::rect(Rectf(thumb.x1 + 4.0f, thumb.y1 + 4.0f, thumb.x2 - 4.0f, thumb.y2 - 4.0f), ColorA(thumbColor, 1.0f));
    }
}

void ScrollableSelector::mouseMove(MouseEvent& e) {
    if (!isVisible() || !enabled) return;
    if (e.isHandled()) {
        // Another component took the mouse: no row stays under it.
        if (hoveredRow != -1) {
            hoveredRow = -1;
            redraw = true;
        }
        return;
    }
    lastMouseEvent = e;
    updateHover(e);
}

void ScrollableSelector::mouseDrag(MouseEvent& e) {
    if (e.isHandled() || !dragging || !isVisible() || !enabled) return;
    scrollToMouse(e);
}

void ScrollableSelector::mouseDown(MouseEvent& e) {
    if (e.isHandled() || !isVisible() || !enabled || !e.isLeft()) return;
    if (inside(scrollBarRect, e) && getItemCount() > size_t(visibleRows)) {
        dragging = true;
        scrollToMouse(e);
        return;
    }
    // Rows partly scrolled out reach under the title and footer; a click there must not select
    // them.
    if (!inside(listRect, e)) return;
    const auto items = getItems();
    for (size_t i = 0; i < items.size(); ++i) {
        if (!inside(getRowRect(int(i)), e)) continue;
        for (const auto& item : items) item->deselect();
        items[i]->select();
        redraw = true;
    }
}

void ScrollableSelector::mouseUp(MouseEvent&) {
    // A drag ends at any release, whoever took it.
    if (!isVisible() || !enabled) return;
    dragging = false;
}

void ScrollableSelector::mouseWheel(MouseEvent& e) {
    if (e.isHandled() || !isVisible() || !enabled) return;
    lastMouseEvent = e;
    updateHover(e);
    if (!inside(listRect, e)) return;
    // Fractions are cut toward zero, so 0.8 moves nothing; a positive increment moves toward the
    // first row.
    const int steps = int(std::trunc(e.getWheelIncrement()));
    setTopRow(std::min(std::max(0, topRow - steps), getMaxTopRow()));
}

} // namespace gm
