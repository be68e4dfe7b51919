/*
 * Lets the user edit a rainbow's base colour, period and repeat count. Period and repeats are two
 * views of the same timing, so update() writes an edit of either to the element and reads the
 * other back at once. While visible, it first gathers the duration and the device segment the
 * repeats depend on, then compares the values, and updates the widgets last. draw() paints the
 * strip with the element's own shader, fed from the panel's colour.
 */
#include "options/ZoRainbowOptions.h"

#include "core/ColourUtils.h"
#include "core/ShaderCache.h"
#include "options/PanelStyle.h"
#include "platform/GlslProg.h"
#include "widgets/ColorEdit.h"
#include "widgets/Fader.h"
#include "widgets/ImgToggle.h"
#include "widgets/TextArrayNumeric.h"

namespace gm {

ZoRainbowOptions::ZoRainbowOptions(Rectf& parentRect, Rectf& clipRect, std::shared_ptr<TrackList> trackList,
                                   std::shared_ptr<Preview> preview)
    : ElementOptions(parentRect, clipRect, std::move(trackList), std::move(preview)) {
    setSize(250.0f, 411.0f);
    lockToggle = makeLockToggle({135.0f, 87.0f}, lockSizing);
    repeatsField = makeRepeatsField({25.0f, 87.0f}, repeats);
    Fader<int>::Format periodFormat;
    periodFormat.setLabel("Period:")
        .setUnitLabel("ms")
        .setSize({200.0f, 30.0f})
        .setAlign(0)
        .setVerticalAlign(0)
        .setTextMinMax(12.0f, 60000.0f)
        .setScaleBreakpoints({100.0f, 300.0f, 2000.0f, 10000.0f})
        .setDefaultValue(50)
        .setRoundingPrecision(0);
    // The fader stands 30 below the row that the lock and the repeats share. It is 30 high, and 15
    // more lead to the editor at 117 + 30 + 15 = 162.
    periodFader = std::make_shared<Fader<int>>(parentRect, clipRect, glm::vec2(25.0f, 117.0f), period, periodFormat);
    colorEdit = std::make_shared<ColorEdit>(parentRect, clipRect, glm::vec2(0.0f, 162.0f), &color,
                                            panelStyle::colorEditFormat(2));
    lockToggle->setComponentName("lockSizingToogle");
    repeatsField->setComponentName("mRepeatsInput");
    periodFader->setComponentName("periodFader");
    colorEdit->setComponentName("colorStartEdit");
    addChild(lockToggle);
    addChild(repeatsField);
    addChild(periodFader);
    addChild(colorEdit);
}

ZoRainbowOptions::~ZoRainbowOptions() = default;

void ZoRainbowOptions::update() {
    if (!visible) return;
    takeSizingCodes();
    std::shared_ptr<ZoRainbowElement> element = getElement();
    duration = float(element->getDuration());
    // Without a main lane the segment of the last lane stays in use.
    if (TrackRef lane = trackList->getMainElementTrack()) segment = lane->getDeviceSegment();
    label = editingDefault ? "Color: Set default rainbow" : "Color: Rainbow";
    // Asked every frame: set only on a change, which alone is worth drawing again.
    if (repeatsField->isEnabled() == editingDefault) repeatsField->setEnabled(!editingDefault);

    const bool reload = reloadTest(element);
    // A new duration makes period and repeats follow the element again, as a reload does. The
    // colour does not depend on it and is handed reload alone.
    const bool followDuration = reload || duration != lastDuration;
    lastDuration = duration;

    using Element = std::shared_ptr<ZoRainbowElement>;
    updateValue<Color>(element->getColor(), color, lastColor, reload,
                       [](const Element& e, const TrackRef&, Color c) { e->setColor(c); });
    // An edited period changes the repeats too. Each element is worked out with the segment of its
    // own lane, but only the shown one may refresh the panel. Setting repeats and lastRepeats
    // together keeps the comparison below from taking the result for a second edit.
    updateValue<int>(element->getPeriod(), period, lastPeriod, followDuration,
                     [this](const Element& e, const TrackRef& lane, int v) {
                         e->setPeriod(v);
                         if (e == shownElement) repeats = lastRepeats = e->getRepeats(lane->getDeviceSegment());
                     });
    // The reverse way: the element turns the repeats into a period, and the panel takes period and
    // lastPeriod from it together, so the next pass finds no edit there.
    updateValue<double>(element->getRepeats(segment), repeats, lastRepeats, followDuration,
                        [this](const Element& e, const TrackRef& lane, double v) {
                            e->setRepeats(lane->getDeviceSegment(), v);
                            if (e == shownElement) period = lastPeriod = e->getPeriod();
                        });
    pollLockToggle(reload, *element, *defaultElement);
    for (const auto& child : children) child->update();
}

void ZoRainbowOptions::resize() {
    header.layout(getLayoutRect().getUpperLeft(), getWidth());
    ElementOptionsBase::resize();
}

void ZoRainbowOptions::draw() {
    if (!visible) return;
    Draw::rect(getParentRect(), background);
    // The strip is drawn by a program of its own, so the background is sent out first and cannot
    // end up over it.
    Draw::flush();
    // Without a program only the strip is left out; the circle, the label and the widgets are
    // still drawn.
    if (platform::GlslProgRef program = ZoRainbowElement::getShader()) {
        const glm::vec3 hsv = utils::rgbToHsvSmooth(color);
        program->uniform("iHueOffset", hsv.x);
        program->uniform("iSaturation", hsv.y);
        program->uniform("iValue", hsv.z);
        ShaderCache::drawRect(*program, header.strip);
    }
    header.drawCircleAndLabel(color, background, label);
    for (const auto& child : children) child->draw();
}

} // namespace gm
