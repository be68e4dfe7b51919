/*
 * Builds the parts of the editor around one shared colour pointer and passes each event on to them
 * through a single list. The parts do not talk to each other: they meet in the colour they edit.
 * The editor itself only tracks the pointer entering and leaving, which decides when a colour is
 * recorded. Rebinding replaces the number fields and rebuilds the list.
 */
#include "widgets/ColorEdit.h"

#include "core/FocusGroup.h"
#include "model/ColorHistory.h"
#include "widgets/ColorHistoryComponent.h"
#include "widgets/ColorWheel.h"
#include "widgets/FavoriteColorsComponent.h"
#include "widgets/TextArrayColor.h"

namespace gm {

ColorEdit::ColorEdit(Rectf& parentRect, Rectf& clipRect, const glm::vec2& offset, Color* color, const Format& fmt)
    : UiComponent(parentRect, clipRect, offset, fmt.align, fmt.verticalAlign), format(fmt), width(fmt.width),
      color(color) {
    // The 25 taken off the wheel hold the 15 wide history column and a gap of 10. At width 200
    // with both rows shown the wheel is 175 and the height 175 + 16 + 16 + 25 = 232.
    const float wheelSize = fmt.showHistory ? width - 25.0f : width;
    height = wheelSize + 16.0f + 16.0f + (fmt.showFavorites ? 25.0f : 0.0f);
    // The parts take rect as their parent, so it is settled before they are built.
    setSize({width, height});
    updatePosition();

    colorWheel = std::make_shared<ColorWheel>(
        rect, clipRect, glm::vec2(0.0f), color,
        ColorWheel::Format().setSize(wheelSize).setAlign(0, 0).setShowPreview(fmt.showPreview));
    if (fmt.showHistory)
        historyRow = std::make_shared<ColorHistoryComponent>(
            rect, clipRect, glm::vec2(0.0f), color,
            ColorHistoryComponent::Format().setVertical(1).setSize({15.0f, 175.0f}).setAlign(1, 0));
    if (fmt.showFavorites)
        favoritesRow = std::make_shared<FavoriteColorsComponent>(
            rect, clipRect, glm::vec2(0.0f, wheelSize + 10.0f), color,
            FavoriteColorsComponent::Format().setVertical(0).setSize({200.0f, 15.0f}).setAlign(0, 0));
    makeFields(color);
}

ColorEdit::~ColorEdit() = default;

void ColorEdit::makeFields(Color* c) {
    TextArray::Format field;
    field.setSize({format.fieldWidth, 16.0f})
        .setAlign(1)
        .setVerticalAlign(1)
        .setTextAlign(format.fieldTextAlign)
        .setMaxLength(6)
        .setColorBackground({0.2421f, 0.2421f, 0.2578f, 1.0f})
        .setColorFocusBackground({0.0f, 0.0f, 0.0f, 1.0f})
        .setFocusGroup(FocusGroup::create());
    // With the default width 30 and spacing 4 a step is 34, so red, green and blue get offsets 68,
    // 34 and 0.
    const float step = format.fieldWidth + format.fieldSpacing;
    redField = std::make_shared<TextArrayColor>(rect, *clipRect, glm::vec2(2.0f * step, 0.0f), c->r,
                                                TextArray::Format(field).setLabel("RGB:"));
    greenField = std::make_shared<TextArrayColor>(rect, *clipRect, glm::vec2(step, 0.0f), c->g,
                                                  TextArray::Format(field).setLabel(""));
    blueField = std::make_shared<TextArrayColor>(rect, *clipRect, glm::vec2(0.0f), c->b, field);
    // Each set of fields gets a group of its own, so a rebind does not mix old and new fields.
    field.focusGroup->add(redField);
    field.focusGroup->add(greenField);
    field.focusGroup->add(blueField);
    collectComponents();
}

void ColorEdit::collectComponents() {
    // The list shares ownership of the parts. Without the clear, fields replaced by a rebind would
    // stay alive here and go on receiving events for the old colour.
    components.clear();
    if (historyRow) components.push_back(historyRow);
    if (favoritesRow) components.push_back(favoritesRow);
    components.push_back(colorWheel);
    components.push_back(blueField);
    components.push_back(greenField);
    components.push_back(redField);
}

// Must not be called from inside one of the forwarding loops, for instance by a part's handler:
// makeFields refills components, which invalidates the loop's iterator.
void ColorEdit::bindColor(Color* c) {
    color = c;
    colorWheel->bindColor(c);
    // The fields hold their number by reference: new fields are bound to the new colour.
    makeFields(c);
    redraw = true;
}

void ColorEdit::update() {
    for (auto& c : components)
        c->update();
}

void ColorEdit::draw() {
    for (auto& c : components)
        c->draw();
}

void ColorEdit::resize() {
    updatePosition();
    for (auto& c : components)
        c->resize();
}

void ColorEdit::mouseMove(MouseEvent& e) {
    if (historyRow) {
        const glm::vec2 p(e.getPos());
        const bool inside = p.x >= rect.x1 && p.x <= rect.x2 && p.y >= rect.y1 && p.y <= rect.y2;
        if (inside) {
            mouseInside = true;
            if (!mouseWasInside) {
                mouseWasInside = true;
                redraw = true;
            }
        } else {
            mouseInside = false;
            if (mouseWasInside) {
                mouseWasInside = false;
                // Recording waits for the pointer to leave, so a wheel drag through many shades
                // inside the editor adds just the final one. Leaving again with the colour
                // unchanged adds nothing.
                if (*color != historyRow->lastColor) {
                    ColorHistory::getInstance()->addColor(*color);
                    historyRow->lastColor = *color;
                }
                redraw = true;
            }
        }
    }
    // Forwarded even when the pointer is outside, so the parts also see the move that leaves them.
    for (auto& c : components)
        c->mouseMove(e);
}

void ColorEdit::mouseDrag(MouseEvent& e) {
    for (auto& c : components)
        c->mouseDrag(e);
}

void ColorEdit::mouseDown(MouseEvent& e) {
    for (auto& c : components)
        c->mouseDown(e);
}

void ColorEdit::mouseUp(MouseEvent& e) {
    for (auto& c : components)
        c->mouseUp(e);
}

void ColorEdit::mouseWheel(MouseEvent& e) {
    for (auto& c : components)
        c->mouseWheel(e);
}

void ColorEdit::mouseDoubleClick(MouseEvent& e) {
    for (auto& c : components)
        c->mouseDoubleClick(e);
}

void ColorEdit::keyDown(KeyEvent& e) {
    for (auto& c : components)
        c->keyDown(e);
}

void ColorEdit::keyUp(KeyEvent& e) {
    for (auto& c : components)
        c->keyUp(e);
}

bool ColorEdit::newRender() {
    bool any = false;
    // The call stands before the or so that every part is asked; with any first, the parts after
    // the first true one would be skipped.
    for (auto& c : components)
        any = c->newRender() || any;
    const bool own = redraw;
    redraw = false;
    return any || own;
}

} // namespace gm
