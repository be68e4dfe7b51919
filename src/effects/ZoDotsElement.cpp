/*
 * Describes a dot as two columns, the first in the colour and the second black. The painted
 * preview, the preview row and the rendered pattern use that same order, while the spacing enters
 * only the script. Edits go to color and spacing; commitChanges copies them to the committed
 * values and notifies the listeners if anything differed.
 */
#include "effects/ZoDotsElement.h"

#include "core/ColourUtils.h"
#include "core/ScopedFboDraw.h"
#include "effects/PreviewPainter.h"
#include "model/DeviceSegment.h"
#include "model/PreviewKey.h"
#include "platform/GlFbo.h"

namespace gm {

ZoDotsElement::ZoDotsElement() : ZoDotsElement(defaultColor(), 0.0) {}

// The committed values start equal to the current ones, so an untouched colour or spacing does not
// count as a change. The inherited spacing cannot go in the initialiser list and is set in the
// body.
ZoDotsElement::ZoDotsElement(const Color& c, double spacing_)
    : ZoEffectElement(dotsElement, columns), color(c), committedColor(c), committedSpacing(spacing_) {
    spacing = spacing_;
}

ZoDotsElement::~ZoDotsElement() = default;

bool ZoDotsElement::isSameAs(const AbstractElement& other) const {
    const auto* o = dynamic_cast<const ZoDotsElement*>(&other);
    return o && sameParameters(*o);
}

bool ZoDotsElement::sameParameters(const ZoDotsElement& o) const { return o.color == color && o.spacing == spacing; }

Color ZoDotsElement::getStartColor() const { return color; }

Color ZoDotsElement::getEndColor() const { return color; }

void ZoDotsElement::refreshPreview() {
    const platform::FboRef target = previewTarget();
    if (!target) return;
    utils::ScopedFboDraw scope(target);
    // Both columns are blackened first, then the colour is painted over the left one.
    PreviewPainter::fillColumns(0.0f, 2.0f, Color(0.0f));
    PreviewPainter::fillColumns(0.0f, 1.0f, color);
    renderPending = false;
}

platform::Surface8u ZoDotsElement::renderPattern(const DeviceSegment& segment) const {
    platform::Surface8u surface(columns, segment.resolution, false);
    fillPatternColumn(surface, 0, color);
    fillPatternColumn(surface, 1, Color(0.0f));
    return surface;
}

std::string ZoDotsElement::zoScript(const std::string& part) const {
    std::string text = "# dots\n";
    text += std::to_string(startTime) + "ms: loop " + std::to_string(getDuration()) + "ms\n";
    text += "\t0ms: setrgb " + part + " 0ms > " + utils::colorToRgbText(color) + "\n";
    text += "\t1ms: setrgb " + part + " 0ms > 0, 0, 0\n";
    // The loop's period in whole ms, with the fraction dropped: spacing 0 gives 2 (1 lit, 1 dark),
    // spacing 4.7 gives int(5.7) + 1 = 6.
    text += "\t" + std::to_string(int(spacing + 1.0) + 1) + "ms: end \n";
    return text;
}

double ZoDotsElement::getPatternWidth(const DeviceSegment&) const { return double(columns); }

double ZoDotsElement::columnScale(const DeviceSegment& segment) const {
    // 1000 microseconds make a column 1 ms, the time the script keeps the dot lit.
    return columnScaleFor(segment, 1000.0);
}

bool ZoDotsElement::commitChanges() {
    bool changed = commitTimes();
    // The |= evaluates its right side even when changed is already true; a short-circuiting ||
    // would leave later values uncommitted.
    changed |= commitValue(committedColor, color);
    changed |= commitValue(committedSpacing, spacing);
    if (changed) notifyListeners();
    return changed;
}

void ZoDotsElement::setColor(const Color& c) {
    // New elements and clones start with recreateFbo set, so the frame buffer is made before the
    // repaint below.
    if (recreateFbo) createFbo();
    assignState(color, c);
    refreshPreview();
}

bool ZoDotsElement::previewKey(PreviewKey& key) const {
    key.kind = type;
    key.size = fboSize;
    // The spacing is left out because it does not alter the picture; dots differing only in
    // spacing can share one preview.
    key.add(color.r).add(color.g).add(color.b);
    return true;
}

bool ZoDotsElement::previewRow(std::vector<uint8_t>& rgba) const {
    rgbaByte(rgba, color);
    rgbaByte(rgba, Color(0.0f));
    return true;
}

} // namespace gm
