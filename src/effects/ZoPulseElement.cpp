/*
 * Builds a pulse of 24 columns, one per millisecond: black, white at 10 and 11, black again, and
 * the element's colour at 22 and 23. The period does not stretch this picture; what exceeds 24 ms
 * goes into spacing. The same positions are written out separately in refreshPreview,
 * renderPattern, zoScript and previewRow, so moving a flash means changing all four.
 */
#include "effects/ZoPulseElement.h"

#include <stdexcept>

#include "core/ColourUtils.h"
#include "core/Draw.h"
#include "core/ScopedFboDraw.h"
#include "effects/PreviewPainter.h"
#include "model/DeviceSegment.h"
#include "model/PreviewKey.h"
#include "platform/GlFbo.h"

namespace gm {

namespace {

// Hands the period back so that the check can sit inside an initializer or an argument, ahead of
// any assignment. 24 passes, 23 throws.
int checkedPeriod(int period) {
    if (period < ZoPulseElement::minPeriod) throw std::invalid_argument("Period must be >= 24.");
    return period;
}

} // namespace

ZoPulseElement::ZoPulseElement() : ZoPulseElement(defaultColor(), defaultPeriod) {}

// Members are initialized in the order the class declares them, so period is checked and set
// before committedPeriod copies it. A throw here means that no element comes into being.
ZoPulseElement::ZoPulseElement(const Color& c, int period_)
    : ZoEffectElement(pulseElement, columns), color(c), period(checkedPeriod(period_)), committedColor(c),
      committedPeriod(period) {
    // The default period of 30 gives a spacing of 30 - 24 = 6.
    spacing = double(period - minPeriod);
}

ZoPulseElement::~ZoPulseElement() = default;

bool ZoPulseElement::isSameAs(const AbstractElement& other) const {
    const auto* o = dynamic_cast<const ZoPulseElement*>(&other);
    return o && sameParameters(*o);
}

bool ZoPulseElement::sameParameters(const ZoPulseElement& o) const { return o.color == color && o.period == period; }

Color ZoPulseElement::getStartColor() const { return color; }

Color ZoPulseElement::getEndColor() const { return color; }

void ZoPulseElement::refreshPreview() {
    const platform::FboRef target = previewTarget();
    if (!target) return;
    utils::ScopedFboDraw scope(target);
    // Black has to go first, as it covers the full width and the two flashes are laid over it.
    PreviewPainter::fillColumns(0.0f, float(columns), Color(0.0f));
    PreviewPainter::fillColumns(10.0f, 12.0f, Color(1.0f));
    PreviewPainter::fillColumns(22.0f, 24.0f, color);
    renderPending = false;
}

void ZoPulseElement::draw(const DeviceSegment& segment, const Rectf& laneRect, float offsetX, float alpha) {
    if (!isInView()) return;
    const Rectf r = getRect(laneRect, offsetX);
    // Either the pulses are drawn in real time or the preview picture is used; the rectangle and
    // segment decide which.
    if (isRealtimeDrawing(r, segment)) {
        drawRealtime(segment, r, alpha);
    } else {
        // Half the repetitions per width of other textured elements.
        drawPreviewArea(r, 0.5f, alpha, 0.0f);
    }
}

void ZoPulseElement::drawAt(const glm::vec2& origin, int timeOffset, const DeviceSegment&, float height,
                            float alpha, float grayscale) {
    const Rectf r = getRectAt(origin, timeOffset, height);
    if (isOutsideWindow(r)) return;
    drawPreviewArea(r, 0.5f, alpha, grayscale);
}

platform::Surface8u ZoPulseElement::renderPattern(const DeviceSegment& segment) const {
    platform::Surface8u surface(columns, segment.resolution, false);
    for (int x = 0; x < columns; ++x) {
        Color c(0.0f);
        // The last two columns are 22 and 23, the same places the preview and the script use for
        // the colour.
        if (x == 10 || x == 11) c = Color(1.0f);
        else if (x >= columns - 2) c = color;
        fillPatternColumn(surface, x, c);
    }
    return surface;
}

std::string ZoPulseElement::zoScript(const std::string& part) const {
    std::string text = "# pulse\n";
    text += std::to_string(startTime) + "ms: loop " + std::to_string(getDuration()) + "ms\n";
    text += "\t0ms: setrgb " + part + " 0ms > 0, 0, 0\n";
    text += "\t10ms: setrgb " + part + " 0ms > " + utils::colorToRgbText(Color(1.0f)) + "\n";
    text += "\t12ms: setrgb " + part + " 0ms > 0, 0, 0\n";
    text += "\t22ms: setrgb " + part + " 0ms > " + utils::colorToRgbText(color) + "\n";
    // The minimum period of 24 keeps this end after the 22ms step above.
    text += "\t" + std::to_string(period) + "ms: end \n";
    return text;
}

double ZoPulseElement::getPatternWidth(const DeviceSegment&) const { return double(columns); }

double ZoPulseElement::columnScale(const DeviceSegment& segment) const {
    // One column stands for 1 ms, or 1000 microseconds, at any period, since a longer period adds
    // spacing and does not widen the columns.
    return columnScaleFor(segment, 1000.0);
}

bool ZoPulseElement::commitChanges() {
    bool changed = commitTimes();
    changed |= commitValue(committedColor, color);
    changed |= commitValue(committedPeriod, period);
    if (changed) notifyListeners();
    return changed;
}

void ZoPulseElement::setColor(const Color& c) {
    if (recreateFbo) createFbo();
    assignState(color, c);
    refreshPreview();
}

void ZoPulseElement::setPeriod(int value) {
    assignState(period, checkedPeriod(value));
    // Must follow the line above, as it reads the new period: 40 gives a spacing of 16. The
    // preview needs no repaint, because it does not show the period.
    assignState(spacing, double(period - minPeriod));
}

bool ZoPulseElement::previewKey(PreviewKey& key) const {
    key.kind = type;
    key.size = fboSize;
    // The period is absent because the picture does not depend on it; pulses that differ in period
    // alone get equal keys.
    key.add(color.r).add(color.g).add(color.b);
    return true;
}

bool ZoPulseElement::previewRow(std::vector<uint8_t>& rgba) const {
    for (int x = 0; x < columns; ++x) {
        Color c(0.0f);
        // Gives the same columns as the fills in refreshPreview: 10 to 12 white and 22 to 24 in
        // the colour, upper ends excluded.
        if (x == 10 || x == 11) c = Color(1.0f);
        else if (x >= 22) c = color;
        rgbaByte(rgba, c);
    }
    return true;
}

} // namespace gm
