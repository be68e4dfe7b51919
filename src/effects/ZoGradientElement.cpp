/*
 * Fades one colour into another across the element's duration, as lane drawing, a painted preview,
 * a pattern surface of 256 columns and script text. The lane methods blend the two live colours
 * directly and do not need the preview, which a shader paints into the element's target. setColors
 * updates the colours and repaints at once; commitChanges later sets them against the committed
 * copies and notifies listeners on a difference.
 */
#include "effects/ZoGradientElement.h"

#include "core/ColourUtils.h"
#include "core/Draw.h"
#include "core/ScopedFboDraw.h"
#include "effects/PreviewPainter.h"
#include "model/DeviceSegment.h"
#include "model/PreviewKey.h"
#include "platform/GlFbo.h"
#include "platform/GlslProg.h"

namespace gm {

ZoGradientElement::ZoGradientElement() : ZoGradientElement(defaultColor(), Color(1.0f, 0.0f, 0.57f)) {}

// The committed copies start from the same arguments as the live colours, so a new element has no
// uncommitted colour change.
ZoGradientElement::ZoGradientElement(const Color& start, const Color& end)
    : ZoEffectElement(gradientElement, columns), colorStart(start), colorEnd(end), committedColorStart(start),
      committedColorEnd(end) {}

ZoGradientElement::~ZoGradientElement() = default;

platform::GlslProgRef ZoGradientElement::getShader() { return PreviewPainter::loadProgram("gradient.frag"); }

bool ZoGradientElement::isSameAs(const AbstractElement& other) const {
    const auto* o = dynamic_cast<const ZoGradientElement*>(&other);
    return o && sameParameters(*o);
}

bool ZoGradientElement::sameParameters(const ZoGradientElement& o) const {
    return o.getStartColor() == colorStart && o.getEndColor() == colorEnd;
}

Color ZoGradientElement::getStartColor() const { return colorStart; }

Color ZoGradientElement::getEndColor() const { return colorEnd; }

void ZoGradientElement::refreshPreview() {
    const platform::FboRef target = previewTarget();
    if (!target) return;
    platform::GlslProgRef prog = getShader();
    // Without a target or a program the method leaves before renderPending is cleared, so the
    // repaint stays due. Both checks come before the scope, so the target is not drawn to for
    // nothing.
    if (!prog) return;
    utils::ScopedFboDraw scope(target);
    // The uniforms have to be set before shaderRect, which draws with them.
    prog->uniform("iColorStart", colorStart);
    prog->uniform("iColorEnd", colorEnd);
    prog->uniform("iAlpha", 1.0f);
    PreviewPainter::shaderRect(prog, Rectf(0.0f, 0.0f, 256.0f, 200.0f));
    renderPending = false;
}

void ZoGradientElement::draw(const DeviceSegment&, const Rectf& laneRect, float offsetX, float alpha) {
    Draw::gradientRect(getRect(laneRect, offsetX), ColorA(colorStart, alpha), ColorA(colorEnd, alpha));
}

void ZoGradientElement::drawAt(const glm::vec2& origin, int timeOffset, const DeviceSegment&, float height,
                               float alpha, float grayscale) {
    const Rectf r = getRectAt(origin, timeOffset, height);
    // Rectangles outside the window drop out before any colours are mixed.
    if (isOutsideWindow(r)) return;
    if (grayscale > 0.0f) {
        const Color start = utils::mixColors(grayscale, utils::toGrayscale(colorStart), colorStart);
        const Color end = utils::mixColors(grayscale, utils::toGrayscale(colorEnd), colorEnd);
        Draw::gradientRect(r, ColorA(start, 1.0f), ColorA(end, 1.0f));
    } else {
        Draw::gradientRect(r, ColorA(colorStart, alpha), ColorA(colorEnd, alpha));
    }
}

platform::Surface8u ZoGradientElement::renderPattern(const DeviceSegment& segment) const {
    platform::Surface8u surface(columns, segment.resolution, false);
    for (int x = 0; x < columns; ++x) {
        Color c;
        // Dividing by 255, the last column's index, puts the start colour at x = 0 and the end
        // colour at x = 255. A channel going from 0 to 1 is 51 / 255 = 0.2 at x = 51.
        for (int i = 0; i < 3; ++i)
            c[i] = (colorEnd[i] - colorStart[i]) * float(x) / 255.0f + colorStart[i];
        fillPatternColumn(surface, x, c);
    }
    return surface;
}

std::string ZoGradientElement::zoScript(const std::string& part) const {
    const std::string s = std::to_string(startTime);
    std::string text = "# gradient\n";
    // Both lines carry the same start time and their order matters: the first jumps to the start
    // colour in 0 ms, the second fades from there. A start of 500 and a duration of 1000 give a 0
    // ms step and a 1000 ms fade, both at 500ms.
    text += s + "ms: setrgb " + part + " 0ms > " + utils::colorToRgbText(colorStart) + "\n";
    text += s + "ms: setrgb " + part + " " + std::to_string(getDuration()) + "ms > "
        + utils::colorToRgbText(colorEnd) + "\n";
    return text;
}

double ZoGradientElement::getPatternWidth(const DeviceSegment&) const { return double(columns); }

double ZoGradientElement::columnScale(const DeviceSegment& segment) const {
    // The pattern spans the whole duration once, so the time per column follows the duration: 2560
    // ms gives 2560 x 1000 / 256 = 10000 microseconds.
    return columnScaleFor(segment, double(getDuration()) * 1000.0 / double(columns));
}

bool ZoGradientElement::commitChanges() {
    bool changed = commitTimes();
    changed |= commitValue(committedColorStart, colorStart);
    changed |= commitValue(committedColorEnd, colorEnd);
    if (changed) notifyListeners();
    return changed;
}

void ZoGradientElement::setColors(const Color& start, const Color& end) {
    if (recreateFbo) createFbo();
    assignState(colorStart, start);
    assignState(colorEnd, end);
    // Set before the repaint, which clears it on success; if refreshPreview has to leave early,
    // the flag still marks the preview as out of date.
    renderPending = true;
    refreshPreview();
}

bool ZoGradientElement::previewKey(PreviewKey& key) const {
    key.kind = type;
    key.size = fboSize;
    // These six channels are the colours the shader gets, so gradients of equal colours and size
    // share a key whatever their times.
    key.add(colorStart.r).add(colorStart.g).add(colorStart.b).add(colorEnd.r).add(colorEnd.g).add(colorEnd.b);
    return true;
}

} // namespace gm
