/*
 * Passes updates, events and drawing down to the children in the order they were added, and stops
 * at once while the panel is hidden. Changes come back up through newRender: childrenChanged
 * collects and clears the flags and remembers whether boxed children alone changed, which
 * changedPart reports until the next poll. The stacking methods keep a running height, from which
 * resize derives the layout rect.
 */
#include "ui/Content.h"

#include <algorithm>
#include <cmath>

#include "core/Draw.h"
#include "core/GeometryUtils.h"

namespace gm {

Content::Content(Rectf& layoutRect, Rectf& parentRect) : layoutRect(&layoutRect), parentRect(&parentRect) {}

Content::~Content() {
    stacked.clear();
    children.clear();
}

void Content::update() {
    if (!visible) return;
    for (const auto& child : children) child->update();
}

void Content::resize() {
    if (!visible) return;
    if (width != 0.0f || height != 0.0f) {
        // Scrolling moves the layout rect against the offset: with the parent at x 100, an offset
        // of 30 and a width of 400, it spans 70 to 470.
        const float x = parentRect->x1 - scrollOffset.x, y = parentRect->y1 - scrollOffset.y;
        *layoutRect = Rectf(x, y, x + width, y + height);
    } else {
        *layoutRect = *parentRect;
    }
    for (const auto& child : children) child->resize();
    redraw = true;
}

// Forwarding never stops early: the handled flag decides which child acts.
#define LW_FORWARD(name, Event)                                                                                      \
    void Content::name(Event& e) {                                                                                   \
        if (!visible) return;                                                                                        \
        for (const auto& child : children) child->name(e);                                                           \
    }
// A handler must not add children to this panel: growing the vector would invalidate the iterators
// of the loop that called it.
LW_FORWARD(mouseMove, MouseEvent)
LW_FORWARD(mouseDrag, MouseEvent)
LW_FORWARD(mouseDown, MouseEvent)
LW_FORWARD(mouseUp, MouseEvent)
LW_FORWARD(mouseWheel, MouseEvent)
LW_FORWARD(mouseDoubleClick, MouseEvent)
LW_FORWARD(keyDown, KeyEvent)
LW_FORWARD(keyUp, KeyEvent)
#undef LW_FORWARD

void Content::show() {
    // Set first, because resize and update return early while the panel is hidden.
    visible = true;
    redraw = true;
    resize();
    update();
}

void Content::hide() {
    visible = false;
    redraw = false;
}

void Content::draw() {
    if (!visible) return;
    // Fills the visible area, not the layout rect, which may be scrolled or smaller.
    Draw::rect(*parentRect, background);
    for (const auto& child : children) child->draw();
}

void Content::drawOverlay() {
    if (!visible) return;
    for (const auto& child : children) child->drawOverlay();
}

bool Content::newRender() {
    // A hidden panel leaves its children's flags for when it is shown.
    if (!visible) return false;
    return childrenChanged();
}

bool Content::childrenChanged() {
    // A redraw asked for by the panel itself concerns all of it, so a partial answer is ruled out
    // from the start.
    bool any = false, boxedOnly = !redraw;
    Rectf part;
    for (const auto& child : children) {
        if (!child->newRender()) continue;
        // Shown or hidden, a child may have left pixels outside its rect to others.
        const bool boxed = child->isVisible() &&
                           std::find(boxedChildren.begin(), boxedChildren.end(), child.get()) != boxedChildren.end();
        if (!boxed) {
            boxedOnly = false;
        } else {
            // Whole pixels around a rect whose edges may fall between them.
            const Rectf& r = child->getRect();
            // Edges at 10.4 and 20.6 become 9 and 22.
            const Rectf around(std::floor(r.x1) - 1.0f, std::floor(r.y1) - 1.0f, std::ceil(r.x2) + 1.0f,
                               std::ceil(r.y2) + 1.0f);
            // The first boxed child starts the part and later ones widen it. After an unboxed
            // change its value no longer matters, since changedPart then answers false.
            part = any && boxedOnly ? utils::unionRect(part, around) : around;
        }
        any = true;
    }
    const bool result = any || redraw;
    boxedOnlyChanged = any && boxedOnly;
    boxedPart = part;
    // Each change is reported once, so changedPart has to be asked before the next poll overwrites
    // its answer.
    redraw = false;
    return result;
}

bool Content::changedPart(Rectf& part) const {
    if (!boxedOnlyChanged) return false;
    part = boxedPart;
    return true;
}

void Content::stackComponent(const std::shared_ptr<UiComponent>& component, const float& spacing) {
    // Placed at the height reached so far, which is raised afterwards: at height 40, a component
    // 20 high with spacing 5 gets offset 40 and leaves the height at 65.
    component->setOffset({component->getOffset().x, height});
    component->setVerticalAlign(0);
    children.push_back(component);
    height += component->getHeight() + spacing;
    stacked.push_back({component, int(spacing)});
}

void Content::addSpacing(float space) {
    height += space;
}

void Content::restack() {
    float h = float(stackStart);
    for (const StackedComponent& entry : stacked) {
        // A hidden component takes neither its height nor its spacing, so those below move up
        // without a gap.
        if (entry.component->isHidden()) continue;
        entry.component->setOffset({entry.component->getOffset().x, h});
        h += float(entry.spacing) + entry.component->getHeight();
    }
    height = h;
    // The children take up their new offsets here; the panel's own layout rect follows the new
    // height only at its next resize.
    for (const auto& child : children) child->resize();
}

} // namespace gm
