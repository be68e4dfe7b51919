/*
 * Fits the current panel and two scroll bars into the owner's rect. Both bars hold pointers to
 * contentRect, viewRect and scrollOffset, so scrolling only has to write the offset; update()
 * notices that it differs from lastScrollOffset, hands it to the panel and lays everything out
 * again. A changed panel size is found the same way. Layout keeps a fixed order: place the
 * content, decide which bars are needed, then resize the panel against the result.
 */
#include "ui/ScrollableWindow.h"

#include "core/Draw.h"

namespace gm {

ScrollableWindow::ScrollableWindow(Rectf& parentRect)
    : Window(parentRect), lastViewRect(parentRect), lastContentSize(parentRect.getSize()) {
    verticalBar.vertical = true;
    horizontalBar.vertical = false;
    verticalBar.setup(&contentRect, &viewRect, &scrollOffset);
    horizontalBar.setup(&contentRect, &viewRect, &scrollOffset);
    resize();
}

void ScrollableWindow::placeContentRect() {
    if (!currentContent) return;
    // Scrolling moves the content the other way: a parent at x 100 with an offset of 30 puts the
    // panel at 70.
    const float x = parentRect->x1 - scrollOffset.x, y = parentRect->y1 - scrollOffset.y;
    contentRect = Rectf(x, y, x + currentContent->getWidth(), y + currentContent->getHeight());
}

void ScrollableWindow::updateContentRect() {
    if (!currentContent) return;
    placeContentRect();
    layoutScrollBars();
    currentContent->resize();
}

// Each bar takes room from the other's axis, so the two decisions are linked. The vertical one
// comes first, using the horizontal bar's state from the previous layout; the horizontal one then
// uses the new vertical result. In a 200 by 100 rect with 16 point bars, none shown or reserved, a
// 190 by 120 panel needs the vertical bar, which leaves 184 of width, so it needs the horizontal
// one too.
void ScrollableWindow::layoutScrollBars() {
    const Rectf& p = *parentRect;
    const float cw = currentContent ? currentContent->getWidth() : 0.0f;
    const float ch = currentContent ? currentContent->getHeight() : 0.0f;
    viewRect = p;
    bool verticalNeeded = false, horizontalNeeded = false;
    if (!verticalBar.disabled) {
        float available = p.getHeight();
        if (horizontalBar.shown || horizontalBar.reserved) available -= horizontalBar.thickness;
        if (ch > available) {
            verticalNeeded = true;
            viewRect.x2 -= verticalBar.thickness;
        } else if (verticalBar.reserved) {
            viewRect.x2 -= verticalBar.thickness;
        } else {
            scrollOffset.y = 0.0f;
        }
    }
    if (!horizontalBar.disabled) {
        float available = p.getWidth();
        if (verticalNeeded || verticalBar.reserved) available -= verticalBar.thickness;
        if (cw > available) {
            horizontalNeeded = true;
            viewRect.y2 -= horizontalBar.thickness;
        } else if (horizontalBar.reserved) {
            viewRect.y2 -= horizontalBar.thickness;
        } else {
            scrollOffset.x = 0.0f;
        }
    }
    verticalBar.shown = verticalNeeded;
    horizontalBar.shown = horizontalNeeded;
    // A branch above may have zeroed an offset after the content was placed; with both bars
    // needed, neither did.
    if (!(verticalNeeded && horizontalNeeded)) placeContentRect();
    verticalBar.layout();
    horizontalBar.layout();
    // While invalidated is set, lastViewRect keeps its old value, so a later layout still picks up
    // the changed view.
    if (!invalidated && viewRect != lastViewRect) {
        updateFbo();
        lastViewRect = viewRect;
    }
}

void ScrollableWindow::resize() {
    contents.requestRedraw();
    // Layout and updateFbo() are skipped for so small an area; a later resize() clears the flag
    // once there is room.
    if (parentRect->getHeight() < 2.0f || parentRect->getWidth() < 2.0f) {
        collapsed = true;
        return;
    }
    collapsed = false;
    if (currentContent) {
        placeContentRect();
        layoutScrollBars();
        currentContent->resize();
    }
    if (!invalidated) updateFbo();
    contents.resize();
}

void ScrollableWindow::update() {
    if (collapsed || !currentContent) return;
    if (currentContent->isScrollResetRequested()) {
        // setScroll() also stops any easing, which would otherwise carry on toward the old target
        // after the reset.
        verticalBar.setScroll(0.0f);
        horizontalBar.setScroll(0.0f);
        scrollOffset = {0.0f, 0.0f};
        currentContent->resize();
        currentContent->clearScrollResetRequest();
    }
    if (scrollOffset != lastScrollOffset) {
        currentContent->setScrollOffset(scrollOffset);
        updateContentRect();
        lastScrollOffset = scrollOffset;
    }
    if (currentContent->getSize() != lastContentSize) {
        updateContentRect();
        lastContentSize = currentContent->getSize();
    }
    // The bars ease after the comparison above, so their step reaches the panel in the next
    // update().
    verticalBar.update();
    horizontalBar.update();
    contents.update();
}

void ScrollableWindow::draw() {
    if (collapsed) return;
    Draw::rect(*parentRect, ColorA(0.08f, 0.08f, 0.08f, 1.0f));
    Window::draw();
    verticalBar.draw();
    horizontalBar.draw();
    Draw::flush();
}

// The bars never mark an event handled, so the panels see every event after them.
#define LW_BARS_THEN_PANELS(name)                                                                                    \
    void ScrollableWindow::name(MouseEvent& e) {                                                                     \
        if (collapsed) return;                                                                                       \
        verticalBar.name(e);                                                                                         \
        horizontalBar.name(e);                                                                                       \
        contents.name(e);                                                                                            \
    }
LW_BARS_THEN_PANELS(mouseMove)
LW_BARS_THEN_PANELS(mouseDrag)
LW_BARS_THEN_PANELS(mouseDown)
LW_BARS_THEN_PANELS(mouseUp)
LW_BARS_THEN_PANELS(mouseWheel)
#undef LW_BARS_THEN_PANELS

void ScrollableWindow::keyDown(KeyEvent& e) {
    if (!collapsed) contents.keyDown(e);
}

void ScrollableWindow::keyUp(KeyEvent& e) {
    if (!collapsed) contents.keyUp(e);
}

void ScrollableWindow::mouseDoubleClick(MouseEvent& e) {
    if (!collapsed) contents.mouseDoubleClick(e);
}

void ScrollableWindow::selectContent(int index) {
    if (index < 0 || size_t(index) >= contents.size()) return;
    contents.select(unsigned(index));
    currentContent = contents.at(unsigned(index));
    // Every panel comes back where it was left.
    scrollOffset = currentContent->getScrollOffset();
    // Marks the restored offset as already applied, so update() does not take the switch itself
    // for a scroll.
    lastScrollOffset = scrollOffset;
    updateContentRect();
}

void ScrollableWindow::setScrollBarFormat(const ScrollBar::Format& format) {
    verticalBar.setFormat(format);
    horizontalBar.setFormat(format);
}

// Both flags are written, so this call and its horizontal twin undo each other and the plain wheel
// drives a single bar.
void ScrollableWindow::setWheelScrollsVertical() {
    verticalBar.plainWheel = true;
    horizontalBar.plainWheel = false;
}

void ScrollableWindow::setWheelScrollsHorizontal() {
    horizontalBar.plainWheel = true;
    verticalBar.plainWheel = false;
}

} // namespace gm
