/*
 * Implements an element of one colour: a pattern one column wide, a plain rectangle in the lane
 * and a single setrgb line in the script. The colour is held beside a committed copy, and
 * commitChanges notifies the listeners when the two differ. Painting through refreshPreview or
 * getTexture moves the committed copy as well, while setColor repaints without touching it.
 */
#include "effects/ZoSolidElement.h"

#include "core/ColourUtils.h"
#include "core/Draw.h"
#include "core/ScopedFboDraw.h"
#include "effects/PreviewPainter.h"
#include "model/DeviceSegment.h"
#include "model/PreviewKey.h"
#include "platform/GlFbo.h"

namespace gm {

ZoSolidElement::ZoSolidElement() : ZoSolidElement(defaultColor()) {}

ZoSolidElement::ZoSolidElement(const Color& c) : ZoEffectElement(solidElement, columns), color(c) {}

ZoSolidElement::~ZoSolidElement() = default;

bool ZoSolidElement::isSameAs(const AbstractElement& other) const {
    const auto* o = dynamic_cast<const ZoSolidElement*>(&other);
    return o && sameParameters(*o);
}

bool ZoSolidElement::sameParameters(const ZoSolidElement& o) const { return o.color == color; }

Color ZoSolidElement::getStartColor() const { return color; }

Color ZoSolidElement::getEndColor() const { return color; }

void ZoSolidElement::refreshPreview() {
    // Done before the target is asked for, so the colour counts as committed even when there is
    // nothing to paint on.
    committedColor = color;
    fboSize = {1, 200};
    const platform::FboRef target = previewTarget();
    if (!target) return;
    utils::ScopedFboDraw scope(target);
    PreviewPainter::fillColumns(0.0f, 1.0f, color);
    // Reached only once the columns are painted; without a target the flag keeps its value.
    renderPending = false;
}

void ZoSolidElement::draw(const DeviceSegment&, const Rectf& laneRect, float offsetX, float alpha) {
    Draw::rect(getRect(laneRect, offsetX), ColorA(color, alpha));
}

TextureRef ZoSolidElement::getTexture() {
    // Without a GL context the method leaves before the commit, so a colour change is still there
    // for commitChanges to report.
    if (!hasGlContext()) return {};
    fboSize = {1, 200};
    // Drawn previews commit the colour, whether painted now or shared with an equal look.
    committedColor = color;
    return sharedPreviewTexture();
}

platform::Surface8u ZoSolidElement::renderPattern(const DeviceSegment& segment) const {
    platform::Surface8u surface(columns, segment.resolution, false);
    fillPatternColumn(surface, 0, color);
    return surface;
}

std::string ZoSolidElement::zoScript(const std::string& part) const {
    return std::to_string(startTime) + "ms: setrgb " + part + " 0ms > " + utils::colorToRgbText(color) + "\n";
}

double ZoSolidElement::getPatternWidth(const DeviceSegment&) const { return 1.0; }

double ZoSolidElement::getUnlimitedScaleMicroS(const DeviceSegment& segment) const {
    return segment.hardware.scaleOne;
}

double ZoSolidElement::getScaleMicroS(const DeviceSegment& segment) const { return segment.hardware.scaleOne; }

bool ZoSolidElement::commitChanges() {
    bool changed = commitTimes();
    // The |= runs commitValue even when the times have already changed. With a short-circuiting ||
    // the colour would then stay uncommitted and bring a second notification at the next commit.
    changed |= commitValue(committedColor, color);
    if (changed) notifyListeners();
    return changed;
}

void ZoSolidElement::setColor(const Color& c) {
    assignState(color, c);
    // The committed colour is left alone: the change is reported at the next commit.
    fboSize = {1, 200};
    const platform::FboRef target = previewTarget();
    if (!target) return;
    utils::ScopedFboDraw scope(target);
    PreviewPainter::fillColumns(0.0f, 1.0f, color);
}

bool ZoSolidElement::previewKey(PreviewKey& key) const {
    key.kind = type;
    // Repeats the {1, 200} that the painting methods give to fboSize; change them together, or the
    // key no longer describes the picture.
    key.size = {1, 200};
    key.add(color.r).add(color.g).add(color.b);
    return true;
}

bool ZoSolidElement::previewRow(std::vector<uint8_t>& rgba) const {
    rgbaByte(rgba, color);
    return true;
}

} // namespace gm
