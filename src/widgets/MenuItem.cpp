/*
 * Paints an ordinary popup row and runs what it was built with. draw() is given the icon column's
 * width and works from back to front: hover fill, label to the right of the column, then the
 * pictures through drawIcons(), which a subclass can replace. The chained setters only fill the
 * icon and right-hand slots or the matched shortcut.
 */
#include "widgets/MenuItem.h"

#include <algorithm>

#include "core/Draw.h"
#include "widgets/TextDrawable.h"

namespace gm {

MenuItem::MenuItem(const std::string& text, std::function<void()> callback) {
    label.setText(text);
    // Calling an empty std::function throws, so it must not reach trigger().
    if (callback) callbacks.push_back(std::move(callback));
}

bool MenuItem::trigger() {
    // A callback may close and release the menu that owns this row; run from a copy.
    const auto run = callbacks;
    for (const auto& callback : run) callback();
    // Asks the copy, because the row itself may be gone by now.
    return !run.empty();
}

glm::vec2 MenuItem::getLabelSize() { return {Draw::measureText(label.getText(), 13.0f).x, 0.0f}; }

void MenuItem::draw(float column) {
    if (hovered && enabled) Draw::rect(rect, ColorA(hoverColor, 1.0f));
    label.setColor(enabled ? ColorA(1.0f, 1.0f, 1.0f, 1.0f) : ColorA(0.3f, 0.3f, 0.3f, 1.0f));
    // With a column of 24, a row at x 100, y 50 gets its text at 124, 66.
    label.setPosition({rect.x1 + column, rect.y1 + 16.0f}, 0);
    Draw::textLine(label, {0.0f, 0.0f});
    drawIcons(column);
}

void MenuItem::drawIcons(float column) {
    // An icon wider than the column keeps its own width: 30 in a column of 24 gets a rect 30 wide.
    if (icon)
        icon->draw(enabled, hovered, Rectf(rect.x1, rect.y1, rect.x1 + std::max(icon->getSize().x, column), rect.y2));
    if (rightDrawable)
        rightDrawable->draw(enabled, hovered,
                            Rectf(rect.x2 - std::max(rightDrawable->getSize().x, 0.0f), rect.y1, rect.x2, rect.y2));
}

MenuItem& MenuItem::setHiddenShortcut(KeyShortcut s) {
    shortcut = s;
    return *this;
}

MenuItem& MenuItem::setShortcutText(KeyShortcut s) {
    auto text = std::make_unique<TextDrawable>(s.toString(), 1, Color(0.442f, 0.442f, 0.458f));
    text->setMargins(36.0f, 24.0f);
    text->setHoverColor(Color(1.0f, 1.0f, 1.0f));
    text->setDisabledColor(Color(0.3f, 0.3f, 0.3f));
    // Replaces whatever drawable was on the right; the row has a single slot there.
    rightDrawable = std::move(text);
    return *this;
}

MenuItem& MenuItem::setIcon(std::unique_ptr<DrawableBase> drawable) {
    icon = std::move(drawable);
    return *this;
}

MenuItem& MenuItem::setRightDrawable(std::unique_ptr<DrawableBase> drawable) {
    rightDrawable = std::move(drawable);
    return *this;
}

void MenuItem::setTextColor(const ColorA& colour) {
    label.setColor(colour);
    const Color rgb(colour);
    for (DrawableBase* d : {icon.get(), rightDrawable.get()}) {
        if (!d) continue;
        d->setColor(rgb);
        d->setHoverColor(rgb);
        d->setDisabledColor(rgb);
    }
}

} // namespace gm
