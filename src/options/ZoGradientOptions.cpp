/*
 * Lets the user edit a gradient's two colours. The panel holds its own copy of each colour, which
 * the two colour editors reach by pointer; update() sets those copies against the shown element
 * through updateValue, whose setters write an edit to an element. Events are handled before that
 * step, so a swap is already in both the panel and the elements when the two are compared.
 */
#include "options/ZoGradientOptions.h"

#include "core/EventQueue.h"
#include "options/SwapButton.h"
#include "preview/Preview.h"

namespace gm {

ZoGradientOptions::ZoGradientOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                                     std::shared_ptr<Preview> preview)
    : TwoColorOptions(parentRect, clipRect, std::move(trackList), std::move(preview)) {
    setSize(250.0f, 336.0f);
    // Both editors take the same place; currentColorEdit tells which of them is in use, at first
    // the one for the start colour.
    colorEdits[0] = std::make_shared<ColorEdit>(parentRect, clipRect, glm::vec2(0.0f, 87.0f), &startColor,
                                                panelStyle::colorEditFormat(2));
    colorEdits[1] = std::make_shared<ColorEdit>(parentRect, clipRect, glm::vec2(0.0f, 87.0f), &endColor,
                                                panelStyle::colorEditFormat(2));
    addChild(colorEdits[0]);
    addChild(colorEdits[1]);
    auto swap = makeSwapButton(parentRect, clipRect);
    addChild(swap);
    headerComponents.push_back(swap);
    currentColorEdit = colorEdits[0];
}

ZoGradientOptions::~ZoGradientOptions() = default;

void ZoGradientOptions::update() {
    if (!visible) return;
    takeSizingCodes();
    if (consumeEvent(EventCode::toggleEditedColor)) toggleEditedColor();
    std::shared_ptr<ZoGradientElement> element = getElement();
    label = editingDefault ? "Color: Set default gradient" : "Color: Gradient";
    if (consumeEvent(EventCode::swapColors)) swapColors(trackList->getSelectedElements());
    const bool reload = reloadTest(element);
    using Element = std::shared_ptr<ZoGradientElement>;
    // setColors takes both colours, so the one not edited is read from e itself: each element
    // keeps its own other colour instead of taking the panel's.
    updateValue<Color>(element->getColorStart(), startColor, lastStartColor, reload,
                       [](const Element& e, const TrackRef&, Color c) { e->setColors(c, e->getColorEnd()); });
    updateValue<Color>(element->getColorEnd(), endColor, lastEndColor, reload,
                       [](const Element& e, const TrackRef&, Color c) { e->setColors(e->getColorStart(), c); });
    for (const auto& child : children) child->update();
}

void ZoGradientOptions::swapColors(const std::vector<AbstractElementRef>& elements) {
    std::swap(startColor, endColor);
    // The last values move along with the current ones, so that update() does not take the swap
    // for an edit.
    std::swap(lastStartColor, lastEndColor);
    // Elements of other kinds give a null cast and are skipped. The Color copies are made before
    // setColors runs, so writing one colour cannot alter the other argument.
    for (const AbstractElementRef& element : elements)
        if (auto* gradient = dynamic_cast<ZoGradientElement*>(element.get()))
            gradient->setColors(Color(gradient->getColorEnd()), Color(gradient->getColorStart()));
    if (preview) preview->refresh();
    trackList->setChanged();
}

void ZoGradientOptions::draw() {
    drawPanel(startColor, endColor, [this](const Rectf& bar) {
        Draw::gradientRect(bar, ColorA(startColor, 1.0f), ColorA(endColor, 1.0f));
    });
}

} // namespace gm
