/*
 * Lets the user edit the single colour of a solid element. The editor holds a pointer to the
 * panel's color; while visible, update() sets that copy against the element through updateValue,
 * and draw() paints the circle from the same copy, so it shows an edit directly.
 */
#include "options/ZoSolidOptions.h"

#include "core/Draw.h"
#include "options/PanelStyle.h"
#include "widgets/ColorEdit.h"

namespace gm {

ZoSolidOptions::ZoSolidOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                               std::shared_ptr<Preview> preview)
    : ElementOptions(parentRect, clipRect, std::move(trackList), std::move(preview)) {
    setSize(250.0f, 277.0f);
    colorEdit = std::make_shared<ColorEdit>(parentRect, clipRect, glm::vec2(0.0f, 55.0f), &color,
                                            panelStyle::colorEditFormat(2));
    addChild(colorEdit);
}

ZoSolidOptions::~ZoSolidOptions() = default;

void ZoSolidOptions::update() {
    if (!visible) return;
    takeSizingCodes();
    std::shared_ptr<ZoSolidElement> element = getElement();
    label = editingDefault ? "Color: Set default solid" : "Color: Solid";
    const bool reload = reloadTest(element);
    updateValue<Color>(element->getColor(), color, lastColor, reload,
                       [](const std::shared_ptr<ZoSolidElement>& e, const TrackRef&, Color c) { e->setColor(c); });
    for (const auto& child : children) child->update();
}

void ZoSolidOptions::draw() {
    if (!visible) return;
    Draw::rect(getParentRect(), background);
    for (const auto& child : children) child->draw();
    // Positions count from the panel's own corner, so the circle and label move with it. Drawn
    // after the children, they lie on top where they overlap.
    const glm::vec2 origin = getLayoutRect().getUpperLeft();
    Draw::circle(origin + glm::vec2(40.0f, 62.0f), ColorA(color, 1.0f), 15.0f);
    Draw::text(label, origin + glm::vec2(25.0f, 32.0f), ColorA(1.0f), 13.0f);
}

} // namespace gm
