/*
 * Keeps a row of cells below an optional label and forwards updates, drawing and mouse events to
 * them in the order they were added. Each added cell can grow the component's size, and the number
 * of cells held decides where the next one goes. The pressed flag, set by a press inside the
 * component, gates drags.
 */
#include "ui/ValueSelector.h"

#include <algorithm>

#include "core/Draw.h"

namespace gm {

ValueSelector::ValueSelector(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, const Format& format)
    : UiComponent(parentRect, clipRect, offset, format.align, format.verticalAlign), label(format.label),
      cellSize(format.cellSize), cellSpacing(format.cellSpacing) {
    setSize(getLabelHeight());
    updatePosition();
}

ValueSelector::~ValueSelector() = default;

glm::vec2 ValueSelector::getLabelHeight() const { return label.empty() ? glm::vec2(0.0f) : glm::vec2(0.0f, 30.0f); }

glm::vec2 ValueSelector::nextCellPosition() const {
    // With a label, cells 20 wide and spacing 5, the third cell goes to (50, 30).
    return getLabelHeight() + glm::vec2(float(cells.size()) * (cellSize.x + cellSpacing), 0.0f);
}

void ValueSelector::addCell(std::shared_ptr<SelectorRect> cell) {
    const Rectf& r = cell->getLocalRect();
    // A cell ending at x 70 widens a selector of 50 to 70; one ending at 40 changes nothing.
    setSize({std::max(sizeRect.x2, r.x2), std::max(sizeRect.y2, r.y2)});
    cells.push_back(std::move(cell));
    updatePosition();
}

void ValueSelector::update() {
    for (const auto& cell : cells) cell->update();
}

void ValueSelector::draw() {
    if (!isVisible()) return;
    if (!label.empty()) Draw::text(label, {rect.x1, rect.y1 + 13.0f}, ColorA(1.0f), 13.0f);
    for (const auto& cell : cells) cell->draw();
}

void ValueSelector::mouseMove(MouseEvent& e) {
    if (!enabled || e.isHandled() || !isVisible()) return;
    for (const auto& cell : cells) cell->updateHover(e);
}

void ValueSelector::mouseDrag(MouseEvent& e) {
    if (e.isHandled() || !pressed || !isVisible() || !enabled) return;
    for (const auto& cell : cells) cell->mouseDrag(e);
}

void ValueSelector::mouseDown(MouseEvent& e) {
    if (!isVisible() || !enabled) return;
    // A press someone in front already took (a dialog, a menu) reaches no cell.
    if (e.isHandled()) {
        pressed = false;
        return;
    }
    // The flag depends on the whole rect, label included; the cells are offered the press either
    // way.
    pressed = hits(e);
    for (const auto& cell : cells) cell->mouseDown(e);
}

void ValueSelector::mouseUp(MouseEvent& e) {
    if (!isVisible() || !enabled) return;
    // Cleared before the handled test, so a release someone else took still ends the drag.
    pressed = false;
    if (e.isHandled()) return;
    for (const auto& cell : cells) cell->mouseUp(e);
}

void ValueSelector::mouseDoubleClick(MouseEvent& e) {
    if (!isVisible() || !enabled || e.isHandled()) return;
    for (const auto& cell : cells) cell->mouseDoubleClick(e);
}

bool ValueSelector::newRender() {
    bool any = false;
    // Every cell is asked, so each clears its own change flags.
    for (const auto& cell : cells) any = cell->newRender() || any;
    // Only ever raised here, so a redraw requested on the selector itself survives unchanged
    // cells.
    if (any) redraw = true;
    return UiComponent::newRender();
}

} // namespace gm
