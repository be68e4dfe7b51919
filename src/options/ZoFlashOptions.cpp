/*
 * Edits the two colours, duty, period and repeats of flash elements. The widgets work on the
 * panel's copies, and update() exchanges these with the element, using a last copy of each to
 * notice edits. Period and repeats depend on each other and on the element's duration, so a change
 * of one makes update() read the others again and rebuild the frequency text. Pending colour
 * switches and swaps are handled before the values are exchanged.
 */
#include "options/ZoFlashOptions.h"

#include <cmath>
#include <sstream>

#include "core/EventQueue.h"
#include "options/SwapButton.h"
#include "preview/Preview.h"
#include "widgets/Fader.h"
#include "widgets/ImgToggle.h"
#include "widgets/SimpleText.h"
#include "widgets/TextArrayNumeric.h"

namespace gm {

ZoFlashOptions::ZoFlashOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                               std::shared_ptr<Preview> preview)
    : TwoColorOptions(parentRect, clipRect, std::move(trackList), std::move(preview)) {
    setSize(250.0f, 449.0f);
    lockToggle = makeLockToggle({135.0f, 87.0f}, lockSizing);
    repeatsField = makeRepeatsField({25.0f, 87.0f}, repeats);

    Fader<double>::Format periodFormat;
    periodFormat.setLabel("Period:")
        .setUnitLabel("ms")
        .setSize({200.0f, 30.0f})
        .setAlign(0)
        .setVerticalAlign(0)
        .setTextMinMax(10.0f, 5000.0f)
        .setScaleBreakpoints({10.0f, 80.0f, 300.0f, 1000.0f})
        .setDefaultValue(50.0)
        .setRoundingPrecision(0);
    periodFader = std::make_shared<Fader<double>>(parentRect, clipRect, glm::vec2(25.0f, 117.0f), period, periodFormat);
    // The text widget gets the address of frequencyText, so updateFrequencyText() has just to
    // assign the string.
    auto frequency = std::make_shared<SimpleText>(
        parentRect, clipRect, glm::vec2(75.0f, 132.0f), &frequencyText,
        SimpleText::Format(ColorA(panelStyle::highlight, 1.0f), 2, 0, 1, 50, false, false, 13.0f));

    Fader<double>::Format ratioFormat;
    ratioFormat.setLabel("Ratio:")
        .setUnitLabel("%")
        .setSize({200.0f, 30.0f})
        .setAlign(2)
        .setVerticalAlign(0)
        .setTextMinMax(0.0f, 100.0f)
        .setScaleBreakpoints({10.0f, 90.0f})
        .setDefaultValue(50.0)
        .setRoundingPrecision(0)
        .setColorHandle(panelStyle::faderHandle)
        .setColorDisabledHandle(panelStyle::faderDisabledHandle);
    ratioFader = std::make_shared<Fader<double>>(parentRect, clipRect, glm::vec2(0.0f, 162.0f), duty, ratioFormat);

    colorEdits[0] = std::make_shared<ColorEdit>(parentRect, clipRect, glm::vec2(0.0f, 200.0f), &colorA,
                                                panelStyle::colorEditFormat(2));
    colorEdits[1] = std::make_shared<ColorEdit>(parentRect, clipRect, glm::vec2(0.0f, 200.0f), &colorB,
                                                panelStyle::colorEditFormat(2));
    auto swap = makeSwapButton(parentRect, clipRect);
    for (const std::shared_ptr<UiComponent>& c : std::vector<std::shared_ptr<UiComponent>>{
             lockToggle, repeatsField, periodFader, frequency, ratioFader, colorEdits[0], colorEdits[1], swap})
        addChild(c);
    // The colour editors are children but are left out here: forwardToHeader() adds the current
    // one itself, and listing both would send mouse events to the hidden editor too.
    headerComponents = {lockToggle, repeatsField, periodFader, frequency, ratioFader, swap};
    // Must match the header's initial editedColor of 0; drawPanel() uses this pointer without a
    // null test.
    currentColorEdit = colorEdits[0];
    updateFrequencyText();
}

ZoFlashOptions::~ZoFlashOptions() = default;

// Rounds to one decimal: a period of 30 ms gives 33.333, then 333.8 floored to 333, so "33.3 Hz".
// A whole result has no decimal: 50 ms gives "20 Hz". The period must not be 0.
std::string ZoFlashOptions::frequencyTextFor(double period) {
    std::ostringstream out;
    out << std::floor(1000.0 / period * 10.0 + 0.5) / 10.0 << " Hz";
    return out.str();
}

void ZoFlashOptions::updateFrequencyText() { frequencyText = frequencyTextFor(period); }

void ZoFlashOptions::update() {
    if (!visible) return;
    takeSizingCodes();
    if (consumeEvent(EventCode::toggleEditedColor)) toggleEditedColor();
    std::shared_ptr<ZoFlashElement> element = getElement();
    duration = float(element->getDuration());
    // Without a main element track the segment of an earlier frame stays in use for the repeats
    // below.
    if (TrackRef lane = trackList->getMainElementTrack()) segment = lane->getDeviceSegment();
    label = editingDefault ? "Color: Set default flash" : "Color: Flash";
    // Asked every frame: set only on a change, which alone is worth drawing again.
    if (repeatsField->isEnabled() == editingDefault) repeatsField->setEnabled(!editingDefault);
    // Runs before the values are exchanged below, so they already see the swapped colours.
    if (consumeEvent(EventCode::swapColors)) swapColors(trackList->getSelectedElements());

    const bool reload = reloadTest(element);
    // When just the duration changed, period and repeats are read again and their last copies set
    // with them, so that the new numbers do not pass for edits made in the panel.
    if (reload) {
        period = lastPeriod = element->getPeriod();
        updateFrequencyText();
    } else if (duration != lastDuration) {
        period = lastPeriod = element->getPeriod();
        repeats = lastRepeats = element->getRepeats(segment);
        updateFrequencyText();
    }
    // Stored after a reload as well; otherwise the next frame would take the new element's
    // duration for a change.
    lastDuration = duration;

    using Element = std::shared_ptr<ZoFlashElement>;
    updateValue<Color>(element->getColorA(), colorA, lastColorA, reload,
                       [](const Element& e, const TrackRef&, Color c) { e->setColorA(c); });
    updateValue<Color>(element->getColorB(), colorB, lastColorB, reload,
                       [](const Element& e, const TrackRef&, Color c) { e->setColorB(c); });
    // The conversion to int drops decimals, so a duty of 33.7 is stored as 33.
    updateValue<double>(element->getDuty(), duty, lastDuty, reload,
                        [](const Element& e, const TrackRef&, double v) { e->setDuty(int(v)); });
    updateValue<double>(element->getPeriod(), period, lastPeriod, reload,
                        [this](const Element& e, const TrackRef&, double v) {
                            e->setPeriod(int(v));
                            // The setter can be called for other elements than the shown one, but
                            // the text belongs to the shown one alone.
                            if (e == shownElement) updateFrequencyText();
                        });
    updateValue<double>(element->getRepeats(segment), repeats, lastRepeats, reload,
                        [this](const Element& e, const TrackRef& lane, double v) {
                            // Repeats are set with the segment of the element's own lane, which
                            // may differ from the shown one. This can move the period, so the
                            // shown element's period is read back, with lastPeriod, to keep the
                            // next frame from writing it as an edit.
                            e->setRepeats(lane->getDeviceSegment(), v);
                            if (e != shownElement) return;
                            period = lastPeriod = e->getPeriod();
                            updateFrequencyText();
                        });
    pollLockToggle(reload, *element, *defaultElement);
    for (const auto& child : children) child->update();
}

// Elements of other types are skipped. The Color copies are complete before setParameters() runs,
// so writing one colour cannot alter the other argument.
void ZoFlashOptions::swapColors(const std::vector<AbstractElementRef>& elements) {
    for (const AbstractElementRef& element : elements)
        if (auto* flash = dynamic_cast<ZoFlashElement*>(element.get()))
            flash->setParameters(Color(flash->getColorB()), Color(flash->getColorA()), flash->getDuty(),
                                 flash->getPeriod());
    // The current and last copies are swapped together, so the swap does not look like a colour
    // edit to updateValue.
    std::swap(colorA, colorB);
    std::swap(lastColorA, lastColorB);
    trackListChangedAction.invoke();
}

void ZoFlashOptions::draw() {
    drawPanel(colorA, colorB, [this](const Rectf& bar) {
        Draw::rect(bar, ColorA(colorB, 1.0f));
        Rectf left = bar;
        // duty is a percentage: on a bar 120 px wide, 25 gives the first colour the left 30 px,
        // and the second colour, painted over the full bar before, stays visible on the other 90.
        left.x2 = bar.x1 + float(bar.getWidth() * duty * 0.01);
        Draw::rect(left, ColorA(colorA, 1.0f));
    });
}

} // namespace gm
