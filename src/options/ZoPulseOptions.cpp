/*
 * Lets the user edit a pulse's colour and period, and paints a strip that pictures the pulse. The
 * widgets are built on the panel's own fields; while visible, update() first sets these against
 * the element through updateValue and then updates the widgets, so a change a widget makes in that
 * pass reaches the element on the next one. resize() lays out the header whose strip draw()
 * paints.
 */
#include "options/ZoPulseOptions.h"

#include "options/PanelStyle.h"
#include "widgets/ColorEdit.h"
#include "widgets/Fader.h"

namespace gm {

ZoPulseOptions::ZoPulseOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                               std::shared_ptr<Preview> preview)
    : ElementOptions(parentRect, clipRect, std::move(trackList), std::move(preview)) {
    setSize(250.0f, 87.0f);
    // The stack begins at 87, the same height the panel is given here, so the components come
    // below the header, in the order of the stackComponent calls.
    setStackStart(87);
    Fader<int>::Format format;
    format.setLabel("Period:")
        .setUnitLabel("ms")
        .setSize({200.0f, 30.0f})
        .setAlign(0)
        .setVerticalAlign(0)
        .setTextMinMax(24.0f, 1000.0f)
        .setScaleBreakpoints({24.0f, 26.0f, 30.0f, 38.0f, 54.0f, 86.0f, 150.0f})
        .setDefaultValue(30)
        .setRoundingPrecision(0)
        .setColorHandle(panelStyle::faderHandle)
        .setColorDisabledHandle(panelStyle::faderDisabledHandle);
    periodFader = std::make_shared<Fader<int>>(parentRect, clipRect, glm::vec2(25.0f, 0.0f), period, format);
    stackComponent(periodFader, 15.0f);
    colorEdit = std::make_shared<ColorEdit>(parentRect, clipRect, glm::vec2(25.0f, 0.0f), &color,
                                            panelStyle::colorEditFormat(0));
    stackComponent(colorEdit, 15.0f);
}

ZoPulseOptions::~ZoPulseOptions() = default;

void ZoPulseOptions::update() {
    if (!visible) return;
    takeSizingCodes();
    std::shared_ptr<ZoPulseElement> element = getElement();
    label = editingDefault ? "Color: Set default pulse" : "Color: Pulse";
    // Tested once and handed to both values, so that colour and period change over to another
    // element in the same pass.
    const bool reload = reloadTest(element);
    using Element = std::shared_ptr<ZoPulseElement>;
    updateValue<Color>(element->getColor(), color, lastColor, reload,
                       [](const Element& e, const TrackRef&, Color c) { e->setColor(c); });
    updateValue<int>(element->getPeriod(), period, lastPeriod, reload,
                     [](const Element& e, const TrackRef&, int v) { e->setPeriod(v); });
    for (const auto& child : children) child->update();
}

void ZoPulseOptions::resize() {
    header.layout(getLayoutRect().getUpperLeft(), getWidth());
    ElementOptionsBase::resize();
}

void ZoPulseOptions::draw() {
    if (!visible) return;
    Draw::rect(getParentRect(), background);
    const Rectf& s = header.strip;
    Draw::rect(s, ColorA(panelStyle::stripBackground, 1.0f));
    // The shares follow the strip's width: on a strip from 0 to 200 the colour fills 0 to 120 and
    // the highlight 150 to 170, and the background shows in between.
    Draw::rect(Rectf(s.x1, s.y1, s.x1 + s.getWidth() * 0.6f, s.y2), ColorA(color, 1.0f));
    Draw::rect(Rectf(s.x1 + s.getWidth() * 0.75f, s.y1, s.x1 + s.getWidth() * 0.85f, s.y2),
               ColorA(panelStyle::highlight, 1.0f));
    header.drawCircleAndLabel(color, background, label);
    for (const auto& child : children) child->draw();
}

} // namespace gm
