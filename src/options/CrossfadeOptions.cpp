/*
 * Shows the width of a crossfade and lets its resolution limit be edited with a fader. Each
 * visible update reads the element, compares its width and limit with what the panel holds, and
 * passes an edited limit back through a setter. Drawing uses only the label and width stored by
 * that update.
 */
#include "options/CrossfadeOptions.h"

#include "core/Draw.h"
#include "options/PanelStyle.h"
#include "widgets/Fader.h"

namespace gm {

CrossfadeOptions::CrossfadeOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                                   std::shared_ptr<Preview> preview)
    : ElementOptions(parentRect, clipRect, std::move(trackList), std::move(preview)) {
    setSize(250.0f, 277.0f);
    Fader<double>::Format format;
    format.setLabel("Max resolution:")
        .setUnitLabel("px")
        .setTextMinMax(100.0f, 5000.0f)
        .setScaleBreakpoints({100.0f, 5000.0f, 15000.0f})
        .setDefaultValue(5000.0)
        .setRoundingPrecision(0)
        .setSize({200.0f, 30.0f})
        .setAlign(0)
        .setVerticalAlign(0);
    // The fader works on the hardLimit member, not on the element; update() carries the value
    // between the two.
    limitFader = std::make_shared<Fader<double>>(parentRect, clipRect, glm::vec2(25.0f, 97.0f), hardLimit, format);
    limitFader->setComponentName("limitFader");
    addChild(limitFader);
}

CrossfadeOptions::~CrossfadeOptions() = default;

void CrossfadeOptions::update() {
    // A hidden panel does nothing, not even taking sizing codes, so its stored values can be old
    // until it is visible again.
    if (!visible) return;
    takeSizingCodes();
    std::shared_ptr<CrossfadeElement> element = getElement();
    const int width = int(element->getPatternWidth(element->getDeviceSegment()));
    // Fractions are cut off before comparing, so a change from 120.2 to 120.9 asks for no redraw.
    if (width != widthPx) {
        widthPx = width;
        redraw = true;
    }
    label = editingDefault ? "Set default crossfade" : "Crossfade";
    const bool reload = reloadTest(element);
    // hardLimit is the edited value and lastHardLimit its earlier state. The lambda is the only
    // place here that writes to the element.
    updateValue<double>(element->getHardLimit(), hardLimit, lastHardLimit, reload,
                        [](const std::shared_ptr<CrossfadeElement>& e, const TrackRef&, double v) {
                            e->setHardLimit(v);
                        });
    for (const auto& child : children) child->update();
}

void CrossfadeOptions::draw() {
    if (!visible) return;
    Draw::rect(getParentRect(), background);
    for (const auto& child : children) child->draw();
    const glm::vec2 origin = getLayoutRect().getUpperLeft();
    Draw::text(label, origin + glm::vec2(25.0f, 32.0f), ColorA(1.0f), 13.0f);
    Draw::text("Width: " + std::to_string(widthPx) + " px", origin + glm::vec2(25.0f, 64.0f), panelStyle::text,
               13.0f);
}

} // namespace gm
