#include "effects/ZoSolidElement.h"

#include "core/ColourUtils.h"
#include "core/Draw.h"
#include "core/ScopedFboDraw.h"
#include "effects/PreviewPainter.h"
#include "model/DeviceSegment.h"

namespace gm {

ZoSolidElement::ZoSolidElement() : ZoSolidElement(defaultColor()) {}

ZoSolidElement::ZoSolidElement(const Color& c) : ZoEffectElement(solidElement, columns), color(c) {}

ZoSolidElement::~ZoSolidElement() = default;

bool ZoSolidElement::isSameAs(const AbstractElement& other) const {
    const auto* o = dynamic_cast<const ZoSolidElement*>(&other);
    return o && o->color == color;
}

Color ZoSolidElement::getStartColor() const { return color; }

Color ZoSolidElement::getEndColor() const { return color; }

void ZoSolidElement::refreshPreview() {
    committedColor = color;
    if (!hasGlContext()) return;
    fboSize = {1, 200};
    createFbo();
    if (!fbo) return;
    utils::ScopedFboDraw scope(fbo);
    PreviewPainter::fillColumns(0.0f, 1.0f, color);
    renderPending = false;
}

void ZoSolidElement::draw(const DeviceSegment&, const Rectf& laneRect, float offsetX, float alpha) {
    Draw::rect(getRect(laneRect, offsetX), ColorA(color, alpha));
}

TextureRef ZoSolidElement::getTexture() {
    if (!hasGlContext()) return {};
    if (recreateFbo || !fbo) refreshPreview();
    return fboTexture();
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
    changed |= commitValue(committedColor, color);
    if (changed) notifyListeners();
    return changed;
}

void ZoSolidElement::setColor(const Color& c) {
    if (recreateFbo && hasGlContext()) {
        fboSize = {1, 200};
        createFbo();
    }
    color = c;
    if (!hasGlContext() || !fbo) return;
    utils::ScopedFboDraw scope(fbo);
    PreviewPainter::fillColumns(0.0f, 1.0f, color);
}

} // namespace gm
