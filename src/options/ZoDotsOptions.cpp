/*
 * Edits the colour and spacing of dots elements through the panel's own copies. The widgets work
 * on the copies, update() exchanges them with the element through updateValue, and draw() paints
 * the header strip from the colour copy. Each value has a last copy beside it, which lets an edit
 * in the panel be told from a change in the element.
 */
#include "options/ZoDotsOptions.h"

#include "options/PanelStyle.h"
#include "widgets/ColorEdit.h"
#include "widgets/Fader.h"

namespace gm {

ZoDotsOptions::ZoDotsOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                             std::shared_ptr<Preview> preview)
    : ElementOptions(parentRect, clipRect, std::move(trackList), std::move(preview)) {
    setSize(250.0f, 87.0f);
    // The top 87 px belong to the header strip, circle and label; the widgets stack below them.
    setStackStart(87);
    Fader<float>::Format format;
    // The fader's double-click default is its lowest value, 1: no spacing.
    format.setLabel("Spacing:")
        .setSize({200.0f, 30.0f})
        .setAlign(0)
        .setVerticalAlign(0)
        .setTextMinMax(1.0f, 100.0f)
        .setScaleBreakpoints({1.0f, 10.0f, 30.0f})
        .setDefaultValue(1.0f)
        .setRoundingPrecision(0)
        .setColorHandle(panelStyle::faderHandle)
        .setColorDisabledHandle(panelStyle::faderDisabledHandle);
    spacingFader = std::make_shared<Fader<float>>(parentRect, clipRect, glm::vec2(25.0f, 0.0f), spacing, format);
    stackComponent(spacingFader, 15.0f);
    colorEdit = std::make_shared<ColorEdit>(parentRect, clipRect, glm::vec2(25.0f, 0.0f), &color,
                                            panelStyle::colorEditFormat(0));
    stackComponent(colorEdit, 15.0f);
}

ZoDotsOptions::~ZoDotsOptions() = default;

void ZoDotsOptions::update() {
    if (!visible) return;
    takeSizingCodes();
    std::shared_ptr<ZoDotsElement> element = getElement();
    label = editingDefault ? "Color: Set default dots" : "Color: Dots";
    const bool reload = reloadTest(element);
    using Element = std::shared_ptr<ZoDotsElement>;
    updateValue<Color>(element->getColor(), color, lastColor, reload,
                       [](const Element& e, const TrackRef&, Color c) { e->setColor(c); });
    // The offset is undone on the way back: a stored 4 is shown as 5, and a typed 5 is stored as
    // 4.
    updateValue<float>(float(element->getSpacing() + 1.0), spacing, lastSpacing, reload,
                       [](const Element& e, const TrackRef&, float v) { e->setSpacing(double(v) - 1.0); });
    // Children come last, so the widgets work with the values exchanged in this frame.
    for (const auto& child : children) child->update();
}

void ZoDotsOptions::resize() {
    header.layout(getLayoutRect().getUpperLeft(), getWidth());
    ElementOptionsBase::resize();
}

void ZoDotsOptions::draw() {
    if (!visible) return;
    Draw::rect(getParentRect(), background);
    const Rectf& s = header.strip;
    Draw::rect(s, ColorA(panelStyle::stripBackground, 1.0f));
    // A strip 200 px wide gets ten dots, 5 px wide and 20 px apart. The pattern depends on the
    // strip's width alone, not on the spacing value, and a strip of no width gets no dots.
    const float step = s.getWidth() * 0.1f, dot = s.getWidth() * 0.025f;
    for (float x = s.x1; x + dot < s.x2; x += step) Draw::rect(Rectf(x, s.y1, x + dot, s.y2), ColorA(color, 1.0f));
    header.drawCircleAndLabel(color, background, label);
    for (const auto& child : children) child->draw();
}

} // namespace gm
