/*
 * Turns two colours, a duty percentage and a period in ms into a painted preview, a pattern
 * surface of 100 columns and script text. The colour, duty and period setters run beforeEdit,
 * change the live fields and mark the preview for repainting; commitChanges then sets the live
 * fields against their committed copies and notifies listeners if anything differed.
 * refreshPreview and previewRow produce the same picture by two routes and previewKey lists its
 * inputs, so these three have to change together.
 */
#include "effects/ZoFlashElement.h"

#include <cmath>

#include "core/ColourUtils.h"
#include "core/ScopedFboDraw.h"
#include "effects/PreviewPainter.h"
#include "model/DeviceSegment.h"
#include "model/PreviewKey.h"
#include "platform/GlFbo.h"
#include "platform/Log.h"

namespace gm {

ZoFlashElement::ZoFlashElement() : ZoFlashElement(defaultColor(), Color(0.0f), defaultDuty, defaultPeriod) {}

ZoFlashElement::ZoFlashElement(const Color& a, const Color& b, int duty_, int period_)
    : ZoEffectElement(flashElement, columns), colorA(a), colorB(b), duty(duty_) {
    // Column times and the ZO loop divide by the period; a bad one keeps the default.
    if (acceptPeriod(period_)) period = period_;
    // The committed copies start equal to the live values, so a new element holds no uncommitted
    // change in these four fields.
    committedColorA = colorA;
    committedColorB = colorB;
    committedDuty = duty;
    committedPeriod = period;
}

ZoFlashElement::~ZoFlashElement() = default;

AbstractElementRef ZoFlashElement::clone() const {
    AbstractElementRef copy = ZoEffectElement::clone();
    copy->setRenderPending();
    return copy;
}

bool ZoFlashElement::isSameAs(const AbstractElement& other) const {
    const auto* o = dynamic_cast<const ZoFlashElement*>(&other);
    // For another kind of element the cast gives null, and the result is false.
    return o && sameParameters(*o);
}

bool ZoFlashElement::sameParameters(const ZoFlashElement& o) const {
    return o.colorA == colorA && o.colorB == colorB && o.duty == duty && o.period == period;
}

bool ZoFlashElement::isLockSizing() const { return lockSizing; }

Color ZoFlashElement::getStartColor() const { return colorA; }

Color ZoFlashElement::getEndColor() const { return colorA; }

void ZoFlashElement::refreshPreview() {
    const platform::FboRef target = previewTarget();
    // Leaving here keeps renderPending as it was, so a pending repaint stays pending.
    if (!target) return;
    // Both fills land in the target while this scope lives. Colour B covers the full width first
    // and colour A goes over its left part, so their order matters.
    utils::ScopedFboDraw scope(target);
    PreviewPainter::fillColumns(0.0f, 100.0f, colorB);
    // Exactly the duty share, unlike the pattern's duty + 1 columns.
    PreviewPainter::fillColumns(0.0f, float(100.0 * duty * 0.01), colorA);
    renderPending = false;
}

platform::Surface8u ZoFlashElement::renderPattern(const DeviceSegment& segment) const {
    platform::Surface8u surface(columns, segment.resolution, false);
    for (int x = 0; x < columns; ++x) fillPatternColumn(surface, x, float(x) <= float(duty) ? colorA : colorB);
    return surface;
}

std::string ZoFlashElement::zoScript(const std::string& part) const {
    const int s = startTime;
    const int d = getDuration();
    const int p = period;
    // Whole periods go into the loop and the rest is written out after it. With d = 270, p = 100
    // and duty 50, loop is 200 and m is 50; the 70 ms left over get colour A at s + 200 and,
    // because 70 is more than m, colour B at s + 250.
    const int loop = d - d % p;
    const int m = int(p * (duty * 0.01));
    const std::string a = utils::colorToRgbText(colorA);
    const std::string b = utils::colorToRgbText(colorB);
    std::string text = "# flash\n";
    text += std::to_string(s) + "ms: loop " + std::to_string(loop) + "ms\n";
    text += "\t0ms: setrgb " + part + " 0ms > " + a + "\n";
    text += "\t" + std::to_string(m) + "ms: setrgb " + part + " 0ms > " + b + "\n";
    text += "\t" + std::to_string(p) + "ms: end \n";
    if (d - loop > 0) text += std::to_string(s + loop) + "ms: setrgb " + part + " 0ms > " + a + "\n";
    if (d - loop > m) text += std::to_string(s + loop + m) + "ms: setrgb " + part + " 0ms > " + b + "\n";
    return text;
}

double ZoFlashElement::getPatternWidth(const DeviceSegment&) const { return double(columns); }

double ZoFlashElement::columnScale(const DeviceSegment& segment) const {
    // Passes the time of one column in microseconds: a period of 100 ms gives 100 x 1000 / 100 =
    // 1000.
    return columnScaleFor(segment, double(period) * 1000.0 / double(columns));
}

void ZoFlashElement::setRepeats(const DeviceSegment&, double repeats) {
    // Templates keep their period. No repaint is requested below, since the preview does not show
    // the period.
    if (templateFlag) return;
    assignState(period, periodForRepeats(repeats));
}

bool ZoFlashElement::commitChanges() {
    bool changed = commitTimes();
    // The |= runs each commitValue call even after an earlier one reported a change; a
    // short-circuiting || would skip the remaining fields.
    changed |= commitValue(committedColorA, colorA);
    changed |= commitValue(committedColorB, colorB);
    changed |= commitValue(committedPeriod, period);
    changed |= commitValue(committedDuty, duty);
    if (changed) notifyListeners();
    return changed;
}

void ZoFlashElement::beforeEdit() {
    if (recreateFbo) createFbo();
}

bool ZoFlashElement::acceptPeriod(int value) const {
    if (value > 0) return true;
    LW_LOG_W("Flash period must be above 0, got " << value << "; kept " << period);
    return false;
}

void ZoFlashElement::setParameters(const Color& a, const Color& b, int newDuty, int newPeriod) {
    beforeEdit();
    assignState(colorA, a);
    assignState(colorB, b);
    assignState(duty, newDuty);
    if (acceptPeriod(newPeriod)) assignState(period, newPeriod);
    renderPending = true;
}

void ZoFlashElement::setColorA(const Color& c) {
    beforeEdit();
    assignState(colorA, c);
    renderPending = true;
}

void ZoFlashElement::setColorB(const Color& c) {
    beforeEdit();
    assignState(colorB, c);
    renderPending = true;
}

void ZoFlashElement::setDuty(int value) {
    beforeEdit();
    assignState(duty, value);
    renderPending = true;
}

void ZoFlashElement::setPeriod(int value) {
    beforeEdit();
    if (acceptPeriod(value)) assignState(period, value);
    renderPending = true;
}

bool ZoFlashElement::previewKey(PreviewKey& key) const {
    key.kind = type;
    key.size = fboSize;
    // The period is left out because refreshPreview does not read it, so flashes that differ in
    // period alone get equal keys.
    key.add(colorA.r).add(colorA.g).add(colorA.b).add(colorB.r).add(colorB.g).add(colorB.b).add(float(duty));
    return true;
}

bool ZoFlashElement::previewRow(std::vector<uint8_t>& rgba) const {
    // The columns refreshPreview paints: colour A over exactly the duty share.
    const long aColumns = std::lround(float(100.0 * duty * 0.01));
    // With duty 50, columns 0 to 49 get colour A and 50 to 99 get colour B.
    for (int x = 0; x < columns; ++x) rgbaByte(rgba, x < aColumns ? colorA : colorB);
    return true;
}

} // namespace gm
